// ADD, PUT and DELETE on disk: deleted places reused in chain order, memos and their
// links, and what survives a reopen.
#include "file_fixture.h"

namespace domira::testing {
namespace {

using Names = std::vector<std::string>;

// Places are reused last deleted, first used: after 1 and then 3 are removed, F takes 3, G takes 1
// and H opens place 5, which leaves G, E, F, D, H in record order.
TEST(DeletedPlaces, AreReusedHeadOfTheChainFirst) {
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Items);
  for (const char* item : {"A", "B", "C", "D"}) addItem(f, item, "DEN");
  f.getByNumber(2);
  f.remove();
  EXPECT_EQ(addItem(f, "E", "DEN"), 2u);  // straight back into the deleted place
  f.getByNumber(1);
  f.remove();
  f.getByNumber(3);
  f.remove();  // the chain is now 3, 1
  // The file is read while f is still open, so the removal itself must have written the count, not
  // the close.
  EXPECT_EQ(le32(fileBytes(fx.path("ITEMS.DAT")), 9), 2u);
  EXPECT_EQ(addItem(f, "F", "DEN"), 3u);
  EXPECT_EQ(addItem(f, "G", "DEN"), 1u);
  EXPECT_EQ(addItem(f, "H", "DEN"), 5u);  // the chain is used up: a new place
  const std::vector<uint8_t> b = fileBytes(fx.path("ITEMS.DAT"));
  EXPECT_EQ(le32(b, 5), 5u);   // records
  EXPECT_EQ(le32(b, 9), 0u);   // deleted
  EXPECT_EQ(le32(b, 25), 5u);  // highest
  EXPECT_EQ(le32(b, 33), 0u);  // no chain
  EXPECT_EQ(inRecordOrder(f, ITM::ITEM), (Names{"G", "E", "F", "D", "H"}));
  EXPECT_EQ(f.consistencyProblems(), "");
}

// Records of this file begin at 272 and the memo link starts at byte 1 of a place; the memo file
// stays at its 6 header bytes, without a slot.
TEST(Memos, BlankMemoTakesNoRoomAndItsLinkIsZero) {
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Valuable);
  addValuable(f, "RING", "");
  const std::vector<uint8_t> b = fileBytes(fx.path("VALUABLE.DAT"));
  EXPECT_EQ(le32(b, 272 + 1), 0u);
  EXPECT_EQ(fileBytes(fx.path("VALUABLE.MEM")).size(), 6u);
}

TEST(Memos, TravelWithTheirRecordsAndTheirSpaceIsUsedAgain) {
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Valuable);
  addValuable(f, "RING", "GRANDMOTHER'S");
  addValuable(f, "WATCH", "IN THE SAFE");
  // Each of the two memos takes one slot of 110 bytes, so this is 6 + 2 * 110 = 226.
  const size_t twoMemos = fileBytes(fx.path("VALUABLE.MEM")).size();
  f.close();

  RecordFile& g = fx.reopened(FileId::Valuable);
  g.clearBlank();
  // Given in lower case on purpose: the key must find the record stored as RING.
  g.buffer().setText(VAL::VALUABLE, "ring");
  g.getByKey();
  EXPECT_EQ(trimmed(g.buffer().memo()), "GRANDMOTHER'S");
  g.buffer().setMemo("RESIZED 2025");  // a changed memo: a new slot, the old one freed
  g.put();
  g.clearBlank();
  g.buffer().setText(VAL::VALUABLE, "WATCH");
  g.getByKey();
  g.remove();  // frees its slot
  addValuable(g, "COINS", "ALBUM");  // takes a freed slot
  // RING's new memo went to a third slot, so the file is 336 bytes long; slots 1 and 2 are then
  // free, and COINS and STAMPS fill them without making it grow.
  EXPECT_EQ(fileBytes(fx.path("VALUABLE.MEM")).size(), twoMemos + 110);
  addValuable(g, "STAMPS", "SECOND ALBUM");
  EXPECT_EQ(fileBytes(fx.path("VALUABLE.MEM")).size(), twoMemos + 110);
  EXPECT_EQ(g.consistencyProblems(), "");
  g.close();

  RecordFile& h = fx.reopened(FileId::Valuable);
  std::vector<std::string> memos;
  h.setToKeyStart();
  while (!h.eof()) {
    h.next();
    memos.push_back(trimmed(h.buffer().text(VAL::VALUABLE)) + ":" + trimmed(h.buffer().memo()));
  }
  EXPECT_EQ(memos, (Names{"COINS:ALBUM", "RING:RESIZED 2025", "STAMPS:SECOND ALBUM"}));
  // Blanking a memo frees its slot and sets the link to 0.
  h.clearBlank();
  h.buffer().setText(VAL::VALUABLE, "RING");
  h.getByKey();
  h.buffer().setMemo("");
  h.put();
  // RING is record 1, so its link is at 272 + 0 * 100 + 1 = 273.
  EXPECT_EQ(le32(fileBytes(fx.path("VALUABLE.DAT")), 272 + (h.pointer() - 1) * 100 + 1), 0u);
  // Reads the record again, so that the memo compared comes from the file and not from the buffer
  // blanked above.
  h.getByNumber(h.pointer());
  EXPECT_EQ(trimmed(h.buffer().memo()), "");
  EXPECT_EQ(h.consistencyProblems(), "");
}

TEST(Memos, AReusedRecordPlaceNeverShowsTheOldMemo) {
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Address);
  f.clearBlank();
  f.buffer().setText(ADD::LAST_NAME, "SMITH");
  f.buffer().setMemo("OLD NOTE");
  f.add();
  f.remove();
  f.clearBlank();
  f.buffer().setText(ADD::LAST_NAME, "JONES");
  f.add();
  EXPECT_EQ(f.pointer(), 1u);
  // The buffer is blanked before the read, so an old memo seen afterwards could not be a leftover
  // in memory.
  f.clearBlank();
  f.getByNumber(1);
  EXPECT_EQ(trimmed(f.buffer().text(ADD::LAST_NAME)), "JONES");
  EXPECT_EQ(trimmed(f.buffer().memo()), "");
}

TEST(Changes, SurviveAReopenWithTheHeaderKeptCurrent) {
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Items);
  addItem(f, "TV", "DEN");
  f.buffer().setNumber(ITM::VALUE, 1234);
  f.put();
  fx.clock.set({{2027, 1, 2}, 100});
  addItem(f, "RADIO", "DEN");
  f.close();
  const std::vector<uint8_t> b = fileBytes(fx.path("ITEMS.DAT"));
  // The clock's time of 100 is stored as 101, one more; the date is the plain day number, 13515
  // days after the 69035 of 1 January 1990.
  EXPECT_EQ(le32(b, 75), 101u);
  EXPECT_EQ(le32(b, 79), 82550u);  // 2 January 2027
  RecordFile& g = fx.reopened(FileId::Items);
  g.clearBlank();
  g.buffer().setText(ITM::ITEM, "TV");
  g.buffer().setText(ITM::ROOM, "DEN");
  g.getByKey();
  EXPECT_EQ(g.buffer().number(ITM::VALUE), 1234);
  EXPECT_EQ(inKeyOrder(g, ITM::ITEM), (Names{"RADIO", "TV"}));
}

}  // namespace
}  // namespace domira::testing
