// A program for the report tests: like TestProgram, but the printer is one the test
// controls — it can fail chosen calls and run a hook after every write (to type a key
// at a chosen moment of the printing) — or any real printer device.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "context/program_context.h"
#include "data/layouts.h"
#include "pc/headless_console.h"
#include "pc/printer.h"
#include "shell/startup.h"
#include "testing/test_context.h"

namespace domira::testing {

class ScriptedPrinter : public PrinterDevice {
 public:
  enum class Call { Open, Write, Close };

  // The nth call (from 1) of a kind fails, `times` times in a row.
  void failCall(Call call, int nth, int times = 1) { faults_.push_back({call, nth, times}); }

  std::optional<PrinterFault> open() override { return attempt(Call::Open, opens, [&] { open_ = true; }); }
  std::optional<PrinterFault> write(std::string_view b) override {
    if (!open_) return PrinterFault{"TEST", "not open"};
    auto fault = attempt(Call::Write, writes, [&] { bytes.append(b); });
    if (!fault && afterWrite) afterWrite(bytes);
    return fault;
  }
  // Like a file's close, a failed close still gives the device up.
  std::optional<PrinterFault> close() override {
    open_ = false;
    return attempt(Call::Close, closes, [] {});
  }

  bool isOpen() const { return open_; }

  std::string bytes;
  int opens = 0, writes = 0, closes = 0;  // successful calls
  std::function<void(const std::string& bytesSoFar)> afterWrite;

 private:
  struct Fault {
    Call call;
    int nth;
    int times;
  };
  template <class Success>
  std::optional<PrinterFault> attempt(Call call, int& count, Success success) {
    for (Fault& f : faults_) {
      if (f.call == call && f.nth == count + 1 && f.times > 0) {
        --f.times;
        return PrinterFault{"TEST PRINTER", "Printer off-line"};
      }
    }
    ++count;
    success();
    return std::nullopt;
  }
  bool open_ = false;
  std::vector<Fault> faults_;
};

// The headless console that also keeps the screen as it was last shown to the user.
class ShowingConsole : public HeadlessConsole {
 public:
  void show(const CellScreen& screen) override {
    HeadlessConsole::show(screen);
    lastShown = screen.text();
  }
  std::string lastShown;
};

class ReportProgram {
 public:
  // With no device, the scripted printer is used.
  explicit ReportProgram(PrinterDevice* device = nullptr)
      : ctx(Platform{console, clock, device ? *device : printer}, dir.path()) {
    G_OPENFILES(ctx);
  }
  ~ReportProgram() {
    for (const FileDef& def : kFiles) ctx.file(def.id).close();
  }

  // Keys for the moments the program waits for one, one key each time, so that the
  // report writer (which reads only keys already typed) does not take them. The screen
  // shown at each wait is kept.
  void typeWhenWaiting(std::vector<Key> keys) {
    console.beforeKey = [this, keys = std::move(keys), next = size_t{0}]() mutable {
      waitScreens.push_back(ctx.screen.text());
      if (console.keysLeft() == 0 && next < keys.size()) console.type(keys[next++]);
    };
  }
  // Answers every wait (every device-error prompt) with the same key.
  void answerEveryPromptWith(Key key) {
    console.beforeKey = [this, key] {
      waitScreens.push_back(ctx.screen.text());
      if (console.keysLeft() == 0) console.type(key);
    };
  }

  TempDirectory dir;
  ShowingConsole console;
  FixedClock clock{ClockReading{{1990, 1, 5}, 3600000}};
  ScriptedPrinter printer;
  ProgramContext ctx;
  std::vector<std::string> waitScreens;
};

}  // namespace domira::testing
