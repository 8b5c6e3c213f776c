// Reading in key order and record order: what SET, NEXT, PREVIOUS, SKIP, EOF, BOF and GET
// give, blank keys kept or left out, case folding, ties by record number, duplicates.
#include "file_fixture.h"

namespace domira::testing {
namespace {

using Names = std::vector<std::string>;

TEST(KeyOrder, FoldsCaseAndBreaksTiesByRecordNumber) {
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Items);
  addItem(f, "lamp", "den");      // 1
  addItem(f, "CHAIR", "DEN");     // 2
  addItem(f, "Lamp", "ATTIC");    // 3: same item, earlier room
  addItem(f, "LAMP", "DEN");      // 4: same key value as 1
  addItem(f, "", "");             // 5: all blank, kept by this key
  f.setToKeyStart();
  std::vector<uint32_t> numbers;
  while (!f.eof()) {
    f.next();
    numbers.push_back(f.pointer());
  }
  EXPECT_EQ(numbers, (std::vector<uint32_t>{5, 2, 3, 1, 4}));
  // The record keeps what was typed.
  f.getByNumber(1);
  EXPECT_EQ(trimmed(f.buffer().text(ITM::ITEM)), "lamp");
}

TEST(KeyOrder, BlankKeysAreLeftOutWhereTheKeySaysSoButRecordOrderHasThem) {
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Valuable);
  addValuable(f, "RING", "");
  addValuable(f, "", "no name");
  addValuable(f, "BROOCH", "");
  EXPECT_EQ(inKeyOrder(f, VAL::VALUABLE), (Names{"BROOCH", "RING"}));
  EXPECT_EQ(inRecordOrder(f, VAL::VALUABLE), (Names{"RING", "", "BROOCH"}));
  EXPECT_EQ(f.records(), 3u);
  // A blank key value is not found by key either.
  f.clearBlank();
  f.getByKey();
  EXPECT_EQ(f.errorCode(), file_error::RecordNotFound);
  EXPECT_EQ(f.errorText(), "RECORD NOT FOUND");
}

class PositionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordFile& f = fx.created(FileId::Rooms);
    for (const char* room : {"BED", "DEN", "DEN", "HALL"}) {
      f.clearBlank();
      f.buffer().setText(ROM::ROOM, room);
      f.add();
    }
  }
  RecordFile& f() { return fx.file(); }
  void setAt(const char* room, uint32_t number) {
    f().clearBlank();
    f().buffer().setText(ROM::ROOM, room);
    f().setToKey(number);
  }
  std::string nextRoom() {
    f().next();
    return f().errorCode() ? "<none>" : trimmed(f().buffer().text(ROM::ROOM)) + "#" + std::to_string(f().pointer());
  }
  std::string previousRoom() {
    f().previous();
    return f().errorCode() ? "<none>" : trimmed(f().buffer().text(ROM::ROOM)) + "#" + std::to_string(f().pointer());
  }
  FileFixture fx;
};

TEST_F(PositionTest, SetToKeyValueAndNumberPlacesBothWays) {
  struct Case {
    const char* room;
    uint32_t number;
    const char* next;
    const char* previous;
  } cases[] = {
      {"DEN", 0, "DEN#2", "BED#1"},           // before every DEN
      {"DEN", 2, "DEN#2", "DEN#2"},           // at an entry: both read it
      {"DEN", 3, "DEN#3", "DEN#3"},
      {"DEN", 4, "HALL#4", "DEN#3"},          // between the last DEN and HALL
      {"CAT", 0, "DEN#2", "BED#1"},           // a value no record has
      {"den", 3, "DEN#3", "DEN#3"},           // the buffer's value is folded too
      {"ZOO", 0, "<none>", "HALL#4"},
      {"", 0, "BED#1", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.room) + "#" + std::to_string(c.number));
    setAt(c.room, c.number);
    EXPECT_EQ(nextRoom(), c.next);
    setAt(c.room, c.number);
    EXPECT_EQ(previousRoom(), c.previous);
  }
}

TEST_F(PositionTest, AfterAReadNextAndPreviousGoToTheNeighbours) {
  setAt("DEN", 3);
  EXPECT_EQ(nextRoom(), "DEN#3");
  EXPECT_EQ(nextRoom(), "HALL#4");
  EXPECT_TRUE(f().eof());
  EXPECT_EQ(previousRoom(), "DEN#3");
  EXPECT_EQ(previousRoom(), "DEN#2");
  EXPECT_EQ(previousRoom(), "BED#1");
  EXPECT_TRUE(f().bof());
  EXPECT_FALSE(f().eof());
  // Reading past an end fails and leaves the buffer as it was.
  EXPECT_EQ(previousRoom(), "<none>");
  EXPECT_EQ(f().errorCode(), file_error::RecordNotAvailable);
  EXPECT_EQ(trimmed(f().buffer().text(ROM::ROOM)), "BED");
}

