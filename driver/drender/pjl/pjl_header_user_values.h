// The job values a user's earlier choices left in the registry: the output method, and the authentication
// values, the interim-authentication record and the job id the UI driver stored at the start of the
// document. Read from the user's printer key, which the caller opens; a missing value keeps what the job's
// DEVMODE brought.
#pragma once

#include <windows.h>

#include <cstddef>

#include "pjl_placeholders.h"

namespace qv::render {

#pragma pack(push, 1)
// "UserAuth": the authentication values of the job, 604 bytes; passwords stay enciphered.
struct JobUserAuthValues {
  BYTE nUserType;
  WCHAR szUserName[81];
  BYTE UserPass[81];
  SHORT nUserPassLen;
  WCHAR szDepartmentName[13];
  BYTE DepartmentPass[73];
  SHORT nDepartmentPassLen;
  SHORT nServerSetting;
  WCHAR szTreeDomainName[81];
  WCHAR szExpenseCode[9];
  BYTE ExpenseCodePass[73];
  SHORT nExpenseCodePassLen;
};
#pragma pack(pop)
static_assert(sizeof(JobUserAuthValues) == 604);
static_assert(offsetof(JobUserAuthValues, UserPass) == 163 && offsetof(JobUserAuthValues, nUserPassLen) == 244);
static_assert(offsetof(JobUserAuthValues, szDepartmentName) == 246 && offsetof(JobUserAuthValues, DepartmentPass) == 272);
static_assert(offsetof(JobUserAuthValues, nDepartmentPassLen) == 345 && offsetof(JobUserAuthValues, nServerSetting) == 347);
static_assert(offsetof(JobUserAuthValues, szTreeDomainName) == 349 && offsetof(JobUserAuthValues, szExpenseCode) == 511);
static_assert(offsetof(JobUserAuthValues, ExpenseCodePass) == 529 && offsetof(JobUserAuthValues, nExpenseCodePassLen) == 602);

inline constexpr DWORD kInterimRecordBytes = 4472;
inline constexpr DWORD kDriverJobIdBytes = 27;
inline constexpr DWORD kDeviceOptionValuesAt = 696;
inline constexpr DWORD kDeviceOptionValueCount = 64;
inline constexpr DWORD kDeviceOptionEmfSpoolAt = 952;

// The key "...\OutputMethod": its "OutputMethodValue" (low byte) becomes the job's output method. When the
// key was just created or holds no value, the model's default is taken and stored for next time.
void ReadJobOutputMethod(PjlJob &job, HKEY key, bool created);

// The printer key of the user: "UserAuth" (when "UserAuthSet" is nonzero) into the settings block,
// "UserAuth_MiddleServer" into the interim record, "DriverJobId" into the job id, and, for models that
// spool EMF with the device's switch on, "DevOptAuthType" as the chosen value of "DevUserAuthentication".
void ReadJobUserAuthValues(PjlJob &job, HKEY key);

}  // namespace qv::render
