// A photo in the terminal's own pixels, for the terminals that can show pictures: the
// kitty graphics protocol, sixel and iTerm2's inline images. Which one a terminal speaks
// is told by its environment (DOMIRA_PICTURES=kitty|sixel|iterm2|cells says it outright);
// elsewhere the preview is drawn in cells (cell_preview.h).
#pragma once

#include <string>

#include "attachments/picture.h"

namespace domira {

enum class PictureProtocol { Cells, Kitty, Sixel, Iterm2 };

// From DOMIRA_PICTURES, KITTY_WINDOW_ID, TERM and TERM_PROGRAM.
PictureProtocol pictureProtocolOfEnvironment();

struct TerminalPicture {
  std::string bytes;    // to be written with the cursor at the picture's top-left cell
  std::string removal;  // to be written before the screen is drawn over it again
};

// The picture scaled to fit `cols` x `rows` cells, in the protocol's escape sequences;
// empty bytes for Cells.
TerminalPicture terminalPicture(PictureProtocol protocol, const Pixels& pixels, int cols, int rows);

}  // namespace domira
