// The preview pane: which pictures each setting draws and where (the paint's picture trace and the blits the
// recording DC keeps), the pane's pixels against ImageMagick's composition of the same bitmaps, the label
// texts, the printer-view record, the icon panel with its tool tips, and the shared page command.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dib_canvas.h"
#include "library_generation_scope.h"
#include "custom_paper_lists.h"
#include "devmode.h"
#include "display_strings.h"
#include "model_texts.h"
#include "oemdev_block.h"
#include "page_frame.h"
#include "page_hints.h"
#include "palette_display.h"
#include "preview.h"
#include "preview_internal.h"
#include "qv/gdi.h"
#include "qv/paths.h"
#include "qv/shell_calls.h"
#include "qv/ui_test.h"
#include "qvtest.h"
#include "sheet_context.h"

namespace fs = std::filesystem;

namespace {

// The image library, the model and a UI-driver sheet whose working block starts as the template.
struct PreviewFixture : ::testing::Test {
  HMODULE pictures = nullptr;
  std::unique_ptr<ModelInfo> model = std::make_unique<ModelInfo>();
  std::unique_ptr<SheetState> state = std::make_unique<SheetState>();
  SheetContext ctx{};
  std::vector<PreviewPictureDraw> trace;

  void SetUp() override {
    pictures = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1R.DLL").string()).c_str());
    ASSERT_NE(pictures, nullptr);
    SetImgResInst(pictures);
    std::memset(state.get(), 0, sizeof(SheetState));
    state->working = &state->workingRecord;
    ctx.lParam = reinterpret_cast<LPARAM>(state.get());
    block() = GetOEMDevTemplate();
    DevModeModel dm{};
    dm.info = model.get();
    SetDevModeModel(dm);
    SetPreviewPictureTrace(&trace);
  }
  void TearDown() override {
    SetPreviewPictureTrace(nullptr);
    SetDevModeModel({});
    SetImgResInst(nullptr);
    FreeLibrary(pictures);
  }
  OEMDEV &block() { return *GetWorkOEMDev(&ctx); }
  PreviewUiState &ui() { return GetSheetUiState(&ctx)->preview; }

