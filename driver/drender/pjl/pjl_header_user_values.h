// The job values a user's earlier choices left in the registry: the output method, and the authentication
// values, the interim-authentication record and the job id the UI driver stored at the start of the
// document. Read from the user's printer key, which the caller opens; a missing value keeps what the job's
// DEVMODE brought.
#pragma once

#include <windows.h>

#include <cstddef>

#include "auth_store.h"
#include "pjl_placeholders.h"
#include "user_auth_values.h"

namespace qv::render {

// "UserAuth": the authentication values of the job (the settings library writes them).
using JobUserAuthValues = ::UserAuthValues;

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
