/*
 * Answers, for a control id, whether the model record, the host, the printer and the current
 * settings let the control exist. IsPageControlAvailable picks the record and passes it to
 * IsControlAvailableFor, which asks Rule; under the 2012 generation Rule2012 is asked first and
 * the common switch only when it returns -1. An answer of 0 rejects, a positive one accepts and -1
 * means not named, and callers depend on that three-way split. The helpers that search model
 * option lists go through ForEachOptionHead, and no state is kept between calls.
 */
#include "page_availability.h"

#include <cstring>

#include "constraint_table.h"
#include "devmode.h"
#include "model_generation.h"

namespace {

bool On(LONG v) { return v != 0; }

// The compare stops at kOptionKeyChars, so a key that fills its field without a terminator is
// still matched. The visitor cannot end the walk, so the remaining rows are visited after a hit. A
// null list gives false.
bool HasOption(const void *list, const char *key) {
  bool found = false;
  ForEachOptionHead(list, [&](const OptionItemHead &head, const BYTE *) {
    found = found || std::strncmp(head.szKey, key, kOptionKeyChars) == 0;
  });
  return found;
}

// The first row with the key wins, later duplicates are ignored; a null list or a missing key
// gives none.
LONG OptionValue(const void *list, const char *key, LONG none) {
  LONG value = none;
  bool found = false;
  ForEachOptionHead(list, [&](const OptionItemHead &head, const BYTE *) {
    if (!found && std::strncmp(head.szKey, key, kOptionKeyChars) == 0) value = head.nValue, found = true;
  });
  return value;
}

int Rows(const void *list) {
  int n = 0;
  ForEachOptionHead(list, [&](const OptionItemHead &, const BYTE *) { ++n; });
  return n;
}

// The 2012 library's own rules: its trapping and black-overprint controls, and none of the print-with-black,
// PowerPoint, rectangle-output, gradation and blank-page-check controls; -1 where the common rules apply.
int Rule2012(const ModelInfo &m, int id) {
  switch (id) {
    case 3156: case 3159: return On(m.AutoTrapping);
    case 3157: case 3160: return On(m.BlackOverPrint);
    case 3158: return On(m.BlackOverPrint_op);
    case 2354: case 2355: case 2356: case 2261: case 2262: case 2527: case 2528: case 2591: case 2592: case 2596:
    case 2597: case 2598:
      return 0;
  }
  return -1;
}

// -1: the rules do not name the control.
int Rule(const ModelInfo &m, const SheetContext *ctx, int id) {
  // A null context counts as the UI driver host here.
  const bool uiDriverHost = !ctx || !IsPluginHost(ctx);
  // A 0 from the 2012 rules is final: 2354 is rejected there even when PrintWithBlack is set.
  if (LibraryGeneration() == ModelGeneration::k2012)
    if (const int r = Rule2012(m, id); r >= 0) return r;
  switch (id) {
    case 1154: case 1155: case 1214: case 1321: case 1322: return On(m.OHP_Interleave);
    case 1319: case 1320: return On(m.OHP_Interleave) && On(m.OHP_Interleave_op);
    case 1205: case 1219: case 1279: case 1326: return On(m.Overlay);
    case 1276: case 3106: return On(m.Overlay) && m.Overlay_DlgType != 0;
    // Stricter than the case above: with Overlay_DlgType 1, 3106 is available but 3103 is not.
    case 3103: case 3104: case 3105: case 3107: return On(m.Overlay) && m.Overlay_DlgType != 0 && m.Overlay_DlgType != 1;
    case 1026: case 1047: case 2197: return On(m.Staple);
    case 1029: case 1050: case 2198: return On(m.HolePunch);
    case 1780: case 2200: return On(m.CenterStaple);
    case 1781: case 2201: return On(m.CenterErase);
    case 1177: case 1179: case 2204: return On(m.OutputTray);
    case 1142: case 1144: case 2205: return On(m.OutputOrder);
    case 1031: case 1296: case 2210: return On(m.Engine2in1);
    case 1035: case 1147: case 1294: case 2211: return On(m.Chapter);
    case 1212: case 1291: case 2212: return On(m.ImageShift);
    case 1052: case 1288: case 2224: return On(m.BindingShift);
    case 1230: case 2209: return On(m.AdhesiveBind);
    case 2306: case 2307: return On(m.TABImageShift);
    case 1018: case 1145: case 2242: return On(m.JobOffset);
    case 1009: case 1167: return On(m.TonerSave);
    case 1168: case 1310: return On(m.ColorSeparation);
    case 1129: return On(m.QualityOption);
    case 1898: return On(m.MediaTypeDetail);
    // The opposite of 1898, so the plain and the detailed media type controls never show together.
    case 1003: case 1005: return !On(m.MediaTypeDetail);
    case 1108: {
      if (!On(m.PaperSourceTraySetting)) return On(m.MediaTypeDetail);
      const OEMDEV *b = ctx ? GetWorkOEMDev(ctx) : nullptr;
      // Without a settings block the control is rejected. If the tray list has no InTrayAuto row
      // the comparison is with -1, so a source with another value makes the control available.
      return b && b->nDefaultSource != OptionValue(m.pInTray, "InTrayAuto", -1);
    }
    case 1014: case 1111: case 1203: return On(m.Collate);
    case 1136: case 1138: case 1140: case 1285: return On(m.JobRetention);
    case 1832: case 1833: case 2280: return On(m.SelectColorUI);
    case 1060: case 1061: case 1292: return !On(m.SelectColorUI);
    case 1834: case 1835: return On(m.TwoColor) || HasOption(m.pSelectColor, "2Color");
    // The colour-mode list (Color_ICM, Color_Custom) is not part of this generation's model record yet.
    case 1007: case 1119: return FALSE;
    // A list with a single resolution leaves nothing to choose, so one row gives 0 and two rows
    // give 1.
    case 1013: case 1165: case 1297: return Rows(m.pResolution) > 1;
    case 1295: return On(m.Dlg_ColorAdjust);
    case 1298: case 2213: return On(m.GlossyMode);
    case 1299: case 1300: case 2544: return uiDriverHost && On(m.ImageCompression);
    case 1304: case 1307: return uiDriverHost && On(m.PatternQuality);
    case 1866: case 1867: return On(m.UserAuthentication);
    case 2170: case 2504: return On(m.UserAuthentication) || On(m.AccountTrackSetting);
    case 1218: case 1233: case 1880: case 2501: return On(m.EmailNotify);
    case 1204: return On(m.PrintPosition);
    case 1210: return On(m.PrinterOverlay_DLMgr);
    case 1193: case 1195: return On(m.PaperOption1);
    case 1194: case 1196: return On(m.PaperOption2);
    case 1287: return On(m.PaperSourceTraySetting);
    case 2191: return On(m.CopyProtect);
    case 2194: return On(m.HeaderFooterNumber_HeaderFooter);
    case 2263: case 2264: return On(m.ExcelJobCtrl);
    case 2527: case 2528: return On(m.RectOutMode);
    case 2596: case 2597: case 2598: return On(m.ChkBlankRatio);
    case 2346: case 2347: return On(m.EdgeType);
    case 2348: return On(m.EdgeType) && On(m.EdgeType_op);
    case 2354: case 2355: case 2356: return On(m.PrintWithBlack);
    // Only NT 4 hosts lack the driver's booklet outside the UI driver; no such host is left.
    case 1128: return On(m.BookletPrint);
    case 1290: case 2279: return uiDriverHost;
    case 2220: {
      HANDLE printer = ctx ? GetSheetPrinter(ctx) : nullptr;
      // Without a printer handle the mono test cannot run and the control stays available.
      return !printer || !IsMonoDriver(printer, nullptr);
    }
    // 3156 to 3160 can be accepted only by the 2012 rules, which have answered before this point.
    case 2256: case 2257: case 2258: case 2259: case 3051: case 3156: case 3157: case 3158: case 3159: case 3160:
    case 2591: case 2592:
      return FALSE;
  }
  if (id >= 2289 && id <= 2296) return On(m.PICover_InsertPage);
  return -1;
}

}  // namespace

