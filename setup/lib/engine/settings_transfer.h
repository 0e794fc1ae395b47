// A printer queue's driver settings exported to and imported from a file through the installed driver's
// settings library (or its call program when the library cannot be loaded here), and commands run once after
// the next restart.
#pragma once
#include <string>

#include "windows.h"

// The export's result; 0 when the driver component has no settings library; when the library does not load
// here, the call program's exit status (99 when it was stopped after a minute); -1 when the printer, its driver
// component, the driver directory or the export is missing, or the call program could not run.
LONG CallDriverSettingsLibrary(LPCSTR printer, LPCSTR file, LPCSTR export_name);
LONG CallSettingExport(LPCSTR printer, LPCSTR file);
LONG CallSettingImport(LPCSTR printer, LPCSTR file);
// The settings library of this system's environment and driver version: empty when the name is not a bare
// file name or the directory cannot be had.
std::string SettingsLibraryPath(const std::u16string &driver_if_path);
// 1 when the command went into the first RunOnceEx key 0001..0999 that did not exist, else 0.
int LTSetRunOnce(LPCSTR command);
// The installer's message boxes, right-to-left when the current language reads that way; the button chosen.
// The caption is the installer's title (its string 0xE000, else its program name). The help id has no use
// without a help file of the installer's own; it is accepted and not shown.
int ShowMessageBoxText(LPCWSTR text, UINT type, UINT help_id = 0);
// The same with a text of the program's string resources.
int ShowMessageBoxId(UINT string_id, UINT type, UINT help_id = 0);
// The wizard puts its boxes over its frame with its own title; either call may be null (then the title above
// and the active window serve).
struct MessageBoxHost {
  HWND (*owner)() = nullptr;
  LPCWSTR (*caption)() = nullptr;
};
void SetMessageBoxHost(const MessageBoxHost &host);
