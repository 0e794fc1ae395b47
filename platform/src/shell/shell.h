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

// What an item list names: a file-system path, or a place of the network (the network itself, a computer
// "\\NAME", a shared printer "\\NAME\share").
enum class ItemKind { file, network, computer, printer };
struct ShellItem {
  ItemKind kind;
  std::u16string path;
};

// An item list, allocated with CoTaskMemAlloc; and what one names (nullopt for a foreign list).
PIDLIST_ABSOLUTE make_id_list(std::u16string_view path, ItemKind kind = ItemKind::file);
std::optional<ShellItem> id_list_item(PCIDLIST_ABSOLUTE pidl);
// The file-system path an item list names.
std::optional<std::u16string> id_list_path(PCIDLIST_ABSOLUTE pidl);

}  // namespace qv::shell
