// Program folders and shortcuts through the shell.
#include "engine/shell_utils.h"

#include <cstring>

#include "engine/ansi_text.h"
#include "engine/bound_library.h"
#include "engine/file_utils.h"
#include "qv/text.h"
#include "win/shlobj.h"

namespace {

constexpr int kProgramFilesFolder = 38;
constexpr int kCommonProgramsFolder = 23;
constexpr int kProgramsFolder = 2;
constexpr DWORD kPollStepMs = 50;

using SpecialFolderPathW = BOOL(WINAPI *)(HWND, LPWSTR, int, BOOL);
using FolderPathA = HRESULT(WINAPI *)(HWND, int, HANDLE, DWORD, LPSTR);

// Tries the folder for all users first, then the user's own. SHFOLDER.DLL is used only when
// shell32 lacks the entry point, not when its calls fail.
std::u16string ProgramsFolder() {
  {
    Library shell32(u"shell32.dll");
    if (auto get = BindEntry<SpecialFolderPathW>(shell32.module, "SHGetSpecialFolderPathW")) {
      WCHAR path[MAX_PATH] = {};
      if (get(GetDesktopWindow(), path, kCommonProgramsFolder, FALSE)) return path;
      if (get(GetDesktopWindow(), path, kProgramsFolder, FALSE)) return path;
      return {};
    }
  }
  Library shfolder(u"SHFOLDER.DLL");
  auto get = BindEntry<FolderPathA>(shfolder.module, "SHGetFolderPathA");
  if (!get) return {};
  char ansi[MAX_PATH] = {};
  if (FAILED(get(nullptr, kCommonProgramsFolder, reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)), 0, ansi)))
    return {};
  WCHAR wide[1024] = {};
  if (!MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, 1024)) return {};
  return wide;
}

// Letters are lowered in a copy only, so "Setup.LNK" keeps its spelling and "Setup" becomes
// "Setup.lnk".
std::u16string LinkFileName(std::u16string name) {
  std::u16string lower = name;
  for (auto &c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  if (lower.find(u".lnk") == std::u16string::npos) name += u".lnk";
  return name;
}

// Releases the held interface on every return path; a failed creation leaves `p` null and nothing
// to release. Do not copy it, or the interface is released twice.
template <class I>
struct ComRef {
  I *p = nullptr;
  ~ComRef() {
    if (p) p->Release();
  }
  void **Out() { return reinterpret_cast<void **>(&p); }
};

std::u16string Parent(const std::u16string &path) {
  const size_t cut = path.rfind(u'\\');
  return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut);
}

// Waits for the folder to become empty, from the given start tick; true when it did.
bool EmptiedWithin(const std::u16string &folder, DWORD start, DWORD patience_ms) {
  for (;;) {
    if (IsEmptyDir(folder.c_str())) return true;
    const DWORD now = GetTickCount();
    // GetTickCount wraps after about 49.7 days. A value below the start counts as time run out, so
    // the wait cannot go on. The folder is checked before the clock, so a patience of 0 still gets
    // one look.
    if (now < start || now - start > patience_ms) return false;
    Sleep(kPollStepMs);
  }
}

}  // namespace

std::u16string getProgramFilesDir() {
  PIDLIST_ABSOLUTE pidl = nullptr;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, kProgramFilesFolder, &pidl)) && pidl) {
    WCHAR path[MAX_PATH] = {};
    const BOOL ok = SHGetPathFromIDListW(pidl, path);
    CoTaskMemFree(pidl);
    if (ok) return path;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return {};
  WCHAR value[1024] = {};
  // One character is held back so that the zeroed buffer still ends in a null if the stored value
  // has none.
  DWORD size = sizeof value - sizeof(WCHAR);
  DWORD type = 0;
  const LONG rc =
      RegQueryValueExW(key, u"ProgramFilesDir", nullptr, &type, reinterpret_cast<BYTE *>(value), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
  return value;
}

// An empty sub path gives the programs folder itself. An empty result means failure, and callers
// must stop there.
std::u16string GetProgramPath(LPCWSTR sub_path) {
  const std::u16string folder = ProgramsFolder();
  if (folder.empty()) return {};
  const std::u16string_view sub = qv::wview(sub_path);
  if (sub.empty()) return folder;
  return JoinInside(folder, sub);
}

// The calling thread must have initialised COM. Only the final Save decides success; the results
// of the setters are not looked at.
int SetShortcutTarget(LPCWSTR sub_path, LPCWSTR link_name, const ShortcutInfo &info) {
  const std::u16string folder = GetProgramPath(sub_path);
  const std::u16string_view name = qv::wview(link_name);
  if (folder.empty() || name.find_first_of(u"\\/") != std::u16string_view::npos || !IsSafeSubPath(name)) return 0;
  const std::u16string file = folder + u"\\" + LinkFileName(std::u16string(name));
  // MAX_PATH counts the terminator, so the longest accepted path is 259 characters.
  if (file.size() >= MAX_PATH) return 0;

  ComRef<IShellLinkA> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.Out())))
    return 0;
  ComRef<IPersistFile> persist;
  if (FAILED(link.p->QueryInterface(IID_IPersistFile, persist.Out()))) return 0;
  // Made only once both interfaces are in hand, so a COM failure leaves no empty folder behind.
  CreateDir(folder.c_str());
  link.p->SetPath(AnsiText(info.TargetPath).c_str());
  link.p->SetArguments(AnsiText(info.Arguments).c_str());
  if (!info.IconFile.empty()) link.p->SetIconLocation(AnsiText(info.IconFile).c_str(), info.IconIndex);
  link.p->SetDescription(AnsiText(info.Description).c_str());
  link.p->SetWorkingDirectory(AnsiText(info.WorkingFolder).c_str());
  return SUCCEEDED(persist.p->Save(file.c_str(), TRUE)) ? 1 : 0;
}

void RemoveDirTree(LPCWSTR name, LPCWSTR sub_name, DWORD patience_ms) {
  // Only a named folder below the program folder, never the program folder itself.
  if (qv::wview(name).empty()) return;
  const std::u16string top = GetProgramPath(name);
  if (top.empty()) return;
  const bool has_sub = sub_name != nullptr;
  std::u16string path = has_sub ? JoinInside(top, qv::wview(sub_name)) : top;
  if (path.empty()) return;
  DeleteDirTree(path.c_str(), TRUE);
  if (!has_sub) return;

  path = Parent(path);
  // One start tick serves all the folders between, so they share a single patience; the top folder
  // gets a fresh one below. With the sub name "B\C", C is deleted with its contents, then B and
  // the top folder go once each is empty.
  const DWORD start = GetTickCount();
  // The length test stops the climb at the top folder, so nothing above it is removed here.
  while (path.size() > top.size() && path != top) {
    if (!EmptiedWithin(path, start, patience_ms)) break;
    RemoveDirectoryW(path.c_str());
    path = Parent(path);
  }
  // Reached after a break as well, so a folder that stays filled can cost the patience a second
  // time.
  if (EmptiedWithin(top, GetTickCount(), patience_ms)) RemoveDirectoryW(top.c_str());
}
