/*
 * Turns the cards of a vCard file or text into SourceRecords for the address book.
 * VcardSource::next gathers the lines between BEGIN:VCARD and END:VCARD and gives them to a
 * CardReading, which first sorts every line into its members and only then settles name, spouse,
 * address, phones and birth date, as those choices need the whole card. What fits a field goes to
 * the record's values, other text worth keeping to its extras, and notices to its remarks and
 * faults. Faults of the file's structure, outside any finished card, collect in the source until
 * takeFaults is called.
 */
#include "exchange/vcard_import.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>

#include "data/layouts.h"
#include "exchange/failure.h"
#include "exchange/registers.h"
#include "exchange/text_codec.h"
#include "pc/code_page.h"

namespace domira::exchange {

namespace {

// Both in upper case: usStateAbbreviation compares the name with its argument in upper case.
struct StateName {
  std::string_view name, abbreviation;
};
// The fifty states, the District of Columbia and five territories. The count is part of the type,
// so another row needs it raised.
constexpr std::array<StateName, 56> kUsStates = {{
    {"ALABAMA", "AL"}, {"ALASKA", "AK"}, {"ARIZONA", "AZ"}, {"ARKANSAS", "AR"}, {"CALIFORNIA", "CA"},
    {"COLORADO", "CO"}, {"CONNECTICUT", "CT"}, {"DELAWARE", "DE"}, {"DISTRICT OF COLUMBIA", "DC"},
    {"FLORIDA", "FL"}, {"GEORGIA", "GA"}, {"HAWAII", "HI"}, {"IDAHO", "ID"}, {"ILLINOIS", "IL"},
    {"INDIANA", "IN"}, {"IOWA", "IA"}, {"KANSAS", "KS"}, {"KENTUCKY", "KY"}, {"LOUISIANA", "LA"},
    {"MAINE", "ME"}, {"MARYLAND", "MD"}, {"MASSACHUSETTS", "MA"}, {"MICHIGAN", "MI"}, {"MINNESOTA", "MN"},
    {"MISSISSIPPI", "MS"}, {"MISSOURI", "MO"}, {"MONTANA", "MT"}, {"NEBRASKA", "NE"}, {"NEVADA", "NV"},
    {"NEW HAMPSHIRE", "NH"}, {"NEW JERSEY", "NJ"}, {"NEW MEXICO", "NM"}, {"NEW YORK", "NY"},
    {"NORTH CAROLINA", "NC"}, {"NORTH DAKOTA", "ND"}, {"OHIO", "OH"}, {"OKLAHOMA", "OK"}, {"OREGON", "OR"},
    {"PENNSYLVANIA", "PA"}, {"RHODE ISLAND", "RI"}, {"SOUTH CAROLINA", "SC"}, {"SOUTH DAKOTA", "SD"},
    {"TENNESSEE", "TN"}, {"TEXAS", "TX"}, {"UTAH", "UT"}, {"VERMONT", "VT"}, {"VIRGINIA", "VA"},
    {"WASHINGTON", "WA"}, {"WEST VIRGINIA", "WV"}, {"WISCONSIN", "WI"}, {"WYOMING", "WY"},
    {"PUERTO RICO", "PR"}, {"GUAM", "GU"}, {"AMERICAN SAMOA", "AS"}, {"VIRGIN ISLANDS", "VI"},
    {"NORTHERN MARIANA ISLANDS", "MP"},
}};

// The names an address gives the United States: its postcode and region are the zip
// and state.
bool namesTheUnitedStates(std::string_view country) {
  // Dots are dropped, so "U.S.A." is compared as USA. An address that names no country counts as
  // one in the United States.
  std::string c = asciiUpper(country);
  std::erase(c, '.');
  return c.empty() || c == "US" || c == "USA" || c == "UNITED STATES" || c == "UNITED STATES OF AMERICA";
}

// Properties that say nothing a person would miss: versions, identities, time stamps,
// sort and display hints, and the labels read with the line they belong to.
bool isBookkeeping(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "VERSION", "PRODID", "UID", "REV", "KIND", "SOURCE", "CLIENTPIDMAP", "SORT-STRING", "LABEL", "NAME",
      "PROFILE", "MAILER", "X-ABUID", "X-ABSHOWAS", "X-ABLABEL", "X-ABADR", "X-GENERATOR"};
  // The prefix covers the whole family of phonetic names, such as X-PHONETIC-FIRST-NAME.
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames) || name.starts_with("X-PHONETIC");
}

