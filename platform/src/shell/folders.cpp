// Special folders as a Windows installation lays them out below drive C:, made on first use in each
// platform root (a folder deleted afterwards stays missing until a caller asks for it to be created).
#include <array>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "handles/ansi.h"
#include "windows.h"
#include "qv/paths.h"
#include "qv/platform.h"
#include "shell/shell.h"
#include "win/errors.h"
#include "win/files.h"

namespace qv::shell {
namespace {

// Maps CSIDL numbers to Windows paths, creates the folders behind them, and packs paths into
// one-item ID lists. Folder requests go through folder_path, which takes the text from
// special_folder, lays out the standard folders, then creates or checks the one asked for. The
// result leaves as text in the caller's buffer or as a list that make_id_list allocates and
// id_list_item can read back. Each number in this array needs a case in special_folder, because
// lay_out_installation dereferences the result directly.
constexpr std::array<int, 20> kKnownFolders = {
    CSIDL_DESKTOP,          CSIDL_PROGRAMS,       CSIDL_PERSONAL,         CSIDL_STARTUP,
    CSIDL_STARTMENU,        CSIDL_DESKTOPDIRECTORY, CSIDL_FONTS,          CSIDL_COMMON_STARTMENU,
    CSIDL_COMMON_PROGRAMS,  CSIDL_COMMON_STARTUP, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_APPDATA,
    CSIDL_LOCAL_APPDATA,    CSIDL_COMMON_APPDATA, CSIDL_WINDOWS,          CSIDL_SYSTEM,
    CSIDL_PROGRAM_FILES,    CSIDL_PROFILE,        CSIDL_PROGRAM_FILES_COMMON, CSIDL_COMMON_DOCUMENTS};
static_assert(kKnownFolders.size() == 20);

bool make_folder(const std::u16string &win) {
  auto host = qv::host_path(win);
  if (!host) return false;
  std::error_code ec;
  std::filesystem::create_directories(*host, ec);
  // create_directories also returns false when the folder already exists, so success is judged by
  // whether a directory is there afterwards.
  return std::filesystem::is_directory(*host, ec);
}

bool folder_exists(const std::u16string &win) {
  DWORD attributes = GetFileAttributesW(win.c_str());
  // The failure value has all bits set, the directory bit included, so it must be ruled out first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Once per platform root, the folders every installation has.
void lay_out_installation() {
  static std::mutex lock;
  static std::filesystem::path laid_out;
  // Held until the loop ends, so a second thread can't go on to check a folder that the first is
  // still about to create.
  std::lock_guard guard(lock);
  const auto root = qv::platform::root();
  // Only the latest root is remembered: going from root A to B and back to A runs the layout three
  // times.
  if (root == laid_out) return;
  laid_out = root;
  for (int csidl : kKnownFolders) make_folder(*special_folder(csidl));
}

std::u16string windows_folder(UINT (*query)(LPWSTR, UINT)) {
  WCHAR buffer[MAX_PATH];
  UINT n = query(buffer, MAX_PATH);
  // When the buffer is too small the query returns the size it needs, so a count of MAX_PATH or
  // more means the buffer holds no usable path.
  return n && n < MAX_PATH ? std::u16string(buffer, n) : std::u16string();
}

HRESULT folder_path(int csidl, std::u16string &out) {
  auto path = special_folder(csidl);
  // An unknown number is refused before anything is created on disk.
  if (!path) return E_INVALIDARG;
  lay_out_installation();
  // Creation is tested first, so it wins when CSIDL_FLAG_DONT_VERIFY is set as well.
  if (csidl & CSIDL_FLAG_CREATE) {
    if (!make_folder(*path)) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  } else if (!(csidl & CSIDL_FLAG_DONT_VERIFY) && !folder_exists(*path)) {
    return E_FAIL;
  }
  // MAX_PATH is 260 and counts the terminator, so the longest path passed on has 259 characters.
  if (path->size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  out = *path;
  return S_OK;
}

// An array of exactly four characters without a NUL, so sizeof gives the tag length used for
// copying and comparing. The other tags are literals whose fifth byte, the NUL, is not copied.
constexpr char kItemTag[4] = {'Q', 'V', 'f', 's'};
// By ItemKind.
constexpr std::array<const char *, 4> kItemTags = {kItemTag, "QVnw", "QVpc", "QVpr"};

}  // namespace

std::optional<std::u16string> special_folder(int csidl) {
  const std::u16string profile = u"C:\\Users\\" + qv::platform::settings().user_name;
  const std::u16string roaming = profile + u"\\AppData\\Roaming";
  const std::u16string common = u"C:\\ProgramData";
  const std::u16string menu = u"\\Microsoft\\Windows\\Start Menu";
  // Flag bits are cleared first, so a number combined with CSIDL_FLAG_CREATE still finds its case.
  switch (csidl & ~CSIDL_FLAG_MASK) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return profile + u"\\Desktop";
    case CSIDL_PERSONAL: return profile + u"\\Documents";
    case CSIDL_PROFILE: return profile;
    case CSIDL_APPDATA: return roaming;
    case CSIDL_LOCAL_APPDATA: return profile + u"\\AppData\\Local";
    case CSIDL_STARTMENU: return roaming + menu;
    case CSIDL_PROGRAMS: return roaming + menu + u"\\Programs";
    case CSIDL_STARTUP: return roaming + menu + u"\\Programs\\Startup";
    case CSIDL_COMMON_APPDATA: return common;
    case CSIDL_COMMON_STARTMENU: return common + menu;
    case CSIDL_COMMON_PROGRAMS: return common + menu + u"\\Programs";
    case CSIDL_COMMON_STARTUP: return common + menu + u"\\Programs\\Startup";
    case CSIDL_COMMON_DESKTOPDIRECTORY: return std::u16string(u"C:\\Users\\Public\\Desktop");
    case CSIDL_COMMON_DOCUMENTS: return std::u16string(u"C:\\Users\\Public\\Documents");
    case CSIDL_WINDOWS: return windows_folder(GetWindowsDirectoryW);
    case CSIDL_SYSTEM: return windows_folder(GetSystemDirectoryW);
    case CSIDL_FONTS: return windows_folder(GetWindowsDirectoryW) + u"\\Fonts";
    case CSIDL_PROGRAM_FILES: return std::u16string(u"C:\\Program Files");
    case CSIDL_PROGRAM_FILES_COMMON: return std::u16string(u"C:\\Program Files\\Common Files");
    default: return std::nullopt;
  }
}

PIDLIST_ABSOLUTE make_id_list(std::u16string_view path, ItemKind kind) {
  const size_t item = 2 + sizeof kItemTag + 2 * (path.size() + 1);
  // The size is stored in 16 bits, so a longer item can't be represented.
  if (item > 0xFFFF) return nullptr;
  auto *bytes = static_cast<uint8_t *>(CoTaskMemAlloc(item + 2));
  if (!bytes) return nullptr;
  bytes[0] = static_cast<uint8_t>(item);
  bytes[1] = static_cast<uint8_t>(item >> 8);
  std::memcpy(bytes + 2, kItemTags[static_cast<size_t>(kind)], sizeof kItemTag);
  std::memcpy(bytes + 2 + sizeof kItemTag, path.data(), 2 * path.size());
  // In the 14-byte example this clears bytes 12 to 15: two for the NUL and two for the zero size
  // that ends the list.
  std::memset(bytes + item - 2, 0, 4);  // the path's NUL and the list's end
  return reinterpret_cast<PIDLIST_ABSOLUTE>(bytes);
}

std::optional<ShellItem> id_list_item(PCIDLIST_ABSOLUTE pidl) {
  if (!pidl) return std::nullopt;
  auto *bytes = reinterpret_cast<const uint8_t *>(pidl);
  const size_t item = bytes[0] | bytes[1] << 8;
  // The least valid item is 8 bytes: size, tag and the NUL of an empty path. An empty list, whose
  // size is 0, stops here before its tag would be read.
  if (item < 2 + sizeof kItemTag + 2) return std::nullopt;
  size_t kind = 0;
  while (kind < kItemTags.size() && std::memcmp(bytes + 2, kItemTags[kind], sizeof kItemTag) != 0) ++kind;
  if (kind == kItemTags.size()) return std::nullopt;
  ShellItem out{static_cast<ItemKind>(kind), {}};
  // The bound keeps both bytes of a character inside the item, so a path without a NUL ends with
  // the item and an odd last byte is ignored.
  for (size_t i = 2 + sizeof kItemTag; i + 1 < item; i += 2) {
    char16_t c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    if (!c) break;
    out.path.push_back(c);
  }
  return out;
}

std::optional<std::u16string> id_list_path(PCIDLIST_ABSOLUTE pidl) {
  auto item = id_list_item(pidl);
  if (!item || item->kind != ItemKind::file) return std::nullopt;
  return item->path;
}

}  // namespace qv::shell

using qv::shell::folder_path;

HRESULT WINAPI SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  // Emptied first, so a failure leaves the caller an empty string.
  path[0] = 0;
  std::u16string found;
  HRESULT hr = folder_path(csidl, found);
  if (SUCCEEDED(hr)) qv::kernel::copy_out(found, path, MAX_PATH);
  return hr;
}

