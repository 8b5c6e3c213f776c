#include "printing/report_writer.h"

#include <stdexcept>
#include <utility>

#include "context/program_context.h"
#include "data/layouts.h"
#include "printing/device_error_prompt.h"
#include "screens/stop_prompt.h"

namespace domira {

Piece field(FieldRef f) { return Piece(ReportFieldSource{f}, stringPicture(fieldDef(f).size)); }

Section::Section(std::span<const Piece> pieces) {
  int column = 1;  // where the next printable byte lands
  auto append = [&](std::string_view bytes) {
    for (const char c : bytes) {
      image_ += c;
      if (c == '\r') column = 1;
      else if (c == '\n') ++height_;
      else if (static_cast<unsigned char>(c) >= 0x20) ++column;
    }
  };
  for (const Piece& piece : pieces) {
    switch (piece.kind) {
      case Piece::Kind::Bytes: append(piece.bytes); break;
      case Piece::Kind::Blanks: append(std::string(static_cast<size_t>(piece.count), ' ')); break;
      case Piece::Kind::ToColumn:
        if (column > piece.count) throw std::logic_error("a section piece overruns column " + std::to_string(piece.count));
        append(std::string(static_cast<size_t>(piece.count - column), ' '));
        break;
      case Piece::Kind::Field:
        fields_.push_back({image_.size(), piece.source, piece.picture});
        append(std::string(static_cast<size_t>(piece.picture.width), ' '));
        break;
    }
  }
}

namespace {

// Thrown when the user answers a printer fault with Fail: the run is given up.
struct ReportAbandoned {};

// One run of one report: takes the printer, keeps the page rules, and gives the printer
// back however the run ends.
class ReportRun {
 public:
  ReportRun(ProgramContext& ctx, const RecordReport& report) : ctx_(ctx), report_(report) {
    ctx_.printer.whileWaiting([this] { return keysWhileThePrinterWaits(); });
  }
  ~ReportRun() {
    abandon();
    ctx_.printer.whileWaiting(nullptr);
  }
  ReportRun(const ReportRun&) = delete;
  ReportRun& operator=(const ReportRun&) = delete;

  // Bytes sent with the printer taken and given back around them, outside any page.
  void sendAlone(std::string_view bytes) {
    take();
    send(bytes);
    release();
  }

  void open() {
    ctx_.LINE_NO = 1;
    ctx_.PAGE_NO = 0;
    take();
    pageHeader();
  }

  void print(const Section& section) {
    const int h = section.height();
    const int length = report_.bodyLength;
    if (length > 0 && bodyLines_ + h > length) {
      if (bodyLines_ <= length) pageFooter();
      pageHeader();
    }
    send(filled(section));
    ctx_.LINE_NO += h;
    bodyLines_ += h;
  }

  void close() {
    pageFooter();
    release();
  }

  // Reads every waiting key; true when one of them was Ctrl-Esc. Ctrl-Break shows the
  // stop prompt; other keys are dropped. It never waits for a key.
  bool stopKeyPressed() {
    if (std::exchange(stopTyped_, false)) return true;
    while (ctx_.console.keyWaiting()) {
      const Key k = ctx_.console.readKey();
      if (k == Key::CtrlEsc) return true;
      if (k == Key::CtrlBreak) stopPrompt(ctx_, "Ctrl-Break");
    }
    return false;
  }

  // While the printer keeps the run waiting, the keys typed are read as at the stop-key
  // check, so that none of them reaches the prompt after the run: Ctrl-Esc is kept for
  // the next check, Ctrl-Break breaks the wait off (the printer gives a fault), the
  // others are dropped.
  bool keysWhileThePrinterWaits() {
    while (ctx_.console.keyWaiting()) {
      const Key k = ctx_.console.readKey();
      if (k == Key::CtrlEsc) stopTyped_ = true;
      if (k == Key::CtrlBreak) return true;
    }
    return false;
  }

  // Gives the printer back without asking about faults: after Fail, or when the program
  // ends in the middle of the run.
  void abandon() {
    if (!deviceOpen_) return;
    deviceOpen_ = false;
    ctx_.printer.close();
  }

  void setReportDate() { reportDate_ = dayNumber(ctx_.clock.now().date); }
  void addToTotal(int64_t value) { total_ += value; }
  ReportTexts& texts() { return texts_; }

 private:
  void pageHeader() {
    ++ctx_.PAGE_NO;
    ctx_.LINE_NO = 1;
    send(filled(report_.header));
    ctx_.LINE_NO = report_.header.height() + 1;
    bodyLines_ = 0;
  }

  void pageFooter() {
    const int length = report_.bodyLength;
    const int fill = (length == 0 || bodyLines_ > length) ? 0 : length - bodyLines_;
    ctx_.LINE_NO += fill;
    std::string bytes(printer_bytes::CR);
    bytes.append(static_cast<size_t>(fill), '\n');
    bytes += filled(report_.footer);
    send(bytes);
    ctx_.LINE_NO += report_.footer.height();
    bodyLines_ += fill + report_.footer.height();
  }

