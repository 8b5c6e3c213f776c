// The report menu behind the main menu's REPORTS choice.
#pragma once

namespace domira {

class ProgramContext;

void REPORT_MENU(ProgramContext& ctx);

}  // namespace domira
