/*
 * Chooses how a picture can be shown from the environment, then wraps it in that protocol's escape
 * sequences. Sixels come ready from the picture library, while kitty and iTerm2 both receive a PNG
 * in base64.
 */
#include "attachments/terminal_picture.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "attachments/picture_library.h"

namespace domira {

namespace {

// An unset variable and an empty one read alike.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string base64(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  // Each three bytes become four digits, with = where bytes run out: the single byte 77 gives 19,
  // 16 and two pads, "TQ==".
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t n = uint32_t(bytes[i]) << 16 | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0) |
                       (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += digits[n >> 18 & 63];
    out += digits[n >> 12 & 63];
    out += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return out;
}

}  // namespace

PictureProtocol pictureProtocolOfEnvironment() {
  // An explicit choice wins over detection; any other value falls through to it.
  const std::string chosen = env("DOMIRA_PICTURES");
  if (chosen == "kitty") return PictureProtocol::Kitty;
  if (chosen == "sixel") return PictureProtocol::Sixel;
  if (chosen == "iterm2") return PictureProtocol::Iterm2;
  if (chosen == "cells") return PictureProtocol::Cells;
  const std::string term = env("TERM"), program = env("TERM_PROGRAM");
  if (!env("KITTY_WINDOW_ID").empty() || term == "xterm-kitty") return PictureProtocol::Kitty;
  if (program == "iTerm.app" || program == "WezTerm") return PictureProtocol::Iterm2;
  if (term.find("sixel") != std::string::npos || term.starts_with("mlterm") || term.starts_with("foot") ||
      term == "yaft-256color")
    return PictureProtocol::Sixel;
  return PictureProtocol::Cells;
}

TerminalPicture terminalPicture(PictureProtocol protocol, const Pixels& pixels, int cols, int rows) {
  TerminalPicture out;
  if (protocol == PictureProtocol::Cells || pixels.empty()) return out;
  // Pixels come from the library, so it is loaded already.
  const PictureLibrary& library = pictureLibrary();
  // Narrows cols and rows in place, so the sequences below carry the fitted size.
  library.fit(pixels, cols, rows);
  if (protocol == PictureProtocol::Sixel) {
    out.bytes = library.sixels(pixels, cols, rows);
    return out;
  }
  const std::string data = base64(library.png(pixels));
  if (protocol == PictureProtocol::Iterm2) {
    out.bytes = "\x1b]1337;File=inline=1;width=" + std::to_string(cols) + ";height=" + std::to_string(rows) +
                ";preserveAspectRatio=1:" + data + "\a";
    return out;
  }
  // kitty: the PNG in pieces of 4096, the picture placed over cols x rows cells.
  constexpr size_t kPiece = 4096;
  // 10,000 digits go out as 4096, 4096 and 1808, with m=1, m=1 and m=0. The piece size must stay a
  // multiple of 4, so that no base64 group is split.
  for (size_t at = 0; at < data.size(); at += kPiece) {
    const bool first = at == 0, more = at + kPiece < data.size();
    out.bytes += "\x1b_G";
    // Only the first piece carries the picture's settings. q=2 silences the terminal's replies,
    // which would otherwise arrive as typed input.
    if (first) out.bytes += "a=T,f=100,q=2,c=" + std::to_string(cols) + ",r=" + std::to_string(rows) + ",";
    out.bytes += std::string("m=") + (more ? "1" : "0") + ";" + data.substr(at, kPiece) + "\x1b\\";
  }
  // Kitty keeps pictures apart from the text, so drawing over the cells would not erase this one.
  out.removal = "\x1b_Ga=d,q=2\x1b\\";
  return out;
}

}  // namespace domira
