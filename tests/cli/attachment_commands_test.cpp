// attach, attachments, detach, export attachments, and the attachments in check, backup
// and restore, through the real program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "attachments/attachment_store.h"
#include "cli/register_records.h"
#include "cli/run_domira.h"
#include "testing/attachment_samples.h"
#include "testing/test_context.h"

namespace domira::testing {
namespace {

// Every test starts with three items: TELEVISION / DEN at place 1, TELEVISION / KITCHEN at place 2
// and LAMP / DEN at place 3. ITEM=LAMP therefore selects one record by itself, while
// ITEM=TELEVISION matches two and needs the room as well.
class AttachmentCommandsTest : public ::testing::Test {
 protected:
  TempDirectory work, data;
  std::filesystem::path photo, receipt;

  void SetUp() override {
    const auto item = [](const char* name, const char* room) {
      // Captures by value, because the inner function is called by addRecords after the outer one
      // has returned and its parameters are gone.
      return [=](RecordBuffer& r) {
        r.setText(ITM::ITEM, name);
        r.setText(ITM::ROOM, room);
        r.setNumber(ITM::VALUE, 100);
      };
    };
    addRecords(data.path(), FileId::Items,
               {item("TELEVISION", "DEN"), item("TELEVISION", "KITCHEN"), item("LAMP", "DEN")});
    photo = writeSample(work.path(), "tv.jpg", sampleJpeg());
    receipt = writeSample(work.path(), "receipt.pdf", samplePdf());
  }
  Ran domira(std::vector<std::string> arguments) {
    // The directory option goes in front of the command, so a test passes only the command and its
    // arguments. A test that needs another data directory calls runDomira itself.
    arguments.insert(arguments.begin(), {"-d", data.path().string()});
    return runDomira(arguments, work.path());
  }
  std::string listing() { return domira({"attachments", "items"}).out; }
};

TEST_F(AttachmentCommandsTest, AttachListDetachByColumnsAsTheKeyFolds) {
  // The column name in small letters, the value in small letters and the blanks around den must
  // all still find TELEVISION / DEN.
  Ran ran = domira({"attach", "items", "--where", "item=television", "--where", "ROOM= den ", photo.string(),
                    receipt.string()});
  ASSERT_EQ(ran.exitCode, 0) << ran.err;
  // The date is taken from the listing itself, so the test does not depend on the day it runs. The
  // search for the last tab starts before the final newline, and the ten characters after that tab
  // are the date of the last line. If the listing were empty, rfind would give npos, npos + 1
  // would be 0 and the date would come out empty, which the length check below reports.
  const std::string today = listing().substr(listing().rfind('\t', listing().size() - 2) + 1, 10);
  EXPECT_EQ(listing(), "TELEVISION / DEN\ttv.jpg\tJPEG\t" + sizeText(sampleJpeg().size()) + "\t" + today + "\n" +
                           "TELEVISION / DEN\treceipt.pdf\tPDF\t" + sizeText(samplePdf().size()) + "\t" + today + "\n");
  EXPECT_EQ(today.size(), 10u);
  ran = domira({"attachments", "items", "--where", "ITEM=TELEVISION", "--where", "ROOM=DEN", "--json"});
  EXPECT_NE(ran.out.find("\"record\": \"TELEVISION / DEN\", \"place\": 1, \"name\": \"tv.jpg\", \"kind\": \"JPEG\""),
            std::string::npos)
      << ran.out;
  EXPECT_EQ(domira({"attachments", "items", "--where", "ITEM=LAMP", "--json"}).out, "[]\n");

  ran = domira({"detach", "items", "--where", "ITEM=TELEVISION", "--where", "ROOM=DEN", "tv.jpg"});
  ASSERT_EQ(ran.exitCode, 0) << ran.err;
  EXPECT_EQ(listing().find("tv.jpg"), std::string::npos);
  EXPECT_EQ(entriesOf(data.path() / "ATTACHED").size(), 1u);  // the photo's stored file went with it
  // Detaching the same name a second time is an error with exit code 1, not a silent success.
  ran = domira({"detach", "items", "--where", "ITEM=TELEVISION", "--where", "ROOM=DEN", "tv.jpg"});
  EXPECT_EQ(ran.exitCode, 1);
  EXPECT_NE(ran.err.find("has no attachment named tv.jpg"), std::string::npos) << ran.err;
}

TEST_F(AttachmentCommandsTest, ASelectorOfSeveralRecordsListsThemAndChangesNothing) {
  const Ran ran = domira({"attach", "items", "--where", "ITEM=TELEVISION", photo.string()});
  EXPECT_EQ(ran.exitCode, 1);
  EXPECT_NE(ran.err.find("matches: TELEVISION / DEN"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("matches: TELEVISION / KITCHEN"), std::string::npos) << ran.err;
  EXPECT_EQ(listing(), "");
  // The refusal comes before anything is written, so not even an empty index file appears.
  EXPECT_FALSE(std::filesystem::exists(data.path() / "ITEMS.ATT"));
}

TEST_F(AttachmentCommandsTest, WrongUsageAndRefusedFilesChangeNothing) {
  const std::string text = "not a photo\n";
  const auto fake = writeSample(work.path(), "fake.jpg", {text.begin(), text.end()});
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    const char* said;
  } cases[] = {
      {{"attach", "rooms", "--where", "ROOM=DEN", photo.string()}, 2, "no register with attachments named 'rooms'"},
      {{"attach", "items", "--where", "COLOUR=RED", photo.string()}, 2, "no column named 'COLOUR'"},
      {{"attach", "items", "--where", "ITEM", photo.string()}, 2, "--where needs COLUMN=VALUE"},
      {{"attach", "items", "--where", "ITEM=LAMP", photo.string(), fake.string()}, 1, "fake.jpg: not a JPEG file"},
      {{"attach", "items", "--where", "ITEM=CLOCK", photo.string()}, 1, "no record of ITEMS.DAT matches"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    const Ran ran = domira(c.arguments);
    EXPECT_EQ(ran.exitCode, c.exitCode);
    EXPECT_NE(ran.err.find(c.said), std::string::npos) << ran.err;
  }
  EXPECT_EQ(listing(), "");
}

TEST_F(AttachmentCommandsTest, ExportPutsEachRecordsAttachmentsInAFolderNamedByItsKey) {
  ASSERT_EQ(domira({"attach", "items", "--where", "ITEM=TELEVISION", "--where", "ROOM=KITCHEN", photo.string()}).exitCode, 0);
  ASSERT_EQ(domira({"attach", "items", "--where", "ITEM=LAMP", photo.string(), receipt.string()}).exitCode, 0);
  const Ran ran = domira({"export", "attachments", "-o", (work.path() / "out").string()});
  ASSERT_EQ(ran.exitCode, 0) << ran.err;
  // The folder name joins the key columns with a hyphen where the listing uses a slash, since a
  // slash would split the name into two folders.
  EXPECT_EQ(entriesOf(work.path() / "out/items"), (std::vector<std::string>{"LAMP - DEN", "TELEVISION - KITCHEN"}));
  EXPECT_EQ(entriesOf(work.path() / "out/items/LAMP - DEN"), (std::vector<std::string>{"receipt.pdf", "tv.jpg"}));
  EXPECT_EQ(fileBytes(work.path() / "out/items/TELEVISION - KITCHEN/tv.jpg"), sampleJpeg());
}

TEST_F(AttachmentCommandsTest, ExportNeverWritesAmongTheDataDirectorysOwnFiles) {
  ASSERT_EQ(domira({"attach", "items", "--where", "ITEM=LAMP", photo.string()}).exitCode, 0);
  const std::vector<std::string> before = entriesOf(data.path());
  // The data directory itself, the folder of the stored files and a folder that does not exist
  // yet. Comparing the entries afterwards also shows that the refused export did not create the
  // third one.
  for (const std::filesystem::path& into : {data.path(), data.path() / "ATTACHED", data.path() / "copies"}) {
    const Ran ran = domira({"export", "attachments", "-o", into.string()});
    EXPECT_EQ(ran.exitCode, 1) << into;
    EXPECT_THAT(ran.err, ::testing::HasSubstr("it is in the data directory")) << into;
  }
  EXPECT_EQ(entriesOf(data.path()), before);
  // The check looks into ATTACHED too, where a file that no record names counts as a problem.
  EXPECT_EQ(domira({"check"}).exitCode, 0);
}

TEST_F(AttachmentCommandsTest, CheckFindsMissingChangedAndOrphanedFilesAndRepairKeepsOriginals) {
  const auto png = writeSample(work.path(), "scan.png", samplePng());
  ASSERT_EQ(domira({"attach", "items", "--where", "ITEM=LAMP", photo.string(), receipt.string(), png.string()}).exitCode, 0);
  EXPECT_EQ(domira({"check"}).exitCode, 0);
  AttachmentStore store(data.path());
  const auto list = store.of(FileId::Items, 3);
  ASSERT_EQ(list.size(), 3u);
  // The list is in the order of attaching: 0 is the photo, 1 the receipt and 2 the scan, which
  // stays untouched as the control.
  std::filesystem::remove(store.bytesPath(list[0]));                      // missing
  // The four bytes still begin like a PDF, so the damage shows only because the content no longer
  // matches the hash in the file's name.
  writeFileBytes(store.bytesPath(list[1]), {'%', 'P', 'D', 'F'});  // changed
  // Sixty-four times the letter a has the form of a SHA-256 name, so the only thing wrong with
  // this file is that no record names it.
  const auto orphan = data.path() / "ATTACHED" / (std::string(64, 'a') + ".png");
  writeFileBytes(orphan, samplePng());

  Ran ran = domira({"check"});
  EXPECT_EQ(ran.exitCode, 1);
  EXPECT_NE(ran.out.find("attachment tv.jpg: ATTACHED/" + list[0].sha256 + ".jpg is missing"), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("attachment receipt.pdf: ATTACHED/" + list[1].sha256 + ".pdf is damaged"), std::string::npos);
  EXPECT_NE(ran.out.find("ATTACHED/" + std::string(64, 'a') + ".png: no record names this attachment file"),
            std::string::npos);

  ran = domira({"check", "--repair"});
  EXPECT_EQ(ran.exitCode, 0) << ran.out << ran.err;
  EXPECT_EQ(domira({"check"}).exitCode, 0);
  // Repair drops the entry whose file is gone and leaves the sound one alone.
  EXPECT_EQ(listing().find("scan.png") != std::string::npos, true);
  EXPECT_EQ(listing().find("tv.jpg"), std::string::npos);
  // Nothing dropped silently: the index, the damaged file and the orphan are kept.
  size_t keptCount = 0;
  for (const std::string& name : entriesOf(data.path()))
    keptCount += name.starts_with("ITEMS.ATT.damaged-");
  for (const std::string& name : entriesOf(data.path() / "ATTACHED")) keptCount += name.find(".damaged-") != std::string::npos;
  // One index, one damaged receipt and one orphan make three. The missing photo left no bytes to
  // keep.
  EXPECT_EQ(keptCount, 3u);
}

TEST_F(AttachmentCommandsTest, BackupAndRestoreCarryTheAttachmentsAndRestoreRefusesADamagedOne) {
  ASSERT_EQ(domira({"attach", "items", "--where", "ITEM=LAMP", photo.string(), receipt.string()}).exitCode, 0);
  const std::string before = listing();
  const auto archive = work.path() / "home.tar";
  ASSERT_EQ(domira({"backup", archive.string()}).exitCode, 0);
  TempDirectory restored;
  Ran ran = runDomira({"-d", restored.path().string(), "restore", archive.string()}, work.path());
  ASSERT_EQ(ran.exitCode, 0) << ran.err;
  // The listing includes the date each file was added, so equal listings mean that the restore
  // kept the dates and did not put in its own day.
  EXPECT_EQ(runDomira({"-d", restored.path().string(), "attachments", "items"}, work.path()).out, before);
  EXPECT_EQ(runDomira({"-d", restored.path().string(), "check"}, work.path()).exitCode, 0);

  // One byte of a stored photo changed inside the archive.
  std::vector<uint8_t> tar = fileBytes(archive);
  const std::vector<uint8_t> jpeg = sampleJpeg();
  // A tar file holds its entries uncompressed and in one piece, so the photo's bytes can be found
  // by a plain search.
  const auto at = std::search(tar.begin(), tar.end(), jpeg.begin(), jpeg.end());
  ASSERT_NE(at, tar.end());
  // Flips one bit in the middle of the photo. The lengths stay the same, and a tar checksum covers
  // only the entry's header, so the archive still reads without an error and only the hash in the
  // name can show the change.
  at[jpeg.size() / 2] ^= 0x40;
  writeFileBytes(archive, tar);
  TempDirectory damaged;
  ran = runDomira({"-d", damaged.path().string(), "restore", archive.string()}, work.path());
  EXPECT_EQ(ran.exitCode, 1);
  EXPECT_NE(ran.err.find("not the ones its name says"), std::string::npos) << ran.err;
  // One bad attachment stops the whole restore; the data files, which are sound, are not put in
  // place either.
  EXPECT_FALSE(std::filesystem::exists(damaged.path() / "ITEMS.DAT"));
}

}  // namespace
}  // namespace domira::testing
