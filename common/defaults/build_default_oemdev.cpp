// The default block's steps, in the order the model's defaults are laid over the template: paper and media,
// finishing, trays, watermark, colour, resolution, fonts, binding, the per-tray paper and the covers.
#include <array>
#include <cstring>

#include "default_oemdev.h"
#include "layout_geometry.h"
#include "oemdev_block.h"
#include "model_text.h"
#include "tray_table.h"

namespace {

constexpr DWORD kValueAt = 12;       // option, tray, collate and short records
// The output size code that stands for "as the paper size"; ReadOutPaper then copies the paper's
// dimensions instead of the record's.
constexpr LONG kSameAsPaperSize = 357;

// Writes the section's default value through `store` when the section has one.
template <class Store>
void WithDefaultValue(VmdFile *file, LPCSTR section, Store store) {
  // When the section has no default, the store is not called and the field keeps what the template
  // or an earlier step put there. The readers below depend on this for models that lack a section.
  LONG v = 0;
  if (VmdReadDefaultValue(file, section, kValueAt, &v)) store(v);
}

// The same contract for range sections, which have their own reader and need no value offset.
template <class Store>
void WithRangeDefault(VmdFile *file, LPCSTR section, Store store) {
  LONG v = 0;
  if (VmdReadRangeDefault(file, section, &v)) store(v);
}

// Code, size and margins come from one record and are set together or not at all, so a failed
// lookup leaves the template's paper consistent.
void ReadPaper(VmdFile *file, const ModelInfo *info, LPCSTR localeKey, OEMDEV &b) {
  PaperDetailRecord paper = {};
  SHORT code = 0;
  if (!VmdReadDefaultPaperSize(file, info, localeKey, &code, &paper)) return;
  b.nPaperSize = code;
  b.sizPaper = {static_cast<SHORT>(paper.nWidth), static_cast<SHORT>(paper.nLength)};
  b.rcMargin = {static_cast<SHORT>(paper.anMargin[0]), static_cast<SHORT>(paper.anMargin[1]),
                static_cast<SHORT>(paper.anMargin[2]), static_cast<SHORT>(paper.anMargin[3])};
}

// Takes the section's head record directly instead of looking up a default key. It must run after
// ReadPaper, because the 357 case copies sizPaper: with a paper of 2100 by 2970 the output paper
// becomes 2100 by 2970 too, whatever the record's own width and length say.
void ReadOutPaper(VmdFile *file, OEMDEV &b) {
  DWORD entry = VmdFindSection(file, "OutPaperSize");
  DWORD head = entry ? VmdHeadRecord(file, entry) : 0;
  if (!head) return;
  auto out = ReadRecord<OutPaperDetailRecord>(file, head);
  b.nOutPaperSize = static_cast<SHORT>(out.nValue);
  if (out.nValue == kSameAsPaperSize)
    b.sizOutPaper = b.sizPaper;
  else
    b.sizOutPaper = {static_cast<SHORT>(out.nWidth), static_cast<SHORT>(out.nLength)};
}

void ReadMedia(VmdFile *file, OEMDEV &b) {
  // The media type goes both to the block's general field and to the automatic tray's entry;
  // InitDefaultTrayPaperInfo later spreads it, with the weight, colour and punching, over the
  // single trays.
  WithDefaultValue(file, "MediaType", [&](LONG v) { b.nMediaType = b.PTInfoAuto.nPaperType2 = static_cast<SHORT>(v); });
  WithDefaultValue(file, "MediaWeight", [&](LONG v) { b.PTInfoAuto.nPaperWeight = static_cast<SHORT>(v); });
  WithDefaultValue(file, "MediaColor", [&](LONG v) { b.PTInfoAuto.nPaperColor = static_cast<SHORT>(v); });
  WithDefaultValue(file, "MediaPrePunched", [&](LONG v) { b.PTInfoAuto.nPaperPrePunched = static_cast<BYTE>(v); });
  WithDefaultValue(file, "InTray", [&](LONG v) { b.nDefaultSource = static_cast<SHORT>(v); });
  WithRangeDefault(file, "Copies", [&](LONG v) { b.nCopies = static_cast<WORD>(v); });
  WithDefaultValue(file, "Collate", [&](LONG v) { b.bCollate = static_cast<BYTE>(v); });
  WithRangeDefault(file, "Zoom", [&](LONG v) { b.nScale = static_cast<SHORT>(v); });
}

// Values are stored as the model's codes, cut to the width of the field, with no check against
// other settings.
void ReadFinishing(VmdFile *file, OEMDEV &b) {
  WithDefaultValue(file, "PaperOption1", [&](LONG v) { b.bPaperOption1 = static_cast<BYTE>(v); });
  WithDefaultValue(file, "PaperOption2", [&](LONG v) { b.bPaperOption2 = static_cast<BYTE>(v); });
  WithDefaultValue(file, "Staple", [&](LONG v) { b.nStapleMode = static_cast<BYTE>(v); });
  WithDefaultValue(file, "HolePunch", [&](LONG v) { b.nPunchNum = static_cast<BYTE>(v); });
  WithDefaultValue(file, "Folding", [&](LONG v) { b.nFoldingMode = static_cast<BYTE>(v); });
  WithDefaultValue(file, "Combination", [&](LONG v) { b.nLayoutMode = static_cast<BYTE>(v); });
  WithDefaultValue(file, "OutputTray", [&](LONG v) { b.nOutBin = static_cast<SHORT>(v); });
  WithDefaultValue(file, "OutputOrder", [&](LONG v) { b.nOutputMode = static_cast<BYTE>(v); });
}

// These defaults go to the library-wide record, not to the block, so they outlive this build, and
// a section the model lacks leaves the value of an earlier build in place.
void ReadPerPageDefaults(VmdFile *file) {
  LibraryDefaults &d = GetLibraryDefaults();
  WithDefaultValue(file, "PerPageListStaple", [&](LONG v) { d.nPerPageStaple = v; });
  WithDefaultValue(file, "PerPageListPrintType", [&](LONG v) { d.nPerPagePrintType = v; });
  char key[32] = {};
  if (VmdReadDefaultKey(file, "PerPageListPaperSrc", key)) {
    SHORT tray = 0;
    // A default key that maps to no tray stores 0, while a missing default key leaves the old
    // value alone.
    d.nPerPagePaperSrc = MapTrayFeatureOption("PerPageListPaperSrc", key, &tray) ? tray : 0;
  }
  WithRangeDefault(file, "PPSInsertPage", [&](LONG v) { d.nPerPageInsert = static_cast<SHORT>(v); });
}

void ReadShifts(VmdFile *file, OEMDEV &b) {
  // The section gives tenths of a millimetre, and the inch twin is kept in thousandths: 254 is
  // stored as 254 and as 1000. Both fields must be written together, as they describe one
  // distance.
  WithRangeDefault(file, "BindShift_Front", [&](LONG v) {
    b.nBindingUp = static_cast<SHORT>(v);
    b.nBindingUp_Inch = static_cast<SHORT>(TenthMmToThousandthInch(v));
  });
  WithRangeDefault(file, "BindShift_Back", [&](LONG v) {
    b.nBindingDown = static_cast<SHORT>(v);
    b.nBindingDown_Inch = static_cast<SHORT>(TenthMmToThousandthInch(v));
  });
  struct Shift {
    LPCSTR section;
    SHORT OEMDEV::*mm;
    SHORT OEMDEV::*inch;
  };
  // Pairs each section with its metric and inch fields through member pointers, so the four shifts
  // share one conversion.
  static constexpr std::array<Shift, 4> kShifts = {{
      {"ImgShiftPrn_FrontH", &OEMDEV::nFrontImgShiftX, &OEMDEV::nFrontImgShiftX_Inch},
      {"ImgShiftPrn_FrontV", &OEMDEV::nFrontImgShiftY, &OEMDEV::nFrontImgShiftY_Inch},
      {"ImgShiftPrn_BackH", &OEMDEV::nBackImgShiftX, &OEMDEV::nBackImgShiftX_Inch},
      {"ImgShiftPrn_BackV", &OEMDEV::nBackImgShiftY, &OEMDEV::nBackImgShiftY_Inch},
  }};
  for (const Shift &s : kShifts)
    WithRangeDefault(file, s.section, [&](LONG v) {
      // These sections give whole millimetres, unlike the binding shifts, and their inch twin is
      // in hundredths: 127 becomes 1270 tenths of a millimetre and 500 hundredths of an inch.
      b.*s.mm = static_cast<SHORT>(v * 10);
      b.*s.inch = static_cast<SHORT>(TenthMmToHundredthInch(v * 10));
    });
  WithRangeDefault(file, "DivideFinish", [&](LONG v) { b.nPageLoopNum = static_cast<SHORT>(v); });
  WithDefaultValue(file, "OHP_Interleave", [&](LONG v) { b.nOHPMode = static_cast<BYTE>(v); });
}

// The covers, separator and transparency trays go through the tray reader straight into their
// fields; the form location needs the model's own list, which is null when there is no model info.
void ReadTrays(VmdFile *file, const ModelInfo *info, OEMDEV &b) {
  VmdReadDefaultTray(file, "FCoverTray", &b.nFrontCoverTray);
  VmdReadDefaultTray(file, "BCoverTray", &b.nBackCoverTray);
  VmdReadDefaultTray(file, "SeparatePageTray", &b.CoverPrinter.nSeparatorTray);
  VmdReadDefaultTray(file, "OHPIntTray", &b.nOHPTray);
  VmdReadDefaultLocation(file, "OvlForm_Location", info ? info->pOvlFormLocation : nullptr, &b);
}


// The record of `section` whose key equals its default key, and its position in list order.
template <class Record>
BOOL FindDefaultRecord(VmdFile *file, LPCSTR section, DWORD *index, Record *record, char (&key)[32]) {
  char wanted[32] = {};
  DWORD entryAt = 0, count = 0;
  // Fails when the section has no default key or cannot be counted, before the walk starts.
  if (!VmdReadDefaultKey(file, section, wanted) || !VmdSectionCount(file, section, &entryAt, &count)) return FALSE;
  VmdWalk walk = {};
  VmdBeginIndexed(file, entryAt, &walk);
  DWORD at = 0;
  // Bounded by the section's count as well as by the walk's own end, whichever comes first.
  for (DWORD i = 0; i < count && VmdNextItem(&walk, &at); ++i) {
    *record = ReadRecord<Record>(file, at);
    // The record and key are overwritten for each item visited, so after FALSE they may hold the
    // last item seen; callers use them only after TRUE.
    ReadKeyField(file, record->dwKey, key, sizeof key);
    if (KeyEquals(key, wanted)) {
      *index = i;
      return TRUE;
    }
  }
  return FALSE;
}

// The list position is stored even for "WM_None", but the watermark record is filled only for a
// real one. If the default is the third record, wWmkListPos becomes 2.
void ReadWatermark(VmdFile *file, const ModelInfo *info, OEMDEV &b) {
  WatermarkDetailRecord r = {};
  DWORD index = 0;
  char key[32] = {};
  if (!FindDefaultRecord(file, "Watermark", &index, &r, key)) return;
  b.wWmkListPos = static_cast<WORD>(index);
  if (!KeyEquals(key, "WM_None")) FillWatermarkFromRecord(file, r, info, b.WmkInfo);
}

void ReadNumbering(VmdFile *file, const ModelInfo *info, OEMDEV &b) {
  WithRangeDefault(file, "NME_StartNumber", [&](LONG v) { b.nNumberingStartNum = static_cast<SHORT>(v); });
  WithRangeDefault(file, "CPE_CP_Density", [&](LONG v) { b.nCPE_CP_Density = static_cast<SHORT>(v); });
  WithRangeDefault(file, "CPE_SS_Density", [&](LONG v) { b.nCPE_SS_Density = static_cast<SHORT>(v); });
  // Unlike the fields above, this one is written in every case: 1 for dialog type 1, and 0 for
  // other types or without model info.
  b.DateTimePageNo.nPN_PrintCover = info && info->DateTimePage_DlgType == 1 ? 1 : 0;
}

void ReadResolution(VmdFile *file, OEMDEV &b) {
  ResolutionDetailRecord r = {};
  DWORD index = 0;
  char key[32] = {};
  if (!FindDefaultRecord(file, "Resolution", &index, &r, key)) return;
  // The block stores the position in list order, counted from 0, beside the actual figures, so
  // reordering the model's section changes what a stored byResolution means.
  b.byResolution = static_cast<BYTE>(index);
  b.nResoH = static_cast<SHORT>(r.nResolutionX);
  b.nResoV = static_cast<SHORT>(r.nResolutionY);
  b.nResoHV = static_cast<SHORT>(r.nThird);
  // Only two depths exist in the block: a record with 1 gives 1, and one with 8, for example,
  // gives 24.
  b.nBitsPixel = r.nBitDepth == 1 ? 1 : 24;
}

// Takes the section name and its options from one list object, so the two cannot be mismatched at
// the call.
template <size_t N>
void ReadClosed(VmdFile *file, const ClosedOptionList<N> &list, BYTE &dest) {
  VmdReadDefaultOptionByte(file, list.section, list.options, &dest);
}

void ReadColour(VmdFile *file, OEMDEV &b, bool postscript) {
  VmdReadDefaultOptionByte(file, "ColorSetting", kColorSettings, &b.nColorMatch);
  char key[32] = {};
  // A key other than "Graph_MatchImage" gives 0, but a missing default keeps the field's present
  // value; the paper-colour match below works the same way.
  if (VmdReadDefaultKey(file, "Graphics", key)) b.nColorGraphics = KeyEquals(key, "Graph_MatchImage") ? 1 : 0;
  VmdReadDefaultOptionShort(file, "SimulationProf", kSimulationProfiles.options, &b.nSimProfileMode, nullptr);
  if (VmdReadDefaultKey(file, "MatchPaperColor", key)) b.bMatchPaperColor = KeyEquals(key, "MatchPaperColorON") ? 1 : 0;
  VmdReadDefaultOptionShort(file, "Simu_CMYKGray", kSimulationGray, &b.nSimCMYKGray, nullptr);
  VmdReadDefaultOptionByte(file, "EdgeType_op", kEdgeTypes, &b.nEdgeType);
  // Density, brightness and contrast are signed, so a default of -5 stays -5 in the one-byte
  // field.
  WithRangeDefault(file, "Dnst_Density", [&](LONG v) { b.nMonoDensity = static_cast<int8_t>(v); });
  WithRangeDefault(file, "ColAdj_Brightness", [&](LONG v) { b.nMonoBrightness = static_cast<int8_t>(v); });
  WithRangeDefault(file, "ColAdj_Contrast", [&](LONG v) { b.nMonoContrast = static_cast<int8_t>(v); });
  WithDefaultValue(file, "Img_Edge", [&](LONG v) { b.bImageEdgeEnhance = static_cast<BYTE>(v); });
  WithDefaultValue(file, "Text_Edge", [&](LONG v) { b.bCharEdgeEnhance = static_cast<BYTE>(v); });
  WithDefaultValue(file, "Graph_Edge", [&](LONG v) { b.bGraphEdgeEnhance = static_cast<BYTE>(v); });
  WithDefaultValue(file, "EdgeType", [&](LONG v) { b.bEdgeType = static_cast<BYTE>(v); });
  // Trapping and black overprint are read for the PostScript generation only, the print-with-black
  // choice for the other one; the fields of the branch not taken keep the template's values.
  if (postscript) {
    WithDefaultValue(file, "AutoTrapping", [&](LONG v) { b.bAutoTrapping = static_cast<BYTE>(v); });
    WithDefaultValue(file, "BlackOverPrint", [&](LONG v) { b.bBlackOverPrint = static_cast<BYTE>(v); });
    ReadClosed(file, kBlackOverPrint, b.nBlackOverPrint);
  } else {
    ReadClosed(file, kPrintWithBlack, b.nPrintBlack);
  }
  BYTE pure = 0;
  // The model has a single pure-black default, while the block keeps the setting in four places:
  // the common group and the text, photo and second etc. groups. They are set alike, and only when
  // the default was found.
  if (VmdReadDefaultOptionByte(file, kPureBlack.section, kPureBlack.options, &pure)) {
    auto v = static_cast<int8_t>(pure);
    b.ColorAdjustMFP.OthersAll.nPureBlack = v;
    b.ColorAdjustMFP.EachText.Others.nPureBlack = v;
    b.ColorAdjustMFP.EachPhoto.Others.nPureBlack = v;
    b.ColorAdjustMFP.EachEtcType2.Others.nPureBlack = v;
  }
}

// Looks `section`'s default key up in a model-info list and hands the item's value to `store`.
template <class Item, class Store>
void WithListValue(VmdFile *file, LPCSTR section, const Item *list, Store store) {
  char key[32] = {};
  if (!list || !VmdReadDefaultKey(file, section, key)) return;
  // The list ends at an empty key. The first item with the default key supplies the value, and if
  // none matches, the field is left alone.
  for (; list->head.szKey[0]; ++list)
    if (KeyEquals(list->head.szKey, key)) return store(list->head.nValue);
}

void ReadModelLists(VmdFile *file, const ModelInfo *info, LONG ownFlag, bool postscript, OEMDEV &b) {
  if (!info) return;
  // The profile source depends on the caller's flag and the generation, the same condition
  // BuildDefaultOEMDev passes on for the object colours; keep the two in step. The other three
  // lists are read regardless.
  if (ownFlag == 0 || postscript)
    WithListValue(file, "Prof_Location", info->pProfLocation, [&](LONG v) { b.dwProfSrcType = v; });
  WithListValue(file, "NME_Density", info->pNumberingDensity, [&](LONG v) { b.nNumberingDensity = static_cast<BYTE>(v); });
  WithListValue(file, "Smoothing_op", info->pSmoothing, [&](LONG v) { b.nSmoothing = static_cast<BYTE>(v); });
  WithListValue(file, "Thinning_op", info->pThinning, [&](LONG v) { b.nThinning = static_cast<BYTE>(v); });
}

// The stamp string (copy-protect editor type 3 only), the background pattern and the copy-guard kind.
void ReadCopyProtect(VmdFile *file, const ModelInfo *info, OEMDEV &b) {
  char key[32] = {};
  if (info && info->CopyProtect_DlgType == 3 && VmdReadDefaultKey(file, "CPE_StringTYPE3_op", key))
    if (const StampOption *row = FindCopyProtectString(key)) {
      // The row's deviceSlot chooses the field: non-zero puts the value in nRecordStamp, zero in
      // nFixedStamp, and nStampType records which of the two applies.
      b.nStampType = row->deviceSlot;
      (row->deviceSlot ? b.nRecordStamp : b.nFixedStamp) = static_cast<BYTE>(row->value);
    }
  VmdReadDefaultOptionByte(file, "CPE_CP_Pattern", kCpePatterns, &b.nBackPattern);
  VmdReadDefaultOptionByte(file, "CopyProtect_op", kCopyGuardKinds, &b.nCSE_CopyProtectOp);
  // Writes the same field as CPE_CP_Pattern above, so for a model that has both defaults this
  // later one stands.
  VmdReadDefaultOptionByte(file, "CSE_CP_Pattern", kCsePatterns, &b.nBackPattern);
}

// The model's ExcelJobCtrl default, kept in the model-info record for the per-user reader: 1 unless the model's
// "ExcelJobCtrl" section gives its own.
void ReadExcelJobCtrlDefault(VmdFile *file, ModelInfo *info) {
  if (!info) return;
  // Set before the lookup, so a model without the section does not keep a value from an earlier
  // load.
  info->nDefaultSettings = 1;
  WithDefaultValue(file, "ExcelJobCtrl", [&](LONG v) { info->nDefaultSettings = v; });
}

void ReadBlankPage(VmdFile *file, OEMDEV &b) {
  WithDefaultValue(file, "RectOutMode", [&](LONG v) { b.bRectOutMode = static_cast<BYTE>(v); });
  WithDefaultValue(file, "ChkBlankRatio", [&](LONG v) { b.bChkBlankRatio = static_cast<BYTE>(v); });
  // The ratio is found by option key in a closed list, while the two switches above are plain
  // values.
  ReadClosed(file, kBlankRatio, b.nChkBlankRatio);
}

void ReadBindingEdge(VmdFile *file, const ModelInfo *info, OEMDEV &b) {
  if (info && info->BindingEdge) {
    // These are the edges used when a section gives no default: 0 for portrait and 2 for
    // landscape. Only the one for the block's orientation is stored, so nOrientation must already
    // be set; a value of 1 takes portrait and other values take landscape.
    BYTE portrait = 0, landscape = 2;
    VmdReadDefaultOptionByte(file, kBindingEdgePortrait.section, kBindingEdgePortrait.options, &portrait);
    VmdReadDefaultOptionByte(file, kBindingEdgeLandscape.section, kBindingEdgeLandscape.options, &landscape);
    b.nBinding = b.nOrientation == 1 ? portrait : landscape;
    return;
  }
  // Models without the BindingEdge feature use the codes 14 to 17. The block is brought into that
  // range before the lookup, so a missing or unknown key still leaves a valid code: a template
  // value of 2 becomes 14, and 16 stays.
  if (b.nBinding < 14 || b.nBinding > 17) b.nBinding = 14;
  char key[32] = {};
  if (!VmdReadDefaultKey(file, "BindingEdge_MFP", key)) return;
  for (const auto &row : kBindingEdgeTable)
    if (KeyEquals(row.key, key)) b.nBinding = static_cast<BYTE>(row.value);
}

// These fields depend on others, so this has to run after ReadShifts and SetUserDefinedPaperSizes.
// Equal shifts, such as 0 and 0, set bBindingSame to 1.
void SetDerived(LONG ownFlag, bool postscript, OEMDEV &b) {
  b.bBindingSame = b.nBindingUp == b.nBindingDown ? 1 : 0;
  b.nFontDownLoad = ownFlag == 1 && !postscript ? 1 : 0;
  b.sizServerPaper = b.sizInUserDefPaperMM;
}

}  // namespace

