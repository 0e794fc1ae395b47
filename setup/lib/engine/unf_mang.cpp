/*
 * Gathers for each driver component a record of the driver on the media, the records of its
 * installed copies and the queues that use it. Both loads clear the loaded mark, fill the media
 * record from a .unf file or from ready-made sources, list the installed copies, add records for
 * other platforms and meet in FinishLoad, which sets the mark again. The slots live in two static
 * tables. The selector decides which table GetUnfSlot hands out and which load
 * LoadUnfForDriverList uses, so it must be set before a slot is fetched.
 */
#include "engine/unf_mang.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/ansi_text.h"
#include "engine/drv_mang.h"
#include "engine/ini_keys.h"
#include "engine/os_type.h"
#include "engine/printer_entry.h"
#include "engine/setup_mang.h"
#include "setuplib/lt_add_printer.h"

namespace {

UnfMang g_tables[2][kUnfSlots];
int g_selector = 0, g_slot_count = 0;

void CopyWide(LPWSTR out, size_t chars, const std::u16string &text) {
  // One place is kept for the NUL, so chars must be at least 1; longer text is cut.
  size_t n = std::min(text.size(), chars - 1);
  std::memcpy(out, text.data(), n * sizeof(WCHAR));
  out[n] = 0;
}

void CopyAnsi(char *out, size_t bytes, LPCWSTR text) {
  std::string a = AnsiText(text ? text : u"", bytes);
  std::memcpy(out, a.c_str(), a.size() + 1);
}

// Fills a record from a source that names no file to read.
void RecordFromSource(UnfRecord &r, const UnfSource &s) {
  std::memset(&r, 0, sizeof r);
  r.OSType = static_cast<LONG>(s.os_type);
  CopyAnsi(r.UnfPath, sizeof r.UnfPath, s.unf_path);
  // A missing or empty version is stored as a dash, so the field is not left empty.
  CopyAnsi(r.VersionText, sizeof r.VersionText, s.version && *s.version ? s.version : u"-");
  r.DateNumber = static_cast<LONG>(s.date);
  r.DriverCode = static_cast<LONG>(s.driver_code);
}

bool Complete(const UnfSource &s) { return s.os_type && s.unf_path && *s.unf_path && s.version && *s.version; }

bool Windows2000OrLater() { return (GetOsType() & kOsFamilyNt) && GetOsType() >= kOsWin2000; }

int EnumInstalled(UnfMang &r, const std::string &name) {
  // The enumeration overwrites both list pointers, so the old lists are released first.
  r.ReleaseInstalled();
  return LTenumUnfLangs(name.c_str(), &r.installed, &r.installed_others, &r.has_file, &r.installed_here);
}

// The other-system group's driver at the component's position: 98, NT 4.0, 2000 or XP x64.
const DRVINI_COMP_INF *OtherSystemDriver(const ComponentSet &set, DWORD code, int position) {
  // The low bit is tested before the ranges, so an odd code means group 0 whatever its size; 0x500
  // gives 2, 0x900 gives 3, and an even code above 0x4100 gives 7.
  size_t group = (code & 1) ? 0 : code <= 0x500 ? 2 : code <= 0x4100 ? 3 : 7;
  const auto &list = set.other_os_drivers[group];
  return position < static_cast<int>(list.size()) ? list[static_cast<size_t>(position)].get() : nullptr;
}

int LoadOtherPlatformUnf(const std::string &name, DWORD code, UnfRecord &target) {
  const ComponentSet &set = TheDrvMang().GetCurrentComponentSet();
  int position = -1;
  // The other groups' lists are read at the same position as the component, so the first valid
  // driver component of this name supplies the index. The kind is tested before the cast because
  // only kind 0 is treated as a DRVINI_COMP_INF.
  for (int i = 0; i < set.component_count && position < 0; ++i) {
    const auto *c = set.components[i].get();
    if (c && c->valid && c->kind == 0 &&
        AnsiText(static_cast<const DRVINI_COMP_INF *>(c)->driver_name, 260) == name)
      position = i;
  }
  if (position < 0) return 0;
  const DRVINI_COMP_INF *driver = OtherSystemDriver(set, code, position);
  if (!driver || driver->uninst_info.empty()) return 0;
  std::string path = AnsiText(driver->uninst_info, 260);
  return LTloadUnf(name.c_str(), path.c_str(), &target, code);
}

// Copies the NUL-separated names into the list; past kUnfMaxPrinters they are left out and counted as cut.
int FillList(WCHAR **list, const char *names, int *cut) {
  int n = 0;
  // Each step passes one text and its NUL, and an empty text ends the list: A, NUL, B, NUL, NUL
  // gives 2.
  for (const char *p = names; p && *p; p += std::strlen(p) + 1) {
    if (n == kUnfMaxPrinters) {
      *cut = 1;
      break;
    }
    std::free(list[n]);
    auto *text = static_cast<WCHAR *>(std::calloc(260, sizeof(WCHAR)));
    if (text) CopyWide(text, 260, WideText(p));
    // When the allocation fails, a null entry is stored and still counted, so the later names keep
    // their index and readers must expect null.
    list[n++] = text;
  }
  return n;
}

// The common end of both loads: names, version texts, the queues of the driver.
int FinishLoad(UnfMang &r, LPCWSTR driver_name, const std::string &name) {
  r.loaded = 1;
  CopyWide(r.driver_name, 256, driver_name);
  CopyWide(r.media_version, 255, WideText(r.media.VersionText));
  CopyWide(r.installed_version, 255, r.installed ? WideText(r.installed->VersionText) : std::u16string());
  char *names = nullptr, *ports = nullptr, *locations = nullptr;
  r.ReleasePrinters();
  r.printers_cut = 0;
  if (LTgetPrinterPortDriver(name.c_str(), &names, &ports, &locations) && names && *names) {
    r.printer_count = FillList(r.printer_names, names, &r.printers_cut);
    int unused = 0;
    // The name list alone sets printer_count and the cut mark; ports and locations are looked up
    // by the same index.
    FillList(r.port_names, ports, &unused);
    FillList(r.locations, locations, &unused);
  }
  std::free(names);
  std::free(ports);
  std::free(locations);
  // A load drops the earlier choice to remove the running system's driver, so that choice has to
  // be set after loading.
  r.remove = 0;
  return 1;
}

}  // namespace

