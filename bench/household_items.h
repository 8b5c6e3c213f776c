// Fills ITEMS.DAT with `count` household items for the benchmarks, added out of key order
// as a household adds them. Exits with code 2 when a record cannot be added.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "data/layouts.h"
#include "files/record_file.h"

namespace domira {

// Item `i` of `count` into `r`.
inline void householdItem(RecordBuffer& r, uint32_t i, uint32_t count) {
  static const char* const kRooms[] = {"KITCHEN", "LIVING ROOM", "BEDROOM", "GARAGE", "BASEMENT", "ATTIC", "STUDY"};
  const uint32_t n = static_cast<uint32_t>((uint64_t{i} * 7919u) % count);
  char item[36];
  std::snprintf(item, sizeof item, "ITEM %09u", n);
  r.clearBlank();
  r.setText(ITM::ROOM, kRooms[n % 7]);
  r.setText(ITM::ITEM, item);
  r.setText(ITM::MODEL_NO, "MODEL-1");
  r.setText(ITM::SER_NO, "SERIAL-0000000001");
  r.setNumber(ITM::VALUE, n % 100000);
  r.setNumber(ITM::DOP, 1289);
}

inline void addHouseholdItems(RecordFile& items, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    householdItem(items.buffer(), i, count);
    items.add();
    if (!items.errorText().empty()) {
      std::fprintf(stderr, "fill: %s\n", items.errorText().c_str());
      std::exit(2);
    }
  }
}

}  // namespace domira
