// What every fuzz target gives besides LLVMFuzzerTestOneInput: the inputs it starts from,
// well-formed ones that reach deep into its parser. libFuzzer (the clang build, fuzz/run)
// mutates them with coverage; the normal build replays them with mutations of its own
// (fuzz_replay.cpp), so that ctest runs every target for a moment on every compiler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

std::vector<std::string> fuzzSeeds();

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
