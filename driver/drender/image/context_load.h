// Libraries the render core loads for itself go in under its own activation context (that of its manifest,
// resource 2), so they see the side-by-side assemblies the core sees; without one the load is plain.
#pragma once

#include <windows.h>

#include "settings_helpers.h"

namespace qv::render {

using ::LoadLibraryInContextOf;

}  // namespace qv::render
