// Which resources a module handle holds. The build embeds each module's .res data under one exported symbol;
// this finds that symbol in the module the handle names and parses it once.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "resources/res_file.h"

namespace qv::res {

struct ModuleResources {
  std::vector<Entry> entries;
  // The entries of each type and name in file order, and the types there are: lookups run once per
  // string, dialog and picture a page loads.
  std::unordered_map<std::u16string, std::vector<const Entry *>> by_name;
  std::unordered_map<std::u16string, bool> types;
  void index();
  const std::vector<const Entry *> *named(const ResId &type, const ResId &name) const;
  bool has_type(const ResId &type) const;
};

// The module's resources (NULL: the host program); nullptr when the module is unknown or has none.
const ModuleResources *module_resources(HMODULE module);

}  // namespace qv::res
