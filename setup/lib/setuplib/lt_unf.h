// Driver description files (.unf): the small INF-syntax file every driver of the package carries beside its
// files, telling the installed driver's date, version text, driver code and update kind.
#pragma once
#include "windows.h"

struct UnfRecord {
  char UnfPath[1024];     // empty when the driver is installed but has no file
  char VersionText[100];  // after the first comma of DriverVer, or "-"
  LONG DateNumber;        // year*10000 + month*100 + day; 1 when absent
  LONG DriverCode;        // language low, destination high; 0 when absent
  LONG OSType;
  LONG UpdateType;        // 0, 1 or 2
};
static_assert(sizeof(UnfRecord) == 1140 && offsetof(UnfRecord, DateNumber) == 1124);

// 1 when the file names that driver (ignoring case) and was read; os_type 0 means the running system's.
int LTloadUnf(LPCSTR driver_name, LPCSTR path, UnfRecord *record, DWORD os_type);
// 1 when a driver of that name and of the version the code needs is installed for the code's environment.
int LTenumUnfs(LPCSTR driver_name, UnfRecord *record, DWORD os_type, int *no_file);
// The driver's records for the running system (current) and the other environments (an array ended by a
// zeroed record); release both with LTfreeUnfRecords.
int LTenumUnfLangs(LPCSTR driver_name, UnfRecord **current, UnfRecord **others, int *current_has_file,
                   int *installed_here);
void LTfreeUnfRecords(UnfRecord *records);

// "%04X" or "%04X-%04X" read the way the file is written: digits end at the first non-hex character.
LONG ParseUnfDriverCode(LPCSTR text);
