// FindFirstFile/FindNextFile: a snapshot of the matching names of one folder, in case-insensitive name order.
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "files/files.h"
#include "handles/ansi.h"
#include "qv/files.h"
#include "qv/paths.h"
#include "qv/text.h"
#include "win/errors.h"

namespace qv {
namespace {

// True when nothing but '*', '?' and '.' is left from index i on, or nothing at all.
// wildcard_match asks this at the end of a name, where a '.' may match without a real dot: in
// "name.*" the rest after the dot is "*", so "name" is found, while "name.t*" has a 't' left and
// fails.
bool rest_is_wild(std::u16string_view p, size_t i) {
  for (; i < p.size(); ++i)
    if (p[i] != u'*' && p[i] != u'?' && p[i] != u'.') return false;
  return true;
}

}  // namespace

// Windows' DOS rules: '*' matches any run (dots included), '?' one character or nothing at a dot or the
// end, and a '.' matches the end of a name that has no extension ("*." and "name.*" find "name").
bool wildcard_match(std::u16string_view p, std::u16string_view n) {
  // The two commonest masks skip the table, which costs (P + 1) * (N + 1) cells for each name.
  if (p == u"*.*" || p == u"*") return true;
  const size_t P = p.size(), N = n.size();
  // m[i][j]: p[i..] matches n[j..]; filled from the end.
  // A '*' just before a '.' stops at the name's last dot, so "*." finds only names without an extension.
  const size_t last_dot = n.rfind(u'.') == std::u16string_view::npos ? N : n.rfind(u'.');
  std::vector<char> m((P + 1) * (N + 1), 0);
  auto at = [&](size_t i, size_t j) -> char & { return m[i * (N + 1) + j]; };
  at(P, N) = 1;
  // Both loops run downwards because a cell reads the row below it, at(i + 1, ...), and for '*'
  // also the cell to its right in its own row, at(i, j + 1). Changing either direction would read
  // cells not yet filled.
  for (size_t i = P; i-- > 0;) {
    for (size_t j = N + 1; j-- > 0;) {
      char16_t c = p[i];
      bool r;
      if (c == u'*') {
        // With mask "*." and name "a.b" the limit is 1: the star may take "a", the '.' takes the
        // dot, and "b" is left over, so there is no match. For "name" the limit is 4, the star
        // takes it all and the '.' matches the end.
        size_t limit = i + 1 < P && p[i + 1] == u'.' ? last_dot : N;
        r = at(i + 1, j) || (j < limit && at(i, j + 1));
      } else if (c == u'?') {
        r = (j < N && at(i + 1, j + 1)) || ((j == N || n[j] == u'.') && at(i + 1, j));
      } else if (c == u'.') {
        r = (j < N && n[j] == u'.' && at(i + 1, j + 1)) || (j == N && rest_is_wild(p, i + 1));
      } else {
        r = j < N && fold_case(c) == fold_case(n[j]) && at(i + 1, j + 1);
      }
      at(i, j) = r;
    }
  }
  return at(0, 0);
}

}  // namespace qv

