// The printer port: where the bytes of a report go. A report takes the printer for the
// run of one report and releases it after. Each call reports a fault or nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pc/clock.h"

namespace domira {

// The printer control bytes the reports use.
namespace printer_bytes {
inline constexpr std::string_view CR = "\r";
inline constexpr std::string_view LF = "\n";
inline constexpr std::string_view FF = "\f";
inline constexpr std::string_view CondensedOn = "\x1b\x0f";   // ESC SI
inline constexpr std::string_view CondensedOff = "\x1b\x12";  // ESC DC2
}  // namespace printer_bytes

// The stock a report is laid out for.
enum class PrintMedia : uint8_t { Sheets, Labels };

// What the report runs that follow are, for printers that make a document of each run.
struct PrintJob {
  std::string_view name;  // such as "home-inventory"
  PrintMedia media = PrintMedia::Sheets;
  ClockReading started{};
};

// A printer or paper setting that names nothing usable: wrong usage, found before any
// report starts.
struct BadPrinterSetting : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

struct PrinterFault {
  std::string device;  // shown after "Error on "
  std::string cause;   // such as "Printer off-line"
};

class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  virtual std::optional<PrinterFault> open() = 0;
  virtual std::optional<PrinterFault> write(std::string_view bytes) = 0;
  // The same bytes again after `write` gave a fault and the user chose to retry: a device
  // that knows how much had already gone out sends only the rest. A plain `write` always
  // sends all of its bytes, even when they equal the ones that failed.
  virtual std::optional<PrinterFault> retryWrite(std::string_view bytes) { return write(bytes); }
  virtual std::optional<PrinterFault> close() = 0;
  // Said before a report is printed; a printer of plain bytes has no use for it.
  virtual void nextJob(const PrintJob&) {}
  // The file the last run was made into, once it is whole, for a printer that makes one
  // (a PDF); empty for any other, and while a run is open or after it failed.
  virtual std::string madeDocument() const { return {}; }

  // Asked now and then while the device waits on the printer (a command that reads
  // slowly or has not ended yet): true breaks the wait off, and the call gives a fault.
  void whileWaiting(std::function<bool()> breakOff) { breakOff_ = std::move(breakOff); }

 protected:
  bool waitBrokenOff() { return breakOff_ && breakOff_(); }

 private:
  std::function<bool()> breakOff_;
};

// The printer of the tests: keeps every byte sent to it.
class CapturedPrinter : public PrinterDevice {
 public:
  std::optional<PrinterFault> open() override { ++opens; return std::nullopt; }
  std::optional<PrinterFault> write(std::string_view b) override { bytes.append(b); return std::nullopt; }
  std::optional<PrinterFault> close() override { ++closes; return std::nullopt; }
  std::string bytes;
  int opens = 0;
  int closes = 0;
};

}  // namespace domira
