// The per-process model tables: the model file QVPDRA1D.VMD (model table, default paper, defaults template,
// device options, country code page, vendor word) and the command-macro file QVPDRA1M.VMD. Both are outside
// input: every offset goes through the bounded readers and every walk is limited by what the file could hold.
#include <algorithm>
#include <cstring>

#include "default_oemdev.h"
#include "job_encryption.h"
#include "oemdev_block.h"
#include "ps_plugin.h"
#include "vmd_file.h"

namespace qv::ps {
namespace {

using PFN_Prc_GetDefaultInPaperKey = DWORD(WINAPI *)(LPSTR buffer, DWORD capacity, VmdFile *file);

// The settings library's default input-paper key, loaded and freed for the one question.
void AskDefaultPaperKey(const std::u16string &folder, VmdFile *file, char (&key)[32]) {
  key[0] = 0;
  std::u16string path = folder + u"QVPDRA1U.DLL";
  if (path.size() >= MAX_PATH) return;
  HMODULE settings = LoadLibraryW(path.c_str());
  if (!settings) return;
  auto ask = reinterpret_cast<PFN_Prc_GetDefaultInPaperKey>(
      reinterpret_cast<void (*)()>(GetProcAddress(settings, "Prc_GetDefaultInPaperKey")));
  if (ask) ask(key, sizeof key, file);
  key[sizeof key - 1] = 0;
  FreeLibrary(settings);
}

std::u16string FolderOf(const std::u16string &path) {
  size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
}

#pragma pack(push, 1)
struct MacroGroup {
  char szName[32];
  LONG nCount;
  DWORD dwFirst;
};
#pragma pack(pop)
static_assert(sizeof(MacroGroup) == 40);

std::string Name31(const char (&name)[32]) { return std::string(name, strnlen(name, 31)); }

// A text at an offset of the model file, at most `chars` characters; empty when unreadable.
std::string AnsiAt(VmdFile *file, DWORD at, size_t chars) {
  char buf[64] = {};
  if (!at || !VmdReadAnsiString(file, at, buf, static_cast<DWORD>(std::min<size_t>(chars + 1, sizeof buf)))) return {};
  return std::string(buf, strnlen(buf, chars));
}

// Section "SeparatorPage": after an 8-byte head, six 20-byte records {4 bytes; label text, key (UTF-16), font
// name offsets; font size}. Present, it replaces all seven built-in records.
void LoadSeparatorLabels(VmdFile *file, ModelTables &t) {
  VmdWalk walk{};
  DWORD at = 0;
  if (!VmdBeginIndexed(file, VmdFindSection(file, "SeparatorPage"), &walk) || !VmdNextItem(&walk, &at)) return;
  t.separator_labels.assign(7, SeparatorLabel{});
  for (int n = 0; n < 6; ++n) {
    DWORD rec[5] = {};
    if (VmdReadAt(file, rec, sizeof rec, at + 8 + 20 * n) != sizeof rec) break;
    SeparatorLabel &l = t.separator_labels[n];
    WCHAR key[33] = {};
    if (rec[2] && VmdReadWideString(file, rec[2], key, 33)) l.key = std::u16string(key, std::min<size_t>(32, std::char_traits<char16_t>::length(key)));
    l.label = AnsiAt(file, rec[1], 31);
    l.font = AnsiAt(file, rec[3], 31);
    l.size = static_cast<LONG>(rec[4]);
  }
}

// The sets again in the one PJL writer's form: 64-byte pairs ended by an empty key, sets ended by an empty name.
void BuildColourSets(ModelTables &t) {
  t.colour_pairs.clear();
  t.colour_sets.clear();
  for (const ColourCommand &c : t.colour_commands) {
    std::vector<ColorCommandPair> pairs(c.pairs.size() + 1, ColorCommandPair{});
    for (size_t i = 0; i < c.pairs.size(); ++i) {
      std::memcpy(pairs[i].szKey, c.pairs[i].first.data(), std::min<size_t>(c.pairs[i].first.size(), 31));
      std::memcpy(pairs[i].szValue, c.pairs[i].second.data(), std::min<size_t>(c.pairs[i].second.size(), 31));
    }
    t.colour_pairs.push_back(std::move(pairs));
  }
  for (size_t i = 0; i < t.colour_commands.size(); ++i) {
    ColorModeCommands set{};
    const std::string &name = t.colour_commands[i].name;
    std::memcpy(set.szName, name.data(), std::min<size_t>(name.size(), 31));
    set.pPairs = t.colour_pairs[i].data();
    t.colour_sets.push_back(set);
  }
  t.colour_sets.push_back(ColorModeCommands{});
}

// Section "ColorSettingCommand": n offsets of 40-byte groups {name; pair count; offset of 64-byte pairs}.
void LoadColourCommands(VmdFile *file, ModelTables &t) {
  const DWORD entry = VmdFindSection(file, "ColorSettingCommand");
  VmdListHeader list{};
  if (!entry || !VmdReadListHeader(file, entry + kVmdListHeaderAt, &list)) return;
  const DWORD limit = VmdWalkLimit(file, 40);
  DWORD n = 0, array = 0;
  if (VmdReadDword(file, list.dwHead, &n) != 1 || VmdReadDword(file, list.dwHead + 4, &array) != 1) return;
  for (DWORD g = 0; g < std::min(n, limit); ++g) {
    DWORD at = 0;
    MacroGroup head{};
    if (VmdReadDword(file, array + 4 * g, &at) != 1 || VmdReadAt(file, &head, sizeof head, at) != sizeof head) break;
    ColourCommand c{Name31(head.szName), {}};
    for (LONG i = 0; i < head.nCount && static_cast<DWORD>(i) < VmdWalkLimit(file, 64); ++i) {
      char pair[64];
      if (VmdReadAt(file, pair, sizeof pair, head.dwFirst + 64 * i) != sizeof pair) break;
      c.pairs.emplace_back(std::string(pair, strnlen(pair, 31)), std::string(pair + 32, strnlen(pair + 32, 31)));
    }
    t.colour_commands.push_back(std::move(c));
  }
  BuildColourSets(t);
}

}  // namespace

std::vector<SeparatorLabel> BuiltinSeparatorLabels() {
  std::vector<SeparatorLabel> labels;
  for (const char16_t *key : {u"SeparatorPage(Start)", u"SeparatorPage(End)", u"User Name", u"Host Name",
                              u"Access Number", u"Sheet Number"}) {
    std::u16string k = key;
    labels.push_back(SeparatorLabel{k, std::string(k.begin(), k.end()), "Times New Roman",
                                    k.starts_with(u"SeparatorPage") ? 48 : 10});
  }
  labels.emplace_back();
  return labels;
}

UINT CountryCodePage(LONG index) {
  if (index >= 1 && index <= 6) return 1252;
  switch (index) {
    case 7: return 932;
    case 8: return 936;
    case 9: return 950;
    case 10: return 949;
    case 11: case 13: case 14: case 17: case 24: return 1250;
    case 12: return 1255;
    case 15: return 1252;
    case 16: return 1251;
    case 18: return 1256;
    default: return index >= 19 && index <= 23 ? 1252 : 0;
  }
}

void LoadModelFile(const std::u16string &path, ModelTables &t) {
  VmdFile *file = VmdOpenFile(path.c_str());
  if (!file) return;
  LoadModelData(file, FolderOf(path), t);
  VmdCloseFile(file);
}

void LoadModelData(VmdFile *file, const std::u16string &folder, ModelTables &t) {
  t.model = BuildModelInfo(file, ModelGeneration::k2012);
  if (!t.model) return;
  t.default_paper = -1;
  char key[32];
  AskDefaultPaperKey(folder, file, key);
  SHORT code = 0;
  PaperDetailRecord record{};
  if (VmdReadDefaultPaperSize(file, t.model, key[0] ? key : nullptr, &code, &record)) t.default_paper = code;
  t.paper_key = key;
  t.defaults = GetOEMDevTemplate();
  BuildDefaultOEMDev(file, t.model, &t.defaults, 1, key[0] ? key : nullptr, nullptr, nullptr, ModelGeneration::k2012);
  UpdateOEMDevChecksum(&t.defaults);
  t.device_options = BuildDeviceOptionList(file, t.model);
  t.default_option_choices = t.device_options ? DefaultDeviceOptionSelections() : DeviceOptionSelections{};
  t.code_page = CountryCodePage(t.model->nLanguageId);
  WCHAR vendor[128] = {};
  if (VmdReadVendorName(file, vendor)) t.vendor = vendor;
  ReadEncryptionSettings(file);
  LoadSeparatorLabels(file, t);
  LoadColourCommands(file, t);
}

void LoadMacroFile(const std::u16string &path, ModelTables &t) {
  t.commands = qv::render::LoadModelCommandTablesFrom(path);
}

void LoadMacroData(VmdFile *file, ModelTables &t) {
  t.commands = qv::render::LoadModelCommandTables(file);
  ReadPjlEncryptionSection(file);
}

}  // namespace qv::ps
