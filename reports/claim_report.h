// The claim report: what an insurer asks for after a fire, a flood or a burglary, as one
// PDF. A cover page (the household's name and address, the date, the number of records
// and their total value), a summary by room (the home inventory) and by where kept (the
// valuables), then a page for each record with every field, its comments, its photos and
// receipts (pictures scaled to fit at their own proportions, several to a page), and the
// pages of each PDF attached. A4 or Letter as the other PDFs; page numbers on every page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/layouts.h"
#include "pc/clock.h"
#include "pdf/paper.h"
#include "reports/household.h"

namespace domira {

class PdfDocument;
class ProgramContext;

enum class ClaimRegisters { Items, Valuables, All };

struct ClaimOptions {
  ClaimRegisters registers = ClaimRegisters::All;
  // Only the items of this room and the valuables kept there (as the key folds it);
  // empty: all.
  std::string room;
  // Only the valuables marked insured; the items, which have no such mark, all stay.
  bool insuredOnly = false;
};

// A file attached to a record, as the report draws it.
struct ClaimAttachment {
  std::filesystem::path file;  // its bytes
  std::string name;            // as it was attached
  bool pdf = false;            // a PDF's pages, else a picture
};
// The attachments of record number `place` of the file.
using ClaimAttachments = std::function<std::vector<ClaimAttachment>(FileId file, uint32_t place)>;

struct ClaimSummary {
  int records = 0;
  int64_t total = 0;       // of every record in the report
  int64_t itemsTotal = 0;  // of the home inventory's records
  int pages = 0;
  int pictures = 0;        // drawn
  std::vector<std::string> unreadable;  // attachments that could not be drawn, by name
};

// Draws the report from the open ITEMS and VALUABLE files; the document is not finished.
ClaimSummary drawClaim(ProgramContext& ctx, PdfDocument& doc, const Paper& paper, const ClaimOptions& options,
                       const Household& household, const ClaimAttachments& attachments);

struct ClaimFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Makes the report as the PDF `file`, which appears whole or not at all (a device or a
// pipe is written as it is). Throws ClaimFailed, PdfLibraryMissing and PrinterFontMissing.
ClaimSummary writeClaimPdf(ProgramContext& ctx, const std::filesystem::path& file, const Paper& paper,
                           const ClaimOptions& options, const Household& household,
                           const ClaimAttachments& attachments);

// "25 December 2026".
std::string claimDate(const ClockReading& now);
// 1234567 as "1,234,567".
std::string groupedValue(int64_t value);

}  // namespace domira