// What a person would want kept in the notes, under the property's name.
bool isPlainExtra(std::string_view name) {
  static constexpr std::string_view kNames[] = {"NICKNAME", "TITLE", "ROLE", "URL", "IMPP", "ANNIVERSARY", "GENDER",
                                                "X-SOCIALPROFILE", "X-ABDATE", "CATEGORIES"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// These say by their own name that the value is the spouse, where RELATED needs a TYPE and
// X-ABRELATEDNAMES a TYPE or a label.
bool isSpouseProperty(std::string_view name) {
  return name == "X-SPOUSE" || name == "X-EVOLUTION-SPOUSE" || name == "X-KADDRESSBOOK-X-SPOUSESNAME" ||
         name == "X-MS-SPOUSE";
}

// Takes off blanks and tabs only; line feeds at either end stay.
std::string trimmed(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  return std::string(text.substr(start, text.find_last_not_of(" \t") - start + 1));
}

// Trims each item and leaves out those then empty, so no separator stands alone: {"", "Mary ",
// "Jo"} with a blank gives "Mary Jo".
std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const std::string& item : items) {
    const std::string t = trimmed(item);
    if (!t.empty()) out += (out.empty() ? "" : std::string(separator)) + t;
  }
  return out;
}

// A line break as 2.1's quoted-printable writes it (=0D=0A) is a line feed, as in 3.0.
std::string withLineFeeds(std::string text) {
  // Erases the '\r' alone and searches again until no pair is left.
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

// Characters, not bytes: what a field's width counts.
size_t characters(std::string_view utf8) {
  size_t count = 0;
  for (size_t i = 0; i < utf8.size(); ++count) nextCodePoint(utf8, i);
  return count;
}

// Apple's label of a related name or date, "_$!<Spouse>!$_", as the user reads it.
std::string labelText(std::string_view label) {
  // The marks take four characters at each end, hence the 8. They cannot overlap, so a label that
  // has both is at least that long.
  if (label.starts_with("_$!<") && label.ends_with(">!$_")) label = label.substr(4, label.size() - 8);
  return std::string(label);
}

// Blanks and dashes do not count: "12345" and "12345-6789" pass, while "K1A 0B1" fails for its
// letters and an empty code for having no digits.
bool isZip(std::string_view code) {
  std::string digits;
  for (const char c : code)
    if (c != '-' && c != ' ') digits += c;
  return (digits.size() == 5 || digits.size() == 9) && digits.find_first_not_of("0123456789") == std::string::npos;
}

// A URI that stands for a person (mailto:, urn:uuid:, http:) rather than their name.
bool isUri(std::string_view value) {
  // Needs a scheme of letters, digits, '+', '-' or '.' before the first colon and no blank
  // anywhere, so "mailto:ann@host" is one and "Ann: my wife" is not.
  const size_t colon = value.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  return std::all_of(value.begin(), value.begin() + static_cast<long>(colon),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; }) &&
         value.find(' ') == std::string_view::npos;
}

// One card's lines made into a SourceRecord.
class CardReading {
 public:
  // Clears what the record held from an earlier card, so a caller can pass the same one again. The
  // lines are only viewed, and must stay in place until read() is done.
  CardReading(std::span<const VcardLine> lines, long cardLine, SourceRecord& record)
      : lines_(lines), record_(record) {
    record_.line = cardLine;
    record_.name.clear();
    record_.values.clear();
    record_.extras.clear();
    record_.remarks.clear();
    record_.faults.clear();
  }

  void read() {
    // The labels are gathered in a pass of their own, because an X-ABLabel may come after the line
    // it belongs to, as it does in the cards this program exports as 3.0.
    for (const VcardLine& line : lines_)
      if (line.name == "X-ABLABEL" && !line.group.empty()) labels_.emplace_back(line.group, vcardUnescaped(line.value));
    for (const VcardLine& line : lines_) readLine(line);
    takeName();
    takeSpouse();
    takeAddress();
    // Every number goes in as a value for the same field, in the order of the card.
    for (const auto& [value, label] : phones_) take(ADD::PHONE, value, label);
    if (!birth_.empty()) take(ADD::BIRTH_DATE, birth_, "BDAY");
    if (!notes_.empty()) record_.values.push_back({"NOTES", notes_, "NOTE"});
    // One remark for all the unread properties of the card, rather than one for each.
    if (!notRead_.empty()) record_.remarks.push_back(joined(notRead_, ", ") + " not read");
  }

