// What the machine says about itself: version, processor, names, locale, environment and debugger output.
// Every answer comes from the platform settings record (qv::platform::settings()).
#pragma once
#include <string_view>

#include "win/errors.h"
#include "win/strings.h"
#include "win/types.h"

#ifndef ERROR_OLD_WIN_VERSION
#define ERROR_OLD_WIN_VERSION 1150L
#endif

// Version
#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
// The product types are numbers, not bits: VER_NT_SERVER is 3, so masking it with
// VER_NT_WORKSTATION also gives nonzero. Compare wProductType with ==.
#define VER_NT_WORKSTATION 0x0000001
#define VER_NT_DOMAIN_CONTROLLER 0x0000002
#define VER_NT_SERVER 0x0000003
#define VER_SUITE_SMALLBUSINESS 0x00000001
#define VER_SUITE_ENTERPRISE 0x00000002
#define VER_SUITE_TERMINAL 0x00000010
#define VER_SUITE_SINGLEUSERTS 0x00000100
#define VER_SUITE_PERSONAL 0x00000200
// Each field selector is one bit, 0x01 to 0x80, so several fit in one dwTypeMask: major, minor and
// service pack major together are 0x02 | 0x01 | 0x20 = 0x23.
#define VER_MINORVERSION 0x0000001
#define VER_MAJORVERSION 0x0000002
#define VER_BUILDNUMBER 0x0000004
#define VER_PLATFORMID 0x0000008
#define VER_SERVICEPACKMINOR 0x0000010
#define VER_SERVICEPACKMAJOR 0x0000020
#define VER_SUITENAME 0x0000040
#define VER_PRODUCT_TYPE 0x0000080
#define VER_EQUAL 1
#define VER_GREATER 2
#define VER_GREATER_EQUAL 3
#define VER_LESS 4
#define VER_LESS_EQUAL 5
#define VER_AND 6
#define VER_OR 7
// VerSetConditionMask takes the old mask by value and returns the extended one, so the macro
// stores the result back. m must be a plain variable, as it appears twice in the expansion, and
// must start at 0 before the first condition is added.
#define VER_SET_CONDITION(m, t, c) ((m) = VerSetConditionMask((m), (t), (c)))

typedef struct _OSVERSIONINFOW {
  // The caller fills this in before the call: 276 for this structure, 284 for the EX form. The
  // first 276 bytes are laid out alike in both, so the size is what tells them apart behind an
  // LPOSVERSIONINFOW.
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *POSVERSIONINFOW, *LPOSVERSIONINFOW, RTL_OSVERSIONINFOW;
typedef struct _OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  // The EX form only appends: 2 + 2 + 2 + 1 + 1 = 8 bytes from offset 276 on. Changing a field
  // above this point would break callers that cast the structure to LPOSVERSIONINFOW.
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXW, *POSVERSIONINFOEXW, *LPOSVERSIONINFOEXW;
typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;
typedef struct _OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXA, *POSVERSIONINFOEXA, *LPOSVERSIONINFOEXA;
static_assert(sizeof(OSVERSIONINFOW) == 276 && sizeof(OSVERSIONINFOEXW) == 284);
static_assert(sizeof(OSVERSIONINFOA) == 148 && sizeof(OSVERSIONINFOEXA) == 156);
static_assert(offsetof(OSVERSIONINFOEXW, wServicePackMajor) == 276 && offsetof(OSVERSIONINFOEXW, wProductType) == 282);

QVAPI BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);
QVAPI BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
// Win32 packs the answer with the major version in the low byte, the minor in the next and the
// build in the high word. Major 4, minor 2, build 256 reads 0x01000204, so comparing two raw
// values does not order versions.
QVAPI DWORD WINAPI GetVersion(void);
QVAPI ULONGLONG WINAPI VerSetConditionMask(ULONGLONG ConditionMask, DWORD TypeMask, BYTE Condition);
// dwTypeMask says which fields of the structure take part and dwlConditionMask how each is
// compared, so a field named in the first needs a condition in the second.
QVAPI BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW lpVersionInformation, DWORD dwTypeMask,
                                     DWORDLONG dwlConditionMask);

