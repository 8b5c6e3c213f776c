// backup and restore through the real program.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "cli/register_records.h"
#include "cli/run_domira.h"
#include "pty/pty_harness.h"
#include "testing/test_context.h"

namespace domira::testing {
namespace {

// The names and modes of a tar file's entries.
std::vector<std::pair<std::string, int>> entriesOfArchive(const std::filesystem::path& path) {
  std::vector<std::pair<std::string, int>> entries;
  archive* a = archive_read_new();
  archive_read_support_format_tar(a);
  if (archive_read_open_filename(a, path.c_str(), 16384) == ARCHIVE_OK) {
    archive_entry* e = nullptr;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) entries.emplace_back(archive_entry_pathname(e), archive_entry_perm(e));
  }
  archive_read_free(a);
  return entries;
}

void writeArchive(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& files) {
  archive* a = archive_write_new();
  archive_write_set_format_ustar(a);
  archive_write_open_filename(a, path.c_str());
  for (const auto& [name, bytes] : files) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
    archive_write_header(a, e);
    archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

class BackupTest : public ::testing::Test {
 protected:
  TempDirectory work, data;
  std::filesystem::path archive() const { return work.path() / "home.tar"; }

  void SetUp() override {
    addRecords(data.path(), FileId::Items, {[](RecordBuffer& r) {
                 r.setText(ITM::ROOM, "DEN");
                 r.setText(ITM::ITEM, "LAMP");
                 r.setNumber(ITM::VALUE, 40);
               }});
    addRecords(data.path(), FileId::Valuable, {[](RecordBuffer& r) {
                 r.setText(VAL::VALUABLE, "RING");
                 r.setMemo(memoLines({"IN THE SAFE"}));
               }});
  }
  Ran domira(std::vector<std::string> arguments, const std::filesystem::path& directory) {
    arguments.insert(arguments.begin(), {"-d", directory.string()});
    return runDomira(arguments, work.path());
  }
  std::string exported(const char* name, const std::filesystem::path& directory) {
    return domira({"export", "csv", name}, directory).out;
  }
};

TEST_F(BackupTest, RestoreIntoAnEmptyDirectoryGivesBackTheSameRecords) {
  const Ran backup = domira({"backup", archive().string()}, data.path());
  ASSERT_EQ(backup.exitCode, 0) << backup.err;
  EXPECT_EQ(backup.out, "backed up 3 files of " + data.path().string() + " to " + archive().string() + "\n");
  const std::vector<std::pair<std::string, int>> held = {{"ITEMS.DAT", 0600}, {"VALUABLE.DAT", 0600}, {"VALUABLE.MEM", 0600}};
  EXPECT_EQ(entriesOfArchive(archive()), held) << "no key file, and owner-only";
  EXPECT_EQ(entriesOf(work.path()), std::vector<std::string>{"home.tar"}) << "no temporary file left";
  struct stat st {};
  ASSERT_EQ(::stat(archive().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  TempDirectory restored;
  const Ran restore = domira({"restore", archive().string()}, restored.path());
  ASSERT_EQ(restore.exitCode, 0) << restore.err;
  EXPECT_EQ(entriesOf(restored.path()), (std::vector<std::string>{"ITEMS.DAT", "VALUABLE.DAT", "VALUABLE.MEM"}));
  // The key files left out of the archive are no damage: the check names them and passes.
  const Ran check = domira({"check"}, restored.path());
  EXPECT_EQ(check.exitCode, 0) << check.out;
  EXPECT_NE(check.out.find("note: ITEMS.K01: missing (the start-up builds it again)\n"), std::string::npos) << check.out;
  EXPECT_TRUE(check.out.ends_with(": no problems\n")) << check.out;
  for (const char* name : {"items", "valuables"}) EXPECT_EQ(exported(name, restored.path()), exported(name, data.path()));
}

TEST_F(BackupTest, AFileThatCannotBeOpenedIsBackedUpAsItIsWithAWord) {
  std::ofstream(data.path() / "ROOMS.DAT", std::ios::binary) << "not a data file";
  const Ran ran = domira({"backup", archive().string()}, data.path());
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  EXPECT_NE(ran.err.find("domira: ROOMS.DAT: "), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("backed up as it is"), std::string::npos) << ran.err;
  const auto held = entriesOfArchive(archive());
  EXPECT_NE(std::find(held.begin(), held.end(), std::pair<std::string, int>{"ROOMS.DAT", 0600}), held.end());
}

TEST_F(BackupTest, BackupWhileTheProgramRunsThereIsRefusedAndMakesNoFile) {
  pty::PtyProgram program(data.path());
  ASSERT_TRUE(program.waitForText("PRESS ESC TO EXIT")) << program.screenText();
  const Ran ran = domira({"backup", archive().string()}, data.path());
  EXPECT_EQ(ran.exitCode, 1);
  EXPECT_EQ(ran.err, "domira: the data directory " + data.path().string() + " is in use by another copy of the program\n");
  EXPECT_EQ(entriesOf(work.path()), std::vector<std::string>{});
  program.send(pty::keys::Esc);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(domira({"backup", archive().string()}, data.path()).exitCode, 0) << "free again once the program ends";
}

TEST_F(BackupTest, RestoreOverDataIsRefusedNamingTheFiles) {
  ASSERT_EQ(domira({"backup", archive().string()}, data.path()).exitCode, 0);
  TempDirectory other;
  addRecords(other.path(), FileId::Rooms, {[](RecordBuffer& r) { r.setText(ROM::ROOM, "HALL"); }});
  const auto before = entriesOf(other.path());
  const Ran ran = domira({"restore", archive().string()}, other.path());
  EXPECT_EQ(ran.exitCode, 1);
  EXPECT_EQ(ran.err, "domira: " + other.path().string() +
                         " holds data already (ROOMS.DAT); restore only into a directory without data files\n");
  EXPECT_EQ(entriesOf(other.path()), before);
  EXPECT_EQ(exported("rooms", other.path()), "ROOM\r\nHALL\r\n");
}

TEST_F(BackupTest, RestoreRefusesAForeignArchiveAndSaysWhatIsWrongWithADamagedOne) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::string message;
    std::vector<std::string> left;  // in the directory afterwards
  };
  const Case cases[] = {
      {{{"ROOMS.DAT", "x"}, {"../ROOMS.DAT", "x"}}, "holds '../ROOMS.DAT', which is not a data, memo or journal file; nothing restored", {}},
      {{{"notes.txt", "x"}}, "holds 'notes.txt', which is not a data, memo or journal file; nothing restored", {}},
      {{}, "holds no data files; nothing restored", {}},
      {{{"ROOMS.DAT", "not a data file"}}, "restored 1 file from", {"ROOMS.DAT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDirectory target;
    writeArchive(archive(), c.files);
    const Ran ran = domira({"restore", archive().string()}, target.path());
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
    EXPECT_EQ(entriesOf(target.path()), c.left);
  }
}

}  // namespace
}  // namespace domira::testing
