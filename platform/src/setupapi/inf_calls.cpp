// The Setup API's INF calls over the layer's INF reader. An HINF is a record of the handle table below; a
// context holds the handle, the file's place in it, the section's place in that file and the line.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "qv/paths.h"
#include "qv/text.h"
#include "setupapi/inf_file.h"
#include "setupapi/open_inf.h"
#include "win/codepage.h"
#include "win/files.h"
#include "win/setupapi.h"
#include "win/strings.h"

namespace qv::setupapi {

using qv::inf::InfFile;
using qv::inf::InfSet;
using qv::inf::Line;

// Implements the Setup API calls that open INFs, walk their lines and read their fields. The A and
// W forms bring their text to UTF-16 and share the same helpers. Opening yields a pointer kept in
// g_handles; a find call fills a context with indexes, and later calls turn these back into a line
// through resolve, which checks them again. g_lock is not recursive: lookup, find_from, resolve
// and with_section expect the caller to hold it already. Line pointers must not outlive the lock,
// since SetupCloseInfFile deletes the set they point into.
struct OpenInf {
  explicit OpenInf(std::shared_ptr<const InfFile> f) : set(std::move(f)) {}
  InfSet set;
  std::map<DWORD, std::u16string> dirids;  // set by SetupSetDirectoryId
};

std::mutex g_lock;  // the handle table and every set's appends
// Owns the OpenInf objects: open_inf adds them, SetupCloseInfFile takes them out and deletes them.
std::set<OpenInf *> g_handles;

// Compares the pointer's value with the table and reads nothing through it, so null or
// INVALID_HANDLE_VALUE gives nullptr instead of a bad read.
OpenInf *lookup(HINF h) {
  auto *p = static_cast<OpenInf *>(h);
  if (!g_handles.count(p)) return nullptr;
  return p;
}

// Cuts at the last separator of either kind: C:\drv\a.inf gives C:\drv. A bare file name gives an
// empty string, which resolve_inf_path takes as no first folder.
std::u16string folder_of(std::u16string_view path) {
  size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, slash));
}

// Returns null with the last error set on failure. The line number is stored before the checks, so
// a syntax error reports its line and a wrong style reports 0.
std::shared_ptr<const InfFile> load(std::u16string_view path, DWORD style, PUINT error_line) {
  DWORD error = 0;
  UINT line = 0;
  auto inf = InfFile::load(path, error, line);
  if (error_line) *error_line = line;
  if (!inf) {
    SetLastError(error);
    return nullptr;
  }
  // Styles: a Windows 4.0 INF carries its signature; an old NT one does not.
  bool win4 = inf->win4_style();
  // Style 0 accepts either kind, as does a style with both bits. With INF_STYLE_WIN4 alone, a file
  // without a known signature is refused.
  if (style && !((style & INF_STYLE_WIN4) && win4) && !((style & INF_STYLE_OLDNT) && !win4)) {
    SetLastError(ERROR_WRONG_INF_STYLE);
    return nullptr;
  }
  return std::make_shared<const InfFile>(std::move(*inf));
}

// The place of a line: file index, section index in that file, line index.
struct Place {
  size_t file = 0;
  size_t section = 0;
  size_t line = 0;
};

void to_context(OpenInf *h, const Place &p, PINFCONTEXT ctx) {
  ctx->Inf = h;
  // Stored one higher than the index, so the first file is 1 and a zeroed context names no file.
  // resolve rejects 0 and takes the one off again.
  ctx->CurrentInf = reinterpret_cast<PVOID>(p.file + 1);
  ctx->Section = static_cast<UINT>(p.section);
  ctx->Line = static_cast<UINT>(p.line);
}

std::optional<size_t> section_index(const InfFile &f, std::u16string_view name) {
  for (size_t i = 0; i < f.sections.size(); ++i)
    if (qv::iequals(f.sections[i].name, name)) return i;
  return std::nullopt;
}