 private:
  std::span<const VcardLine> lines_;
  SourceRecord& record_;
  std::vector<std::pair<std::string, std::string>> labels_;  // (group, X-ABLabel)
  // family_ and given_ come from N, fullName_ from the first FN that is no e-mail address, and
  // organisation_ is the first component of ORG, without its units.
  std::string family_, given_, fullName_, organisation_;
  std::string emailName_;  // an FN that is an e-mail address
  // hasN_ is set only by an N with a family or given name in it. isOrganisation_ follows the last
  // KIND or X-ABSHOWAS line.
  bool hasN_ = false, isOrganisation_ = false;
  std::vector<std::pair<std::string, std::string>> spouses_;  // (name, property)
  // Pointers into lines_, not copies, kept until takeAddress can choose among them.
  std::vector<const VcardLine*> addresses_;
  std::vector<std::pair<std::string, std::string>> phones_;  // (number, property)
  // birth_ is YYYY-MM-DD when the date had eight digits, and otherwise as the card wrote it.
  std::string birth_, notes_;
  std::vector<std::string> notRead_;  // the names of properties that are not text or not known

  // The field's index serves as a position in the column list, so fields and columns must run in
  // the same order. The list is built once, at the first call. An empty value is passed on as
  // well, unlike in extra().
  void take(FieldRef field, std::string value, std::string label) {
    static const std::vector<Column> columns = columnsOf(fileDef(FileId::Address));
    record_.values.push_back({columns[field.index].name, std::move(value), std::move(label)});
  }
  void extra(std::string label, std::string value) {
    if (!trimmed(value).empty()) record_.extras.emplace_back(std::move(label), trimmed(value));
  }
  void fault(const VcardLine& line, std::string what) { record_.faults.push_back({line.line, std::move(what)}); }
  // Keeps each name once, so a card with three photos names PHOTO once in the remark.
  void notRead(const std::string& name) {
    if (std::find(notRead_.begin(), notRead_.end(), name) == notRead_.end()) notRead_.push_back(name);
  }
  // A line without a group finds nothing, since labels_ holds only labels that have one. The first
  // label of a group counts.
  std::string labelOf(const VcardLine& line) const {
    for (const auto& [group, label] : labels_)
      if (group == line.group) return labelText(label);
    return {};
  }