// Processor
#define PROCESSOR_ARCHITECTURE_INTEL 0
// Architecture codes go in the 16-bit wProcessorArchitecture, the PROCESSOR_ type codes below in
// the 32-bit dwProcessorType. The numberings are unrelated: x64 is 9 in one and 8664 in the other.
#define PROCESSOR_ARCHITECTURE_ARM 5
#define PROCESSOR_ARCHITECTURE_IA64 6
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12
#define PROCESSOR_ARCHITECTURE_UNKNOWN 0xFFFF
#define PROCESSOR_INTEL_386 386
#define PROCESSOR_INTEL_486 486
#define PROCESSOR_INTEL_PENTIUM 586
#define PROCESSOR_AMD_X8664 8664

typedef struct _SYSTEM_INFO {
  // Both views cover the same four bytes. On a little-endian host wProcessorArchitecture is the
  // low word of dwOemId, so a write to dwOemId overwrites the architecture.
  union {
    DWORD dwOemId;
    struct {
      WORD wProcessorArchitecture;
      WORD wReserved;
    };
  };
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;
static_assert(sizeof(SYSTEM_INFO) == 48 && offsetof(SYSTEM_INFO, dwNumberOfProcessors) == 32);

QVAPI void WINAPI GetSystemInfo(LPSYSTEM_INFO lpSystemInfo);
QVAPI void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO lpSystemInfo);

// Names
#define MAX_COMPUTERNAME_LENGTH 15
#define UNLEN 256
// nSize is read as the capacity in characters and written back as a length, so reset it before
// each call. Win32 reports this length without the NUL, while GetUserNameW counts it.
QVAPI BOOL WINAPI GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize);
QVAPI BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);
QVAPI BOOL WINAPI GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer);
QVAPI BOOL WINAPI GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer);

// Locale
#define LANGIDFROMLCID(lcid) ((WORD)(lcid))
#define SORT_DEFAULT 0x0
// Bits 16 to 19 hold the sort id above the 16-bit language id: for 0x00010407 this gives 1 and
// LANGIDFROMLCID gives 0x0407.
#define SORTIDFROMLCID(lcid) ((WORD)((((DWORD)(lcid)) >> 16) & 0xf))
#define LANG_SYSTEM_DEFAULT 0x0800
#define LANG_USER_DEFAULT 0x0400
// This and the next two are modifiers in bits 31, 30 and 29, ORed onto a LOCALE_ item. The item
// number is only readable once they are masked off.
#define LOCALE_NOUSEROVERRIDE 0x80000000
#define LOCALE_USE_CP_ACP 0x40000000
// With this flag Win32 writes a binary DWORD into the text buffer, so a wide caller passes cchData
// as 2: two 16-bit units make four bytes.
#define LOCALE_RETURN_NUMBER 0x20000000
#define LOCALE_ILANGUAGE 0x00000001
#define LOCALE_SLANGUAGE 0x00000002
// Same number as LOCALE_SLANGUAGE. Other items below also have two names, and a switch that lists
// both spellings of one does not compile.
#define LOCALE_SLOCALIZEDDISPLAYNAME 0x00000002
#define LOCALE_SABBREVLANGNAME 0x00000003
#define LOCALE_SNATIVELANGNAME 0x00000004
#define LOCALE_SNATIVELANGUAGENAME 0x00000004
#define LOCALE_ICOUNTRY 0x00000005
#define LOCALE_SCOUNTRY 0x00000006
#define LOCALE_SLOCALIZEDCOUNTRYNAME 0x00000006
#define LOCALE_SABBREVCTRYNAME 0x00000007
#define LOCALE_SNATIVECTRYNAME 0x00000008
#define LOCALE_SNATIVECOUNTRYNAME 0x00000008
#define LOCALE_IDEFAULTLANGUAGE 0x00000009
#define LOCALE_IDEFAULTCOUNTRY 0x0000000A
#define LOCALE_IDEFAULTCODEPAGE 0x0000000B
#define LOCALE_SLIST 0x0000000C
#define LOCALE_IMEASURE 0x0000000D
#define LOCALE_SDECIMAL 0x0000000E
#define LOCALE_STHOUSAND 0x0000000F
#define LOCALE_SGROUPING 0x00000010
#define LOCALE_IDIGITS 0x00000011
#define LOCALE_ILZERO 0x00000012
#define LOCALE_SNATIVEDIGITS 0x00000013
#define LOCALE_SCURRENCY 0x00000014
#define LOCALE_SINTLSYMBOL 0x00000015
#define LOCALE_SMONDECIMALSEP 0x00000016
#define LOCALE_SMONTHOUSANDSEP 0x00000017
#define LOCALE_SMONGROUPING 0x00000018
#define LOCALE_ICURRDIGITS 0x00000019
#define LOCALE_ICURRENCY 0x0000001B
#define LOCALE_INEGCURR 0x0000001C
#define LOCALE_SDATE 0x0000001D
#define LOCALE_STIME 0x0000001E
#define LOCALE_SSHORTDATE 0x0000001F
#define LOCALE_SLONGDATE 0x00000020
#define LOCALE_IDATE 0x00000021
#define LOCALE_ILDATE 0x00000022
#define LOCALE_ITIME 0x00000023
#define LOCALE_S1159 0x00000028
#define LOCALE_S2359 0x00000029
#define LOCALE_SISO639LANGNAME 0x00000059
#define LOCALE_SISO3166CTRYNAME 0x0000005A
#define LOCALE_SNAME 0x0000005C
#define LOCALE_IREADINGLAYOUT 0x00000070
#define LOCALE_SENGLISHDISPLAYNAME 0x00000072
#define LOCALE_SNATIVEDISPLAYNAME 0x00000073
#define LOCALE_SENGLANGUAGE 0x00001001
#define LOCALE_SENGLISHLANGUAGENAME 0x00001001
#define LOCALE_SENGCOUNTRY 0x00001002
#define LOCALE_SENGLISHCOUNTRYNAME 0x00001002
#define LOCALE_STIMEFORMAT 0x00001003
#define LOCALE_IDEFAULTANSICODEPAGE 0x00001004
#define LOCALE_IPAPERSIZE 0x0000100A
#define LOCALE_IFIRSTDAYOFWEEK 0x0000100C
#define LOCALE_INEGNUMBER 0x00001010
#define LOCALE_IDEFAULTMACCODEPAGE 0x00001011

