// The installed code of a component's driver, from its .unf files, with a short-lived cache per component.
#pragma once
#include <string>

#include "windows.h"

// The driver code of the installed driver of that name for the OS type's group; 0 when none.
DWORD GetInstalledDriverLang(int index, const std::u16string &driver_name, DWORD os_type);
void InitUnfLangCache();
void FreeUnfLangCache();