  void readLine(const VcardLine& line) {
    const std::string_view name = line.name;
    // Comes first, because without a colon the name is not a property's name.
    if (!line.colon) return fault(line, "a line with no ':' " + shownValue(line.value));
    // VcardSource keeps the card's own BEGIN and END out of these lines, so what comes here
    // encloses something else and is passed over.
    if (name == "BEGIN" || name == "END") return;
    if (name == "VERSION") {
      // Another version is a fault, but the rest of the card is still read.
      if (line.value != "2.1" && line.value != "3.0" && line.value != "4.0")
        fault(line, "VERSION " + shownValue(line.value) + ": only 2.1, 3.0 and 4.0 are read");
      return;
    }
    // KIND and X-ABSHOWAS must be looked at before the bookkeeping test, which returns for both.
    if (name == "KIND") isOrganisation_ = asciiUpper(line.value) == "ORG";
    if (name == "X-ABSHOWAS") isOrganisation_ = asciiUpper(line.value) == "COMPANY";
    if (isBookkeeping(name)) return;
    std::string why;
    const auto text = vcardText(line, why);
    if (!text) {
      // Tells the cases apart by the opening words vcardText gives `why`: if they change there,
      // they must change here, or each photo becomes a fault.
      if (why.starts_with("in base64")) notRead(line.name);
      else fault(line, line.name + ": " + why);
      return;
    }
    // For properties with a single value. Structured ones go back to *text, because once
    // unescaped, an escaped comma or semicolon looks like a separator.
    const std::string value = trimmed(withLineFeeds(vcardUnescaped(*text)));
    if (name == "N") {
      // The first N that holds a name wins; an empty one does not keep a later one out.
      if (hasN_) return;
      const auto parts = vcardComponents(*text);
      // Components left off the end read as empty: "N:Ray;Mary,Jo" has only two and gives the
      // family name Ray and the given name "Mary Jo".
      const auto part = [&](size_t i) { return i < parts.size() ? parts[i] : std::vector<std::string>(); };
      family_ = joined(part(0), " ");
      given_ = joined(part(1), " ");
      hasN_ = !family_.empty() || !given_.empty();
      extra("MIDDLE NAME", joined(part(2), " "));
      extra("PREFIX", joined(part(3), " "));
      extra("SUFFIX", joined(part(4), " "));
    } else if (name == "FN") {
      // An address book names a card with no name by its e-mail address: that is no name.
      const bool anEmail = value.find('@') != std::string::npos && value.find(' ') == std::string::npos;
      if (fullName_.empty() && !anEmail) fullName_ = value;
      if (anEmail) emailName_ = value;
    } else if (name == "ORG") {
      // "ORG:Acme;Sales" leaves "Acme" here, for takeName to compare with FN, and "Acme, Sales" in
      // the extras.
      organisation_ = joined(vcardComponents(*text).front(), " ");
      std::vector<std::string> units;
      for (const auto& part : vcardComponents(*text)) units.push_back(joined(part, " "));
      extra("ORG", joined(units, ", "));
    } else if (name == "TEL") {
      std::string number = value;
      // The prefix goes first, so that the test for a country code sees the '+': "tel:+44-20" is
      // kept as an extra, while "tel:+1-555" goes on as "+1-555".
      if (number.starts_with("tel:")) number.erase(0, 4);
      if (number.starts_with("+") && !number.starts_with("+1")) extra("TEL", number);  // foreign: no field takes it
      else phones_.emplace_back(number, "TEL");
    } else if (name == "ADR") {
      // Only an address whose text could be decoded gets this far.
      addresses_.push_back(&line);
    } else if (name == "BDAY") {
      readBirthday(line, value);
    } else if (name == "NOTE") {
      // Several NOTE lines become one text, parted by line feeds. The untrimmed text is used, so
      // blanks at its start and end are kept.
      notes_ += (notes_.empty() ? "" : "\n") + withLineFeeds(vcardUnescaped(*text));
    } else if (name == "EMAIL") {
      extra("EMAIL", value.starts_with("mailto:") ? value.substr(7) : value);
    } else if (name == "RELATED") {
      if (line.hasType("spouse"))
        spouses_.emplace_back(value, asciiUpper(line.param("VALUE").value_or("")) == "TEXT" ? "RELATED;VALUE=text" : "RELATED");
      else extra("RELATED", value);
    } else if (name == "X-ABRELATEDNAMES") {
      const std::string label = labelOf(line);
      if (line.hasType("spouse") || asciiUpper(label) == "SPOUSE") spouses_.emplace_back(value, line.name);
      else extra(label.empty() ? "RELATED" : asciiUpper(label), value);
    } else if (isSpouseProperty(name)) {
      spouses_.emplace_back(value, line.name);
    } else if (name == "CATEGORIES") {
      // Google marks every contact of its own as in "myContacts".
      std::vector<std::string> kept;
      // Held in a variable because the loop runs over front(): the list inside a temporary would
      // be gone before the first turn.
      const auto categories = vcardComponents(*text);
      for (const std::string& c : categories.front())
        if (c != "myContacts" && c != "starred") kept.push_back(c);
      extra("CATEGORIES", joined(kept, ", "));
    } else if (isPlainExtra(name)) {
      const std::string label = labelOf(line);
      // The user's label takes the place of the property's name, so an X-ABDATE labelled
      // Anniversary is kept as ANNIVERSARY.
      extra(label.empty() ? line.name : asciiUpper(label), value);
    } else {
      notRead(line.name);
    }
  }