// The first line at or after `from` (in file order) of the section named `name` whose key matches `key`
// (every line when `key` is null).
std::optional<Place> find_from(OpenInf *h, std::u16string_view name, Place from, const std::u16string *key) {
  const auto &files = h->set.files();
  for (size_t fi = from.file; fi < files.size(); ++fi) {
    // A section's index differs from file to file, so it is looked up by name in each one;
    // from.section plays no part.
    auto si = section_index(*files[fi], name);
    if (!si) continue;
    const auto &lines = files[fi]->sections[*si].lines;
    for (size_t li = fi == from.file ? from.line : 0; li < lines.size(); ++li) {
      if (key) {
        auto k = lines[li].match_key();
        if (!k || !qv::iequals(*k, *key)) continue;
      }
      return Place{fi, *si, li};
    }
  }
  return std::nullopt;
}

// A context turned back into pointers. They borrow from the open set, so they hold only while the
// caller keeps g_lock.
struct Resolved {
  OpenInf *handle = nullptr;
  const InfFile *file = nullptr;
  Place place;
  const Line *line = nullptr;
};

// Checks the handle, then the file, section and line indexes, each against what the step before it
// found. The context is the caller's memory and can hold anything, so a bad index gives nullopt
// instead of a read past the end.
std::optional<Resolved> resolve(const INFCONTEXT *ctx) {
  if (!ctx) return std::nullopt;
  OpenInf *h = lookup(ctx->Inf);
  if (!h) return std::nullopt;
  auto fi = reinterpret_cast<size_t>(ctx->CurrentInf);
  const auto &files = h->set.files();
  if (fi == 0 || fi > files.size()) return std::nullopt;
  const InfFile &f = *files[fi - 1];
  if (ctx->Section >= f.sections.size() || ctx->Line >= f.sections[ctx->Section].lines.size()) return std::nullopt;
  return Resolved{h, &f, Place{fi - 1, ctx->Section, ctx->Line}, &f.sections[ctx->Section].lines[ctx->Line]};
}

// Failure is INVALID_HANDLE_VALUE, not null. The class is compared only when one is given and not
// empty.
HINF open_inf(std::u16string_view name, const std::optional<std::u16string> &inf_class, DWORD style, PUINT error_line) {
  if (error_line) *error_line = 0;
  auto inf = load(qv::inf::resolve_inf_path(name), style, error_line);
  if (!inf) return INVALID_HANDLE_VALUE;
  if (inf_class && !inf_class->empty() && !inf->has_class(*inf_class)) {
    SetLastError(ERROR_CLASS_MISMATCH);
    return INVALID_HANDLE_VALUE;
  }
  auto *h = new OpenInf(std::move(inf));
  // The file has been read by now, so a slow load does not hold up other calls; only the insertion
  // needs the lock.
  std::lock_guard lock(g_lock);
  g_handles.insert(h);
  SetLastError(0);
  return h;
}

// Adds one named INF, or the primary INF's layout files, to an open set. The lock is held while
// the files load, so the handle cannot be closed in between.
BOOL append_inf(const std::optional<std::u16string> &name, HINF handle, PUINT error_line) {
  if (error_line) *error_line = 0;
  std::lock_guard lock(g_lock);
  OpenInf *h = lookup(handle);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Bare names are looked for here first, so a layout file beside the primary INF wins over one in
  // the Windows folders.
  const std::u16string base = folder_of(h->set.primary().path);
  std::vector<std::u16string> names;
  if (name) {
    names.push_back(*name);
  } else {
    // No name: the layout files the primary INF's [Version] names.
    bool found = false;
    // A temporary set of the first file alone keeps the LayoutFile lines of appended INFs out. The
    // Line pointers outlive it because h->set shares ownership of the same file.
    for (const Line *l : qv::inf::InfSet(h->set.files().front()).lines(u"Version")) {
      if (!l->key || !qv::iequals(*l->key, u"LayoutFile")) continue;
      found = true;
      for (const auto &f : l->fields)
        if (!f.empty()) names.push_back(f);
    }
    if (!found) {
      SetLastError(ERROR_LINE_NOT_FOUND);
      return FALSE;
    }
  }
  for (const auto &n : names) {
    auto inf = load(qv::inf::resolve_inf_path(n, base), INF_STYLE_WIN4, error_line);
    if (!inf) return FALSE;
    // append leaves out a file whose path is already in the set; its result is ignored, so
    // appending a file twice counts as success.
    h->set.append(std::move(inf));
  }
  SetLastError(0);
  return TRUE;
}

