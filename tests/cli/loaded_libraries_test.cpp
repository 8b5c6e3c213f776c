// What the program loads at every start: none of the libraries that only a PDF, a backup
// or a workbook needs (they are loaded when one is made).
#include <gtest/gtest.h>

#include "cli/run_domira.h"
#include "testing/test_context.h"

namespace domira::testing {
namespace {

TEST(LoadedLibraries, AStartLoadsNoneOfThoseOnlyAPdfABackupOrAWorkbookNeeds) {
  TempDirectory dir;
  // The dynamic loader lists what a start of the program loads, and runs nothing.
  const Ran ran = runDomira({"--version"}, dir.path(), {"LD_TRACE_LOADED_OBJECTS=1"});
  ASSERT_EQ(ran.exitCode, 0);
  ASSERT_NE(ran.out.find("libc.so"), std::string::npos) << ran.out;
  for (const char* library : {"libcairo", "libfontconfig", "libfreetype", "libX11", "libpoppler",
                              "libarchive", "libxml2", "libicu", "libxlsxwriter", "libcrypto"})
    EXPECT_EQ(ran.out.find(library), std::string::npos) << library << " in\n" << ran.out;
}

}  // namespace
}  // namespace domira::testing