// Rows have varying sizes, so each step adds the row's own dwSize. A size smaller than the head
// ends the walk, since 0 would visit the same row again, and the guard caps a list without an end
// row at 4096 visits.
void ForEachOptionHead(const void *list, const std::function<void(const OptionItemHead &, const BYTE *)> &visit) {
  const BYTE *at = static_cast<const BYTE *>(list);
  for (int guard = 0; at && guard < 4096; ++guard) {
    OptionItemHead head;
    // Rows are packed by byte size and may lie unaligned, so the head is copied out instead of
    // read in place.
    std::memcpy(&head, at, sizeof head);
    if (!head.szKey[0] || head.dwSize < sizeof head) return;
    visit(head, at);
    at += head.dwSize;
  }
}

BOOL IsControlAvailableFor(const ModelInfo *model, const SheetContext *ctx, int controlId) {
  if (!model) return TRUE;
  const int r = Rule(*model, ctx, controlId);
  // Both 1 and -1 pass, which is what keeps unnamed controls available.
  return r != 0;
}

// A zeroed record is enough because only the sign of the answer counts, and whether an id is named
// does not depend on the flags. It does depend on the generation: 2261 is named only under 2012.
bool IsRuledPageControl(int controlId) {
  static const ModelInfo blank{};
  return Rule(blank, nullptr, controlId) >= 0;
}

BOOL IsPageControlAvailable(const SheetContext *ctx, int controlId) {
  const ModelInfo *model = GetDevModeModel().info;
  if (!model) model = ProcessConstraintTable().pModel;
  return IsControlAvailableFor(model, ctx, controlId);
}
