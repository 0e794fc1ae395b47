/*
 * Finds the installed download tool and starts it. The file name comes from the model's texts or a
 * built-in default, and the folder from the App Paths registry entry of that name;
 * ResolveDownloadToolPath joins the two and returns an empty path when any step fails.
 * StartDownloadManager launches the tool only after IsInstalledDLManager has found the file.
 */
#include "download_tool.h"

#include <algorithm>
#include <cstring>

#include "model_texts.h"
#include "page_common.h"

namespace {

constexpr const char16_t *kAppPaths = u"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
constexpr size_t kFolderMax = 520, kFileMax = 255;

std::u16string ToolFileName() {
  char file[kFileMax + 1] = {};
  // Copies 255 bytes into a zeroed buffer of 256, so the name is terminated even if the source
  // field is full.
  std::memcpy(file, GetModelTexts().downloadManagerFile, kFileMax);
  if (!file[0]) return u"ZNPROFDL.EXE";
  WCHAR wide[kFileMax + 1] = {};
  MultiByteToWideChar(CP_ACP, 0, file, -1, wide, int(kFileMax + 1));
  return wide;
}

}  // namespace

// The name becomes part of both a registry key and a file path, so it must be a single component:
// "tool.exe" passes, "sub\tool.exe" and "..\tool.exe" do not.
bool IsPlainToolFileName(const std::u16string &name) {
  return !name.empty() && name.find_first_of(u"\\/:") == std::u16string::npos && name.find(u"..") == std::u16string::npos;
}

std::u16string ResolveDownloadToolPath() {
  const std::u16string file = ToolFileName();
  if (!IsPlainToolFileName(file)) return {};
  const std::u16string key = std::u16string(kAppPaths) + file;
  // Room for the folder and its terminator, and one more character: a longer value is refused, never cut.
  WCHAR folder[kFolderMax + 2] = {};
  // The size is in bytes, 1044 for the 522 characters. A value that needs more makes the query
  // fail.
  DWORD type = 0, size = sizeof folder;
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(key.c_str()), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return {};
  const LONG status = RegQueryValueExW(handle, u"Path", nullptr, &type, reinterpret_cast<BYTE *>(folder), &size);
  RegCloseKey(handle);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {};
  // The value's own terminator within the folder's 520 characters: a value without one is not a folder.
  const size_t chars = std::min<size_t>(size / sizeof(WCHAR), kFolderMax + 1);
  const WCHAR *end = std::find(folder, folder + chars, u'\0');
  if (end == folder + chars || end == folder) return {};
  std::u16string path(folder, size_t(end - folder));
  // The folder may be stored with or without its closing backslash; both give the same path. It is
  // not empty here, so back() is valid.
  if (path.back() != u'\\') path += u'\\';
  return path + file;
}

QV_EXPORT BOOL WINAPI IsInstalledDLManager() {
  const std::u16string path = ResolveDownloadToolPath();
  if (path.empty()) return FALSE;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(reinterpret_cast<LPCWSTR>(path.c_str()), &found);
  if (search == INVALID_HANDLE_VALUE) return FALSE;
  FindClose(search);
  // A folder of the tool's name is not the tool.
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FALSE : TRUE;
}

BOOL StartDownloadManager() {
  const ModelInfo *model = PageModel();
  // A model without the download manager counts as success, as there is nothing to start. FALSE is
  // left for a tool that is not found or does not start.
  if (!model || !model->ColorSetting_DLMgr) return TRUE;
  if (!IsInstalledDLManager()) return FALSE;
  std::u16string path = ResolveDownloadToolPath();
  // The quotes keep a path with spaces together as the first argument. CreateProcessW may write to
  // its command line, so it gets this separate, writable string.
  std::u16string line = u"\"" + path + u"\"";
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(reinterpret_cast<LPCWSTR>(path.c_str()), reinterpret_cast<LPWSTR>(line.data()), nullptr, nullptr,
                      FALSE, 0, nullptr, nullptr, &start, &process))
    return FALSE;
  // Closing the handles does not end the tool; it runs on by itself, and nothing here waits for
  // it.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return TRUE;
}
