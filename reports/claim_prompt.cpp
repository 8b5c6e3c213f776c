/*
 * Runs the window that collects a household and a file name and makes the claim PDF from them.
 * GET_CLAIM fills the screen's locals from the saved household, then loops on ACCEPT until Esc or
 * Ctrl-Esc leaves. F10 hands over to makeClaim, which reads the locals back, saves a changed
 * household, writes the PDF and reports on the message line. Text is code page 437 in the locals
 * and UTF-8 everywhere else, so it is converted at each crossing.
 */
#include "reports/claim_prompt.h"

#include <cstdlib>

#include "context/program_context.h"
#include "pc/code_page.h"
#include "pdf/pdf_library.h"
#include "printers/pdf_printer.h"
#include "reports/claim_attachments.h"
#include "reports/claim_report.h"
#include "screens/screen.h"

namespace domira {
namespace {

constexpr int kWidth = 66;
constexpr int kFieldWidth = 50;
constexpr int kFieldCol = 14;
// Two columns are left at each side for the border and a blank: 66 - 4 = 62, so a message runs
// from column 3 to 64.
constexpr int kMessageWidth = kWidth - 4;
// Each value is an index into the screen's locals, so the order here must match the list in
// claimScreen.
enum Local { kName, kAddress1, kAddress2, kAddress3, kFile, kMessage };

const ScreenDef& claimScreen() {
  static const ScreenDef def = [] {
    const uint8_t yellow = attr(colour::Yellow, colour::Red);
    ScreenDef d{.rows = 13,
                .cols = kWidth,
                .hue = attr(colour::White, colour::Red),
                .fixedRow = 5,
                .fixedCol = 8,
                .locals = {textLocal(kFieldWidth), textLocal(kFieldWidth), textLocal(kFieldWidth),
                           textLocal(kFieldWidth), textLocal(kFieldWidth), textLocal(kMessageWidth)},
                .controls = {}};
    auto& c = d.controls;
    c.push_back(text(1, 1, boxRow("╔", "═", "╗", kWidth - 2)));
    for (int row = 2; row <= 12; ++row) c.push_back(text(row, 1, "║" + leave(kWidth - 2) + "║"));
    c.push_back(text(13, 1, boxRow("╚", "═", "╝", kWidth - 2)));
    c.push_back(text(1, 3, " Insurance Claim Report (PDF) ", Look{.hue = yellow}));
    c.push_back(text(3, 3, "Household"));
    c.push_back(text(4, 3, "Address"));
    c.push_back(text(8, 3, "PDF file"));
    c.push_back(stringField(10, 3, Var::local(kMessage), kMessageWidth, Look{.hue = yellow}));
    c.push_back(text(12, 3, "F10", Look{.hue = yellow}));
    c.push_back(text(12, 7, "Make the PDF"));
    c.push_back(text(12, 22, "Esc", Look{.hue = yellow}));
    c.push_back(text(12, 26, "Leave"));
    c.push_back(text(12, 34, "Home inventory and valuables", Look{.hue = yellow}));
    const Look field{.hue = attr(colour::Black, colour::LightGrey)};
    const auto select = attr(colour::LightGrey, colour::Black);
    // This stop has to come before the entries: as field 1 it is where Esc from the name arrives,
    // and GET_CLAIM leaves from there. The name is therefore field 2.
    c.push_back(stop(3, kFieldCol));  // field 1
    int row = 3;
    // The four entries take rows 3 to 6, the name beside its label and the address from row 4
    // down.
    for (const Local local : {kName, kAddress1, kAddress2, kAddress3}) {
      c.push_back(entry(row++, kFieldCol, Var::local(local), stringPicture(kFieldWidth),
                        EntryOptions{.leftJustify = true}, select, field));
    }
    c.push_back(entry(8, kFieldCol, Var::local(kFile), stringPicture(kFieldWidth), EntryOptions{.leftJustify = true},
                      select, field));
    return d;
  }();
  return def;
}

std::string trimmed(const std::string& s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

std::string utf8Of(const std::string& cp437) {
  std::string utf8;
  for (const char c : trimmed(cp437)) utf8 += cp437ToUtf8(static_cast<uint8_t>(c));
  return utf8;
}

// In the data directory, which a name without a folder means.
std::string defaultFile(ProgramContext& ctx) {
  return "insurance-claim-" + fileTimeStamp(ctx.clock.now()).substr(0, 8) + ".pdf";
}

void showMessage(Screen& s, const std::string& utf8) {
  // Converted before it is cut, so the limit counts screen cells and cannot split a UTF-8
  // character.
  s.setLocalText(kMessage, utf8ToCp437(utf8).substr(0, kMessageWidth));
  s.displayVar(Var::local(kMessage));
}

// Works in an order that matters: the fields are read, the file name is checked, the household is
// saved, and only then is the PDF made. Each failure ends as a message in the window, which stays
// open for another try.
void makeClaim(ProgramContext& ctx, Screen& s) {
  s.copyFieldsToVariables();
  Household household{utf8Of(s.localText(kName)), {}};
  for (const Local line : {kAddress1, kAddress2, kAddress3})
    if (const std::string text = utf8Of(s.localText(line)); !text.empty()) household.address.push_back(text);
  const std::string file = utf8Of(s.localText(kFile));
  if (file.empty()) return showMessage(s, "Give the PDF's file");
  std::string why;
  // An unreadable or absent household counts as an empty one, so nothing is written when the
  // fields are blank too or unchanged. A failed save stops here, before the PDF is begun.
  if (household != readHousehold(ctx.dataDirectory, ctx.fileIo).value_or(Household{}) &&
      !saveHousehold(ctx.dataDirectory, household, why, ctx.fileIo))
    return showMessage(s, why);
  showMessage(s, "Making the PDF ...");
  try {
    // getenv gives null for an unset variable, so empty text is passed on in its place.
    const char* paper = std::getenv("DOMIRA_PAPER");
    std::filesystem::path path(file);
    if (path.is_relative()) path = ctx.dataDirectory / path;
    // The attachment callback is a temporary that lives until this call returns, which is long
    // enough: the drawing keeps only a reference to it.
    const ClaimSummary summary = writeClaimPdf(ctx, path, paperNamed(paper ? paper : ""), ClaimOptions{}, household,
                                               claimAttachmentsOf(ctx.attachments));
    const auto counted = [](size_t n, const char* thing) {
      return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
    };
    showMessage(s, "Done: " + counted(summary.pages, "page") + ", " + counted(summary.records, "record") + ", total " +
                       groupedValue(summary.total));
  } catch (const std::exception& e) {
    showMessage(s, e.what());
  }
}

}  // namespace

void GET_CLAIM(ProgramContext& ctx) {
  Screen s(ctx, claimScreen());
  const Household household = readHousehold(ctx.dataDirectory, ctx.fileIo).value_or(Household{});
  s.setLocalText(kName, utf8ToCp437(household.name));
  const Local lines[] = {kAddress1, kAddress2, kAddress3};
  // Bounded by both lists, since the saved address may have fewer or more lines than the three
  // fields.
  for (size_t i = 0; i < household.address.size() && i < std::size(lines); ++i)
    s.setLocalText(lines[i], utf8ToCp437(household.address[i]));
  s.setLocalText(kFile, defaultFile(ctx));
  s.setLocalText(kMessage, "");
  s.display();
  for (;;) {
    s.clearAlerts();
    s.alert(Key::CtrlEsc);
    s.alert(Key::CtrlEnter);
    s.alert(Key::F10);
    s.ACCEPT();
    if (s.lastKey() == Key::CtrlEsc) return;
    if (s.lastKey() == Key::F10) {
      makeClaim(ctx, s);
      // Goes back to the field F10 was pressed in, so the user can correct it and press F10 again.
      s.selectCompleted();
      continue;
    }
    if (s.lastKey() == Key::CtrlEnter) {
      s.completeAll();
      continue;
    }
    // Esc goes back a field, and from the first leaves; Enter on the last goes round.
    if (s.completedField() == 1) {
      if (s.lastKey() == Key::Esc) return;
    } else if (s.completedField() == s.fieldCount() && !s.inCompletionPass()) {
      // Field 2 is the name; going to 1 would land on the stop. A completion pass is left to run
      // past the last field.
      s.select(2);
    }
  }
}

}  // namespace domira