  // Ids drawn, in order, within [lo, hi].
  std::vector<int> Drawn(int lo, int hi) const {
    std::vector<int> ids;
    for (const auto &d : trace)
      if (d.id >= lo && d.id <= hi) ids.push_back(d.id);
    return ids;
  }
  const PreviewPictureDraw *Find(int id) const {
    for (const auto &d : trace)
      if (d.id == id) return &d;
    return nullptr;
  }
  std::vector<int> Numbers() const {
    std::vector<int> ids;
    for (const auto &d : trace)
      if ((d.id >= 307 && d.id <= 328) || (d.id >= 491 && d.id <= 528)) ids.push_back(d.id);
    return ids;
  }
};

// The pane is drawn into a 24-bit DIB, as a window's DC would be.
using DibTarget = qvtest::DibCanvas;

constexpr RECT kPane{0, 0, 150, 220};

fs::path PictureFile(int id) {
  return fs::path(QV_PICTURE_DIR) / ("pic_" + std::to_string(id) + ".bmp");
}

int Run(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// One layer of ImageMagick's composition: a pair (mask multiplied, image by difference: AND then XOR for
// black-and-white masks) or a single picture copied or ANDed.
struct Layer {
  int image, mask;  // mask 0: a single picture
  int x, y;
  DWORD rop = SRCCOPY;
};

// Composes the pane from the tiled background and the layers with ImageMagick and compares the region with
// what the pane drew; the number of differing pixels.
long CompareRegion(const fs::path &actual, const std::vector<Layer> &layers, RECT region, const std::string &name) {
  const fs::path dir = qvtest::root() / "preview";
  fs::create_directories(dir);
  std::string cmd = "convert -size 150x220 xc:black \\( -size 146x216 tile:" + PictureFile(204).string() +
                    " \\) -geometry +2+2 -composite";
  for (const Layer &l : layers) {
    const std::string at = " -geometry +" + std::to_string(l.x) + "+" + std::to_string(l.y);
    if (l.mask)
      cmd += " " + PictureFile(l.mask).string() + at + " -compose Multiply -composite " +
             PictureFile(l.image).string() + at + " -compose Difference -composite";
    else if (l.rop == SRCAND)  // a bitwise AND with the picture on white, which ANDs as nothing
      cmd += " \\( -size 150x220 xc:white " + PictureFile(l.image).string() + at +
             " -compose Over -composite \\) -fx '(round(u*255)&round(v*255))/255'";
    else
      cmd += " " + PictureFile(l.image).string() + at + " -compose Over -composite";
  }
  const std::string crop = " -crop " + std::to_string(region.right - region.left) + "x" +
                           std::to_string(region.bottom - region.top) + "+" + std::to_string(region.left) + "+" +
                           std::to_string(region.top) + " +repage";
  const fs::path want = dir / (name + "-want.png"), got = dir / (name + "-got.png"), out = dir / (name + "-ae.txt");
  if (Run(cmd + crop + " " + want.string()) != 0) return -1;
  if (Run("convert " + actual.string() + crop + " " + got.string()) != 0) return -1;
  std::system(("compare -metric AE " + got.string() + " " + want.string() + " null: 2>" + out.string()).c_str());
  FILE *f = std::fopen(out.string().c_str(), "r");
  long ae = -1;
  if (f) {
    if (std::fscanf(f, "%ld", &ae) != 1) ae = -1;
    std::fclose(f);
  }
  return ae;
}

// The calls on the last view's memory canvas, kept before the canvas goes.
std::vector<qv::gdi::RecordedCall> g_calls;
void RecordCanvas(HDC canvas, bool finished) {
  if (!finished) {
    g_calls.clear();
    qv::gdi::record_calls(canvas, true);
  } else {
    g_calls = qv::gdi::recorded_calls(canvas);
  }
}

// Every picture a paint drew reached the canvas as blits at its place and its own size: a pair as its mask
// ANDed and then its image XORed, a single picture with its own raster operation.
void ExpectDrawsAsBlits(const std::vector<PreviewPictureDraw> &draws, std::size_t from) {
  for (std::size_t k = from; k < draws.size(); ++k) {
    const PreviewPictureDraw &d = draws[k];
    const SIZE z = preview::PictureSize(d.id);
    std::vector<long long> rops;
    for (const auto &c : g_calls)
      if (c.name == "BitBlt" && c.args.size() >= 5 && c.args[0] == d.x && c.args[1] == d.y && c.args[2] == z.cx &&
          c.args[3] == z.cy)
        rops.push_back(c.args.back());
    const std::vector<long long> want = d.mask ? std::vector<long long>{SRCAND, SRCINVERT}
                                               : std::vector<long long>{static_cast<long long>(d.rop)};
    // Another picture of the same size may land on the same place (a tile, a page under its frame).
    EXPECT_NE(std::search(rops.begin(), rops.end(), want.begin(), want.end()), rops.end())
        << "picture " << d.id << " at " << d.x << ", " << d.y;
  }
}

// The pictures a paint drew as ImageMagick layers, the background tiles left to the composition's own tile.
std::vector<Layer> LayersOf(const std::vector<PreviewPictureDraw> &draws) {
  std::vector<Layer> layers;
  for (const PreviewPictureDraw &d : draws)
    if (d.id != 204) layers.push_back({d.id, d.mask, d.x, d.y, d.mask ? 0 : d.rop});
  return layers;
}

// The pane between the label band and the copies, inside the frame: pictures only.
constexpr RECT kPictureRegion{4, 30, 146, 200};

// The pane's pictures equal ImageMagick's composition of the traced bitmaps at the traced places.
long CompareWithTrace(const fs::path &png, const std::vector<PreviewPictureDraw> &draws, const std::string &name) {
  return CompareRegion(png, LayersOf(draws), kPictureRegion, name);
}

// Paints the paper view into a 24-bit DIB, checks its blits against the trace and writes it as PNG into the
// test's root (QV_KEEP_FAILED_ROOT keeps it, and the compositions beside it, after a failure).
fs::path Paint(PreviewFixture &f, const std::string &name) {
  const std::size_t from = f.trace.size();
  SetPreviewCanvasHook(&RecordCanvas);
  DibTarget t(150, 220);
  DrawPaperView(t.dc, &kPane, &f.ctx, FALSE);
  SetPreviewCanvasHook(nullptr);
  ExpectDrawsAsBlits(f.trace, from);
  const fs::path file = qvtest::root() / (name + ".png");
  EXPECT_TRUE(qv::gdi::write_png(t.dc, file));
  return file;
}

// ---- The paper view ----

using PaperView = PreviewFixture;

TEST_F(PaperView, PortraitA4SimplexAsBlitsAndPicture) {
  block().nOrientation = 1;
  block().nPaperSize = 9;
  // The blits on the view's memory canvas: the sheet's mask ANDed and its image XORed at the same place, the
  // page copied, the number's pair; every one at its own size.
  SetPreviewCanvasHook(&RecordCanvas);
  DibTarget t(150, 220);
  DrawPaperView(t.dc, &kPane, &ctx, FALSE);
  SetPreviewCanvasHook(nullptr);
  // Inner 2..148 x 2..218: the sheet (97 x 125, shadow 4 right and below) at x = 2 + (146 + 4 - 97) / 2 = 28,
  // y = 2 + 27 + (216 + 4 - 125 - 27) / 2 = 63; the page 65 x 93 centred in the 93 x 121 paper at (42, 77); the
  // "1" centred on the page with its bottom 1 pixel above the page's: (69, 156).
  const PreviewPictureDraw *sheet = Find(213), *page = Find(217), *one = Find(307);
  ASSERT_TRUE(sheet && page && one);
  EXPECT_EQ(sheet->x, 28);
  EXPECT_EQ(sheet->y, 63);
  EXPECT_EQ(page->x, 42);
  EXPECT_EQ(page->y, 77);
  EXPECT_EQ(one->x, 69);
  EXPECT_EQ(one->y, 156);
  EXPECT_EQ(Numbers(), std::vector<int>{307});
  // The recorded blits name place, size and raster operation.
  std::vector<std::vector<long long>> blits;
  for (const auto &c : g_calls)
    if (c.name == "BitBlt") blits.push_back(c.args);
  const auto has = [&](std::vector<long long> want) {
    for (const auto &b : blits)
      if (b[0] == want[0] && b[1] == want[1] && b[2] == want[2] && b[3] == want[3] && b.back() == want[4]) return true;
    return false;
  };
  EXPECT_TRUE(has({28, 63, 97, 125, SRCAND}));
  EXPECT_TRUE(has({28, 63, 97, 125, SRCINVERT}));
  EXPECT_TRUE(has({42, 77, 65, 93, SRCCOPY}));
  EXPECT_TRUE(has({69, 156, 11, 13, SRCAND}));
  EXPECT_TRUE(has({69, 156, 11, 13, SRCINVERT}));

  trace.clear();
  const fs::path png = Paint(*this, "a4-portrait");
  EXPECT_EQ(CompareRegion(png, {{213, 214, 28, 63}, {217, 0, 42, 77}, {307, 308, 69, 156}}, {28, 63, 125, 188},
                          "a4-portrait"),
            0);
}

TEST_F(PaperView, NupNumbersFollowThePageOrder) {
  block().nOrientation = 1;
  block().bNup = 1;
  block().nNup = 2;  // 4-up on a portrait sheet
  block().nPageLayout = 7;
  const fs::path png = Paint(*this, "4up-order7");
  // Top-left, top-right, bottom-left, bottom-right read 3, 1, 4, 2.
  EXPECT_EQ(Numbers(), (std::vector<int>{311, 307, 313, 309}));
  std::vector<Layer> layers{{222, 0, Find(222)->x, Find(222)->y}};
  for (int id : {311, 307, 313, 309}) layers.push_back({id, id + 1, Find(id)->x, Find(id)->y});
  EXPECT_EQ(CompareRegion(png, layers, {42, 77, 107, 170}, "4up-order7"), 0);

  trace.clear();
  block().nPageLayout = 0;  // an order of the 2-up kind
  const fs::path none = Paint(*this, "4up-order0");
  EXPECT_TRUE(Numbers().empty());
  EXPECT_EQ(CompareWithTrace(none, trace, "4up-order0"), 0);
}

TEST_F(PaperView, CombinationTurnedHalfAndBooklet) {
  // TwoRepeatR_L, 2-up reading down, a landscape sheet: the left half shows 2 and 1 upside down at the cell
  // tops, the right half 1 and 2 upright.
  block().nOrientation = 2;
  block().bNup = 1;
  block().nNup = 1;
  block().nPageLayout = 2;
  block().bLayout = 1;
  block().nLayoutMode = 2;
  const fs::path png = Paint(*this, "two-repeat-rl");
  ASSERT_TRUE(Find(215)) << "a landscape sheet";
  EXPECT_EQ(Numbers(), (std::vector<int>{511, 509, 307, 309}));
  const PreviewPictureDraw *turned2 = Find(511), *upright1 = Find(307);
  ASSERT_TRUE(turned2 && upright1);
  EXPECT_LT(turned2->x, upright1->x) << "the turned half is the left one";
  std::vector<Layer> layers;
  const int page = 551 + 18 * 1 + 3 * (4 - 2);  // colour 2-up table, row 4, column 0
  ASSERT_TRUE(Find(page));
  layers.push_back({page, 0, Find(page)->x, Find(page)->y});
  for (int id : {511, 509, 307, 309}) layers.push_back({id, id + 1, Find(id)->x, Find(id)->y});
  const RECT area{Find(page)->x, Find(page)->y, Find(page)->x + 93, Find(page)->y + 65};
  EXPECT_EQ(CompareRegion(png, layers, area, "two-repeat-rl"), 0);

  trace.clear();
  block() = GetOEMDevTemplate();
  block().nDuplex = 3;  // booklet, no N-up: both halves "1"
  const fs::path booklet = Paint(*this, "booklet");
  EXPECT_EQ(Numbers(), (std::vector<int>{307, 307}));
  EXPECT_EQ(CompareWithTrace(booklet, trace, "booklet"), 0);
}

TEST_F(PaperView, HeldOrientationIsDrawnAndTheBlockKept) {
  block().nOrientation = 2;
  ui().holds[kHoldOrientation] = {1, 1};
  const fs::path held = Paint(*this, "held");
  EXPECT_TRUE(Find(213)) << "the held portrait orientation";
  EXPECT_FALSE(Find(215));
  EXPECT_EQ(CompareWithTrace(held, trace, "held"), 0);
  EXPECT_EQ(+block().nOrientation, 2) << "the hold never outlives the paint";
  // A canvas that cannot be made still puts the block back.
  const RECT empty{0, 0, 0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  DrawPaperView(dc, &empty, &ctx, FALSE);
  DeleteDC(dc);
  EXPECT_EQ(+block().nOrientation, 2);
}

// Square paper is portrait in the 2012 build: a landscape square sheet draws the portrait sheet, exactly as
// ImageMagick composes the same bitmaps, and the same pixels as the portrait setting; the 2016 build and
// papers that are not square draw the landscape sheet.
TEST_F(PaperView, SquarePaperDrawsThePortraitSheetInThe2012Build) {
  struct Case {
    const char *name;
    SHORT paper, userWidth, userLength, width, length;
    bool square;
  };
  const Case cases[] = {
      {"user 210 x 210", 256, 2100, 2100, 4961, 4961, true},
      {"user 210 x 297 with equal device sizes", 256, 2100, 2970, 4961, 4961, true},
      {"standard paper with equal sizes", 9, 0, 0, 4961, 4961, true},
      {"user 210 x 297", 256, 2100, 2970, 4961, 7016, false},
  };
  for (ModelGeneration g : qvtest::kBothGenerations) {
    qvtest::LibraryGenerationScope scope(g);
    for (const Case &c : cases) {
      const std::string name = std::string("square-") + qvtest::GenerationName(g) + "-" + std::to_string(&c - cases);
      SCOPED_TRACE(std::string(qvtest::GenerationName(g)) + " " + c.name);
      block() = GetOEMDevTemplate();
      block().nPaperSize = c.paper;
      block().sizInUserDefPaperMM.cx = c.userWidth, block().sizInUserDefPaperMM.cy = c.userLength;
      block().sizPaper.cx = c.width, block().sizPaper.cy = c.length;
      block().nOrientation = 2;
      trace.clear();
      const fs::path landscape = Paint(*this, name);
      const bool portrait = g == ModelGeneration::k2012 && c.square;
      EXPECT_EQ(Find(213) != nullptr, portrait) << "the portrait sheet";
      EXPECT_EQ(Find(215) != nullptr, !portrait) << "the landscape sheet";
      // Below the label band, whose user-size line reaches down to y 45.
      EXPECT_EQ(CompareRegion(landscape, LayersOf(trace), {4, 48, 146, 200}, name), 0);
      EXPECT_EQ(+block().nOrientation, 2);
      // The same paper in portrait: the 2012 square paints the same pixels either way.
      block().nOrientation = 1;
      trace.clear();
      const fs::path upright = Paint(*this, name + "-portrait");
      const fs::path ae = qvtest::root() / (name + "-same.txt");
      std::system(("compare -metric AE " + landscape.string() + " " + upright.string() + " null: 2>" + ae.string()).c_str());
      long differing = -1;
      if (FILE *f = std::fopen(ae.string().c_str(), "r")) {
        if (std::fscanf(f, "%ld", &differing) != 1) differing = -1;
        std::fclose(f);
      }
      if (portrait) {
        EXPECT_EQ(differing, 0);
      } else {
        EXPECT_GT(differing, 0);
      }
    }
  }
}

TEST_F(PaperView, GreyWatermarkMarks) {
  block().bWmk = 1;
  block().nColorMode = 1;
  block().WmkInfo.crColor = RGB(255, 0, 0);
  block().WmkInfo.bBkGrnd = 0;
  SetPreviewCanvasHook(&RecordCanvas);
  DibTarget t(150, 220);
  DrawPaperView(t.dc, &kPane, &ctx, FALSE);
  SetPreviewCanvasHook(nullptr);
  bool grey = false;
  int stars = 0;
  for (const auto &c : g_calls) {
    if (c.name == "SetTextColor" && !c.args.empty() && c.args[0] == RGB(76, 76, 76)) grey = true;
    if (c.name == "ExtTextOutW" && c.text == u"********") ++stars;
  }
  EXPECT_TRUE(grey) << "30 * 255 / 100 in every component";
  EXPECT_EQ(stars, 1);
  // And on the pane: the marks' pixels are that grey, none is red.
  int greyPixels = 0, redPixels = 0;
  for (int y = 0; y < 220; ++y)
    for (int x = 0; x < 150; ++x) {
      const COLORREF c = GetPixel(t.dc, x, y);
      greyPixels += c == RGB(76, 76, 76);
      redPixels += GetRValue(c) > 2 * GetGValue(c) + 20;
    }
  EXPECT_GT(greyPixels, 0);
  EXPECT_EQ(redPixels, 0);
}

TEST_F(PaperView, NoHolesOnFourEdgeModelsAndUnknownValuesDrawNothing) {
  block().bPunch = 1;
  block().nPunchNum = 1;
  block().nBinding = 15;
  const fs::path punched = Paint(*this, "punch");
  EXPECT_FALSE(Drawn(10008, 10031).empty()) << "holes on a model without four binding edges";
  EXPECT_EQ(CompareWithTrace(punched, trace, "punch"), 0);
  trace.clear();
  model->BindingEdge = 1;
  block().nBinding = 0;
  const fs::path edge = Paint(*this, "punch-edge");
  EXPECT_TRUE(Drawn(10008, 10031).empty());
  EXPECT_EQ(CompareWithTrace(edge, trace, "punch-edge"), 0);
  // Values from outside select no picture: no page, no numbers, never an index past a table.
  trace.clear();
  block() = GetOEMDevTemplate();
  block().bNup = 1;
  block().nNup = 200;
  block().nColorMode = 9;
  block().nSelectTwoColors = 200;
  block().nDuplex = 2;
  block().nBinding = 200;
  Paint(*this, "unknown");
  EXPECT_TRUE(Numbers().empty());
  EXPECT_TRUE(Drawn(217, 294).empty());
  block().nOrientation = 7;
  trace.clear();
  Paint(*this, "no-sheet");
  EXPECT_TRUE(Drawn(213, 216).empty());
}

// ---- The printer view and its record ----

std::vector<std::pair<RECT, PrinterViewInfo>> g_printerViews;
POINT g_printerViewOrigin{};
BOOL WINAPI RecordPrinterView(HDC dc, const RECT *r, PrinterViewInfo *info) {
  g_printerViews.push_back({*r, *info});
  GetViewportOrgEx(dc, &g_printerViewOrigin);
  return TRUE;
}

TEST_F(PaperView, PrinterPagesDrawThePrinterView) {
  g_printerViews.clear();
  DibTarget t(150, 220);
  PaintPreviewPane(102, nullptr, t.dc, &kPane, &ctx, 0);
  EXPECT_TRUE(g_printerViews.empty()) << "unbound: no printer view";
  SetDrawPrinterView(&RecordPrinterView);
  PaintPreviewPane(102, nullptr, t.dc, &kPane, &ctx, 0);
  PaintPreviewPane(107, nullptr, t.dc, &kPane, &ctx, 0);
  ui().bPrinterView = 1;
  PaintPreviewPane(100, nullptr, t.dc, &kPane, &ctx, 0);
  SetDrawPrinterView(nullptr);
  ASSERT_EQ(g_printerViews.size(), 3u);
  EXPECT_EQ(g_printerViews[0].first.left, 2);
  EXPECT_EQ(g_printerViews[0].first.bottom, 218);
  EXPECT_EQ(g_printerViews[0].second.bSettings, 0);
  EXPECT_EQ(g_printerViews[1].second.bSettings, 0);
  EXPECT_EQ(g_printerViews[2].second.bSettings, 1);
  EXPECT_TRUE(Drawn(213, 216).empty()) << "no paper view drawn";

  // A printer picture larger than the pane scrolls: it is drawn shifted by the preview control's scroll
  // positions, and the DC's origin is put back afterwards.
  HWND dialog = CreateWindowExW(0, u"#32770", u"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
  HWND scroll = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0, 0, 150, 220,
                                dialog, reinterpret_cast<HMENU>(1104), nullptr, nullptr);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 300, 100, 0, 0};
  si.nPos = 40;
  SetScrollInfo(scroll, SB_VERT, &si, FALSE);
  si.nPos = 25;
  SetScrollInfo(scroll, SB_HORZ, &si, FALSE);
  SetDrawPrinterView(&RecordPrinterView);
  PaintPreviewPane(107, dialog, t.dc, &kPane, &ctx, 0);
  SetDrawPrinterView(nullptr);
  EXPECT_EQ(g_printerViewOrigin.x, -25);
  EXPECT_EQ(g_printerViewOrigin.y, -40);
  POINT after{1, 1};
  GetViewportOrgEx(t.dc, &after);
  EXPECT_EQ(after.x, 0);
  EXPECT_EQ(after.y, 0);
  DestroyWindow(dialog);
}

TEST_F(PaperView, PrinterViewRecordBytes) {
  block().nOutBin = 273;
  block().bFolding = 0;
  block().nFoldingMode = 3;
  PrinterViewInfo info{};
  FillPrinterViewInfo(1, &ctx, &info);
  const auto *bytes = reinterpret_cast<const BYTE *>(&info);
  for (int at = 49; at < 97; at += 4) EXPECT_EQ(bytes[at], at == 69 ? 1 : 0) << at;
  for (int at = 109; at < 125; at += 4) EXPECT_EQ(bytes[at], 0) << "folding off: " << at;
  EXPECT_EQ(+info.bSettings, 1);
  EXPECT_TRUE(info.deviceOptionState == GetSheetDeviceOptions(&ctx));
  // A hold wins; with folding on the mode's flag is set.
  ui().holds[kHoldFoldingOn] = {1, 1};
  ui().holds[kHoldOutBin] = {1, 258};
  PrinterViewInfo held{};
  FillPrinterViewInfo(1, &ctx, &held);
  EXPECT_EQ(+held.abOutBin[0], 1);
  EXPECT_EQ(+held.abOutBin[5], 0);
  EXPECT_EQ(+held.abFoldingMode[0], 1);
  EXPECT_EQ(+held.bFolding, 1);
  // The printer pages get the flag and the two pointers only.
  PrinterViewInfo printer{};
  FillPrinterViewInfo(0, &ctx, &printer);
  PrinterViewInfo expect{};
  expect.deviceOptionTable = printer.deviceOptionTable;
  expect.deviceOptionState = GetSheetDeviceOptions(&ctx);
  EXPECT_EQ(std::memcmp(&printer, &expect, sizeof expect), 0);
}

// The tray's name goes into the record in the ANSI code page: whole characters only, at most 31 bytes and the
// terminator, whatever the name holds.
TEST_F(PaperView, PrinterViewTrayNameIsAnsi) {
  const std::u16string names[] = {u"Tray 1", u"Fach \u00e4\u00f6\u00fc", std::u16string(31, u'x'),
                                  std::u16string(30, u'x') + u"\u00e9"};
  for (const std::u16string &name : names) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    TrayItem trays[2]{};
    trays[0].head.nValue = 4;
    std::strcpy(trays[0].head.szKey, "Tray1");
    std::copy(name.begin(), name.end(), trays[0].szText);
    model->pInTray = trays;
    block().nDefaultSource = 4;
    PrinterViewInfo info{};
    FillPrinterViewInfo(1, &ctx, &info);
    model->pInTray = nullptr;
    const size_t n = strnlen(info.szInTray, sizeof info.szInTray);
    ASSERT_LT(n, sizeof info.szInTray) << "terminated";
    char full[256] = {};
    const int all = WideCharToMultiByte(CP_ACP, 0, name.c_str(), int(name.size()), full, sizeof full, nullptr, nullptr);
    EXPECT_EQ(std::string(info.szInTray, n), std::string(full, n)) << "a prefix of the name's ANSI form";
    if (all <= 31) {
      EXPECT_EQ(int(n), all) << "a name that fits is whole";
    }
    WCHAR back[64] = {};
    const int chars = MultiByteToWideChar(CP_ACP, 0, info.szInTray, int(n), back, 64);
    EXPECT_EQ(std::u16string(back, size_t(chars)), name.substr(0, size_t(chars))) << "no character cut in two";
  }
}

TEST_F(PaperView, QualityPictures) {
  struct Case {
    BYTE mode, match;
    int image;
  } cases[] = {{1, 7, 371}, {1, 0, 371}, {0, 1, 395}, {0, 7, 385}, {2, 2, 387}, {0, 200, 369}, {1, 6, 375}};
  for (const Case &c : cases) {
    block().nColorMode = c.mode;
    block().nColorMatch = c.match;
    trace.clear();
    DibTarget t(150, 220);
    DrawQualityView(t.dc, &kPane, &ctx, FALSE);
    EXPECT_FALSE(Drawn(c.image, c.image).empty()) << int(c.mode) << "/" << int(c.match);
  }
}

// ---- The label ----

TEST(PaperLabel, FixedPointNumbers) {
  struct Case {
    LONG v, d;
    const char16_t *text;
  } cases[] = {{8270, 1000, u"8.27"}, {8270, 1, u"8270"}, {2100, 10, u"210"}, {2105, 10, u"210.5"},
               {8500, 1000, u"8.5"}, {11000, 1000, u"11"}, {3938, 1000, u"3.938"}, {5, 100, u"0.05"}};
  for (const Case &c : cases) {
    WCHAR t[64];
    FormatFixedPoint(c.v, c.d, t);
    EXPECT_EQ(std::u16string(t), c.text) << c.v << "/" << c.d;
  }
  // At the range's minimum a server paper is taken upward: 1000 tenths of mm on an MFP model.
  EXPECT_EQ(HeldPaperInches(1000, 0, true, 1000, 4320, true), 3938);
  EXPECT_EQ(HeldPaperInches(4320, 0, true, 1000, 4320, true), 17007);
  EXPECT_EQ(HeldPaperInches(1000, 0, false, 1000, 4320, true), 3937) << "custom papers are never at a limit";
}

TEST(PaperLabel, EllipsisFit) {
  HDC dc = CreateCompatibleDC(nullptr);
  WCHAR empty[8] = u"";
  FitTextWithEllipsis(dc, empty, 0, 0, 100);
  EXPECT_EQ(std::u16string(empty), u"...") << "an empty text: the ellipsis alone";
  WCHAR text[64] = u"A very long paper name indeed";
  SIZE s{};
  GetTextExtentPoint32W(dc, text, lstrlenW(text), &s);
  const int available = s.cx / 2;
  FitTextWithEllipsis(dc, text, lstrlenW(text), s.cx, available);
  std::u16string cut = text;
  ASSERT_GE(cut.size(), 3u);
  EXPECT_EQ(cut.substr(cut.size() - 3), u"...");
  EXPECT_GT(cut.size(), 3u) << "half the width holds some of the name";
  // The cut name and its ellipsis fit the room given.
  GetTextExtentPoint32W(dc, text, lstrlenW(text), &s);
  EXPECT_LE(s.cx, available);
  DeleteDC(dc);
}

qv::stores::PaperListRow g_rows[1];
const qv::stores::PaperListRow *OneRowList(const SheetContext *, int, int *count) {
  *count = 1;
  return g_rows;
}

using Label = PreviewFixture;

std::vector<std::u16string> LabelTexts(PreviewFixture &f, LONG right = 400) {
  HDC dc = CreateCompatibleDC(nullptr);
  qv::gdi::record_calls(dc, true);
  LOGFONTW lf{};
  lf.lfHeight = -12;
  const RECT inner{2, 2, right, 218};
  FormatPaperLabel(dc, &inner, &f.ctx, &lf, FALSE);
  std::vector<std::u16string> texts;
  for (const auto &c : qv::gdi::recorded_calls(dc))
    if (c.name == "ExtTextOutW") texts.push_back(c.text);
  DeleteDC(dc);
  return texts;
}

TEST_F(Label, SizesNamesAndCopies) {
  auto papers = std::make_unique<PaperSizeItem[]>(3);
  std::memset(papers.get(), 0, 3 * sizeof(PaperSizeItem));
  papers[0].head.nValue = 9;
  lstrcpynW(papers[0].szText, u"A4 (210 x 297 mm)", 48);
  lstrcpynW(papers[0].szText2, u"A4", 48);
  papers[0].nWidth = 2100;
  papers[0].nLength = 2970;
  papers[1].head.nValue = 256;
  lstrcpynW(papers[1].szText, u"User Defined", 48);
  lstrcpynW(papers[1].szText2, u"Custom Size", 48);
  model->pPaperSize = papers.get();
  std::memset(g_rows, 0, sizeof g_rows);
  SetSheetPaperLists(&OneRowList);
  block().nPaperSize = 9;
  block().nOutPaperSize = 356;
  block().nCopies = 3;
  EXPECT_EQ(LabelTexts(*this), (std::vector<std::u16string>{u"A4", u"A4", u"x3"}));

  block().nPaperSize = 256;
  block().byUnitInUserDefPaper = 0;
  block().sizInUserDefPaperMM = {2105, 2970};
  block().nCopies = 1;
  EXPECT_EQ(LabelTexts(*this)[0], u"Custom Size (210.5x297mm)");

  lstrcpynW(papers[0].szText2, u"A name far wider than the pane can show", 48);
  block().nPaperSize = 9;
  const std::u16string cut = LabelTexts(*this, 148)[0];
  ASSERT_GE(cut.size(), 3u);
  EXPECT_EQ(cut.substr(cut.size() - 3), u"...");
  EXPECT_LT(cut.size(), 40u);
  SetSheetPaperLists(nullptr);
  model->pPaperSize = nullptr;
}

// Without a list function set, the label reads the sheet's own paper lists (the ones its first page built): a
// custom paper's name and size come from the input list; 358 shows the mapped paper's name with the document
// paper's length by twice its width.
TEST_F(Label, HeldPapersFromTheSheetsListsAndTheMappedSize) {
  auto papers = std::make_unique<PaperSizeItem[]>(3);
  std::memset(papers.get(), 0, 3 * sizeof(PaperSizeItem));
  papers[0].head.nValue = 256;
  lstrcpynW(papers[0].szText, u"User Defined", 48);
  lstrcpynW(papers[0].szText2, u"Custom Size", 48);
  model->pPaperSize = papers.get();
  auto outPapers = std::make_unique<OutPaperSizeItem[]>(2);
  std::memset(outPapers.get(), 0, 2 * sizeof(OutPaperSizeItem));
  model->pOutPaperSize = outPapers.get();
  qv::stores::PaperListRow rows[2]{};
  rows[0].value = 0x1001;
  lstrcpynW(rows[0].name, u"Letterhead", 48);
  rows[0].width = 2000;
  rows[0].length = 2800;
  rows[1] = rows[0];
  SheetUiState &state = *GetSheetUiState(&ctx);
  state.customPaperList = rows;
  state.nCustomPapers = 1;
  state.outCustomPaperList = rows + 1;
  state.nOutCustomPapers = 1;
  block().nPaperSize = 0x1001;
  block().nOutPaperSize = 356;
  ASSERT_FALSE(LabelTexts(*this).empty());
  EXPECT_EQ(LabelTexts(*this)[0].find(u"Letterhead"), std::u16string::npos) << "the lists are not built yet";
  state.bPaperTablesBuilt = 1;
  EXPECT_EQ(LabelTexts(*this)[0], u"Letterhead (200x280mm)");

  // A server paper in inches on an MFP model: at the range's minimum width taken upward (1000 tenths of mm
  // give 3.938 inches, not the nearest 3.937), at its maximum length truncated, the fine size otherwise.
  model->bMfpFigure = 1;
  model->nUserPaperMinWidth = 1000;
  model->nUserPaperMaxWidth = 3000;
  model->nUserPaperMinLength = 1000;
  model->nUserPaperMaxLength = 4320;
  rows[0].value = 512;
  lstrcpynW(rows[0].name, u"Server Paper", 48);
  rows[0].in_inches = 1;
  rows[0].width = 1000;
  rows[0].width_um = 100000;
  rows[0].length = 4320;
  rows[0].length_um = 432000;
  block().nPaperSize = 512;
  EXPECT_EQ(LabelTexts(*this)[0], u"Server Paper (3.938x17.007\")");
  rows[0].width = 2159;
  rows[0].width_um = 215900;
  EXPECT_EQ(LabelTexts(*this)[0], u"Server Paper (8.5x17.007\")");
  model->bMfpFigure = 0;
  model->nUserPaperMinWidth = model->nUserPaperMaxWidth = model->nUserPaperMinLength = model->nUserPaperMaxLength = 0;
  rows[0] = rows[1];

  // 358 on the user-defined paper: the input size turned and doubled.
  block().nPaperSize = 256;
  block().byUnitInUserDefPaper = 0;
  block().byUnitOutUserDefPaper = 0;
  block().sizInUserDefPaperMM = {1480, 2100};
  block().nOutPaperSize = 358;
  SIZE mapped{};
  EXPECT_TRUE(GetMappedOutPaperSize(model.get(), &block(), &mapped));
  EXPECT_EQ(mapped.cx, 2100);
  EXPECT_EQ(mapped.cy, 2960);
  EXPECT_EQ(LabelTexts(*this)[1], u"Custom Size (210x296mm)");
  // A model paper the table lacks has no mapped size.
  block().nPaperSize = 9;
  EXPECT_FALSE(GetMappedOutPaperSize(model.get(), &block(), &mapped));
  state = SheetUiState{};
  model->pPaperSize = nullptr;
  model->pOutPaperSize = nullptr;
}

// ---- The icon panel ----

using Panel = PreviewFixture;

std::vector<std::u16string> g_tips;
BOOL TipText(int n, WCHAR *text, int capacity) {
  const std::string s = "tip " + std::to_string(n);
  int i = 0;
  for (; i < capacity - 1 && i < static_cast<int>(s.size()); ++i) text[i] = static_cast<WCHAR>(s[i]);
  text[i] = 0;
  return TRUE;
}

struct PanelDialog {
  HWND dialog = CreateWindowExW(0, u"#32770", u"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  HWND control = nullptr;
  HWND tooltip = nullptr;
  PanelDialog(SheetContext *ctx, int w, int h) {
    InitCommonControls();
    tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, dialog, nullptr, nullptr, nullptr);
    control = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 10, 20, w, h, dialog,
                              reinterpret_cast<HMENU>(kIdIconPanel), nullptr, nullptr);
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
  }
  ~PanelDialog() {
    DestroyWindow(tooltip);
    DestroyWindow(dialog);
  }
  struct Tool {
    RECT rect;
    std::u16string text;
    UINT_PTR id;
  };
  std::vector<Tool> tools() {
    std::vector<Tool> out;
    const int n = static_cast<int>(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      WCHAR text[512] = {};
      TOOLINFOW ti{};
      ti.cbSize = sizeof ti;
      ti.lpszText = text;
      SendMessageW(tooltip, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&ti));
      out.push_back({ti.rect, text, ti.uId});
    }
    return out;
  }
};

