// UTF-8 / UTF-16 conversion for the layer's own use (host paths, SQLite text, logs). Unpaired surrogates
// and bad UTF-8 become U+FFFD rather than being dropped.
#pragma once

#include <string>
#include <string_view>

#include "win/types.h"

namespace qv {

QV_PLATFORM_API std::string to_utf8(std::u16string_view s);
QV_PLATFORM_API std::u16string to_utf16(std::string_view s);
// Length of a NUL-terminated UTF-16 string; 0 for NULL.
QV_PLATFORM_API size_t wlen(const WCHAR *s);
inline std::u16string_view wview(const WCHAR *s) { return s ? std::u16string_view(s, wlen(s)) : std::u16string_view(); }
// Case folding for ASCII and Latin-1, the way the system compares keys and path names.
QV_PLATFORM_API WCHAR fold_case(WCHAR c);
QV_PLATFORM_API bool iequals(std::u16string_view a, std::u16string_view b);

}  // namespace qv
