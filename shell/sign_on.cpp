#include "shell/sign_on.h"

namespace domira {

// Placeholder until the screen machine exists.
void SIGN_ON(ProgramContext&) {}

}  // namespace domira