TEST_F(Panel, PlainModelDrawsCoversWatermarkAndColour) {
  SetViewTipText(&TipText);
  PanelDialog d(&ctx, 220, 120);
  DibTarget t(220, 120);
  const RECT item{0, 0, 220, 120};
  DrawSettingsIconPanel(t.dc, &item, d.dialog, d.tooltip);
  EXPECT_EQ(Drawn(800, 960), (std::vector<int>{871, 907, 910}));
  const auto tools = d.tools();
  ASSERT_EQ(tools.size(), 3u);
  EXPECT_EQ(tools[0].text, u"tip 103\r\ntip 108");
  // The tool covers the icon as drawn, in dialog coordinates: cell (1, 0) of (220 - 6) / 5 x (120 - 6) / 3.
  EXPECT_EQ(tools[0].rect.left, 10 + 3);
  EXPECT_EQ(tools[0].rect.top, 20 + 3 + 38);
  EXPECT_EQ(tools[0].rect.right - tools[0].rect.left, 39);

  trace.clear();
  block().bBackCover = 1;
  block().nBackCoverMode = 2;
  DrawSettingsIconPanel(t.dc, &item, d.dialog, d.tooltip);
  EXPECT_EQ(Drawn(860, 880), (std::vector<int>{869, 873}));
  EXPECT_EQ(d.tools()[0].text, u"tip 103\r\ntip 111");
  SetViewTipText(nullptr);
}

