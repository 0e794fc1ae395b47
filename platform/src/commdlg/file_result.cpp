// The names a user typed or picked, and the result the caller gets.
#include <algorithm>

#include "commdlg/file.h"
#include "commdlg/template.h"

namespace qv::commdlg {

std::vector<std::u16string> typed_names(const std::u16string &field) {
  std::vector<std::u16string> out;
  // Without quotes the whole field is one name: outer spaces are trimmed, inner ones stay, and a
  // blank field gives no names.
  if (field.find(u'"') == std::u16string::npos) {
    size_t a = field.find_first_not_of(u' '), b = field.find_last_not_of(u' ');
    if (a != std::u16string::npos) out.push_back(field.substr(a, b - a + 1));
    return out;
  }
  size_t pos = 0;
  while ((pos = field.find(u'"', pos)) != std::u16string::npos) {
    size_t end = field.find(u'"', pos + 1);
    // An unclosed quote runs to the end of the field. For "a.txt" "b.txt" the first pair is at 0
    // and 6, the search resumes at 7 and finds the next quote at 8; text between pairs is dropped.
    if (end == std::u16string::npos) end = field.size();
    if (end > pos + 1) out.push_back(field.substr(pos + 1, end - pos - 1));
    pos = end + 1;
    if (pos >= field.size()) break;
  }
  return out;
}

std::u16string in_folder(const std::u16string &folder, const std::u16string &name) {
  bool absolute = name.find(u'\\') != std::u16string::npos || name.find(u'/') != std::u16string::npos ||
                  (name.size() > 1 && name[1] == u':');
  if (absolute) return name;
  std::u16string path = folder;
  if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
  return path + name;
}

namespace {

size_t name_start(const std::u16string &path) {
  size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? 0 : slash + 1;
}

void set_title(LPOPENFILENAMEW o, const std::u16string &title) {
  if (!o->lpstrFileTitle || !o->nMaxFileTitle) return;
  // One place is kept for the ending zero: a buffer of 8 takes at most 7 characters.
  std::u16string t = title.substr(0, o->nMaxFileTitle - 1);
  t.copy(o->lpstrFileTitle, t.size());
  o->lpstrFileTitle[t.size()] = 0;
}

}  // namespace

// `paths` must hold at least one entry, since paths[0] is read in both branches. With several, the
// folder comes from the first alone, so they must all share it.
bool give_result(FileDialog &d, const std::vector<std::u16string> &paths, int filter_index) {
  LPOPENFILENAMEW o = d.ofn;
  // Several files: the folder, then each name, each ended by a zero, and one more zero at the end.
  std::u16string out;
  if (paths.size() > 1) {
    std::u16string folder = paths[0].substr(0, name_start(paths[0]));
    if (folder.size() > 3 && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
    out = folder + u'\0';
    for (const auto &p : paths) out += p.substr(name_start(p)) + u'\0';
    o->nFileOffset = WORD(folder.size() + 1);
    o->nFileExtension = 0;
  } else {
    out = paths[0] + u'\0';
  }
  // The single path already counts its zero. C:\docs with a.txt and b.txt takes 8 + 6 + 6, plus
  // the closing zero, so 21.
  size_t needed = out.size() + (paths.size() > 1 ? 1 : 0);
  if (needed > o->nMaxFile) {
    // The start of the caller's buffer carries the size needed, capped to what a WORD can hold.
    if (o->nMaxFile >= 2) *reinterpret_cast<WORD *>(o->lpstrFile) = WORD(std::min<size_t>(needed, 0xFFFF));
    t_error = FNERR_BUFFERTOOSMALL;
    return false;
  }
  out.copy(o->lpstrFile, out.size());
  if (paths.size() > 1) o->lpstrFile[out.size()] = 0;
  if (paths.size() == 1) {
    const std::u16string &path = paths[0];
    o->nFileOffset = WORD(name_start(path));
    size_t dot = path.find_last_of(u'.');
    // A dot before the name belongs to a folder: in C:\v1.2\readme the dot is at 5 and the name at
    // 8, so the result is 0. C:\docs\a.txt gives 10.
    o->nFileExtension = WORD(dot == std::u16string::npos || dot < o->nFileOffset ? 0 : dot + 1);
    set_title(o, path.substr(o->nFileOffset));
  }
  // The caller's filter index counts from one.
  o->nFilterIndex = DWORD(filter_index + 1);
  return true;
}

}  // namespace qv::commdlg
