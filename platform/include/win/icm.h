// Colour management (mscms.dll): the system colour folder, installing a profile into it (its ICC header
// checked) and associating an installed profile with a printer.
#pragma once
#include "win/errors.h"
#include "win/types.h"

#ifndef ERROR_INVALID_PROFILE
#define ERROR_INVALID_PROFILE 2011L
#endif
#ifndef ERROR_PROFILE_NOT_FOUND
#define ERROR_PROFILE_NOT_FOUND 2305L
#endif

// Sizes are in bytes; a short buffer fails with ERROR_INSUFFICIENT_BUFFER and the size needed.
QVAPI BOOL WINAPI GetColorDirectoryW(PCWSTR pMachineName, PWSTR pBuffer, PDWORD pdwSize);
QVAPI BOOL WINAPI GetColorDirectoryA(PCSTR pMachineName, PSTR pBuffer, PDWORD pdwSize);
QVAPI BOOL WINAPI InstallColorProfileW(PCWSTR pMachineName, PCWSTR pProfileName);
QVAPI BOOL WINAPI InstallColorProfileA(PCSTR pMachineName, PCSTR pProfileName);
QVAPI BOOL WINAPI AssociateColorProfileWithDeviceW(PCWSTR pMachineName, PCWSTR pProfileName, PCWSTR pDeviceName);
QVAPI BOOL WINAPI AssociateColorProfileWithDeviceA(PCSTR pMachineName, PCSTR pProfileName, PCSTR pDeviceName);