TEST_F(Panel, SmallPanelScalesAndItsTipCoversTheScaledIcon) {
  PanelDialog d(&ctx, 106, 56);
  DibTarget t(106, 56);
  const RECT item{0, 0, 106, 56};  // cells of 20 x 16: a 39 x 34 icon at 16 / 34
  DrawSettingsIconPanel(t.dc, &item, d.dialog, d.tooltip);
  const auto tools = d.tools();
  ASSERT_FALSE(tools.empty());
  const RECT r = tools[0].rect;
  const int w = static_cast<int>(39 * (16.0 / 34)), h = static_cast<int>(34 * (16.0 / 34));
  EXPECT_EQ(r.right - r.left, w);
  EXPECT_EQ(r.bottom - r.top, h);
  EXPECT_EQ(r.left - 10, 3 + (20 - w) / 2);
  EXPECT_EQ(r.top - 20, 3 + 16 + (16 - h) / 2);

  // As the user meets it: the pointer on the scaled icon shows the covers' tip at once, beside it in the same cell
  // nothing.
  SetViewTipText(&TipText);
  DrawSettingsIconPanel(t.dc, &item, d.dialog, d.tooltip);
  SetViewTipText(nullptr);
  ShowWindow(d.dialog, SW_SHOW);
  SendMessageW(d.dialog, WM_MOUSEMOVE, 0, MAKELPARAM(r.left + 1, r.bottom - 1));
  ASSERT_TRUE(IsWindowVisible(d.tooltip));
  EXPECT_EQ(qv::ui_test::text(d.tooltip), u"tip 103\r\ntip 108");
  SendMessageW(d.dialog, WM_MOUSEMOVE, 0, MAKELPARAM(r.left - 1, r.top + 1));
  EXPECT_FALSE(IsWindowVisible(d.tooltip)) << "the cell's margin beside the scaled icon has no tip";
}

