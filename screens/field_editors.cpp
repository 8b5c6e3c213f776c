// The editors of the input fields that read keys: entry fields, menus, pause fields,
// point bars and text areas. Each edits one field until it is left forward or backwards.
#include <algorithm>
#include <cctype>

#include "context/program_context.h"
#include "screens/entry_editor.h"
#include "screens/field_text.h"
#include "screens/screen.h"

namespace domira {

using namespace field_text;

// ---------------------------------------------------------------------------------------
// Entry fields

void Screen::finishEntry(FieldState& f, std::string edited) {
  // f.shown is set before storeField(), which is handed only f. The text is then built again by
  // formattedValue(), so the cells show the field's formatted value rather than the raw typing.
  const Control& c = def_.controls[static_cast<size_t>(f.control)];
  if (c.picture.kind == PictureKind::String && c.options.leftJustify) edited = padded(trimLeft(edited), c.cols);
  // The editor leaves bare digits at the left of the field; reading them as a number and
  // formatting it puts the picture's layout back.
  if (c.picture.kind == PictureKind::Numeric && edited != f.shown)
    edited = formatNumber(c.picture, readNumberFromText(edited));
  f.shown = edited;
  storeField(f);
  f.shown = formattedValue(c, 1);
  putCells(rowOf(c, 1), colOf(c, 1), f.shown, attributeOf(static_cast<size_t>(f.control), 1));
}

Screen::Exit Screen::editEntry(FieldState& f) {
  const size_t ci = static_cast<size_t>(f.control);
  const Control& c = def_.controls[ci];
  const int row = rowOf(c, 1), col = colOf(c, 1);
  noteField(row, col, std::max(c.cols, 1));
  EntryEditor editor(c.picture, f.shown, c.options.insertMode);
  // Sending the End key reuses the editor's own rule: the slot after the last filled one, or the
  // last slot when the field is full.
  if (c.options.cursorAtEnd) editor.edit(Key::End);
  const bool cursorWasVisible = ctx_.screen.cursor.visible;
  const uint8_t selectAttr = selectAttributeOf(ci, 1);
  for (;;) {
    putCells(row, col, editor.text(), selectAttr);
    ctx_.screen.cursor = Cursor{true, row, col + editor.cursor(), editor.insertMode()};
    const Key k = readKey();
    // Completion is tested before editing, so an alerted key never reaches the editor. Grey plus
    // and minus complete a digits-only field, while in a string field they are typed as
    // characters.
    const bool completes = isAlert(k) || k == Key::Enter || k == Key::Down ||
                           (c.picture.takesDigitsOnly() && (k == Key::GreyPlus || k == Key::GreyMinus));
    if (completes) {
      // Only a changed date is checked, so a field can be passed over with the text it already
      // had.
      const bool impossibleDate =
          c.picture.kind == PictureKind::Date && editor.changed() && !dateOfText(c, editor.text());
      // An impossible date is never taken. Ctrl-Esc still leaves at once, with the field as
      // it was, since leaving writes nothing.
      if (impossibleDate && k != Key::CtrlEsc) {
        beep(ctx_);
        continue;
      }
      ctx_.screen.cursor.visible = cursorWasVisible;
      // An unchanged field passes f.shown, not the editor's text, because a numeric editor holds
      // its digits without the layout even when nothing was typed.
      finishEntry(f, editor.changed() && !impossibleDate ? editor.text() : f.shown);
      return Exit::Forward;
    }
    // Going back stores nothing: Up drops any edits and redraws f.shown. Esc does so only on
    // unchanged text; after a change the first Esc restores the text and a second one leaves.
    if (k == Key::Up || (k == Key::Esc && !editor.changed())) {
      ctx_.screen.cursor.visible = cursorWasVisible;
      putCells(row, col, f.shown, attributeOf(ci, 1));
      return Exit::Backward;
    }
    if (k == Key::Esc)
      editor.restore();
    else if (!editor.edit(k))
      beep(ctx_);
  }
}

// ---------------------------------------------------------------------------------------
// Menus

std::vector<size_t> Screen::menuItems(const FieldState& f) const {
  std::vector<size_t> items;
  // A menu owns the unbroken run of MenuItem controls right after it, so any other kind of control
  // placed between them ends the menu.
  for (size_t i = static_cast<size_t>(f.control) + 1;
       i < def_.controls.size() && def_.controls[i].kind == ControlKind::MenuItem; ++i)
    items.push_back(i);
  return items;
}

// Finds the item whose text equals the menu variable, trailing blanks aside. Items count from 1.
// The first of two equal texts wins, an unknown value falls back to item 1, and 0 means that the
// menu has no items.
int Screen::highlightedItem(const FieldState& f) const {
  const Control& m = def_.controls[static_cast<size_t>(f.control)];
  const std::vector<size_t> items = menuItems(f);
  const std::string selection = trimRight(readText(m.var, 1));
  for (size_t n = 0; n < items.size(); ++n)
    if (trimRight(def_.controls[items[n]].text) == selection) return static_cast<int>(n) + 1;
  return items.empty() ? 0 : 1;
}

void Screen::chooseItem(const FieldState& f, int item) {
  const std::vector<size_t> items = menuItems(f);
  if (item < 1 || item > static_cast<int>(items.size())) return;
  const Control& m = def_.controls[static_cast<size_t>(f.control)];
  writeText(m.var, def_.controls[items[static_cast<size_t>(item - 1)]].text, 1);
}

Screen::Exit Screen::editMenu(FieldState& f) {
  const std::vector<size_t> items = menuItems(f);
  // Cleared first, so leaving with Esc, an alert key or Up reports no chosen item; only Enter, or
  // Down with no item below, sets it.
  chosen_ = 0;
  if (items.empty()) {
    readKey();
    return Exit::Forward;
  }
  const int count = static_cast<int>(items.size());
  int h = highlightedItem(f);
  auto item = [&](int n) -> const Control& { return def_.controls[items[static_cast<size_t>(n - 1)]]; };
  auto draw = [&](int n, bool lit) {
    const Control& c = item(n);
    const size_t ci = items[static_cast<size_t>(n - 1)];
    putCells(rowOf(c, 1), colOf(c, 1), c.text, lit ? selectAttributeOf(ci, 1) : attributeOf(ci, 1));
  };
  auto overlaps = [&](int a, int b) {
    const Control &x = item(a), &y = item(b);
    // Both column ranges include their ends: an item at column 1 with 5 columns covers 1 to 5, so
    // it overlaps one that starts at 5 but not one that starts at 6.
    return x.col <= y.col + y.cols - 1 && y.col <= x.col + x.cols - 1;
  };
  // The nearest item in the rows above (dir -1) or below (+1) whose columns overlap.
  auto vertical = [&](int dir) {
    int best = 0;
    for (int n = 1; n <= count; ++n) {
      if (n == h || !overlaps(n, h) || (item(n).row - item(h).row) * dir <= 0) continue;
      // The strict comparison keeps the lower-numbered item when two are equally near.
      if (!best || std::abs(item(n).row - item(h).row) < std::abs(item(best).row - item(h).row)) best = n;
    }
    return best;
  };
  auto horizontal = [&](int dir) {
    int best = 0;
    for (int n = 1; n <= count; ++n) {
      if (n == h || item(n).row != item(h).row || (item(n).col - item(h).col) * dir <= 0) continue;
      if (!best || std::abs(item(n).col - item(h).col) < std::abs(item(best).col - item(h).col)) best = n;
    }
    return best;
  };
  auto firstLetter = [&](int n) {
    const std::string t = trimLeft(item(n).text);
    return t.empty() ? 0 : std::toupper(static_cast<unsigned char>(t[0]));
  };
  auto finish = [&](int n, bool lit) {
    f.highlight = n;
    draw(n, lit);
    const Control& c = item(n);
    noteField(rowOf(c, 1), colOf(c, 1), c.cols);
  };

  for (;;) {
    draw(h, true);
    const Control& hc = item(h);
    noteField(rowOf(hc, 1), colOf(hc, 1), hc.cols);
    const Key k = readKey();
    // An alert key leaves with the item's normal colour and does not write the menu variable,
    // unlike Enter.
    if (isAlert(k)) {
      finish(h, false);
      return Exit::Forward;
    }
    int to = h;
    switch (k) {
      case Key::Enter:
        chosen_ = h;
        chooseItem(f, h);
        finish(h, false);
        return Exit::Forward;
      case Key::Esc: finish(h, false); return Exit::Backward;
      case Key::Up:
        to = vertical(-1);
        if (!to) {
          finish(h, false);
          return Exit::Backward;
        }
        break;
      case Key::Down:
        // Down with no item below acts like Enter and takes the highlighted item, whereas Up with
        // none above goes back without choosing.
        to = vertical(+1);
        if (!to) {
          chosen_ = h;
          chooseItem(f, h);
          finish(h, false);
          return Exit::Forward;
        }
        break;
      case Key::Left:
      case Key::Right: {
        const int n = horizontal(k == Key::Left ? -1 : +1);
        // With no neighbour on that side the highlight stays where it is, without a beep.
        if (n) to = n;
        break;
      }
      case Key::Home: to = 1; break;
      case Key::End: to = count; break;
      // Both directions wrap round while item numbers start at 1. With 4 items, Tab on 4 gives 4 %
      // 4 + 1 = 1, and Shift-Tab on 1 gives (1 + 4 - 2) % 4 + 1 = 4.
      case Key::Tab: to = h % count + 1; break;
      case Key::ShiftTab: to = (h + count - 2) % count + 1; break;
      default: {
        const int letter = isPrintable(k) ? std::toupper(keyChar(k)) : -1;
        int found = 0;
        // The search starts after the highlighted item and wraps, so repeating a letter walks
        // through the items that share it. With 4 items and item 2 lit it tries 3, 4 and 1. The
        // lit item itself is not tried, so a letter that only it starts with beeps.
        for (int step = 1; step < count && letter > 0; ++step) {
          const int n = (h - 1 + step) % count + 1;
          if (firstLetter(n) == letter) {
            found = n;
            break;
          }
        }
        if (found)
          to = found;
        else
          beep(ctx_);
      }
    }
    if (to != h) {
      draw(h, false);
      h = to;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Pause fields

Screen::Exit Screen::editPause(FieldState& f) {
  const size_t ci = static_cast<size_t>(f.control);
  const Control& c = def_.controls[ci];
  const std::string prompt = c.var.bound() ? trimRight(readText(c.var, 1)) : c.text;
  const int row = rowOf(c, 1), col = colOf(c, 1);
  // Keeps the cells the prompt will cover. Positions off the screen are skipped here, so the
  // restoring loop runs over the saved cells and not over the prompt's length.
  std::vector<Cell> under;
  for (size_t k = 0; k < prompt.size(); ++k)
    if (CellScreen::contains(row, col + static_cast<int>(k))) under.push_back(ctx_.screen.at(row, col + static_cast<int>(k)));
  putCells(row, col, prompt, attributeOf(ci, 1));
  noteField(row, col, std::max(static_cast<int>(prompt.size()), 1));
  const Key k = readKey();
  // Put back before the key is judged, so the prompt is gone from the cells however the field is
  // left.
  for (size_t n = 0; n < under.size(); ++n) ctx_.screen.at(row, col + static_cast<int>(n)) = under[n];
  // An alerted Esc or Up counts as an alert and goes forward.
  if (!isAlert(k) && (k == Key::Esc || k == Key::Up)) return Exit::Backward;
  return Exit::Forward;
}

// ---------------------------------------------------------------------------------------
// Point bars

Screen::Exit Screen::editPointBar(FieldState& f) {
  const size_t ci = static_cast<size_t>(f.control);
  const Control& c = def_.controls[ci];
  const int copies = copiesOf(ci);
  const int height = std::max(c.rows, 1), width = std::max(c.cols, 1);
  auto rowBlank = [&](int n) {
    // A known row count decides alone, even if a row within it shows only blanks. Without one, a
    // row is blank when all its cells on the screen hold a space.
    if (rowsInUse_) return n > *rowsInUse_;
    for (int r = 0; r < height; ++r)
      for (int k = 0; k < width; ++k) {
        const int sr = rowOf(c, n) + r, sc = colOf(c, n) + k;
        if (CellScreen::contains(sr, sc) && ctx_.screen.at(sr, sc).ch != ' ') return false;
      }
    return true;
  };
  // Returns the first row with content from `from` onwards in the given direction, or 0. A start
  // outside 1 to copies gives 0 at once, so callers may pass bar - 1 or bar + 1 unchecked.
  auto nonBlank = [&](int from, int dir) {
    for (int n = from; n >= 1 && n <= copies; n += dir)
      if (!rowBlank(n)) return n;
    return 0;
  };
  // A stored value outside the rows is pulled to the nearest end: 0 becomes 1. If that row is
  // blank, the bar starts on the first row with content instead.
  int bar = std::clamp(static_cast<int>(readNumber(c.var, 1)), 1, copies);
  if (rowBlank(bar)) bar = nonBlank(1, +1);
  if (bar == 0) {  // nothing to point at: passed over as completed
    writeNumber(c.var, 1, 1);
    return Exit::Forward;
  }
  std::vector<Cell> under;
  // Changes only the colour of the cells, so a lit row still counts as having content. The old
  // cells are saved in the order in which unlight() walks them, and `under` holds one row at a
  // time.
  auto light = [&](int n) {
    under.clear();
    const uint8_t a = selectAttributeOf(ci, n);
    for (int r = 0; r < height; ++r)
      for (int k = 0; k < width; ++k) {
        const int sr = rowOf(c, n) + r, sc = colOf(c, n) + k;
        if (!CellScreen::contains(sr, sc)) continue;
        under.push_back(ctx_.screen.at(sr, sc));
        ctx_.screen.at(sr, sc).attr = a;
      }
  };
  auto unlight = [&](int n) {
    size_t i = 0;
    for (int r = 0; r < height; ++r)
      for (int k = 0; k < width; ++k) {
        const int sr = rowOf(c, n) + r, sc = colOf(c, n) + k;
        if (CellScreen::contains(sr, sc) && i < under.size()) ctx_.screen.at(sr, sc).attr = under[i++].attr;
      }
  };
  // The row to unlight is always the bar's own, while n, the number stored, may be another row.
  auto leaveAt = [&](int n, Exit exit) {
    unlight(bar);
    writeNumber(c.var, n, 1);
    noteField(rowOf(c, n), colOf(c, n), width);
    return exit;
  };
  light(bar);
  for (;;) {
    noteField(rowOf(c, bar), colOf(c, bar), width);
    const Key k = readKey();
    if (isAlert(k)) return leaveAt(bar, Exit::Forward);
    int to = bar;
    switch (k) {
      case Key::Up:
      case Key::ShiftTab:
        to = nonBlank(bar - 1, -1);
        if (!to) return leaveAt(bar, Exit::Forward);
        break;
      case Key::Down:
      case Key::Tab:
        to = nonBlank(bar + 1, +1);
        // Down past the last row with content stores the number of copies, not the bar's row: with
        // 10 copies and rows 4 to 10 blank, Down on row 3 stores 10.
        if (!to) return leaveAt(copies, Exit::Forward);
        break;
      // Home and End cannot give 0, because the bar's own row has content and the search reaches
      // it at the latest.
      case Key::Home: to = nonBlank(1, +1); break;
      case Key::End: to = nonBlank(copies, -1); break;
      case Key::Esc: return leaveAt(bar, Exit::Backward);
      case Key::Enter:
      case Key::Backspace:
      case Key::PgUp:
      case Key::PgDn:
      case Key::Ins:
      case Key::Del:
      case Key::CtrlPgUp:
      case Key::CtrlPgDn: return leaveAt(bar, Exit::Forward);
      default:
        if (isPrintable(k)) return leaveAt(bar, Exit::Forward);
        break;  // any other key is ignored
    }
    // Lit once per row: lighting a lit row again would keep the bar's colour there for good.
    if (to != bar) {
      // Must come before bar changes, as the saved colours belong to the old row.
      unlight(bar);
      bar = to;
      light(bar);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Text areas

Screen::Exit Screen::editTextArea(FieldState& f) {
  const size_t ci = static_cast<size_t>(f.control);
  const Control& c = def_.controls[ci];
  // The area is edited as one string of rows * cols characters without line breaks, and p is an
  // index into it: with 40 columns, p = 85 is row 2, column 5, both from 0. Every edit must keep
  // the length at size, since the cursor and line arithmetic depend on it.
  const int rows = std::max(c.rows, 1), cols = std::max(c.cols, 1), size = rows * cols;
  const int row = rowOf(c, 1), col = colOf(c, 1);
  std::string t = padded(f.shown, size);
  const std::string onEntry = t;
  int p = 0;
  bool insert = c.options.insertMode;
  noteField(row, col, cols);
  const bool cursorWasVisible = ctx_.screen.cursor.visible;
  const uint8_t selectAttr = selectAttributeOf(ci, 1);
  // Every way out stores the text, going back included, which differs from an entry field. To drop
  // changes the user presses Esc, which restores the text before a second Esc leaves.
  auto leave = [&](Exit exit) {
    ctx_.screen.cursor.visible = cursorWasVisible;
    f.shown = t;
    storeField(f);
    drawTextArea(ci, t, attributeOf(ci, 1));
    return exit;
  };
  for (;;) {
    drawTextArea(ci, t, selectAttr);
    ctx_.screen.cursor = Cursor{true, row + p / cols, col + p % cols, insert};
    const Key k = readKey();
    if (isAlert(k)) return leave(Exit::Forward);
    const int line = p / cols;
    bool ok = true;
    switch (k) {
      case Key::Enter:
        // Enter adds nothing to the text; it moves to the start of the next line, and on the last
        // line it completes the field.
        if (line == rows - 1) return leave(Exit::Forward);
        p = (line + 1) * cols;
        break;
      case Key::Down:
        if (line == rows - 1) return leave(Exit::Forward);
        p += cols;
        break;
      case Key::Up:
        if (line == 0) return leave(Exit::Backward);
        p -= cols;
        break;
      case Key::Esc:
        if (t == onEntry) return leave(Exit::Backward);
        t = onEntry;
        p = 0;
        break;
      case Key::Left: ok = p > 0; if (ok) --p; break;
      case Key::Right: ok = p < size - 1; if (ok) ++p; break;
      case Key::Home: p = line * cols; break;
      case Key::End: {
        const std::string lineText = t.substr(static_cast<size_t>(line * cols), static_cast<size_t>(cols));
        const size_t last = lineText.find_last_not_of(' ');
        p = line * cols + (last == std::string::npos ? 0 : std::min(static_cast<int>(last) + 1, cols - 1));
        break;
      }
      case Key::Backspace:
        ok = p > 0;
        if (ok) {
          // The text after the cursor moves left across line ends too, so the first character of
          // each later line goes up to the end of the line before. The added blank restores the
          // length.
          t.erase(static_cast<size_t>(--p), 1);
          t += ' ';
        }
        break;
      case Key::Del:
        t.erase(static_cast<size_t>(p), 1);
        t += ' ';
        break;
      case Key::Ins: insert = !insert; break;
      case Key::CtrlHome: t.assign(static_cast<size_t>(size), ' '); p = 0; break;
      case Key::CtrlEnd: t.replace(static_cast<size_t>(p), std::string::npos, static_cast<size_t>(size - p), ' '); break;
      default: {
        char ch = 0;
        if (k == Key::GreyPlus) ch = '+';
        else if (k == Key::GreyMinus) ch = '-';
        else if (k == Key::ShiftSpace) ch = ' ';
        else if (isPrintable(k)) ch = static_cast<char>(keyChar(k));
        // Inserting drops the last character of the area, so it is refused unless that character
        // is a blank.
        if (!ch || (insert && t.back() != ' ')) {
          ok = false;
          break;
        }
        if (insert) {
          t.insert(static_cast<size_t>(p), 1, ch);
          t.pop_back();
        } else {
          t[static_cast<size_t>(p)] = ch;
        }
        // On the last position the cursor stays, and in overtype mode the next character replaces
        // the one just typed.
        if (p < size - 1) ++p;
      }
    }
    if (!ok) beep(ctx_);
  }
}

}  // namespace domira