// The block must already hold the template, since steps without a model default leave its fields
// as they are. Besides the block, the build also writes to the model info and the library
// defaults. The steps are ordered: later ones read fields set by earlier ones.
void BuildDefaultOEMDev(VmdFile *file, ModelInfo *info, OEMDEV *block, LONG ownFlag, LPCSTR localePaperKey,
                        LPCWSTR ownModulePath, LPCWSTR fontLibraryName, ModelGeneration generation) {
  if (!block) return;
  OEMDEV &b = *block;
  // The 2012 generation is the PostScript one, and this flag steers all differences between the
  // two below.
  const bool postscript = generation == ModelGeneration::k2012;
  if (postscript) {
    // The PostScript template: its own PDL name and separator mode, which no later step writes.
    std::memset(b.szPdlName, 0, sizeof b.szPdlName);
    // The field was cleared first, so the two copied characters are followed by zeros.
    std::memcpy(b.szPdlName, "PS", 2);
    b.CoverPrinter.nSeparatorMode = 2;
  }
  ReadPaper(file, info, localePaperKey, b);
  ReadOutPaper(file, b);
  ReadMedia(file, b);
  VmdLoadJobRetentionOptions(file, info);
  SetUserDefinedPaperSizes(info, b);
  ReadFinishing(file, b);
  ReadPerPageDefaults(file);
  ReadShifts(file, b);
  ReadTrays(file, info, b);
  ReadWatermark(file, info, b);
  ReadNumbering(file, info, b);
  ReadColour(file, b, postscript);
  ReadResolution(file, b);
  ReadDefaultObjectColours(file, &b, ownFlag == 0 || postscript);
  VmdReadDefaultLocation(file, "Prof_Location", info ? info->pProfLocation : nullptr, &b);
  ReadModelLists(file, info, ownFlag, postscript, b);
  ReadCopyProtect(file, info, b);
  // Puts the built-in font table in place first; the model's own table is then loaded over it,
  // except for the PostScript generation, which stays with the built-in one.
  SetBuiltinSubstitutionFonts(&b);
  ReadExcelJobCtrlDefault(file, info);
  ReadBlankPage(file, b);
  ReadBindingEdge(file, info, b);
  SetDerived(ownFlag, postscript, b);
  if (!postscript) LoadSubstitutionFonts(ownModulePath, file, fontLibraryName, &b);
  // Must come after ReadMedia, because the trays copy the media values read there.
  InitDefaultTrayPaperInfo(info, &b);
  InitDefaultCoverOptions(info, &b);
  // Has to stay last: a write to the block after this point would leave the checksum out of date.
  UpdateOEMDevChecksum(&b);
}

