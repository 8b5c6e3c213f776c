// The eight record layouts of the system, declared once. They drive the record buffers,
// the header that CREATE writes and the check that OPEN makes.
//
// A field written ITM:ROOM in the file headers is spelled ITM::ROOM in the code.
#pragma once

#include <string>
#include <string_view>

#include "data/fields.h"

namespace domira {

namespace layout_tables {
using K = FieldKind;
// The order of the rows is the record's layout: a field's offset is the sum of the widths before
// it, and the handles and key components below count positions here. A 7-digit decimal takes (7 +
// 2) / 2 = 4 bytes, so ITM:VALUE starts at 15 + 35 = 50 and ITM:MODEL_NO at 54.
inline constexpr FieldDef kItems[] = {
    {"ITM:ROOM", K::String, 15},   {"ITM:ITEM", K::String, 35},   {"ITM:VALUE", K::Decimal, 7},
    {"ITM:MODEL_NO", K::String, 12}, {"ITM:SER_NO", K::String, 30}, {"ITM:DOP", K::Decimal, 5},
};
// The same 15 characters as ITM:ROOM, so a room's text goes from one buffer to the other uncut.
inline constexpr FieldDef kRooms[] = {{"ROM:ROOM", K::String, 15}};
inline constexpr FieldDef kValuable[] = {
    {"VAL:VALUABLE", K::String, 35},  {"VAL:DOP", K::Decimal, 5},      {"VAL:VALUE", K::Decimal, 7},
    {"VAL:SERIAL_NO", K::String, 30}, {"VAL:INSURED", K::String, 3},   {"VAL:LOCATION", K::String, 20},
};
inline constexpr FieldDef kPapers[] = {
    {"PAP:TITLE", K::String, 35},       {"PAP:LOCATION", K::String, 20}, {"PAP:TYPE_PAPER", K::String, 20},
    {"PAP:VALUE", K::Decimal, 7},       {"PAP:DATE_ACQUIRE", K::Decimal, 5}, {"PAP:PAPER_ID", K::String, 30},
};
// VAL:LOCATION and PAP:LOCATION have this width too; with this one alone widened, setText would
// cut a longer value stored in them.
inline constexpr FieldDef kLocation[] = {{"LOC:LOCATION", K::String, 20}};
inline constexpr FieldDef kPaperType[] = {{"PAT:TYPE_PAPER", K::String, 20}};
// The 9 digits of ZIP take 5 bytes and the 13 of PHONE take 7; BIRTH_DATE is a long, 4 bytes
// whatever its size says.
inline constexpr FieldDef kAddress[] = {
    {"ADD:LAST_NAME", K::String, 17}, {"ADD:FIRST_NAME", K::String, 13}, {"ADD:SPOUSE", K::String, 20},
    {"ADD:STREET", K::String, 25},    {"ADD:CITY", K::String, 22},       {"ADD:STATE", K::String, 2},
    {"ADD:ZIP", K::Decimal, 9},       {"ADD:PHONE", K::Decimal, 13},     {"ADD:BIRTH_DATE", K::Long, 0},
};
// Both fields form the key, whose attributes lack the duplicates bit, so it is the pair that has
// to be unique, not the name alone.
inline constexpr FieldDef kState[] = {{"STA:STATE", K::String, 18}, {"STA:ABBREV", K::String, 2}};
}  // namespace layout_tables

// In the order the start-up opens them.
inline constexpr FileDef kFiles[kFileCount] = {
    {FileId::Items, "ITEMS.DAT", "ITM", "", false, layout_tables::kItems, {"ITM:ITEM_KEY", 0x70, 2, {1, 0}}},
    {FileId::Rooms, "ROOMS.DAT", "ROM", "", false, layout_tables::kRooms, {"ROM:ROOM_KEY", 0x70, 1, {0, 0}}},
    {FileId::Valuable, "VALUABLE.DAT", "VAL", "COMMENTS", true, layout_tables::kValuable,
     {"VAL:VALUABLE_KEY", 0x30, 1, {0, 0}}},
    {FileId::Papers, "PAPERS.DAT", "PAP", "COMMENTS", true, layout_tables::kPapers,
     {"PAP:TITLE_KEY", 0x30, 1, {0, 0}}},
    {FileId::Location, "LOCATION.DAT", "LOC", "COMMENTS", false, layout_tables::kLocation,
     {"LOC:LOCATION_KEY", 0x30, 1, {0, 0}}},
    {FileId::PaperType, "PAPER_T.DAT", "PAT", "COMMENTS", false, layout_tables::kPaperType,
     {"PAT:TYPE_KEY", 0x30, 1, {0, 0}}},
    {FileId::Address, "ADDRESS.DAT", "ADD", "NOTES", true, layout_tables::kAddress,
     {"ADD:NAME_KEY", 0x30, 1, {0, 0}}},
    {FileId::State, "STATE.DAT", "STA", "NOTES", false, layout_tables::kState,
     {"STA:STATE_KEY", 0x20, 2, {0, 1}}},
};

// The enum's value is the index, so the rows of kFiles must keep the order of FileId. Two rows
// swapped would give each file the other's name and fields.
constexpr const FileDef& fileDef(FileId id) { return kFiles[static_cast<int>(id)]; }
constexpr const FieldDef& fieldDef(FieldRef f) { return fileDef(f.file).fields[f.index]; }

// The name of a file beside the data file of `def`: siblingName(items, ".K01") is "ITEMS.K01".
inline std::string siblingName(const FileDef& def, const char* extension) {
  // A name without a dot would be kept whole, since find then gives npos.
  const std::string_view name = def.diskName;
  return std::string(name.substr(0, name.find('.'))) + extension;
}

// Field handles, checked against the tables above so that a handle can never name the wrong field.
namespace ITM {
// Each number is a position in kItems. A field added in the middle of the table moves those after
// it, so their numbers here and the key's component indexes must move too.
inline constexpr FieldRef ROOM{FileId::Items, 0}, ITEM{FileId::Items, 1}, VALUE{FileId::Items, 2},
    MODEL_NO{FileId::Items, 3}, SER_NO{FileId::Items, 4}, DOP{FileId::Items, 5};
}
namespace ROM {
inline constexpr FieldRef ROOM{FileId::Rooms, 0};
}
namespace VAL {
inline constexpr FieldRef VALUABLE{FileId::Valuable, 0}, DOP{FileId::Valuable, 1}, VALUE{FileId::Valuable, 2},
    SERIAL_NO{FileId::Valuable, 3}, INSURED{FileId::Valuable, 4}, LOCATION{FileId::Valuable, 5};
}
namespace PAP {
inline constexpr FieldRef TITLE{FileId::Papers, 0}, LOCATION{FileId::Papers, 1}, TYPE_PAPER{FileId::Papers, 2},
    VALUE{FileId::Papers, 3}, DATE_ACQUIRE{FileId::Papers, 4}, PAPER_ID{FileId::Papers, 5};
}
namespace LOC {
inline constexpr FieldRef LOCATION{FileId::Location, 0};
}
namespace PAT {
inline constexpr FieldRef TYPE_PAPER{FileId::PaperType, 0};
}
namespace ADD {
inline constexpr FieldRef LAST_NAME{FileId::Address, 0}, FIRST_NAME{FileId::Address, 1}, SPOUSE{FileId::Address, 2},
    STREET{FileId::Address, 3}, CITY{FileId::Address, 4}, STATE{FileId::Address, 5}, ZIP{FileId::Address, 6},
    PHONE{FileId::Address, 7}, BIRTH_DATE{FileId::Address, 8};
}
namespace STA {
inline constexpr FieldRef STATE{FileId::State, 0}, ABBREV{FileId::State, 1};
}

// Comparing names catches a shifted table at compile time: a field put ahead of ITM:DOP would
// leave index 5 on ITM:SER_NO, and the build would stop.
static_assert(fieldDef(ITM::DOP).name == "ITM:DOP" && fieldDef(ITM::ITEM).name == "ITM:ITEM");
static_assert(fieldDef(VAL::LOCATION).name == "VAL:LOCATION" && fieldDef(VAL::INSURED).name == "VAL:INSURED");
static_assert(fieldDef(PAP::PAPER_ID).name == "PAP:PAPER_ID" && fieldDef(PAP::VALUE).name == "PAP:VALUE");
static_assert(fieldDef(ADD::BIRTH_DATE).name == "ADD:BIRTH_DATE" && fieldDef(ADD::STATE).name == "ADD:STATE");
static_assert(fieldDef(STA::ABBREV).name == "STA:ABBREV" && fieldDef(ROM::ROOM).name == "ROM:ROOM");
static_assert(fieldDef(LOC::LOCATION).name == "LOC:LOCATION" && fieldDef(PAT::TYPE_PAPER).name == "PAT:TYPE_PAPER");

// For the items, 15 + 35 + 4 + 12 + 30 + 3 = 99 bytes. The first record follows the 85-byte fixed
// header, 6 * 27 bytes for the fields, 19 for the key and 2 * 6 for its components: 278.
static_assert(fileDef(FileId::Items).recordLength() == 99 && fileDef(FileId::Items).firstRecordOffset() == 278);
static_assert(fileDef(FileId::Valuable).recordLength() == 95 && fileDef(FileId::Papers).recordLength() == 112);
static_assert(fileDef(FileId::Address).recordLength() == 115 && fileDef(FileId::Address).firstRecordOffset() == 353);
static_assert(fileDef(FileId::State).definitionsLength() == 85 && fileDef(FileId::Rooms).definitionsLength() == 52);
// The items key is ITEM then ROOM, 35 + 15; the state key is STATE then ABBREV, 18 + 2.
static_assert(fileDef(FileId::Items).keyLength() == 50 && fileDef(FileId::State).keyLength() == 20);

}  // namespace domira
