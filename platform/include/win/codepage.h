// Code-page conversion. Single- and double-byte tables are built from glibc's iconv at first use, with the
// places where Windows' own tables differ set as Windows has them; UTF-8 is converted directly.
#pragma once
#include <string>
#include <string_view>

#include "win/errors.h"
#include "win/types.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_SYMBOL 42
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400

#define MAX_LEADBYTES 12
#define MAX_DEFAULTCHAR 2

typedef struct _cpinfo {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  BYTE LeadByte[MAX_LEADBYTES];
} CPINFO, *LPCPINFO;
static_assert(sizeof(CPINFO) == 20);

typedef struct _cpinfoexW {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  BYTE LeadByte[MAX_LEADBYTES];
  WCHAR UnicodeDefaultChar;
  UINT CodePage;
  WCHAR CodePageName[MAX_PATH];
} CPINFOEXW, *LPCPINFOEXW;

QVAPI int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                     LPWSTR lpWideCharStr, int cchWideChar);
QVAPI int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                     LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                     LPBOOL lpUsedDefaultChar);
QVAPI UINT WINAPI GetACP(void);
QVAPI UINT WINAPI GetOEMCP(void);
QVAPI BOOL WINAPI GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo);
QVAPI BOOL WINAPI GetCPInfoExW(UINT CodePage, DWORD dwFlags, LPCPINFOEXW lpCPInfoEx);
QVAPI BOOL WINAPI IsValidCodePage(UINT CodePage);
QVAPI BOOL WINAPI IsDBCSLeadByte(BYTE TestChar);
QVAPI BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);

namespace qv {

// Whole-string conversions for the layer's own use (the "A" entry points): unmappable text becomes the code
// page's default character, never an error.
QV_PLATFORM_API std::u16string ansi_to_utf16(std::string_view s, UINT code_page = CP_ACP);
QV_PLATFORM_API std::string utf16_to_ansi(std::u16string_view s, UINT code_page = CP_ACP);
// ansi_to_utf16 for a NUL-terminated narrow string; NULL stays NULL-equivalent (empty).
inline std::u16string ansi_to_utf16(const char *s, UINT code_page = CP_ACP) {
  return s ? ansi_to_utf16(std::string_view(s), code_page) : std::u16string();
}

}  // namespace qv
