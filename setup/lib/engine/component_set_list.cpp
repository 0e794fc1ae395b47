// Loading the media's Driver.ini set and the chain of Tool.ini sets, and the path helpers the pages use on
// component paths.
#include <string>

#include "engine/component_set.h"
#include "qv/text.h"

int LoadDriverSet(LPCWSTR folder, LANGID lang, ComponentSet **out) {
  if (out) *out = nullptr;
  if (!out || qv::wview(folder).empty()) return 0;
  auto *set = new ComponentSet;
  const std::u16string ini = std::u16string(folder) + u"\\Driver.ini";
  if (!LoadDriverIniSet(*set, ini.c_str(), lang)) {
    delete set;
    return 0;
  }
  *out = set;
  return 1;
}

int LoadToolSets(LPCWSTR folder_p, LANGID lang, ComponentSet **out) {
  if (out) *out = nullptr;
  if (!out || qv::wview(folder_p).empty()) return 0;
  const std::u16string folder = folder_p;
  WIN32_FIND_DATAW fd{};
  HANDLE find = FindFirstFileW((folder + u"\\*.*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  ComponentSet **tail = out;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || fd.cFileName[0] == u'.') continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;  // a link does not lead off the media
    auto *set = new ComponentSet;
    const std::u16string ini = folder + u"\\" + fd.cFileName + u"\\Tool.ini";
    if (!LoadToolIniSet(*set, ini.c_str(), lang)) {
      delete set;  // a Tool.ini that fails is left out of the chain
      continue;
    }
    *tail = set;
    tail = &set->next;
    ++count;
  } while (FindNextFileW(find, &fd));
  FindClose(find);
  return count;
}

void FreeComponentSetList(ComponentSet *first) {
  while (first) {
    ComponentSet *next = first->next;
    delete first;
    first = next;
  }
}

namespace {

// The part before (or after) the last backslash; a path without one is its own file name and has no folder.
std::u16string Before(std::u16string_view path) {
  const size_t cut = path.rfind(u'\\');
  return cut == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, cut));
}

std::u16string After(std::u16string_view path) {
  const size_t cut = path.rfind(u'\\');
  return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace

LPCWSTR GetDirOfPath(LPCWSTR path) {
  static std::u16string buffer;
  buffer = Before(qv::wview(path));
  return buffer.c_str();
}

LPCWSTR GetFileNamePart(LPCWSTR path) {
  static std::u16string buffer;
  buffer = After(qv::wview(path));
  return buffer.c_str();
}

LPCWSTR GetToolRelativeDir(LPCWSTR path_p, BOOL driver) {
  static std::u16string buffer;
  buffer.clear();
  const std::u16string_view path = qv::wview(path_p);
  const std::u16string &tools = CurrentComponentEnvironment().tool_folder;
  if (driver || path.empty() || path.size() < tools.size()) return buffer.c_str();
  buffer = Before(path.substr(tools.size()));
  if (!buffer.empty() && buffer[0] == u'\\') buffer.erase(0, 1);
  return buffer.c_str();
}
