// Exploration over damaged copies of a filled data directory: each file of each kind
// (data, key, memo) flipped, cut short, with a 4 KB page zeroed or junk appended, and the
// real start-up run over the copy. It must not crash or hang, and it either refuses with
// a stop prompt that says why, or opens every file with a register that lists every live
// record of its data file (checked against the files themselves). Each copy's seed is
// printed when it fails.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "context/program_context.h"
#include "context/program_end.h"
#include "shell/startup.h"
#include "testing/test_context.h"

namespace domira::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The window text of the stop prompt on the screen, or nothing.
std::string promptOn(const CellScreen& s) {
  std::string message;
  for (int row = 1; row <= kScreenRows; ++row) {
    const std::string bytes = s.rowBytes(row);
    const size_t left = bytes.find('\xBA'), right = bytes.rfind('\xBA');
    if (left == std::string::npos || left == right) continue;
    std::string line = bytes.substr(left + 1, right - left - 1);
    line.erase(0, std::min(line.find_first_not_of(' '), line.size()));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.empty() || line.starts_with("Press Esc")) continue;
    message += (message.empty() ? "" : " ") + line;
  }
  return message;
}

// A directory whose registers all hold records, deleted places and memos, and free memo
// slots: its files, by name.
std::map<std::string, Bytes> filledDirectory() {
  TestProgram program;
  program.openFiles();
  ProgramContext& ctx = program.ctx;
  for (FileId id : {FileId::Items, FileId::Valuable, FileId::Address, FileId::Rooms, FileId::State}) {
    RecordFile& f = ctx.file(id);
    const FileDef& def = fileDef(id);
    for (int i = 0; i < (id == FileId::Items ? 120 : 24); ++i) {
      f.clearBlank();
      for (int c = 0; c < def.key.componentCount; ++c)
        f.buffer().setText(FieldRef{id, def.key.components[c]}, "REC " + std::to_string(i * 7919 % 1000));
      if (def.hasMemo) f.buffer().setMemo(i % 3 ? "MEMO " + std::to_string(i) : "");
      f.add();
      if (i % 5 == 2) f.remove();
    }
  }
  for (const FileDef& def : kFiles) ctx.file(def.id).close();
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::directory_iterator(program.dir.path())) files[entry.path().filename().string()] = fileBytes(entry.path());
  return files;
}

TEST(DamagedDirectories, NoCrashNoHangAndEitherARefusalOrEveryRecord) {
  const std::map<std::string, Bytes> clean = filledDirectory();
  const char* const kinds[] = {".DAT", ".K01", ".MEM"};
  std::vector<std::string> names[3];
  for (const auto& [name, bytes] : clean)
    for (int k = 0; k < 3; ++k)
      if (name.ends_with(kinds[k])) names[k].push_back(name);
  int refused = 0, opened = 0;
  // Each kind of file with each damage, 32 times over, the file and the bytes chosen by
  // the seed.
  for (uint32_t seed = 1; seed <= 384; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::vector<std::string>& ofKind = names[seed % 3];
    const std::string victim = ofKind[random() % ofKind.size()];
    const int kind = static_cast<int>(seed / 3 % 4);
    std::map<std::string, Bytes> files = clean;
    Bytes& b = files[victim];
    switch (kind) {
      case 0:  // a few bytes flipped
        for (int i = 0; i < 1 + static_cast<int>(random() % 6); ++i) b[random() % b.size()] ^= static_cast<uint8_t>(1 + random() % 255);
        break;
      case 1:  // cut short
        b.resize(random() % b.size());
        break;
      case 2: {  // a 4 KB page zeroed
        const size_t page = (random() % ((b.size() + 4095) / 4096)) * 4096;
        std::fill(b.begin() + static_cast<long>(page), b.begin() + static_cast<long>(std::min(b.size(), page + 4096)), 0);
        break;
      }
      default:  // junk appended
        for (int i = 0; i < 1 + static_cast<int>(random() % 300); ++i) b.push_back(static_cast<uint8_t>(random()));
    }
    SCOPED_TRACE(victim + " damage " + std::to_string(kind));

    TestProgram program;
    for (const auto& [name, bytes] : files) writeFileBytes(program.dir.path() / name, bytes);
    std::string refusal;
    int prompts = 0;
    program.console.beforeKey = [&] {
      const std::string message = promptOn(program.ctx.screen);
      // A notice is answered with Enter, a refusal (shown again for ever) with Esc.
      const bool refusing = message.starts_with("'Cannot") || ++prompts > 16;
      if (refusing) refusal = message;
      program.console.type(refusing ? Key::Esc : Key::Enter);
    };
    try {
      program.openFiles();
    } catch (const ProgramQuit&) {
      ++refused;
      EXPECT_GT(refusal.size(), std::string("'Cannot Open ").size()) << refusal;
      continue;
    }
    ++opened;
    for (const FileDef& def : kFiles) {
      RecordFile& f = program.ctx.file(def.id);
      EXPECT_EQ(f.consistencyProblems(), "") << def.diskName;
    }
  }
  EXPECT_GT(opened, 0);
  std::printf("damaged copies: %d opened, %d refused\n", opened, refused);
}

}  // namespace
}  // namespace domira::testing
