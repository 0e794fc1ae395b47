// What the media's P2P.ini says about the brand's peer-to-peer port monitor against what is installed: whether
// the media's monitor is newer, in which language it is installed, which files it put where, and the spooler's
// monitor names.
#pragma once
#include "windows.h"

// 1 when the media's monitor file is newer than the installed one (or no installed version can be read),
// 0 when it is not or the media's file has no readable version. *installed_lang (when given) receives the
// installed monitor's language, 0 when none is found.
int LoadP2PSetupInfo(WORD *installed_lang);
// 1 with the installed monitor's system-folder list ("system,help" files) and Windows-folder list (1024 bytes
// each), 0 with both empty when the monitor DLL is not in the system folder.
int GetP2PFileLists(LPSTR system_list, LPSTR windows_list);
// The file's version as four words, most significant first: 1 read, 0 not.
int GetFileVersionWords(LPCWSTR file, WORD words[4]);
// The number of the spooler's monitors with a null-ended list of their names, freed with LTfreeMonitorNames;
// 0 with a null list on failure or when there are none.
int LTgetMonitorNames(WCHAR ***names);
void LTfreeMonitorNames(WCHAR **names);
// Whether the spooler lists a monitor of exactly that name.
bool IsMonitorInstalled(LPCWSTR name);
// A heap copy in wide text (ANSI code page), freed with delete[]; null when out of memory.
WCHAR *AnsiToWideAlloc(LPCSTR text);
