/*
 * Builds the text that identifies a print job and hands it to a notification library. The id is an
 * address part followed by a time part; MakeDriverJobIdText picks the address source, appends the
 * stamp and fails as a whole if either part cannot be made. The network and time helpers each load
 * their libraries through a local NetLibraries object, which frees them on every return path.
 */
#include "driver_job_id.h"

#include <nb30.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cipher_primitives.h"

namespace {

using NetbiosFn = UCHAR(WINAPI *)(PNCB);
using GetLocalTimeFn = void(WINAPI *)(LPSYSTEMTIME);

template <class Fn>
Fn Proc(HMODULE module, const char *name) {
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
}

// The libraries the adapter and time queries need, loaded for the call and freed after it.
struct NetLibraries {
  // Members are initialised in declaration order, so the handles must stay above the entry points
  // looked up from them.
  HMODULE netapi = LoadLibraryW(u"netapi32.dll");
  HMODULE kernel = LoadLibraryW(u"Kernel32.dll");
  NetbiosFn netbios = Proc<NetbiosFn>(netapi, "Netbios");
  GetLocalTimeFn localTime = Proc<GetLocalTimeFn>(kernel, "GetLocalTime");
  ~NetLibraries() {
    if (netapi) FreeLibrary(netapi);
    if (kernel) FreeLibrary(kernel);
  }
  bool ok() const { return netbios && localTime; }
};

UCHAR Run(NetbiosFn netbios, NCB &ncb) { return netbios(&ncb); }

// "ACDE48" and six random hexadecimal digits. They come from the system's random source: a generator seeded
// with the time gave every job started in the same second the same id. Without random bytes the id is not made.
bool FallbackAddressText(CHAR (&out)[13]) {
  std::uint8_t bytes[3] = {};
  if (!qv::cipher::RandomBytes(bytes)) return false;
  // Bytes 01, AB, 2C give 0x01AB2C and the text "ACDE4801AB2C": 12 characters, which with the
  // terminator fill the buffer.
  const unsigned value = (unsigned{bytes[0]} << 16) | (unsigned{bytes[1]} << 8) | bytes[2];
  std::snprintf(out, sizeof out, "ACDE48%06X", value);
  return true;
}

}  // namespace

BOOL GetHostMacAddressText(CHAR (&out)[13]) {
  NetLibraries libs;
  if (!libs.ok()) return FALSE;
  LANA_ENUM lanas{};
  NCB ncb{};
  ncb.ncb_command = NCBENUM;
  ncb.ncb_buffer = reinterpret_cast<PUCHAR>(&lanas);
  ncb.ncb_length = sizeof lanas;
  if (Run(libs.netbios, ncb) != NRC_GOODRET) return FALSE;
  // The reported count is held to the array's size, so the copy cannot run past the enumeration
  // buffer.
  std::vector<UCHAR> numbers(lanas.lana, lanas.lana + std::min<int>(lanas.length, MAX_LANA + 1));
  std::sort(numbers.begin(), numbers.end());
  for (UCHAR lana : numbers) {
    // NetBIOS wants an adapter reset before other commands use it. A failed reset ends the whole
    // search, while a failed status query below moves on to the next adapter.
    NCB reset{};
    reset.ncb_command = NCBRESET;
    reset.ncb_lana_num = lana;
    if (Run(libs.netbios, reset) != NRC_GOODRET) return FALSE;
    // Room for the 60-byte adapter status and 30 name entries of 18 bytes. The status begins with
    // the six address bytes printed below.
    UCHAR status[600] = {};
    NCB query{};
    query.ncb_command = NCBASTAT;
    query.ncb_lana_num = lana;
    std::memcpy(query.ncb_callname, "*               ", NCBNAMSZ);
    query.ncb_buffer = status;
    query.ncb_length = sizeof status;
    if (Run(libs.netbios, query) == NRC_GOODRET) {
      std::snprintf(out, sizeof out, "%02X%02X%02X%02X%02X%02X", status[0], status[1], status[2], status[3],
                    status[4], status[5]);
      return TRUE;
    }
  }
  return FALSE;
}

void FormatTimeStamp(const SYSTEMTIME &t, CHAR (&out)[15]) {
  // The fields are printed in hexadecimal, not decimal: 31 December 23:59:58.999 becomes
  // "0C1F173B3A03E7", always 14 characters.
  std::snprintf(out, sizeof out, "%02X%02X%02X%02X%02X%04X", t.wMonth & 0xFF, t.wDay & 0xFF, t.wHour & 0xFF,
                t.wMinute & 0xFF, t.wSecond & 0xFF, t.wMilliseconds & 0xFFFF);
}

BOOL GetTimeStampText(CHAR (&out)[15]) {
  NetLibraries libs;
  if (!libs.ok()) return FALSE;
  SYSTEMTIME now{};
  GetSystemTime(&now);
  FormatTimeStamp(now, out);
  return TRUE;
}

bool MakeDriverJobIdText(CHAR (&out)[kDriverJobIdBytes]) {
  out[0] = 0;
  CHAR address[13] = {};
  // The loaded-module test must come first, because GetHostMacAddressText loads netapi32.dll
  // itself.
  if ((GetModuleHandleW(u"netapi32.dll") || !GetHostMacAddressText(address)) && !FallbackAddressText(address))
    return false;
  CHAR stamp[15] = {};
  if (!GetTimeStampText(stamp)) return false;
  std::snprintf(out, sizeof out, "%s%s", address, stamp);
  return out[0] != 0;
}

void CallPrintNotification(HANDLE printer, LPCSTR jobId, const std::u16string &libraryPath) {
  using NotifyFn = LONG(WINAPI *)(LPCSTR jobId, LPCSTR printerName);
  DWORD needed = 0;
  // The first call only asks for the size; zero means there is nothing to read.
  GetPrinterA(printer, 1, nullptr, 0, &needed);
  if (!needed) return;
  std::vector<BYTE> info(needed);
  if (!GetPrinterA(printer, 1, info.data(), needed, &needed)) return;
  // The name points into `info`, so that buffer must outlive the notify call.
  LPCSTR name = reinterpret_cast<PRINTER_INFO_1A *>(info.data())->pName;
  HMODULE library = libraryPath.empty() ? nullptr : LoadLibraryW(libraryPath.c_str());
  if (!library) return;
  if (auto notify = Proc<NotifyFn>(library, "BdcSetNotifyPrint")) notify(jobId ? jobId : "", name ? name : "");
  FreeLibrary(library);
}
