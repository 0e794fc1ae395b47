// What the document pages say of their controls besides the settings: the help topic of each control (F1,
// a right-click the control menu does not take, and My Tab's clones of it) and the rows the developer text-fit
// check measures in place of the page's help while it is switched on.
#include "page_help.h"

#include <iterator>
#include <span>

#include "clip_test.h"
#include "page_common.h"
#include "sheet_context.h"

namespace {

// Pairs of control id and help topic. A caption and the control beside it can share a topic: label
// 1131 and combo 1132 both lead to 9570. The entries for 1131 to 1134, 1201, 1130 and 1032 are
// repeated with the same topics in all four tables, so a change to one of them belongs in each.
constexpr ControlHelp kBasicsHelp[] = {
    {1131, 9570}, {1132, 9570}, {1133, 9580}, {1134, 9590}, {1140, 1110}, {1136, 1110}, {1138, 1110}, {1285, 1130},
    {1063, 1010}, {1211, 1010}, {1020, 1020}, {1023, 1030}, {1001, 1040}, {1000, 1040}, {1141, 1050}, {1036, 1050},
    {1040, 1050}, {2500, 1055}, {1178, 1060}, {1115, 1060}, {1227, 1060}, {1228, 1060}, {1033, 1060}, {1206, 1060},
    {1067, 1060}, {1064, 1090}, {1011, 1090}, {1012, 1090}, {1126, 1090}, {1111, 1100}, {1203, 1100}, {1014, 1100},
    {1145, 1140}, {1018, 1140}, {2242, 1140}, {1005, 1080}, {1003, 1080}, {1108, 1080}, {1110, 1070}, {1008, 1070},
    {1006, 1070}, {1898, 1160}, {1287, 1150}, {1195, 1135}, {1193, 1135}, {1196, 1136}, {1194, 1136}, {2170, 1132},
    {2504, 1132}, {1201, 9520}, {1032, 9510}, {1130, 11000}};

constexpr ControlHelp kLayoutHelp[] = {
    {1131, 9570}, {1132, 9570}, {1133, 9580}, {1134, 9590}, {1112, 2010}, {1296, 2010}, {1031, 2010}, {1779, 2025},
    {1025, 2020}, {1124, 2030}, {1125, 2030}, {1289, 2040}, {1290, 2050}, {2279, 2050}, {2211, 2500}, {1294, 2500},
    {1147, 2500}, {1035, 2500}, {1065, 2060}, {1113, 2060}, {1286, 2060}, {1230, 2555}, {1128, 2510}, {1049, 2520},
    {1046, 2520}, {2223, 2520}, {1288, 2530}, {2224, 2530}, {1052, 2532}, {2212, 2540}, {1291, 2540}, {1212, 2542},
    {1204, 2550}, {2306, 12350}, {2307, 12360}, {1201, 9520}, {1130, 11000}, {1032, 9510}};

// The stop icons carry the topic of the check box they stand beside: 3159 goes with 3156 to 6087,
// and 3160 goes with 3157 and its kind combo 3158 to 6088.
constexpr ControlHelp kQualityHelp[] = {
    {1131, 9570}, {1132, 9570}, {1133, 9580}, {1134, 9590}, {1292, 6010}, {1060, 6010}, {1061, 6010}, {1832, 6500},
    {1833, 6500}, {2280, 6500}, {1834, 6510}, {1835, 6510}, {2355, 6081}, {2354, 6081}, {2356, 6081}, {1295, 6020},
    {1117, 6030}, {1019, 6030}, {1028, 6030}, {1119, 6040}, {1007, 6040}, {1165, 6050}, {1297, 6050}, {1013, 6050},
    {1167, 6060}, {1009, 6060}, {2257, 6061}, {2256, 6061}, {2259, 6062}, {2258, 6062}, {1168, 6070}, {1310, 6070},
    {1299, 6080}, {1300, 6080}, {2544, 6080}, {1301, 6090}, {1129, 6100}, {1304, 6110}, {1307, 6110}, {2213, 6120},
    {1298, 6120}, {2347, 6086}, {2346, 6086}, {2348, 6086}, {3156, 6087}, {3159, 6087}, {3157, 6088}, {3160, 6088},
    {3158, 6088}, {1201, 9520}, {1130, 11000}, {1032, 9510}};

constexpr ControlHelp kWatermarksHelp[] = {
    {1131, 9570}, {1132, 9570}, {1133, 9580}, {1134, 9590}, {1208, 5010}, {1280, 5010}, {1255, 5350}, {1056, 5030},
    {1054, 5040}, {1234, 5050}, {1202, 5360}, {2116, 5360}, {1162, 5362}, {1164, 5370}, {3175, 5370}, {2191, 5370},
    {1166, 5372}, {2113, 5390}, {2114, 5392}, {2115, 5394}, {1205, 5380}, {1219, 4020}, {1326, 4020}, {1276, 4050},
    {3103, 5381}, {3104, 5381}, {1279, 4080}, {1210, 4080}, {3107, 5382}, {1271, 4030}, {1272, 4030}, {1274, 4040},
    {1275, 4040}, {1201, 9520}, {1130, 11000}, {1032, 9510}, {2338, 5410}, {2339, 5411}};

// One row of a text-fit check: a control's caption of a kind, or (with a label) every item of a combo or list.
struct FitRow {
  int id;
  // Read only for rows without a label; rows with one put 0 here.
  int kind;
  // Null selects the single-caption check. Otherwise the items are measured, and this text is
  // passed along with them.
  const WCHAR *label = nullptr;
  int extra = 0;          // pixels beyond the item margin
  bool baseWidth = false;  // plus the dialog base width rounded down to even
  bool list = false;
};
constexpr int kLabel = kClipPlain, kButton = kClipButton, kCheck = kClipCheck;

constexpr FitRow kLayoutFit[] = {
    {1131, kLabel}, {1132, 0, u"EasySet Combo", 34, true}, {1133, kButton}, {1134, kButton}, {1779, kCheck},
    {1025, 0, u"Nup Combo", 32, true}, {1124, kButton}, {1296, kCheck}, {1031, 0, u"Combination Combo", 32, true},
    {1289, kCheck}, {1290, kCheck}, {1294, kCheck}, {1035, kLabel}, {1065, kLabel},
    {1286, 0, u"DoubleSides Combo", 32, true}, {1128, kButton}, {1049, kLabel},
    {1046, 0, u"BindingEdge Combo", 32, true}, {1288, kCheck}, {1052, kButton}, {1291, kCheck}, {1212, kButton},
    {1204, kButton}, {1032, kButton}, {1130, kButton}, {1201, kButton}};

// The two lists differ in their allowance: 1280 gets 16 pixels plus the base width, 1326 gets
// none.
constexpr FitRow kWatermarksFit[] = {
    {1131, kLabel}, {1132, 0, u"EasySet Combo", 34, true}, {1133, kButton}, {1134, kButton}, {1208, kCheck},
    {1280, 0, u"Watermark List", 16, true, true}, {1255, kButton}, {1276, kCheck}, {1205, kCheck},
    {1326, 0, u"Overlay List", 0, false, true}, {1279, kButton}, {1164, kCheck}, {1166, kButton}, {2113, kCheck},
    {2114, kCheck}, {2115, kButton}, {1202, kCheck}, {2116, 0, u"HeaderFooter Combo", 20}, {1162, kButton},
    {1032, kButton}, {1130, kButton}, {1201, kButton}};

// The tray combos take a fixed 20 pixels, while the other combos add the base width to their 32 or
// 34.
constexpr FitRow kCoverFit[] = {
    {1131, kLabel}, {1132, 0, u"EasySet Combo", 34, true}, {1133, kButton}, {1134, kButton}, {1148, kCheck},
    {1305, 0, u"FrontCover Combo", 32, true}, {1308, kLabel}, {1311, 0, u"FCoverTray Combo", 20}, {1150, kCheck},
    {1314, 0, u"BackCover Combo", 32, true}, {1315, kLabel}, {1316, 0, u"BCoverTray Combo", 20}, {1149, kCheck},
    {1317, 0, u"SeparatePage Combo", 32, true}, {1156, kLabel}, {1327, 0, u"SeparatePageTray Combo", 20},
    {1214, kCheck}, {1320, 0, u"OHP_Interleave Combo", 32, true}, {1321, kLabel}, {1322, 0, u"OHPIntTray Combo", 20},
    {1032, kButton}, {1130, kButton}, {1201, kButton}};

// The rows are only viewed, not copied, so they must be arrays that live as long as this table.
struct PageFit {
  int pageId;
  const WCHAR *banner;
  std::span<const FitRow> rows;
};
// A page needs an entry here to have a check at all. Basics and Quality have help topics but no
// entry; the cover page, 112, has an entry but no topics above.
constexpr PageFit kFits[] = {{kLayoutPageId, u"Layout Tab", kLayoutFit},
                             {kWatermarksPageId, u"Stamp/Composition Tab", kWatermarksFit},
                             {112, u"Cover Page Tab", kCoverFit}};

}  // namespace

