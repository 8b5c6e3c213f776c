// The text of one entry field while it is edited, and what each editing key does to it.
// String fields edit every position; numeric fields edit their digits from the left
// (zero shows as blanks) and take no more digits than the picture has; pattern and date
// fields keep their template and the cursor stands only on its digit positions.
// Completing, going back and restoring are the keyboard loop's business, not this one's.
#pragma once

#include <string>
#include <vector>

#include "pc/keys.h"
#include "screens/pictures.h"

namespace domira {

class EntryEditor {
 public:
  // `shown` is the field as the screen shows it when editing starts.
  EntryEditor(const Picture& picture, std::string_view shown, bool insert);

  // Applies an editing key; false when the key is refused (the caller beeps).
  bool edit(Key k);
  // Back to the text editing started with, the cursor at the start.
  void restore();

  const std::string& text() const { return text_; }
  bool changed() const { return text_ != onEntry_; }
  int cursor() const { return slots_[static_cast<size_t>(slot_)]; }  // from 0
  bool insertMode() const { return insert_; }

 private:
  bool type(char ch);
  void removeAt(int slot);
  bool emptyAt(int position) const;
  int slotAtOrAfter(int position) const;
  int afterLastFilled() const;
  void blankFrom(int slot);
  bool editText(Key k);

  const Picture picture_;
  const bool numeric_;
  const bool templated_;  // pattern and date fields
  const char emptyDigit_;
  std::string text_;
  std::string onEntry_;
  std::vector<int> slots_;  // the positions the cursor may stand on
  int slot_ = 0;            // the cursor, as an index into slots_
  bool insert_;
};

}  // namespace domira
