// Shared state of the device-font library: its own module and the model's device-font filter.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

HMODULE XLFontModule();
void SetXLFontModule(HMODULE module);

// One entry of the model's "XLUserDeviceFont" list.
struct XLFontFilterEntry {
  std::string name;
  bool enabled;
};

// The filter: loaded once from the model description beside the library, kept until FreeXLFontFilter.
BOOL LoadXLFontFilter();
void FreeXLFontFilter();
// A narrow (ANSI) or wide name passes unless the filter's first entry that matches it is disabled.
bool XLFontPassesA(const char *name);
bool XLFontPassesW(const WCHAR *name);
