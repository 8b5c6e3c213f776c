// Inside the picture library (picture_library.h): what chafa draws.
#pragma once

#include <string>

#include "attachments/cell_preview.h"
#include "attachments/picture.h"

namespace domira {

CellPicture chafaCells(const Pixels& pixels, int cols, int rows);
void chafaFit(const Pixels& pixels, int& cols, int& rows);
std::string chafaSixels(const Pixels& pixels, int cols, int rows);

}  // namespace domira
