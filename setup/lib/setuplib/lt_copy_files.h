// Copying a driver's files by its INF through Setup API file queues: the install section and the needed
// sections into the printer directories of the driver's environment, with the copy progress reported and, on
// Windows 95/98, the INF and its catalog registered.
#pragma once
#include <setupapi.h>

#include "setuplib/lt_driver_data.h"
#include "windows.h"

// Install types: the INF opened as class "Printer" or (9x USB class drivers) "USB".
constexpr int kInstTypePrinter = 0;
constexpr int kInstTypeUsb = 1;

// Results: 0 committed, else one of these (or, without a reboot-flags place, the reboot check's answer).
constexpr int kCopyFailed = -2;
constexpr int kCopyNoInf = -4;
constexpr int kCopyCancelled = -5;
constexpr int kCopyDiskFull = -6;

// Same-system copy. The folder buffer (may be null) receives the driver directory's sub-folder the files went
// to; *reboot_flags (may be null) is 0, then the Setup API's reboot flags.
int LTcopyFilesByInfFile(int inst_type, LPCSTR source_folder, LPCSTR inf_path, const DriverData *data,
                         DWORD *reboot_flags, LPSTR folder, DWORD folder_size);
// Copy for another environment: `os_column` is the driver's column.
int LTcopyFilesByInfFileFor(int inst_type, LPCSTR source_folder, LPCSTR inf_path, const DriverData *data,
                            DWORD *reboot_flags, LONG os_column, LPSTR folder, DWORD folder_size);

// The queue callbacks of both copies (context: the copy context of LTcopyFilesByInfFileFor, or null).
UINT CALLBACK fileQueueCallback(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR param2);
UINT CALLBACK fileScanCallback(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR param2);

// Deletes a copy's sub-folder with what is in it: only the folder the last copy created (never one that was
// there before), never following a link out of it. 1 when it is gone.
int removeFolderTree(LPCSTR folder);
// Deletes a driver's sub-folder an earlier installation left (never through a link): 1 when it is gone.
int LTremoveDriverSubFolder(LPCSTR folder);
