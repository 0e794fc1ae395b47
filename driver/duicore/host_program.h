// The program the UI driver runs in, as the records it hands out name it.
#pragma once

#include <windows.h>

// Clears the 16 characters and stores the program's file name and extension, at most 15 characters.
void GetHostExeName(WCHAR (&buffer)[16]);
// The product major version of the program's fixed version information; 0 without a version resource.
WORD GetHostExeVersion();
