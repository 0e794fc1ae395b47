// The shell-link object: a link's texts behind the wide and ANSI interfaces, saved to and loaded from .lnk
// files through the persist-file interface.
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "handles/ansi.h"
#include "windows.h"
#include "qv/text.h"
#include "shell/link_file.h"
#include "shell/shell.h"
#include "win/errors.h"
#include "win/files.h"

// Implements a reference-counted object that offers one link through wide, ANSI and persist-file
// interfaces. The texts are kept once, as UTF-16 in a LinkData, and the ANSI methods convert on
// the way in and out. Setters change that data and mark it dirty; Load replaces it with the result
// of decode_link, and Save writes what encode_link makes of it. Both can set current_, the name
// Save uses when it is given none. Only the reference count is atomic, so calls that change an
// object must not overlap with others.
extern "C" const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
extern "C" const IID IID_IShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
extern "C" const IID IID_IShellLinkA = {0x000214EE, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace qv::shell {
namespace {

using qv::kernel::from_ansi;
using qv::kernel::to_ansi;

// One mebibyte, 1,048,576 bytes; Load tests it before it allocates a buffer of the file's size.
constexpr DWORD kMaxLinkBytes = 1 << 20;

HRESULT last_error_result() {
  DWORD e = GetLastError();
  // HRESULT_FROM_WIN32 turns 0 into S_OK, so a failure that left no error code is reported as
  // E_FAIL.
  return e ? HRESULT_FROM_WIN32(e) : E_FAIL;
}

template <class C>
HRESULT copy_text(std::basic_string_view<C> s, C *buffer, int cch) {
  if (!buffer || cch <= 0) return E_INVALIDARG;
  const size_t n = std::min(s.size(), static_cast<size_t>(cch - 1));
  std::memcpy(buffer, s.data(), n * sizeof(C));
  buffer[n] = 0;
  return S_OK;
}

HRESULT copy_wide(const std::u16string &s, LPWSTR buffer, int cch) {
  return copy_text<char16_t>(s, buffer, cch);
}
HRESULT copy_ansi(const std::u16string &s, LPSTR buffer, int cch) {
  // Converted first, so cch limits ANSI bytes and not UTF-16 units.
  const std::string a = to_ansi(s);
  return copy_text<char>(a, buffer, cch);
}
// Null becomes an empty string, so passing null to a setter clears the field.
std::u16string wide(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }
std::u16string wide(LPCSTR s) { return s ? from_ansi(s).value_or(u"") : std::u16string(); }

std::u16string file_part(const std::u16string &path) {
  size_t cut = path.find_last_of(u"\\/");
  // A path that ends in a separator gives an empty name.
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

// Closes a file handle on every path out.
struct FileHandle {
  HANDLE h;
  explicit FileHandle(HANDLE handle) : h(handle) {}
  ~FileHandle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  // A copy would close the same handle a second time.
  FileHandle(const FileHandle &) = delete;
  FileHandle &operator=(const FileHandle &) = delete;
};

// One set of reference-counting methods serves all three interface bases. The object deletes
// itself when the last reference goes, so it must be created with new.
class ShellLink final : public IShellLinkW, public IShellLinkA, public IPersistFile {
 public:
  // IUnknown
  HRESULT QueryInterface(REFIID riid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // A request for IUnknown gets the IShellLinkW pointer whichever interface it is made through,
    // because COM compares that pointer to tell objects apart. The casts matter: each base has its
    // own address within the object, and a void pointer can't be adjusted later.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IShellLinkW))
      *out = static_cast<IShellLinkW *>(this);
    else if (IsEqualIID(riid, IID_IShellLinkA))
      *out = static_cast<IShellLinkA *>(this);
    else if (IsEqualIID(riid, IID_IPersistFile) || IsEqualIID(riid, IID_IPersist))
      *out = static_cast<IPersistFile *>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // Kept in a local because refs_ is gone once the object has been deleted.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // The texts, wide.
  HRESULT GetPath(LPWSTR file, int cch, WIN32_FIND_DATAW *fd, DWORD) override {
    // Done before the buffer is checked, so the find data is filled even when the path can't be
    // returned.
    if (fd) fill_find_data(fd);
    HRESULT hr = copy_wide(link_.target, file, cch);
    // A bad buffer keeps its error; S_FALSE is for a good buffer and a link without a target.
    return FAILED(hr) || !link_.target.empty() ? hr : S_FALSE;
  }
  HRESULT SetPath(LPCWSTR file) override { return set_target(wide(file)); }
  HRESULT GetDescription(LPWSTR s, int cch) override { return copy_wide(link_.description, s, cch); }
  HRESULT SetDescription(LPCWSTR s) override { return set(link_.description, wide(s)); }
  HRESULT GetWorkingDirectory(LPWSTR s, int cch) override { return copy_wide(link_.working_dir, s, cch); }
  HRESULT SetWorkingDirectory(LPCWSTR s) override { return set(link_.working_dir, wide(s)); }
  HRESULT GetArguments(LPWSTR s, int cch) override { return copy_wide(link_.arguments, s, cch); }
  HRESULT SetArguments(LPCWSTR s) override { return set(link_.arguments, wide(s)); }
  HRESULT GetIconLocation(LPWSTR s, int cch, int *index) override {
    if (index) *index = link_.icon_index;
    return copy_wide(link_.icon_path, s, cch);
  }
  HRESULT SetIconLocation(LPCWSTR s, int index) override { return set_icon(wide(s), index); }
  HRESULT SetRelativePath(LPCWSTR, DWORD) override { return S_OK; }

  // The texts, ANSI.
  HRESULT GetPath(LPSTR file, int cch, WIN32_FIND_DATAA *fd, DWORD) override {
    if (fd) {
      std::memset(fd, 0, sizeof *fd);
      fd->dwFileAttributes = link_.target_attributes;
      copy_ansi(file_part(link_.target), fd->cFileName, MAX_PATH);
    }
    HRESULT hr = copy_ansi(link_.target, file, cch);
    return FAILED(hr) || !link_.target.empty() ? hr : S_FALSE;
  }
  HRESULT SetPath(LPCSTR file) override { return set_target(wide(file)); }
  HRESULT GetDescription(LPSTR s, int cch) override { return copy_ansi(link_.description, s, cch); }
  HRESULT SetDescription(LPCSTR s) override { return set(link_.description, wide(s)); }
  HRESULT GetWorkingDirectory(LPSTR s, int cch) override { return copy_ansi(link_.working_dir, s, cch); }
  HRESULT SetWorkingDirectory(LPCSTR s) override { return set(link_.working_dir, wide(s)); }
  HRESULT GetArguments(LPSTR s, int cch) override { return copy_ansi(link_.arguments, s, cch); }
  HRESULT SetArguments(LPCSTR s) override { return set(link_.arguments, wide(s)); }
  HRESULT GetIconLocation(LPSTR s, int cch, int *index) override {
    if (index) *index = link_.icon_index;
    return copy_ansi(link_.icon_path, s, cch);
  }
  HRESULT SetIconLocation(LPCSTR s, int index) override { return set_icon(wide(s), index); }
  HRESULT SetRelativePath(LPCSTR, DWORD) override { return S_OK; }

  // Shared by both.
  HRESULT GetIDList(PIDLIST_ABSOLUTE *pidl) override {
    if (!pidl) return E_POINTER;
    *pidl = nullptr;
    // S_FALSE passes SUCCEEDED while the list is null, so callers must look at the pointer as
    // well.
    if (link_.target.empty()) return S_FALSE;
    *pidl = make_id_list(link_.target);
    return *pidl ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT SetIDList(PCIDLIST_ABSOLUTE pidl) override {
    auto path = id_list_path(pidl);
    // id_list_path accepts only file items, so a null, network or printer list is refused and the
    // link stays as it was.
    return path ? set_target(*path) : E_INVALIDARG;
  }
  HRESULT GetHotkey(WORD *key) override {
    if (!key) return E_POINTER;
    *key = link_.hotkey;
    return S_OK;
  }
  HRESULT SetHotkey(WORD key) override {
    link_.hotkey = key;
    dirty_ = true;
    return S_OK;
  }
  HRESULT GetShowCmd(int *show) override {
    if (!show) return E_POINTER;
    *show = link_.show_command;
    return S_OK;
  }
  HRESULT SetShowCmd(int show) override {
    link_.show_command = show;
    dirty_ = true;
    return S_OK;
  }
  HRESULT Resolve(HWND, DWORD) override {
    // Any attributes at all will do, so a folder passes as well as a file.
    return GetFileAttributesW(link_.target.c_str()) != INVALID_FILE_ATTRIBUTES ? S_OK : E_FAIL;
  }

  // IPersistFile
  HRESULT GetClassID(CLSID *clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_ShellLink;
    return S_OK;
  }
  // Both answers pass SUCCEEDED; compare with S_OK to learn whether there are unsaved changes.
  HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  HRESULT Load(LPCOLESTR name, DWORD) override {
    if (!name) return E_INVALIDARG;
    FileHandle f(CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (f.h == INVALID_HANDLE_VALUE) return last_error_result();
    DWORD size = GetFileSize(f.h, nullptr);
    if (size == INVALID_FILE_SIZE || size > kMaxLinkBytes) return E_FAIL;
    std::vector<uint8_t> bytes(size);
    DWORD read = 0;
    // An empty file skips the read and is then refused by decode_link, which finds no header.
    if (size && (!ReadFile(f.h, bytes.data(), size, &read, nullptr) || read != size)) return last_error_result();
    auto link = decode_link(bytes);
    if (!link) return E_FAIL;
    // Reached only once the whole file is decoded, so a failed load keeps the previous link, name
    // and dirty state.
    link_ = std::move(*link);
    current_ = name;
    dirty_ = false;
    return S_OK;
  }
  HRESULT Save(LPCOLESTR name, BOOL remember) override {
    if (!name && current_.empty()) return E_INVALIDARG;
    const std::u16string target = name ? std::u16string(name) : current_;
    // Encoded before CREATE_ALWAYS empties an existing file of that name.
    const std::vector<uint8_t> bytes = encode_link(link_);
    {
      FileHandle f(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr));
      if (f.h == INVALID_HANDLE_VALUE) return last_error_result();
      DWORD written = 0;
      if (!WriteFile(f.h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
          written != bytes.size())
        return last_error_result();
    }
    // Saving under a given name without remember writes a copy: the current name and the dirty
    // state stay. With no name the current file itself was written, so the object is up to date.
    if (remember || !name) {
      current_ = target;
      dirty_ = false;
    }
    return S_OK;
  }
  HRESULT SaveCompleted(LPCOLESTR) override { return S_OK; }
  HRESULT GetCurFile(LPOLESTR *name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    if (current_.empty()) return S_FALSE;
    // The caller owns the copy and frees it with CoTaskMemFree. A name of five characters takes (5
    // + 1) * 2 = 12 bytes.
    auto *copy = static_cast<LPOLESTR>(CoTaskMemAlloc((current_.size() + 1) * sizeof(WCHAR)));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, current_.c_str(), (current_.size() + 1) * sizeof(WCHAR));
    *name = copy;
    return S_OK;
  }

 private:
  HRESULT set(std::u16string &field, std::u16string value) {
    field = std::move(value);
    dirty_ = true;
    return S_OK;
  }
  HRESULT set_icon(std::u16string path, int index) {
    link_.icon_path = std::move(path);
    link_.icon_index = index;
    dirty_ = true;
    return S_OK;
  }
  // The header also records what the target was when the link was made.
  HRESULT set_target(std::u16string path) {
    link_.target = std::move(path);
    // Cleared before the query, so a target that can't be found does not keep the figures of the
    // one before it.
    link_.target_attributes = 0;
    link_.target_size = 0;
    link_.creation = link_.access = link_.write = FILETIME{};
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!link_.target.empty() && GetFileAttributesExW(link_.target.c_str(), GetFileExInfoStandard, &info)) {
      link_.target_attributes = info.dwFileAttributes;
      // The link format has 32 bits for the size, so a file of 5 GiB is recorded as 1 GiB.
      link_.target_size = info.nFileSizeLow;
      link_.creation = info.ftCreationTime;
      link_.access = info.ftLastAccessTime;
      link_.write = info.ftLastWriteTime;
    }
    dirty_ = true;
    return S_OK;
  }
  void fill_find_data(WIN32_FIND_DATAW *fd) const {
    std::memset(fd, 0, sizeof *fd);
    // These are the values recorded by set_target or read from the link file, not the target's
    // present state.
    fd->dwFileAttributes = link_.target_attributes;
    fd->nFileSizeLow = link_.target_size;
    fd->ftCreationTime = link_.creation;
    fd->ftLastAccessTime = link_.access;
    fd->ftLastWriteTime = link_.write;
    copy_wide(file_part(link_.target), fd->cFileName, MAX_PATH);
  }

  // Starts at 1 for the creator, which must release it.
  std::atomic<ULONG> refs_{1};
  LinkData link_;
  // Empty until a Load succeeds or a Save is remembered.
  std::u16string current_;
  bool dirty_ = false;
};

}  // namespace

// Without an exception, failed allocation gives null, which CoCreateInstance reports as
// E_OUTOFMEMORY. The cast picks one of the three bases, since a direct conversion to IUnknown
// would be ambiguous.
IUnknown *new_shell_link() { return static_cast<IShellLinkW *>(new (std::nothrow) ShellLink); }

}  // namespace qv::shell
