// The printer's memory for downloaded fonts: the "FontMemorySize" of the machine that the "OpMachine" device
// option names in the model's machine table. 0 is no limit.
#pragma once

#include <windows.h>

#include <string_view>

#include "model_info.h"

namespace qv::render {

// The machine's name is compared whole and without regard to case (an empty name names no machine); every
// pair whose key begins with "FontMemorySize" sets the limit, so the last one wins.
DWORD FontMemoryLimit(const ModelInfo *model, std::string_view machine);

}  // namespace qv::render
