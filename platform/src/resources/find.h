// Resource lookup for the layer's own loaders (dialogs, menus, strings, icons, bitmaps).
#pragma once

#include <optional>
#include <span>

#include "resources/res_file.h"

namespace qv::res {

// The best match of type and name for the language (0: the user's preference order); nullptr if none.
const Entry *find(HMODULE module, const ResId &type, const ResId &name, WORD language = 0);
// The data of a resource, or nullopt (last error set as FindResourceW does).
std::optional<std::span<const std::byte>> load(HMODULE module, LPCWSTR type, LPCWSTR name);

}  // namespace qv::res
