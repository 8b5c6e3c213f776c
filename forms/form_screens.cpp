/*
 * Builds each box as full-width rows of text, sized by the rows and cols the caller must set in
 * the definition beforehand.
 */
#include "forms/form_screens.h"

#include <string>

namespace domira {

void addDoubleFormFrame(ScreenDef& def, Look look) {
  const int inner = def.cols - 2;
  auto& c = def.controls;
  c.push_back(text(1, 1, boxRow("╔", "═", "╗", inner), look));
  // Row 3 takes the divider: with 13 rows the loop fills rows 2 to 12, and row 13 closes the box.
  for (int r = 2; r < def.rows; ++r)
    c.push_back(text(r, 1, r == 3 ? boxRow("╟", "─", "╢", inner) : boxRow("║", " ", "║", inner), look));
  c.push_back(text(def.rows, 1, boxRow("╚", "═", "╝", inner), look));
}

void addSingleFormFrame(ScreenDef& def, Look look) {
  const int inner = def.cols - 2;
  auto& c = def.controls;
  c.push_back(text(1, 1, boxRow("┌", "─", "┐", inner), look));
  for (int r = 2; r < def.rows; ++r) c.push_back(text(r, 1, boxRow("│", " ", "│", inner), look));
  c.push_back(text(def.rows, 1, boxRow("└", "─", "┘", inner), look));
}

}  // namespace domira
