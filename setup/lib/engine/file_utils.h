// Copying, creating and deleting the installer's work and install folders, and the uninstall registration.
// Every walk stays inside the folder it was given: links are never followed, and a delete refuses the
// folders that are not the installer's to remove.
#pragma once
#include <string>
#include <vector>

#include "windows.h"

// Copies return 1 on success and 0 on failure; fail_if_exists keeps an existing destination file.
int CpyFilesInDir(LPCWSTR src, LPCWSTR dst, BOOL fail_if_exists);
int CpyDirsOnly(LPCWSTR src, LPCWSTR dst);
int CpyFilesInDirExcept(LPCWSTR src, LPCWSTR dst, LPCWSTR except_name, BOOL fail_if_exists);
// skip: lower-case file names left out.
int CpyFilesInDirOnlyExts(LPCWSTR src, LPCWSTR dst, const LPCWSTR *exts, int count,
                          const std::vector<std::u16string> &skip, BOOL fail_if_exists);
int CpyOnlyFilesInDir(LPCWSTR src, LPCWSTR dst, const std::vector<std::u16string> &skip, BOOL fail_if_exists);
int RemoveReadonlyAttrInDir(LPCWSTR folder);

// Deletes everything below the folder (and the folder itself with remove_folder). Refuses an empty name, a
// drive root, the temporary folder itself and the Start menu's program folders themselves: 0 then, 1 otherwise.
int DeleteDirTree(LPCWSTR folder, BOOL remove_folder);
// "%sPrnSetup%08x" below the base (the temporary folder when empty); the result ends with a backslash.
std::u16string CreateWorkDir(LPCWSTR base, int *created);
void CreateDir(LPCWSTR path);
inline void CreatePath(LPCWSTR path) { CreateDir(path); }
int IsEmptyDir(LPCWSTR folder);

// A relative name from the media (a folder or file name from an INI file, a name made of a hardware id) is
// safe to join below a folder when it has no drive, no leading separator and no "." or ".." component.
bool IsSafeSubPath(std::u16string_view name);
// folder + "\" + name when the name is safe, else empty.
std::u16string JoinInside(std::u16string_view folder, std::u16string_view name);

int RegisterUninstallEntry(LPCWSTR subkey, LPCWSTR display_name, LPCWSTR publisher, LPCWSTR install_folder,
                           LPCWSTR uninstall_command);
LONG DeleteUninstallEntry(LPCWSTR subkey);
