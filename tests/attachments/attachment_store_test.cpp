/*
 * Tests the attachment store directly, on a temporary data directory, with the files to attach
 * made in a second one. Attaching copies a file under its hash and names it in the index of its
 * register; detaching and removing records change only what is named, and the sweep then deletes
 * the copies that nothing names. Where the state on disk matters, a test opens a second store over
 * the same directory, because the first could answer from memory.
 */
#include "attachments/attachment_store.h"

#include <gtest/gtest.h>

#include "files/record_file.h"
#include "data/layouts.h"
#include "testing/attachment_samples.h"
#include "testing/test_context.h"

namespace domira {
namespace {

using testing::TempDirectory;
using testing::writeSample;

class StoreTest : public ::testing::Test {
 protected:
  TempDirectory data, outside;
  // A fixed date, so that the test of the details can expect 2026-12-22. The store is built from
  // the data directory and this clock, so both must stay declared before it.
  FixedClock clock{ClockReading{{2026, 12, 22}, 3780000}};
  AttachmentStore store{data.path(), nullptr, &clock};

  std::filesystem::path sample(const std::string& name, const std::vector<uint8_t>& bytes) {
    return writeSample(outside.path(), name, bytes);
  }
  size_t storedCount() { return store.storedFiles().size(); }
};

TEST_F(StoreTest, AttachedFileIsCopiedNamedByItsHashAndListedWithItsDetails) {
  const auto jpeg = testing::sampleJpeg();
  const auto source = sample("tv.JPG", jpeg);
  Attachment a;
  ASSERT_TRUE(store.attach(FileId::Items, 3, source, &a).ok());
  EXPECT_EQ(a.name, "tv.JPG");
  EXPECT_EQ(a.kind, AttachmentKind::Jpeg);
  EXPECT_EQ(a.size, jpeg.size());
  EXPECT_EQ(addedDate(a), "2026-12-22");
  EXPECT_EQ(a.sha256, sha256OfFile(source));
  EXPECT_FALSE(std::filesystem::is_symlink(store.bytesPath(a)));
  std::filesystem::remove(source);  // a copy, not a link
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(store.readBytes(a, bytes).ok());
  EXPECT_EQ(bytes, jpeg);

  // Read back by a store made afresh, as the next run reads it.
  AttachmentStore again(data.path());
  ASSERT_EQ(again.of(FileId::Items, 3).size(), 1u);
  EXPECT_EQ(again.of(FileId::Items, 3)[0], a);
  // Place 4 of the same register and place 3 of another are both empty: an attachment belongs to
  // the register and the place together.
  EXPECT_TRUE(again.of(FileId::Items, 4).empty());
  EXPECT_TRUE(again.of(FileId::Valuable, 3).empty());
}

TEST_F(StoreTest, TheSamePhotoOnTwoRecordsIsStoredOnceAndKeptWhileOneStillNamesIt) {
  const auto photo = sample("lamp.jpg", testing::sampleJpeg());
  ASSERT_TRUE(store.attach(FileId::Items, 1, photo).ok());
  ASSERT_TRUE(store.attach(FileId::Valuable, 7, photo).ok());
  EXPECT_EQ(storedCount(), 1u);
  // Removing the record and sweeping are separate steps. The sweep has to look at the names in the
  // other registers too, or it would delete the photo that place 7 of the valuables still uses.
  ASSERT_TRUE(store.recordRemoved(FileId::Items, 1).ok());
  ASSERT_TRUE(store.sweep().ok());
  EXPECT_EQ(storedCount(), 1u);  // the valuable still names it
  ASSERT_TRUE(store.detach(FileId::Valuable, 7, "lamp.jpg").ok());
  EXPECT_EQ(storedCount(), 1u);  // removed only at a clean end
  ASSERT_TRUE(store.sweep().ok());
  EXPECT_EQ(storedCount(), 0u);
}

TEST_F(StoreTest, SameNameOnOneRecordIsNumberedUnlessItIsTheSameFile) {
  ASSERT_TRUE(store.attach(FileId::Papers, 2, sample("scan.png", testing::samplePng(4, 4))).ok());
  // The same name with the same bytes succeeds and adds nothing. The 8 by 4 picture below has
  // other bytes, so it is kept beside the first, with the number put before the extension:
  // scan-2.png.
  ASSERT_TRUE(store.attach(FileId::Papers, 2, sample("scan.png", testing::samplePng(4, 4))).ok());
  EXPECT_EQ(store.of(FileId::Papers, 2).size(), 1u);
  ASSERT_TRUE(store.attach(FileId::Papers, 2, sample("scan.png", testing::samplePng(8, 4))).ok());
  const auto list = store.of(FileId::Papers, 2);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].name, "scan-2.png");
  EXPECT_EQ(store.detach(FileId::Papers, 2, "nothing.png").code, file_error::RecordNotFound);
}

