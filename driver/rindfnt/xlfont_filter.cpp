// The model's device-font filter: section "XLUserDeviceFont" of QVPDRJ1D.VMD beside the library, a list of
// {name[32], enabled} entries. A missing section lets every font pass; a missing file is a failure.
#include <cstring>
#include <optional>

#include "sibling_path.h"
#include "vmd_file.h"
#include "xlfont_internal.h"

namespace {

// Decides whether a font name may be listed, using a list read from the model file beside the
// library. LoadXLFontFilter fills g_filter once, and the two pass functions consult it, the wide
// one by converting to ANSI first. Nothing here takes a lock; the exports in xlfont_table.cpp hold
// theirs around these calls.
constexpr char16_t kModelFile[] = u"QVPDRJ1D.VMD";
constexpr char kFilterSection[] = "XLUserDeviceFont";
// A 32-byte name field holds 31 bytes and a terminator, so longer font names are cut to the same
// length before comparing.
constexpr size_t kCompareBytes = 31;

#pragma pack(push, 1)
struct XLUserDeviceFontRecord {
  char szName[32];
  DWORD dwEnabled;
};
#pragma pack(pop)
static_assert(sizeof(XLUserDeviceFontRecord) == 36);

// An engaged but empty list means the file was read and gave no entries, so it is not read again.
std::optional<std::vector<XLFontFilterEntry>> g_filter;  // engaged once loaded

struct VmdCloser {
  VmdFile *file;
  ~VmdCloser() { VmdCloseFile(file); }
};

std::vector<XLFontFilterEntry> ReadFilterSection(VmdFile *file) {
  std::vector<XLFontFilterEntry> entries;
  const DWORD section = VmdFindSection(file, kFilterSection);
  VmdWalk walk = {};
  if (section == 0 || !VmdBeginIndexed(file, section, &walk)) return entries;
  DWORD item = 0;
  while (VmdNextItem(&walk, &item)) {
    XLUserDeviceFontRecord record = {};
    if (!VmdReadRecord36(file, item, &record)) continue;
    // A name filling all 32 bytes would otherwise have no end when converted to a string.
    record.szName[sizeof record.szName - 1] = '\0';
    entries.push_back({record.szName, record.dwEnabled != 0});
  }
  return entries;
}

std::string Cut(const char *name) { return std::string(name, strnlen(name, kCompareBytes)); }

bool SameName(const std::string &a, const std::string &b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

}  // namespace

BOOL LoadXLFontFilter() {
  if (g_filter) return TRUE;
  const std::u16string path = ModuleSiblingPath(XLFontModule(), kModelFile);
  if (path.empty()) return FALSE;
  VmdCloser model{VmdOpenFile(path.c_str())};
  if (!model.file) return FALSE;
  g_filter = ReadFilterSection(model.file);
  return TRUE;
}

void FreeXLFontFilter() { g_filter.reset(); }

bool XLFontPassesA(const char *name) {
  if (!name) return false;
  if (!g_filter || g_filter->empty()) return true;
  const std::string cut = Cut(name);
  // The comparison ignores case and the first match decides, so a later duplicate has no effect.
  for (const XLFontFilterEntry &entry : *g_filter)
    if (SameName(Cut(entry.name.c_str()), cut)) return entry.enabled;
  return true;
}

bool XLFontPassesW(const WCHAR *name) {
  if (!name) return false;
  const int size = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
  // A name that cannot be converted is judged as an empty one.
  if (size <= 0) return XLFontPassesA("");
  std::string narrow(static_cast<size_t>(size), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, name, -1, narrow.data(), size, nullptr, nullptr) <= 0) narrow.clear();
  return XLFontPassesA(narrow.c_str());
}
