// backup and restore through the real program.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>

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
  // A file that cannot be opened as a tar gives an empty list, so a comparison with the expected
  // entries fails instead of the helper. Reading also stops at the first header that is not
  // returned as ARCHIVE_OK.
  if (archive_read_open_filename(a, path.c_str(), 16384) == ARCHIVE_OK) {
    archive_entry* e = nullptr;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) entries.emplace_back(archive_entry_pathname(e), archive_entry_perm(e));
  }
  archive_read_free(a);
  return entries;
}

// An entry of a tar file a test writes: a file, or a symbolic or hard link to `target`.
struct TarEntry {
  std::string name;
  std::string bytes;
  // File is the default, so an entry can be written as just a name and its bytes.
  enum class Kind { File, SymbolicLink, HardLink } kind = Kind::File;
  std::string target = {};
};

// Writes the entries in the order given and with their names unchanged, so that a test can make
// archives with a name twice, a path leading out of the target, or links. Every entry gets mode
// 0644.
void writeArchive(const std::filesystem::path& path, const std::vector<TarEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_set_format_ustar(a);
  archive_write_open_filename(a, path.c_str());
  for (const TarEntry& entry : entries) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, entry.name.c_str());
    archive_entry_set_perm(e, 0644);
    if (entry.kind == TarEntry::Kind::SymbolicLink) {
      archive_entry_set_filetype(e, AE_IFLNK);
      archive_entry_set_symlink(e, entry.target.c_str());
    } else {
      archive_entry_set_filetype(e, AE_IFREG);
      // In a tar file a hard link is a regular entry that also carries the name of its target, so
      // it differs from a file only by this call. The tests give it no bytes, and its size is
      // therefore 0.
      if (entry.kind == TarEntry::Kind::HardLink) archive_entry_set_hardlink(e, entry.target.c_str());
      // The size stands in the header, so it has to be set before the header is written; the data
      // that follows is limited to it.
      archive_entry_set_size(e, static_cast<la_int64_t>(entry.bytes.size()));
    }
    archive_write_header(a, e);
    archive_write_data(a, entry.bytes.data(), entry.bytes.size());
    archive_entry_free(e);
  }
  // Closing writes the end mark, which is all that an archive without entries consists of.
  archive_write_close(a);
  archive_write_free(a);
}

// The short form for plain files: each pair becomes a TarEntry of the default kind.
void writeArchive(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<TarEntry> entries;
  for (const auto& [name, bytes] : files) entries.push_back({name, bytes});
  writeArchive(path, entries);
}

std::string textOf(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = fileBytes(path);
  return {bytes.begin(), bytes.end()};
}

// The data directory holds one register without a memo file (items) and one with it (valuables),
// so a backup of it has three files. The archive lies in a separate working directory, where
// anything a command leaves behind can be seen.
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
  // The directory is a parameter because most tests compare the original with a second directory
  // that they restore into.
  Ran domira(std::vector<std::string> arguments, const std::filesystem::path& directory) {
    arguments.insert(arguments.begin(), {"-d", directory.string()});
    return runDomira(arguments, work.path());
  }
  // Compares registers by their records and not by the bytes of their files.
  std::string exported(const char* name, const std::filesystem::path& directory) {
    return domira({"export", "csv", name}, directory).out;
  }
};

TEST_F(BackupTest, RestoreIntoAnEmptyDirectoryGivesBackTheSameRecords) {
  const Ran backup = domira({"backup", archive().string()}, data.path());
  ASSERT_EQ(backup.exitCode, 0) << backup.err;
  // Three files: two data files and the memo file of the valuables. The key files are not counted,
  // since they can be built again from the data.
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
  // The exact list also rules out journals, key files and any working folder of the restore left
  // behind.
  EXPECT_EQ(entriesOf(restored.path()), (std::vector<std::string>{"ITEMS.DAT", "VALUABLE.DAT", "VALUABLE.MEM"}));
  // The key files left out of the archive are no damage: the check names them and passes.
  const Ran check = domira({"check"}, restored.path());
  EXPECT_EQ(check.exitCode, 0) << check.out;
  EXPECT_NE(check.out.find("note: ITEMS.K01: missing (the start-up builds it again)\n"), std::string::npos) << check.out;
  EXPECT_TRUE(check.out.ends_with(": no problems\n")) << check.out;
  for (const char* name : {"items", "valuables"}) EXPECT_EQ(exported(name, restored.path()), exported(name, data.path()));
}

