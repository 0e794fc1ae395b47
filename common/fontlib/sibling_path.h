// Files beside a module: the module's folder (up to its last backslash) with another file name.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

std::u16string SiblingPath(std::u16string_view modulePath, std::u16string_view fileName);
// The same from a loaded module's own path; empty when the path cannot be had.
std::u16string ModuleSiblingPath(HMODULE module, std::u16string_view fileName);
// The module this code is linked into (the library that links the common sources).
HMODULE LinkedModule();
