/*
 * Joins two fields of an address into one printed text; only the first is trimmed, so blanks
 * ending the second stay.
 */
#include "reports/address_lines.h"

#include "data/layouts.h"
#include "data/record_buffer.h"
#include "screens/field_text.h"

namespace domira {
std::string personName(const RecordBuffer& address) {
  return field_text::trimRight(address.text(ADD::FIRST_NAME)) + ' ' + address.text(ADD::LAST_NAME);
}

std::string cityLine(const RecordBuffer& address) {
  return field_text::trimRight(address.text(ADD::CITY)) + ", " + address.text(ADD::STATE);
}

}  // namespace domira