// The household's name and address, which the claim report asks once, go with the
// registers: a restore elsewhere gives them back, and never over another household's.
TEST_F(BackupTest, TheHouseholdFileGoesWithTheRecordsAndIsNeverRestoredOverAnother) {
  const std::string household = "name: ANNA HOLM\naddress: 12 BIRCH ROAD\n";
  // The unnamed stream is destroyed at the end of the statement, which closes the file, so the
  // backup below reads it complete.
  std::ofstream(data.path() / "HOUSEHOLD.TXT", std::ios::binary) << household;
  ASSERT_EQ(domira({"backup", archive().string()}, data.path()).exitCode, 0);
  const auto held = entriesOfArchive(archive());
  EXPECT_NE(std::find(held.begin(), held.end(), std::pair<std::string, int>{"HOUSEHOLD.TXT", 0600}), held.end());

  TempDirectory restored;
  ASSERT_EQ(domira({"restore", archive().string()}, restored.path()).exitCode, 0);
  EXPECT_EQ(textOf(restored.path() / "HOUSEHOLD.TXT"), household);

  // This directory holds nothing but a household file, and that alone is enough to refuse the
  // restore.
  TempDirectory other;
  std::ofstream(other.path() / "HOUSEHOLD.TXT", std::ios::binary) << "name: SOMEONE ELSE\n";
  const Ran over = domira({"restore", archive().string()}, other.path());
  EXPECT_EQ(over.exitCode, 1);
  EXPECT_NE(over.err.find("holds data already (HOUSEHOLD.TXT)"), std::string::npos) << over.err;
  EXPECT_EQ(textOf(other.path() / "HOUSEHOLD.TXT"), "name: SOMEONE ELSE\n");

  // The vector type is spelled out because a name with its bytes fits both forms of writeArchive,
  // and the call would be ambiguous. The items file is genuine, so the refusal can only come from
  // the household file of 65537 bytes, one more than 64 KiB. Neither file may be left in the
  // target.
  writeArchive(archive(), std::vector<TarEntry>{{"ITEMS.DAT", textOf(data.path() / "ITEMS.DAT")},
                                               {"HOUSEHOLD.TXT", std::string(64 * 1024 + 1, 'x')}});
  TempDirectory empty;
  const Ran huge = domira({"restore", archive().string()}, empty.path());
  EXPECT_EQ(huge.exitCode, 1);
  EXPECT_NE(huge.err.find("more than a household's name and address"), std::string::npos) << huge.err;
  EXPECT_EQ(entriesOf(empty.path()), std::vector<std::string>{});
}

// With its journal, which may hold changes the data file lacks; a clean file's journal
// stays out.
TEST_F(BackupTest, AFileThatCannotBeOpenedIsBackedUpAsItIsWithItsJournalAndAWord) {
  addRecords(data.path(), FileId::Rooms, {[](RecordBuffer& r) { r.setText(ROM::ROOM, "HALL"); }});
  // Overwrites the data file after the record was added, so the journal of that addition is still
  // there and belongs in the backup.
  std::ofstream(data.path() / "ROOMS.DAT", std::ios::binary) << "not a data file";
  const Ran ran = domira({"backup", archive().string()}, data.path());
  // An unreadable register does not fail the backup: the exit code is 0 and the warning goes to
  // the error output, so the other registers are still saved.
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  EXPECT_NE(ran.err.find("domira: ROOMS.DAT: "), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("backed up as it is"), std::string::npos) << ran.err;
  const auto held = entriesOfArchive(archive());
  const auto holds = [&](const char* name) {
    return std::find(held.begin(), held.end(), std::pair<std::string, int>{name, 0600}) != held.end();
  };
  EXPECT_TRUE(holds("ROOMS.DAT"));
  EXPECT_TRUE(holds("ROOMS.JNL"));
  EXPECT_FALSE(holds("ITEMS.JNL"));
}