UnfMang::~UnfMang() {
  ReleaseInstalled();
  std::free(other_media);
  other_media = nullptr;
  ReleasePrinters();
}

void UnfMang::ReleasePrinters() {
  for (int i = 0; i < kUnfMaxPrinters; ++i) {
    FreeText(printer_names[i]);
    FreeText(port_names[i]);
    FreeText(locations[i]);
  }
  printer_count = 0;
}

void UnfMang::ReleaseInstalled() {
  // These lists come from the library and go back through its own release call, while other_media
  // is allocated here and freed with free. The pointers are cleared so that a later load or the
  // destructor does not release them twice.
  LTfreeUnfRecords(installed);
  LTfreeUnfRecords(installed_others);
  installed = installed_others = nullptr;
  has_file = installed_here = 0;
}

int LoadFromUnfFile(UnfMang &r, LPCWSTR driver_name, LPCWSTR unf_path) {
  r.loaded = 0;
  std::string name = AnsiText(driver_name ? driver_name : u"", 260);
  std::string path = AnsiText(unf_path ? unf_path : u"", 260);
  if (!LTloadUnf(name.c_str(), path.c_str(), &r.media, 0)) return 0;
  if (!EnumInstalled(r, name)) return 0;
  if (Windows2000OrLater()) {
    std::free(r.other_media);
    r.other_media = static_cast<UnfRecord *>(std::calloc(kOtherMediaRecords, sizeof(UnfRecord)));
    if (r.other_media) {
      DWORD running = GetOsType();
      int at = 0;
      // The index moves on only after a successful load, so the records stay without gaps. At most
      // three of the four are used, which leaves a zeroed one for the searches to stop at.
      if (LoadOtherPlatformUnf(name, kOsWin98A, r.other_media[at])) ++at;
      if ((running & 0x80F800) && LoadOtherPlatformUnf(name, kOsNt4, r.other_media[at])) ++at;
      // An x64 system looks for the Windows 2000 group's driver as its other platform; the systems
      // in the mask 0x7100 look for the x64 driver instead.
      if (running & kOsFamilyX64) {
        if (LoadOtherPlatformUnf(name, kOsWin2000, r.other_media[at])) ++at;
      } else if (running & 0x7100) {
        LoadOtherPlatformUnf(name, kOsFamilyX64, r.other_media[at]);
      }
    }
  }
  return FinishLoad(r, driver_name, name);
}