TEST_F(PositionTest, EitherEndOfTheKey) {
  f().setToKeyStart();
  EXPECT_TRUE(f().bof());
  EXPECT_EQ(nextRoom(), "BED#1");
  f().setToKeyEnd();
  EXPECT_TRUE(f().eof());
  EXPECT_EQ(previousRoom(), "HALL#4");
  f().clearLowest();
  f().setToKey(0);
  EXPECT_EQ(nextRoom(), "BED#1");
  f().clearHighest();
  f().setToKey(UINT32_MAX);
  EXPECT_EQ(previousRoom(), "HALL#4");
  EXPECT_EQ(readAll(f(), ROM::ROOM, false), (Names{"DEN", "DEN", "BED"}));
}

TEST_F(PositionTest, SkipMovesOverEntriesWithoutReadingThem) {
  f().getByNumber(1);
  f().setToKeyStart();
  f().skip(2);
  EXPECT_EQ(f().errorText(), "");
  EXPECT_EQ(f().pointer(), 1u);
  EXPECT_EQ(trimmed(f().buffer().text(ROM::ROOM)), "BED");
  EXPECT_EQ(nextRoom(), "DEN#3");
  f().skip(-2);
  EXPECT_EQ(nextRoom(), "DEN#2");
  f().skip(5);
  EXPECT_EQ(f().errorCode(), file_error::RecordNotAvailable);
  EXPECT_TRUE(f().eof());
}

TEST_F(PositionTest, GetMakesTheRecordCurrent) {
  f().clearBlank();
  f().buffer().setText(ROM::ROOM, "den");
  f().getByKey();
  EXPECT_EQ(f().errorText(), "");
  EXPECT_EQ(f().pointer(), 2u);  // the first of equal values
  EXPECT_EQ(nextRoom(), "DEN#3");
  f().getByNumber(4);
  EXPECT_EQ(previousRoom(), "DEN#3");
  f().getByNumber(0);
  EXPECT_EQ(f().errorCode(), file_error::RecordNotFound);
  EXPECT_EQ(f().pointer(), 0u);
  f().getByNumber(99);
  EXPECT_EQ(f().errorCode(), file_error::RecordNotFound);
  f().buffer().setText(ROM::ROOM, "ATTIC");
  f().getByKey();
  EXPECT_EQ(f().errorCode(), file_error::RecordNotFound);
}

TEST_F(PositionTest, ChangesMoveTheKeyEntry) {
  f().getByNumber(1);
  f().buffer().setText(ROM::ROOM, "STUDY");
  f().put();
  EXPECT_EQ(f().errorText(), "");
  EXPECT_EQ(nextRoom(), "<none>");  // the changed record is now the last
  EXPECT_EQ(inKeyOrder(f(), ROM::ROOM), (Names{"DEN", "DEN", "HALL", "STUDY"}));
  f().getByNumber(2);
  f().remove();
  EXPECT_EQ(f().pointer(), 0u);
  EXPECT_EQ(nextRoom(), "DEN#3");  // deleting keeps the place in the order
  EXPECT_EQ(inKeyOrder(f(), ROM::ROOM), (Names{"DEN", "HALL", "STUDY"}));
  f().remove();  // DEN#3 is current
  f().remove();  // and now nothing is
  EXPECT_EQ(f().errorCode(), file_error::RecordNotAvailable);
  f().put();
  EXPECT_EQ(f().errorCode(), file_error::RecordNotAvailable);
}

TEST_F(PositionTest, AddMakesTheNewRecordCurrent) {
  f().clearBlank();
  f().buffer().setText(ROM::ROOM, "CELLAR");
  f().add();
  EXPECT_EQ(f().pointer(), 5u);
  EXPECT_EQ(nextRoom(), "DEN#2");
  EXPECT_EQ(f().records(), 5u);
}

TEST(RecordOrder, SkipsDeletedPlacesBothWays) {
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Items);
  for (const char* item : {"A", "B", "C", "D", "E"}) addItem(f, item, "DEN");
  for (uint32_t n : {1u, 3u, 5u}) {
    f.getByNumber(n);
    f.remove();
  }
  EXPECT_EQ(inRecordOrder(f, ITM::ITEM), (Names{"B", "D"}));
  f.getByNumber(4);  // in record order, GET sets the place too
  f.previous();
  EXPECT_EQ(f.pointer(), 2u);
  EXPECT_TRUE(f.bof());
  f.getByNumber(3);
  EXPECT_EQ(f.errorCode(), file_error::RecordNotFound);
  f.setToRecordOrder();
  f.skip(1);
  f.next();
  EXPECT_EQ(f.pointer(), 4u);
}