TEST_F(BackupTest, BackupWhileTheProgramRunsThereIsRefusedAndMakesNoFile) {
  pty::PtyProgram program(data.path());
  // The start-up takes the lock on the directory before it shows the sign-on window, so once this
  // text is on the screen the lock is held. Without the wait the backup could get there first and
  // succeed.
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
  // The archive holds items and valuables, the target only rooms, so no file would be overwritten.
  // The restore is refused all the same, because it goes by what the directory holds and not by a
  // clash of names.
  addRecords(other.path(), FileId::Rooms, {[](RecordBuffer& r) { r.setText(ROM::ROOM, "HALL"); }});
  const auto before = entriesOf(other.path());
  const Ran ran = domira({"restore", archive().string()}, other.path());
  EXPECT_EQ(ran.exitCode, 1);
  EXPECT_EQ(ran.err, "domira: " + other.path().string() +
                         " holds data already (ROOMS.DAT, ROOMS.JNL, ROOMS.K01); restore only into a directory without the "
                         "program's files\n");
  EXPECT_EQ(entriesOf(other.path()), before);
  EXPECT_EQ(exported("rooms", other.path()), "ROOM\r\nHALL\r\n");
}

TEST_F(BackupTest, RestoreRefusesAForeignArchiveAndSaysWhatIsWrongWithADamagedOne) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::string message;
    std::vector<std::string> left;  // in the directory afterwards
  };
  // The first archive begins with an acceptable name, so the bad second one must stop the restore
  // without leaving the first file behind. The last has a good name and fails only when its
  // content is examined.
  const Case cases[] = {
      {{{"ROOMS.DAT", "x"}, {"../ROOMS.DAT", "x"}}, "holds '../ROOMS.DAT', which is not a data, memo or journal file; nothing restored", {}},
      {{{"notes.txt", "x"}}, "holds 'notes.txt', which is not a data, memo or journal file; nothing restored", {}},
      {{}, "holds no data files; nothing restored", {}},
      {{{"ROOMS.DAT", "not a data file"}}, "does not hold sound files (ROOMS.DAT: ", {}},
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

// Each kind of hostile archive, and a target that is no place for a restore: refused with
// its reason, and nothing changes, in the target or anywhere beside it.
TEST_F(BackupTest, AHostileArchiveOrTargetChangesNothingAnywhere) {
  const auto bytesOf = [&](const char* name) { return contentsOf(data.path() / name); };
  // Real files of the program serve as the material for the archives, so each case differs from a
  // sound archive only in the one thing it is about. They are read here once, before the loop
  // changes anything.
  const std::string items = bytesOf("ITEMS.DAT"), valuables = bytesOf("VALUABLE.DAT"), memos = bytesOf("VALUABLE.MEM");
  addRecords(data.path(), FileId::Rooms, {[](RecordBuffer& r) { r.setText(ROM::ROOM, "HALL"); }});
  const std::string rooms = bytesOf("ROOMS.DAT"), journal = bytesOf("ITEMS.JNL");
  // Places past the one the header counts, which no crash leaves.
  const std::string overlong = items + std::string(10 * size_t(fileDef(FileId::Items).storedRecordLength()), ' ');
  // The target lies inside the working directory, next to the victim, so ../victim leads from the
  // target straight to that file and one snapshot of the working directory covers both.
  const std::filesystem::path place = work.path() / "place";  // the target, beside a file of the user's
  const std::filesystem::path victim = work.path() / "victim";
  using K = TarEntry::Kind;
  struct Case {
    const char* what;
    std::vector<TarEntry> entries;
    std::string says;
    // Puts something into the fresh target before the restore; by default it does nothing and the
    // target stays empty.
    std::function<void()> prepareTarget = [] {};
  };
  // The first five cases are about the kind and name of an entry, the next four about the content
  // of a data file, and the following five about files that are missing their partner or come
  // twice. The last four have a sound archive and a target that already holds something. The
  // overlong file has ten record lengths of blanks after the one record its header counts.
  const std::vector<Case> cases = {
      {"a link entry", {{"ITEMS.DAT", "", K::SymbolicLink, "../victim"}}, "holds ITEMS.DAT as a link"},
      {"a hard link entry", {{"ITEMS.DAT", items}, {"ROOMS.DAT", "", K::HardLink, "ITEMS.DAT"}}, "holds ROOMS.DAT as a link"},
      {"a name leading out", {{"ITEMS.DAT", items}, {"../victim", "x"}}, "holds '../victim', which is not a data"},
      {"an absolute name", {{victim.string(), "x"}}, "holds '" + victim.string() + "', which is not a data"},
      {"a file in a folder", {{"sub/ITEMS.DAT", items}}, "holds 'sub/ITEMS.DAT', which is not a data"},
      {"places the header does not count", {{"ITEMS.DAT", overlong}}, "more than its header's 1 record places can fill"},
      {"the layout of another file", {{"ITEMS.DAT", rooms}}, "does not hold sound files (ITEMS.DAT: "},
      {"garbage", {{"ITEMS.DAT", items}, {"ROOMS.DAT", "not a data file"}}, "does not hold sound files (ROOMS.DAT: "},
      {"an empty data file", {{"ITEMS.DAT", ""}}, "does not hold sound files (ITEMS.DAT: "},
      {"only a journal", {{"ITEMS.JNL", journal}}, "holds ITEMS.JNL but no data file"},
      {"only a memo", {{"VALUABLE.MEM", memos}}, "holds VALUABLE.MEM but no data file"},
      {"a memo without its data file", {{"ITEMS.DAT", items}, {"VALUABLE.MEM", memos}}, "holds VALUABLE.MEM without VALUABLE.DAT"},
      {"a data file without its memo", {{"VALUABLE.DAT", valuables}}, "holds VALUABLE.DAT without its memo file VALUABLE.MEM"},
      {"a file twice", {{"ITEMS.DAT", items}, {"ITEMS.DAT", items}}, "holds ITEMS.DAT twice"},
      {"a stale journal in the target", {{"ITEMS.DAT", items}}, "holds data already (ITEMS.JNL)",
       [&] { std::ofstream(place / "ITEMS.JNL") << journal; }},
      {"a link in the target named like a journal", {{"ITEMS.DAT", items}}, "holds data already (ITEMS.JNL)",
       [&] { std::filesystem::create_symlink("../victim", place / "ITEMS.JNL"); }},
      {"a key file in the target", {{"ITEMS.DAT", items}}, "holds data already (ITEMS.K01)",
       [&] { std::ofstream(place / "ITEMS.K01") << "x"; }},
      {"attachments in the target", {{"ITEMS.DAT", items}}, "holds data already (ATTACHED, ITEMS.ATT)",
       [&] {
         // Both names must appear in the message, the folder as well as the index file.
         std::filesystem::create_directory(place / "ATTACHED");
         std::ofstream(place / "ITEMS.ATT") << "x";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the target deletes a link in it without following it. The victim is written anew
    // for each case, so what one case did to it cannot hide in the next.
    std::filesystem::remove_all(place);
    std::filesystem::create_directory(place);
    std::ofstream(victim) << "the user's own";
    c.prepareTarget();
    writeArchive(archive(), c.entries);
    // Taken after the target is prepared and the archive written, because both lie in this
    // directory and would otherwise count as changes. The comparison after the restore then covers
    // the target, the victim and the archive.
    const auto before = contentsUnder(work.path());
    const Ran ran = domira({"restore", archive().string()}, place);
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
    EXPECT_EQ(contentsUnder(work.path()), before);
  }
}

// A sparse entry declaring a terabyte is refused before a byte is written.
TEST_F(BackupTest, ASparseArchiveOfATerabyteIsRefusedUnread) {
  TempDirectory source, place;
  {
    std::ofstream(source.path() / "ITEMS.DAT") << contentsOf(data.path() / "ITEMS.DAT");
  }
  // Extends a genuine data file to 2 to the power of 40 bytes. The added part is a hole that takes
  // up next to no disk space where the file system supports sparse files.
  std::filesystem::resize_file(source.path() / "ITEMS.DAT", uintmax_t{1} << 40);
  const std::string tar = "tar --sparse -cf " + archive().string() + " -C " + source.path().string() + " ITEMS.DAT";
  // Uses the tar command of the system, whose --sparse option stores the real data and a map of
  // the holes in place of the zeros.
  ASSERT_EQ(std::system(tar.c_str()), 0);
  std::filesystem::remove(source.path() / "ITEMS.DAT");
  // Makes sure that the holes were really left out: under 1048576 bytes the archive cannot contain
  // the terabyte it declares.
  ASSERT_LT(std::filesystem::file_size(archive()), 1u << 20);
  const Ran ran = domira({"restore", archive().string()}, place.path());
  EXPECT_EQ(ran.exitCode, 1);
  EXPECT_NE(ran.err.find("holds ITEMS.DAT as a sparse file"), std::string::npos) << ran.err;
  EXPECT_EQ(entriesOf(place.path()), std::vector<std::string>{});
}

// A restore cut off before its commit leaves the directory as it was, and one cut off
// after it is finished by whoever takes the directory next; neither blocks a new restore.
TEST_F(BackupTest, ARestoreCutOffIsUndoneBeforeItsCommitAndFinishedAfter) {
  ASSERT_EQ(domira({"backup", archive().string()}, data.path()).exitCode, 0);
  const std::vector<std::string> restored = {"ITEMS.DAT", "VALUABLE.DAT", "VALUABLE.MEM"};

  TempDirectory before;  // cut off while unpacking
  // The two folder names differ by one letter and mean opposite things: files in .domira-restore
  // are not committed and are thrown away, files in .domira-restored are committed and still have
  // to be moved into place.
  std::filesystem::create_directory(before.path() / ".domira-restore");
  std::ofstream(before.path() / ".domira-restore" / "ITEMS.DAT") << "half";
  // Any restore folder is gone after this check, although it is not a restore command: it clears
  // the half-unpacked file and finds nothing wrong.
  const Ran check = domira({"check"}, before.path());
  EXPECT_EQ(check.exitCode, 0) << check.out;
  EXPECT_EQ(entriesOf(before.path()), std::vector<std::string>{});
  // The folder is made again so that this time the restore itself meets the leftover and has to
  // deal with it.
  std::filesystem::create_directory(before.path() / ".domira-restore");
  const Ran again = domira({"restore", archive().string()}, before.path());
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(entriesOf(before.path()), restored);

  TempDirectory after;  // cut off between two of its moves
  std::filesystem::create_directory(after.path() / ".domira-restored");
  // One file is already in place and the other two still wait in the folder, as after the first of
  // three moves.
  std::filesystem::copy_file(data.path() / "ITEMS.DAT", after.path() / "ITEMS.DAT");
  for (const char* name : {"VALUABLE.DAT", "VALUABLE.MEM"})
    std::filesystem::copy_file(data.path() / name, after.path() / ".domira-restored" / name);
  // The export is the first command to take this directory, so it must finish the moves before it
  // reads; otherwise the valuables would be missing from its output.
  EXPECT_EQ(exported("valuables", after.path()), exported("valuables", data.path()));
  EXPECT_EQ(exported("items", after.path()), exported("items", data.path()));
  EXPECT_FALSE(std::filesystem::exists(after.path() / ".domira-restored"));
}

}  // namespace
}  // namespace domira::testing
