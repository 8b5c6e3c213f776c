// The lines the address reports build from an address: the name as people write it and
// the city with its state.
#pragma once

#include <string>

namespace domira {

class RecordBuffer;

// The first name without its trailing blanks, one blank, the last name.
std::string personName(const RecordBuffer& address);
// The city without its trailing blanks, a comma, one blank, the state.
std::string cityLine(const RecordBuffer& address);

}  // namespace domira
