/*
 * Draws RGBA pixels for a terminal, either as block characters with PC colour attributes or as a
 * string of sixel graphics. chafaCells works out its own size within the cell limits, while
 * chafaSixels draws at the size it is given, which chafaFit can supply. Each drawing creates its
 * own chafa objects and releases them before it returns, so calls share no state.
 */
#include "attachments/chafa_drawing.h"

#include <chafa.h>

#include <algorithm>

#include "pc/cell_screen.h"

namespace domira {

namespace {
// The block characters chafa may use, with their code page 437 bytes.
struct Block {
  gunichar unicode;
  uint8_t cp437;
};
constexpr Block kBlocks[] = {{0x20, 0x20},   {0x2588, 0xDB}, {0x2584, 0xDC}, {0x258C, 0xDD},
                             {0x2590, 0xDE}, {0x2580, 0xDF}, {0x2591, 0xB0}, {0x2592, 0xB1}, {0x2593, 0xB2}};

// A character outside the table becomes the full block, 0xDB.
uint8_t cp437Of(gunichar c) {
  for (const Block& b : kBlocks)
    if (b.unicode == c) return b.cp437;
  return 0xDB;
}

// chafa's colours are in the terminal's order (black, red, green, yellow, blue, magenta,
// cyan, white, then the bright ones); the screen's are the PC's.
int screenColourOf(int terminal) {
  static constexpr int kPc[8] = {colour::Black, colour::Red,     colour::Green, colour::Brown,
                                 colour::Blue,  colour::Magenta, colour::Cyan,  colour::LightGrey};
  // chafa's -1 for no colour becomes black. Otherwise the low three bits pick the hue and 8 to 15
  // add the bright bit, so 9 gives colour::Red + 8.
  if (terminal < 0) return colour::Black;
  return kPc[terminal & 7] + (terminal >= 8 && terminal < 16 ? 8 : 0);
}
}  // namespace

CellPicture chafaCells(const Pixels& pixels, int cols, int rows) {
  CellPicture out;
  gint width = cols, height = rows;
  // 0.5 is a cell's width over its height, so 800 x 400 pixels in 40 x 25 cells become 40 x 10.
  // The first FALSE keeps a small picture from being enlarged, the second keeps its aspect.
  chafa_calc_canvas_geometry(pixels.width, pixels.height, &width, &height, 0.5f, FALSE, FALSE);
  width = std::max(1, std::min(width, cols));
  height = std::max(1, std::min(height, rows));

  // A new symbol map is empty, so chafa can choose only characters that cp437Of can translate.
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  for (const Block& b : kBlocks) chafa_symbol_map_add_by_range(symbols, b.unicode, b.unicode);
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_16_8);
  chafa_canvas_config_set_geometry(config, width, height);
  chafa_canvas_config_set_symbol_map(config, symbols);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, pixels.rgba.data(), pixels.width,
                               pixels.height, pixels.width * 4);
  out.cols = width;
  out.rows = height;
  out.chars.resize(static_cast<size_t>(width) * height);
  out.attributes.resize(out.chars.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      gint fg = 0, bg = 0;
      chafa_canvas_get_raw_colors_at(canvas, x, y, &fg, &bg);  // palette indexes, -1 for none
      const size_t i = static_cast<size_t>(y) * width + x;
      out.chars[i] = cp437Of(chafa_canvas_get_char_at(canvas, x, y));
      out.attributes[i] = attr(screenColourOf(fg), screenColourOf(bg) & 7);
    }
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);
  chafa_symbol_map_unref(symbols);
  return out;
}

void chafaFit(const Pixels& pixels, int& cols, int& rows) {
  gint w = cols, h = rows;
  // TRUE here lets a small picture grow to the limits, which chafaCells does not. The limits come
  // in through cols and rows and the fitted size replaces them.
  chafa_calc_canvas_geometry(pixels.width, pixels.height, &w, &h, 0.5f, TRUE, FALSE);
  cols = std::max(1, std::min<int>(w, cols));
  rows = std::max(1, std::min<int>(h, rows));
}

std::string chafaSixels(const Pixels& pixels, int cols, int rows) {
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SIXELS);
  chafa_canvas_config_set_geometry(config, cols, rows);
  // Sixels are pixels, so a cell needs a size in them: 40 x 10 cells make an area of 400 x 200.
  chafa_canvas_config_set_cell_geometry(config, 10, 20);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, pixels.rgba.data(), pixels.width,
                               pixels.height, pixels.width * 4);
  ChafaTermInfo* info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  GString* printed = chafa_canvas_print(canvas, info);
  // The text is copied by its length before g_string_free releases it.
  std::string out(printed->str, printed->len);
  g_string_free(printed, TRUE);
  chafa_term_info_unref(info);
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);
  return out;
}

}  // namespace domira