  // A full date goes to the field (which refuses what is no real day); one without its
  // year, as phones write it (--05-04, or Apple's 1604-05-04 with X-APPLE-OMIT-YEAR),
  // has no field.
  void readBirthday(const VcardLine& line, std::string value) {
    if (asciiUpper(line.param("VALUE").value_or("")) == "TEXT") return extra("BDAY", value);
    // Cuts off a time of day: 1953-04-15T00:00:00 leaves 1953-04-15.
    if (const size_t t = value.find('T'); t != std::string::npos) value.erase(t);
    const bool noYear = value.starts_with("--") ||
                        (line.param("X-APPLE-OMIT-YEAR") && value.starts_with(*line.param("X-APPLE-OMIT-YEAR")));
    std::string digits = value.starts_with("--") ? value.substr(2) : value;
    std::erase(digits, '-');
    const bool allDigits = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
    if (noYear && allDigits && digits.size() >= 4) {
      // The last four digits are month and day in both forms: --05-04 gives 0504 and 1604-05-04
      // gives 16040504, and either ends as 05/04.
      const std::string monthDay = digits.substr(digits.size() - 4);
      return extra("BDAY", monthDay.substr(0, 2) + "/" + monthDay.substr(2));
    }
    // Dashes are already out, so 19530415 and 1953-04-15 both give 1953-04-15.
    if (allDigits && digits.size() == 8) birth_ = digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2);
    else birth_ = value;
  }

  // Prefers N, whose parts are marked, and splits FN only when no N holds a name. It runs after
  // all lines are read, as N, FN and ORG may come in any order.
  void takeName() {
    if (hasN_ && family_.empty()) {
      // One name only (N:;Cher;;;): the one to list the card by.
      take(ADD::LAST_NAME, given_, "N");
      record_.remarks.push_back("the one name " + given_ + " taken as the last name");
    } else if (hasN_) {
      take(ADD::LAST_NAME, family_, "N");
      take(ADD::FIRST_NAME, given_, "N");
    } else if (!fullName_.empty()) {
      // FN equal to the organisation marks a company's card even without KIND or X-ABSHOWAS;
      // splitting it would make a person of it.
      if (isOrganisation_ || fullName_ == organisation_) {
        // A company's card: its whole name is the one to list it by.
        take(ADD::LAST_NAME, fullName_, "FN");
        // The name already says it. An ORG with units differs from FN and stays.
        std::erase_if(record_.extras, [&](const auto& e) { return e.first == "ORG" && e.second == fullName_; });
      } else {
        // Splits at the last blank: "Mary Jo Ray" gives the last name Ray and the first name "Mary
        // Jo". A name without a blank is a last name alone.
        const size_t space = fullName_.rfind(' ');
        take(ADD::LAST_NAME, space == std::string::npos ? fullName_ : fullName_.substr(space + 1), "FN");
        if (space != std::string::npos) take(ADD::FIRST_NAME, trimmed(fullName_.substr(0, space)), "FN");
      }
    } else if (emailName_.empty()) {
      record_.faults.push_back({record_.line, "a card with neither N nor FN"});
    }
    // What the card is called, apart from the fields: FN as written, else the names of N, else the
    // e-mail address.
    record_.name = !fullName_.empty() ? fullName_ : hasN_ ? trimmed(given_ + " " + family_) : emailName_;
  }

  // The first spouse that is a name fills the field. Cards often give the same one twice, as this
  // program's own export does with X-SPOUSE, so a repeat of that name is dropped and a different
  // one becomes an extra.
  void takeSpouse() {
    bool taken = false;
    for (const auto& spouse : spouses_) {
      const std::string& name = spouse.first;
      const std::string& property = spouse.second;
      if (property != "RELATED;VALUE=text" && isUri(name)) {
        // A link to the spouse's own card or their address, not their name.
        if (name.starts_with("mailto:")) extra("SPOUSE EMAIL", name.substr(7));
        else record_.remarks.push_back(property + " " + shownValue(name) + " is a link, not a name: left out");
      } else if (!taken) {
        // Cuts the label at the semicolon, so "RELATED;VALUE=text" is shown as RELATED.
        take(ADD::SPOUSE, name, property.substr(0, property.find(';')));
        taken = true;
      } else if (std::none_of(record_.values.begin(), record_.values.end(),
                              [&](const SourceValue& v) { return v.column == "SPOUSE" && v.value == name; })) {
        extra("SPOUSE", name);
      }
    }
  }

  void takeAddress() {
    if (addresses_.empty()) return;
    // The first address marked home is taken, or the first of all when none is; the others become
    // extras, each on one line.
    const auto chosen = std::find_if(addresses_.begin(), addresses_.end(), [](const VcardLine* a) { return a->hasType("home"); });
    const VcardLine* home = chosen != addresses_.end() ? *chosen : addresses_.front();
    for (const VcardLine* other : addresses_)
      if (other != home) extra("ADR", oneLine(*other));
    std::string why;
    const auto text = vcardText(*home, why);
    // readLine has decoded this same line before keeping it, and has dealt with a failure there.
    if (!text) return;
    auto parts = vcardComponents(withLineFeeds(*text));
    // The seven parts of ADR: post office box, extended address, street, city, region, postcode
    // and country. Filling up with empty lists lets a shorter value be indexed below.
    parts.resize(7);
    const std::string poBox = joined(parts[0], " "), extended = joined(parts[1], ", ");
    const std::string city = joined(parts[3], " "), region = joined(parts[4], " "), code = joined(parts[5], " ");
    const std::string country = joined(parts[6], " ");
    // The street's lines (a list, or lines parted by line feeds), then the extended part
    // (an apartment), each after the first where it fits the field.
    std::vector<std::string> pieces;
    for (const std::string& item : parts[2])
      for (size_t start = 0; start <= item.size();) {
        // Without a further line feed, find gives npos and min makes it the end of the item, so
        // the last line is cut like the others.
        const size_t end = std::min(item.find('\n', start), item.size());
        if (std::string piece = trimmed(item.substr(start, end - start)); !piece.empty()) pieces.push_back(piece);
        start = end + 1;
      }
    // A post office box stands in for the street when there is none; otherwise it is kept as an
    // extra.
    std::string street = pieces.empty() ? poBox : pieces.front();
    if (!pieces.empty()) extra("PO BOX", poBox);
    const auto width = static_cast<size_t>(fieldDef(ADD::STREET).size);
    // The turn with i equal to pieces.size() is for the extended part: two street lines give i = 1
    // for the second line and i = 2 for the apartment. "12 Elm St" and "Apt 4" need 9 + 2 + 5 = 16
    // characters, the 2 being the comma and blank. A piece too long becomes an extra, and a
    // shorter one after it may still fit.
    for (size_t i = 1; i <= pieces.size(); ++i) {
      const std::string& piece = i < pieces.size() ? pieces[i] : extended;
      if (piece.empty()) continue;
      if (street.empty()) street = piece;
      else if (characters(street) + 2 + characters(piece) <= width) street += ", " + piece;
      else extra(i < pieces.size() ? "STREET" : "APARTMENT", piece);
    }
    take(ADD::STREET, street, "ADR");
    take(ADD::CITY, city, "ADR");
    const bool foreign = !namesTheUnitedStates(country);
    // Two letters or fewer are taken as they are, in a foreign address too. A longer region is
    // looked up only for the United States: "Texas" becomes TX, with a remark, and what is not
    // found stays an extra.
    if (region.size() <= 2) take(ADD::STATE, region, "ADR");
    else if (const auto abbreviation = usStateAbbreviation(region); !foreign && !abbreviation.empty()) {
      take(ADD::STATE, std::string(abbreviation), "ADR");
      record_.remarks.push_back("STATE " + region + " taken as " + std::string(abbreviation));
    } else {
      extra("REGION", region);
    }
    // Five digits are no proof of a zip, as other countries use them too, so the country decides
    // first.
    if (!foreign && isZip(code)) take(ADD::ZIP, code, "ADR");
    else extra("POSTCODE", code);
    if (foreign) extra("COUNTRY", country);
  }

  // For an address that gets no fields: empty components are left out and line feeds become
  // blanks, giving "12 Elm St, Salem, OR, 97301".
  static std::string oneLine(const VcardLine& address) {
    std::string why;
    const auto text = vcardText(address, why);
    if (!text) return {};
    std::vector<std::string> parts;
    for (const auto& part : vcardComponents(*text)) {
      std::string p = joined(part, " ");
      std::replace(p.begin(), p.end(), '\n', ' ');
      parts.push_back(p);
    }
    return joined(parts, ", ");
  }
};

}  // namespace

