// The Program Files and Start-menu program folders, shortcuts in the program folder and the removal of the
// installer's program-menu folders.
#pragma once
#include <string>

#include "windows.h"

struct ShortcutInfo {
  std::u16string TargetPath;
  std::u16string Arguments;
  std::u16string Description;
  std::u16string IconFile;  // empty: no icon is set
  int IconIndex = 0;
  std::u16string WorkingFolder;
};

// The Program Files folder, or empty.
std::u16string getProgramFilesDir();
// The common (else the user's) Start-menu program folder joined with the sub-path; empty when neither folder
// is known or the sub-path would leave the folder. An empty sub-path gives the program folder itself.
std::u16string GetProgramPath(LPCWSTR sub_path);
// Writes <program folder>\<sub path>\<link name>[.lnk]; 1 on success. The caller has initialised COM.
int SetShortcutTarget(LPCWSTR sub_path, LPCWSTR link_name, const ShortcutInfo &info);
// Deletes <program folder>\<name>[\<sub name>] with its contents, then, with a sub name, the folders up to and
// including <name> once they are empty, each waited for up to patience_ms.
void RemoveDirTree(LPCWSTR name, LPCWSTR sub_name, DWORD patience_ms = 3000);
