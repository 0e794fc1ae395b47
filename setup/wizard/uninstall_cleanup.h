// What the uninstall step clears once no driver of the package is left: the install folder below Program
// Files, the uninstall registration and the program-menu folder; and the count that decides it.
#pragma once
#include "windows.h"

struct ComponentSet;

// The components of the set whose driver is installed for the running system.
int CountInstalledDrivers(const ComponentSet &set);
// Deletes <Program Files>\<install_dir> with its tree, then the emptied folders of its first two parts. Only
// a name inside Program Files is taken (no drive, no leading "\", no "." or ".." part): never Program Files
// itself or anything outside it. 0 when Program Files is unknown, else 1.
int RemoveInstallFolder(LPCWSTR install_dir);
// The uninstall key named by [PrgMang] RegName and, when the setup registered start-menu entries, the folder
// [StartMenu] MinorCategory in MajorCategory of the program menu: 1, or 0 when a name is missing.
int RemoveUninstallEntries();
