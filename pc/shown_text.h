// Text from the files or the user, made safe to show on a terminal in a message: every
// byte that a terminal would act on instead of showing (the control characters, DEL, the
// C1 controls, bytes that are not UTF-8) is written as \xNN, so that a record holding
// "ESC ]0;..." cannot retitle the window or clear the screen, and a NUL never ends a
// message early. Everything else, UTF-8 letters included, is shown as it is.
#pragma once

#include <string>
#include <string_view>

namespace domira {

std::string shownText(std::string_view text);

}  // namespace domira
