#include "pdf/paper.h"

namespace domira {
namespace {
// An 8-inch carriage centred on a letter sheet; A4 keeps it so that the text stays put.
constexpr double kSheetMargin = kPointsPerInch / 4;
constexpr double kMillimetre = kPointsPerInch / 25.4;
}  // namespace

Paper letterPaper() { return {8.5 * kPointsPerInch, 11 * kPointsPerInch, 66, kSheetMargin}; }

Paper a4Paper() { return {210 * kMillimetre, 297 * kMillimetre, 70, kSheetMargin}; }

// The labels' own first column is blank, which is their margin.
Paper labelStock() { return {3.5 * kPointsPerInch, 15.0 / 16 * kPointsPerInch, 6, 0}; }

}  // namespace domira
