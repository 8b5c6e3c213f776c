// Pictures written for the tests and benchmarks of the claim report: JPEG photos of any
// size (with an EXIF orientation when asked), small PNGs.
#pragma once

#include <filesystem>

namespace domira::testing {

// A photo of noise over a gradient, which compresses as little as a real one; `seed`
// makes each different. `orientation` 1 writes no EXIF block.
void writeJpeg(const std::filesystem::path& file, int width, int height, unsigned seed = 1, int orientation = 1);
void writePng(const std::filesystem::path& file, int width, int height);

}  // namespace domira::testing
