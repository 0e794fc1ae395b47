/*
 * Checks that a new thread starts with last error 0 and cannot change its creator's value.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

namespace {

TEST(LastError, IsPerThread) {
  SetLastError(ERROR_MORE_DATA);
  // Starts nonzero, so the 0 must come from the thread.
  DWORD other = 1;
  std::thread([&] {
    other = GetLastError();
    SetLastError(ERROR_ACCESS_DENIED);
  }).join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
}

}  // namespace
