// The real program in a pseudo-terminal: F4 at the home inventory list opens the
// Attachments window, and Enter shows the photo there as cells, in both terminal styles
// the tests use; without a picture library the viewer says so and nothing else minds.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "attachments/attachment_store.h"
#include "cli/run_domira.h"
#include "data/layouts.h"
#include "files/record_file.h"
#include "pc/cell_screen.h"
#include "pty/pty_harness.h"
#include "testing/attachment_samples.h"
#include "testing/test_context.h"

namespace domira {
namespace {

using pty::PtyProgram;
namespace keys = pty::keys;
using testing::TempDirectory;

// A television with a photo attached: red on its left, blue on its right.
void televisionWithPhoto(const std::filesystem::path& dir, const std::filesystem::path& outside) {
  RecordFile items(fileDef(FileId::Items), dir);
  items.create();
  items.buffer().clearBlank();
  items.buffer().setText(ITM::ITEM, "TELEVISION");
  items.buffer().setText(ITM::ROOM, "DEN");
  items.add();
  ASSERT_EQ(items.errorText(), "");
  AttachmentStore store(dir);
  ASSERT_TRUE(
      store.attach(FileId::Items, items.pointer(), testing::writeSample(outside, "tv.jpg", testing::sampleJpeg(64, 32)))
          .ok());
  items.close();
}

// Into the home inventory, F4, Enter on the photo.
void viewThePhoto(PtyProgram& p) {
  ASSERT_TRUE(p.waitForText("PRESS ENTER TO CONTINUE")) << p.screenText();
  p.send(keys::Enter);
  ASSERT_TRUE(p.waitForText("COMPLIMENTS OF:")) << p.screenText();
  p.send(keys::Enter);
  ASSERT_TRUE(p.waitForText("TELEVISION")) << p.screenText();
  p.send("\x1b" "4");  // F4, as every terminal can type it: Esc then 4 at once
  ASSERT_TRUE(p.waitForText("Attachments of TELEVISION / DEN")) << p.screenText();
  EXPECT_TRUE(p.waitForText("tv.jpg")) << p.screenText();
  EXPECT_NE(p.screenText().find("JPEG"), std::string::npos);
  p.send(keys::Enter);
  ASSERT_TRUE(p.waitForText("tv.jpg  JPEG")) << p.screenText();  // the viewer's title
}

// Esc back out of the viewer, the window, the list and the sign-on: the program ends well.
void closeTheViewerAndEnd(PtyProgram& p) {
  p.send(keys::Esc);
  ASSERT_TRUE(p.waitForText("KIND")) << p.screenText();  // back in the window
  p.send(keys::Esc);
  ASSERT_TRUE(p.waitUntil([&] { return p.screenText().find("Attachments of") == std::string::npos; }))
      << p.screenText();
  p.send(keys::Esc);
  ASSERT_TRUE(p.waitForText("COMPLIMENTS OF:")) << p.screenText();
  p.send(keys::Esc);
  ASSERT_TRUE(p.waitForText("PRESS ESC TO EXIT")) << p.screenText();
  p.send(keys::Esc);
  EXPECT_EQ(p.exitCode(), 0);
}

TEST(AttachmentsInATerminal, AKittyTerminalGetsThePhotoInItsGraphicsProtocolTakenAwayOnClosing) {
  TempDirectory dir, outside;
  televisionWithPhoto(dir.path(), outside.path());
  PtyProgram::Options options;
  options.environment = {"DOMIRA_PICTURES=kitty"};
  PtyProgram p(dir.path(), options);
  viewThePhoto(p);
  ASSERT_TRUE(p.waitUntil([&] { return p.output().find("\x1b_Ga=T,f=100") != std::string::npos; }));
  p.send(keys::Esc);
  ASSERT_TRUE(p.waitForText("KIND")) << p.screenText();
  EXPECT_NE(p.output().find("\x1b_Ga=d"), std::string::npos);
  p.signal(SIGTERM);
  p.exitCode();
}

TEST(AttachmentsInATerminal, F4OpensTheWindowAndEnterShowsThePhotoAsCells) {
  for (const char* term : {"xterm-256color", "linux"}) {
    SCOPED_TRACE(term);
    TempDirectory dir, outside;
    televisionWithPhoto(dir.path(), outside.path());
    PtyProgram::Options options;
    options.term = term;
    PtyProgram p(dir.path(), options);
    viewThePhoto(p);
    // The preview's cells: red ones on the left of the blue ones.
    const auto colourAt = [&](int row, int col) { return p.cellAttr(row, col) & 7; };
    EXPECT_TRUE(p.waitUntil([&] {
      int red = 0, blue = 0, redCols = 0, blueCols = 0;
      for (int row = 5; row <= 21; ++row)
        for (int col = 3; col <= 78; ++col) {
          const int c = colourAt(row, col);
          if (c == colour::Red) ++red, redCols += col;
          if (c == colour::Blue) ++blue, blueCols += col;
        }
      return red > 20 && blue > 20 && redCols / red < blueCols / blue;
    })) << p.screenText();
    closeTheViewerAndEnd(p);
    EXPECT_EQ(p.modesLeftBehind(), "");
  }
}

// The program copied into a folder of its own, with no picture library beside it or with
// a file there that is none: the start, --version, an export and a check do not need it;
// the viewer says what is missing, and the program goes on.
TEST(AttachmentsInATerminal, WithoutAPictureLibraryOnlyTheViewerSaysWhatIsMissing) {
  struct Case {
    const char* name;
    const char* module;  // the bytes of the file in the module's place, none when null
    const char* said;
  };
  for (const Case& c : {Case{"absent", nullptr, "the picture library is not installed:"},
                        Case{"not a library", "not a shared library", "the picture library cannot be loaded:"}}) {
    SCOPED_TRACE(c.name);
    TempDirectory dir, outside, bin;
    televisionWithPhoto(dir.path(), outside.path());
    const std::filesystem::path program = bin.path() / "domira";
    std::filesystem::copy_file(pty::domiraBinary(), program);
    if (c.module) std::ofstream(bin.path() / "libdomira-pictures.so") << c.module;
    const std::string d = dir.path().string();

    const testing::Ran version = testing::runDomira({"--version"}, outside.path(), {}, program);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.starts_with("domira ")) << version.out;
    const testing::Ran exported = testing::runDomira({"-d", d, "export", "csv", "items"}, outside.path(), {}, program);
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_NE(exported.out.find("TELEVISION"), std::string::npos) << exported.out;
    const testing::Ran checked = testing::runDomira({"-d", d, "check"}, outside.path(), {}, program);
    EXPECT_EQ(checked.exitCode, 0) << checked.err;

    PtyProgram::Options options;
    options.program = program;
    PtyProgram p(dir.path(), options);
    viewThePhoto(p);
    ASSERT_TRUE(p.waitForText(c.said)) << p.screenText();
    EXPECT_NE(p.screenText().find("libdomira-pictures.so"), std::string::npos) << p.screenText();
    closeTheViewerAndEnd(p);
  }
}

}  // namespace
}  // namespace domira
