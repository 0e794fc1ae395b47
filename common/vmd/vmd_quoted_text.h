// The stored form of a command text: a quoted part with backslash escapes (\n, \r, \xHH, \" and \\),
// optionally followed by flags after the closing quote.
#pragma once

#include <cstddef>
#include <string_view>

// The quoted part unescaped into `out` (at most `capacity` bytes, no terminator added); the bytes produced.
size_t VmdUnescapeQuotedText(std::string_view stored, char *out, size_t capacity);
