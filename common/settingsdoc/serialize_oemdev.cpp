// Sections DriverInfo, EasySetName and OEMDEV: the document's identity and the private settings block.
#include "settings_serializer.h"
#include "section_io.h"

#include <algorithm>
#include <cstring>

using namespace qv::settingsdoc;

namespace {

// Keys a document carries away from their place in the field table: each moves right after the key named.
struct KeyMove {
  std::string_view key, after;
};
// Applied from top to bottom, and the order counts: nFormListPos2p must reach its place before
// bEnable2p is put behind it, and bAutoTrapping, bBlackOverPrint and nBlackOverPrint line up one
// behind the other the same way.
constexpr KeyMove kKeyMoves[] = {
    {"bMusenToji", "nFoldingMode"},
    {"nFormListPos2p", "nOverlay_Switch_op"},
    {"bEnable2p", "nFormListPos2p"},
    {"bAutoTrapping", "nBitsPixel"},
    {"bBlackOverPrint", "bAutoTrapping"},
    {"nBlackOverPrint", "bBlackOverPrint"},
    {"bDraftPrint", "nChkBlankRatio"},
    {"nSmoothing", "nLowDensity"},
};

std::vector<OEMDevDocumentKey> BuildSectionKeys() {
  std::vector<OEMDevDocumentKey> keys = OEMDevDocumentKeys();
  auto find = [&](std::string_view name) {
    return std::find_if(keys.begin(), keys.end(), [&](const OEMDevDocumentKey &k) { return k.name == name; });
  };
  for (const KeyMove &move : kKeyMoves) {
    auto from = find(move.key);
    if (from == keys.end()) continue;
    // Copied out first, because erase invalidates the iterator and shifts the later keys; the
    // anchor is looked up only afterwards for the same reason.
    OEMDevDocumentKey moved = *from;
    keys.erase(from);
    auto after = find(move.after);
    // A missing anchor sends the key to the end of the list instead of losing it.
    keys.insert(after == keys.end() ? keys.end() : after + 1, moved);
  }
  return keys;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Which restore flag a key waits for when it is read, or -1.
int RestoreFlagOf(std::string_view key) {
  // Paper keys must match in full, while paper type keys go by prefix, so every PTInfoEach[ index
  // shares one flag.
  static constexpr std::string_view kPaperKeys[] = {"nOrientation", "nPaperSize", "sizPaper.cx", "sizPaper.cy",
                                                    "rcMargin.left", "rcMargin.top", "rcMargin.right",
                                                    "rcMargin.bottom"};
  if (std::find(std::begin(kPaperKeys), std::end(kPaperKeys), key) != std::end(kPaperKeys)) return kRestorePaper;
  if (key == "nCopies") return kRestoreCopies;
  if (StartsWith(key, "PTInfoAuto.") || StartsWith(key, "PTInfoEach[")) return kRestorePaperTypes;
  return -1;
}

DocMember MemberOf(const OEMDevDocumentKey &key) {
  return {key.name, static_cast<std::uint16_t>(key.key.field->offsetOf(key.key.index)), key.key.field->type,
          key.key.field->count};
}

const ModelInfo *ProcessModel() { return GetDevModeModel().info; }

}  // namespace

const std::vector<OEMDevDocumentKey> &OEMDevSectionKeys() {
  static const std::vector<OEMDevDocumentKey> keys = BuildSectionKeys();
  return keys;
}

BOOL SerializeOEMDev(int direction, IniDoc *doc, BOOL withOutputMethod, OEMDEV *block, const BYTE *restoreFlags,
                     const FixSettingData *fixedSettings) {
  if (!doc || !block) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SectionIo io(direction, doc, u"OEMDEV");
  const ModelInfo *model = ProcessModel();
  // The block is changed for the write and put back after the loop, so leave no return in between:
  // the caller would be left with bCopyProtect at 0.
  const BYTE keptCopyProtect = block->bCopyProtect;
  // A TYPE2 copy protect whose option says 2 is a print-time choice: the document says it is off.
  if (io.writing() && model && model->CopyProtect == 2 && block->bCopyProtect && block->nCSE_CopyProtectOp == 2)
    block->bCopyProtect = 0;
  const bool etcType2 = model && model->Dlg_ColorAdjust && model->Dlg_ColorAdjustType == 2;
  const bool colorFixed = fixedSettings && IsNameInList(fixedSettings, "SelectColor");
  auto *bytes = reinterpret_cast<BYTE *>(block);
  for (const OEMDevDocumentKey &key : OEMDevSectionKeys()) {
    // Left out in both directions, so a read without it keeps the block's own output method.
    if (key.name == "nOutputMethod" && !withOutputMethod) continue;
    if (StartsWith(key.name, "ColorAdjustMFP.EachEtcType2.") && !etcType2) continue;
    if (!io.writing()) {
      int flag = RestoreFlagOf(key.name);
      // With null flags, the paper, copies and paper type keys are skipped and keep the block's
      // values; keys without a flag are still read.
      if (flag >= 0 && !(restoreFlags && restoreFlags[flag])) continue;
      // A color mode fixed by SelectColor is not overwritten by the document, though it is still
      // written to one.
      if (key.name == "nColorMode" && colorFixed) continue;
    }
    io.Member(MemberOf(key), bytes);
  }
  if (io.writing()) {
    block->bCopyProtect = keptCopyProtect;
  } else if (block->nOutPaperSize == 356 || block->nOutPaperSize == 357) {
    // Must follow the loop, which may just have read a new sizPaper; for these two codes it
    // replaces whatever sizOutPaper held.
    block->sizOutPaper = block->sizPaper;
  }
  return io.Finish();
}

BOOL SerializeDriverInfo(int direction, IniDoc *doc, EasySetHeader *header, const EasySetPresetEntry *preset,
                         BOOL *usedPreset) {
  if (usedPreset) *usedPreset = FALSE;
  if (!doc || !header) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto *h = reinterpret_cast<BYTE *>(header);
  SectionIo info(direction, doc, u"DriverInfo");
  info.Wide("model", h + offsetof(EasySetHeader, model), 32);
  info.Wide("version", h + offsetof(EasySetHeader, driverVersion), 16);
  info.Int("versionnum", h + offsetof(EasySetHeader, version), OEMDevType::U32);
  info.Wide("system", h + offsetof(EasySetHeader, system), 32);
  info.Wide("language", h + offsetof(EasySetHeader, language), 8);
  SectionIo name(direction, doc, u"EasySetName");
  name.Wide("name", h + offsetof(EasySetHeader, name), 32);
  name.Wide("comment", h + offsetof(EasySetHeader, comment), 256);
  if (!name.writing() && preset) {
    // The header is packed: its texts are reached through their bytes.
    auto fill = [&](std::size_t offset, const WCHAR *from, std::size_t max) {
      WCHAR first = 0;
      std::memcpy(&first, h + offset, sizeof first);
      std::size_t n = std::min(std::char_traits<char16_t>::length(from), max);
      // A text already present wins, and an empty preset text changes nothing. Name and comment
      // are judged apart, so one may come from the document and the other from the preset.
      if (first || n == 0) return;
      // For the name max is 31: all 64 bytes are cleared, then at most 31 characters copied, so a
      // 40-character preset name is cut and still ends in a zero.
      std::memset(h + offset, 0, (max + 1) * sizeof(WCHAR));
      std::memcpy(h + offset, from, n * sizeof(WCHAR));
      if (usedPreset) *usedPreset = TRUE;
    };
    fill(offsetof(EasySetHeader, name), preset->name, 31);
    fill(offsetof(EasySetHeader, comment), preset->comment, 255);
  }
  if (!name.Finish()) return FALSE;
  return info.Finish();
}