// The handle when it is one and has the section (the caller holds g_lock).
OpenInf *with_section(HINF handle, std::u16string_view section, PINFCONTEXT ctx) {
  OpenInf *h = lookup(handle);
  if (!h || !ctx) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // One file of the set having the section is enough. This keeps a missing section apart from a
  // missing line, which the callers report as ERROR_LINE_NOT_FOUND.
  if (!h->set.has_section(section)) {
    SetLastError(ERROR_SECTION_NOT_FOUND);
    return nullptr;
  }
  return h;
}

BOOL first_line(HINF handle, std::u16string_view section, const std::optional<std::u16string> &key, PINFCONTEXT ctx) {
  std::lock_guard lock(g_lock);
  OpenInf *h = with_section(handle, section, ctx);
  if (!h) return FALSE;
  auto p = find_from(h, section, Place{}, key ? &*key : nullptr);
  if (!p) {
    SetLastError(ERROR_LINE_NOT_FOUND);
    return FALSE;
  }
  to_context(h, *p, ctx);
  SetLastError(0);
  return TRUE;
}

// Searches from the line after `in`, then the section of the same name in later files; without a
// key it gives the very next line. `in` and `out` may be one context, since `out` is written only
// after the search is done.
BOOL next_match(const INFCONTEXT *in, const std::optional<std::u16string> &key, PINFCONTEXT out) {
  std::lock_guard lock(g_lock);
  auto r = resolve(in);
  if (!r || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Place from = r->place;
  ++from.line;
  auto p = find_from(r->handle, r->file->sections[r->place.section].name, from, key ? &*key : nullptr);
  if (!p) {
    SetLastError(ERROR_LINE_NOT_FOUND);
    return FALSE;
  }
  to_context(r->handle, *p, out);
  SetLastError(0);
  return TRUE;
}

BOOL line_by_index(HINF handle, std::u16string_view section, DWORD index, PINFCONTEXT ctx) {
  std::lock_guard lock(g_lock);
  OpenInf *h = with_section(handle, section, ctx);
  if (!h) return FALSE;
  size_t left = index;
  const auto &files = h->set.files();
  for (size_t fi = 0; fi < files.size(); ++fi) {
    auto si = section_index(*files[fi], section);
    if (!si) continue;
    size_t count = files[fi]->sections[*si].lines.size();
    if (left < count) {
      to_context(h, Place{fi, *si, left}, ctx);
      SetLastError(0);
      return TRUE;
    }
    left -= count;
  }
  SetLastError(ERROR_LINE_NOT_FOUND);
  return FALSE;
}

// A section without lines gives 0, a missing one -1. The count covers the whole set, so it is also
// the limit for line_by_index.
LONG line_count(HINF handle, std::u16string_view section) {
  std::lock_guard lock(g_lock);
  OpenInf *h = lookup(handle);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  if (!h->set.has_section(section)) {
    SetLastError(ERROR_SECTION_NOT_FOUND);
    return -1;
  }
  SetLastError(0);
  return static_cast<LONG>(h->set.lines(section).size());
}

// Returns the text by value, so callers can convert and copy it after the lock is released. The
// last error is set only on failure; success is left to the caller.
std::optional<std::u16string> field_of(const INFCONTEXT *ctx, DWORD index) {
  std::lock_guard lock(g_lock);
  auto r = resolve(ctx);
  if (!r) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  auto f = r->line->field(index);
  if (!f) SetLastError(ERROR_INVALID_PARAMETER);
  return f;
}

// Copies `s` and its NUL: a size query without a buffer, ERROR_INSUFFICIENT_BUFFER when it does not fit.
template <class C>
BOOL copy_field(const std::basic_string<C> &s, C *buf, DWORD size, PDWORD required) {
  const DWORD need = static_cast<DWORD>(s.size() + 1);
  // Written before the checks, so a size query and a too small buffer both learn the length. It
  // counts units of C with the NUL: "abc" needs 4.
  if (required) *required = need;
  if (!buf) {
    if (size) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    SetLastError(0);
    return TRUE;
  }
  if (size < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // string::copy adds no terminator, so the NUL is written separately. Going by the string's size
  // also carries over the NULs that copy_list puts inside the text.
  s.copy(buf, s.size());
  buf[s.size()] = 0;
  SetLastError(0);
  return TRUE;
}

// Keeps null apart from an empty string, because a null key means any line to the find calls.
// opt_wide does the same.
std::optional<std::u16string> opt_ansi(const char *s) {
  if (!s) return std::nullopt;
  return qv::ansi_to_utf16(s);
}

std::optional<std::u16string> opt_wide(const WCHAR *s) {
  if (!s) return std::nullopt;
  return std::u16string(qv::wview(s));
}

// Names of the INFs of a folder whose style is among `style`, each ended by a NUL.
std::optional<std::vector<std::u16string>> inf_list(const std::optional<std::u16string> &dir, DWORD style) {
  std::u16string folder;
  if (dir && !dir->empty()) {
    folder = *dir;
  } else {
    WCHAR windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    folder = std::u16string(qv::wview(windows)) + u"\\Inf";
  }
  auto host = qv::host_path(folder);
  std::error_code ec;
  if (!host || !std::filesystem::is_directory(*host, ec)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  std::vector<std::u16string> names;
  for (const auto &e : std::filesystem::directory_iterator(*host, ec)) {
    std::u16string name = qv::to_utf16(e.path().filename().string());
    // The length check comes first because name.size() - 4 would wrap around for a shorter name.
    if (name.size() < 4 || !qv::iequals(std::u16string_view(name).substr(name.size() - 4), u".inf")) continue;
    DWORD error = 0;
    UINT line = 0;
    auto inf = InfFile::load(folder + u"\\" + name, error, line);
    if (!inf) continue;
    bool win4 = inf->win4_style();
    // Unlike in load, style 0 matches nothing here and gives an empty list.
    if (((style & INF_STYLE_WIN4) && win4) || ((style & INF_STYLE_OLDNT) && !win4)) names.push_back(name);
  }
  // directory_iterator promises no order, so the names are sorted to give a stable list.
  std::sort(names.begin(), names.end());
  return names;
}

template <class C>
BOOL copy_list(const std::vector<std::basic_string<C>> &names, C *buf, DWORD size, PDWORD required) {
  std::basic_string<C> all;
  // An empty list is two NULs, this one and copy_field's. For a.inf and b.inf the text has 12
  // characters and the required size is 13.
  if (names.empty()) all += C(0);
  for (const auto &n : names) {
    all += n;
    all += C(0);
  }
  // The list ends with one more NUL, which copy_field adds.
  return copy_field(all, buf, size, required);
}

std::optional<InfView> inf_view(HINF handle) {
  std::lock_guard lock(g_lock);
  OpenInf *h = lookup(handle);
  if (!h) return std::nullopt;
  return InfView{h->set, h->dirids};
}

// A directory replaces the earlier one for the same id, and null removes it. The ids belong to
// this handle and go when it is closed.
bool set_directory_id(HINF handle, DWORD id, const std::optional<std::u16string> &dir) {
  std::lock_guard lock(g_lock);
  OpenInf *h = lookup(handle);
  if (!h) return false;
  if (dir) h->dirids[id] = *dir;
  else h->dirids.erase(id);
  return true;
}

}  // namespace qv::setupapi

QVAPI HINF WINAPI SetupOpenInfFileW(PCWSTR FileName, PCWSTR InfClass, DWORD InfStyle, PUINT ErrorLine) {
  if (!FileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return qv::setupapi::open_inf(qv::wview(FileName), qv::setupapi::opt_wide(InfClass), InfStyle, ErrorLine);
}

QVAPI HINF WINAPI SetupOpenInfFileA(PCSTR FileName, PCSTR InfClass, DWORD InfStyle, PUINT ErrorLine) {
  if (!FileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return qv::setupapi::open_inf(qv::ansi_to_utf16(FileName), qv::setupapi::opt_ansi(InfClass), InfStyle, ErrorLine);
}

QVAPI BOOL WINAPI SetupOpenAppendInfFileW(PCWSTR FileName, HINF InfHandle, PUINT ErrorLine) {
  return qv::setupapi::append_inf(qv::setupapi::opt_wide(FileName), InfHandle, ErrorLine);
}

QVAPI BOOL WINAPI SetupOpenAppendInfFileA(PCSTR FileName, HINF InfHandle, PUINT ErrorLine) {
  return qv::setupapi::append_inf(qv::setupapi::opt_ansi(FileName), InfHandle, ErrorLine);
}

QVAPI VOID WINAPI SetupCloseInfFile(HINF InfHandle) {
  std::lock_guard lock(qv::setupapi::g_lock);
  if (qv::setupapi::OpenInf *h = qv::setupapi::lookup(InfHandle)) {
    // Leaves the table before it is deleted, all under g_lock, so no other call is still reading
    // the set. A handle not in the table is ignored.
    qv::setupapi::g_handles.erase(h);
    delete h;
  }
}

QVAPI BOOL WINAPI SetupFindFirstLineW(HINF InfHandle, PCWSTR Section, PCWSTR Key, PINFCONTEXT Context) {
  if (!Section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return qv::setupapi::first_line(InfHandle, qv::wview(Section), qv::setupapi::opt_wide(Key), Context);
}

QVAPI BOOL WINAPI SetupFindFirstLineA(HINF InfHandle, PCSTR Section, PCSTR Key, PINFCONTEXT Context) {
  if (!Section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return qv::setupapi::first_line(InfHandle, qv::ansi_to_utf16(Section), qv::setupapi::opt_ansi(Key), Context);
}

QVAPI BOOL WINAPI SetupFindNextLine(const INFCONTEXT *ContextIn, PINFCONTEXT ContextOut) {
  return qv::setupapi::next_match(ContextIn, std::nullopt, ContextOut);
}

QVAPI BOOL WINAPI SetupFindNextMatchLineW(const INFCONTEXT *ContextIn, PCWSTR Key, PINFCONTEXT ContextOut) {
  return qv::setupapi::next_match(ContextIn, qv::setupapi::opt_wide(Key), ContextOut);
}

QVAPI BOOL WINAPI SetupFindNextMatchLineA(const INFCONTEXT *ContextIn, PCSTR Key, PINFCONTEXT ContextOut) {
  return qv::setupapi::next_match(ContextIn, qv::setupapi::opt_ansi(Key), ContextOut);
}

QVAPI BOOL WINAPI SetupGetLineByIndexW(HINF InfHandle, PCWSTR Section, DWORD Index, PINFCONTEXT Context) {
  if (!Section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return qv::setupapi::line_by_index(InfHandle, qv::wview(Section), Index, Context);
}

QVAPI BOOL WINAPI SetupGetLineByIndexA(HINF InfHandle, PCSTR Section, DWORD Index, PINFCONTEXT Context) {
  if (!Section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return qv::setupapi::line_by_index(InfHandle, qv::ansi_to_utf16(Section), Index, Context);
}

QVAPI LONG WINAPI SetupGetLineCountW(HINF InfHandle, PCWSTR Section) {
  if (!Section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return qv::setupapi::line_count(InfHandle, qv::wview(Section));
}

QVAPI LONG WINAPI SetupGetLineCountA(HINF InfHandle, PCSTR Section) {
  if (!Section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return qv::setupapi::line_count(InfHandle, qv::ansi_to_utf16(Section));
}

QVAPI DWORD WINAPI SetupGetFieldCount(const INFCONTEXT *Context) {
  std::lock_guard lock(qv::setupapi::g_lock);
  auto r = qv::setupapi::resolve(Context);
  if (!r) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The key is not counted: "k = a, b" gives 2. A parsed line has at least one field, so 0 means a
  // bad context.
  return static_cast<DWORD>(r->line->fields.size());
}

QVAPI BOOL WINAPI SetupGetStringFieldW(const INFCONTEXT *Context, DWORD FieldIndex, PWSTR ReturnBuffer,
                                       DWORD ReturnBufferSize, PDWORD RequiredSize) {
  auto f = qv::setupapi::field_of(Context, FieldIndex);
  if (!f) return FALSE;
  return qv::setupapi::copy_field(*f, ReturnBuffer, ReturnBufferSize, RequiredSize);
}

QVAPI BOOL WINAPI SetupGetStringFieldA(const INFCONTEXT *Context, DWORD FieldIndex, PSTR ReturnBuffer,
                                       DWORD ReturnBufferSize, PDWORD RequiredSize) {
  auto f = qv::setupapi::field_of(Context, FieldIndex);
  if (!f) return FALSE;
  // Converted before the copy, so both sizes count bytes of ANSI text, not UTF-16 units.
  return qv::setupapi::copy_field(qv::utf16_to_ansi(*f), ReturnBuffer, ReturnBufferSize, RequiredSize);
}

QVAPI BOOL WINAPI SetupGetIntField(const INFCONTEXT *Context, DWORD FieldIndex, PINT IntegerValue) {
  auto f = qv::setupapi::field_of(Context, FieldIndex);
  if (!f) return FALSE;
  // Decimal or 0x hexadecimal, with an optional sign; nothing may follow the number.
  std::string s = qv::to_utf8(*f);
  // An empty text must be refused here: strtoll would leave `end` on the final NUL and the text
  // would pass as 0.
  if (s.empty() || !IntegerValue) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  char *end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an older value would look
  // like a failure.
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 0);
  // The range joins signed and unsigned 32-bit numbers: -1 and 4294967295 both pass and are stored
  // as -1, while 4294967296 is refused.
  if (*end || errno || v < INT32_MIN || v > UINT32_MAX) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  *IntegerValue = static_cast<INT>(static_cast<uint32_t>(v));
  SetLastError(0);
  return TRUE;
}

QVAPI BOOL WINAPI SetupGetInfFileListW(PCWSTR DirectoryPath, DWORD InfStyle, PWSTR ReturnBuffer,
                                       DWORD ReturnBufferSize, PDWORD RequiredSize) {
  auto names = qv::setupapi::inf_list(qv::setupapi::opt_wide(DirectoryPath), InfStyle);
  if (!names) return FALSE;
  return qv::setupapi::copy_list(*names, ReturnBuffer, ReturnBufferSize, RequiredSize);
}

QVAPI BOOL WINAPI SetupGetInfFileListA(PCSTR DirectoryPath, DWORD InfStyle, PSTR ReturnBuffer,
                                       DWORD ReturnBufferSize, PDWORD RequiredSize) {
  auto names = qv::setupapi::inf_list(qv::setupapi::opt_ansi(DirectoryPath), InfStyle);
  if (!names) return FALSE;
  std::vector<std::string> narrow;
  for (const auto &n : *names) narrow.push_back(qv::utf16_to_ansi(n));
  return qv::setupapi::copy_list(narrow, ReturnBuffer, ReturnBufferSize, RequiredSize);
}
