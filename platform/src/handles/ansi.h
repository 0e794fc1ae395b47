// ANSI (CP_ACP) forms of the layer's calls convert at the boundary through the code-page calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "win/types.h"

namespace qv::kernel {

// Wide text of an ANSI string; nullopt for NULL.
std::optional<std::u16string> from_ansi(const char *s);
std::string to_ansi(std::u16string_view s);

// Copies `s` and its NUL into a buffer of `size` characters: the length without the NUL when it fits,
// else the size needed including the NUL (the usual convention of the path and folder calls).
DWORD copy_out(std::u16string_view s, WCHAR *buf, DWORD size);
DWORD copy_out(std::string_view s, char *buf, DWORD size);

}  // namespace qv::kernel
