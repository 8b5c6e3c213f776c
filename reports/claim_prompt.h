// The claim report from the report menu: a window that asks for the household's name and
// address (kept in HOUSEHOLD.TXT, so that they are asked once) and the PDF's file, and
// makes the report on F10. Opened by F9 in the report menu, which no menu item uses.
#pragma once

#include "pc/keys.h"

namespace domira {

class ProgramContext;

inline constexpr Key kClaimReportKey = Key::F9;

void GET_CLAIM(ProgramContext& ctx);

}  // namespace domira