HRESULT WINAPI SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, LPSTR path) {
  if (!path) return E_INVALIDARG;
  path[0] = 0;
  std::u16string found;
  HRESULT hr = folder_path(csidl, found);
  if (FAILED(hr)) return hr;
  const std::string ansi = qv::kernel::to_ansi(found);
  // folder_path measured the UTF-16 text, so the limit is tested again on the converted bytes.
  if (ansi.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  qv::kernel::copy_out(ansi, path, MAX_PATH);
  return S_OK;
}

BOOL WINAPI SHGetSpecialFolderPathW(HWND hwnd, LPWSTR path, int csidl, BOOL create) {
  return SUCCEEDED(SHGetFolderPathW(hwnd, csidl | (create ? CSIDL_FLAG_CREATE : 0), nullptr, 0, path));
}

BOOL WINAPI SHGetSpecialFolderPathA(HWND hwnd, LPSTR path, int csidl, BOOL create) {
  return SUCCEEDED(SHGetFolderPathA(hwnd, csidl | (create ? CSIDL_FLAG_CREATE : 0), nullptr, 0, path));
}

HRESULT WINAPI SHGetFolderLocation(HWND, int csidl, HANDLE, DWORD, PIDLIST_ABSOLUTE *ppidl) {
  if (!ppidl) return E_INVALIDARG;
  *ppidl = nullptr;
  // Must come before folder_path, which would answer E_INVALIDARG because special_folder has no
  // case for this number.
  if ((csidl & ~CSIDL_FLAG_MASK) == CSIDL_NETWORK) {  // a place without a path
    *ppidl = qv::shell::make_id_list(u"", qv::shell::ItemKind::network);
    return *ppidl ? S_OK : E_OUTOFMEMORY;
  }
  std::u16string found;
  HRESULT hr = folder_path(csidl, found);
  if (FAILED(hr)) return hr;
  *ppidl = qv::shell::make_id_list(found);
  // Null can only mean lack of memory here: folder_path allows 259 characters at most, an item of
  // 526 bytes, far below the 16-bit limit.
  return *ppidl ? S_OK : E_OUTOFMEMORY;
}

HRESULT WINAPI SHGetSpecialFolderLocation(HWND hwnd, int csidl, PIDLIST_ABSOLUTE *ppidl) {
  return SHGetFolderLocation(hwnd, csidl, nullptr, 0, ppidl);
}

BOOL WINAPI SHGetPathFromIDListEx(PCIDLIST_ABSOLUTE pidl, LPWSTR path, DWORD size, GPFIDL_FLAGS options) {
  if (!path || !size) return FALSE;
  path[0] = 0;
  auto found = qv::shell::id_list_item(pidl);
  if (!found || found->path.empty() || found->path.size() >= size) return FALSE;
  using qv::shell::ItemKind;
  // A printer's path is given only if the caller asks for it by flag; a network item is refused
  // whatever the flags.
  if (found->kind != ItemKind::file && !(found->kind == ItemKind::printer && (options & GPFIDL_UNCPRINTER)))
    return FALSE;
  qv::kernel::copy_out(found->path, path, size);
  return TRUE;
}

BOOL WINAPI SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR path) {
  return SHGetPathFromIDListEx(pidl, path, MAX_PATH, GPFIDL_UNCPRINTER);
}

BOOL WINAPI SHGetPathFromIDListA(PCIDLIST_ABSOLUTE pidl, LPSTR path) {
  if (!path) return FALSE;
  path[0] = 0;
  WCHAR wide[MAX_PATH];
  if (!SHGetPathFromIDListW(pidl, wide)) return FALSE;
  const std::string ansi = qv::kernel::to_ansi(wide);
  if (ansi.size() >= MAX_PATH) return FALSE;
  qv::kernel::copy_out(ansi, path, MAX_PATH);
  return TRUE;
}

// Pairs with the CoTaskMemAlloc in make_id_list.
void WINAPI ILFree(PIDLIST_ABSOLUTE pidl) { CoTaskMemFree(pidl); }
