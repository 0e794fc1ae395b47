// System and local time, file-time conversions, tick counts and the performance counter.
#include <time.h>

#include <cstring>

#include "qv/text.h"
#include "win/errors.h"
#include "win/threads.h"

namespace {

// FILETIME counts 100 ns units from 1601-01-01 UTC.
constexpr int64_t kUnitsPerSecond = 10000000LL;
// 134774 days of 86400 seconds.
constexpr int64_t kEpochDelta = 11644473600LL;  // seconds from 1601 to 1970

uint64_t to_units(const FILETIME &ft) { return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }
FILETIME from_units(uint64_t v) { return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)}; }

// The epoch shift is added in seconds before scaling, so Unix time 0 becomes 116444736000000000
// units.
uint64_t now_units() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint64_t>((ts.tv_sec + kEpochDelta) * kUnitsPerSecond + ts.tv_nsec / 100);
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian), valid far beyond the FILETIME range.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before. 1970-01-01 gives y 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 +
  // 135080 - 719468 is 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // March becomes month 0 and February 11; adding -3 to an unsigned value wraps to the right
  // result. (153 * month + 2) / 5 is the number of days before that month, 31 for April.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of days_from_civil, using the same March-based years and 400-year eras of 146097 days.
void civil_from_days(int64_t z, int64_t &y, unsigned &m, unsigned &d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Removes the leap days before dividing by 365. On the era's last day, 146096, this is (146096 -
  // 100 + 4 - 1) / 365 = 399; without the last term it would give year 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  // January and February go back to the following calendar year.
  y += m <= 2;
}

bool leap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

SYSTEMTIME system_time_of(uint64_t units) {
  int64_t secs = static_cast<int64_t>(units / kUnitsPerSecond) - kEpochDelta;
  // Rounds down for times before 1970, so that rem stays within 0 to 86399. For secs -1, days is
  // -1 and rem 86399, which is 23:59:59 on 1969-12-31.
  int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
  int64_t rem = secs - days * 86400;
  int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  SYSTEMTIME st;
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  // The remainder can be as low as -6, and adding 11 keeps the sum positive. Day 0 gives 4,
  // counting from Sunday as 0; day -1 gives 3.
  st.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  st.wHour = static_cast<WORD>(rem / 3600);
  st.wMinute = static_cast<WORD>(rem / 60 % 60);
  st.wSecond = static_cast<WORD>(rem % 60);
  st.wMilliseconds = static_cast<WORD>(units % kUnitsPerSecond / 10000);
  return st;
}

// The local zone's offset from UTC in seconds at the current time.
long current_offset() {
  time_t t = time(nullptr);
  struct tm lt;
  localtime_r(&t, &lt);
  return lt.tm_gmtoff;
}

}  // namespace

QVAPI void WINAPI GetSystemTimeAsFileTime(LPFILETIME ft) { *ft = from_units(now_units()); }

QVAPI void WINAPI GetSystemTime(LPSYSTEMTIME st) { *st = system_time_of(now_units()); }

// A zone west of UTC has a negative offset. Its cast to unsigned wraps, and the addition wraps
// back to the earlier time.
QVAPI void WINAPI GetLocalTime(LPSYSTEMTIME st) {
  time_t t = time(nullptr);
  struct tm lt;
  localtime_r(&t, &lt);
  *st = system_time_of(now_units() + static_cast<uint64_t>(static_cast<int64_t>(lt.tm_gmtoff) * kUnitsPerSecond));
}

QVAPI BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME *st, LPFILETIME ft) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes kDays. February gets one more day in leap years, so
  // 2000-02-29 passes and 1900-02-29 fails. wDayOfWeek is ignored.
  if (!st || !ft || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > kDays[st->wMonth - 1] + (st->wMonth == 2 && leap(st->wYear)) || st->wHour > 23 ||
      st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t days = days_from_civil(st->wYear, st->wMonth, st->wDay);
  int64_t secs = days * 86400 + st->wHour * 3600 + st->wMinute * 60 + st->wSecond + kEpochDelta;
  *ft = from_units(static_cast<uint64_t>(secs * kUnitsPerSecond + st->wMilliseconds * 10000LL));
  return TRUE;
}

QVAPI BOOL WINAPI FileTimeToSystemTime(const FILETIME *ft, LPSYSTEMTIME st) {
  // Values with the top bit set are refused, so the count fits a signed 64-bit integer.
  if (!ft || !st || (ft->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *st = system_time_of(to_units(*ft));
  return TRUE;
}

// As on Windows, the conversions use the zone's current offset, not the one in force at that date.
QVAPI BOOL WINAPI FileTimeToLocalFileTime(const FILETIME *ft, LPFILETIME local) {
  if (!ft || !local) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *local = from_units(to_units(*ft) + static_cast<uint64_t>(static_cast<int64_t>(current_offset()) * kUnitsPerSecond));
  return TRUE;
}

// Subtracts what FileTimeToLocalFileTime adds, so a round trip is exact as long as the zone's
// offset does not change between the calls.
QVAPI BOOL WINAPI LocalFileTimeToFileTime(const FILETIME *local, LPFILETIME ft) {
  if (!ft || !local) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *ft = from_units(to_units(*local) - static_cast<uint64_t>(static_cast<int64_t>(current_offset()) * kUnitsPerSecond));
  return TRUE;
}

QVAPI LONG WINAPI CompareFileTime(const FILETIME *a, const FILETIME *b) {
  uint64_t x = to_units(*a), y = to_units(*b);
  return x < y ? -1 : x > y ? 1 : 0;
}

QVAPI ULONGLONG WINAPI GetTickCount64(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000 + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000;
}

// Wraps to 0 after 2^32 ms, about 49.7 days. Unsigned subtraction still gives the elapsed time:
// 0x10 - 0xFFFFFFF0 is 32.
QVAPI DWORD WINAPI GetTickCount(void) { return static_cast<DWORD>(GetTickCount64()); }

QVAPI BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER *f) {
  // Must match the nanosecond unit of QueryPerformanceCounter, since callers divide one by the
  // other.
  f->QuadPart = 1000000000LL;
  return TRUE;
}

QVAPI BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER *c) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  c->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
  return TRUE;
}

QVAPI DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION tz) {
  if (!tz) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  std::memset(tz, 0, sizeof *tz);
  // Loads timezone, tzname and daylight, which localtime_r need not do.
  tzset();
  time_t t = time(nullptr);
  struct tm lt;
  localtime_r(&t, &lt);
  // Bias is minutes to add to local time to get UTC; the standard bias is the zone's offset outside DST.
  tz->Bias = static_cast<LONG>(timezone / 60);
  // Copies at most 31 characters, so the last element keeps the zero from memset as terminator.
  auto copy_name = [](WCHAR *dst, const char *src) {
    std::u16string w = qv::to_utf16(src ? src : "");
    std::memcpy(dst, w.data(), std::min<size_t>(w.size(), 31) * sizeof(WCHAR));
  };
  copy_name(tz->StandardName, tzname[0]);
  copy_name(tz->DaylightName, tzname[1]);
  if (!daylight) return TIME_ZONE_ID_UNKNOWN;
  // Added to Bias during summer time. For a zone one hour east, timezone is -3600, Bias is -60 and
  // the summer total is -120 minutes.
  tz->DaylightBias = -60;
  return lt.tm_isdst > 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}
