// Draws the cell screen on a terminal in ANSI sequences that every current terminal and
// the Linux console understand: code page 437 as its Unicode characters in UTF-8, the 16
// colours, blink, the cursor's place, visibility and shape. Only what changed is written;
// rows that scrolled are moved by the terminal when that is shorter than drawing them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pc/cell_screen.h"

namespace domira {

struct RenderStyle {
  // Bright foregrounds as bold + 30..37 (the Linux console's way) instead of 90..97.
  bool brightByBold = false;
  // The cursor shape by DECSCUSR: a bar while inserting, a block while overwriting.
  bool cursorShapes = true;
  // A scroll region moved by SU and SD (CSI S, CSI T), which need no cursor move; the
  // Linux console has only insert and delete line.
  bool scrollSequences = true;
};

// The cells of `area` moved by `lines` rows (up when positive, down when negative) on
// their way from the shown screen to the wanted one.
struct ScrolledArea {
  Area area;
  int lines = 0;
};

// The bytes that turn what the terminal shows, `shown` (null when unknown, as after the
// terminal was cleared), into `wanted`. The terminal's colours and cursor are taken as
// unknown at the start, so the bytes do not depend on anything written before. Autowrap
// must be off.
//
// `scrolled` tells of the areas that moved, in order: the terminal then moves their rows
// with its scroll region (the whole width of the rows, since not every terminal can
// scroll part of one) where that, with the cells that still differ, is shorter. The rows
// a scroll brings in are blanks in the colours set before it (as every terminal that
// erases in the current background does), so their blank cells of those colours need no
// writing. The scroll region is the whole screen again at the end of every frame. A wrong
// hint costs bytes, never a wrong screen.
std::string renderDifference(const CellScreen* shown, const CellScreen& wanted, RenderStyle style = {},
                             std::span<const ScrolledArea> scrolled = {});

// Draws frame after frame on one terminal, carrying what each frame left there (its
// colours and attributes, and where its cursor stands) into the next, so that a frame
// sets only what differs from that. Whoever else writes to the terminal, or may have
// changed it (a picture, a clear, a resize), calls forgetTerminalState() first.
class AnsiRenderer {
 public:
  explicit AnsiRenderer(RenderStyle style = {}) : style_(style) {}

  // As renderDifference, starting from what the frames before left; a `shown` of null
  // forgets it.
  std::string frame(const CellScreen* shown, const CellScreen& wanted, std::span<const ScrolledArea> scrolled = {});
  void forgetTerminalState() { left_ = {}; }

  // An SGR state of the terminal. A PC attribute can be set two ways: as it is, or, when
  // its foreground is dark, as the reverse of the swapped colours.
  struct Pen {
    int fg = 37;  // 30..37 or 90..97
    int bg = 40;  // 40..47
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool operator==(const Pen&) const = default;
  };
  // What a frame leaves on the terminal; each part unknown until set.
  struct TerminalState {
    std::optional<Pen> pen;
    int attribute = -1;  // the PC attribute `pen` draws
    int row = 0;         // the cursor's place, 0 when unknown
    int col = 0;
  };

 private:
  RenderStyle style_;
  TerminalState left_;
};

// The SGR sequence that sets a text attribute.
std::string sgrSequence(uint8_t attribute, RenderStyle style = {});

}  // namespace domira
