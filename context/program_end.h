// The ways the program ends from deep inside a procedure. The stop prompt's quit and the
// device-error prompt's Abort throw ProgramQuit; the main procedure catches it, closes
// the files cleanly and ends with exit code 0.
#pragma once

#include <stdexcept>

namespace domira {

struct ProgramQuit : std::runtime_error {
  ProgramQuit() : std::runtime_error("the user ended the program") {}
};

}  // namespace domira