namespace qv::files {
namespace {

// One match: the UTF-16 name to report, and the host path built from the raw directory entry, so
// that fill can stat the file without mapping the name back.
struct Entry {
  std::u16string name;
  std::string host;
};

// The state behind a find handle. The matches are gathered once by list and do not change
// afterwards; next is the index of the entry that FindNextFileW hands out on its next call.
struct FindObject : kernel::Object {
  FindObject() : kernel::Object(kernel::Kind::Find) {}
  std::vector<Entry> entries;
  size_t next = 0;
};

bool has_wildcards(std::u16string_view s) { return s.find_first_of(u"*?") != std::u16string_view::npos; }

// Attributes, times and size are read when the entry is handed out, not when the folder was
// listed. A file that can't be examined by then, such as one deleted in between, is still
// reported, with normal attributes and zero times and size.
void fill(const Entry &e, WIN32_FIND_DATAW &out) {
  std::memset(&out, 0, sizeof out);
  struct stat st;
  if (stat(e.host.c_str(), &st) == 0) {
    out.dwFileAttributes = attributes_of(e.host, st);
    file_times(-1, e.host, &out.ftCreationTime, &out.ftLastAccessTime, &out.ftLastWriteTime);
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    // The size goes out as two 32-bit halves: 5368709120 bytes give a high part of 1 and a low
    // part of 1073741824.
    out.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    out.nFileSizeLow = static_cast<DWORD>(size);
  } else {
    out.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
  }
  // A name is cut to MAX_PATH - 1 units, and the memset above supplies the terminator.
  size_t len = std::min<size_t>(e.name.size(), MAX_PATH - 1);
  std::memcpy(out.cFileName, e.name.data(), len * sizeof(WCHAR));
}

// Compares unit by unit after case folding; when one name is the start of the other, the shorter
// comes first, so "ab" sorts before "ABC". Names that differ in case alone count as equal here,
// and std::sort promises no order between them.
bool folded_less(const Entry &a, const Entry &b) {
  size_t n = std::min(a.name.size(), b.name.size());
  for (size_t i = 0; i < n; ++i) {
    WCHAR x = fold_case(a.name[i]), y = fold_case(b.name[i]);
    if (x != y) return x < y;
  }
  return a.name.size() < b.name.size();
}

// Splits "folder\mask"; the folder keeps its trailing separator so a drive root stays a root.
void split(std::u16string_view path, std::u16string &folder, std::u16string &mask) {
  size_t cut = path.find_last_of(u"\\/");
  // A drive-relative mask has no separator, so the colon is the cut: "C:*.txt" gives the folder
  // "C:" and the mask "*.txt".
  if (cut == std::u16string_view::npos && path.size() >= 2 && path[1] == u':') cut = 1;
  if (cut == std::u16string_view::npos) {
    folder = u".";
    mask = path;
  } else {
    folder = path.substr(0, cut + 1);
    mask = path.substr(cut + 1);
  }
}

std::optional<std::vector<Entry>> list(std::u16string_view path) {
  std::u16string folder, mask;
  split(path, folder, mask);
  // A path that ends in a separator, such as "C:\dir\", names no entry to look for.
  if (mask.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  auto dir = host_path(folder);
  if (!dir) {
    SetLastError(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  DIR *d = opendir(dir->c_str());
  if (!d) {
    SetLastError(errno == ENOTDIR || errno == ENOENT ? ERROR_PATH_NOT_FOUND : error_from_errno(errno));
    return std::nullopt;
  }
  // A drive root in Windows form has three characters, as in "C:\".
  const bool is_root = *dir == "/" || windows_path(*dir).size() <= 3;
  std::vector<Entry> out;
  const std::string base = dir->back() == '/' ? *dir : *dir + "/";
  while (dirent *e = readdir(d)) {
    std::u16string name = to_utf16(e->d_name);
    if (is_root && (name == u"." || name == u"..")) continue;  // a drive root has no dot entries
    // Even a plain name is looked for by reading the whole folder, which makes the comparison
    // case-insensitive and reports the name as it is spelled on disk.
    bool hit = has_wildcards(mask) ? wildcard_match(mask, name) : iequals(mask, name);
    if (hit) out.push_back({name, base + e->d_name});
  }
  closedir(d);
  std::sort(out.begin(), out.end(), folded_less);
  // An empty result is turned into an error here, so callers may take entries[0] without a check.
  if (out.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  return out;
}

void narrow(const WIN32_FIND_DATAW &w, WIN32_FIND_DATAA &a) {
  std::memset(&a, 0, sizeof a);
  a.dwFileAttributes = w.dwFileAttributes;
  a.ftCreationTime = w.ftCreationTime;
  a.ftLastAccessTime = w.ftLastAccessTime;
  a.ftLastWriteTime = w.ftLastWriteTime;
  a.nFileSizeHigh = w.nFileSizeHigh;
  a.nFileSizeLow = w.nFileSizeLow;
  std::string name = kernel::to_ansi(wview(w.cFileName));
  // The length is limited again after conversion, since the narrow form may have a different
  // length from the wide one.
  std::memcpy(a.cFileName, name.data(), std::min<size_t>(name.size(), MAX_PATH - 1));
}

}  // namespace
}  // namespace qv::files

using namespace qv::files;

QVAPI HANDLE WINAPI FindFirstFileW(LPCWSTR name, LPWIN32_FIND_DATAW data) {
  if (!name || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto entries = list(qv::wview(name));
  if (!entries) return INVALID_HANDLE_VALUE;
  auto f = std::make_shared<FindObject>();
  f->entries = std::move(*entries);
  // The first match is returned by this call, so next starts at 1.
  fill(f->entries[0], *data);
  f->next = 1;
  return qv::kernel::insert(std::move(f));
}

QVAPI BOOL WINAPI FindNextFileW(HANDLE h, LPWIN32_FIND_DATAW data) {
  auto f = qv::kernel::lookup_as<FindObject>(h, qv::kernel::Kind::Find);
  if (!f) return fail(ERROR_INVALID_HANDLE);
  if (!data) return fail(ERROR_INVALID_PARAMETER);
  // next stays at the end, so further calls keep reporting ERROR_NO_MORE_FILES.
  if (f->next >= f->entries.size()) return fail(ERROR_NO_MORE_FILES);
  fill(f->entries[f->next++], *data);
  return TRUE;
}

QVAPI BOOL WINAPI FindClose(HANDLE h) {
  // The kind is checked before removal so that a handle to some other object is refused and stays
  // open.
  if (!qv::kernel::lookup_as<FindObject>(h, qv::kernel::Kind::Find)) return fail(ERROR_INVALID_HANDLE);
  qv::kernel::remove(h);
  return TRUE;
}

QVAPI HANDLE WINAPI FindFirstFileA(LPCSTR name, LPWIN32_FIND_DATAA data) {
  auto wide = qv::kernel::from_ansi(name);
  // data is checked before the wide call; otherwise a search would be opened whose handle the
  // caller never gets.
  if (!wide || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  WIN32_FIND_DATAW w;
  HANDLE h = FindFirstFileW(wide->c_str(), &w);
  if (h != INVALID_HANDLE_VALUE) narrow(w, *data);
  return h;
}

QVAPI BOOL WINAPI FindNextFileA(HANDLE h, LPWIN32_FIND_DATAA data) {
  // Checked before FindNextFileW, which would otherwise move past an entry that could not be
  // delivered.
  if (!data) return fail(ERROR_INVALID_PARAMETER);
  WIN32_FIND_DATAW w;
  if (!FindNextFileW(h, &w)) return FALSE;
  narrow(w, *data);
  return TRUE;
}
