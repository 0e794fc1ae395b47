// Windows command-line splitting, and the command line the running program was given.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include "handles/ansi.h"
#include "qv/paths.h"
#include "qv/process.h"
#include "qv/text.h"
#include "win/modules.h"
#include "win/process.h"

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

namespace {

// An argument as a Windows program expects it back from split_command_line.
std::u16string quoted_argument(std::u16string_view a) {
  if (!a.empty() && a.find_first_of(u" \t\"") == std::u16string_view::npos) return std::u16string(a);
  std::u16string out = u"\"";
  size_t slashes = 0;
  for (char16_t c : a) {
    if (c == u'\\') {
      ++slashes;
      continue;
    }
    out.append(c == u'"' ? slashes * 2 + 1 : slashes, u'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, u'\\');
  return out + u"\"";
}

// A program started through CreateProcess reads the line its parent gave; one started from the host shell
// gets its own path and arguments put together as Windows would show them.
std::u16string own_command_line() {
  if (const char *given = std::getenv(kCommandLineVariable)) return to_utf16(given);
  WCHAR module[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::u16string line = u"\"" + std::u16string(wview(module)) + u"\"";
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  size_t at = all.find('\0');
  while (at != std::string::npos && at + 1 < all.size()) {
    size_t end = all.find('\0', at + 1);
    if (end == std::string::npos) end = all.size();
    line += u" " + quoted_argument(to_utf16(all.substr(at + 1, end - at - 1)));
    at = end;
  }
  return line;
}

struct CommandLines {
  std::u16string wide;
  std::string ansi;
};

const CommandLines &command_lines() {
  static CommandLines lines = [] {
    CommandLines l;
    l.wide = own_command_line();
    l.ansi = kernel::to_ansi(l.wide);
    return l;
  }();
  return lines;
}

}  // namespace
}  // namespace qv

QVAPI LPWSTR WINAPI GetCommandLineW(void) { return const_cast<LPWSTR>(qv::command_lines().wide.c_str()); }
QVAPI LPSTR WINAPI GetCommandLineA(void) { return const_cast<LPSTR>(qv::command_lines().ansi.c_str()); }