int LoadFromComponents(UnfMang &r, LPCWSTR driver_name, const UnfSource &s0, const UnfSource &s1,
                       const UnfSource &s2, const UnfSource &s3) {
  r.loaded = 0;
  std::string name = AnsiText(driver_name ? driver_name : u"", 260);
  // The first source is taken as it is, even when incomplete; only the sources for other platforms
  // have to pass Complete.
  RecordFromSource(r.media, s0);
  if (!EnumInstalled(r, name)) return 0;
  std::free(r.other_media);
  r.other_media = nullptr;
  if (Windows2000OrLater()) {
    r.other_media = static_cast<UnfRecord *>(std::calloc(kOtherMediaRecords, sizeof(UnfRecord)));
    DWORD running = GetOsType();
    int at = 0;
    // Sources that do not apply to the running system become null and are skipped like incomplete
    // ones. If s1 is empty and s2 and s3 are complete on an x64 system, they land in records 0 and
    // 1.
    for (const UnfSource *s : {&s1, (running & 0x80F800) ? &s2 : nullptr, (running & kOsFamilyX64) ? &s3 : nullptr})
      if (r.other_media && s && Complete(*s)) RecordFromSource(r.other_media[at++], *s);
  }
  return FinishLoad(r, driver_name, name);
}

int LoadUnfOfComponent(UnfMang &r, const ComponentSet &set, int index) {
  if (index < 0 || index >= set.component_count || !set.components[index] || set.components[index]->kind != 0)
    return 0;
  const auto &c = static_cast<const DRVINI_COMP_INF &>(*set.components[index]);
  return LoadFromUnfFile(r, c.driver_name.c_str(), c.uninst_info.c_str());
}

void MakeUnfSource(UnfSource &s, int kind, const ComponentSet &set, int index) {
  // Every early return leaves the source blank, which Complete then rejects. A filled source only
  // borrows its texts from the set, so the set must outlive it unchanged.
  s = UnfSource{};
  const DRVINI_COMPBASE *base = nullptr;
  DWORD code = 0;
  if (kind == 0) {
    code = GetOsType();
    base = index >= 0 && index < set.component_count ? set.components[index].get() : nullptr;
  } else {
    // Kind is the index into both tables: 1 reads group 0, 2 reads group 2 and 3 reads group 3.
    // The first entry only fills the place of kind 0, which is handled above.
    static constexpr DWORD kCodes[] = {0, kOsWin98A, kOsNt4, kOsWin2000};
    static constexpr size_t kGroups[] = {0, 0, 2, 3};
    if (kind < 1 || kind > 3) return;
    code = kCodes[kind];
    const auto &list = set.other_os_drivers[kGroups[kind]];
    base = index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)].get() : nullptr;
    if (!base || !base->valid) return;
  }
  if (!base || base->kind != 0) return;
  const auto &c = static_cast<const DRVINI_COMP_INF &>(*base);
  s.os_type = code;
  s.unf_path = c.uninst_info.c_str();
  s.version = c.version.c_str();
  s.date = c.date[0];
  // A driver without a code of its own takes the code selected for the whole set, or 0 when the
  // set has none.
  s.driver_code = c.driver_code ? c.driver_code
                                : (set.driver_code_count ? set.driver_codes[static_cast<size_t>(set.selected_code_index)] : 0);
}

int LoadUnfForDriverList(UnfMang &r, const ComponentSet &set) {
  // The slot's place in the selected table is also the component index, so the record must be one
  // that GetUnfSlot returns under the present selector; any other record gives 0.
  int i = 0;
  while (i < kUnfSlots && GetUnfSlot(i) != &r) ++i;
  if (i == kUnfSlots || i >= set.component_count || !set.components[i] || set.components[i]->kind != 0) return 0;
  const auto &c = static_cast<const DRVINI_COMP_INF &>(*set.components[i]);
  if (g_selector) {
    UnfSource s[4];
    for (int k = 0; k < 3; ++k) MakeUnfSource(s[k], k, set, i);
    // Elsewhere the fourth source stays blank.
    if (GetOsType() & kOsFamilyX64) MakeUnfSource(s[3], 3, set, i);
    return LoadFromComponents(r, c.driver_name.c_str(), s[0], s[1], s[2], s[3]);
  }
  return LoadFromUnfFile(r, c.driver_name.c_str(), c.uninst_info.c_str());
}

