// What the shell area's files share.
#pragma once
#include <optional>
#include <string>

#include "win/objbase.h"
#include "win/shlobj.h"

namespace qv::shell {

// A new shell-link object holding one reference.
IUnknown *new_shell_link();

// The Windows path of a special folder (flags masked off); nullopt for a folder the layer does not know.
std::optional<std::u16string> special_folder(int csidl);

// An item list naming a file-system path, allocated with CoTaskMemAlloc; and the path one names.
PIDLIST_ABSOLUTE make_id_list(std::u16string_view path);
std::optional<std::u16string> id_list_path(PCIDLIST_ABSOLUTE pidl);

}  // namespace qv::shell