// The one-pass total leaves the file as a loop of NEXT would: the last live record read
// and current, so that PREVIOUS goes on from there.
TEST(RecordOrder, TheTotalCountsLiveRecordsAndEndsAtTheLast) {
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Items);
  for (int value : {100, 200, 300, 400, 500}) {
    f.clearBlank();
    f.buffer().setText(ITM::ITEM, "ITEM " + std::to_string(value));
    f.buffer().setNumber(ITM::VALUE, value);
    f.add();
  }
  for (uint32_t n : {2u, 5u}) {
    f.getByNumber(n);
    f.remove();
  }
  EXPECT_EQ(f.totalInRecordOrder(ITM::VALUE), 800);
  EXPECT_EQ(f.errorText(), "");
  EXPECT_EQ(f.pointer(), 4u);
  EXPECT_EQ(f.buffer().number(ITM::VALUE), 400);
  EXPECT_TRUE(f.eof());
  f.previous();
  EXPECT_EQ(f.pointer(), 3u);
}

TEST(Duplicates, StatePairsAreUnique) {
  FileFixture fx;
  RecordFile& f = fx.created(FileId::State);
  EXPECT_EQ(addState(f, "GEORGIA", "GA"), 0);
  EXPECT_EQ(addState(f, "Georgia", "ga"), file_error::DuplicateKey);
  EXPECT_EQ(f.errorText(), "CREATES DUPLICATE KEY");
  EXPECT_EQ(trimmed(f.buffer().text(STA::STATE)), "Georgia");  // the buffer keeps what was entered
  EXPECT_EQ(addState(f, "GEORGIA", "GE"), 0);  // the pair is the key
  EXPECT_EQ(addState(f, "", ""), 0);  // blank pairs are not keyed: any number of them
  EXPECT_EQ(addState(f, "", ""), 0);
  EXPECT_EQ(f.records(), 4u);
  EXPECT_EQ(fileBytes(fx.path("STATE.DAT")).size(), 170u + 4 * 25);

  // DUPLICATE: a record compared with itself is no duplicate.
  f.getByNumber(1);
  EXPECT_FALSE(f.duplicate());
  f.buffer().setText(STA::ABBREV, "GE");
  EXPECT_TRUE(f.duplicate());
  f.put();
  EXPECT_EQ(f.errorCode(), file_error::DuplicateKey);
  f.getByNumber(1);
  EXPECT_EQ(trimmed(f.buffer().text(STA::ABBREV)), "GA");  // nothing was written
  f.buffer().setText(STA::STATE, "georgia");  // the same key value, typed otherwise
  f.put();
  EXPECT_EQ(f.errorText(), "");
}

TEST(Duplicates, KeysThatAllowThemNeverReportOne) {
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Rooms);
  for (int i = 0; i < 2; ++i) {
    f.clearBlank();
    f.buffer().setText(ROM::ROOM, "DEN");
    f.add();
  }
  EXPECT_FALSE(f.duplicate());
  EXPECT_EQ(f.records(), 2u);
}

// A rebuild sorts keys that agree on their first 7, 8, 15 or 16 bytes (where the sort
// changes from one number to the next and to the rest) and differ after them, in either
// component of the key.
TEST(Order, ARebuildSortsKeysThatShareALongFirstPart) {
  FileFixture fx;
  RecordFile& f = fx.created(FileId::Items);
  f.setSyncWrites(false);
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::vector<std::pair<std::string, std::string>> keys;  // item, room
  for (size_t shared : {7u, 8u, 15u, 16u, 34u})
    for (char after : {'B', 'A', 'C'}) keys.emplace_back(letters.substr(0, shared) + after, "DEN");
  for (const char* room : {"HALL", "DEN", "ATTIC"}) keys.emplace_back(letters.substr(0, 20), room);
  std::vector<std::string> expected;
  for (size_t i = 0; i < keys.size(); ++i) {
    const auto& [item, room] = keys[(i * 7) % keys.size()];  // added out of order
    addItem(f, item, room);
  }
  for (const auto& [item, room] : keys) {
    std::string key = item;
    key.resize(35, ' ');
    expected.push_back(key + room);
  }
  std::sort(expected.begin(), expected.end());
  f.close();
  std::filesystem::remove(fx.path("ITEMS.K01"));
  bool rebuilt = false;
  RecordFile& g = fx.reopened(FileId::Items, &rebuilt);
  ASSERT_TRUE(rebuilt);
  std::vector<std::string> listed;
  g.setToKeyStart();
  while (!g.eof()) {
    g.next();
    ASSERT_EQ(g.errorText(), "");
    listed.push_back(g.buffer().text(ITM::ITEM) + trimmed(g.buffer().text(ITM::ROOM)));
  }
  EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace domira::testing
