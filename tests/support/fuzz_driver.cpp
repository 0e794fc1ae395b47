// Stand-in for libFuzzer where the compiler has none: runs every file of the corpus folders given, then a
// fixed number of inputs made by mutating them with a fixed seed, so a run is repeatable.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "read_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv) {
  long runs = 2000;
  std::vector<std::vector<uint8_t>> corpus;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0) {
      runs = std::atol(argv[i] + 7);
      continue;
    }
    std::filesystem::path p(argv[i]);
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(p)) {
      for (auto &e : std::filesystem::recursive_directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
    } else {
      files.push_back(p);
    }
    for (auto &f : files) corpus.push_back(qvtest::read_file<std::vector<uint8_t>>(f));
  }
  for (auto &c : corpus) LLVMFuzzerTestOneInput(c.data(), c.size());
  std::mt19937_64 rng(1);
  for (long r = 0; r < runs; ++r) {
    std::vector<uint8_t> in;
    if (!corpus.empty() && rng() % 4 != 0) in = corpus[rng() % corpus.size()];
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      switch (rng() % 5) {
        case 0:
          if (!in.empty()) in[rng() % in.size()] = static_cast<uint8_t>(rng());
          break;
        case 1:
          in.insert(in.begin() + (in.empty() ? 0 : rng() % in.size()), static_cast<uint8_t>(rng()));
          break;
        case 2:
          if (!in.empty()) in.erase(in.begin() + rng() % in.size());
          break;
        case 3:
          if (!in.empty()) in.resize(rng() % in.size());
          break;
        default: {
          size_t n = rng() % 64;
          for (size_t k = 0; k < n; ++k) in.push_back(static_cast<uint8_t>(rng()));
        }
      }
    }
    // Copy to an exact-size heap block so the sanitizers see reads past its end.
    auto *buf = static_cast<uint8_t *>(std::malloc(in.size() ? in.size() : 1));
    if (!in.empty()) std::memcpy(buf, in.data(), in.size());
    LLVMFuzzerTestOneInput(buf, in.size());
    std::free(buf);
  }
  std::printf("fuzz: %zu corpus inputs, %ld generated inputs, no crash\n", corpus.size(), runs);
  return 0;
}
