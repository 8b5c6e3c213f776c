#include "pc/ansi_renderer.h"

#include <array>

namespace domira {

namespace {

// The PC numbers its colours blue-green-red, ANSI red-green-blue.
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

// Writing a few unchanged cells of the same colour is shorter than moving over them.
constexpr int kLongestGapWritten = 4;

void appendCursorMove(std::string& out, int row, int col) {
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

std::string cursorShapeSequence(bool insert) { return insert ? "\x1b[6 q" : "\x1b[2 q"; }

class FrameWriter {
 public:
  FrameWriter(const CellScreen* shown, const CellScreen& wanted, RenderStyle style)
      : shown_(shown), wanted_(wanted), style_(style) {}

  std::string write() {
    for (int row = 1; row <= kScreenRows; ++row)
      for (int col = 1; col <= kScreenCols; ++col)
        if (!shown_ || shown_->at(row, col) != wanted_.at(row, col)) writeCell(row, col);
    writeCursor();
    return std::move(out_);
  }

 private:
  bool terminalCursorVisible() const { return !shown_ || shown_->cursor.visible; }

  void writeCell(int row, int col) {
    // The cursor would flicker over the drawing.
    if (!cursorHidden_ && terminalCursorVisible()) {
      out_ += "\x1b[?25l";
      cursorHidden_ = true;
    }
    moveTo(row, col);
    const Cell& cell = wanted_.at(row, col);
    if (cell.attr != currentAttr_) {
      out_ += sgrSequence(cell.attr, style_);
      currentAttr_ = cell.attr;
    }
    out_ += cp437ToUtf8(cell.ch);
    // After the last column the terminals disagree on where the cursor is.
    atRow_ = col == kScreenCols ? 0 : row;
    atCol_ = col + 1;
  }

  void moveTo(int row, int col) {
    if (atRow_ == row && atCol_ == col) return;
    if (atRow_ == row && col > atCol_ && col - atCol_ <= kLongestGapWritten && gapHasCurrentColour(row, col)) {
      for (int c = atCol_; c < col; ++c) out_ += cp437ToUtf8(wanted_.at(row, c).ch);
      return;
    }
    appendCursorMove(out_, row, col);
  }

  bool gapHasCurrentColour(int row, int col) const {
    for (int c = atCol_; c < col; ++c)
      if (wanted_.at(row, c).attr != currentAttr_) return false;
    return true;
  }

  void writeCursor() {
    const Cursor& want = wanted_.cursor;
    if (!want.visible) {
      if (!cursorHidden_ && terminalCursorVisible()) out_ += "\x1b[?25l";
      return;
    }
    const bool moved = !shown_ || !shown_->cursor.visible || shown_->cursor.row != want.row ||
                       shown_->cursor.col != want.col;
    if (moved || !out_.empty()) {
      const int row = CellScreen::contains(want.row, 1) ? want.row : 1;
      const int col = CellScreen::contains(1, want.col) ? want.col : 1;
      appendCursorMove(out_, row, col);
    }
    const bool shapeChanged = !shown_ || !shown_->cursor.visible || shown_->cursor.insertShape != want.insertShape;
    if (style_.cursorShapes && shapeChanged) out_ += cursorShapeSequence(want.insertShape);
    if (cursorHidden_ || !shown_ || !shown_->cursor.visible) out_ += "\x1b[?25h";
  }

  const CellScreen* shown_;
  const CellScreen& wanted_;
  const RenderStyle style_;
  std::string out_;
  int currentAttr_ = -1;  // unknown until the first SGR of this frame
  int atRow_ = 0;         // 0: where the terminal's cursor is, is unknown
  int atCol_ = 0;
  bool cursorHidden_ = false;
};

}  // namespace

std::string sgrSequence(uint8_t attribute, RenderStyle style) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const bool bright = foreground >= 8;
  std::string out = "\x1b[0";
  if (bright && style.brightByBold) out += ";1";
  out += ";" + std::to_string((bright && !style.brightByBold ? 90 : 30) + kAnsiColour[foreground & 7]);
  out += ";" + std::to_string(40 + kAnsiColour[background]);
  if (attribute & 0x80) out += ";5";
  return out + "m";
}

std::string renderDifference(const CellScreen* shown, const CellScreen& wanted, RenderStyle style) {
  return FrameWriter(shown, wanted, style).write();
}

}  // namespace domira
