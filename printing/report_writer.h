// The report writer: every printed output of the system goes through it. A report is
// declared as data — sections as fixed byte images with fields at fixed positions, a
// body length — and the writer keeps the page rules, the counters PAGE_NO and LINE_NO,
// the stop key and the printer's faults for all of them.
//
// A section is written as a list of pieces, in the way a printed line is read: bytes
// sent as they stand, runs of blanks, a move to a column, and fields. Its height is the
// number of LF bytes in it; the page arithmetic uses nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/fields.h"
#include "pc/printer.h"
#include "screens/pictures.h"

namespace domira {

class ProgramContext;
class RecordBuffer;

// Values a section prints that do not come from a record field.
enum class ReportVariable : uint8_t {
  ReportDate,    // today's date, set again after every record
  RunningTotal,  // the sum of the report's summed field so far
  PageNumber,    // PAGE_NO
  FirstText,     // texts a report builds from each record it reads
  SecondText,
};

struct ReportFieldSource {
  std::optional<FieldRef> recordField;  // else the variable
  ReportVariable variable = ReportVariable::ReportDate;
};

// One piece of a section image.
struct Piece {
  enum class Kind : uint8_t { Bytes, Blanks, ToColumn, Field };

  // Bytes sent as they stand: text and printer control bytes.
  // Implicit, so that a section is written as its bytes read.
  Piece(std::string_view b) : kind(Kind::Bytes), bytes(b) {}
  Piece(const char* b) : Piece(std::string_view(b)) {}
  Piece(Kind k, int n) : kind(k), count(n) {}
  Piece(ReportFieldSource s, Picture p) : kind(Kind::Field), source(s), picture(p) {}

  Kind kind;
  std::string_view bytes;
  int count = 0;
  ReportFieldSource source;
  Picture picture;
};

inline Piece blanks(int n) { return Piece(Piece::Kind::Blanks, n); }
// Blanks up to the given column (counted from 1 after the last CR).
inline Piece toColumn(int column) { return Piece(Piece::Kind::ToColumn, column); }
// A string field of the record at its own width.
Piece field(FieldRef f);
// A numeric, pattern or date field of the record through its picture.
inline Piece field(FieldRef f, Picture p) { return Piece(ReportFieldSource{f}, p); }
inline Piece variable(ReportVariable v, Picture p) { return Piece(ReportFieldSource{std::nullopt, v}, p); }

class Section {
 public:
  explicit Section(std::span<const Piece> pieces);
  Section(std::initializer_list<Piece> pieces) : Section(std::span<const Piece>(pieces.begin(), pieces.size())) {}

  struct PlacedField {
    size_t offset;
    ReportFieldSource source;
    Picture picture;
  };

  const std::string& image() const { return image_; }
  const std::vector<PlacedField>& fields() const { return fields_; }
  int height() const { return height_; }

 private:
  std::string image_;
  std::vector<PlacedField> fields_;
  int height_ = 0;
};

// The texts a report builds from the record it has just read (the variables FirstText
// and SecondText).
using ReportTexts = std::array<std::string, 2>;

// A report over every record of one file in the order of its key: the page header, a
// detail section per record, the end section (the total line, where there is one), and
// the page footer at the bottom of each page.
struct RecordReport {
  FileId file;
  const Section& header;
  const Section& detail;
  const Section& end;
  const Section& footer;
  int bodyLength;                   // lines per page body; 0: no paging
  std::optional<FieldRef> summed;   // added to the running total after each detail
  void (*buildTexts)(const RecordBuffer& record, ReportTexts& texts) = nullptr;
};

// One run over the whole file: a single CR on its own, the pages, the footer of the
// last page, then the file's current record read again. Ctrl-Esc stops the run at the
// end of the current page; the Fail choice of the device-error prompt abandons it.
void printRecords(ProgramContext& ctx, const RecordReport& report);
// One detail for the record in the buffer as it stands, with no keyboard check and no
// reading of the file.
void printBufferedRecord(ProgramContext& ctx, const RecordReport& report);

}  // namespace domira
