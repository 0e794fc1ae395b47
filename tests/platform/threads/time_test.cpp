/*
 * Checks conversion between calendar fields and FILETIME counts, then compares the system's live
 * clocks with one another. Fixed cases demand exact counts; live readings are taken moments apart,
 * so they are checked by order and tolerance.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

namespace {

// The cast comes before the shift because shifting a 32-bit value by 32 is undefined.
ULONGLONG units(const FILETIME &ft) { return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

TEST(Time, SystemTimeAndFileTimeConvertBothWays) {
  struct Case {
    SYSTEMTIME st;  // wDayOfWeek as FileTimeToSystemTime reports it
    // Counts of 100 ns since 1601: 1970 begins 11,644,473,600 seconds later, times 10,000,000
    // gives 116444736000000000.
    ULONGLONG ft;
  } cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ULL},
      {{2000, 2, 2, 29, 23, 59, 59, 999}, 125963423999990000ULL},
      {{2024, 12, 2, 31, 12, 0, 0, 500}, 133801200005000000ULL},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.st.wYear);
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&k.st, &ft));
    EXPECT_EQ(units(ft), k.ft);
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, k.st.wYear);
    EXPECT_EQ(back.wMonth, k.st.wMonth);
    EXPECT_EQ(back.wDay, k.st.wDay);
    EXPECT_EQ(back.wDayOfWeek, k.st.wDayOfWeek);
    EXPECT_EQ(back.wHour, k.st.wHour);
    EXPECT_EQ(back.wMinute, k.st.wMinute);
    EXPECT_EQ(back.wSecond, k.st.wSecond);
    EXPECT_EQ(back.wMilliseconds, k.st.wMilliseconds);
  }
  // Each entry breaks one rule: 1900 is no leap year, month 13, April 31, hour 24, and a year
  // before 1601.
  const SYSTEMTIME invalid[] = {{1900, 2, 0, 29, 0, 0, 0, 0}, {2023, 13, 0, 1, 0, 0, 0, 0},
                                {2023, 4, 0, 31, 0, 0, 0, 0}, {2023, 1, 0, 1, 24, 0, 0, 0},
                                {1600, 12, 0, 31, 0, 0, 0, 0}};
  for (const auto &st : invalid) {
    FILETIME ft;
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
}

TEST(Time, ClocksAgreeAndMove) {
  SYSTEMTIME st;
  GetSystemTime(&st);
  FILETIME from_st, now;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &from_st));
  GetSystemTimeAsFileTime(&now);
  EXPECT_LE(units(from_st), units(now));
  // Five seconds in 100 ns units. The unsigned difference would wrap if from_st were the later
  // one.
  EXPECT_LT(units(now) - units(from_st), 10000000ULL * 5);
  EXPECT_GE(st.wYear, 2024);

  FILETIME local, back;
  ASSERT_TRUE(FileTimeToLocalFileTime(&now, &local));
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(units(back), units(now));
  SYSTEMTIME lt, from_local;
  GetLocalTime(&lt);
  FileTimeToSystemTime(&local, &from_local);
  EXPECT_EQ(lt.wHour, from_local.wHour);

  EXPECT_EQ(CompareFileTime(&now, &now), 0);
  EXPECT_EQ(CompareFileTime(&from_st, &now) <= 0, true);
  // One more in the high word adds 2^32 units while the low words stay equal, so the high word
  // must decide.
  FILETIME later{now.dwLowDateTime, now.dwHighDateTime + 1};
  EXPECT_EQ(CompareFileTime(&later, &now), 1);
  EXPECT_EQ(CompareFileTime(&now, &later), -1);

  ULONGLONG t0 = GetTickCount64();
  LARGE_INTEGER q0, q1, f;
  QueryPerformanceCounter(&q0);
  Sleep(20);
  QueryPerformanceCounter(&q1);
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_GE(GetTickCount64() - t0, 19u);
  EXPECT_GE((q1.QuadPart - q0.QuadPart) * 1000 / f.QuadPart, 19);
  // The two counts are read one after the other, so a tick may pass between them.
  DWORD ticks = GetTickCount();
  // Unsigned 32-bit subtraction stays right even when the tick count wraps between the readings.
  EXPECT_LE(static_cast<DWORD>(GetTickCount64()) - ticks, 50u);

  TIME_ZONE_INFORMATION tz;
  EXPECT_NE(GetTimeZoneInformation(&tz), TIME_ZONE_ID_INVALID);
}

}  // namespace
