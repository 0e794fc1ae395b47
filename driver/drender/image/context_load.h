// Libraries the render core loads for itself go in under its own activation context (that of its manifest,
// resource 2), so they see the side-by-side assemblies the core sees; without one the load is plain.
#pragma once

#include <windows.h>

namespace qv::render {

HMODULE LoadLibraryInContextOf(HMODULE own, const char16_t *path);

}  // namespace qv::render
