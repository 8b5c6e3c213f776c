// The vCard reader of import: the cards of a file (2.1, 3.0 or 4.0, as address books and
// phones write them) become the address book's records, one card at a time. What a card
// holds that no field takes (an e-mail, an organisation, a foreign postcode, a birthday
// without its year) is handed on as an extra, which --fit puts into the notes.
#pragma once

#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "exchange/imports.h"
#include "exchange/vcard.h"

namespace domira::exchange {

class VcardSource : public RecordSource {
 public:
  // Opens `path` (CommandFailed when it cannot be read).
  explicit VcardSource(const std::filesystem::path& path);
  // Reads the cards of a text in memory.
  struct InMemory {};
  VcardSource(InMemory, std::string text);

  bool next(SourceRecord& record) override;
  std::vector<ImportFault> takeFaults() override;
  bool rewind() override;

 private:
  void start();

  std::filesystem::path path_;
  std::optional<std::string> text_;  // the text, when it is not read from a file
  std::unique_ptr<std::istream> in_;
  std::optional<VcardLineReader> lines_;
  std::uintmax_t size_ = 0;
  std::filesystem::file_time_type changed_;
  std::vector<ImportFault> faults_;
  bool anyCard_ = false;
  bool ended_ = false;
  std::vector<VcardLine> card_;  // the lines of the card being read, kept for their room
};

// The two-letter abbreviation of a state, district or territory of the United States
// named in full ("Oregon", in any case), or "".
std::string_view usStateAbbreviation(std::string_view name);

}  // namespace domira::exchange
