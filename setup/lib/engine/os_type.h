// The Windows generation reduced to one code (OsType) and the column 0..9 that per-system tables use,
// with the service-pack number and the restart of Windows that go with it.
#pragma once
#include "windows.h"

// Family bits callers test most.
constexpr DWORD kOsFamily9x = 0x1;
constexpr DWORD kOsFamilyNt = 0x100;
constexpr DWORD kOsFamilyX64 = 0x800000;

// The codes GetOsType answers.
enum OsTypeCode : DWORD {
  kOsUnknown = 0,
  kOsWin95 = 0x3,
  kOsWin98 = 0x5,
  kOsWin98A = 0xD,
  kOsWinMe = 0x11,
  kOsWin9xOther = 0x21,
  kOsNt3 = 0x300,
  kOsNt4 = 0x500,
  kOsWin2000 = 0x900,
  kOsWinXP = 0x1100,
  kOsServer2003 = 0x2100,
  kOsVista = 0x4100,
  kOsNt5Other = 0x8100,
  kOsWin32s = 0xF0F0,
  kOsWinXPx64 = 0x801100,
  kOsServer2003x64 = 0x802100,
  kOsVistaX64 = 0x804100,
};

// Computed on the first call and kept (an unrecognised platform is computed again on every call).
DWORD GetOsType();
DWORD OsTypeToColumn(DWORD os_type);
// The number after "Service Pack " in the version's service text; 0 when there is none.
DWORD LTGetSystemSPVersion();
// Enables the shutdown privilege on the NT family and asks Windows to restart: 1 when the restart started.
int RebootSystem();

// Forgets the kept code, so that the next GetOsType computes it again from the version setting.
void ResetOsTypeCache();
