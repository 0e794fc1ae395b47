// Windows command-line splitting.
#include "qv/process.h"

namespace qv {
namespace {

bool is_space(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::vector<std::u16string> split_command_line(std::u16string_view s) {
  std::vector<std::u16string> out;
  size_t i = 0;
  while (i < s.size() && is_space(s[i])) ++i;
  if (i >= s.size()) return out;
  // The program name: quotes group, backslashes are plain characters.
  std::u16string program;
  bool quoted = false;
  for (; i < s.size(); ++i) {
    if (s[i] == u'"') quoted = !quoted;
    else if (is_space(s[i]) && !quoted) break;
    else program += s[i];
  }
  out.push_back(program);
  for (;;) {
    while (i < s.size() && is_space(s[i])) ++i;
    if (i >= s.size()) break;
    std::u16string arg;
    bool in_quotes = false;
    while (i < s.size() && (in_quotes || !is_space(s[i]))) {
      size_t slashes = 0;
      while (i < s.size() && s[i] == u'\\') ++slashes, ++i;
      if (i < s.size() && s[i] == u'"') {
        arg.append(slashes / 2, u'\\');
        if (slashes % 2) {
          arg += u'"';
          ++i;
        } else if (in_quotes && i + 1 < s.size() && s[i + 1] == u'"') {
          arg += u'"';  // "" inside quotes is a literal quote
          i += 2;
        } else {
          in_quotes = !in_quotes;
          ++i;
        }
      } else {
        arg.append(slashes, u'\\');
        if (i < s.size() && (in_quotes || !is_space(s[i]))) arg += s[i++];
      }
    }
    out.push_back(arg);
  }
  return out;
}

}  // namespace qv
