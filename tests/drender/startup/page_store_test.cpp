// Page stores in memory and in a temporary file, and the page index over them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "page_store.h"
#include "qv/paths.h"

using namespace qv::render;

namespace {

// Lets a test leave early on a failed ASSERT and still free its stores, which for the file kind
// also deletes the temporary file.
struct StoreDeleter {
  void operator()(PageStore *s) const { FreePageStore(s); }
};
using Store = std::unique_ptr<PageStore, StoreDeleter>;

Store Memory() { return Store(CreatePageStore(0, kPageStoreMemory)); }
Store File(DWORD job) { return Store(CreatePageStore(job, kPageStoreFile)); }

std::vector<BYTE> Pattern(size_t n, BYTE seed) {
  std::vector<BYTE> v(n);
  // 31 is odd, so 256 consecutive bytes are all different and a shifted or swapped piece shows up
  // in a comparison.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>(seed + i * 31);
  return v;
}

std::vector<BYTE> ReadAll(PageStore *s) {
  std::vector<BYTE> out(s->used);
  DWORD got = 0;
  // A read of an empty store fails, so that case skips the read and returns an empty vector.
  // Cutting the result to got makes a short read show as a wrong length.
  if (s->used) {
    EXPECT_TRUE(ReadPageStore(s, 0, out.data(), s->used, &got));
  }
  out.resize(got);
  return out;
}

std::string Narrow(const WCHAR *w) {
  std::string s;
  for (; *w; ++w) s += static_cast<char>(*w);
  return s;
}

}  // namespace

TEST(PageStore, MemoryWritesAcrossBlocksGrowTheStore) {
  Store s = Memory();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->blockCount, 1);
  BYTE one = 0x11, two[2] = {0x21, 0x22};
  // The last byte of the first 65536-byte block: the write ends exactly on the boundary and must
  // not add a block.
  ASSERT_TRUE(WritePageStore(s.get(), 65535, &one, 1));
  EXPECT_EQ(s->blockCount, 1);
  // Two bytes from 65535 straddle the boundary, one in each block, and the used length becomes
  // 65535 + 2 = 65537.
  ASSERT_TRUE(WritePageStore(s.get(), 65535, two, 2));
  EXPECT_EQ(s->blockCount, 2);
  EXPECT_EQ(s->used, 65537u);
  EXPECT_EQ(s->blocks[0][65535], 0x21);
  EXPECT_EQ(s->blocks[1][0], 0x22);

  Store far = Memory();
  std::vector<BYTE> ten = Pattern(10, 1);
  // The write ends at 200010, which needs four blocks: 4 x 65536 = 262144.
  ASSERT_TRUE(WritePageStore(far.get(), 200000, ten.data(), 10));
  EXPECT_EQ(far->capacity, 262144u);
  std::vector<BYTE> back(20);
  DWORD got = 0;
  // Ten bytes before the written data and ten of it. The gap that was never written counts as used
  // and reads as zeros.
  ASSERT_TRUE(ReadPageStore(far.get(), 199990, back.data(), 20, &got));
  EXPECT_EQ(got, 20u);
  EXPECT_EQ(std::vector<BYTE>(back.begin(), back.begin() + 10), std::vector<BYTE>(10, 0));
  EXPECT_EQ(std::vector<BYTE>(back.begin() + 10, back.end()), ten);
}

TEST(PageStore, UsedLengthRulesForBothKinds) {
  for (WORD kind : {kPageStoreMemory, kPageStoreFile}) {
    Store s(CreatePageStore(7, kind));
    ASSERT_TRUE(s) << kind;
    std::vector<BYTE> hundred = Pattern(100, 3), ten = Pattern(10, 9);
    ASSERT_TRUE(WritePageStore(s.get(), 0, hundred.data(), 100));
    ASSERT_TRUE(WritePageStore(s.get(), 0, ten.data(), 10));
    EXPECT_EQ(s->used, 100u) << kind;  // a write inside the used part leaves it
    std::vector<BYTE> buf(200);
    DWORD got = 0;
    // A read that starts inside the used part succeeds with what is there, here 100 - 95 = 5
    // bytes. One that starts at 100 finds nothing and fails.
    ASSERT_TRUE(ReadPageStore(s.get(), 95, buf.data(), 200, &got));
    EXPECT_EQ(got, 5u) << kind;  // never past the used length
    EXPECT_FALSE(ReadPageStore(s.get(), 100, buf.data(), 1, &got));
    EXPECT_FALSE(ReadPageStore(s.get(), 0, buf.data(), 0, &got));
    EXPECT_FALSE(WritePageStore(s.get(), 0, nullptr, 5));
    EXPECT_FALSE(WritePageStore(s.get(), 0, ten.data(), 0));
    ResetPageStore(s.get(), TRUE);
    // The old bytes may still exist in the block or file, but with used at 0 they can no longer be
    // read.
    EXPECT_EQ(s->used, 0u);
    EXPECT_FALSE(ReadPageStore(s.get(), 0, buf.data(), 1, &got)) << kind;
    ASSERT_TRUE(WritePageStore(s.get(), 0, ten.data(), 10));  // reused after the reset
    EXPECT_EQ(ReadAll(s.get()), ten);
  }
  EXPECT_FALSE(WritePageStore(nullptr, 0, "x", 1));
  ResetPageStore(nullptr, FALSE);
}

