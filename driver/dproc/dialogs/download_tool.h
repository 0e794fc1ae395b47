// The colour-profile download tool: a program installed on its own, found through the machine's App Paths
// registration of a 32-bit installer.
#pragma once

#include <windows.h>

#include <string>

// The tool's path: the registered "Path" folder (a REG_SZ terminated within 520 characters), a backslash unless
// it ends with one, and the model's file name ("DLFileName", else ZNPROFDL.EXE); empty when the tool is not
// registered, the folder is empty or cut, or the file name is not a plain name.
std::u16string ResolveDownloadToolPath();
// A file name alone: no folder separator, no drive, no "..".
bool IsPlainToolFileName(const std::u16string &name);
// TRUE when a regular file exists at the resolved path.
QV_EXPORT BOOL WINAPI IsInstalledDLManager();
// Starts the tool (TRUE) or does nothing when the model does not offer it (TRUE); FALSE when it is not
// installed or would not start.
BOOL StartDownloadManager();
