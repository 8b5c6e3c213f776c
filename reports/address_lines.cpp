#include "reports/address_lines.h"

#include "data/layouts.h"
#include "data/record_buffer.h"

namespace domira {
namespace {

std::string withoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

std::string personName(const RecordBuffer& address) {
  return withoutTrailingBlanks(address.text(ADD::FIRST_NAME)) + ' ' + address.text(ADD::LAST_NAME);
}

std::string cityLine(const RecordBuffer& address) {
  return withoutTrailingBlanks(address.text(ADD::CITY)) + ", " + address.text(ADD::STATE);
}

}  // namespace domira
