// What the program loads at every start: none of the libraries that only a PDF, a backup,
// a workbook, a picture, an attachment's checksum or the full-screen program's terminal
// needs (they are loaded when first called), nor a shared C++ runtime.
#include <gtest/gtest.h>

#include "cli/run_domira.h"
#include "testing/test_context.h"

namespace domira::testing {
namespace {

TEST(LoadedLibraries, AStartLoadsNoneOfThoseOnlySomeRunsNeed) {
  TempDirectory dir;
  // The dynamic loader lists what a start of the program loads, and runs nothing.
  const Ran ran = runDomira({"--version"}, dir.path(), {"LD_TRACE_LOADED_OBJECTS=1"});
  ASSERT_EQ(ran.exitCode, 0);
  ASSERT_NE(ran.out.find("libc.so"), std::string::npos) << ran.out;
  for (const char* library : {"libcairo", "libfontconfig", "libfreetype", "libX11", "libpoppler",
                              "libarchive", "libxml2", "libicu", "libxlsxwriter", "libcrypto", "libheif", "libde265",
                              "libx265", "libjpeg", "libpng", "libchafa", "libglib", "libnettle", "libtinfo"})
    EXPECT_EQ(ran.out.find(library), std::string::npos) << library << " in\n" << ran.out;
#ifdef DOMIRA_RUNTIME_IN_PROGRAM
  EXPECT_EQ(ran.out.find("libstdc++"), std::string::npos) << ran.out;
#endif
}

}  // namespace
}  // namespace domira::testing
