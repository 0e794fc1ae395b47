// Stands in for the command interpreter in the two commands an update registers after the logon:
// "/C del FILE" deletes a file, "/C rmdir /Q FOLDER" removes a folder only when it is empty. A name is plain or
// in double quotes (no escapes inside, as the interpreter reads them). Exit code 0 when the command did its work.
#include <windows.h>

#include <string>
#include <vector>

#include "qv/text.h"

namespace {

// The words after the program's own name: blanks separate them, double quotes group them.
std::vector<std::u16string> Words(std::u16string_view line) {
  std::vector<std::u16string> out;
  std::u16string word;
  bool quoted = false, any = false;
  for (char16_t c : line) {
    if (c == u'"') {
      quoted = !quoted;
      any = true;
    } else if ((c == u' ' || c == u'\t') && !quoted) {
      if (any) out.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) out.push_back(word);
  if (!out.empty()) out.erase(out.begin());
  return out;
}

bool Is(const std::u16string &word, std::u16string_view text) { return qv::iequals(word, text); }

}  // namespace

int main() {
  const std::vector<std::u16string> w = Words(qv::wview(GetCommandLineW()));
  if (w.size() == 3 && Is(w[0], u"/C") && Is(w[1], u"del")) return DeleteFileW(w[2].c_str()) ? 0 : 1;
  if (w.size() == 4 && Is(w[0], u"/C") && Is(w[1], u"rmdir") && Is(w[2], u"/Q"))
    return RemoveDirectoryW(w[3].c_str()) ? 0 : 1;
  return 9;
}
