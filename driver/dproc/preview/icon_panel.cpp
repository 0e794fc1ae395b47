// The settings icon panel (control 1123): icons for what the paper view cannot show, each with a tool tip of
// the model's tip texts. Cells of a 5 x 3 grid; an icon larger than its cell is scaled down and centred, and its
// tool tip covers the rectangle actually drawn.
#include <string>
#include <vector>

#include "constraint_hints.h"
#include "device_options.h"
#include "layout_geometry.h"
#include "message_texts.h"
#include "page_hints.h"
#include "preview_internal.h"

namespace {

// The panel's tools: one id each, never the page's other tips (id 0).
constexpr UINT_PTR kPanelToolBase = 0x1123'0000;

// One cell's content. Row and column count from 0, and each pair is an image picture id followed
// by its mask id. The first pair's picture sets the size of the whole icon, so its position in the
// list matters.
struct Icon {
  int row, column;
  std::vector<std::pair<int, int>> pairs;  // drawn in order, the first at its place, the rest over it
  // Numbers of tip texts, all attached to the one tool of this icon. The cover icon can carry two
  // of them, or none.
  std::vector<int> tips;
};

// A watermark that is switched on still counts as not shown when the sheet is not hosted by the UI
// driver, the job is a duplex booklet and the model has BookletPrint. A null model skips that
// exception.
bool WatermarkShows(const OEMDEV &b, const SheetContext *ctx, const ModelInfo *m) {
  if (!b.bWmk) return false;
  return !(!preview::HostedByUiDriver(ctx) && IsBookletDuplex(b) && m && m->BookletPrint);
}

// Turns the settings into a list of icons without drawing anything. A feature the model lacks adds
// no entry, so its cell stays blank. The cover, watermark/overlay and colour icons are added
// whatever the model says, even when there is no model.
std::vector<Icon> ChooseIcons(const OEMDEV &b, const SheetContext *ctx) {
  const ModelInfo *m = preview::Model();
  // A null model reads as having none of the features.
  const auto has = [&](LONG ModelInfo::*flag) { return m && m->*flag; };
  const LONG ovKind = m ? m->Overlay_DlgType : 0;
  // Each overlay kind records form creation in its own field: kind 1 in bCreateForm, kind 2 as
  // switch value 1.
  const bool creating = (ovKind == 1 && b.bCreateForm) || (ovKind == 2 && b.nOverlay_Switch_op == 1);
  std::vector<Icon> icons;
  if (has(&ModelInfo::JobRetention)) {
    Icon i{0, 0, {}, {}};
    // Creating a form takes precedence over whatever output method is stored.
    if (creating) {
      i.pairs = {{801, 802}}, i.tips = {8};
    } else {
      switch (b.nOutputMethod) {
        case 1: case 7: i.pairs = {{807, 808}}, i.tips = {2}; break;
        case 2: case 8: i.pairs = {{809, 810}}, i.tips = {3}; break;
        // Two pairs: the picture of the default case first, then a second one laid over it. Case 9
        // works the same way.
        case 3: i.pairs = {{803, 804}, {811, 812}}, i.tips = {4}; break;
        case 4: case 10: i.pairs = {{805, 806}}, i.tips = {5}; break;
        case 9: i.pairs = {{803, 804}, {815, 816}}, i.tips = {6}; break;
        case 11: i.pairs = {{1086, 1087}}, i.tips = {9}; break;
        default: i.pairs = {{803, 804}}, i.tips = {1}; break;
      }
    }
    icons.push_back(i);
  }
  if (has(&ModelInfo::ImageShift))
    icons.push_back(b.bImgShift ? Icon{0, 1, {{819, 820}}, {21}} : Icon{0, 1, {{817, 818}}, {20}});
  if (has(&ModelInfo::Chapter))
    icons.push_back(b.bChapterMode ? Icon{0, 2, {{823, 824}}, {31}} : Icon{0, 2, {{821, 822}}, {30}});
  {
    // Pairs go back cover, body, front cover, because later ones are painted over earlier ones.
    // With back mode 1 and front mode 2 the list is 867, 873, 879 with tips 106 and 109. A mode
    // outside 1 to 5 adds no cover picture.
    Icon i{1, 0, {}, {}};
    if (b.bBackCover) {
      const BYTE k = b.nBackCoverMode;
      if (k == 1 || k == 4) i.pairs.push_back({867, 868});
      else if (k == 2 || k == 3 || k == 5) i.pairs.push_back({869, 870});
    }
    i.pairs.push_back(b.bFrontCover || b.bBackCover ? std::pair{873, 874} : std::pair{871, 872});
    if (b.bFrontCover) {
      const BYTE k = b.nFrontCoverMode;
      if (k == 1 || k == 4) i.pairs.push_back({877, 878});
      else if (k == 2 || k == 3 || k == 5) i.pairs.push_back({879, 880});
    }
    // Gives base for a cover that is off, base + 1 to base + 4 for the known modes and 0 for an
    // unknown one. The callers drop the 0, so such a cover gets no tip. Front tips span 103 to 107
    // and back tips 108 to 112.
    const auto tip = [](BYTE on, BYTE mode, int base) {
      if (!on) return base;
      switch (mode) {
        case 1: case 4: return base + 1;
        case 5: return base + 2;
        case 2: return base + 3;
        case 3: return base + 4;
        default: return 0;
      }
    };
    if (const int t = tip(b.bFrontCover, b.nFrontCoverMode, 103)) i.tips.push_back(t);
    if (const int t = tip(b.bBackCover, b.nBackCoverMode, 108)) i.tips.push_back(t);
    icons.push_back(i);
  }
  if (has(&ModelInfo::SeparatePagePrint)) {
    Icon i{1, 1, {}, {}};
    // Tip numbers do not follow the mode numbers: mode 3 gives 124, while a mode outside 1 to 3
    // gives 123.
    if (!b.CoverPrinter.bSeparator) i.pairs = {{885, 886}}, i.tips = {120};
    else switch (b.CoverPrinter.nSeparatorMode) {
        case 1: i.pairs = {{891, 892}}, i.tips = {121}; break;
        case 2: i.pairs = {{893, 894}}, i.tips = {122}; break;
        case 3: i.pairs = {{889, 890}}, i.tips = {124}; break;
        default: i.pairs = {{887, 888}}, i.tips = {123}; break;
      }
    icons.push_back(i);
  }
  if (has(&ModelInfo::OHP_Interleave)) {
    if (!b.bOHP) icons.push_back({1, 2, {{899, 898}}, {130}});
    else if (b.nOHPMode == 2) icons.push_back({1, 2, {{900, 898}}, {132}});
    else icons.push_back({1, 2, {{897, 898}}, {131}});
  }
  const bool wmk = WatermarkShows(b, ctx, m);
  // Watermark and overlay share cell (1, 3). Without the overlay feature only the watermark picks
  // the picture; with it, each overlay state has one picture with and one without the watermark.
  if (!has(&ModelInfo::Overlay)) {
    if (wmk) icons.push_back(b.WmkInfo.bBkGrnd ? Icon{1, 3, {{909, 906}}, {151}} : Icon{1, 3, {{908, 906}}, {152}});
    else icons.push_back({1, 3, {{907, 906}}, {150}});
  } else {
    const bool k2 = ovKind == 2;
    // Kind 0 is read like kind 1 here, although it never counts as creating a form.
    const bool on = ((ovKind == 1 || ovKind == 0) && b.bOverlay) || (k2 && (b.nOverlay_Switch_op == 2 || b.nOverlay_Switch_op == 3));
    Icon i{1, 3, {}, {}};
    if (creating) {
      i.pairs = {wmk ? std::pair{11122, 11123} : std::pair{11116, 11117}};
      i.tips = {wmk ? (k2 ? 242 : 224) : (k2 ? 238 : 221)};
    } else if (on) {
      i.pairs = {wmk ? std::pair{11120, 11121} : std::pair{11114, 11115}};
      // Switch values 2 and 3 share their picture; only the tip tells them apart.
      if (k2 && b.nOverlay_Switch_op == 3) i.tips = {wmk ? 244 : 240};
      else if (k2) i.tips = {wmk ? 243 : 239};
      else i.tips = {wmk ? 225 : 222};
    } else {
      i.pairs = {wmk ? std::pair{11118, 11119} : std::pair{11112, 11113}};
      i.tips = {k2 ? (wmk ? 241 : 237) : (wmk ? 223 : 220)};
    }
    icons.push_back(i);
  }
  {
    // Each row holds image, mask and tip number, and the colour match value is the row index. Both
    // tables need ten rows to agree with the limit of 10 below.
    static constexpr int kColour[10][3] = {{910, 911, 160}, {910, 911, 161}, {922, 923, 162}, {924, 925, 163},
        {918, 919, 164}, {928, 929, 165}, {912, 913, 166}, {920, 921, 167}, {914, 915, 168}, {916, 917, 169}};
    static constexpr int kGrey[10][3] = {{930, 931, 180}, {930, 931, 181}, {940, 941, 182}, {942, 943, 183},
        {938, 939, 184}, {946, 947, 185}, {932, 933, 186}, {930, 931, 187}, {934, 935, 188}, {936, 937, 189}};
    // A value of 10 or more falls back to row 0: 12 gives tip 160 in colour or 180 in grey.
    const int k = b.nColorMatch < 10 ? b.nColorMatch : 0;
    const auto &row = (preview::UsesColourPictures(b) ? kColour : kGrey)[k];
    icons.push_back({2, 0, {{row[0], row[1]}}, {row[2]}});
  }
  const auto *options = ctx ? GetSheetDeviceOptions(ctx) : nullptr;
  // The selections are read in place from OptionCount onwards, so the two structures must keep the
  // same layout from that member on.
  const auto *selections = options ? reinterpret_cast<const DeviceOptionSelections *>(&options->OptionCount) : nullptr;
  // Answers false when there is no context or no option data, which selects the second icon of
  // each choice below.
  const auto option = [&](const char *key, const char *value) {
    return selections && IsDeviceOptionValue(selections, ProcessDeviceOptionList(), key, value);
  };
  if (has(&ModelInfo::UserAuthentication))
    icons.push_back(option("DevUserAuthentication", "DevUserAuthentic_Dis") ? Icon{2, 1, {{948, 949}}, {200}}
                                                                            : Icon{2, 1, {{950, 951}}, {201}});
  if (has(&ModelInfo::AccountTrack))
    icons.push_back(option("DevAccountTrack", "DevAccountTrack_Ena") ? Icon{2, 2, {{954, 955}}, {211}}
                                                                     : Icon{2, 2, {{952, 953}}, {210}});
  return icons;
}

// Holds a loaded picture for one scope. The handle is null when loading fails, and the destructor
// then has nothing to delete.
struct Bitmap {
  HBITMAP h;
  explicit Bitmap(int id) : h(LoadBitmapW(preview::PictureLibrary(), MAKEINTRESOURCEW(id))) {}
  ~Bitmap() {
    if (h) DeleteObject(h);
  }
};

// A pair drawn over what `dc` holds at (x, y): its mask ANDed, its image XORed.
void BlitPair(HDC dc, HDC source, int x, int y, const SIZE &s, int image, int mask) {
  const Bitmap bm(mask), bi(image);
  // Both pictures are needed: the mask alone would leave a blacked-out shape.
  if (!bm.h || !bi.h) return;
  HGDIOBJ old = SelectObject(source, bm.h);
  BitBlt(dc, x, y, s.cx, s.cy, source, 0, 0, SRCAND);
  SelectObject(source, bi.h);
  BitBlt(dc, x, y, s.cx, s.cy, source, 0, 0, SRCINVERT);
  // Must happen before the Bitmap destructors run, since GDI does not delete a bitmap that is
  // still selected into a device context.
  SelectObject(source, old);
}

// Draws the icon's pairs into the cell: at their own size at its top-left corner when the first fits, else
// composed at their own size and scaled down as one picture to fit, centred. The scaling averages the pixels
// each target pixel covers, so the icon's one-pixel label strokes stay readable rather than dropping out.
// Answers the rectangle drawn.
RECT DrawIcon(HDC dc, const RECT &cell, const std::vector<std::pair<int, int>> &pairs) {
  // An empty rectangle at the cell's corner means that nothing was drawn.
  if (pairs.empty()) return {cell.left, cell.top, cell.left, cell.top};
  const SIZE s = preview::PictureSize(pairs.front().first);
  const int cw = cell.right - cell.left, ch = cell.bottom - cell.top;
  if (s.cx <= 0 || s.cy <= 0) return {cell.left, cell.top, cell.left, cell.top};
  if (s.cx <= cw && s.cy <= ch) {
    for (const auto &[image, mask] : pairs) preview::DrawPair(dc, cell.left, cell.top, image, mask);
    return {cell.left, cell.top, cell.left + s.cx, cell.top + s.cy};
  }
  // The smaller ratio keeps the proportions. A 64 x 40 icon in a 48 x 36 cell gets min(0.75, 0.9)
  // = 0.75, so it becomes 48 x 30 and starts 3 pixels below the cell's top.
  const double scale = std::min(static_cast<double>(cw) / s.cx, static_cast<double>(ch) / s.cy);
  const int w = static_cast<int>(s.cx * scale), h = static_cast<int>(s.cy * scale);
  const RECT r{cell.left + (cw - w) / 2, cell.top + (ch - h) / 2, cell.left + (cw - w) / 2 + w, cell.top + (ch - h) / 2 + h};
  HDC source = CreateCompatibleDC(dc);
  HDC composed = CreateCompatibleDC(dc);
  // Made from dc rather than from composed: a new memory context holds a monochrome bitmap, and a
  // bitmap compatible with that would lose the colours.
  HBITMAP whole = CreateCompatibleBitmap(dc, s.cx, s.cy);
  if (source && composed && whole) {
    HGDIOBJ old = SelectObject(composed, whole);
    const RECT all{0, 0, s.cx, s.cy};
    // A new bitmap has undefined pixels, and the AND step keeps what lies beneath. White also
    // matches the panel's background.
    FillRect(composed, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    for (const auto &[image, mask] : pairs) {
      const SIZE own = preview::PictureSize(image);
      BlitPair(composed, source, 0, 0, own, image, mask);
    }
    const int mode = SetStretchBltMode(dc, HALFTONE);
    StretchBlt(dc, r.left, r.top, w, h, composed, 0, 0, s.cx, s.cy, SRCCOPY);
    SetStretchBltMode(dc, mode);
    // Deselected here so that the bitmap can be deleted below.
    SelectObject(composed, old);
  }
  if (whole) DeleteObject(whole);
  if (composed) DeleteDC(composed);
  if (source) DeleteDC(source);
  return r;
}

}  // namespace

// Paints into an off-screen canvas and copies it to the screen once at the end. When a tool tip
// window is given, each icon's region is registered again along the way.
void DrawSettingsIconPanel(HDC dc, const RECT *item, HWND dialog, HWND tooltip) {
  if (!dc || !item) return;
  const SheetContext *ctx = GetSheetContext(dialog);
  const OEMDEV *b = ctx ? GetWorkOEMDev(ctx) : nullptr;
  if (!b) return;
  const int w = item->right - item->left, h = item->bottom - item->top;
  preview::MemoryCanvas canvas(dc, w, h);
  if (!canvas.dc()) return;
  HDC m = canvas.dc();
  FillRect(m, item, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // A margin of 3 pixels on each side surrounds the grid. For a 206 x 126 item at the origin the
  // cells are 40 x 40, and cell (1, 3) runs from (123, 43) to (163, 83). Division remainders stay
  // blank at the right and bottom.
  const int cw = (w - 6) / 5, ch = (h - 6) / 3;
  // Ids follow the position in the list, so an icon's id can change between draws. The removal
  // loop covers ids 1 to 16, and ChooseIcons yields at most ten icons; a longer list would need a
  // larger bound.
  UINT_PTR toolId = 0;
  if (tooltip) {
    // The panel is drawn again on every change: the previous regions go first.
    for (UINT_PTR id = 1; id <= 16; ++id) {
      TOOLINFOW ti{};
      ti.cbSize = sizeof ti;
      // The tool tip control identifies a tool by window and id together, so both must match the
      // values used at registration.
      ti.hwnd = dialog;
      ti.uId = kPanelToolBase + id;
      SendMessageW(tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
  }
  for (const Icon &icon : ChooseIcons(*b, ctx)) {
    const RECT cell{item->left + 3 + icon.column * cw, item->top + 3 + icon.row * ch,
                    item->left + 3 + (icon.column + 1) * cw, item->top + 3 + (icon.row + 1) * ch};
    const RECT drawn = DrawIcon(m, cell, icon.pairs);
    // Each icon its own tool, placed by the frame on the rectangle drawn (in the panel's coordinates).
    if (tooltip)
      SetPreviewAreaTooltip(dialog, tooltip, &drawn, icon.tips.data(), int(icon.tips.size()),
                            kPanelToolBase + ++toolId);
  }
  DrawPreviewFrame(m, item);
  BitBlt(dc, 0, 0, w, h, m, 0, 0, SRCCOPY);
}