// Takes the full name in any case; "TX" itself finds nothing and gives an empty view. The view
// points into the constant table, so it stays valid.
std::string_view usStateAbbreviation(std::string_view name) {
  const std::string upper = asciiUpper(name);
  for (const StateName& s : kUsStates)
    if (s.name == upper) return s.abbreviation;
  return {};
}

VcardSource::VcardSource(const std::filesystem::path& path) : path_(path) {
  std::error_code error;
  // Size and time are noted before the file is opened, for rewind to compare. With the error code
  // these calls do not throw, and a file that cannot be opened is reported below.
  size_ = std::filesystem::file_size(path_, error);
  changed_ = std::filesystem::last_write_time(path_, error);
  start();
  if (!*in_) throw CommandFailed("cannot read " + path_.string() + ": " + std::strerror(errno));
}

VcardSource::VcardSource(InMemory, std::string text) : text_(std::move(text)) { start(); }

// Begins the input anew, for the constructors and for rewind. card_ is left alone, as its lines
// are filled again before use.
void VcardSource::start() {
  // The reader refers to the stream, so it goes before the stream is replaced.
  lines_.reset();
  if (text_) in_ = std::make_unique<std::istringstream>(*text_);
  else in_ = std::make_unique<std::ifstream>(path_, std::ios::binary);
  // A byte order mark is no part of the first line.
  if (in_->peek() == 0xEF) {
    char mark[3] = {};
    in_->read(mark, 3);
    if (std::string_view(mark, 3) != "\xEF\xBB\xBF") {
      // A file shorter than three bytes leaves the stream at its end and failed; clear() must come
      // first or the seek would not work.
      in_->clear();
      in_->seekg(0);
    }
  }
  lines_.emplace(*in_);
  faults_.clear();
  anyCard_ = false;
  ended_ = false;
}

