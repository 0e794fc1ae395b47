// Readers of the colour-setting command sets and the separator-page texts. Counts and offsets come from the
// file: every walk is bounded by what the file can hold and every text is cut to its field.
#include "color_separator_texts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "model_sections.h"
#include "model_text.h"
#include "render_model_load.h"

namespace qv::render {

namespace {

// The wide and narrow texts are separate fields, so both are passed in; the face is fixed for the
// built-in rows.
SeparatorTextRow Row(const char16_t *text, const char *narrow, LONG size) {
  SeparatorTextRow row{};
  CopyWideField(row.szText, std::size(row.szText), text);
  CopyField(row.szTextA, sizeof row.szTextA, narrow);
  CopyField(row.szFace, sizeof row.szFace, "Times New Roman");
  row.nPointSize = size;
  return row;
}

}  // namespace

const SeparatorTextTable &BuiltInSeparatorTexts() {
  static const SeparatorTextTable rows = {
      Row(u"SeparatorPage(Start)", "SeparatorPage(Start)", 48), Row(u"SeparatorPage(End)", "SeparatorPage(End)", 48),
      Row(u"User Name", "User Name", 10),       Row(u"Host Name", "Host Name", 10),
      Row(u"Access Number", "Access Number", 10), Row(u"Sheet Number", "Sheet Number", 10),
  };
  return rows;
}

// Starts as a copy, so VmdLoadSeparatorTexts can overwrite it and leave the built-in rows as they
// were.
SeparatorTextTable &SeparatorTexts() {
  static SeparatorTextTable table = BuiltInSeparatorTexts();
  return table;
}

}  // namespace qv::render

namespace {

#pragma pack(push, 1)
// Mirrors a record in the file byte for byte, because VmdReadAt fills it raw. Packing and the
// 40-byte check hold the layout; dwPairs is the file offset of the pair array.
struct ColorSetRecord {
  char szName[32];
  LONG nPairs;
  DWORD dwPairs;
};
static_assert(sizeof(ColorSetRecord) == 40);

// dwKey, dwText and dwFace are file offsets of strings, with 0 for an absent one. Label i fills
// row i of the table.
struct SeparatorLabel {
  DWORD reserved;
  DWORD dwKey;
  DWORD dwText;
  DWORD dwFace;
  LONG nPointSize;
};
struct SeparatorBlock {
  BYTE reserved[8];
  SeparatorLabel labels[6];
};
static_assert(sizeof(SeparatorLabel) == 20 && sizeof(SeparatorBlock) == 128);
#pragma pack(pop)

constexpr DWORD kPairBytes = 64;

// A {key[32], value[32]} pair array of `count` pairs plus an empty one; null without memory.
ColorCommandPair *ReadPairs(VmdFile *file, const ColorSetRecord &record) {
  // A count of zero or less gives an empty list, and a larger one is cut to what VmdWalkLimit
  // reports before it sizes the allocation.
  DWORD count = record.nPairs > 0 ? std::min<DWORD>(static_cast<DWORD>(record.nPairs), VmdWalkLimit(file, kPairBytes))
                                  : 0;
  auto *pairs = static_cast<ColorCommandPair *>(std::calloc(count + 1, sizeof(ColorCommandPair)));
  if (pairs == nullptr) return nullptr;
  for (DWORD k = 0; k < count; ++k) {
    char raw[kPairBytes] = {};
    // A short read ends the walk. The pairs already read stay, and the zeroed one after them ends
    // the list.
    if (VmdReadAt(file, raw, kPairBytes, record.dwPairs + k * kPairBytes) != kPairBytes) break;
    // Key and value may fill their 32 bytes without a terminator, so the last byte of each is
    // forced to zero.
    raw[31] = raw[63] = '\0';
    CopyField(pairs[k].szKey, sizeof pairs[k].szKey, raw);
    CopyField(pairs[k].szValue, sizeof pairs[k].szValue, raw + 32);
  }
  return pairs;
}

}  // namespace