// The page picks the table first, so one control id may lead to different topics on different
// pages.
DWORD DocumentPageHelpId(int pageId, int controlId) {
  switch (pageId) {
    case kBasicsPageId: return FindControlHelp(kBasicsHelp, controlId);
    case kLayoutPageId: return FindControlHelp(kLayoutHelp, controlId);
    case kQualityPageId: return FindControlHelp(kQualityHelp, controlId);
    case kWatermarksPageId: return FindControlHelp(kWatermarksHelp, controlId);
  }
  // Reached for a page without a topic table, such as the cover page.
  return 0;
}

// The page's rows, its sheet context and the switch are looked up in turn. A miss at any step
// leaves the mode at 0, and the caller can go on to the normal help.
bool RunPageTextFitCheck(int pageId, HWND page) {
  const PageFit *fit = nullptr;
  // The loop runs to the end, so the last entry would win if a page id were listed twice; the ids
  // must stay distinct.
  for (const PageFit &f : kFits)
    if (f.pageId == pageId) fit = &f;
  const SheetContext *ctx = fit ? GetSheetContext(page) : nullptr;
  const DWORD mode = ctx ? ClipTestEnabled(page, GetSheetPrinter(ctx)) : 0;
  // Past this point fit cannot be null: a nonzero mode needs a context, and the context is only
  // fetched once fit is found.
  if (!mode) return false;
  // The low word is the horizontal base unit in pixels. Clearing its lowest bit turns 7 into 6 and
  // leaves 8 as it is.
  const int base = LOWORD(GetDialogBaseUnits()) & ~1;
  ClipTestBanner(fit->banner, TRUE);
  for (const FitRow &r : fit->rows) {
    // With a base of 8 the EasySet combo gets 34 + 8 = 42 pixels, while a tray combo keeps its 20.
    const int extra = r.extra + (r.baseWidth ? base : 0);
    // The label is tested before the list flag, so that flag has no effect on a row without a
    // label.
    if (!r.label) ClipTestControl(page, r.id, r.kind, int(mode));
    else if (r.list) ClipTestList(page, r.id, r.label, extra, int(mode));
    else ClipTestCombo(page, r.id, r.label, extra, int(mode));
  }
  // The same banner text closes the block that TRUE opened, so both calls must stay paired around
  // the loop.
  ClipTestBanner(fit->banner, FALSE);
  return true;
}
