// A household with something in every register for the tests that print all the
// reports: sixty items (two pages of the home inventory), a few valuables, papers and
// addresses, with names that need code page 437's accented letters.
#pragma once

namespace domira {
class ProgramContext;
}

namespace domira::testing {

void fillSampleHousehold(ProgramContext& ctx);

}  // namespace domira::testing
