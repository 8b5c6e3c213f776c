/*
 * Recognizes the ways in which other programs write months, dates, amounts and telephone numbers,
 * and reduces them to what a field can store. Dates and months share datePartsOf, which cuts off a
 * time, splits at the separator and chooses the order of the parts by their lengths. Text in no
 * accepted form gives nullopt, while withoutUsCountryCode returns a telephone number either way
 * and leaves its check to the caller. The functions keep no state, and the string views among them
 * point into the caller's text, which must outlive them.
 */
#include "exchange/value_forms.h"

#include <array>
#include <vector>

namespace domira::exchange {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (!isDigit(c)) return false;
  return true;
}

// Has no check of its own: callers pass digits only, at most four of them, so the int cannot
// overflow.
int number(std::string_view digits) {
  int n = 0;
  for (const char c : digits) n = n * 10 + (c - '0');
  return n;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The date part of "2026/12/05 00:00:00", "2026-12-05T00:00", "12/5/2026 0:00 AM": what
// comes before a time, or nothing when what follows is no time of day.
std::optional<std::string_view> withoutTime(std::string_view text) {
  // 12/5/2026 0:00 AM is cut at the first blank; AM is removed, 0:00 passes as a time, and
  // 12/5/2026 is returned. The time's values are not checked, just its characters. The text must
  // come trimmed, since a leading blank would be taken for the end of the date.
  const size_t end = text.find_first_of(" T");
  if (end == std::string_view::npos) return text;
  std::string_view time = trimmed(text.substr(end + 1));
  if (time.ends_with("AM") || time.ends_with("PM")) time = trimmed(time.substr(0, time.size() - 2));
  if (time.empty() || !isDigit(time.front()) || time.find(':') == std::string_view::npos) return std::nullopt;
  for (const char c : time)
    if (!isDigit(c) && c != ':' && c != '.') return std::nullopt;
  return text.substr(0, end);
}

// The parts of a date between one kind of separator: "2026/12/05" is {2026, 12, 05}.
std::vector<std::string_view> partsOf(std::string_view date, char separator) {
  std::vector<std::string_view> parts;
  // Empty parts are kept, so 2026//05 gives three parts and fails the digit test in datePartsOf.
  for (size_t start = 0;;) {
    const size_t at = date.find(separator, start);
    parts.push_back(date.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

int fullYear(std::string_view digits) {
  const int year = number(digits);
  if (digits.size() == 4) return year;
  return year < 30 ? 2000 + year : 1900 + year;
}

// Year, month and day of the three-part forms; the day is 0 for YYYY-MM.
std::optional<CalendarDate> datePartsOf(std::string_view text, bool monthAlone) {
  const auto date = withoutTime(trimmed(text));
  if (!date) return std::nullopt;
  // A slash decides when both signs occur; in 2026/12-05 the part 12-05 then fails as not all
  // digits.
  const char separator = date->find('/') != std::string_view::npos ? '/' : '-';
  const auto parts = partsOf(*date, separator);
  for (const std::string_view part : parts)
    if (!allDigits(part) || part.size() > 4) return std::nullopt;
  // Does not check i, so the count of parts is tested before it in the conditions below.
  auto sized = [&](size_t i, size_t low, size_t high) { return parts[i].size() >= low && parts[i].size() <= high; };
  CalendarDate d{};
  // A first part of four digits means year first. Month first is taken with slashes alone, so
  // 12/05/26 is December 5, 2026 and 12-05-26 is refused.
  if (parts.size() == 3 && sized(0, 4, 4) && sized(1, 1, 2) && sized(2, 1, 2)) {
    d = {number(parts[0]), number(parts[1]), number(parts[2])};  // YYYY-MM-DD, YYYY/MM/DD
  } else if (parts.size() == 3 && separator == '/' && sized(0, 1, 2) && sized(1, 1, 2) &&
             (parts[2].size() == 2 || parts[2].size() == 4)) {
    d = {fullYear(parts[2]), number(parts[0]), number(parts[1])};  // MM/DD/YY, M/D/YYYY
  } else if (monthAlone && parts.size() == 2 && separator == '-' && sized(0, 4, 4) && sized(1, 1, 2)) {
    d = {number(parts[0]), number(parts[1]), 0};  // YYYY-MM
  } else {
    return std::nullopt;
  }
  // Days are limited to 31 whatever the month; the real calendar is left to the caller.
  if (d.month < 1 || d.month > 12 || d.day > 31 || (d.day == 0 && !monthAlone)) return std::nullopt;
  return d;
}

}  // namespace

std::optional<int> monthOf(std::string_view text) {
  const auto date = datePartsOf(text, true);
  if (!date) return std::nullopt;
  // 2026-12 gives 12 * 100 + 26 = 1226.
  return date->month * 100 + date->year % 100;
}

std::optional<CalendarDate> dateOf(std::string_view text) { return datePartsOf(text, false); }

std::optional<std::string> plainAmount(std::string_view text) {
  text = trimmed(text);
  // A currency sign or code before or after the amount.
  static constexpr std::array<std::string_view, 8> kCurrencies = {"$", "\xE2\x82\xAC", "\xC2\xA3", "\xC2\xA5",
                                                                  "USD", "EUR", "GBP", "US$"};
  // A sign is tried once, at the front and otherwise at the end, and the loop goes on after a
  // match, so $300 USD loses both.
  for (const std::string_view sign : kCurrencies) {
    if (text.starts_with(sign)) text = trimmed(text.substr(sign.size()));
    else if (text.ends_with(sign)) text = trimmed(text.substr(0, text.size() - sign.size()));
  }
  // Zero cents: 300.00 or 300,00.
  if (text.size() > 3 && (text[text.size() - 3] == '.' || text[text.size() - 3] == ',') &&
      text.substr(text.size() - 2) == "00")
    text.remove_suffix(3);
  // Groups of three digits after a first group of one to three, one separator throughout.
  std::string digits;
  // Zero cents are gone by now, so 1,234.00 arrives as 1,234: a first group of one digit, a comma,
  // then three digits, giving 1234. 1.50 ends in a group of two and is refused, so cents other
  // than zero are not read as part of a whole amount.
  char separator = 0;
  size_t group = 0;  // digits since the last separator
  bool first = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (isDigit(c)) {
      digits += c;
      ++group;
      continue;
    }
    // A no-break space (U+00A0 or U+202F) as some locales write it.
    size_t width = 1;
    char as = c;
    if (text.substr(i).starts_with("\xC2\xA0")) width = 2, as = ' ';
    else if (text.substr(i).starts_with("\xE2\x80\xAF")) width = 3, as = ' ';
    if (as != ',' && as != '.' && as != ' ' && as != '\'') return std::nullopt;
    // Refuses a second kind of separator, a separator at the start or right after another, a first
    // group over three digits and a later one that is not exactly three.
    if ((separator && as != separator) || group == 0 || group > 3 || (!first && group != 3)) return std::nullopt;
    separator = as;
    first = false;
    group = 0;
    // The loop's own ++i steps over the last byte of the separator.
    i += width - 1;
  }
  // The last group has no separator after it, so its length is checked here; 1,234, ends with an
  // empty group and is refused.
  if (digits.empty() || (separator && group != 3)) return std::nullopt;
  return digits;
}

std::string_view withoutUsCountryCode(std::string_view phone) {
  phone = trimmed(phone);
  if (phone.starts_with("+1")) return trimmed(phone.substr(2));
  // A leading 1 without a plus is the country code only when there are eleven digits:
  // 1-617-555-0199 becomes 617-555-0199, while a number of ten digits keeps its 1.
  size_t digits = 0;
  for (const char c : phone) digits += isDigit(c);
  if (digits == 11 && phone.starts_with('1')) {
    phone.remove_prefix(1);
    while (!phone.empty() && (phone.front() == ' ' || phone.front() == '-' || phone.front() == '.')) phone.remove_prefix(1);
  }
  return phone;
}

}  // namespace domira::exchange