struct KindCase {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* refusal;  // a part of the message, or null when taken
};

TEST_F(StoreTest, EveryKindTakenAndEveryOtherRefusedWithTheReason) {
  const std::string text = "just some words\n";
  const KindCase cases[] = {
      {"photo.jpeg", testing::sampleJpeg(), nullptr},
      {"photo.png", testing::samplePng(), nullptr},
      {"IMG_0001.HEIC", testing::sampleHeicHead(), nullptr},
      {"receipt.pdf", testing::samplePdf(), nullptr},
      {"notes.jpg", {text.begin(), text.end()}, "not a JPEG file"},
      {"photo.png", testing::sampleJpeg(), "not a PNG file (it is a JPEG file)"},
      {"receipt.pdf", testing::samplePng(), "not a PDF file"},
      {"notes.txt", {text.begin(), text.end()}, "only JPEG, PNG, HEIC or PDF"},
      {"noextension", testing::sampleJpeg(), "only JPEG, PNG, HEIC or PDF"},
      {"empty.jpg", {}, "not a JPEG file"},
  };
  // Each case gets a place of its own, so the two files called photo.png, and the two called
  // receipt.pdf, never meet on one record. Four of the ten cases are taken, which is the count
  // expected at the end.
  uint32_t place = 1;
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FileStatus s = store.attach(FileId::Items, place++, sample(c.name, c.bytes));
    if (!c.refusal) {
      EXPECT_TRUE(s.ok()) << s.text;
    } else {
      EXPECT_FALSE(s.ok());
      EXPECT_NE(s.text.find(c.refusal), std::string::npos) << s.text;
    }
  }
  EXPECT_EQ(store.all(FileId::Items).size(), 4u);
}

TEST_F(StoreTest, AFileOverTheLimitIsRefusedWithItsSize) {
  const auto big = sample("huge.jpg", testing::sampleJpeg());
  // Growing the file leaves its JPEG beginning as it was, so only the size can be the reason for
  // the refusal. The limit is 52428800 bytes; one more still rounds to 50.0 MB, and the exact
  // count in the message shows the difference.
  std::filesystem::resize_file(big, kAttachmentLimit + 1);
  const FileStatus s = store.attach(FileId::Items, 1, big);
  EXPECT_NE(s.text.find("too large to attach: 50.0 MB (52428801 bytes)"), std::string::npos) << s.text;
  EXPECT_EQ(storedCount(), 0u);
}

TEST_F(StoreTest, AnIndexChangedFromOutsideIsDamagedAndNotWrittenOver) {
  ASSERT_TRUE(store.attach(FileId::Items, 1, sample("a.png", testing::samplePng())).ok());
  const auto indexPath = data.path() / "ITEMS.ATT";
  std::string text = testing::contentsOf(indexPath);
  // The new name is as long as the old one, so the index keeps its length and its form. The change
  // has to be noticed from the content.
  text.replace(text.find(" a.png"), 6, " b.png");
  testing::writeFileBytes(indexPath, {text.begin(), text.end()});
  AttachmentStore again(data.path());
  EXPECT_EQ(again.indexStatus(FileId::Items).code, file_error::DamagedFile);
  EXPECT_FALSE(again.attach(FileId::Items, 2, sample("c.png", testing::samplePng())).ok());
  EXPECT_EQ(testing::contentsOf(indexPath), text);
  ASSERT_TRUE(again.sweep().ok());  // what a damaged index may name stays
  EXPECT_EQ(again.storedFiles().size(), 1u);
}

}  // namespace
}  // namespace domira