void BuildLibraryDefaultOEMDev(VmdFile *file, ModelInfo *info, OEMDEV *block, LPCSTR localePaperKey,
                               LPCWSTR ownModulePath) {
  // The PostScript build passes no module path or font library, as it skips the step that uses
  // them. The other branch relies on the default generation argument. Both pass flag 1, which
  // turns font download on only outside PostScript.
  if (LibraryGeneration() == ModelGeneration::k2012)
    BuildDefaultOEMDev(file, info, block, 1, localePaperKey, nullptr, nullptr, ModelGeneration::k2012);
  else
    BuildDefaultOEMDev(file, info, block, 1, localePaperKey, ownModulePath, u"QVPDRJ1F.DLL");
}

void InitDefaultTrayPaperInfo(const ModelInfo *info, OEMDEV *block) {
  if (!info || !info->pInTray || !block) return;
  // The first row of the tray table is the automatic tray, which has its own entry in PTInfoAuto
  // and so gets none among the single trays.
  const SHORT autoTray = TrayTable()[0].nValue;
  size_t i = 0;
  // Stops at the empty key or when the block's entries are used up, so further trays of a long
  // list get no entry.
  for (const TrayItem *t = info->pInTray; t->head.szKey[0] && i < std::size(block->PTInfoEach); ++t) {
    // Skips without using up an entry: a list of automatic, tray A and tray B puts A in entry 0
    // and B in entry 1, so an entry's index is not the tray's position in the model's list.
    if (t->head.nValue == autoTray) continue;
    OEMDevPaperType &e = block->PTInfoEach[i++];
    CopyField(e.szKey, sizeof e.szKey, t->head.szKey);
    e.nValue = t->head.nValue;
    e.nPaperType2 = block->nMediaType;
    e.nPaperWeight = block->PTInfoAuto.nPaperWeight;
    e.nPaperColor = block->PTInfoAuto.nPaperColor;
    e.nPaperPrePunched = block->PTInfoAuto.nPaperPrePunched;
  }
}

void InitDefaultCoverOptions(const ModelInfo *info, OEMDEV *block) {
  if (!block) return;
  // Both covers follow the front cover's feature flag: 1 when the model has it, 4 when it does not
  // or there is no model info.
  BYTE mode = info && info->FCoverPrint ? 1 : 4;
  block->nFrontCoverMode = block->nBackCoverMode = mode;
}
