#include "printers/one_job_per_report.h"


namespace domira {

OneJobPerReport::OneJobPerReport(std::unique_ptr<PrinterDevice> printer, ReadyCheck ready)
    : printer_(std::move(printer)), ready_(std::move(ready)) {
  // The printer beneath waits as this one is told to.
  printer_->whileWaiting([this] { return waitBrokenOff(); });
}

std::optional<PrinterFault> OneJobPerReport::open() {
  printerOpen_ = false;
  openRefused_ = false;
  skipRun_ = false;
  writeFailed_ = false;
  runHeldCR_ = false;
  if (ready_) return ready_();
  return std::nullopt;
}

std::optional<PrinterFault> OneJobPerReport::write(std::string_view bytes) {
  // A plain write after a refused opening: the user chose to go on without the printer,
  // which takes nothing more until it is opened again, as a printer refused at its
  // opening does.
  if (openRefused_ || skipRun_) {
    skipRun_ = true;
    return std::nullopt;
  }
  if (!printerOpen_ && !runHeldCR_ && bytes == printer_bytes::CR) {
    runHeldCR_ = true;
    return std::nullopt;
  }
  return send(bytes, false);
}

std::optional<PrinterFault> OneJobPerReport::retryWrite(std::string_view bytes) {
  openRefused_ = false;
  return send(bytes, writeFailed_);
}

std::optional<PrinterFault> OneJobPerReport::send(std::string_view bytes, bool retry) {
  if (!printerOpen_) {
    if (auto fault = printer_->open()) {
      openRefused_ = true;
      return fault;
    }
    printerOpen_ = true;
    head_.assign(carriedCR_ ? printer_bytes::CR : "");
    if (runHeldCR_) head_ += printer_bytes::CR;
    carriedCR_ = runHeldCR_ = false;
  }
  std::optional<PrinterFault> fault;
  if (head_.empty()) {
    fault = retry ? printer_->retryWrite(bytes) : printer_->write(bytes);
  } else {
    const std::string joined = head_ + std::string(bytes);
    fault = retry ? printer_->retryWrite(joined) : printer_->write(joined);
    if (!fault) head_.clear();
  }
  writeFailed_ = fault.has_value();
  return fault;
}

std::optional<PrinterFault> OneJobPerReport::close() {
  if (!printerOpen_) {
    // Only the CR went out on this run: it waits for the report that follows, and a CR
    // held before it, which no report followed, is dropped. A report that found no
    // printer takes its CR with it.
    if (runHeldCR_) carriedCR_ = true;
    else if (skipRun_ || openRefused_) carriedCR_ = false;
    runHeldCR_ = false;
    return std::nullopt;
  }
  auto fault = printer_->close();
  if (!fault) printerOpen_ = false;
  return fault;
}

}  // namespace domira
