// The report menu is not built yet: the choice returns to the main menu at once.
#include "reports/report_menu.h"

namespace domira {

void REPORT_MENU(ProgramContext&) {}

}  // namespace domira
