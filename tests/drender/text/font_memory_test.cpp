// The font memory limit: the machine that "OpMachine" names, matched whole, and its "FontMemorySize".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "qvtest.h"
#include "read_file.h"
#include "text/font_memory.h"

using qv::render::FontMemoryLimit;

namespace {

// Checks which size FontMemoryLimit picks for a machine name, first from machine tables built by
// hand and then from those loaded out of a model file. Pair and Machine zero their structs before
// Put fills the fixed arrays; Put copies at most N - 1 bytes and adds no terminator, so it relies
// on that zeroing.
template <size_t N>
void Put(char (&field)[N], const char *text) {
  std::memcpy(field, text, std::min(std::strlen(text), N - 1));
}

// The entry points into the caller's vector, so the pairs must outlive it and must not be resized
// while it is in use.
MachineInfoEntry Machine(const char *name, std::vector<MachineInfoPair> &pairs) {
  MachineInfoEntry e{};
  Put(e.szName, name);
  e.nPairCount = static_cast<LONG>(pairs.size());
  e.pPairs = pairs.data();
  return e;
}

MachineInfoPair Pair(const char *key, const char *value) {
  MachineInfoPair p{};
  Put(p.szKey, key);
  Put(p.szValue, value);
  return p;
}

}  // namespace

TEST(FontMemoryLimit, WholeMachineNamesAndTheLastSizeWins) {
  // The second key differs in case and has a suffix but still counts, so 3000 replaces 1000.
  std::vector<MachineInfoPair> a = {Pair("FontMemorySize", "1000"), Pair("fontmemorysize2", "3000")};
  std::vector<MachineInfoPair> b = {Pair("FontMemorySize", "500000")};
  std::vector<MachineInfoPair> c = {Pair("EncryptionKey", "K"), Pair("FontMemory", "9")};
  // RXT410 stands before RXT41, so a match on the beginning of the name would answer 3000 for
  // "rxt41". The zeroed last entry is counted too, which gives the empty machine name an entry
  // with an equal name to meet.
  std::vector<MachineInfoEntry> machines = {Machine("RXT410", a), Machine("RXT41", b), Machine("RXT", c), {}};
  ModelInfo model{};
  model.pMachineInfo = machines.data();
  model.nMachineInfoCount = static_cast<LONG>(machines.size());
  struct Case {
    const char *machine;
    DWORD limit;
  };
  const Case cases[] = {
      {"RXT410", 3000},  // every FontMemorySize* key, the last wins
      {"rxt41", 500000},  // not the longer name it begins
      {"RXT", 0},        // "FontMemory" alone is no size
      {"RXT4100", 0},
      {"", 0},           // no machine chosen names none
  };
  for (const Case &c : cases) EXPECT_EQ(FontMemoryLimit(&model, c.machine), c.limit) << c.machine;
  EXPECT_EQ(FontMemoryLimit(nullptr, "RXT410"), 0u);
}

TEST(FontMemoryLimit, TheDemoModelsMachine) {
  std::vector<char> bytes = qvtest::read_file<std::vector<char>>(qvtest::driver_dir() / "QVPDRJ1D.VMD");
  ASSERT_FALSE(bytes.empty());
  VmdFile *file = VmdOpenMemory(std::span(reinterpret_cast<const std::byte *>(bytes.data()), bytes.size()));
  ASSERT_NE(file, nullptr);
  ModelInfo model{};
  VmdLoadMachineInfo(file, &model);
  EXPECT_EQ(FontMemoryLimit(&model, "RXT410"), 2097152u);
  // The pairs of each entry are freed before the array that holds the pointers to them.
  for (LONG i = 0; i < model.nMachineInfoCount; ++i) std::free(model.pMachineInfo[i].pPairs);
  std::free(model.pMachineInfo);
  VmdCloseFile(file);
}
