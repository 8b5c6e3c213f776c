// The vCard reader of `import`: the cards of a text become candidate address-book records,
// each value checked as the forms check it.
#pragma once

#include <string_view>

#include "exchange/imports.h"

namespace domira::exchange {

// Reads vCards 3.0 or 4.0 for the address book.
ImportPlan vcardImportPlan(std::string_view text);

}  // namespace domira::exchange
