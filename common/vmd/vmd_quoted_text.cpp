/*
 * Turns quoted, backslash-escaped text into plain bytes, stopping at the closing quote, the end of
 * the input or a full output. The result is the byte count; no terminator is written.
 */
#include "vmd_quoted_text.h"

#include <cctype>

namespace {

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

}  // namespace

size_t VmdUnescapeQuotedText(std::string_view stored, char *out, size_t capacity) {
  size_t i = 0, n = 0;
  if (i < stored.size() && stored[i] == '"') ++i;
  while (i < stored.size() && n < capacity) {
    char c = stored[i];
    if (c == '"') break;
    // A backslash that ends the input is copied as itself.
    if (c != '\\' || i + 1 >= stored.size()) {
      out[n++] = c;
      ++i;
      continue;
    }
    char e = stored[i + 1];
    i += 2;
    switch (e) {
      case 'n': out[n++] = '\n'; break;
      case 'r': out[n++] = '\r'; break;
      case 'x':
        // Both digits are required: \x41 gives A, while \x4 before a quote gives x4.
        if (i + 1 < stored.size() && IsHexDigit(stored[i]) && IsHexDigit(stored[i + 1])) {
          out[n++] = static_cast<char>(HexValue(stored[i]) * 16 + HexValue(stored[i + 1]));
          i += 2;
        } else {
          out[n++] = 'x';
        }
        break;
      default: out[n++] = e; break;  // \" \\ and any other character stand for themselves
    }
  }
  return n;
}
