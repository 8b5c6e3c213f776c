/*
 * Fills the data files for the list and form tests and reads back what a run showed and stored. A
 * Scenario opens the files, then hooks the console so that the screen is copied into seen and
 * waits before each key. Tests add their records first and run a procedure after that. The
 * functions that look at the screen read seen alone, while the two OnFile functions walk the
 * records themselves in key order.
 */
#include "lists/register_fixture.h"

#include <cstdio>

namespace domira::testing {

std::string trimmed(std::string_view s) {
  const size_t start = s.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  return std::string(s.substr(start, s.find_last_not_of(' ') - start + 1));
}

// Two digits keep text order equal to number order up to 99; ITEM 100 would sort before ITEM 11.
std::string itemName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "ITEM %02d", n);
  return name;
}

std::vector<std::string> itemNames(int first, int last) {
  std::vector<std::string> names;
  for (int n = first; n <= last; ++n) names.push_back(itemName(n));
  return names;
}

void addNumberedItems(Scenario& s, int count, int64_t value) {
  for (int n = 1; n <= count; ++n) s.addItem(itemName(n), "KITCHEN", value);
}

Scenario::Scenario(FileIo* io) : t(io) {
  t.openFiles();
  // The hook holds this, so a Scenario must stay where it was built while it is in use.
  t.console.beforeKey = [this] {
    seen = t.ctx.screen;
    waits.push_back(seen);
  };
}

uint32_t Scenario::addItem(std::string_view item, std::string_view room, int64_t value, int64_t dop) {
  RecordFile& f = t.ctx.file(FileId::Items);
  f.clearBlank();
  f.buffer().setText(ITM::ITEM, item);
  f.buffer().setText(ITM::ROOM, room);
  f.buffer().setNumber(ITM::VALUE, value);
  f.buffer().setNumber(ITM::DOP, dop);
  f.add();
  return f.pointer();
}

void Scenario::startItemAdd() {
  t.ctx.file(FileId::Items).clearBlank();
  t.ctx.file(FileId::Items).getByNumber(0);
  t.ctx.ACTION = action::Add;
}

uint32_t Scenario::addRoom(std::string_view room) {
  RecordFile& f = t.ctx.file(FileId::Rooms);
  f.clearBlank();
  f.buffer().setText(ROM::ROOM, room);
  f.add();
  return f.pointer();
}

uint32_t Scenario::addState(std::string_view state, std::string_view abbrev) {
  RecordFile& f = t.ctx.file(FileId::State);
  f.clearBlank();
  f.buffer().setText(STA::STATE, state);
  f.buffer().setText(STA::ABBREV, abbrev);
  f.add();
  return f.pointer();
}

std::string Scenario::cells(int row, int col, int width) const {
  // Columns count from 1, string positions from 0.
  return seen.rowBytes(row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(width));
}

std::string Scenario::trimmedCells(int row, int col, int width) const { return trimmed(cells(row, col, width)); }

std::pair<int, int> Scenario::find(std::string_view cp437) const {
  for (int row = 1; row <= kScreenRows; ++row) {
    const size_t at = seen.rowBytes(row).find(cp437);
    if (at != std::string::npos) return {row, static_cast<int>(at) + 1};
  }
  return {0, 0};
}

std::vector<std::string> Scenario::itemsShown() const {
  std::vector<std::string> items;
  size_t filled = 0;
  for (int row = 6; row <= 20; ++row) {
    items.push_back(trimmedCells(row, 5, 35));
    // The whole row decides, not the description alone: a record with a blank description but a
    // room still counts, and only the empty rows after the last filled one are cut.
    if (!trimmed(cells(row, 4, 74)).empty()) filled = items.size();
  }
  items.resize(filled);
  return items;
}

int Scenario::barRow() const {
  for (int row = 6; row <= 20; ++row)
    if (attrAt(row, 4) == attr(colour::LightGrey, colour::Black)) return row;
  return 0;
}

std::vector<std::string> Scenario::itemsOnFile() {
  std::vector<std::string> items;
  RecordFile& f = t.ctx.file(FileId::Items);
  // eof is asked before next, so an empty file gives an empty list. The loop leaves the file's
  // shared buffer on the last record.
  f.setToKeyStart();
  while (!f.eof()) {
    f.next();
    items.push_back(trimmed(f.buffer().text(ITM::ITEM)));
  }
  return items;
}

std::vector<std::string> Scenario::firstFieldsOnFile(FileId file) {
  std::vector<std::string> values;
  RecordFile& f = t.ctx.file(file);
  f.setToKeyStart();
  while (!f.eof()) {
    f.next();
    values.push_back(trimmed(f.buffer().text(FieldRef{file, 0})));
  }
  return values;
}

}  // namespace domira::testing
