// The copy family, the tree delete, work folders and the uninstall registration.
#include "engine/file_utils.h"

#include <cstdio>
#include <filesystem>
#include <functional>

#include "qv/paths.h"
#include "qv/text.h"

namespace {

// Walks folder trees to copy them, clear read-only bits or delete them, makes work folders, and
// writes or removes the installer's uninstall entry in the registry. The public copy functions
// each build a CopyFilter for CopyTree, which handles one folder level and calls the filter's
// recurse for sub-folders, so depth comes from the public functions calling back in. ListFolder is
// where links are kept out of the copy, attribute and delete walks. IsSafeSubPath checks names
// before they are joined to a folder or used as a registry subkey.
struct Entry {
  std::u16string name;
  bool folder;
};

// A link (or anything the layer cannot map) is never walked into, copied through or deleted through.
bool IsLink(const std::u16string &path) {
  const auto host = qv::host_path(path);
  std::error_code ec;
  return !host || std::filesystem::is_symlink(*host, ec);
}

// The entries of a folder, "." and ".." left out; links are reported apart.
std::vector<Entry> ListFolder(const std::u16string &folder, std::vector<std::u16string> *links = nullptr) {
  // A missing or unreadable folder gives the same empty list as an empty one, so callers cannot
  // tell them apart.
  std::vector<Entry> out;
  WIN32_FIND_DATAW fd{};
  HANDLE h = FindFirstFileW((folder + u"\\*.*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    const std::u16string name = fd.cFileName;
    if (name == u"." || name == u"..") continue;
    if (IsLink(folder + u"\\" + name)) {
      if (links) links->push_back(name);
      continue;
    }
    out.push_back({name, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return out;
}

// Only the read-only bit changes: 0x21 (archive and read-only) becomes 0x20. A path that does not
// exist gives false.
bool ClearReadOnly(const std::u16string &path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return false;
  return SetFileAttributesW(path.c_str(), attrs & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) != 0;
}

// One file copied the family's way: an existing read-only destination is cleared first, "exists" is no
// failure, and the copy ends writable. 1, 0 (failed, go on to stop) or -1 (stop at once with 0).
int CopyOneFile(const std::u16string &src, const std::u16string &dst, BOOL fail_if_exists) {
  // Runs even with fail_if_exists, so a file that is kept still loses its read-only bit. CopyFileW
  // cannot overwrite a read-only destination.
  if (GetFileAttributesW(dst.c_str()) != INVALID_FILE_ATTRIBUTES && !ClearReadOnly(dst)) return -1;
  int result = 1;
  if (!CopyFileW(src.c_str(), dst.c_str(), fail_if_exists)) {
    const DWORD e = GetLastError();
    if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) result = 0;
  }
  // CopyFileW carries the source's attributes over, so files from read-only media would otherwise
  // stay read-only. A failed copy that left no destination ends here with -1 instead of 0;
  // CopyTree stops on both.
  if (!ClearReadOnly(dst)) return -1;
  return result;
}

// Which entries a copy takes; `recurse` says how a sub-folder is copied (null: not at all).
struct CopyFilter {
  std::function<bool(const std::u16string &name)> take_file;
  std::function<bool(const std::u16string &name)> take_folder;
  std::function<int(const std::u16string &src, const std::u16string &dst)> recurse;
};

// Stops at the first failure and leaves what was already copied. The filter's lambdas may refer to
// the caller's arguments, so it must not be kept beyond the call.
int CopyTree(LPCWSTR src_p, LPCWSTR dst_p, BOOL fail_if_exists, const CopyFilter &filter) {
  if (!src_p || !*src_p || !dst_p || !*dst_p) return 0;
  const std::u16string src = src_p, dst = dst_p;
  // The result is ignored because an existing folder is fine. Only the last level is created, so
  // the parent must exist; in the recursion it does, since each folder is made before its
  // sub-folders.
  CreateDirectoryW(dst.c_str(), nullptr);
  for (const auto &e : ListFolder(src)) {
    const std::u16string from = src + u"\\" + e.name, to = dst + u"\\" + e.name;
    if (e.folder) {
      if (!filter.recurse || !filter.take_folder(e.name)) continue;
      if (!filter.recurse(from, to)) return 0;
    } else {
      if (!filter.take_file(e.name)) continue;
      const int r = CopyOneFile(from, to, fail_if_exists);
      if (r <= 0) return 0;
    }
  }
  return 1;
}

std::u16string Lower(std::u16string s) {
  for (auto &c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return s;
}

// Only the name is lowered, so a skip entry that holds an ASCII capital never matches.
bool InSkipList(const std::u16string &name, const std::vector<std::u16string> &skip) {
  const std::u16string lower = Lower(name);
  for (const auto &s : skip)
    if (s == lower) return true;
  return false;
}

bool AcceptAll(const std::u16string &) { return true; }

// Stops at three characters so that "C:\" keeps its separator, while "C:\Temp\" becomes "C:\Temp".
std::u16string WithoutTrailingSlash(std::u16string s) {
  while (s.size() > 3 && (s.back() == u'\\' || s.back() == u'/')) s.pop_back();
  return s;
}

std::u16string Expand(const char16_t *text) {
  WCHAR out[1024] = {};
  ExpandEnvironmentStringsW(text, out, 1024);
  return out;
}

// Folders a tree delete must never take away whole.
bool IsProtectedFolder(const std::u16string &folder) {
  const std::u16string f = WithoutTrailingSlash(folder);
  if (f.size() <= 3) return true;  // a drive root
  WCHAR temp[1024] = {};
  GetTempPathW(1024, temp);
  const std::u16string protected_folders[] = {
      WithoutTrailingSlash(temp),
      Expand(u"%APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs"),
      Expand(u"%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs"),
      Expand(u"%SystemRoot%"),
  };
  // An undefined variable stays in the expanded text as %NAME%, so a path still holding a percent
  // sign is passed over. The whole path is compared, so a work folder below the temporary folder
  // can still be deleted.
  for (const auto &p : protected_folders)
    if (!p.empty() && p.find(u'%') == std::u16string::npos && qv::iequals(f, p)) return true;
  return false;
}

// Goes depth first, because RemoveDirectoryW takes only empty folders. Single failures are
// ignored: a file in use stays, its parent folders stay with it, and the rest still goes.
void DeleteBelow(const std::u16string &folder) {
  std::vector<std::u16string> links;
  for (const auto &e : ListFolder(folder, &links)) {
    const std::u16string path = folder + u"\\" + e.name;
    ClearReadOnly(path);
    if (e.folder) {
      DeleteBelow(path);
      RemoveDirectoryW(path.c_str());
    } else {
      DeleteFileW(path.c_str());
    }
  }
  // A link goes itself; what it points at stays untouched.
  for (const auto &name : links) {
    if (auto host = qv::host_path(folder + u"\\" + name)) {
      std::error_code ec;
      std::filesystem::remove(*host, ec);
    }
  }
}

// Created for a registration when missing: a system freshly set up may not have the key yet, and without it no
// install could register its uninstaller.
HKEY OpenUninstallKey(bool create) {
  // Deleting an entry must not create the key, so that path only opens it. The caller closes the
  // returned handle.
  HKEY key = nullptr;
  if (!create)
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0,
                         KEY_READ | KEY_SET_VALUE, &key) == ERROR_SUCCESS ? key : nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0, nullptr, 0,
                      KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

void SetText(HKEY key, LPCWSTR name, LPCWSTR value) {
  // REG_SZ data is counted in bytes with its terminator: "abc" gives (3 + 1) * 2 = 8. The null
  // must stand right behind the viewed text.
  const std::u16string_view v = qv::wview(value);
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(v.data()),
                 static_cast<DWORD>((v.size() + 1) * sizeof(WCHAR)));
}

void SetNumber(HKEY key, LPCWSTR name, DWORD value) {
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
}

}  // namespace

int CpyFilesInDir(LPCWSTR src, LPCWSTR dst, BOOL fail_if_exists) {
  return CopyTree(src, dst, fail_if_exists,
                  {AcceptAll, AcceptAll, [&](const std::u16string &s, const std::u16string &d) {
                     return CpyFilesInDir(s.c_str(), d.c_str(), fail_if_exists);
                   }});
}

int CpyDirsOnly(LPCWSTR src, LPCWSTR dst) {
  return CopyTree(src, dst, FALSE,
                  {[](const std::u16string &) { return false; }, AcceptAll,
                   [](const std::u16string &s, const std::u16string &d) { return CpyDirsOnly(s.c_str(), d.c_str()); }});
}

// The exception covers the top level only, for a file or folder of exactly that name, case
// included. Sub-folders go through CpyFilesInDir, so the same name deeper down is copied. An empty
// exception is refused with 0.
int CpyFilesInDirExcept(LPCWSTR src, LPCWSTR dst, LPCWSTR except_name, BOOL fail_if_exists) {
  if (!except_name || !*except_name) return 0;
  const std::u16string except = except_name;
  auto not_except = [&](const std::u16string &name) { return name != except; };
  return CopyTree(src, dst, fail_if_exists,
                  {not_except, not_except, [&](const std::u16string &s, const std::u16string &d) {
                     return CpyFilesInDir(s.c_str(), d.c_str(), fail_if_exists);
                   }});
}

int CpyFilesInDirOnlyExts(LPCWSTR src, LPCWSTR dst, const LPCWSTR *exts, int count,
                          const std::vector<std::u16string> &skip, BOOL fail_if_exists) {
  // The extension is what follows the last dot: "a.tar.gz" counts as "gz", while "name" and
  // "name." are never wanted.
  auto wanted = [&](const std::u16string &name) {
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || dot + 1 == name.size()) return false;
    const std::u16string_view ext = std::u16string_view(name).substr(dot + 1);
    bool match = false;
    for (int i = 0; i < count && !match; ++i) match = qv::iequals(ext, qv::wview(exts[i]));
    return match && !InSkipList(name, skip);
  };
  return CopyTree(src, dst, fail_if_exists,
                  {wanted, AcceptAll, [&](const std::u16string &s, const std::u16string &d) {
                     return CpyFilesInDirOnlyExts(s.c_str(), d.c_str(), exts, count, skip, fail_if_exists);
                   }});
}

int CpyOnlyFilesInDir(LPCWSTR src, LPCWSTR dst, const std::vector<std::u16string> &skip, BOOL fail_if_exists) {
  return CopyTree(src, dst, fail_if_exists,
                  {[&](const std::u16string &name) { return !InSkipList(name, skip); }, AcceptAll, nullptr});
}

// Clears files only; folders keep their own attributes. The first failure ends the walk with 0.
int RemoveReadonlyAttrInDir(LPCWSTR folder_p) {
  if (!folder_p || !*folder_p) return 0;
  const std::u16string folder = folder_p;
  for (const auto &e : ListFolder(folder)) {
    const std::u16string path = folder + u"\\" + e.name;
    if (e.folder ? !RemoveReadonlyAttrInDir(path.c_str()) : !ClearReadOnly(path)) return 0;
  }
  return 1;
}

int DeleteDirTree(LPCWSTR folder_p, BOOL remove_folder) {
  if (!folder_p || !*folder_p) return 0;
  const std::u16string folder = WithoutTrailingSlash(folder_p);
  if (IsProtectedFolder(folder) || IsLink(folder)) return 0;
  // Results below are not collected, so 1 means the delete was carried out, not that nothing is
  // left.
  DeleteBelow(folder);
  if (remove_folder) RemoveDirectoryW(folder.c_str());
  return 1;
}

// On failure the result is the base itself, so a caller must look at created before it treats the
// folder as its own and deletes it. The base must already exist, since only the last level is
// created.
std::u16string CreateWorkDir(LPCWSTR base_p, int *created) {
  std::u16string base(qv::wview(base_p));
  if (base.empty()) {
    WCHAR temp[1000] = {};
    GetTempPathW(1000, temp);
    base = temp;
  }
  if (base.empty() || base.back() != u'\\') base += u'\\';
  char name[32];
  // A tick count of 305419896 gives "PrnSetup12345678". A second call within the same tick meets
  // the existing folder and reports 0.
  std::snprintf(name, sizeof name, "PrnSetup%08x", static_cast<unsigned>(GetTickCount()));
  const std::u16string folder = base + qv::to_utf16(name);
  const bool ok = CreateDirectoryW(folder.c_str(), nullptr) != 0;
  if (created) *created = ok ? 1 : 0;
  return ok ? folder + u"\\" : base;
}

void CreateDir(LPCWSTR path_p) {
  const std::u16string path(qv::wview(path_p));
  if (path.empty() || path.size() > MAX_PATH) return;
  // Creates each level in turn: "C:\a\b" tries "C:\", "C:\a\" and then the full path. Levels that
  // already exist just fail, and no failure is reported to the caller.
  for (size_t i = path.find(u'\\'); i != std::u16string::npos; i = path.find(u'\\', i + 1))
    CreateDirectoryW(path.substr(0, i + 1).c_str(), nullptr);
  CreateDirectoryW(path.c_str(), nullptr);
}

int IsEmptyDir(LPCWSTR folder_p) {
  const std::u16string folder = WithoutTrailingSlash(std::u16string(qv::wview(folder_p)));
  if (folder.size() <= 3) return 0;
  // ListFolder leaves links out of its list, so they are collected here; a folder holding only a
  // link is not empty.
  std::vector<std::u16string> links;
  return ListFolder(folder, &links).empty() && links.empty() ? 1 : 0;
}

bool IsSafeSubPath(std::u16string_view name) {
  if (name.empty() || name[0] == u'\\' || name[0] == u'/' || name.find(u':') != std::u16string_view::npos) return false;
  size_t pos = 0;
  for (;;) {
    // Checks each component between separators: "a\..\b" fails at "..". A doubled or trailing
    // separator yields an empty part, so "a\\b" and "a\" are refused too.
    const size_t end = name.find_first_of(u"\\/", pos);
    const std::u16string_view part = name.substr(pos, end == std::u16string_view::npos ? name.npos : end - pos);
    if (part.empty() || part == u"." || part == u"..") return false;
    if (end == std::u16string_view::npos) return true;
    pos = end + 1;
  }
}

std::u16string JoinInside(std::u16string_view folder, std::u16string_view name) {
  if (folder.empty() || !IsSafeSubPath(name)) return {};
  return WithoutTrailingSlash(std::u16string(folder)) + u"\\" + std::u16string(name);
}

int RegisterUninstallEntry(LPCWSTR subkey, LPCWSTR display_name, LPCWSTR publisher, LPCWSTR install_folder,
                           LPCWSTR uninstall_command) {
  // IsSafeSubPath alone would pass "a\b", which RegCreateKeyExW would create as nested keys; the
  // entry must be a direct child of Uninstall.
  if (!IsSafeSubPath(qv::wview(subkey)) || qv::wview(subkey).find(u'\\') != std::u16string_view::npos) return 0;
  HKEY uninstall = OpenUninstallKey(true);
  if (!uninstall) return 0;
  HKEY key = nullptr;
  const LONG rc = RegCreateKeyExW(uninstall, subkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  RegCloseKey(uninstall);
  if (rc != ERROR_SUCCESS) return 0;
  SetText(key, u"DisplayName", display_name);
  SetText(key, u"UninstallString", uninstall_command);
  if (!qv::iequals(qv::wview(publisher), u"FALSE")) SetText(key, u"Publisher", publisher);
  SetText(key, u"InstallLocation", install_folder);
  SetNumber(key, u"NoModify", 1);
  SetNumber(key, u"NoRepair", 1);
  RegCloseKey(key);
  return 1;
}

LONG DeleteUninstallEntry(LPCWSTR subkey) {
  if (!IsSafeSubPath(qv::wview(subkey)) || qv::wview(subkey).find(u'\\') != std::u16string_view::npos)
    return ERROR_INVALID_PARAMETER;
  HKEY uninstall = OpenUninstallKey(false);
  if (!uninstall) return ERROR_SUCCESS;
  RegDeleteKeyW(uninstall, subkey);
  return RegCloseKey(uninstall);
}
