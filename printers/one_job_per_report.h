// A printer that makes one job of each report for a printer beneath it that starts a job
// (a command, a document) for every run. Every report first sends a single CR on its own
// run; that CR is held and goes out at the head of the report's run, so the bytes and
// their order are kept, and a lone CR that no report follows is never sent at all.
//
// The printer beneath is opened only when its run has more to print than that CR; a
// fault of its opening is then the fault of the write, and a retry opens it again.
#pragma once

#include <functional>
#include <memory>

#include "pc/printer.h"

namespace domira {

class OneJobPerReport : public PrinterDevice {
 public:
  // `ready` says at each open whether the printer could be opened, for the faults that
  // can be known before the first byte.
  using ReadyCheck = std::function<std::optional<PrinterFault>()>;
  explicit OneJobPerReport(std::unique_ptr<PrinterDevice> printer, ReadyCheck ready = {});

  std::optional<PrinterFault> open() override;
  std::optional<PrinterFault> write(std::string_view bytes) override;
  std::optional<PrinterFault> retryWrite(std::string_view bytes) override;
  std::optional<PrinterFault> close() override;
  void nextJob(const PrintJob& job) override { printer_->nextJob(job); }
  std::string madeDocument() const override { return printer_->madeDocument(); }

 private:
  std::optional<PrinterFault> send(std::string_view bytes, bool retry);

  std::unique_ptr<PrinterDevice> printer_;
  ReadyCheck ready_;
  bool printerOpen_ = false;
  bool openRefused_ = false;  // the last opening beneath failed
  bool skipRun_ = false;      // the user went on without the printer: nothing more this run
  bool writeFailed_ = false;  // the last write beneath gave a fault
  bool runHeldCR_ = false;    // this run has sent only its CR so far
  bool carriedCR_ = false;    // the CR of a run before, which had nothing else
  std::string head_;          // the held CRs, until the printer beneath has taken them
};

}  // namespace domira
