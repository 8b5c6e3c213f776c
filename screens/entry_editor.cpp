/*
 * Holds the text of one field at a fixed width and changes it key by key. slots_ lists, in
 * ascending order, the positions the cursor may stand on, and slot_ is an index into that list,
 * not a column. Typing, removing and blanking work from slot to slot, so a template's literals
 * stay in place. edit() takes the keys common to all fields first, then passes the rest to type()
 * or editText(). A false result means that neither text nor cursor changed.
 */
#include "screens/entry_editor.h"

#include <algorithm>

#include "screens/field_text.h"

namespace domira {

using namespace field_text;

namespace {

uint8_t swapCase(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A' + 'a');
  return c;
}

}  // namespace

EntryEditor::EntryEditor(const Picture& picture, std::string_view shown, bool insert)
    : picture_(picture),
      numeric_(picture.kind == PictureKind::Numeric),
      templated_(picture.kind == PictureKind::Pattern || picture.kind == PictureKind::Date),
      emptyDigit_(picture.kind == PictureKind::Pattern ? '0' : ' '),
      insert_(insert) {
  const int width = std::max(picture.width, 1);
  if (numeric_) {
    // Grouping commas and leading blanks go, so "1,234" in a width of 5 is edited as "1234 ".
    const std::string d = digitsOf(shown);
    text_ = padded(d == "0" ? "" : d, width);
  } else {
    text_ = padded(shown, width);
  }
  // Taken after the digits are moved left, so that alone does not count as a change.
  onEntry_ = text_;
  for (int p = 0; p < width; ++p)
    if (!templated_ || (p < static_cast<int>(picture.layout.size()) && isDigitPosition(picture.layout[p])))
      slots_.push_back(p);
  // cursor() indexes slots_ unchecked, so the list must never be empty; position 0 exists because
  // the width is at least 1.
  if (slots_.empty()) slots_.push_back(0);
}

void EntryEditor::restore() {
  text_ = onEntry_;
  slot_ = 0;
}

bool EntryEditor::emptyAt(int p) const {
  const char c = text_[static_cast<size_t>(p)];
  // In a pattern field a 0 counts as empty, so afterLastFilled() and the room check in type()
  // treat it as an unfilled place.
  return c == ' ' || (templated_ && c == emptyDigit_);
}

int EntryEditor::slotAtOrAfter(int position) const {
  const auto it = std::lower_bound(slots_.begin(), slots_.end(), position);
  return static_cast<int>(it == slots_.end() ? slots_.size() - 1 : it - slots_.begin());
}

int EntryEditor::afterLastFilled() const {
  int last = -1;
  for (size_t k = 0; k < slots_.size(); ++k)
    if (!emptyAt(slots_[k])) last = static_cast<int>(k);
  return std::min(last + 1, static_cast<int>(slots_.size()) - 1);
}

void EntryEditor::removeAt(int slot) {
  // With literals at positions 2 and 5, removing slot 0 of "12/34/56" gives "23/45/6 ".
  for (size_t k = static_cast<size_t>(slot); k + 1 < slots_.size(); ++k)
    text_[static_cast<size_t>(slots_[k])] = text_[static_cast<size_t>(slots_[k + 1])];
  text_[static_cast<size_t>(slots_.back())] = templated_ ? emptyDigit_ : ' ';
}

void EntryEditor::blankFrom(int slot) {
  for (size_t k = static_cast<size_t>(slot); k < slots_.size(); ++k)
    text_[static_cast<size_t>(slots_[k])] = templated_ ? emptyDigit_ : ' ';
}

bool EntryEditor::type(char ch) {
  const int digits = static_cast<int>(digitsOf(text_).size());
  // A full numeric field still lets a digit be typed over another, since the count does not grow.
  if (numeric_ && digits >= digitPositions(picture_.layout) && (insert_ || emptyAt(cursor()))) return false;
  if (insert_) {
    if (!emptyAt(slots_.back())) return false;
    // Runs from the right so that each character is copied before it is overwritten.
    for (size_t k = slots_.size() - 1; k > static_cast<size_t>(slot_); --k)
      text_[static_cast<size_t>(slots_[k])] = text_[static_cast<size_t>(slots_[k - 1])];
  }
  text_[static_cast<size_t>(cursor())] = ch;
  if (slot_ + 1 < static_cast<int>(slots_.size())) ++slot_;
  return true;
}

bool EntryEditor::edit(Key k) {
  const int p = cursor();
  const int last = static_cast<int>(slots_.size()) - 1;
  const int width = static_cast<int>(text_.size());
  switch (k) {
    case Key::Left:
      if (slot_ == 0) return false;
      --slot_;
      return true;
    case Key::Right:
      if (slot_ == last) return false;
      ++slot_;
      return true;
    case Key::Home: slot_ = 0; return true;
    case Key::End: slot_ = afterLastFilled(); return true;
    case Key::Tab: {
      const int to = (p / 8 + 1) * 8;  // the next multiple of 8 within the field
      if (to >= width) return false;
      slot_ = slotAtOrAfter(to);
      return true;
    }
    case Key::ShiftTab:
      if (p == 0) return false;
      slot_ = slotAtOrAfter(((p - 1) / 8) * 8);
      // If only literals lie between the tab stop and the cursor, the search finds the cursor's
      // own slot again; one step back keeps the key moving.
      if (slots_[static_cast<size_t>(slot_)] >= p && slot_ > 0) --slot_;
      return true;
    case Key::Backspace:
      if (slot_ == 0) return false;
      removeAt(--slot_);
      return true;
    case Key::Ins: insert_ = !insert_; return true;
    case Key::CtrlHome:
      blankFrom(0);
      slot_ = 0;
      return true;
    case Key::CtrlEnd: blankFrom(slot_); return true;
    default: break;
  }
  // Del, the word jumps and the case swap are refused here, as only editText() knows them.
  if (picture_.takesDigitsOnly()) return isDigitKey(k) && type(static_cast<char>(keyChar(k)));
  return editText(k);
}

// The keys only string fields know.
bool EntryEditor::editText(Key k) {
  const int p = cursor();
  const int width = static_cast<int>(text_.size());
  switch (k) {
    case Key::Del: removeAt(slot_); return true;
    case Key::GreyPlus: return type('+');
    case Key::GreyMinus: return type('-');
    case Key::ShiftSpace: return type(' ');
    case Key::CtrlLeft: {  // to the start of the previous word
      int q = p;
      while (q > 0 && text_[static_cast<size_t>(q - 1)] == ' ') --q;
      while (q > 0 && text_[static_cast<size_t>(q - 1)] != ' ') --q;
      // A position can serve as a slot index here because without a template every position is a
      // slot.
      slot_ = q;
      return q != p;
    }
    case Key::CtrlRight: {  // to the start of the next word
      int q = p;
      while (q < width && text_[static_cast<size_t>(q)] != ' ') ++q;
      while (q < width && text_[static_cast<size_t>(q)] == ' ') ++q;
      if (q >= width) return false;
      slot_ = q;
      return true;
    }
    case Key::CtrlBackslash:
      text_[static_cast<size_t>(p)] = static_cast<char>(swapCase(static_cast<uint8_t>(text_[static_cast<size_t>(p)])));
      if (slot_ < static_cast<int>(slots_.size()) - 1) ++slot_;
      return true;
    default: return isPrintable(k) && type(static_cast<char>(keyChar(k)));
  }
}

}  // namespace domira
