// Fixtures of the device-font library tests: the built library in the driver folder, private copies of it
// beside a model file of the test's own, and model files with a device-font filter.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "xlfont_library.h"

namespace xlfonttest {

// The Windows form of the built library's path in the driver folder.
std::u16string DriverLibraryPath();

struct FilterEntry {
  std::string name;
  unsigned enabled;
};
// A model description whose "XLUserDeviceFont" section lists `entries` (no such section when empty and
// `with_section` is false), behind a section of another name so that the search walks the chain.
std::vector<char> ModelWithFilter(const std::vector<FilterEntry> &entries, bool with_section = true);

// A folder in the test's root with a copy of the built library and, when `model` is given, that model file
// as QVPDRJ1D.VMD. Returns the Windows path of the copied library.
std::u16string PrivateLibrary(const std::string &folder, const std::vector<char> *model);

// Replaces the model file in such a folder, leaving the library alone.
void WriteModel(const std::string &folder, const std::vector<char> &model);

// The names listed after InitXLFontData(flag), as UTF-8 (flag 0 names are UTF-16 and ASCII here).
std::vector<std::pair<int, std::string>> ListedFonts(const XLFontLibrary &lib, DWORD flag);

}  // namespace xlfonttest