// The page templates' panel (108 x 54 dialog units, 162 x 88 pixels) has cells of 31 x 27, too small for the
// 39 x 34 icons: each scaled icon is the area average of its pixels, as ImageMagick's -scale makes it, so
// the short name along its top stays readable. (Dropping rows and columns instead loses whole strokes.)
TEST_F(Panel, AScaledIconIsTheAverageOfItsPixels) {
  PanelDialog d(&ctx, 162, 88);
  DibTarget t(162, 88);
  const RECT item{0, 0, 162, 88};
  DrawSettingsIconPanel(t.dc, &item, d.dialog, d.tooltip);
  const auto tools = d.tools();
  ASSERT_EQ(tools.size(), 3u);  // covers, watermark, colour
  const int icons[3] = {871, 907, 910}, masks[3] = {872, 906, 911};
  const fs::path dir = qvtest::root() / "scaled_icon_panel";
  fs::create_directories(dir);
  const fs::path panel = dir / "panel.png";
  ASSERT_TRUE(qv::gdi::write_png(t.dc, panel));
  for (int k = 0; k < 3; ++k) {
    const RECT r = tools[size_t(k)].rect;
    const int w = r.right - r.left, h = r.bottom - r.top;
    EXPECT_LT(w, 39);
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const fs::path want = dir / ("want" + std::to_string(k) + ".png"), got = dir / ("got" + std::to_string(k) + ".png"),
                   out = dir / ("ae" + std::to_string(k) + ".txt");
    // The pair on the white panel (mask multiplied, image by difference), then scaled.
    ASSERT_EQ(::Run("convert -size 39x34 xc:white " + PictureFile(masks[k]).string() + " -compose Multiply -composite " +
                    PictureFile(icons[k]).string() + " -compose Difference -composite -scale " + size + "! " +
                    want.string()), 0);
    ASSERT_EQ(::Run("convert " + panel.string() + " -crop " + size + "+" + std::to_string(r.left - 10) + "+" +
                  std::to_string(r.top - 20) + " +repage " + got.string()), 0);
    std::system(("compare -metric AE -fuzz 5% " + got.string() + " " + want.string() + " null: 2>" + out.string()).c_str());
    long ae = -1;
    if (FILE *f = std::fopen(out.string().c_str(), "r")) {
      if (std::fscanf(f, "%ld", &ae) != 1) ae = -1;
      std::fclose(f);
    }
    EXPECT_GE(ae, 0) << icons[k];
    EXPECT_LE(ae, w * h / 50) << icons[k] << ": pixels far from the average";
  }
}

// The watermark tips 151 and 152 are the model's formats: filled with the title only when the format asks for
// one text, shown as they stand otherwise; the model's escapes break lines, the title's own text stays as typed.
const char16_t *g_watermarkFormat = u"";
BOOL WatermarkTip(int n, WCHAR *text, int capacity) {
  if (n == 151 || n == 152) {
    lstrcpynW(text, g_watermarkFormat, capacity);
    return TRUE;
  }
  return TipText(n, text, capacity);
}