bool VcardSource::next(SourceRecord& record) {
  if (ended_) return false;
  long cardLine = 0;
  bool inCard = false;
  size_t held = 0;  // lines of card_ that belong to this card; the rest keep their room for the next
  for (;;) {
    // The reader fills the slot at `held` directly, and only ++held keeps it. A line not kept is
    // overwritten on the next turn. The reference is taken again each time, because emplace_back
    // can move the lines.
    if (held == card_.size()) card_.emplace_back();
    VcardLine& line = card_[held];
    if (!lines_->next(line)) break;
    if (line.name == "BEGIN" && asciiUpper(line.value) == "VCARD") {
      if (inCard) faults_.push_back({line.line, "BEGIN:VCARD inside the card that starts on line " + std::to_string(cardLine)});
      // Gives up the lines of the unfinished card and goes on with the new one, after the fault.
      held = 0;
      cardLine = line.line;
      inCard = anyCard_ = true;
    } else if (!inCard) {
      faults_.push_back({line.line, (line.colon ? line.name : "a line with no ':' " + shownValue(line.value)) + " outside a card"});
    } else if (line.name == "END" && asciiUpper(line.value) == "VCARD") {
      // The record is filled before the return, so the view of card_ is not needed once the next
      // call overwrites the lines.
      CardReading(std::span(card_.data(), held), cardLine, record).read();
      return true;
    } else {
      ++held;
    }
  }
  // Further calls stop at the top, so the faults below are added once in each pass.
  ended_ = true;
  if (inCard) faults_.push_back({cardLine, "a card that is never ended (no END:VCARD)"});
  else if (!anyCard_ && faults_.empty()) faults_.push_back({0, "empty: no card"});
  if (in_->bad()) faults_.push_back({0, "cannot read " + path_.string()});
  return false;
}

// Leaves the list empty, so each fault is handed out once.
std::vector<ImportFault> VcardSource::takeFaults() { return std::exchange(faults_, {}); }

// Starts again for a second pass, which finds the same cards and faults. A file whose size or time
// has changed since the constructor is refused, and so is one that is gone, as its size then reads
// as an error value. A text in memory cannot change and skips the test.
bool VcardSource::rewind() {
  std::error_code error;
  if (!text_ &&
      (std::filesystem::file_size(path_, error) != size_ || std::filesystem::last_write_time(path_, error) != changed_))
    return false;
  start();
  return static_cast<bool>(*in_);
}

}  // namespace domira::exchange