// The index is not checked here; it must be from 0 to kUnfSlots - 1.
UnfMang *GetUnfSlot(int index) { return &g_tables[g_selector ? 1 : 0][index]; }
int &UnfTableSelector() { return g_selector; }
int &UnfSlotCount() { return g_slot_count; }

LPCWSTR GetPrinterName(const UnfMang &r, int i) { return i < 0 || i >= r.printer_count ? nullptr : r.printer_names[i]; }
LPCWSTR GetPrinterPort(const UnfMang &r, int i) { return i < 0 || i >= r.printer_count ? nullptr : r.port_names[i]; }

int IsOsGroupRemoveSelected(const UnfMang &r, DWORD os_type) {
  if (!r.installed_others) return 0;
  // The flags run parallel to installed_others. OS type 0 asks whether any record is chosen;
  // another type gets the flag of its first matching record.
  for (int i = 0; i < 16 && r.installed_others[i].OSType; ++i) {
    if (os_type == 0 && r.other_remove[i]) return 1;
    if (os_type && static_cast<DWORD>(r.installed_others[i].OSType) == os_type) return r.other_remove[i];
  }
  return 0;
}

void SetRemoveSelected(UnfMang &r, int value) { r.remove = value; }

void SetOsGroupRemoveSelected(UnfMang &r, DWORD os_type, int value) {
  if (!r.installed_others) return;
  for (int i = 0; i < 16 && r.installed_others[i].OSType; ++i)
    if (static_cast<DWORD>(r.installed_others[i].OSType) == os_type) r.other_remove[i] = value;
}

const UnfRecord *FindUnfInfoByCode(const UnfMang &r, DWORD os_type) {
  if (!r.other_media) return nullptr;
  for (int i = 0; i < kOtherMediaRecords && r.other_media[i].OSType; ++i)
    if (static_cast<DWORD>(r.other_media[i].OSType) == os_type) return &r.other_media[i];
  return nullptr;
}

LPCWSTR LoadUnfDisplayOsName(DWORD os_type) {
  static WCHAR buffer[1024];
  int key;
  LPCWSTR fallback;
  // The low bit decides first, then the upper bounds in rising order: 0x500 is still NT4.0 and
  // 0x4100 still belongs to the 2000 group.
  if (os_type & 1) {
    key = 160, fallback = u"98SE / Me";
  } else if (os_type <= 0x500) {
    key = 161, fallback = u"NT4.0";
  } else if (os_type <= 0x4100) {
    key = 162, fallback = u"2000/XP/Vista/2003";
  } else {
    key = 163, fallback = u"XP x64/Server2003 x64/Vista x64/Server2008 x64";
  }
  LPCWSTR lang_ini = TheSetupMang().GetLangIniPath();
  if (!lang_ini || !GetLangText(lang_ini, key, buffer, 1024, fallback)) CopyWide(buffer, 1024, fallback);
  return buffer;
}

LPWSTR LoadUnfDisplayLangName(LPWSTR out, DWORD code) {
  char suffix[16] = "";
  // The low word is the language and the high word a variant shown in hex: 0x00010409 looks up
  // 0x0409 and adds (0001) to its name.
  if (code >> 16) std::snprintf(suffix, sizeof suffix, " (%04X)", static_cast<unsigned>(code >> 16));
  WORD lang = static_cast<WORD>(code & 0xFFFF);
  const LanguageEntry *found = nullptr;
  for (const LanguageEntry *e = TheSetupMang().GetLanguageList(); e && !found; e = e->next)
    if (e->lang == lang) found = e;
  // With no exact match, an entry with the same primary language, the low ten bits, will do:
  // 0x0809 and 0x0409 share 0x009, so either can stand for the other.
  for (const LanguageEntry *e = TheSetupMang().GetLanguageList(); e && !found; e = e->next)
    if ((e->lang & 0x3FF) == (lang & 0x3FF)) found = e;
  std::u16string text;
  if (found) {
    text = found->name + WideText(suffix);
  } else {
    char unknown[40];
    if (code >> 16)
      std::snprintf(unknown, sizeof unknown, "Unknown (%04X-%04X)", static_cast<unsigned>(lang),
                    static_cast<unsigned>(code >> 16));
    else
      std::snprintf(unknown, sizeof unknown, "Unknown (%04X)", static_cast<unsigned>(lang));
    text = WideText(unknown);
  }
  // No size is passed in, so the caller's buffer must hold the longest language name with its
  // suffix and the NUL.
  std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return out;
}