TEST_F(Panel, WatermarkTipsFillTheModelsFormatOnlyWhenItFits) {
  struct Case {
    const char16_t *format, *title, *tip;
  } cases[] = {
      {u"Watermark: %s", u"Confidential", u"Watermark: Confidential"},
      {u"Watermark:\\n%s", u"Draft", u"Watermark: \nDraft"},
      {u"Watermark: %d", u"Draft", u"Watermark: %d"},         // an integer directive for a text: refused
      {u"%s %s", u"Draft", u"%s %s"},                          // more directives than texts
      {u"Watermark: %n%s", u"Draft", u"Watermark: %n%s"},      // %n never runs
      {u"[%s]", u"100%s \\n", u"[100%s \\n]"},             // the title is not a format nor escaped
      {u"No title", u"Draft", u"No title"},
  };
  SetViewTipText(&WatermarkTip);
  PanelDialog d(&ctx, 220, 120);
  DibTarget t(220, 120);
  const RECT item{0, 0, 220, 120};
  block().bWmk = 1;
  for (const Case &c : cases) {
    g_watermarkFormat = c.format;
    lstrcpynW(block().WmkInfo.szWmkTitle, c.title, 32);
    for (BYTE background : {0, 1}) {
      block().WmkInfo.bBkGrnd = background;
      DrawSettingsIconPanel(t.dc, &item, d.dialog, d.tooltip);
      const auto tools = d.tools();
      ASSERT_EQ(tools.size(), 3u);
      EXPECT_EQ(tools[1].text, c.tip) << std::string(c.format, c.format + 8) << " background " << int(background);
    }
  }
  SetViewTipText(nullptr);
}

