// Inside the picture library (picture_library.h): the photos read with libjpeg, libpng and
// libheif, and a PNG written with libpng.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "attachments/picture.h"

namespace domira {

// Upright, by its EXIF orientation; decoded at 1/2, 1/4 or 1/8 while that stays at least
// `atLeast` pixels wide.
Pixels readJpeg(const std::filesystem::path& path, std::string& error, int atLeast);
Pixels readPng(const std::filesystem::path& path, std::string& error);
// Decoding applies the file's own rotation and mirroring.
Pixels readHeic(const std::filesystem::path& path, std::string& error);

std::vector<uint8_t> pngOf(const Pixels& pixels);

}  // namespace domira
