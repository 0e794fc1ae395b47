#include "settings_helpers.h"

#include <vector>

namespace {

// ASCII letters folded to upper case; the names compared here are ASCII.
char16_t FoldCase(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

}  // namespace

bool IsExcelProgramPath(std::u16string_view path) {
  std::size_t slash = path.find_last_of(u"\\/");
  std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.find_last_of(u'.');
  if (dot == std::u16string_view::npos) return false;
  return EqualIgnoringCase(name.substr(0, dot), u"EXCEL") && EqualIgnoringCase(name.substr(dot), u".EXE");
}

BOOL IsHostExcel() {
  // Room for a long path: a name cut short could end in "EXCEL.EXE" without being it.
  std::vector<WCHAR> path(32768);
  DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return FALSE;
  return IsExcelProgramPath(std::u16string_view(path.data(), n)) ? TRUE : FALSE;
}
