// The process killed at every write of an attach and of the delete of a record with
// attachments: the next start finds the record with all its attachments, stored whole, or
// the operation not begun (an attach) or done (a delete), never a part.
#include <gtest/gtest.h>

#include <functional>

#include "attachments/attachment_store.h"
#include "data/layouts.h"
#include "files/record_file.h"
#include "testing/attachment_samples.h"
#include "testing/faulty_file_io.h"
#include "testing/test_context.h"

namespace domira {
namespace {

using testing::TempDirectory;

void copyAll(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::remove_all(to);
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

struct KillCase {
  const char* name;
  // What is done with the store and the items file once the record exists.
  std::function<void(AttachmentStore&, RecordFile&, uint32_t)> operation;
};

class AttachmentKillTest : public ::testing::Test {
 protected:
  TempDirectory outside;
  std::filesystem::path photo = testing::writeSample(outside.path(), "tv.jpg", testing::sampleJpeg(32, 16));
  std::filesystem::path receipt = testing::writeSample(outside.path(), "receipt.pdf", testing::samplePdf());

  // Makes the record with one attachment (the photo) through `io`, then runs the case.
  // Returns the number of changing calls it made after the set-up.
  long run(const KillCase& c, const std::filesystem::path& dir, FaultyFileIo& io, long strikeAfterSetUp) {
    RecordFile items(fileDef(FileId::Items), dir, &io);
    items.create();
    items.buffer().clearBlank();
    items.buffer().setText(ITM::ITEM, "TELEVISION");
    items.buffer().setText(ITM::ROOM, "DEN");
    items.add();
    EXPECT_EQ(items.errorText(), "");
    const uint32_t place = items.pointer();
    AttachmentStore store(dir, &io);
    EXPECT_TRUE(store.attach(FileId::Items, place, photo).ok());
    const long before = io.changingCalls();
    if (strikeAfterSetUp > 0) io.strikeAt(before + strikeAfterSetUp, FaultyFileIo::Fault::Killed);
    c.operation(store, items, place);
    items.close();
    return io.changingCalls() - before;
  }

  // The next start over `dir`: the record and what its attachments are, every one whole.
  void expectConsistent(const std::filesystem::path& dir, const std::vector<std::vector<std::string>>& allowed,
                        const std::string& trace) {
    SCOPED_TRACE(trace);
    RecordFile items(fileDef(FileId::Items), dir);
    items.open();
    if (items.errorCode() == file_error::RebuildKeys) items.build();
    ASSERT_EQ(items.errorText(), "");
    AttachmentStore store(dir);
    ASSERT_TRUE(forgetDeletedRecords(store, items).ok());
    std::vector<std::string> names;
    items.getByNumber(1);
    const bool live = items.errorCode() == file_error::None;
    for (const Attachment& a : store.of(FileId::Items, 1)) {
      names.push_back(a.name);
      EXPECT_EQ(sha256OfFile(store.bytesPath(a)), a.sha256) << a.name;
    }
    if (!live) names.insert(names.begin(), "(deleted)");
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), names), allowed.end()) << ::testing::PrintToString(names);
    EXPECT_TRUE(store.sweep().ok());
    items.close();
  }
};

TEST_F(AttachmentKillTest, KilledAtEveryWriteOfAnAttachAndOfARecordDeleteTheNextStartIsConsistent) {
  const KillCase cases[] = {
      {"attach",
       [&](AttachmentStore& store, RecordFile&, uint32_t place) { store.attach(FileId::Items, place, receipt); }},
      {"delete",
       [&](AttachmentStore& store, RecordFile& items, uint32_t place) {
         items.getByNumber(place);
         items.remove();
         if (items.errorCode() == file_error::None) store.recordRemoved(FileId::Items, place);
       }},
  };
  const std::vector<std::vector<std::string>> allowed[] = {
      {{"tv.jpg"}, {"tv.jpg", "receipt.pdf"}},
      {{"tv.jpg"}, {"(deleted)"}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const KillCase& c = cases[i];
    long calls = 0;
    {
      TempDirectory dir;
      FaultyFileIo io;
      calls = run(c, dir.path(), io, 0);
    }
    ASSERT_GT(calls, 2) << c.name;
    for (long call = 1; call <= calls; ++call) {
      TempDirectory dir, atKill;
      FaultyFileIo io;
      io.onKill([&] { copyAll(dir.path(), atKill.path()); });
      run(c, dir.path(), io, call);
      ASSERT_TRUE(io.struck());
      expectConsistent(atKill.path(), allowed[i], std::string(c.name) + " killed at write " + std::to_string(call));
    }
  }
}

TEST_F(AttachmentKillTest, AFailedIndexWriteLeavesADeletedRecordsAttachmentsVoidInTheRun) {
  TempDirectory dir;
  FaultyFileIo io;
  KillCase none{"", [](AttachmentStore&, RecordFile&, uint32_t) {}};
  run(none, dir.path(), io, 0);
  RecordFile items(fileDef(FileId::Items), dir.path(), &io);
  items.open();
  AttachmentStore store(dir.path(), &io);
  ASSERT_EQ(store.of(FileId::Items, 1).size(), 1u);
  items.getByNumber(1);
  items.remove();
  ASSERT_EQ(items.errorText(), "");
  io.strikeAt(io.changingCalls() + 1, FaultyFileIo::Fault::NoSpace);
  EXPECT_FALSE(store.recordRemoved(FileId::Items, 1).ok());
  // A record added into the freed place does not take the old photo.
  items.buffer().clearBlank();
  items.buffer().setText(ITM::ITEM, "RADIO");
  items.buffer().setText(ITM::ROOM, "DEN");
  items.add();
  ASSERT_EQ(items.pointer(), 1u);
  EXPECT_TRUE(store.of(FileId::Items, 1).empty());
  ASSERT_TRUE(store.attach(FileId::Items, 1, receipt).ok());
  AttachmentStore again(dir.path());
  ASSERT_EQ(again.of(FileId::Items, 1).size(), 1u);
  EXPECT_EQ(again.of(FileId::Items, 1)[0].name, "receipt.pdf");
  items.close();
}

}  // namespace
}  // namespace domira
