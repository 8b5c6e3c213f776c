// The Attachments window, opened by F4 from the item list and form: attaching by a typed
// path (Tab completing it), removing after the confirmation, viewing a photo as cells;
// and what the forms' saves and deletes do to a record's attachments.
#include <gtest/gtest.h>

#include "attachments/attachment_store.h"
#include "forms/forms.h"
#include "lists/register_fixture.h"
#include "lists/registers.h"
#include "testing/attachment_samples.h"

namespace domira {
namespace {

using testing::Scenario;

class AttachmentsWindowTest : public ::testing::Test {
 protected:
  Scenario s;
  testing::TempDirectory outside;
  uint32_t tv = s.addItem("TELEVISION", "DEN", 500);
  std::filesystem::path photo = testing::writeSample(outside.path(), "tv-front.jpg", testing::sampleJpeg(64, 32));
  std::filesystem::path receipt = testing::writeSample(outside.path(), "receipt.pdf", testing::samplePdf());

  AttachmentStore& store() { return s.t.ctx.attachments; }
  std::vector<std::string> namesOf(uint32_t place) {
    std::vector<std::string> names;
    for (const Attachment& a : store().of(FileId::Items, place)) names.push_back(a.name);
    return names;
  }
  // With none attached yet the window waits at the path; else Ins takes it there.
  void attachByPath(const std::filesystem::path& path, bool first = false) {
    if (!first) s.type({Key::Ins});
    s.type(path.string());
    s.type({Key::Enter});
  }
};

TEST_F(AttachmentsWindowTest, F4AtTheListBarAttachesByPathListsAndRemovesAfterConfirming) {
  s.type({Key::F4});
  attachByPath(photo, true);
  attachByPath(receipt);
  const size_t listed = s.nextWait();
  s.type({Key::Home, Key::Down, Key::Del});
  const size_t confirming = s.nextWait();
  s.type("x");  // a letter beeps
  s.type({Key::Enter});  // Enter removes
  s.type({Key::Esc});
  EXPECT_FALSE(s.run(SHOW_ITEMS));
  EXPECT_EQ(namesOf(tv), std::vector<std::string>{"tv-front.jpg"});
  EXPECT_EQ(s.beeps(), 1);

  s.lookAtWait(listed);
  const auto [row, col] = s.find("tv-front.jpg");
  ASSERT_NE(row, 0);
  EXPECT_NE(s.find("Attachments of TELEVISION / DEN").first, 0);
  EXPECT_EQ(s.trimmedCells(row, col + 40, 4), "JPEG");
  EXPECT_EQ(s.trimmedCells(row + 1, col, 12), "receipt.pdf");
  EXPECT_EQ(s.trimmedCells(row + 1, col + 40, 4), "PDF");
  EXPECT_EQ(s.trimmedCells(row, col + 56, 10), "2026-12-22");
  EXPECT_NE(s.find("F4").first, 0);
  s.lookAtWait(confirming);
  EXPECT_NE(s.find("Press Enter to Delete receipt.pdf").first, 0);
}

TEST_F(AttachmentsWindowTest, TabCompletesThePathAsAShellDoes) {
  s.type({Key::F4});
  s.type((outside.path() / "tv").string());
  s.type({Key::Tab, Key::Enter, Key::Esc});
  EXPECT_FALSE(s.run(SHOW_ITEMS));
  EXPECT_EQ(namesOf(tv), std::vector<std::string>{"tv-front.jpg"});
}

TEST_F(AttachmentsWindowTest, ARefusedFileIsSaidInTheWindowAndNothingIsAttached) {
  const std::string text = "plain words";
  const auto fake = testing::writeSample(outside.path(), "fake.png", {text.begin(), text.end()});
  s.type({Key::F4});
  attachByPath(fake, true);
  const size_t refused = s.nextWait();
  s.type({Key::Esc, Key::Esc});
  EXPECT_FALSE(s.run(SHOW_ITEMS));
  EXPECT_TRUE(namesOf(tv).empty());
  s.lookAtWait(refused);
  EXPECT_NE(s.find("fake.png: not a PNG file").first, 0);
}

TEST_F(AttachmentsWindowTest, AChangeOfKeyThroughTheFormKeepsTheAttachmentsAndADeleteDropsThem) {
  ASSERT_TRUE(store().attach(FileId::Items, tv, photo).ok());
  // Enter opens the form; F4 in it opens the window over it, Esc closes it again.
  s.type({Key::Enter, Key::Down, Key::F4});
  const size_t fromForm = s.nextWait();
  s.type({Key::Esc});
  s.type({Key::CtrlEnd});
  s.type("FLAT SCREEN");
  s.type({Key::CtrlEnter});
  EXPECT_FALSE(s.run(SHOW_ITEMS));
  s.lookAtWait(fromForm);
  EXPECT_NE(s.find("tv-front.jpg").first, 0);
  EXPECT_EQ(s.itemsOnFile(), std::vector<std::string>{"FLAT SCREEN"});
  EXPECT_EQ(namesOf(tv), std::vector<std::string>{"tv-front.jpg"});

  const uint32_t lamp = s.addItem("LAMP", "DEN", 20);
  ASSERT_TRUE(store().attach(FileId::Items, lamp, photo).ok());
  s.type({Key::Del, Key::Enter});  // the bar is on FLAT SCREEN, before LAMP
  EXPECT_FALSE(s.run(SHOW_ITEMS));
  EXPECT_EQ(s.itemsOnFile(), std::vector<std::string>{"LAMP"});
  EXPECT_TRUE(namesOf(tv).empty());
  EXPECT_EQ(namesOf(lamp), std::vector<std::string>{"tv-front.jpg"});
  ASSERT_TRUE(store().sweep().ok());
  EXPECT_EQ(store().storedFiles().size(), 1u);  // the lamp still names the photo
}

TEST_F(AttachmentsWindowTest, EnterShowsThePhotoAsCellsInTheWindowUprightAsItsExifSays) {
  // Red on the left, blue on the right as stored; turned a quarter to the right (EXIF 6)
  // the red half is on top.
  const auto turned = testing::writeSample(outside.path(), "turned.jpg", testing::sampleJpeg(64, 32, 220, 6));
  ASSERT_TRUE(store().attach(FileId::Items, tv, turned).ok());
  s.type({Key::F4, Key::Enter});
  const size_t viewing = s.nextWait();
  s.type({Key::Esc, Key::Esc});
  EXPECT_FALSE(s.run(SHOW_ITEMS));
  s.lookAtWait(viewing);
  ASSERT_NE(s.find("turned.jpg  JPEG").first, 0);
  // The picture's cells: the red ones stand above the blue ones.
  int reds = 0, blues = 0, redRows = 0, blueRows = 0;
  for (int row = 5; row <= 21; ++row)
    for (int col = 3; col <= 78; ++col) {
      const uint8_t a = s.seen.at(row, col).attr;
      for (const int shown : {a & 7, (a >> 4) & 7}) {
        if (shown == colour::Red) ++reds, redRows += row;
        if (shown == colour::Blue) ++blues, blueRows += row;
      }
    }
  ASSERT_GT(reds, 10);
  ASSERT_GT(blues, 10);
  EXPECT_LT(redRows / reds + 2, blueRows / blues);
  EXPECT_NE(s.find("Esc to Close").first, 0);
}

}  // namespace
}  // namespace domira
