// QueryFunctionTblPtr as the graphics entry stub calls it: the count first, then the records.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "render_fixture.h"

namespace {

using Query = ULONG(WINAPI *)(DRVFN *, ULONG);

class FunctionTableTest : public rtest::RenderFixture {
 protected:
  // The cast goes through void * because GetProcAddress returns a FARPROC, a function pointer type
  // unrelated to Query.
  Query query() {
    return reinterpret_cast<Query>(reinterpret_cast<void *>(GetProcAddress(core(), "QueryFunctionTblPtr")));
  }
};

}  // namespace

TEST_F(FunctionTableTest, CountsAndBufferSizes) {
  EXPECT_EQ(query()(nullptr, 0), 32u);

  // One record short of the 32 needed. The 0xAB fill makes even a partial copy visible, since the
  // refusal must leave the buffer alone.
  std::vector<DRVFN> small(31);
  std::memset(small.data(), 0xAB, small.size() * sizeof(DRVFN));
  // Cleared first, so the code read below can only come from the refused call.
  SetLastError(0);
  EXPECT_EQ(query()(small.data(), 31), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_DRIVER_LEVEL));
  for (const DRVFN &f : small) EXPECT_EQ(f.iFunc, 0xABABABABu);  // untouched

  std::vector<DRVFN> large(100);
  std::memset(large.data(), 0xCD, large.size() * sizeof(DRVFN));
  EXPECT_EQ(query()(large.data(), 100), 32u);
  EXPECT_EQ(large[32].iFunc, 0xCDCDCDCDu);  // only 32 records copied
  EXPECT_EQ(large[31].iFunc, static_cast<ULONG>(INDEX_DrvEscape));
}

TEST_F(FunctionTableTest, IndicesAreUniqueInTheFixedOrderWithZeroPadding) {
  std::vector<DRVFN> fns(32);
  ASSERT_EQ(query()(fns.data(), 32), 32u);
  // The order counts as well as the set: record i must carry expected[i], so record 2 is index 7.
  const ULONG expected[32] = {8, 0, 7, 1, 2, 3, 4, 18, 20, 19, 68, 69, 23, 37, 12, 17,
                              15, 16, 31, 14, 35, 33, 32, 34, 57, 58, 26, 27, 28, 43, 49, 24};
  std::set<ULONG> seen;
  for (size_t i = 0; i < fns.size(); ++i) {
    EXPECT_EQ(fns[i].iFunc, expected[i]) << "record " << i;
    EXPECT_NE(fns[i].pfn, nullptr) << "record " << i;
    // In a 64-bit build iFunc fills bytes 0 to 3 and the pointer starts at byte 8, so bytes 4 to 7
    // belong to no field and have to be read by offset.
    DWORD padding = 0xFFFFFFFF;
    std::memcpy(&padding, reinterpret_cast<const BYTE *>(&fns[i]) + 4, 4);
    EXPECT_EQ(padding, 0u) << "record " << i;
    seen.insert(fns[i].iFunc);
  }
  // A set drops duplicates, so 32 members means 32 different indices.
  EXPECT_EQ(seen.size(), 32u);
}

TEST_F(FunctionTableTest, SetChildInfoDoesNothing) {
  using SetChildInfo = ULONG(WINAPI *)();
  auto f = reinterpret_cast<SetChildInfo>(reinterpret_cast<void *>(GetProcAddress(core(), "SetChildInfo")));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f(), 0u);
  entry<PFN_DrvDisableDriver>(INDEX_DrvDisableDriver)();  // an empty function
}
