// Which resources a module handle holds. The build embeds each module's .res data under one exported symbol;
// this finds that symbol in the module the handle names and parses it once.
#pragma once

#include <vector>

#include "resources/res_file.h"

namespace qv::res {

struct ModuleResources {
  std::vector<Entry> entries;
};

// The module's resources (NULL: the host program); nullptr when the module is unknown or has none.
const ModuleResources *module_resources(HMODULE module);

}  // namespace qv::res
