// The device-error prompt: a printer fault stops the output with a window naming the
// device and the cause and asks what to do. Abort ends the program (ProgramQuit); the
// other three choices go back to the report writer. The window gives back the cells it
// covered, so nothing else on the screen is disturbed.
#pragma once

#include "pc/printer.h"

namespace domira {

class ProgramContext;

enum class DeviceErrorChoice {
  Retry,   // try the failed operation again
  Fail,    // give up this report
  Ignore,  // go on without the output that failed
};

DeviceErrorChoice deviceErrorPrompt(ProgramContext& ctx, const PrinterFault& fault);

}  // namespace domira