ColorModeCommands *VmdLoadColorSettingCommands(VmdFile *file) {
  DWORD entry = 0, count = 0;
  if (file == nullptr || !VmdSectionCount(file, "ColorSettingCommand", &entry, &count)) return nullptr;
  VmdListHeader list{};
  if (!VmdReadListHeader(file, entry + kVmdListHeaderAt, &list)) return nullptr;
  auto *sets = static_cast<ColorModeCommands *>(std::calloc(count + 1, sizeof(ColorModeCommands)));
  if (sets == nullptr) return nullptr;
  // Unreadable or unnamed records are left out, so the empty name that ends the list stays the only one.
  DWORD kept = 0;
  for (DWORD i = 0; i < count; ++i) {
    DWORD at = 0;
    ColorSetRecord record{};
    // The item array holds 4-byte offsets, so record 2 is found through the one 8 bytes in.
    if (VmdReadDword(file, list.dwItemArray + 4 * i, &at) != 1 || at == 0) continue;
    if (VmdReadAt(file, &record, sizeof record, at) != sizeof record) continue;
    record.szName[31] = '\0';
    if (record.szName[0] == '\0') continue;
    CopyField(sets[kept].szName, sizeof sets[kept].szName, record.szName);
    // Null when memory is short; the set is kept all the same, so a reader must expect a null pair
    // list.
    sets[kept].pPairs = ReadPairs(file, record);
    ++kept;
  }
  return sets;
}

void FreeColorModeCommands(ColorModeCommands *list) {
  if (list == nullptr) return;
  // The walk ends at the empty name that the zeroed spare set provides; freeing a null pair list
  // does nothing.
  for (ColorModeCommands *set = list; set->szName[0] != '\0'; ++set) std::free(set->pPairs);
  std::free(list);
}

void VmdLoadSeparatorTexts(VmdFile *file, qv::render::SeparatorTextTable *table) {
  if (file == nullptr || table == nullptr) return;
  DWORD entry = VmdFindSection(file, "SeparatorPage");
  if (entry == 0) return;
  SeparatorBlock block{};
  DWORD head = VmdHeadRecord(file, entry);
  // A missing head record or a short read leaves a block of zeros, which blanks the rows and sets
  // their point sizes to 0.
  if (head != 0 && VmdReadAt(file, &block, sizeof block, head) != sizeof block) block = SeparatorBlock{};
  for (size_t i = 0; i < table->size(); ++i) {
    SeparatorTextRow &row = (*table)[i];
    const SeparatorLabel &label = block.labels[i];
    row = SeparatorTextRow{};
    WCHAR text[kVmdMaxChars + 1] = {};
    if (label.dwText != 0) VmdReadWideString(file, label.dwText, text, std::size(text));
    CopyWideField(row.szText, std::size(row.szText), text);
    char narrow[kVmdMaxChars + 1] = {};
    if (label.dwKey != 0) VmdReadAnsiString(file, label.dwKey, narrow, sizeof narrow);
    CopyField(row.szTextA, sizeof row.szTextA, narrow);
    char face[kVmdMaxChars + 1] = {};
    if (label.dwFace != 0) VmdReadAnsiString(file, label.dwFace, face, sizeof face);
    CopyField(row.szFace, sizeof row.szFace, face);
    row.nPointSize = label.nPointSize;
  }
}

void LoadColorAndSeparatorTexts(ColorModeCommands **commands) {
  WCHAR path[MAX_PATH] = {};
  if (!qv::render::ModelFolderFile(u"QVPDRJ1D.VMD", path, MAX_PATH)) return;
  VmdFile *file = VmdOpenFile(path);
  if (file == nullptr) return;
  // Tested before the old list is freed, so a file without the section leaves *commands alone.
  // With it, *commands is replaced at once and becomes null if the load fails.
  if (commands != nullptr && VmdFindSection(file, "ColorSettingCommand") != 0) {
    FreeColorModeCommands(*commands);
    *commands = VmdLoadColorSettingCommands(file);
  }
  VmdLoadSeparatorTexts(file, &qv::render::SeparatorTexts());
  VmdCloseFile(file);
}