  const std::string& filled(const Section& section) {
    line_ = section.image();
    for (const Section::PlacedField& f : section.fields()) {
      std::string value = valueOf(f);
      value.resize(static_cast<size_t>(f.picture.width), ' ');
      line_.replace(f.offset, value.size(), value);
    }
    return line_;
  }

  std::string valueOf(const Section::PlacedField& f) const {
    if (f.source.recordField) {
      const FieldRef ref = *f.source.recordField;
      const RecordBuffer& record = ctx_.record(ref.file);
      if (fieldDef(ref).kind == FieldKind::String) return formatText(f.picture, record.text(ref));
      return formatNumber(f.picture, record.number(ref));
    }
    switch (f.source.variable) {
      case ReportVariable::ReportDate: return formatNumber(f.picture, reportDate_);
      case ReportVariable::RunningTotal: return formatNumber(f.picture, total_);
      case ReportVariable::PageNumber: return formatNumber(f.picture, ctx_.PAGE_NO);
      case ReportVariable::FirstText: return formatText(f.picture, texts_[0]);
      case ReportVariable::SecondText: return formatText(f.picture, texts_[1]);
    }
    return {};
  }

  // Runs one printer operation until it succeeds or the user answers its fault; false
  // when the user chose to go on without it.
  template <class Operation>
  bool attempt(Operation operation) {
    for (;;) {
      const std::optional<PrinterFault> fault = operation();
      if (!fault) return true;
      switch (deviceErrorPrompt(ctx_, *fault)) {
        case DeviceErrorChoice::Retry: break;
        case DeviceErrorChoice::Ignore: return false;
        case DeviceErrorChoice::Fail: throw ReportAbandoned{};
      }
    }
  }

  // A printer that could not be opened and was ignored takes no bytes until the next
  // time it is taken.
  void take() { deviceOpen_ = attempt([&] { return ctx_.printer.open(); }); }

  void send(std::string_view bytes) {
    if (!deviceOpen_) return;
    bool again = false;
    attempt([&] {
      const auto fault = again ? ctx_.printer.retryWrite(bytes) : ctx_.printer.write(bytes);
      again = true;
      return fault;
    });
  }

  void release() {
    if (!deviceOpen_) return;
    deviceOpen_ = false;
    attempt([&] { return ctx_.printer.close(); });
  }

  ProgramContext& ctx_;
  const RecordReport& report_;
  bool deviceOpen_ = false;
  bool stopTyped_ = false;  // Ctrl-Esc typed while the printer kept the run waiting
  int bodyLines_ = 0;  // body lines printed since the last page header
  int64_t reportDate_ = 0;
  int64_t total_ = 0;  // the true sum; the picture shows asterisks only when it does not fit
  ReportTexts texts_;
  std::string line_;
};

// Reads the next record in key order and builds the report's texts from it; false at the
// end of the file. A read that fails ends the report after the stop prompt has shown why,
// rather than printing the same record again and again.
bool readAhead(ProgramContext& ctx, RecordFile& file, const RecordReport& report, ReportRun& run) {
  if (file.eof()) return false;
  file.next();
  if (file.errorCode() != file_error::None) {
    stopPrompt(ctx, file.errorText());
    return false;
  }
  if (report.buildTexts) report.buildTexts(file.buffer(), run.texts());
  return true;
}

// The run itself; returns early when the user stops it with Ctrl-Esc.
void printPages(ProgramContext& ctx, RecordFile& file, const RecordReport& report, ReportRun& run) {
  run.sendAlone(printer_bytes::CR);
  file.setToKeyStart();
  bool more = readAhead(ctx, file, report, run);
  run.setReportDate();
  run.open();
  while (more) {
    run.print(report.detail);
    if (run.stopKeyPressed()) {
      run.close();
      return;
    }
    if (report.summed) run.addToTotal(file.buffer().number(*report.summed));
    more = readAhead(ctx, file, report, run);
    run.setReportDate();
  }
  run.print(report.end);
  run.stopKeyPressed();  // Ctrl-Esc here ends the run as the close below does
  run.close();
}

}  // namespace

void printRecords(ProgramContext& ctx, const RecordReport& report) {
  RecordFile& file = ctx.file(report.file);
  const uint32_t remembered = file.pointer();
  file.clearLowest();
  {
    ReportRun run(ctx, report);
    try {
      printPages(ctx, file, report, run);
    } catch (const ReportAbandoned&) {
      run.abandon();
    }
  }
  // No record may have been current when printing began; the failed read is no matter.
  file.getByNumber(remembered);
}

void printBufferedRecord(ProgramContext& ctx, const RecordReport& report) {
  ReportRun run(ctx, report);
  try {
    run.sendAlone(printer_bytes::CR);
    run.setReportDate();
    run.open();
    if (report.buildTexts) report.buildTexts(ctx.record(report.file), run.texts());
    run.print(report.detail);
    run.print(report.end);
    run.close();
  } catch (const ReportAbandoned&) {
    run.abandon();
  }
}

}  // namespace domira