TEST(PageStore, TemporaryFilesCarryTheJobNumberAndAreNeverShared) {
  Store a = File(0x1234567);
  Store b = File(0x1234567);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  std::string name = std::filesystem::path(*qv::host_path(a->fileName)).filename().string();
  // The name takes the low six hex digits of the job number, so 0x1234567 gives 234567 and 0x2A is
  // padded to 00002a. A result of 0 from rfind means the name starts with this text.
  EXPECT_EQ(name.rfind("kp234567-", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
  // Both stores have the same job number, so the part after the dash has to tell them apart.
  EXPECT_STRNE(Narrow(a->fileName).c_str(), Narrow(b->fileName).c_str());
  Store small = File(0x2A);
  ASSERT_TRUE(small);
  EXPECT_EQ(std::filesystem::path(*qv::host_path(small->fileName)).filename().string().rfind("kp00002a-", 0), 0u);

  // Copied before the reset, because fileName belongs to the store that is about to be freed.
  std::string host = *qv::host_path(a->fileName);
  EXPECT_TRUE(std::filesystem::exists(host));
  a.reset();  // released: closed and deleted
  EXPECT_FALSE(std::filesystem::exists(host));
}

TEST(PageStore, APlantedFileIsNotTakenOver) {
  WCHAR name[MAX_PATH];
  // Called only to learn which folder the stores use. The folder may not exist yet, so it is
  // created below.
  ASSERT_TRUE(MakePageStoreFileName(5, name));
  std::string folder = std::filesystem::path(*qv::host_path(name)).parent_path().string();
  std::filesystem::create_directories(folder);
  // Another user's file of the old predictable name stays as it is.
  std::string planted = folder + "/kp000005.tmp";
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // store for the same job is created.
  std::ofstream(planted) << "planted";
  Store s = File(5);
  ASSERT_TRUE(s);
  BYTE b = 1;
  ASSERT_TRUE(WritePageStore(s.get(), 0, &b, 1));
  std::ifstream in(planted);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "planted");
}

TEST(PageStore, CopiesMoveChunksAndStopAtTheUsedLength) {
  Store source = Memory(), target = File(9);
  // 150000 bytes cover two full blocks and 18928 bytes of a third, so the copy crosses block
  // boundaries on its way from memory to file.
  std::vector<BYTE> data = Pattern(150000, 5);
  ASSERT_TRUE(WritePageStore(source.get(), 0, data.data(), 150000));
  ASSERT_TRUE(CopyPageStoreRange(source.get(), 0, target.get(), 0, 150000));
  EXPECT_EQ(ReadAll(target.get()), data);
  Store again = Memory();
  // A range that runs past the end fails, yet the 50000 bytes that were there stay in the target.
  // The caller must not take FALSE to mean that nothing was written.
  EXPECT_FALSE(CopyPageStoreRange(source.get(), 100000, again.get(), 0, 60000));  // 50000 there, then the end
  EXPECT_EQ(again->used, 50000u);
  EXPECT_FALSE(CopyPageStoreRange(source.get(), 150000, again.get(), 0, 1));
  EXPECT_FALSE(CopyPageStoreRange(nullptr, 0, again.get(), 0, 1));
}

TEST(PageIndex, RecordsPointIntoTheStoreTheyWereCopiedTo) {
  Store page = Memory(), job = File(3);
  std::vector<BYTE> header = Pattern(40, 1), body = Pattern(300, 2);
  // These 40 bytes already in the job store make the copied page start at offset 40, so a record
  // still pointing at offset 0 would be noticed.
  ASSERT_TRUE(WritePageStore(job.get(), 0, header.data(), 40));
  ASSERT_TRUE(WritePageStore(page.get(), 0, body.data(), 300));
  BYTE settings[kPageSettingsSize];
  std::memset(settings, 0x5A, sizeof settings);
  PageRecord record;
  InitPageRecord(&record, 1, page.get(), settings);
  EXPECT_EQ(record.length, 300);
  EXPECT_EQ(record.settings[519], 0x5A);

  // With a target store the page's bytes are appended to it and the new record refers to that copy
  // instead of the page store.
  PageRecord *list = AppendPageRecord(nullptr, 0, &record, job.get(), 1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[0].store, job.get());
  EXPECT_EQ(list[0].offset, 40);
  // A missing list is accepted only with a count of 0, and a missing record is refused. The
  // refused call leaves list intact, as it is used again below.
  EXPECT_EQ(AppendPageRecord(nullptr, 3, &record, nullptr, 1), nullptr);
  EXPECT_EQ(AppendPageRecord(list, 1, nullptr, nullptr, 1), nullptr);

  // Growing the list may move it, so from here on only the returned pointer is used.
  PageRecord *longer = AppendPageRecord(list, 1, &record, nullptr, 2);  // no copy: the page store itself
  ASSERT_NE(longer, nullptr);
  EXPECT_EQ(longer[1].store, page.get());
  EXPECT_EQ(longer[1].pageNumber, 2u);
  EXPECT_EQ(longer[0].offset, 40);
  std::vector<BYTE> back(300);
  DWORD got = 0;
  ASSERT_TRUE(ReadPageStore(job.get(), 40, back.data(), 300, &got));
  EXPECT_EQ(back, body);
  // One free releases the whole array. The records merely point at the stores, which their Store
  // holders free.
  std::free(longer);
}