QVAPI LANGID WINAPI GetUserDefaultLangID(void);
QVAPI LANGID WINAPI GetSystemDefaultLangID(void);
QVAPI LCID WINAPI GetUserDefaultLCID(void);
QVAPI LCID WINAPI GetSystemDefaultLCID(void);
QVAPI LANGID WINAPI GetUserDefaultUILanguage(void);
QVAPI LANGID WINAPI GetSystemDefaultUILanguage(void);
QVAPI LCID WINAPI GetThreadLocale(void);
QVAPI BOOL WINAPI SetThreadLocale(LCID Locale);
QVAPI BOOL WINAPI IsValidLocale(LCID Locale, DWORD dwFlags);
QVAPI int WINAPI GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData);
QVAPI int WINAPI GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData);
QVAPI int WINAPI GetLocaleInfoEx(LPCWSTR lpLocaleName, LCTYPE LCType, LPWSTR lpLCData, int cchData);
QVAPI LCID WINAPI LocaleNameToLCID(LPCWSTR lpName, DWORD dwFlags);
QVAPI int WINAPI LCIDToLocaleName(LCID Locale, LPWSTR lpName, int cchName, DWORD dwFlags);

// Debugger output
QVAPI void WINAPI OutputDebugStringW(LPCWSTR lpOutputString);
QVAPI void WINAPI OutputDebugStringA(LPCSTR lpOutputString);

// Environment. Variables are the host's, with the Windows ones (%SystemRoot%, %TEMP%, %APPDATA%, ...) set to
// folders under drive C:.
QVAPI DWORD WINAPI GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize);
// Win32 returns the length without the NUL on success, but the needed size with the NUL when the
// buffer is short. A result of nSize or more therefore means the buffer must grow.
QVAPI DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);
QVAPI BOOL WINAPI SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue);
QVAPI BOOL WINAPI SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue);
QVAPI DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize);
QVAPI DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize);
// A block of "NAME=value\0" entries ending in an extra NUL; free it with FreeEnvironmentStringsW.
QVAPI LPWSTR WINAPI GetEnvironmentStringsW(void);
// Takes the very pointer GetEnvironmentStringsW returned, so walk the block with a copy of it. The
// walk steps past the NUL of each entry and stops at the first empty one.
QVAPI BOOL WINAPI FreeEnvironmentStringsW(LPWSTR penv);

namespace qv {

// Where OutputDebugString goes. The default writes to stderr when the trace setting is on; a test installs its
// own sink to see the text. Answers the sink it replaced (nullptr for the default).
using DebugOutputSink = void (*)(std::u16string_view text);
// A sink is a bare function pointer and cannot carry state, so a test that collects text needs a
// static or global store. The view it receives is borrowed and promises no NUL at its end; copy
// the text to keep it.
QV_PLATFORM_API DebugOutputSink set_debug_output_sink(DebugOutputSink sink);

}  // namespace qv
