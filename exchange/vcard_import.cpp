#include "exchange/vcard_import.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "exchange/registers.h"
#include "exchange/text_codec.h"
#include "exchange/vcard.h"
#include "data/layouts.h"

namespace domira::exchange {

namespace {

const Column& columnOf(const std::vector<Column>& columns, FieldRef field) {
  for (const Column& column : columns)
    if (column.fieldIndex == field.index) return column;
  return columns.back();  // the memo
}

bool hasParam(const VcardLine& line, std::string_view name, std::string_view value) {
  for (const std::string& p : line.params) {
    const size_t equals = p.find('=');
    if (equals == std::string::npos || p.substr(0, equals) != name) continue;
    // TYPE=home,spouse or TYPE="spouse"
    std::string values = asciiUpper(p.substr(equals + 1));
    std::erase(values, '"');
    size_t start = 0;
    for (size_t comma; (comma = values.find(',', start)), true; start = comma + 1) {
      if (values.substr(start, comma - start) == asciiUpper(value)) return true;
      if (comma == std::string::npos) break;
    }
  }
  return false;
}

// One card being read: the values of the address book's fields, each with its line.
struct CardReader {
  CardReader(const std::vector<Column>& c, ImportPlan& p, const FileDef& def) : columns(c), plan(p), record(def) {
    record.clearBlank();
  }
  const std::vector<Column>& columns;
  ImportPlan& plan;
  RecordBuffer record;
  bool ok = true;
  bool named = false;
  std::map<std::string, int> ignored;

  // `held` is the value as the card holds it, for the message, where `value` is made from it.
  void store(const VcardLine& line, FieldRef field, const std::string& value, std::string_view property,
             const std::optional<std::string>& held = std::nullopt) {
    const Column& column = columnOf(columns, field);
    if (std::string why = storeColumnValue(record, column, value); !why.empty()) {
      plan.faults.push_back(
          {line.line, std::string(property) + " " + shownValue(held.value_or(value)) + ": " + column.name + " " + why});
      ok = false;
    }
  }
  void storeMemo(const VcardLine& line, const std::string& value) {
    if (std::string why = storeColumnValue(record, columns.back(), value); !why.empty()) {
      plan.faults.push_back({line.line, "NOTE " + shownValue(value) + ": " + why});
      ok = false;
    }
  }
  void ignore(const VcardLine& line) { ++ignored[line.name]; }
};

// A telephone number as the picture takes it: without a tel: scheme and without the
// country code of a number written "+1 ...".
std::string localPhone(std::string value) {
  if (value.starts_with("tel:")) value.erase(0, 4);
  if (value.starts_with("+1")) value.erase(0, 2);
  return value;
}

// A birthday as YYYY-MM-DD from the forms vCards write (19500228, 1950-02-28, with a
// time after them or not).
std::string isoBirthday(std::string value) {
  if (const size_t t = value.find('T'); t != std::string::npos) value.erase(t);
  if (value.size() == 8 && std::all_of(value.begin(), value.end(), ::isdigit))
    return value.substr(0, 4) + "-" + value.substr(4, 2) + "-" + value.substr(6, 2);
  return value;
}

}  // namespace

ImportPlan vcardImportPlan(std::string_view text) {
  ImportPlan plan;
  const FileDef& def = fileDef(FileId::Address);
  const std::vector<Column> columns = columnsOf(def);
  std::map<std::string, int> ignored;
  std::optional<CardReader> card;
  long cardLine = 0;
  bool anyCard = false;
  for (const VcardLine& line : vcardLines(withoutByteOrderMark(text))) {
    if (line.name.starts_with("?")) {
      plan.faults.push_back({line.line, "a line with no ':' " + shownValue(line.value)});
      continue;
    }
    if (line.name == "BEGIN" && asciiUpper(line.value) == "VCARD") {
      if (card) plan.faults.push_back({line.line, "BEGIN:VCARD inside the card that starts on line " + std::to_string(cardLine)});
      card.emplace(columns, plan, def);
      cardLine = line.line;
      anyCard = true;
      continue;
    }
    if (!card) {
      plan.faults.push_back({line.line, line.name + " outside a card"});
      continue;
    }
    const std::string value = vcardUnescaped(line.value);
    if (line.name == "END") {
      if (card->ok && !card->named) {
        plan.faults.push_back({cardLine, "a card with neither N nor FN"});
        card->ok = false;
      }
      if (card->ok) {
        if (std::string why = formCheck(card->record); !why.empty()) plan.faults.push_back({cardLine, why});
        else plan.records.push_back({cardLine, std::move(card->record)});
      }
      for (const auto& [name, count] : card->ignored) ignored[name] += count;
      card.reset();
    } else if (line.name == "VERSION") {
      if (line.value != "3.0" && line.value != "4.0")
        plan.faults.push_back({line.line, "VERSION " + shownValue(line.value) + ": only 3.0 and 4.0 are read"});
    } else if (line.name == "N") {
      const auto parts = vcardComponents(line.value);
      card->store(line, ADD::LAST_NAME, parts.size() > 0 ? parts[0] : "", "N");
      card->store(line, ADD::FIRST_NAME, parts.size() > 1 ? parts[1] : "", "N");
      card->named = true;
    } else if (line.name == "FN") {
      // Only when the card has no N: the last word is the last name.
      if (card->named) continue;
      const size_t space = value.rfind(' ');
      card->store(line, ADD::LAST_NAME, space == std::string::npos ? value : value.substr(space + 1), "FN");
      card->store(line, ADD::FIRST_NAME, space == std::string::npos ? "" : value.substr(0, space), "FN");
      card->named = true;
    } else if ((line.name == "RELATED" && hasParam(line, "TYPE", "spouse")) || line.name == "X-SPOUSE") {
      card->store(line, ADD::SPOUSE, value, line.name);
    } else if (line.name == "ADR" && card->record.text(ADD::STREET).find_first_not_of(' ') == std::string::npos &&
               card->record.text(ADD::CITY).find_first_not_of(' ') == std::string::npos) {
      const auto parts = vcardComponents(line.value);
      auto part = [&](size_t i) { return i < parts.size() ? parts[i] : std::string(); };
      card->store(line, ADD::STREET, part(2), "ADR");
      card->store(line, ADD::CITY, part(3), "ADR");
      card->store(line, ADD::STATE, part(4), "ADR");
      card->store(line, ADD::ZIP, part(5), "ADR");
    } else if (line.name == "TEL" && card->record.number(ADD::PHONE) == 0) {
      card->store(line, ADD::PHONE, localPhone(value), "TEL", value);
    } else if (line.name == "BDAY") {
      card->store(line, ADD::BIRTH_DATE, isoBirthday(value), "BDAY");
    } else if (line.name == "NOTE") {
      card->storeMemo(line, value);
    } else {
      card->ignore(line);
    }
  }
  if (card) plan.faults.push_back({cardLine, "a card that is never ended (no END:VCARD)"});
  else if (!anyCard && plan.faults.empty()) plan.faults.push_back({0, "empty: no card"});
  for (const auto& [name, count] : ignored)
    plan.ignored += (plan.ignored.empty() ? "" : ", ") + name + " " + std::to_string(count);
  return plan;
}

}  // namespace domira::exchange
