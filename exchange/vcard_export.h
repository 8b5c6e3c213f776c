// The address book as vCards, for `export vcard`: 4.0 by default, or 3.0 as the tools
// and phones that read only 3.0 take it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/record_buffer.h"
#include "exchange/register_files.h"

namespace domira::exchange {

enum class VcardVersion : uint8_t { V3, V4 };

// "3.0" or "4.0".
std::optional<VcardVersion> vcardVersionNamed(std::string_view name);

// The card's UID: a name-based UUID (version 8, from XXH3) of the last and first name as
// stored, so that the same person exported again, or after a backup and restore, keeps
// it, and a change of address or phone does not make a new contact of them in a synced
// address book. `occurrence` (from 1) tells apart cards of the same first and last name,
// counted in the order of the export.
std::string vcardUid(const RecordBuffer& address, int occurrence);

// Every address as a card, in key order and then the records the key leaves out.
std::string vcardsOf(CommandFile& addresses, VcardVersion version);

}  // namespace domira::exchange
