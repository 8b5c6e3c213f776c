/*
 * Gives each test a program of its own in a temporary directory. The context is declared after the
 * directory and devices it is built from, so it is made last and destroyed first, and the
 * directory is deleted only after that.
 */
#include "testing/test_context.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/startup.h"

namespace domira::testing {

std::string contentsOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TempDirectory::TempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "domira-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so it needs a writable string, which
  // then holds the real path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
  path_ = pattern;
}

TempDirectory::~TempDirectory() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

TestProgram::TestProgram(FileIo* io, PrinterDevice* device)
    : ctx(Platform{console, clock, device ? *device : printer, io}, dir.path()) {
  ctx.screens.onKeylessLoop = [] { throw KeylessLoop(); };
}

TestProgram::~TestProgram() {
  for (const FileDef& def : kFiles) ctx.file(def.id).close();
}

void TestProgram::openFiles() { G_OPENFILES(ctx); }

// Only ScriptEnded is caught: a KeylessLoop passes through to the test, so an endless loop is not
// taken for a script that ran out of keys.
bool TestProgram::run(const std::function<void(ProgramContext&)>& procedure) {
  try {
    procedure(ctx);
    return true;
  } catch (const ScriptEnded&) {
    return false;
  }
}

}  // namespace domira::testing
