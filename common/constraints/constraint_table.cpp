// Building the constraint table and binding it to a sheet's settings.
#include "constraint_table.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "builtin_options.h"
#include "dialog_functions.h"
#include "number_texts.h"
#include "layout_geometry.h"
#include "model_generation.h"
#include "constraint_hints.h"
#include "oemdev_fields.h"

namespace {

// One table serves the process, and its entries point into the blocks given to the last
// BindConstraintEntries call. Those blocks must outlive any use of pField, and another sheet has
// to bind again before it reads or stores values.
ConstraintTableState g_table;

// clang-format off
constexpr BindingLine kLines[] = {
    {"Orientation", "nOrientation", 4}, {"PaperSize", "nPaperSize", 5}, {"OutPaperSize", "nOutPaperSize", 5},
    {"Zoom", "bScaleAuto", 4}, {"ZoomValue", "nScale", 5}, {"InTray", "nDefaultSource", 5},
    {"Copies", "nCopies", 6}, {"Collate", "bCollate", 4}, {"JobOffset", "bJobOffset", 4},
    {"JobRetention", "nOutputMethod", 4}, {"PaperOption1", "bPaperOption1", 4}, {"PaperOption2", "bPaperOption2", 4},
    {"UserPaper_Width", "sizInUserDefPaperMM.cx", 5}, {"UserPaper_Length", "sizInUserDefPaperMM.cy", 5},
    {"OutUserPaper_Width", "sizOutUserDefPaperMM.cx", 5}, {"OutUserPaper_Length", "sizOutUserDefPaperMM.cy", 5},
    {"JobName", "nJobNameMode", 4}, {"HidePassword", "bHidePassword", 4}, {"ServerSetting", "nServerSetting", 5},
    {"Nup", "bNup", 4}, {"Nup_op", "nNup", 4}, {"Combination", "bLayout", 4}, {"Combination_op", "nLayoutMode", 4},
    {"Rotate180", "bRotate180", 4}, {"SaveBlankPaper", "bStopBlankPaper", 4}, {"Chapter", "bChapterMode", 4},
    {"DoubleSides", "nDuplex", 4}, {"AdhesiveBind", "bMusenToji", 4},
    {"BindingShift", "bBinding", 4}, {"ImageShift", "bImgShift", 4},
    {"NupStyle", "nPageLayout", 4}, {"BorderLine", "bNupBorder_ui", 4}, {"BorderLine_op", "bPageBorder", 4},
    {"PosterMarginLine", "nPosterMarginLine", 4}, {"BookletBinding", "nBookletOrder", 4},
    {"BookletBorder", "bBookletBorder", 4}, {"BindShift_Mode", "nBindingMode", 4},
    {"BindShift_Unit", "byBindingUnit", 4}, {"BindShift_Same", "bBindingSame", 4},
    {"ImgShiftPrn_Unit", "byImageShiftUnit", 4}, {"PrintPosition", "nPrintPosition", 4},
    {"Staple", "bStaple", 4}, {"Staple_op", "nStapleMode", 4}, {"HolePunch", "bPunch", 4},
    {"HolePunch_op", "nPunchNum", 4}, {"CenterStaple", "bCenterStapleFold", 4}, {"CenterErase", "bCenterErase", 4},
    {"OutputTray", "nOutBin", 5}, {"OutputOrder", "nOutputMode", 4},
    {"FrontCover", "bFrontCover", 4}, {"FrontCover_op", "nFrontCoverMode", 4}, {"FCoverTray", "nFrontCoverTray", 5},
    {"BackCover", "bBackCover", 4}, {"BackCover_op", "nBackCoverMode", 4}, {"BCoverTray", "nBackCoverTray", 5},
    {"OHP_Interleave", "bOHP", 4}, {"OHP_Interleave_op", "nOHPMode", 4}, {"OHPIntTray", "nOHPTray", 5},
    {"SeparatePage", "CoverPrinter.bSeparator", 4}, {"SeparatePage_op", "CoverPrinter.nSeparatorMode", 4},
    {"SeparatePageTray", "CoverPrinter.nSeparatorTray", 5},
    {"Watermark", "bWmk", 4}, {"Watermark_op", "wWmkListPos", 6},
    {"HeaderFooter", "bHeadFooter", 4}, {"CopyProtect", "bCopyProtect", 4},
    {"CopyProtect_op", "nCSE_CopyProtectOp", 4}, {"Overlay", "bOverlay", 4}, {"Overlay_op", "nFormListPos", 5},
    {"Ovl_Create", "bCreateForm", 4}, {"Ovl_Pages", "nOverlay", 4}, {"Ovl_Placement", "nFormLaying", 4},
    {"Ovl_OtherPages", "bEnable2p", 4}, {"Overlay_Switch", "nOverlay_Switch_op", 4},
    {"DevOvlSurfacePrint", "DevOvlInfo.bDevOvlSurfacePrint", 4},
    {"DevOvlSurfaceSelName", "DevOvlInfo.DevOvlSurface.nDevOvlNo", 4},
    {"DevOvlSurfaceSelColor", "DevOvlInfo.DevOvlSurface.nDevOvlColor", 4},
    {"DevOvlSurfaceSelPlacement", "DevOvlInfo.DevOvlSurface.nDevOvlPlacement", 4},
    {"DevOvlBackPrint", "DevOvlInfo.bDevOvlBackPrint", 4},
    {"DevOvlBackSelName", "DevOvlInfo.DevOvlBack.nDevOvlNo", 4},
    {"DevOvlBackSelColor", "DevOvlInfo.DevOvlBack.nDevOvlColor", 4},
    {"DevOvlBackSelDensity", "DevOvlInfo.DevOvlBack.nDevOvlDensity", 4},
    {"DevOvlBackSelPlacement", "DevOvlInfo.DevOvlBack.nDevOvlPlacement", 4},
    {"DevOvlSameSurface", "DevOvlInfo.bDevOvlSameSurface", 4}, {"DevOvlPages", "DevOvlInfo.nDevOvlPages", 4},
    {"DateTime", "DateTimePageNo.bDateTime", 4}, {"PageNumber", "DateTimePageNo.bPageNo", 4},
    {"DPE_DateTime", "DateTimePageNo.bDateTime", 4}, {"DPE_PageNumber", "DateTimePageNo.bPageNo", 4},
    {"DPE_DateTimeColor", "DateTimePageNo.nDT_Color", 5}, {"DPE_PN_PageNumFormat", "DateTimePageNo.bPN_PageNumFormat", 4},
    {"DPE_PageNumColor", "DateTimePageNo.nPN_PrintNumColor", 5},
    {"DPE_DateTimePagetoPrint", "DateTimePageNo.nDT_PagetoPrint", 5},
    {"DPE_PageNumStartPage", "DateTimePageNo.nPN_StartPage", 8},
    {"DPE_PageNumStartNum", "DateTimePageNo.nPN_StartNum", 8},
    {"DPE_PN_ChapterNum", "DateTimePageNo.nPN_ChapterNum", 8},
    {"Numbering", "bNumbering", 4}, {"HF_Numbering", "bNumbering", 4},
    {"WM_Style", "WmkInfo.nStyle", 5}, {"WM_Angle", "WmkInfo.nAngle", 5}, {"WM_Color", "WmkInfo.crColor", 10},
    {"WM_Size", "WmkInfo.wSize", 6}, {"WM_Box", "WmkInfo.wFrame", 6},
    {"WM_Pos_X", "WmkInfo.ptWmkPos.x", 8}, {"WM_Pos_Y", "WmkInfo.ptWmkPos.y", 8},
    {"WM_Transparent", "WmkInfo.bBkGrnd", 4}, {"WM_FirstPage", "WmkInfo.bFstPg", 4},
    {"WM_Repeat", "WmkInfo.bMultiStamp", 4},
    {"NME_Type", "nNumberingType", 4}, {"HF_Type", "nNumberingType", 4},
    {"NME_PagetoPrint", "nNumberingMode", 4}, {"HF_PagetoPrint", "nNumberingMode", 4},
    {"NME_Color", "nNumberingColor", 4}, {"HF_Color", "nNumberingColor", 4}, {"NME_Density", "nNumberingDensity", 4},
    {"NME_StartNumber", "nNumberingStartNum", 5}, {"HF_StartNumber", "nNumberingStartNum", 5},
    {"HFE_PrintHeader", "bHFE_PrintHeader", 4}, {"HFE_PrintFooter", "bHFE_PrintFooter", 4},
    {"HFE_HeaderPosition", "nHFE_HeaderPos", 4}, {"HFE_FooterPosition", "nHFE_FooterPos", 4},
    {"HFE_TextColor", "nHFE_TextColor", 5},
    {"CP_StampText", "bStamp", 4}, {"CSE_String", "bStamp", 4}, {"CP_StampType", "nStampType", 4},
    {"CP_FixedStamp_op", "nFixedStamp", 4}, {"CP_RegistStamp_op", "nRecordStamp", 4}, {"CP_DateTime", "bTimeDate", 4},
    {"CP_SerialNumber", "bSerialNo", 4}, {"CP_Pattern", "nPattern", 4}, {"CSE_CP_Effect", "nPattern", 4},
    {"CP_PatternSize", "nPatternSize", 4}, {"CSE_TextSize", "nPatternSize", 4},
    {"CPE_DistributionNumber", "bDistributionNumber", 4}, {"CSE_DistributionNumber", "bDistributionNumber", 4},
    {"CPE_JobNumber", "bJobNumber", 4}, {"CSE_JobNumber", "bJobNumber", 4}, {"CPE_CompositeMethod", "bCompositeMethod", 4},
    {"CPE_CP_Pattern", "nBackPattern", 4}, {"CSE_CP_Pattern", "nBackPattern", 4},
    {"CPE_CP_Placement", "nCPE_CP_Placement", 4}, {"CSE_CP_Placement", "nCPE_CP_Placement", 4},
    {"CPE_SS_Placement", "nCPE_SS_Placement", 4},
    {"CPE_CP_Color", "nCPE_CP_Color", 5}, {"CSE_CP_Color", "nCPE_CP_Color", 5}, {"CPE_SS_Color", "nCPE_SS_Color", 5},
    {"CSE_CP_Density", "nCPE_CP_Density", 5}, {"CPE_CP_Density", "nCPE_CP_Density", 5},
    {"CPE_SS_Density", "nCPE_SS_Density", 5},
    {"ColorSetting", "nColorMatch", 4}, {"Resolution", "byResolution", 4}, {"Pattern", "nColorPattern", 4},
    {"ImageCompression", "nCompressMode", 4}, {"GlossyMode", "bGlossyMode", 4}, {"TonerSave", "bTonerSave", 4},
    {"Point4Character", "bPoint4Char", 4}, {"DiminBarcode", "bDiminBarcode", 4},
    {"ColorSeparation", "bColorSeparation", 4}, {"EdgeType", "bEdgeType", 4}, {"EdgeType_op", "nEdgeType", 4},
    {"AutoTrapping", "bAutoTrapping", 4}, {"BlackOverPrint", "bBlackOverPrint", 4},
    {"BlackOverPrint_op", "nBlackOverPrint", 4}, {"PrintWithBlack", "bPrintBlack", 4},
    {"PrintWithBlack_op", "nPrintBlack", 4},
    {"ColAdj_Object", "ColorAdjustMFP.nMatchSettings", 4}, {"ColAdj_EachObject_op", "ColorAdjustMFP.nMatchType", 4},
    {"ColAdj_MatchBalance", "ColorAdjustMFP.EachEtc.nMatchBalance", 4},
    {"ColAdj_ScreenSmooth", "ColorAdjustMFP.EachEtc.nScreenSmooth", 4},
    {"Dnst_Density", "nMonoDensity", 9}, {"ColAdj_Brightness", "nMonoBrightness", 9},
    {"ColAdj_Contrast", "nMonoContrast", 9}, {"RGBProf", "nCommonRGBColor", 5},
    {"Img_RGBColorMatch", "ColorImage.nColorChg", 4}, {"Img_Halftone", "ColorImage.nScreen", 4},
    {"Img_RGBGray", "ColorImage.nMkBlack", 4}, {"Text_RGBColorMatch", "ColorChar.nColorChg", 4},
    {"Text_Halftone", "ColorChar.nScreen", 4}, {"Text_RGBGray", "ColorChar.nMkBlack", 4},
    {"Graph_RGBColorMatch", "ColorGraphics.nColorChg", 4}, {"Graph_Halftone", "ColorGraphics.nScreen", 4},
    {"Graph_RGBGray", "ColorGraphics.nMkBlack", 4}, {"Graphics", "nColorGraphics", 4},
    {"ICM_Method", "ColorICM.nMethod", 4}, {"ICM_Intent", "ColorICM.nIntent", 4},
    {"FontDownload", "nFontDownLoad", 4}, {"FontSubstitute", "nTTFont", 4},
    {"UserAuthentication", "bAttestation", 4}, {"AccountTrack", "bDepartmentAdmin", 4},
    {"EmailNotify", "bEmailNotify", 4}, {"UserAuthentication_RB", "nUserType", 4},
    {"OverlayForPPT", "bPPTRmvWhiteBkg", 3}, {"RectOutMode", "bRectOutMode", 4},
    {"ChkBlankRatio", "bChkBlankRatio", 4}, {"ChkBlankRatio_op", "nChkBlankRatio", 4},
};
// clang-format on

// The lines whose field depends on the settings or the model; chosen in code.
struct Conditional {
  // One feature with two candidate fields; the byte in unitField picks inch when it is not zero,
  // else mm.
  std::string_view feature;
  const char *mm, *inch;  // by the unit switch
  const char *unitField;
};
// All of these bind as type 5, a signed two-byte value, whichever unit is chosen.
constexpr Conditional kUnitLines[] = {
    {"BindShift_Front", "nBindingUp", "nBindingUp_Inch", "byBindingUnit"},
    {"BindShift_Back", "nBindingDown", "nBindingDown_Inch", "byBindingUnit"},
    {"ImgShiftPrn_FrontH", "nFrontImgShiftX", "nFrontImgShiftX_Inch", "byImageShiftUnit"},
    {"ImgShiftPrn_FrontV", "nFrontImgShiftY", "nFrontImgShiftY_Inch", "byImageShiftUnit"},
    {"ImgShiftPrn_BackH", "nBackImgShiftX", "nBackImgShiftX_Inch", "byImageShiftUnit"},
    {"ImgShiftPrn_BackV", "nBackImgShiftY", "nBackImgShiftY_Inch", "byImageShiftUnit"},
};

// Keys of the colour-adjust group, in the group's field order (match type first).
constexpr std::string_view kColourAdjustKeys[] = {
    "ColAdj_ColorMatchType", "", "", "ColAdj_Saturation", "ColAdj_Cyan", "ColAdj_Magenta", "ColAdj_Yellow",
    "ColAdj_Black", "ColAdj_PureBlack", "ColAdj_Screen", "ColAdj_Smoothing"};

// The first name is the feature key; the second is the tray name searched for in the block's tray
// records.
constexpr const char *kTrayMediaKeys[][2] = {{"MediaType_Tray1", "InTray1"}, {"MediaType_Tray2", "InTray2"},
                                             {"MediaType_Tray3", "InTray3"}, {"MediaType_Tray4", "InTray4"},
                                             {"MediaType_LCT", "InTrayLCT"}, {"MediaType_Manual", "InTrayManual"}};

// These keys get no field here. BindFromDeviceOptions only marks their entries as belonging to the
// device part.
constexpr std::string_view kDevicePartKeys[] = {
    "RefreshOption", "AcquisitionSetting", "StartUp", "MediaType_Size", "MediaType_Orientation", "MediaType_Paper",
    "MediaType_Weight", "MediaType_Color", "MediaType_Hole", "DestPrinterName_op", "Settings_UserName",
    "Settings_HostName", "Settings_AccessNumber", "CustomPaperList", "Paper_Add", "Paper_Del", "Paper_Name",
    "Paper_Unit"};

// Reads at most 32 characters, so a name that fills its array needs no terminator. Every character
// outside ASCII becomes '?', which makes names that differ only in such characters compare equal.
std::string Narrow(const WCHAR *w) {
  std::string s;
  for (int i = 0; i < 32 && w[i]; ++i) s.push_back(w[i] < 0x80 ? static_cast<char>(w[i]) : '?');
  return s;
}

// Keys are compared without case in the "C" locale (the process never sets another): only A-Z fold. Folded
// here rather than through std::tolower, a library call per character that made this the fuzzer's hot spot.
constexpr unsigned char FoldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && FoldAscii(static_cast<unsigned char>(a[i])) != FoldAscii(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The whole array is cleared first, so a shorter key leaves no tail of the longer one it replaces.
// Keys are cut at 31 characters to keep a terminator, and the unsigned cast stops bytes from 0x80
// up from being sign-extended.
void Widen(WCHAR (&dest)[32], std::string_view s) {
  std::memset(dest, 0, sizeof dest);
  for (size_t i = 0; i < s.size() && i < 31; ++i) dest[i] = static_cast<unsigned char>(s[i]);
}

// Built-in lists: the two binding-edge kinds, and off/on for check boxes the model gives no list for.
template <size_t N>
OptionItem *MakeList(const std::array<BuiltinOption, N> &options) {
  // One item more than the options is allocated. Its key stays empty, and that is what OptionAt
  // takes as the end of the list.
  auto *list = static_cast<OptionItem *>(std::calloc(N + 1, sizeof(OptionItem)));
  if (!list) return nullptr;
  for (size_t i = 0; i <= N; ++i) {
    // The end item gets its size too, so every item of the list carries the same step width.
    list[i].head.dwSize = sizeof(OptionItem);
    list[i].head.wIconId = kOptionIconId;
    if (i == N) break;
    std::strncpy(list[i].head.szKey, options[i].key, sizeof list[i].head.szKey - 1);
    list[i].head.nValue = options[i].value;
  }
  return list;
}
constexpr std::array<BuiltinOption, 2> kOffOn = {{{"Off", 0}, {"On", 1}}};
// The N-up kinds the pages store (poster kinds 7 to 9) and the host overlay switch.
constexpr std::array<BuiltinOption, 9> kNupKindOptions = {{{"1up", 0}, {"2up", 1}, {"4up", 2}, {"6up", 3}, {"9up", 4},
                                                     {"16up", 5}, {"2x2", 7}, {"3x3", 8}, {"4x4", 9}}};
constexpr std::array<BuiltinOption, 3> kOverlaySwitchOptions = {
    {{"Ovl_Nosetting", 0}, {"Ovl_Host_Create", 1}, {"Ovl_Host_Print", 2}}};
// The copy-protect kinds; 2 is the password copy the spooling checks name.
constexpr std::array<BuiltinOption, 3> kCopyProtectOptions = {
    {{"CP_CopyGuard", 1}, {"CP_PasswordCopy", 2}, {"CP_RepeatableStamp", 3}}};
// Owned here: BuildConstraintTable allocates these lists, entries point to them through pOptions,
// and FreeConstraintTable releases them.
OptionItem *g_portrait, *g_landscape, *g_offOn, *g_nupKinds, *g_overlaySwitch, *g_copyProtect;

// The item types differ in size but are read through their common head, so a list must be stepped
// by dwSize through OptionAt and never indexed as an array of heads.
OptionItemHead *Head(const void *list) { return static_cast<OptionItemHead *>(const_cast<void *>(list)); }

// The fixed lists are tried before the model's. A key found among the model's sources returns its
// pointer even when that is null, so a check box with such a key does not fall back to the off/on
// list.
OptionItemHead *ListFor(const ModelInfo *m, std::string_view key, LONG kind) {
  if (key == "BindingEdge_PRN_Portrait") return Head(g_portrait);
  if (key == "BindingEdge_PRN_Landscape") return Head(g_landscape);
  if (key == "Nup_op") return Head(g_nupKinds);
  if (key == "Overlay_Switch") return Head(g_overlaySwitch);
  if (key == "CopyProtect_op") return Head(g_copyProtect);
  if (m) {
    struct Source {
      std::string_view key;
      const void *list;
    };
    const Source sources[] = {
        {"PaperSize", m->pPaperSize}, {"OutPaperSize", m->pOutPaperSize}, {"InTray", m->pInTray},
        {"FCoverTray", m->apTrayFeature[kTrayFCover]}, {"BCoverTray", m->apTrayFeature[kTrayBCover]},
        {"SeparatePageTray", m->apTrayFeature[kTraySeparatePage]}, {"OHPIntTray", m->apTrayFeature[kTrayOHPInt]},
        {"PIFrontCover_op", m->apTrayFeature[kTrayPIFrontCover]},
        {"PIBackCover_op", m->apTrayFeature[kTrayPIBackCover]}, {"Resolution", m->pResolution},
        {"Combination_op", m->pCombination}, {"Staple_op", m->pStaple}, {"HolePunch_op", m->pHolePunch},
        {"Folding_op", m->pFolding}, {"OutputTray", m->pOutputTray}, {"OutputOrder", m->pOutputOrder},
        {"Collate", m->pCollate}, {"OHP_Interleave_op", m->pOHPInterleave},
        {"PaperArrangement", m->pPaperArrangement}, {"JobRetention", m->pJobRetention},
        {"DoubleSides", m->pDoubleSides}, {"SelectColor", m->pSelectColor}, {"MediaWeight", m->pMediaWeight},
        {"MediaColor", m->pMediaColor}, {"MediaPrePunched", m->pMediaPrePunched},
        {"BindingEdge_MFP", m->pBindingEdgeMfp}, {"NME_Density", m->pNumberingDensity}};
    // The accepted names are spelled out because other keys share the prefix: "MediaType_Size" and
    // "MediaType_Hole" must not receive the media type list.
    if (key.starts_with("MediaType") && (key == "MediaType" || key.starts_with("MediaType_Tray") ||
                                         key == "MediaType_LCT" || key == "MediaType_Manual"))
      return Head(m->pMediaType);
    for (const Source &s : sources)
      if (s.key == key) return Head(s.list);
  }
  return kind == kControlCheck ? Head(g_offOn) : nullptr;
}

const char *BindingEdgeKey(const ModelInfo *model, const OEMDEV *block) {
  // Without a block the orientation is unknown, so this returns the MFP key even for a model with
  // BindingEdge set; BuildConstraintTable corrects that itself.
  if (!model || !model->BindingEdge || !block) return "BindingEdge_MFP";
  return GetNupRotation(*block) == 1 ? "BindingEdge_PRN_Landscape" : "BindingEdge_PRN_Portrait";
}

// Overwrites whatever an earlier match bound, so where a key matches in several places the last
// call decides. The type is set even when the field is null.
void SetEntry(ConstraintEntry &e, void *field, LONG type) {
  e.pField = field;
  e.nValueType = type;
}

void *FieldIn(OEMDEV *block, std::string_view name, LONG type) {
  // The type's width must equal the field's size: type 5 needs a two-byte field, type 4 or 9 a
  // single byte. Without this check a store through the entry could run into the neighbouring
  // field.
  const OEMDevField *f = FindOEMDevField(name);
  if (!f || f->size() != ValueTypeWidth(type)) return nullptr;  // a line that does not fit its field binds nothing
  return reinterpret_cast<BYTE *>(block) + f->offset;
}

BYTE U8At(const OEMDEV *block, std::string_view name) {
  // Reads a single byte, and an unknown name counts as 0, which for the unit switches means the
  // millimetre field.
  const OEMDevField *f = FindOEMDevField(name);
  return f ? reinterpret_cast<const BYTE *>(block)[f->offset] : 0;
}

// The per-tray media fields of the selected tray; null when the tray's record lies past the ten records.
void *TrayMediaField(const ModelInfo *m, OEMDEV *block, int fieldOffset) {
  BYTE *b = reinterpret_cast<BYTE *>(block);
  SHORT source;
  // Copied bytewise because the value is reached by a raw byte offset, with no promise of
  // alignment.
  std::memcpy(&source, b + 120, sizeof source);
  const TrayItem *trays = m->pInTray;
  // The first item of the tray list is taken as the automatic tray; 7 stands in when there is no
  // list or it is empty.
  LONG autoValue = trays && trays[0].head.szKey[0] ? trays[0].head.nValue : 7;
  // The automatic tray has a media record of its own, outside the ten numbered ones.
  if (source == autoValue) return b + 161 + fieldOffset;
  if (!trays) return nullptr;
  // Position counts the listed trays without the automatic one. With trays 7 (automatic), 1, 2 and
  // 3, source 2 gets position 1, and its weight at field offset 2 lies at 204 + 43 + 2 = 249.
  LONG position = 0;
  for (const TrayItem *t = trays; t->head.szKey[0]; ++t) {
    if (t->head.nValue == source) {
      if (position >= 10) return nullptr;  // only ten tray records
      return b + 204 + 43 * position + fieldOffset;
    }
    if (t->head.nValue != autoValue) ++position;
  }
  // A source that is not in the list has no record, so the media entry stays without a field.
  return nullptr;
}

// Features the 2012 library does not offer: the blank-page check, PowerPoint's white background, rectangle output.
constexpr std::string_view kOnly2016Keys[] = {"OverlayForPPT", "RectOutMode", "ChkBlankRatio", "ChkBlankRatio_op"};

// The PostScript colour settings only the 2012 library has; with "ColorAdjustIccProf" on, the last three take their
// "ColAdj_" names and only those bind.
struct PostScriptColourLine {
  // The name used when ColorAdjustIccProf is off, and the one used when it is on; the field is the
  // same for both.
  std::string_view plain, iccName;
  const char *field;
  LONG type;
};
constexpr PostScriptColourLine kPostScriptColourLines[] = {
    {"DestinationProf", "DestinationProf", "nDestProfileMode", 5},
    {"SimulationProf", "ColAdj_SimulationProf", "nSimProfileMode", 5},
    {"MatchPaperColor", "ColAdj_MatchPaperColor", "bMatchPaperColor", 4},
    {"Simu_CMYKGray", "ColAdj_Simu_CMYKGray", "nSimCMYKGray", 5},
};

bool BoundInThisLibrary(std::string_view feature) {
  // Asked only for the lines of kLines; the other bindings make their own generation or model
  // checks.
  if (LibraryGeneration() != ModelGeneration::k2012) return true;
  for (std::string_view k : kOnly2016Keys)
    if (SameKey(feature, k)) return false;
  return true;
}

std::string Folded(std::string_view s) {
  std::string f(s);
  for (char &c : f) c = static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
  return f;
}

// The binding lines by folded feature, table order kept among a key's lines: every entry of every refresh
// finds its lines without comparing its key with all of them.
const std::vector<std::pair<std::string, size_t>> &LinesByKey() {
  // Built once on first use, which is enough because kLines is constant. The pairs sort by key and
  // then by index, and that second step keeps the table order among equal keys.
  static const std::vector<std::pair<std::string, size_t>> index = [] {
    std::vector<std::pair<std::string, size_t>> v;
    for (size_t i = 0; i < std::size(kLines); ++i) v.emplace_back(Folded(kLines[i].feature), i);
    std::sort(v.begin(), v.end());
    return v;
  }();
  return index;
}

void BindFromBlock(ConstraintEntry &e, const std::string &key, OEMDEV *block) {
  // The general lines come first and the special cases after them, so a later match replaces an
  // earlier one. Keep that order when adding a case: moving a block can change which field an
  // entry ends up with.
  const ModelInfo *m = g_table.pModel;
  const auto &index = LinesByKey();
  const std::string folded = Folded(key);
  // Finds the first line with this key; the loop then runs through its equal neighbours, and the
  // last one that is allowed wins.
  auto first = std::lower_bound(index.begin(), index.end(), folded,
                                [](const auto &line, const std::string &k) { return line.first < k; });
  for (auto it = first; it != index.end() && it->first == folded; ++it) {
    const BindingLine &l = kLines[it->second];
    if (BoundInThisLibrary(l.feature)) SetEntry(e, FieldIn(block, l.field, l.type), l.type);
  }
  if (LibraryGeneration() == ModelGeneration::k2012)
    for (const PostScriptColourLine &l : kPostScriptColourLines)
      if (SameKey(m && m->ColorAdjustIccProf ? l.iccName : l.plain, key)) SetEntry(e, FieldIn(block, l.field, l.type), l.type);
  // With byBindingUnit at 0, "BindShift_Front" binds nBindingUp, otherwise nBindingUp_Inch. The
  // choice is made at binding time, so changing the unit in the block takes effect only after the
  // entries are bound again.
  for (const Conditional &c : kUnitLines)
    if (SameKey(c.feature, key)) SetEntry(e, FieldIn(block, U8At(block, c.unitField) ? c.inch : c.mm, 5), 5);
  // Control 1046 is matched by prefix as well, because its key changes with the page layout while
  // the field stays nBinding.
  if (SameKey(key, g_table.szBindingEdgeKey) || (e.nControlId == 1046 && key.starts_with("BindingEdge")))
    SetEntry(e, FieldIn(block, "nBinding", 4), 4);
  // The stamp type decides which of two list positions the entry stands for: the recorded stamp
  // when it is not zero, else the fixed one.
  if (SameKey(key, "CSE_String_op"))
    SetEntry(e, FieldIn(block, U8At(block, "nStampType") ? "nRecordStamp" : "nFixedStamp", 4), 4);
  // Only one of the two names binds nColorMode on a given model; this line leaves the other
  // without a field.
  if (SameKey(key, m && m->SelectColorUI ? "SelectColor" : "SelectColor_RB"))
    SetEntry(e, FieldIn(block, "nColorMode", 4), 4);
  if (m && m->TwoColor && SameKey(key, "TwoColors")) SetEntry(e, FieldIn(block, "nSelectTwoColors", 4), 4);
  // Texts bound as 8-bit numbers: they restrict and enable, and no forced value is ever stored into them.
  if (m && m->TreeDomainName && SameKey(key, "TreeDomainName"))
    SetEntry(e, FieldIn(block, "szTreeDomainName", 9) ? nullptr : reinterpret_cast<BYTE *>(block) + 1112, 9),
        e.bReadOnly = 1;
  // Type 9 reads just the first byte of the text as a signed number, so an empty text gives 0 and
  // any other a non-zero value. bReadOnly makes StoreConstraintValue leave the text alone.
  if (m && m->ExpenseCode && SameKey(key, "ExpenseCode"))
    SetEntry(e, reinterpret_cast<BYTE *>(block) + 1274, 9), e.bReadOnly = 1;
  // Media: the automatic tray's or the selected tray's record on per-tray models, else the block's own.
  if (m && m->MediaTypeDetail) {
    // The offsets count from the start of a tray's media fields: three two-byte values, then one
    // byte for the pre-punched switch. A has of 0 leaves that feature unbound on this model.
    struct Media {
      const char *key;
      int offset;
      LONG type;
      LONG has;
    } media[] = {{"MediaType", 0, 5, 1}, {"MediaWeight", 2, 5, m->MediaWeight}, {"MediaColor", 4, 5, m->MediaColor},
                 {"MediaPrePunched", 6, 4, m->MediaPrePunched}};
    for (const Media &md : media)
      if (md.has && SameKey(key, md.key)) SetEntry(e, TrayMediaField(m, block, md.offset), md.type);
  } else {
    if (SameKey(key, "MediaType")) SetEntry(e, FieldIn(block, "nMediaType", 5), 5);
    // Here the tray is found by its name in the block, not by its place in the model's list.
    // Record k holds its name at 168 + 43k and its media type 36 bytes further on: for k = 2 that
    // is 254 and 290. A tray without a record stays unbound.
    for (auto &[feature, tray] : kTrayMediaKeys) {
      if (!SameKey(key, feature)) continue;
      BYTE *b = reinterpret_cast<BYTE *>(block);
      for (int k = 0; k < 10; ++k)
        if (std::strncmp(reinterpret_cast<char *>(b + 168 + 43 * k), tray, 32) == 0) {
          SetEntry(e, b + 204 + 43 * k, 5);
          break;
        }
    }
  }
  // The colour-adjust group: one byte per key, the group chosen by the per-object switches.
  for (size_t i = 0; i < std::size(kColourAdjustKeys); ++i) {
    // The empty names only hold places, so that the index equals the byte offset within the group.
    // They must not be removed, and they match no key.
    if (kColourAdjustKeys[i].empty() || !SameKey(key, kColourAdjustKeys[i])) continue;
    // With nMatchSettings at 1, nMatchType picks a separate group; otherwise everything shares the
    // group at 3275. "ColAdj_Cyan" has index 4, so it binds 3279 in the shared group and 3301 when
    // the match type is 1.
    BYTE settings = U8At(block, "ColorAdjustMFP.nMatchSettings"), type = U8At(block, "ColorAdjustMFP.nMatchType");
    LONG base = 3275;
    if (settings == 1) {
      // The group at 3310 is used only when the model has the colour adjust dialog of type 2;
      // otherwise base is -1 and the entry gets a type but no field.
      if (type == 1) base = 3297;
      else if (type == 2) base = m && m->Dlg_ColorAdjust && m->Dlg_ColorAdjustType == 2 ? 3310 : -1;
      else base = 3286;
    }
    // Indexes 3 to 7, saturation to black, are signed adjustments; the rest are unsigned. The byte
    // FF would read as -1 under type 9 and as 255 under type 4.
    LONG vt = i == 0 || i >= 8 ? 4 : 9;
    SetEntry(e, base < 0 ? nullptr : reinterpret_cast<BYTE *>(block) + base + i, vt);
  }
  // The monochrome lines win for every model.
  if (SameKey(key, "ColAdj_Brightness")) SetEntry(e, FieldIn(block, "nMonoBrightness", 9), 9);
  if (SameKey(key, "ColAdj_Contrast")) SetEntry(e, FieldIn(block, "nMonoContrast", 9), 9);
  // Colour profiles.
  if (m && m->ColorAdjustIccProf) {
    // The image and graphics fields apply only while nMatchSettings is 1. In every other case the
    // character profile fields stand for the whole job.
    BYTE settings = U8At(block, "ColorAdjustMFP.nMatchSettings"), type = U8At(block, "ColorAdjustMFP.nMatchType");
    bool image = settings == 1 && type == 1, graph = settings == 1 && type == 2;
    if (SameKey(key, "ColAdj_RGBProf"))
      SetEntry(e, FieldIn(block, image ? "nImageRGBColor" : graph ? "nGraphicsRGBColor" : "nCharRGBColor", 5), 5);
    if (SameKey(key, "ColAdj_DestinationProf"))
      SetEntry(e, FieldIn(block, image ? "nImageDestColor" : graph ? "nGraphDestColor" : "nCharDestColor", 5), 5);
  } else {
    // Without ColorAdjustIccProf each object kind has its own feature key, so the field does not
    // depend on the current settings.
    const std::pair<std::string_view, const char *> profiles[] = {
        {"Img_RGBProf", "nImageRGBColor"}, {"Img_Destination", "nImageDestColor"},
        {"Text_RGBProf", "nCharRGBColor"}, {"Text_Destination", "nCharDestColor"},
        {"Graph_RGBProf", "nGraphicsRGBColor"}, {"Graph_Destination", "nGraphDestColor"}};
    for (auto &[feature, field] : profiles)
      if (SameKey(key, feature)) SetEntry(e, FieldIn(block, field, 5), 5);
  }
}

void BindFromDeviceOptions(ConstraintEntry &e, const std::string &key, DeviceOptionBlock *options) {
  // Runs after BindFromBlock, so a match here replaces a field bound from the sheet's block. In
  // the loops below the comma keeps the bDevicePart mark under the same condition as the binding.
  BYTE *b = reinterpret_cast<BYTE *>(options);
  const std::pair<std::string_view, int> bytes[] = {{"Tallyview", 558}, {"DestCustomize", 562}};
  const std::pair<std::string_view, int> words[] = {{"AutoAcquisition", 560}, {"EMFSpool", 952},
                                                    {"DisplayConstMsg", 954}, {"UseServerForm", 956},
                                                    {"FirstSheetAll", 958}, {"HardSecurityMode", 960}};
  for (auto &[feature, at] : bytes)
    if (SameKey(key, feature)) SetEntry(e, b + at, 4), e.bDevicePart = 1;
  for (auto &[feature, at] : words)
    if (SameKey(key, feature)) SetEntry(e, b + at, 5), e.bDevicePart = 1;
  for (std::string_view k : kDevicePartKeys)
    if (SameKey(key, k)) e.bDevicePart = 1;
  // A device option is stored in the slot that equals its place in the feature list: the third
  // feature uses Option[2]. The list must therefore keep the order in which the slots were filled.
  if (e.bExpanded && g_table.pDeviceOptions) {
    LONG position = 0;
    for (const DeviceOptionFeature *o = g_table.pDeviceOptions; o->szKey[0]; ++o, ++position)
      if (SameKey(o->szKey, key)) {
        // A feature past the last slot is left without a field and without the device mark.
        if (position < static_cast<LONG>(kMaxDeviceOptions))  // 64 slots in the block
          SetEntry(e, &options->Option[position], 8), e.bDevicePart = 1;
        break;
      }
  }
}

}  // namespace

size_t ValueTypeWidth(LONG type) {
  // Only the width is told here. Types that share one may still differ in sign, which
  // ReadConstraintValue sorts out. Type 0, an unbound entry, has width 0, so nothing is stored
  // through it.
  switch (type) {
    case 1: case 2: case 3: case 7: case 8: case 10: return 4;
    case 4: case 9: return 1;
    case 5: case 6: return 2;
    default: return 0;
  }
}

std::span<const BindingLine> BindingLines() { return kLines; }

ConstraintTableState &ProcessConstraintTable() { return g_table; }

OptionItemHead *OptionAt(OptionItemHead *list, LONG index) {
  // A size of 0 would keep the walk on the same item, so such a list counts as having none.
  if (!list || index < 0 || !list->dwSize) return nullptr;
  BYTE *p = reinterpret_cast<BYTE *>(list);
  // Walks from the start because the item size is known only from the list itself, and stops at
  // the item with the empty key. In a list of two options, index 1 is returned, index 2 lands on
  // the end item and index 3 stops there; both give null, which ends the callers' loops.
  for (LONG i = 0; i < index; ++i) {
    if (!reinterpret_cast<OptionItemHead *>(p)->szKey[0]) return nullptr;
    p += list->dwSize;
  }
  auto *item = reinterpret_cast<OptionItemHead *>(p);
  return item->szKey[0] ? item : nullptr;
}

BOOL BuildConstraintTable(const ModelInfo *model, const DeviceOptionFeature *deviceOptions) {
  // Everything from an earlier build is dropped first, including any binding. The model and device
  // option pointers are kept rather than copied, so both must outlive the table.
  FreeConstraintTable();
  g_portrait = MakeList(kBindingEdgePortrait.options);
  g_landscape = MakeList(kBindingEdgeLandscape.options);
  g_offOn = MakeList(kOffOn);
  g_nupKinds = MakeList(kNupKindOptions);
  g_overlaySwitch = MakeList(kOverlaySwitchOptions);
  g_copyProtect = MakeList(kCopyProtectOptions);
  g_table.pModel = model;
  // The value that OptionValueFromIndex gives for the "DefaultPaper" option.
  g_table.nDefaultPaperSize = 9;
  g_table.pDeviceOptions = deviceOptions;
  std::strcpy(g_table.szBindingEdgeKey, BindingEdgeKey(model, nullptr));
  // The call above had no block and returned the MFP key. A model with BindingEdge starts as
  // portrait until SelectBindingEdgeFeature sees a sheet.
  if (model && model->BindingEdge) std::strcpy(g_table.szBindingEdgeKey, "BindingEdge_PRN_Portrait");
  LONG options = 0;
  for (const DeviceOptionFeature *o = deviceOptions; o && o->szKey[0]; ++o) ++options;
  size_t count = 0;
  // An upper bound: an "OptionSetting" row becomes one entry per device option, perhaps none, and
  // rows skipped below leave spare zeroed entries.
  for (const ControlTableRow &r : ControlTable()) count += std::strcmp(r.szFeature, "OptionSetting") ? 1 : options;
  g_table.pEntries = static_cast<ConstraintEntry *>(std::calloc(count + 1, sizeof(ConstraintEntry)));
  // nEntries is still 0 here, so the lookups find nothing although the built-in lists already
  // exist.
  if (!g_table.pEntries) return FALSE;
  // Positions remembered so that these entries can be reached without a search. -1 means the
  // control table has no such row; when several rows share a key, the last one is kept.
  const std::pair<std::string_view, LONG ConstraintTableState::*> keep[] = {
      {"PaperSize", &ConstraintTableState::iPaperSize}, {"OutPaperSize", &ConstraintTableState::iOutPaperSize},
      {"Resolution", &ConstraintTableState::iResolution}, {"Staple_op", &ConstraintTableState::iStapleOp},
      {"HolePunch_op", &ConstraintTableState::iHolePunchOp},
      {"UserPaper_Width", &ConstraintTableState::iUserPaperWidth},
      {"UserPaper_Length", &ConstraintTableState::iUserPaperLength},
      {"OutUserPaper_Width", &ConstraintTableState::iOutUserPaperWidth},
      {"OutUserPaper_Length", &ConstraintTableState::iOutUserPaperLength},
      {"ColAdj_Smoothing", &ConstraintTableState::iColAdjSmoothing},
      {"HeaderFooter", &ConstraintTableState::iHeaderFooter}};
  for (auto &[k, member] : keep) g_table.*member = -1;
  // Set apart from the list above because this entry is recognised by its control id: its key
  // changes at run time.
  g_table.iBindingEdge = -1;
  LONG n = 0;
  bool numbering = model && model->HeaderFooterNumber_Number;
  for (const ControlTableRow &r : ControlTable()) {
    std::string_view key = r.szFeature;
    // Skipped rows do not advance n, so entry positions differ from control table positions.
    if (key == "NME_Color" || key == "NME_Density") continue;
    if (!numbering && (key == "NME_Type" || key == "NME_PagetoPrint" || key == "NME_StartNumber")) continue;
    // Sets what both kinds of entry share; the remaining fields keep the zeros from calloc.
    // nForcedValue starts at -1 because 0 is a real option value, such as Off.
    auto fill = [&](ConstraintEntry &e, std::string_view feature) {
      e.nControlId = r.nControlId;
      std::memcpy(e.anCompanions, r.anCompanions, sizeof e.anCompanions);
      std::memcpy(e.anDialogs, r.anDialogs, sizeof e.anDialogs);
      e.nIconControl = r.nIconControl;
      e.nKind = r.nKind;
      e.nForcedValue = -1;
      Widen(e.szFeature, feature);
    };
    if (key == "OptionSetting") {
      // All entries made from this row carry the same control id, so a search by control finds
      // only the first; the feature name tells them apart.
      for (const DeviceOptionFeature *o = deviceOptions; o && o->szKey[0]; ++o) {
        ConstraintEntry &e = g_table.pEntries[n++];
        fill(e, o->szKey);
        // This mark keeps BindFromBlock away, since the value lives in the device option block.
        e.bExpanded = 1;
        e.pOptions = Head(o->pValues);
      }
      continue;
    }
    ConstraintEntry &e = g_table.pEntries[n];
    // The row's own key is replaced before the entry is filled, so the name and the option list
    // chosen below belong together.
    if (r.nControlId == 1046) key = g_table.szBindingEdgeKey, g_table.iBindingEdge = n;
    fill(e, key);
    Widen(e.szOption, r.szOption);
    e.bDeviceData = r.bDeviceData;
    const ModelInfo *m = model;
    bool lacks = m && ((key == "PaperOption1" && !m->PaperOption1) || (key == "PaperOption2" && !m->PaperOption2) ||
                       ((key == "OHP_Interleave" || key == "OHP_Interleave_op" || key == "OHPIntTray") &&
                        !m->OHP_Interleave) ||
                       (key == "TonerSave" && !m->TonerSave) || (key == "ColorSeparation" && !m->ColorSeparation));
    // The entry itself stays, so rules can still name the feature; only its stop icon is dropped.
    // Without a model nothing counts as lacking.
    if (lacks) e.nIconControl = 0;
    e.pOptions = ListFor(model, key, r.nKind);
    for (auto &[k, member] : keep)
      if (k == key) g_table.*member = n;
    ++n;
  }
  g_table.nEntries = n;
  return TRUE;
}

// Only the entries and the built-in lists are freed. The model's lists, which many entries point
// to, belong to the model.
void FreeConstraintTable() {
  std::free(g_table.pEntries);
  std::free(g_portrait);
  std::free(g_landscape);
  std::free(g_offOn);
  std::free(g_nupKinds);
  std::free(g_overlaySwitch);
  std::free(g_copyProtect);
  g_portrait = g_landscape = g_offOn = g_nupKinds = g_overlaySwitch = g_copyProtect = nullptr;
  g_table = {};
}

LONG SelectBindingEdgeFeature(const ModelInfo *model, const OEMDEV *block) {
  // 0 is returned only for a missing block; a model without a switchable binding edge reports
  // success and changes nothing.
  if (!block) return 0;
  if (!model || !model->BindingEdge) return 1;
  // GetNupRotation decides between the two names, so the entry must be renamed whenever the
  // sheet's layout changes; BindConstraintEntries does this on every call.
  std::strcpy(g_table.szBindingEdgeKey, BindingEdgeKey(model, block));
  if (g_table.iBindingEdge >= 0) {
    ConstraintEntry &e = g_table.pEntries[g_table.iBindingEdge];
    // The name and the list change together: option indexes are resolved against pOptions, and the
    // portrait list under the landscape name would give the wrong edges.
    Widen(e.szFeature, g_table.szBindingEdgeKey);
    e.pOptions = ListFor(model, g_table.szBindingEdgeKey, e.nKind);
  }
  return 1;
}

CustomPaperDialogState &ProcessCustomPaperDialog() {
  // Starts with no paper list and no selection. The caller gets a reference and fills the state in
  // place.
  static CustomPaperDialogState state{nullptr, -1};
  return state;
}

LONG GetCustomPaperSelection() {
  const CustomPaperDialogState &s = ProcessCustomPaperDialog();
  if (!s.pPapers) return -1;
  // The stored count is held to the array's size before the position is checked against it. With 3
  // papers, positions 0 to 2 are valid and 3 gives -1.
  LONG count = std::clamp<LONG>(s.pPapers->count, 0, qv::stores::kMaxCustomPapers);
  return s.nPosition >= 0 && s.nPosition < count ? s.nPosition : -1;
}

void BindConstraintEntries(HWND dialog, LONG changedControl, OEMDEV *block, DeviceOptionBlock *options,
                           const void *uiState) {
  (void)changedControl, (void)uiState;
  // The custom paper size is bound only when the dialog contains control 1547; on other dialogs
  // the selection is not even asked for.
  LONG paper = dialog && GetDlgItem(dialog, 1547) ? GetCustomPaperSelection() : -1;
  // Must come before the binding edge step, which indexes the entries without a null check of its
  // own.
  if (!g_table.pEntries) return;
  // Comes before the loop because it may rename an entry, and the loop binds by name.
  if (block && g_table.pModel && g_table.pModel->BindingEdge) SelectBindingEdgeFeature(g_table.pModel, block);
  for (LONG i = 0; i < g_table.nEntries; ++i) {
    ConstraintEntry &e = g_table.pEntries[i];
    // Cleared on every pass, so an entry that matches nothing this time does not keep a pointer
    // into an earlier block. Restrictions and forced values are left as they are.
    e.pField = nullptr;
    e.nValueType = 0;
    e.bDevicePart = 0;
    e.bReadOnly = 0;
    std::string key = Narrow(e.szFeature);
    // Entries for device data and expanded device options are kept out even if their name equals a
    // block feature.
    if (block && !e.bDeviceData && !e.bExpanded) BindFromBlock(e, key, block);
    if (options) BindFromDeviceOptions(e, key, options);
    // The selected custom paper's size; a position past the stored papers binds nothing.
    if (paper >= 0 && (key == "Paper_Width" || key == "Paper_Length")) {
      qv::stores::CustomPaperEntry &p = ProcessCustomPaperDialog().pPapers->entries[paper];
      // Points into the stored paper itself, so a value stored through this entry changes the
      // paper list directly.
      SetEntry(e, key == "Paper_Width" ? static_cast<void *>(&p.width) : static_cast<void *>(&p.length), 8);
      if (options) e.bDevicePart = 1;
    }
  }
}

LONG ReadConstraintValue(const void *field, LONG entry) {
  // Also returns 0 when the entry has no usable type, so callers cannot tell that from a stored 0.
  // The type comes from the entry while the address is given, so any field of the same type may be
  // passed.
  if (!field || entry < 0 || entry >= g_table.nEntries) return 0;
  const BYTE *p = static_cast<const BYTE *>(field);
  switch (g_table.pEntries[entry].nValueType) {
    case 1: case 2: case 3: case 7: case 8: case 10: { int32_t v; std::memcpy(&v, p, 4); return v; }
    case 4: return p[0];
    // Two bytes FF FF read as -1 here and as 65535 under type 6, so a wrong type in the binding
    // table changes how a rule compares.
    case 5: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case 6: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case 9: return static_cast<int8_t>(p[0]);
    default: return 0;
  }
}

void StoreConstraintValue(LONG entry, void *field, LONG value) {
  // A read-only entry is left alone without any sign to the caller.
  if (!field || entry < 0 || entry >= g_table.nEntries || g_table.pEntries[entry].bReadOnly) return;
  BYTE *p = static_cast<BYTE *>(field);
  // A value too large for its field is cut to the low bytes: 300 stored in a one-byte field
  // becomes 44.
  size_t width = ValueTypeWidth(g_table.pEntries[entry].nValueType);
  if (width == 4) { int32_t v = value; std::memcpy(p, &v, 4); }
  else if (width == 2) { uint16_t v = static_cast<uint16_t>(value); std::memcpy(p, &v, 2); }
  else if (width == 1) p[0] = static_cast<BYTE>(value);
}

LONG FindConstraintEntry(LONG controlId) {
  // Only the low 16 bits of the ids are compared, so an id that was sign-extended on the way still
  // matches. The first entry with the id wins.
  for (LONG i = 0; i < g_table.nEntries; ++i)
    if (static_cast<WORD>(g_table.pEntries[i].nControlId) == static_cast<WORD>(controlId)) return i;
  return -1;
}

LONG IsControlRestricted(LONG dialogId, LONG controlId) {
  for (LONG i = 0; i < g_table.nEntries; ++i) {
    const ConstraintEntry &e = g_table.pEntries[i];
    if (static_cast<WORD>(e.nControlId) != static_cast<WORD>(controlId)) continue;
    // An entry counts only for the dialogs it lists, up to the first 0. Dialog 0 accepts any entry
    // that lists at least one dialog. The first fitting entry decides, even if a later one for the
    // same control is restricted.
    for (DWORD d = 0; d < kMaxRowIds && e.anDialogs[d]; ++d)
      if (dialogId == 0 || e.anDialogs[d] == dialogId) return e.bRestricted;
  }
  return 0;
}

LONG ShowControlByRestriction(HWND dialog, LONG dialogId, LONG controlId, BOOL check) {
  HWND control = GetDlgItem(dialog, controlId);
  // With check off the control is disabled whatever the rules say, and the result is 0.
  if (!check) {
    if (control) EnableWindow(control, FALSE);
    return 0;
  }
  // The answer does not need the window: a control missing from the dialog still reports whether
  // it would be allowed.
  LONG restricted = IsControlRestricted(dialogId, controlId);
  if (control) EnableVisibleControl(control, !restricted);
  return !restricted;
}

LONG OptionIndexFromName(const WCHAR *text, LONG entry) {
  if (entry < 0 || entry >= g_table.nEntries) return kOptionNotFound;
  const ConstraintEntry &e = g_table.pEntries[entry];
  std::string name = Narrow(text);
  // For an edit field the number itself takes the place of an index, and OptionValueFromIndex
  // hands it back unchanged: "12" gives 12 in both steps.
  if (e.nKind == kControlEdit) {
    // Rules compare edit fields as whole numbers; the text is read up to 32 characters.
    WCHAR copy[33] = {};
    for (size_t i = 0; i < 32 && text && text[i]; ++i) copy[i] = text[i];
    return ParseSignedNumberText(copy, 0);
  }
  // Tested before the list, so the name also resolves for an entry without options.
  // OptionValueFromIndex later turns the marker into the default paper's value.
  if (name == "DefaultPaper") return kOptionDefaultPaper;
  if (!e.pOptions) return kOptionNotFound;
  for (LONG i = 0;; ++i) {
    OptionItemHead *o = OptionAt(e.pOptions, i);
    if (!o) return kOptionNotFound;
    // The length is limited because a key may fill its array without a terminator.
    if (SameKey(std::string_view(o->szKey, strnlen(o->szKey, sizeof o->szKey)), name)) return i;
  }
}

LONG OptionValueFromIndex(LONG entry, LONG index) {
  if (entry < 0 || entry >= g_table.nEntries) return kOptionNoList;
  const ConstraintEntry &e = g_table.pEntries[entry];
  if (e.nKind == kControlEdit) return index;
  // The special markers are handled before the list is consulted, because they are not positions
  // in it.
  if (index == kOptionEmpty) return kOptionEmptyValue;
  if (index == kOptionDefaultPaper) return g_table.nDefaultPaperSize;
  if (!e.pOptions) return kOptionNoList;
  // Index and value can differ: in the built-in N-up list index 6 is "2x2" with value 7. An index
  // past the end gives the same result as a missing list.
  OptionItemHead *o = OptionAt(e.pOptions, index);
  return o ? o->nValue : kOptionNoList;
}

LONG FindEntryForRuleName(const WCHAR *name, const WCHAR *qualifier) {
  std::string key = Narrow(name), q = qualifier ? Narrow(qualifier) : "";
  if (key.empty()) return -1;
  // Rules may use any of the binding edge names, while the table holds one entry under its current
  // name. With this set, a rule for portrait finds the entry even while it is named landscape.
  bool fourBind = g_table.pModel && g_table.pModel->BindingEdge;
  for (LONG i = 0; i < g_table.nEntries; ++i) {
    const ConstraintEntry &e = g_table.pEntries[i];
    std::string k = Narrow(e.szFeature), eq = Narrow(e.szOption);
    bool match = k == key || (fourBind && i == g_table.iBindingEdge &&
                              (key == "BindingEdge_PRN_Portrait" || key == "BindingEdge_PRN_Landscape" ||
                               key == "BindingEdge_PS"));
    // The qualifier separates entries of the same name only when both sides have one; an empty one
    // on either side matches. Names are compared here with case, unlike in FindOptionItem.
    if (match && (q.empty() || eq.empty() || q == eq)) return i;
  }
  return -1;
}

OptionItemHead *FindOptionItem(const WCHAR *feature, const char *option) {
  std::string key = Narrow(feature);
  for (LONG i = 0; i < g_table.nEntries; ++i) {
    const ConstraintEntry &e = g_table.pEntries[i];
    if (!SameKey(Narrow(e.szFeature), key)) continue;
    for (LONG k = 0;; ++k) {
      OptionItemHead *o = OptionAt(e.pOptions, k);
      // The first entry with the feature decides: if its list lacks the option, later entries of
      // the same name are not tried.
      if (!o) return nullptr;
      // The result points into the shared list, so a change made through it is seen by every entry
      // that uses that list.
      if (SameKey(std::string_view(o->szKey, strnlen(o->szKey, sizeof o->szKey)), option)) return o;
    }
  }
  return nullptr;
}
