// The loop every fuzz driver runs: the files named on the command line (a corpus or a crash to
// replay), then each seed, then --runs mutations of seeds drawn by a generator started from --seed.
//   q_fuzz_... [--runs N] [--seed S] [file...]
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using FuzzBytes = std::vector<uint8_t>;

template <class Mutate, class ReadOne>
int RunFuzzDriver(int argc, char** argv, const std::vector<FuzzBytes>& seeds, Mutate mutate, ReadOne readOne) {
  long nRuns = 2000;
  unsigned nSeed = 1;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) nRuns = std::atol(argv[++i]);
    else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) nSeed = static_cast<unsigned>(std::atol(argv[++i]));
    else files.emplace_back(argv[i]);
  }
  for (const std::string& name : files) {
    std::ifstream in(name, std::ios::binary);
    readOne(FuzzBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  for (const FuzzBytes& seed : seeds) readOne(seed);
  if (seeds.empty()) return 0;
  std::mt19937 rng(nSeed);
  for (long run = 0; run < nRuns; ++run) {
    FuzzBytes input = seeds[rng() % seeds.size()];
    mutate(input, rng);
    readOne(input);
  }
  std::printf("%zu seeds and %ld mutated inputs read\n", seeds.size(), nRuns);
  return 0;
}
