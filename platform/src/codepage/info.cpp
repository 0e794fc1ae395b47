// What the layer answers about its code pages.
#include <algorithm>
#include <cstring>

#include "codepage/tables.h"
#include "qv/platform.h"
#include "qv/text.h"

namespace {

using namespace qv::codepage;

// Lead-byte ranges as CPINFO lists them: pairs of first/last byte, ending in a zero pair.
void fill_lead_ranges(const Table &t, BYTE (&ranges)[MAX_LEADBYTES]) {
  // Zeroing first supplies the closing zero pair and every slot that no range fills.
  std::memset(ranges, 0, sizeof ranges);
  int n = 0;
  // MAX_LEADBYTES is 12, so a pair may start at n = 0 to 8: five ranges at most, with the last two
  // bytes left zero.
  for (int b = 0; b < 256 && n + 1 < MAX_LEADBYTES - 1;) {
    if (!t.lead[b]) {
      ++b;
      continue;
    }
    // e runs to the end of the unbroken stretch. Page 932 gives 81 9F E0 FC, then zeros.
    int e = b;
    while (e + 1 < 256 && t.lead[e + 1]) ++e;
    ranges[n++] = static_cast<BYTE>(b);
    ranges[n++] = static_cast<BYTE>(e);
    b = e + 1;
  }
}

}  // namespace

QVAPI UINT WINAPI GetACP(void) { return qv::platform::settings().ansi_code_page; }
QVAPI UINT WINAPI GetOEMCP(void) { return qv::platform::settings().oem_code_page; }

QVAPI BOOL WINAPI IsValidCodePage(UINT CodePage) {
  if (CodePage == CP_UTF8) return TRUE;
  // These stand for a configured page and are not resolved here, though the other queries below
  // accept them.
  if (CodePage == CP_ACP || CodePage == CP_OEMCP || CodePage == CP_MACCP || CodePage == CP_THREAD_ACP)
    return FALSE;
  return table(CodePage) ? TRUE : FALSE;
}

QVAPI BOOL WINAPI GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo) {
  if (!lpCPInfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const UINT cp = resolve(CodePage);
  std::memset(lpCPInfo, 0, sizeof *lpCPInfo);
  lpCPInfo->DefaultChar[0] = '?';
  // These two have no table, so they are answered before the lookup; LeadByte stays all zero.
  if (cp == CP_UTF8 || cp == CP_UTF7) {
    lpCPInfo->MaxCharSize = cp == CP_UTF8 ? 4 : 5;
    return TRUE;
  }
  const Table *t = table(cp);
  if (!t) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  lpCPInfo->MaxCharSize = t->dbcs ? 2 : 1;
  lpCPInfo->DefaultChar[0] = t->default_char;
  fill_lead_ranges(*t, lpCPInfo->LeadByte);
  return TRUE;
}

QVAPI BOOL WINAPI GetCPInfoExW(UINT CodePage, DWORD, LPCPINFOEXW lpCPInfoEx) {
  CPINFO info;
  if (!lpCPInfoEx || !GetCPInfo(CodePage, &info)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::memset(lpCPInfoEx, 0, sizeof *lpCPInfoEx);
  lpCPInfoEx->MaxCharSize = info.MaxCharSize;
  std::memcpy(lpCPInfoEx->DefaultChar, info.DefaultChar, sizeof info.DefaultChar);
  std::memcpy(lpCPInfoEx->LeadByte, info.LeadByte, sizeof info.LeadByte);
  // A null t is no error at this point: GetCPInfo has accepted the page, so it is UTF-8 or UTF-7
  // and gets U+FFFD.
  const UINT cp = resolve(CodePage);
  const Table *t = table(cp);
  lpCPInfoEx->UnicodeDefaultChar = t ? t->unicode_default : u'\xFFFD';
  lpCPInfoEx->CodePage = cp;
  std::u16string name = qv::to_utf16(std::to_string(cp));
  // The name is just the number in digits; the cap keeps the last slot for the terminator that
  // memset left.
  name.resize(std::min<size_t>(name.size(), MAX_PATH - 1));
  std::copy(name.begin(), name.end(), lpCPInfoEx->CodePageName);
  return TRUE;
}

QVAPI BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
  const UINT cp = resolve(CodePage);
  const Table *t = cp == CP_UTF8 ? nullptr : table(cp);
  if (!t) {
    // UTF-8 gets a plain FALSE; only a page without a table sets an error.
    if (cp != CP_UTF8) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return t->dbcs && t->lead[TestChar] ? TRUE : FALSE;
}

QVAPI BOOL WINAPI IsDBCSLeadByte(BYTE TestChar) { return IsDBCSLeadByteEx(CP_ACP, TestChar); }