// Each icon is a tool of its own under the panel's ids, and a redraw replaces the panel's tools, never the
// page's other tips.
TEST_F(Panel, EachIconIsItsOwnToolAndARedrawReplacesThem) {
  SetViewTipText(&TipText);
  PanelDialog d(&ctx, 220, 120);
  TOOLINFOW other{};
  other.cbSize = sizeof other;
  other.uFlags = TTF_SUBCLASS;
  other.hwnd = d.dialog;
  other.rect = {0, 0, 5, 5};
  other.lpszText = const_cast<LPWSTR>(u"the page's own tip");
  SendMessageW(d.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&other));
  DibTarget t(220, 120);
  const RECT item{0, 0, 220, 120};
  DrawSettingsIconPanel(t.dc, &item, d.dialog, d.tooltip);
  DrawSettingsIconPanel(t.dc, &item, d.dialog, d.tooltip);
  std::vector<UINT_PTR> ids;
  std::vector<std::u16string> texts;
  for (const auto &tool : d.tools()) {
    ids.push_back(tool.id);
    texts.push_back(tool.text);
  }
  SetViewTipText(nullptr);
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"the page's own tip", u"tip 103\r\ntip 108", u"tip 150", u"tip 160"}));
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids[0], 0u);
  EXPECT_EQ(ids[1], UINT_PTR(0x1123'0001));
  EXPECT_EQ(ids[2], UINT_PTR(0x1123'0002));
  EXPECT_EQ(ids[3], UINT_PTR(0x1123'0003));
}

// ---- The page command ----

TEST(PageCommand, PrinterAddressesOpenOnlyAsHosts) {
  struct Case {
    const char *address;
    const char16_t *url;  // null: opens nothing
  } cases[] = {
      {"fe80::1%3", u"http://[fe80::1]/"}, {"192.0.2.7", u"http://192.0.2.7/"}, {"printer-1.example", u"http://printer-1.example/"},
      {"::1", u"http://[::1]/"},           {"host/path", nullptr},              {"user@host", nullptr},
      {"host?x", nullptr},                 {"host#x", nullptr},                 {"ho st", nullptr},
      {"\"host\"", nullptr},               {"host\x01", nullptr},               {"", nullptr},
      {"fe80::1%eth0", u"http://[fe80::1]/"}, {"fe80::1%3/x", nullptr},      {"fe80::1%", nullptr},
      {"fe80::zz", nullptr},                  {"1:2", nullptr},              {"256.1.1.1", nullptr},
      {"host:8080", nullptr},                 {"-bad.example", nullptr},     {"a..b", nullptr},
  };
  for (const Case &c : cases) {
    WCHAR url[96];
    const bool ok = PrinterPageUrl(c.address, url, 96);
    EXPECT_EQ(ok, c.url != nullptr) << c.address;
    if (ok && c.url) {
      EXPECT_EQ(std::u16string(url), c.url) << c.address;
    }
  }
}

using Command = PreviewFixture;

DisplayStringRow Row(LONG id, const char16_t *text, const char *key) {
  DisplayStringRow r{};
  r.anControlId[0] = id;
  lstrcpynW(r.szText, text, kDisplayStringChars);
  std::strncpy(r.szKey, key, 31);
  return r;
}

TEST_F(Command, ToggleCaptionAddressAndScrolling) {
  qv::ui_test::reset();
  qv::shell::clear_recorded_calls();
  const DisplayStringRow rows[] = {Row(1130, u"Printer", "ViewPrinter"), Row(1130, u"Paper", "ViewPaper"),
                                   Row(1130, u"Quality", "ViewQuality"), DisplayStringRow{}};
  SetCommonDisplayStrings(rows);
  HWND dialog = CreateWindowExW(0, u"#32770", u"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&ctx));
  HWND toggle = CreateWindowExW(0, u"BUTTON", u"", WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, dialog,
                                reinterpret_cast<HMENU>(kIdViewToggle), nullptr, nullptr);
  HWND preview = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 30, 100, 100, dialog,
                                 reinterpret_cast<HMENU>(1236), nullptr, nullptr);
  std::strcpy(GetSheetUiState(&ctx)->szPrinterHost, "fe80::1%3");
  GetSheetUiState(&ctx)->bPrinterHostFetched = 1;
  HandleCommonPageCommand(105, dialog, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&ctx));
  EXPECT_EQ(+ui().nSubclassed, 1);
  HandleCommonPageCommand(105, dialog, WM_COMMAND, MAKEWPARAM(kIdViewToggle, 0), 0);
  EXPECT_EQ(+ui().bPrinterView, 1);
  EXPECT_EQ(qv::ui_test::text(toggle), u"Quality") << "the button names the view a click shows";
  HandleCommonPageCommand(105, dialog, WM_COMMAND, MAKEWPARAM(kIdViewToggle, 0), 0);
  EXPECT_EQ(qv::ui_test::text(toggle), u"Printer");
  // Another page activated after the flag changed shows the matching caption.
  ui().bPrinterView = 1;
  NMHDR nm{dialog, 0, static_cast<UINT>(PSN_SETACTIVE)};
  HandleCommonPageCommand(100, dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
  EXPECT_EQ(qv::ui_test::text(toggle), u"Paper");

  HandleCommonPageCommand(105, dialog, WM_COMMAND, MAKEWPARAM(kIdPrinterInfo, 0), 0);
  std::strcpy(GetSheetUiState(&ctx)->szPrinterHost, "host/evil");
  HandleCommonPageCommand(105, dialog, WM_COMMAND, MAKEWPARAM(kIdPrinterInfo, 0), 0);
  const auto calls = qv::shell::recorded_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].file, u"http://[fe80::1]/");

  // SB_LINEDOWN at the largest position neither moves nor repaints.
  EnableWindow(preview, TRUE);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 100, 20, 80, 0};
  SetScrollInfo(preview, SB_VERT, &si, FALSE);
  ValidateRect(preview, nullptr);
  SendMessageW(preview, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(GetScrollPos(preview, SB_VERT), 80);
  RECT dirty{};
  EXPECT_FALSE(GetUpdateRect(preview, &dirty, FALSE));
  SendMessageW(preview, WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(GetScrollPos(preview, SB_VERT), 70);
  EXPECT_TRUE(GetUpdateRect(preview, &dirty, FALSE));

  // The table holds 31 controls; a 32nd keeps its own scrolling.
  ui().nSubclassed = kPreviewSubclassMax;
  HWND other = CreateWindowExW(0, u"#32770", u"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND otherPreview = CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 0, 0, 10, 10, other,
                                      reinterpret_cast<HMENU>(1235), nullptr, nullptr);
  const LONG_PTR before = GetWindowLongPtrW(otherPreview, GWLP_WNDPROC);
  SubclassPreviewScroll(100, other, &ctx);
  EXPECT_EQ(GetWindowLongPtrW(otherPreview, GWLP_WNDPROC), before);
  EXPECT_EQ(+ui().nSubclassed, kPreviewSubclassMax);
  DestroyWindow(other);
  DestroyWindow(dialog);
  SetCommonDisplayStrings(nullptr);
}

// A page's start gives the toggle the caption of the sheet's flag (not the template's text until the first
// activation) and the printer-information button the model's text, and, on a model whose header/footer kind
// is "HeaderFooter", copies the server's stamp items.
TEST_F(Command, PageStartSetsTheCaptionAndCopiesStampItems) {
  const DisplayStringRow rows[] = {Row(1130, u"Printer", "ViewPrinter"), Row(1130, u"Paper", "ViewPaper"),
                                   Row(1130, u"Quality", "ViewQuality"), Row(1201, u"Info", "PrinterInfoBT"),
                                   DisplayStringRow{}};
  SetCommonDisplayStrings(rows);
  static std::vector<std::pair<HWND, const SheetContext *>> copied;
  SetServerStampItems([](HWND w, const SheetContext *c) { copied.emplace_back(w, c); });
  GetSheetUiState(&ctx)->bPrinterHostFetched = 1;
  struct Case {
    int page;
    LONG printerView, headerFooter;
    const char16_t *caption;
  } cases[] = {{100, 0, 1, u"Printer"}, {100, 1, 0, u"Paper"}, {105, 1, 1, u"Quality"}, {101, 0, 0, u"Printer"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.page);
    copied.clear();
    model->HeaderFooterNumber_HeaderFooter = c.headerFooter;
    ui().bPrinterView = c.printerView;
    HWND dialog = CreateWindowExW(0, u"#32770", u"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    HWND toggle = CreateWindowExW(0, u"BUTTON", u"Printer Info...", WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, dialog,
                                  reinterpret_cast<HMENU>(kIdViewToggle), nullptr, nullptr);
    HWND info = CreateWindowExW(0, u"BUTTON", u"template", WS_CHILD | WS_VISIBLE, 90, 0, 80, 20, dialog,
                                reinterpret_cast<HMENU>(kIdPrinterInfo), nullptr, nullptr);
    HandleCommonPageCommand(c.page, dialog, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&ctx));
    EXPECT_EQ(qv::ui_test::text(toggle), c.caption);
    EXPECT_EQ(qv::ui_test::text(info), u"Info");
    if (c.headerFooter) {
      ASSERT_EQ(copied.size(), 1u);
      EXPECT_EQ(copied[0].first, dialog);
      EXPECT_EQ(copied[0].second, &ctx);
    } else {
      EXPECT_TRUE(copied.empty());
    }
    DestroyWindow(dialog);
  }
  SetServerStampItems(nullptr);
  SetCommonDisplayStrings(nullptr);
}

// Without a table set the toggle takes the model's page-independent rows (built-in texts until a model is read).
TEST_F(Command, ToggleCaptionDefaultsToTheModelsRows) {
  ResetModelTexts();
  HWND dialog = CreateWindowExW(0, u"#32770", u"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  HWND toggle = CreateWindowExW(0, u"BUTTON", u"", WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, dialog,
                                reinterpret_cast<HMENU>(kIdViewToggle), nullptr, nullptr);
  SetViewToggleCaption(100, dialog, 0);
  EXPECT_EQ(qv::ui_test::text(toggle), u"Printer View");
  SetViewToggleCaption(100, dialog, 1);
  EXPECT_EQ(qv::ui_test::text(toggle), u"Paper View");
  SetViewToggleCaption(2531, dialog, 1);
  EXPECT_EQ(qv::ui_test::text(toggle), u"Quality View");
  DestroyWindow(dialog);
}

// ---- The Watermark Setting preview ----

using WatermarkPreview = PreviewFixture;

struct Stamp {
  long x, y;
  std::u16string text;
};

// The stamps a DrawWatermarkText call draws on a plain DC, and the extent and height of its text.
std::vector<Stamp> Stamps(const WatermarkPreviewRecord &rec, const OEMDEV &b, const RECT &paper, SIZE *extent,
                          LONG *height) {
  HDC dc = CreateCompatibleDC(nullptr);
  qv::gdi::record_calls(dc, true);
  DrawWatermarkText(&rec, dc, &paper, &b);
  std::vector<Stamp> out;
  for (const auto &c : qv::gdi::recorded_calls(dc))
    if ((c.name == "TextOutW" || c.name == "ExtTextOutW") && c.args.size() >= 2) out.push_back({long(c.args[0]), long(c.args[1]), c.text});
  LOGFONTW lf = rec.font;
  if (lf.lfHeight > 0) lf.lfHeight = -lf.lfHeight;
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  std::u16string text = b.WmkInfo.szWmkStr;
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), extent);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  *height = tm.tmHeight;
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  return out;
}

TEST_F(WatermarkPreview, DisplayFontResolution) {
  WatermarkPreviewRecord rec{};
  lstrcpynW(block().WmkInfo.szFontName, u"Courier", 32);
  block().WmkInfo.nStyle = 4;
  block().WmkInfo.wSize = 72;
  block().WmkInfo.nAngle = -45;
  ResolveDisplayFontFace(&rec, &block());
  EXPECT_EQ(std::u16string(rec.font.lfFaceName), u"Courier New");
  EXPECT_EQ(rec.font.lfWeight, FW_BOLD);
  EXPECT_EQ(rec.font.lfItalic, 1);
  EXPECT_EQ(rec.font.lfHeight, 72);
  EXPECT_EQ(rec.font.lfEscapement, -450);
  // A face that is not installed keeps its name on the stock GUI font, true-type only.
  lstrcpynW(block().WmkInfo.szFontName, u"No Such Face Qv", 32);
  block().WmkInfo.nStyle = 0;
  WatermarkPreviewRecord missing{};
  ResolveDisplayFontFace(&missing, &block());
  LOGFONTW stock{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof stock, &stock);
  EXPECT_EQ(std::u16string(missing.font.lfFaceName), u"No Such Face Qv");
  EXPECT_EQ(missing.font.lfOutPrecision, 7);
  EXPECT_EQ(missing.font.lfWeight, stock.lfWeight);
  EXPECT_EQ(missing.font.lfCharSet, stock.lfCharSet);
}

TEST_F(WatermarkPreview, PlacesAndTiles) {
  WatermarkPreviewRecord rec{};
  lstrcpynW(block().WmkInfo.szWmkStr, u"DRAFT", 129);
  lstrcpynW(block().WmkInfo.szFontName, u"DejaVu Sans", 32);
  block().WmkInfo.wSize = 40;
  block().WmkInfo.nAngle = 0;
  block().WmkInfo.wFrame = 1;
  block().WmkInfo.bMultiStamp = 0;
  block().WmkInfo.ptWmkPos = {100, 100};
  ResolveDisplayFontFace(&rec, &block());
  const RECT paper{0, 0, 600, 800};
  SIZE ext{};
  LONG th = 0;
  auto stamps = Stamps(rec, block(), paper, &ext, &th);
  ASSERT_EQ(stamps.size(), 1u);
  EXPECT_EQ(stamps[0].x, 600 - ext.cx / 2) << "centred on the top-right corner";
  EXPECT_EQ(stamps[0].y, 0 - th / 2);
  rec.posX = rec.posY = 0;
  stamps = Stamps(rec, block(), paper, &ext, &th);
  EXPECT_EQ(stamps[0].x, 300 - ext.cx / 2);
  EXPECT_EQ(stamps[0].y, 400 - th / 2);

  // Repeated: periods of the text's width and height + 20 points, one stamp on the centre.
  block().WmkInfo.bMultiStamp = 1;
  stamps = Stamps(rec, block(), paper, &ext, &th);
  const long H = 2 * (ext.cx / 2) + 20, E = 2 * (th / 2) + 20;
  ASSERT_GT(stamps.size(), 4u);
  bool centred = false;
  for (const Stamp &s : stamps) {
    centred |= s.x == 300 - ext.cx / 2 && s.y == 400 - th / 2;
    EXPECT_EQ(((s.x - (300 - ext.cx / 2)) % H + H) % H, 0) << s.x;
    EXPECT_EQ(((s.y - (400 - th / 2)) % E + E) % E, 0) << s.y;
  }
  EXPECT_TRUE(centred);
  rec.posX = 50;
  const auto moved = Stamps(rec, block(), paper, &ext, &th);
  bool shifted = false;
  for (const Stamp &s : moved) shifted |= s.x == 300 - ext.cx / 2 + H / 2 && s.y == 400 - th / 2;
  EXPECT_TRUE(shifted) << "x = 50 moves the grid right by half a period";

  // An 80-character text: all 80 are drawn, and the stamp is centred on what is drawn.
  block().WmkInfo.bMultiStamp = 0;
  block().WmkInfo.ptWmkPos = {0, 0};
  std::u16string eighty(80, u'W');
  lstrcpynW(block().WmkInfo.szWmkStr, eighty.c_str(), 129);
  ResolveDisplayFontFace(&rec, &block());
  stamps = Stamps(rec, block(), paper, &ext, &th);
  ASSERT_EQ(stamps.size(), 1u);
  EXPECT_EQ(stamps[0].text.size(), 80u);
  EXPECT_EQ(stamps[0].x, 300 - ext.cx / 2);
}

TEST_F(WatermarkPreview, FrameAndTestDialog) {
  HWND dialog = CreateWindowExW(0, u"#32770", u"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 260, nullptr, nullptr, nullptr, nullptr);
  HWND control = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 10, 10, 200, 150, dialog,
                                 reinterpret_cast<HMENU>(kIdWatermarkPreview), nullptr, nullptr);
  WatermarkPreviewRecord rec{};
  rec.paperTenthMm[2] = 2970;  // a landscape document: width and length exchanged
  rec.paperTenthMm[3] = 2100;
  rec.paperPoints[2] = 842;
  rec.paperPoints[3] = 595;
  ComputeWatermarkPreviewFrame(&rec, control);
  EXPECT_EQ(rec.frame.right - rec.frame.left, 160) << "80 % of the control's width";
  EXPECT_EQ(rec.frame.bottom - rec.frame.top, static_cast<int>(2100 * (160.0 / 2970)));
  EXPECT_EQ(rec.frame.left, 20);
  lstrcpynW(block().WmkInfo.szWmkStr, u"COPY", 129);
  block().WmkInfo.wSize = 60;
  block().bOverlay = 1;
  ResolveDisplayFontFace(&rec, &block());
  SetPreviewCanvasHook(&RecordCanvas);
  DrawWatermarkPreview(&rec, dialog, &block(), &ctx);
  SetPreviewCanvasHook(nullptr);
  bool paper = false, text = false;
  int strokes = 0;
  for (const auto &c : g_calls) {
    if (c.name == "Rectangle" && c.args.size() == 4 && c.args[0] == rec.frame.left && c.args[2] == rec.frame.right) paper = true;
    if (c.name == "TextOutW" && c.text == u"COPY") text = true;
    if (c.name == "LineTo") ++strokes;
  }
  EXPECT_TRUE(paper);
  EXPECT_TRUE(text);
  EXPECT_GE(strokes, 8) << "the overlay's four corner marks, two strokes each";
  DestroyWindow(dialog);
}

}  // namespace

