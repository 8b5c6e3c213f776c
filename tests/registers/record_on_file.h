// A record of a register's file as the engine reads it back by its record number.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "lists/register_fixture.h"

namespace domira::testing {

inline RecordBuffer recordOnFile(Scenario& s, FileId file, uint32_t recordNumber) {
  RecordFile& f = s.t.ctx.file(file);
  f.getByNumber(recordNumber);
  EXPECT_EQ(f.errorCode(), 0) << f.errorText();
  return f.buffer();
}

}  // namespace domira::testing
