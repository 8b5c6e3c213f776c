// Under libFuzzer: `TARGET --make-seeds DIR` writes the target's seeds and ends, so that
// fuzz/run starts each target from well-formed inputs.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_target.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i + 1 < *argc; ++i) {
    if (std::strcmp((*argv)[i], "--make-seeds") != 0) continue;
    const std::filesystem::path dir = (*argv)[i + 1];
    std::filesystem::create_directories(dir);
    const std::vector<std::string> seeds = fuzzSeeds();
    for (size_t n = 0; n < seeds.size(); ++n)
      std::ofstream(dir / ("seed-" + std::to_string(n)), std::ios::binary) << seeds[n];
    std::exit(0);
  }
  return 0;
}
