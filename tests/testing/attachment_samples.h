// Files to attach in the tests: small, of each kind taken, with the bytes a reader of the
// kind checks first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace domira::testing {

// A real JPEG of `width` x `height` pixels (two colours side by side, `shade` setting the
// left one), with an EXIF orientation tag when `orientation` is not 0.
std::vector<uint8_t> sampleJpeg(int width = 16, int height = 8, int shade = 200, int orientation = 0);
// A real PNG of `width` x `height` pixels.
std::vector<uint8_t> samplePng(int width = 16, int height = 8);
// The leading box of a HEIC file and filler: enough for the kind check, not for a reader.
std::vector<uint8_t> sampleHeicHead();
// A one-page PDF.
std::vector<uint8_t> samplePdf();

// Writes `bytes` to `dir/name` and gives the path.
std::filesystem::path writeSample(const std::filesystem::path& dir, const std::string& name,
                                  const std::vector<uint8_t>& bytes);

}  // namespace domira::testing
