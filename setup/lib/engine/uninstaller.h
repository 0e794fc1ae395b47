// The uninstaller left behind: a copy of the installer with the files it needs to remove the package, its
// entry in the system's list of installed programs, and the Start-menu shortcuts.
#pragma once
#include <string>

#include "windows.h"

class DrvMang;

// The copied installer's command line for an uninstall run, paths in their short form (quoted when a path
// keeps a blank, as on systems without 8.3 names).
std::u16string BuildUninstallCommandLine(const std::u16string &install_folder);
// 1 when the folder was built and the program registered; 0 when a step failed or Lang.ini lacks the names
// (the files then stay). The run after a restart keeps an existing folder's contents. COM is initialised.
int installUninstaller(DrvMang &manager, bool after_restart = false);
// CopyFileW overwriting, a read-only destination made writable first.
BOOL CopyFileClearReadOnly(LPCWSTR source, LPCWSTR destination);
