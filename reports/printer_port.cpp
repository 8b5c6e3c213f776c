// Placeholder: replaced by the real printer port.
#include "reports/printer_port.h"

namespace domira {

std::unique_ptr<PrinterDevice> printerFromEnvironment() { return std::make_unique<CapturedPrinter>(); }

}  // namespace domira
