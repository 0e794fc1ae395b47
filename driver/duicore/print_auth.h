// Print-time authentication: the user's stored values sent to the render core, the authentication or
// interim-server dialog of the settings library with the device's verification, and the job's values left in
// the user's hive for the render core's job header.
#pragma once

#include <windows.h>

#include "devmode.h"
#include "print_job.h"

// "InterimUI" copied unchanged to "InterimUITmp".
void CopyInterimUiToTmp(HANDLE printer);
void SendCompanyUserRecord(HANDLE printer, HDC hdc);
// 1 accepted, 2 cancelled, 5 no settings library, -1 no job block.
int AuthenticateAtStartDoc(HANDLE printer, HDC hdc, void *cache, CHAR (&address)[64]);
// 1 or 2.
int PrintTimeAuthentication(const CHAR *address, void *cache, DeviceOptionBlock *options, HANDLE printer,
                            OEMDEV *block);
// `id` is the job's own id (made at this STARTDOC), not whatever another job of the process made since.
LONG SaveJobAuthToRegistry(HANDLE printer, HDC hdc, const DriverJobId &id);
BOOL LoadAuthSettingsIntoBlock(HANDLE printer, OEMDEV *block, bool interim);
// The device address the authentication talks to: the port's (kind 0) or the manual one (kind 2).
void GetAuthDeviceAddress(HANDLE printer, const DeviceOptionBlock &options, CHAR (&out)[260]);
