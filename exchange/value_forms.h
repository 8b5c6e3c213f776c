// The forms of a value that import takes beyond the one export writes: what spreadsheets
// and address books write for a month, a date, an amount of money or a telephone number.
// Each gives back the value in the one form the field stores, or nothing when the text is
// in none of the forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/codec.h"

namespace domira::exchange {

// A month as the number mmyy that a month field stores, from YYYY-MM (as export writes
// it) or from a date a spreadsheet made of it: YYYY-MM-DD, YYYY/MM/DD, MM/DD/YY,
// M/D/YYYY, each with or without a time after it. The day is not kept.
std::optional<int> monthOf(std::string_view text);

// A calendar date from YYYY-MM-DD (as export writes it), YYYY/MM/DD, MM/DD/YY or M/D/YYYY,
// with or without a time after it. A two-digit year is 2000-2029 for 00-29 and 1930-1999
// for 30-99, as spreadsheets read one. The date is not checked to be a real day.
std::optional<CalendarDate> dateOf(std::string_view text);

// The digits of a whole amount written with thousands separators (1,234 1.234 1 234) or a
// currency sign before or after it ($300, 300 EUR, 12 €), or with zero cents (300.00).
std::optional<std::string> plainAmount(std::string_view text);

// A telephone number without the country code of the United States ("+1 617 555 0199",
// "1-617-555-0199" with eleven digits) and without blanks around it.
std::string_view withoutUsCountryCode(std::string_view phone);

}  // namespace domira::exchange
