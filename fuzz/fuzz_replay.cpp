// The driver of a fuzz target in the normal build: runs the target's seeds, the files
// named on the command line, and then mutations of the seeds (flipped bits, bytes
// inserted, replaced or dropped, a cut, two seeds spliced) drawn from a seeded generator,
// so a failing run is repeated exactly by its seed, which is printed first.
//
//   TARGET [--runs N] [--seed S] [FILE...]   replay and mutate (N mutations, 2000 default)
//   TARGET --make-seeds DIR                  write the seeds, for libFuzzer to start from
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz_target.h"

namespace {

void run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

std::string mutated(const std::vector<std::string>& seeds, std::mt19937_64& random) {
  std::string s = seeds[random() % seeds.size()];
  const int changes = 1 + static_cast<int>(random() % 8);
  for (int k = 0; k < changes; ++k) {
    const size_t at = s.empty() ? 0 : random() % s.size();
    switch (random() % 6) {
      case 0:
        if (!s.empty()) s[at] = static_cast<char>(s[at] ^ (1 << (random() % 8)));
        break;
      case 1: s.insert(s.begin() + static_cast<long>(at), static_cast<char>(random())); break;
      case 2:
        if (!s.empty()) s[at] = static_cast<char>(random());
        break;
      case 3:
        if (!s.empty()) s.erase(at, 1 + random() % 16);
        break;
      case 4: s.resize(at); break;
      case 5: {
        const std::string& other = seeds[random() % seeds.size()];
        if (!other.empty()) s.insert(at, other.substr(random() % other.size(), 1 + random() % 64));
        break;
      }
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> seeds = fuzzSeeds();
  long runs = 2000;
  unsigned long seed = std::random_device{}();
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--make-seeds" && i + 1 < argc) {
      const std::filesystem::path dir = argv[++i];
      std::filesystem::create_directories(dir);
      for (size_t n = 0; n < seeds.size(); ++n)
        std::ofstream(dir / ("seed-" + std::to_string(n)), std::ios::binary) << seeds[n];
      return 0;
    }
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::atol(argv[++i]);
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = std::strtoul(argv[++i], nullptr, 10);
    } else {
      files.push_back(arg);
    }
  }
  std::printf("%s: %zu seeds, %ld mutations, --seed %lu\n", argv[0], seeds.size(), runs, seed);
  std::fflush(stdout);
  for (const std::string& s : seeds) run(s);
  for (const std::string& name : files) {
    std::ifstream in(name, std::ios::binary);
    run(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  std::mt19937_64 random(seed);
  for (long n = 0; n < runs && !seeds.empty(); ++n) run(mutated(seeds, random));
  return 0;
}
