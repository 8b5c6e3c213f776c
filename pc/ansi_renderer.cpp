#include "pc/ansi_renderer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <vector>

namespace domira {

namespace {

// The PC numbers its colours blue-green-red, ANSI red-green-blue.
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

void appendCursorMove(std::string& out, int row, int col) {
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

std::string cursorShapeSequence(bool insert) { return insert ? "\x1b[6 q" : "\x1b[2 q"; }

// A highlight that is the reverse of the text around it costs "\x1b[7m" set as the
// reverse of the swapped colours, instead of two colours.
using Pen = AnsiRenderer::Pen;
using TerminalState = AnsiRenderer::TerminalState;

Pen penOf(uint8_t attribute, RenderStyle style) {
  const int foreground = attribute & 0x0F;
  const bool bright = foreground >= 8;
  Pen p;
  p.fg = (bright && !style.brightByBold ? 90 : 30) + kAnsiColour[foreground & 7];
  p.bg = 40 + kAnsiColour[(attribute >> 4) & 0x07];
  p.bold = bright && style.brightByBold;
  p.blink = (attribute & 0x80) != 0;
  return p;
}

std::optional<Pen> reversedPenOf(uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  if (foreground >= 8) return std::nullopt;  // a bright colour cannot be a background
  Pen p;
  p.fg = 30 + kAnsiColour[(attribute >> 4) & 0x07];
  p.bg = 40 + kAnsiColour[foreground];
  p.blink = (attribute & 0x80) != 0;
  p.reverse = true;
  return p;
}

std::string sgr(const std::vector<int>& params) {
  std::string out = "\x1b[";
  for (size_t i = 0; i < params.size(); ++i) out += (i ? ";" : "") + std::to_string(params[i]);
  return out + "m";
}

// The shortest SGR that turns the pen `from` (unknown when empty) into `to`.
std::string penChange(const std::optional<Pen>& from, const Pen& to) {
  std::vector<int> reset = {0};
  if (to.bold) reset.push_back(1);
  reset.push_back(to.fg);
  reset.push_back(to.bg);
  if (to.blink) reset.push_back(5);
  if (to.reverse) reset.push_back(7);
  if (!from) return sgr(reset);
  if (*from == to) return "";
  std::vector<int> step;
  if (from->bold != to.bold) step.push_back(to.bold ? 1 : 22);
  if (from->blink != to.blink) step.push_back(to.blink ? 5 : 25);
  if (from->reverse != to.reverse) step.push_back(to.reverse ? 7 : 27);
  if (from->fg != to.fg) step.push_back(to.fg);
  if (from->bg != to.bg) step.push_back(to.bg);
  const std::string stepped = sgr(step), whole = sgr(reset);
  return stepped.size() <= whole.size() ? stepped : whole;
}

// The terminal's screen as the renderer knows it: the cells shown, and the rows whose
// cells are unknown (after the terminal scrolled them in, in colours it chose itself).
struct KnownScreen {
  CellScreen cells;
  std::array<bool, kScreenRows + 1> unknownRow{};
  std::string commands;  // what made the terminal show this from the screen before
  // The colours set before the commands, in which the rows they bring in are blank.
  std::optional<uint8_t> fill;
};

// Moves rows top..bottom by `lines` inside a scroll region, as the terminal does when the
// commands are sent: deleting lines at the region's top moves the rest up, inserting
// lines there moves them down.
void scrollRows(KnownScreen& known, int top, int bottom, int lines, RenderStyle style) {
  const int n = std::min(std::abs(lines), bottom - top + 1);
  const std::string count = n == 1 ? "" : std::to_string(n);
  known.commands += "\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r";
  if (style.scrollSequences) {
    known.commands += "\x1b[" + count + (lines > 0 ? "S" : "T");
  } else {
    known.commands += "\x1b[" + std::to_string(top) + "H";
    known.commands += "\x1b[" + count + (lines > 0 ? "M" : "L");
  }
  known.commands += "\x1b[r";
  auto copyRow = [&](int from, int to) {
    for (int c = 1; c <= kScreenCols; ++c) known.cells.at(to, c) = known.cells.at(from, c);
    known.unknownRow[static_cast<size_t>(to)] = known.unknownRow[static_cast<size_t>(from)];
  };
  auto blankRow = [&](int r) {
    if (!known.fill) return void(known.unknownRow[static_cast<size_t>(r)] = true);
    for (int c = 1; c <= kScreenCols; ++c) known.cells.at(r, c) = Cell{' ', *known.fill};
    known.unknownRow[static_cast<size_t>(r)] = false;
  };
  if (lines > 0) {
    for (int r = top; r + n <= bottom; ++r) copyRow(r + n, r);
    for (int r = bottom - n + 1; r <= bottom; ++r) blankRow(r);
  } else {
    for (int r = bottom; r - n >= top; --r) copyRow(r - n, r);
    for (int r = top; r < top + n; ++r) blankRow(r);
  }
}

class FrameWriter {
 public:
  FrameWriter(const CellScreen* shown, const CellScreen& wanted, RenderStyle style, const TerminalState& left,
              const KnownScreen* known = nullptr)
      : shown_(known ? &known->cells : shown),
        wanted_(wanted),
        style_(style),
        known_(known),
        before_(shown),
        pen_(left.pen),
        currentAttr_(left.attribute),
        atRow_(left.row),
        atCol_(left.col) {}

  std::string write() {
    if (known_ && !known_->commands.empty()) {
      hideCursor();
      if (known_->fill) setAttribute(*known_->fill, false);
      out_ += known_->commands;
      atRow_ = 0;  // setting the scroll region sends the cursor home
    }
    for (int row = 1; row <= kScreenRows; ++row) {
      const bool unknown = known_ && known_->unknownRow[static_cast<size_t>(row)];
      for (int col = 1; col <= kScreenCols; ++col)
        if (unknown || !shown_ || shown_->at(row, col) != wanted_.at(row, col)) writeCell(row, col);
    }
    writeCursor();
    return std::move(out_);
  }

  // What the terminal is left with once the frame is written.
  TerminalState left() const { return {pen_, currentAttr_, atRow_, atCol_}; }

 private:
  // The cursor as the terminal had it before this frame.
  bool terminalCursorVisible() const { return !before_ || before_->cursor.visible; }

  void hideCursor() {
    // The cursor would flicker over the drawing.
    if (!cursorHidden_ && terminalCursorVisible()) {
      out_ += "\x1b[?25l";
      cursorHidden_ = true;
    }
  }

  void writeCell(int row, int col) {
    hideCursor();
    const Cell& cell = wanted_.at(row, col);
    // A short gap in the colours of the cell after it is written after them.
    if (cell.attr != currentAttr_ && gapWorthWriting(row, col, cell.attr)) setAttribute(cell.attr);
    moveTo(row, col);
    if (cell.attr != currentAttr_) setAttribute(cell.attr);
    out_ += cp437ToUtf8(cell.ch);
    // After the last column the terminals disagree on where the cursor is.
    atRow_ = col == kScreenCols ? 0 : row;
    atCol_ = col + 1;
  }

  // `mayReverse`: the colours may be set as the reverse of the swapped ones where that is
  // shorter; a scroll's blank rows take the colours only as they are.
  void setAttribute(uint8_t attribute, bool mayReverse = true) {
    Pen pen = penOf(attribute, style_);
    std::string change = penChange(pen_, pen);
    if (const auto reversed = mayReverse ? reversedPenOf(attribute) : std::nullopt) {
      std::string other = penChange(pen_, *reversed);
      if (other.size() < change.size()) {
        pen = *reversed;
        change = std::move(other);
      }
    }
    out_ += change;
    pen_ = pen;
    currentAttr_ = attribute;
  }

  void moveTo(int row, int col) {
    if (atRow_ == row && atCol_ == col) return;
    if (gapWorthWriting(row, col, currentAttr_)) {
      for (int c = atCol_; c < col; ++c) out_ += cp437ToUtf8(wanted_.at(row, c).ch);
      return;
    }
    // Forward along the row is shorter than the row and column.
    if (atRow_ == row && col > atCol_) {
      out_ += col - atCol_ == 1 ? std::string("\x1b[C") : "\x1b[" + std::to_string(col - atCol_) + "C";
      return;
    }
    appendCursorMove(out_, row, col);
  }

  // The length of "\x1b[C" or "\x1b[NC".
  static size_t forwardMoveLength(int cells) { return cells == 1 ? 3 : cells < 10 ? 4 : 5; }

  // Whether the unchanged cells from the cursor up to `col` of its row are all in
  // `attribute` and shorter written than moved over.
  bool gapWorthWriting(int row, int col, int attribute) const {
    if (atRow_ != row || col <= atCol_) return false;
    size_t bytes = 0;
    for (int c = atCol_; c < col; ++c) {
      if (wanted_.at(row, c).attr != attribute) return false;
      bytes += cp437ToUtf8(wanted_.at(row, c).ch).size();
    }
    return bytes <= forwardMoveLength(col - atCol_);
  }

  void writeCursor() {
    const Cursor& want = wanted_.cursor;
    if (!want.visible) {
      if (!cursorHidden_ && terminalCursorVisible()) out_ += "\x1b[?25l";
      return;
    }
    const bool moved = !before_ || !before_->cursor.visible || before_->cursor.row != want.row ||
                       before_->cursor.col != want.col;
    if (moved || !out_.empty()) {
      const int row = CellScreen::contains(want.row, 1) ? want.row : 1;
      const int col = CellScreen::contains(1, want.col) ? want.col : 1;
      appendCursorMove(out_, row, col);
      atRow_ = row;
      atCol_ = col;
    }
    const bool shapeChanged = !before_ || !before_->cursor.visible || before_->cursor.insertShape != want.insertShape;
    if (style_.cursorShapes && shapeChanged) out_ += cursorShapeSequence(want.insertShape);
    if (cursorHidden_ || !before_ || !before_->cursor.visible) out_ += "\x1b[?25h";
  }

  const CellScreen* shown_;  // the cells on the terminal when the cells are drawn
  const CellScreen& wanted_;
  const RenderStyle style_;
  const KnownScreen* known_;
  const CellScreen* before_;  // the screen before this frame, for the cursor
  std::string out_;
  std::optional<Pen> pen_;  // unknown until the first SGR
  int currentAttr_;
  int atRow_;  // 0: where the terminal's cursor is, is unknown
  int atCol_;
  bool cursorHidden_ = false;
};

// The shown screen after the terminal scrolled each area's rows. `trimmed` leaves out the
// row at the far edge of each move (the bottom one for a move up), which keeps a bar
// standing at that edge in place: its row then needs only the cells that changed, and the
// row the bar left comes in blank instead of needing its colours redrawn.
std::optional<KnownScreen> scrolledScreen(const CellScreen& shown, std::span<const ScrolledArea> scrolled,
                                          bool trimmed, std::optional<uint8_t> fill, RenderStyle style) {
  KnownScreen known{shown, {}, {}, fill};
  for (const ScrolledArea& s : scrolled) {
    int top = std::max(s.area.row, 1), bottom = std::min(s.area.row + s.area.rows - 1, kScreenRows);
    if (trimmed && s.lines > 0) --bottom;
    if (trimmed && s.lines < 0) ++top;
    if (s.lines == 0 || s.area.empty() || bottom - top < 1 || std::abs(s.lines) > bottom - top) return std::nullopt;
    scrollRows(known, top, bottom, s.lines, style);
  }
  return known;
}

// The colours of most blank cells in the rows of the scrolled areas: set before a scroll,
// the rows it brings in need only their other cells written.
std::optional<uint8_t> commonBlankColours(const CellScreen& wanted, std::span<const ScrolledArea> scrolled) {
  std::array<int, 256> count{};
  for (const ScrolledArea& s : scrolled)
    for (int r = std::max(s.area.row, 1); r <= std::min(s.area.row + s.area.rows - 1, kScreenRows); ++r)
      for (int c = 1; c <= kScreenCols; ++c)
        if (wanted.at(r, c).ch == ' ') ++count[wanted.at(r, c).attr];
  const auto most = std::max_element(count.begin(), count.end());
  if (*most == 0) return std::nullopt;
  return static_cast<uint8_t>(most - count.begin());
}

}  // namespace

std::string sgrSequence(uint8_t attribute, RenderStyle style) { return penChange(std::nullopt, penOf(attribute, style)); }

std::string renderDifference(const CellScreen* shown, const CellScreen& wanted, RenderStyle style,
                             std::span<const ScrolledArea> scrolled) {
  return AnsiRenderer(style).frame(shown, wanted, scrolled);
}

std::string AnsiRenderer::frame(const CellScreen* shown, const CellScreen& wanted,
                                std::span<const ScrolledArea> scrolled) {
  if (!shown) forgetTerminalState();
  FrameWriter direct(shown, wanted, style_, left_);
  std::string best = direct.write();
  TerminalState bestLeft = direct.left();
  if (shown && !scrolled.empty()) {
    for (const std::optional<uint8_t> fill : {std::optional<uint8_t>(), commonBlankColours(wanted, scrolled)})
      for (const bool trimmed : {false, true}) {
        const std::optional<KnownScreen> known = scrolledScreen(*shown, scrolled, trimmed, fill, style_);
        if (!known) continue;
        FrameWriter viaScroll(shown, wanted, style_, left_, &*known);
        std::string bytes = viaScroll.write();
        if (bytes.size() < best.size()) {
          best = std::move(bytes);
          bestLeft = viaScroll.left();
        }
      }
  }
  left_ = bestLeft;
  return best;
}

}  // namespace domira