namespace {

using PictureStrip = PreviewFixture;

// A strip frame is the cell at 32 x frame of the strip, centred in the item; a frame past the strip or a
// missing picture draws nothing.
TEST_F(PictureStrip, FramesAreCellsOfTheStrip) {
  auto cell = [&](int frame, BOOL *ok) {
    DibTarget t(40, 40);
    PatBlt(t.dc, 0, 0, 40, 40, WHITENESS);
    const RECT r{0, 0, 40, 40};
    *ok = DrawPictureFrame(t.dc, &r, 6050, 6051, frame);
    std::vector<COLORREF> px;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) px.push_back(GetPixel(t.dc, x, y));
    return px;
  };
  BOOL ok = FALSE;
  const auto blank = cell(27, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(blank, std::vector<COLORREF>(1600, RGB(255, 255, 255)));
  const auto first = cell(0, &ok);
  EXPECT_TRUE(ok);
  EXPECT_NE(first, blank);
  // Centred: the 32 x 32 cell leaves a 4-pixel margin all round.
  EXPECT_EQ(first[0], RGB(255, 255, 255));
  EXPECT_NE(cell(1, &ok), first);
  EXPECT_TRUE(cell(26, &ok) != blank && ok);
  cell(-1, &ok);
  EXPECT_FALSE(ok);
  DibTarget t(40, 40);
  const RECT r{0, 0, 40, 40};
  EXPECT_FALSE(DrawPictureFrame(t.dc, &r, 1, 2, 0));
}

}  // namespace

namespace {

// The palette display's palette: the system's first 253 entries, white, the stamp's colour and its lightened form.
TEST(WatermarkPalette, WhiteStampAndLightenedStamp) {
  PALETTEENTRY e[256];
  HDC screen = GetDC(nullptr);
  BuildWatermarkPalette(screen, RGB(200, 10, 60), e);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ((std::vector<int>{e[253].peRed, e[253].peGreen, e[253].peBlue}), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ((std::vector<int>{e[254].peRed, e[254].peGreen, e[254].peBlue}), (std::vector<int>{200, 10, 60}));
  EXPECT_EQ((std::vector<int>{e[255].peRed, e[255].peGreen, e[255].peBlue}), (std::vector<int>{225, 130, 155}));
  BuildWatermarkPalette(nullptr, RGB(0, 0, 0), e);
  EXPECT_EQ(e[0].peRed + e[0].peGreen + e[0].peBlue, 0) << "no display: the system part stays black";
  EXPECT_EQ(e[255].peRed, 125);
}

}  // namespace

namespace {

// ---- On a palette display ----

using OnPaletteDisplay = PreviewFixture;

// The pixels of a rectangle of a DC, row by row.
std::vector<COLORREF> Pixels(HDC dc, const RECT &r) {
  std::vector<COLORREF> px;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) px.push_back(GetPixel(dc, x, y));
  return px;
}

// The quality picture's colours are none of the static ones: the pane realises the picture's palette, so a
// palette display shows the picture exactly as a true-colour one does.
TEST_F(OnPaletteDisplay, QualityPictureKeepsItsColours) {
  block().nColorMode = 0;
  block().nColorMatch = 1;
  int image = 0, mask = 0;
  preview::QualityPicture(block(), &image, &mask);
  const SIZE pic = preview::PictureSize(image);
  ASSERT_GT(pic.cx, 0);
  const RECT pane{0, 0, 150, 140};
  const RECT picture{75 - pic.cx / 2, 70 - pic.cy / 2, 75 - pic.cx / 2 + pic.cx, 70 - pic.cy / 2 + pic.cy};
  DibTarget reference(150, 140);
  DrawQualityView(reference.dc, &pane, &ctx, FALSE);
  const std::vector<COLORREF> want = Pixels(reference.dc, picture);

  qvtest::PaletteDisplay display;
  ASSERT_TRUE(display.ok);
  HWND window = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 150, 140, nullptr, nullptr, nullptr, nullptr);
  HDC dc = GetDC(window);
  DrawQualityView(dc, &pane, &ctx, FALSE);
  const std::vector<COLORREF> got = Pixels(dc, picture);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  size_t differ = 0;
  for (size_t i = 0; i < want.size(); ++i) differ += want[i] != got[i];
  EXPECT_EQ(differ, 0u) << "of " << want.size() << " picture pixels";
}

std::vector<COLORREF> g_canvas;
SIZE g_canvasSize{};
void KeepCanvas(HDC canvas, bool finished) {
  if (finished) g_canvas = Pixels(canvas, {0, 0, g_canvasSize.cx, g_canvasSize.cy});
}

// On a palette display the Watermark Setting preview goes through its own palette: the stamp keeps its colour
// (plain and as a background stamp), where the display's stock colours would turn it into the nearest one.
TEST_F(OnPaletteDisplay, WatermarkPreviewKeepsTheStampColour) {
  struct Case {
    COLORREF colour;
    BYTE background;
    COLORREF shown;
  } cases[] = {{RGB(200, 30, 90), 0, RGB(200, 30, 90)}, {RGB(200, 30, 90), 1, RGB(225, 140, 170)},
               {RGB(20, 140, 150), 0, RGB(20, 140, 150)}};
  qvtest::PaletteDisplay display;
  ASSERT_TRUE(display.ok);
  HWND dialog = CreateWindowExW(0, u"#32770", u"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 260, nullptr, nullptr, nullptr, nullptr);
  HWND control = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 10, 10, 200, 150, dialog,
                                 reinterpret_cast<HMENU>(kIdWatermarkPreview), nullptr, nullptr);
  g_canvasSize = {200, 150};
  for (const Case &c : cases) {
    WatermarkPreviewRecord rec{};
    rec.paperTenthMm[2] = 2100;
    rec.paperTenthMm[3] = 2970;
    rec.paperPoints[2] = 595;
    rec.paperPoints[3] = 842;
    lstrcpynW(block().WmkInfo.szWmkStr, u"MMMM", 129);
    lstrcpynW(block().WmkInfo.szFontName, u"DejaVu Sans", 32);
    block().WmkInfo.wSize = 200;
    block().WmkInfo.nStyle = 3;
    block().WmkInfo.nAngle = 0;
    block().WmkInfo.ptWmkPos = {0, 0};
    block().WmkInfo.bMultiStamp = 0;
    block().WmkInfo.crColor = c.colour;
    block().WmkInfo.bBkGrnd = c.background;
    ResolveDisplayFontFace(&rec, &block());
    SetPreviewCanvasHook(&KeepCanvas);
    DrawWatermarkPreview(&rec, dialog, &block(), &ctx);
    SetPreviewCanvasHook(nullptr);
    HDC dc = GetDC(control);
    const std::vector<COLORREF> shown = Pixels(dc, {0, 0, 200, 150});
    ReleaseDC(control, dc);
    ASSERT_EQ(shown.size(), g_canvas.size());
    size_t stamp = 0, lost = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
      if (g_canvas[i] != c.shown && g_canvas[i] != RGB(255, 255, 255)) continue;
      stamp += g_canvas[i] == c.shown;
      lost += shown[i] != g_canvas[i];
    }
    EXPECT_GT(stamp, 100u) << "the stamp is drawn in its colour";
    EXPECT_EQ(lost, 0u) << "stamp and paper pixels the display changed";
  }
  DestroyWindow(dialog);
}

}  // namespace
