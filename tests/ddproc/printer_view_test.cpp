// The printer picture against ImageMagick's composition of the library's own bitmaps (AE 0), the option
// parsing behind it, the logo and version tab against their composition, and the capabilities the installed options decide.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devmode.h"
#include "dib_canvas.h"
#include "device_options.h"
#include "model_info.h"
#include "picture_ids.h"
#include "printer_view.h"
#include "qv/gdi.h"
#include "qv/paths.h"
#include "qvtest.h"

namespace fs = std::filesystem;

namespace {

// An option list and a device-option block with a chosen value per option.
struct Options {
  // The zero-terminated value arrays that list points into through pValues. They must outlive the
  // list, and a copied Options would still point into the original's arrays.
  std::vector<std::vector<OptionItem>> values;
  // One entry per option in the order given, then a zeroed entry as the end mark.
  std::vector<DeviceOptionFeature> list;
  // Option[i] holds the index of the value chosen for list[i]. It starts zeroed, so an option
  // without a choice has its first value.
  DeviceOptionBlock block{};

  // Each option: its name and its values; `chosen` the value selected (absent: the first).
  Options(const std::vector<std::pair<std::string, std::vector<std::string>>> &options,
          const std::map<std::string, std::string> &chosen) {
    values.reserve(options.size());
    for (const auto &[name, keys] : options) {
      // One item more than there are keys: the last stays zeroed and ends the array. The zero fill
      // also terminates the names, since strncpy copies at most 31 bytes and adds no terminator to
      // a longer one.
      std::vector<OptionItem> items(keys.size() + 1);
      std::memset(items.data(), 0, items.size() * sizeof(OptionItem));
      for (size_t v = 0; v < keys.size(); ++v) std::strncpy(items[v].head.szKey, keys[v].c_str(), 31);
      values.push_back(std::move(items));
      DeviceOptionFeature f{};
      std::strncpy(f.szKey, name.c_str(), 31);
      // Taken after the move into values, so it points at the array that stays with this object.
      f.pValues = values.back().data();
      const auto it = chosen.find(name);
      // list.size() is still this option's own position here because the entry is pushed
      // afterwards. With the options of Installed, OpMemory is at position 4 and "512MB" is its
      // value 3, so Option[4] becomes 3. A chosen value that is not among the keys leaves the
      // index at 0.
      for (size_t v = 0; it != chosen.end() && v < keys.size(); ++v)
        if (keys[v] == it->second) block.Option[list.size()] = static_cast<DWORD>(v);
      list.push_back(f);
    }
    list.push_back(DeviceOptionFeature{});
    // Counts the real options without the zeroed end entry.
    block.OptionCount = static_cast<DWORD>(options.size());
  }
};

// The model's installable options, every one not installed unless chosen.
Options Installed(const std::map<std::string, std::string> &chosen) {
  return Options({{"OpInTray3", {"DisOpInTray3", "EnaOpInTray3"}},
                  {"OpInTray4", {"DisOpInTray4", "EnaOpInTray4"}},
                  {"OpDuplex", {"DisOpDuplex", "EnaOpDuplex"}},
                  {"OpOutTray1", {"DisOpOutTray1", "EnaOpOutTray1"}},
                  {"OpMemory", {"128MB", "256MB", "384MB", "512MB", "768MB", "1024MB"}},
                  {"OpHDD", {"DisOpHDD", "EnaOpHDD"}}},
                 chosen);
}

// The settings library's record: the head the library reads, then the rest of its 177 bytes.
struct ViewRecord {
  ddproc::PrinterViewRecord head;
  BYTE rest[120];
};

// The record borrows the option list and block by pointer, so `o` has to stay alive until the
// drawing is done. The tray name goes into a zeroed field and stays terminated.
ViewRecord Record(const Options &o, BYTE highlight = 0, const char *tray = "", LONG out258 = 0, LONG out271 = 0) {
  ViewRecord r{};
  r.head.bHighlight = highlight;
  r.head.optionList = o.list.data();
  r.head.optionBlock = &o.block;
  std::strncpy(r.head.szInTray, tray, 31);
  r.head.bOutBin258 = out258;
  r.head.bOutBin271 = out271;
  return r;
}

// Gives 0x0 for an id the table lacks, which is why the logo tests first assert a width above 0.
SIZE PictureSize(int id) {
  for (const PictureEntry &e : kPictureTable)
    if (e.id == id) return {e.width, e.height};
  return {0, 0};
}

fs::path PictureFile(int id) { return fs::path(QV_DDPROC_PICTURE_DIR) / ("pic_" + std::to_string(id) + ".bmp"); }

// Returns the shell's status, 0 on success. The redirection is appended last, so it applies to the
// last command in the string.
int Run(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// A layer centred on a point: a single picture multiplied in (AND), or a pair (mask AND, image XOR).
struct Layer {
  // A mask of 0 means a single picture. In the braces the image comes first, so {118, 135,
  // kCentre} is image 118 with mask 135.
  int image, mask;
  POINT centre;
};

// The pane the view is drawn into: 150x200, black, the picture's rectangle inset by 2.
constexpr int kW = 150, kH = 200;
// Right and bottom are exclusive as usual for a RECT: the area covers columns 2 to 147 and rows 2
// to 197, which puts the centre at (75, 100).
constexpr RECT kRect{2, 2, kW - 2, kH - 2};
constexpr POINT kCentre{2 + (kW - 4) / 2, 2 + (kH - 4) / 2};

// Makes the expected picture with ImageMagick's command `cmd` and counts the pixels that differ from `got`
// (-1 when either step fails).
long CompareWithComposition(const fs::path &got, const std::string &cmd, const std::string &name) {
  // SetUp has created this directory. The files are named after `name`, so two cases sharing a
  // name would overwrite each other's pictures.
  const fs::path dir = qvtest::root() / "printer_view";
  const fs::path want = dir / (name + "-want.png"), out = dir / (name + "-ae.txt");
  if (Run(cmd + " " + want.string()) != 0) return -1;
  // compare prints the metric on stderr, hence the 2> into a file, and null: drops the difference
  // picture. Its exit status is ignored because it is non-zero for pictures that merely differ;
  // the number read below decides.
  std::system(("compare -metric AE " + got.string() + " " + want.string() + " null: 2>" + out.string()).c_str());
  long ae = -1;
  if (FILE *f = std::fopen(out.string().c_str(), "r")) {
    if (std::fscanf(f, "%ld", &ae) != 1) ae = -1;
    std::fclose(f);
  }
  return ae;
}

// Builds the pane as one convert command, white rectangle first and then the layers in order.
// ImageMagick's rectangle includes its end corner, so kW - 3 = 147 is the last white column,
// matching the exclusive right edge 148 of kRect.
long Compare(const fs::path &got, const std::vector<Layer> &layers, const std::string &name) {
  std::string cmd = "convert -size " + std::to_string(kW) + "x" + std::to_string(kH) + " xc:black -fill white -draw " +
                    "\"rectangle 2,2," + std::to_string(kW - 3) + "," + std::to_string(kH - 3) + "\"";
  for (const Layer &l : layers) {
    // The centre becomes a top left corner with halves rounded down: a picture 31 wide centred on
    // 75 starts at 75 - 15 = 60. Image and mask share this offset, so it is worked out from the
    // image's size alone.
    const SIZE s = PictureSize(l.image);
    const std::string at = " -geometry +" + std::to_string(l.centre.x - s.cx / 2) + "+" +
                           std::to_string(l.centre.y - s.cy / 2);
    // For a pair, multiplying by a black and white mask is the AND, and Difference then equals XOR
    // wherever one of the two pixels is black or the image is white.
    if (l.mask)
      cmd += " " + PictureFile(l.mask).string() + at + " -compose Multiply -composite " +
             PictureFile(l.image).string() + at + " -compose Difference -composite";
    else
      cmd += " " + PictureFile(l.image).string() + at + " -compose Multiply -composite";
  }
  return CompareWithComposition(got, cmd, name);
}

struct DibTarget : qvtest::DibCanvas {
  DibTarget() : DibCanvas(kW, kH) {}
};

using DrawViewFn = int(WINAPI *)(HDC, const RECT *, const void *);
using LogoFn = int(WINAPI *)(HDC, HWND, const RECT *, int);
using TabFn = int(WINAPI *)(HDC, HWND, int, int);
using CapsFn = BOOL(WINAPI *)(const ModelInfo *, const DeviceOptionFeature *, const OEMDEV *, const DeviceOptionBlock *,
                              WORD, void *, LONG *);

// Loads the driver library afresh for each test and reaches its exports by name, so the tests go
// through the same entry points as an outside caller.
struct PrinterView : ::testing::Test {
  HMODULE lib = nullptr;
  void SetUp() override {
    lib = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1D.DLL").string()).c_str());
    ASSERT_NE(lib, nullptr);
    fs::create_directories(qvtest::root() / "printer_view");
  }
  void TearDown() override { FreeLibrary(lib); }
  template <class Fn>
  Fn Entry(const char *name) {
    // The cast checks nothing: Fn has to repeat the export's parameters and WINAPI convention
    // exactly. A changed export needs its alias above changed too.
    return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(lib, name)));
  }
  // Draws on a fresh canvas, so nothing carries over between cases. The export's return value is
  // not looked at here; the pixels in the written file decide.
  fs::path Draw(const ViewRecord &record, const std::string &name) {
    DibTarget t;
    Entry<DrawViewFn>("DrawPrinterView")(t.dc, &kRect, &record);
    const fs::path file = qvtest::root() / "printer_view" / (name + ".png");
    // EXPECT and not ASSERT, since gtest's fatal assertions work only in functions returning void.
    EXPECT_TRUE(qv::gdi::write_png(t.dc, file));
    return file;
  }
};

// The option badges for memory bitmap `memory`, hard disk `disk`, and the duplex unit when asked.
std::vector<Layer> Badges(int memory, int disk, bool duplex) {
  const SIZE m = PictureSize(memory), d = PictureSize(disk);
  // Memory and disk share one column, centred on x, whose width is that of the wider badge.
  const int widest = std::max(m.cx, d.cx);
  // The column ends 6 pixels before the right edge. With badges 20 wide, x is 148 - 10 - 6 = 132
  // and they cover columns 122 to 141.
  const int x = kRect.right - widest / 2 - 6;
  // Memory starts 2 below the top and the disk follows 4 below it. The height is halved before
  // doubling, so an odd one loses a pixel: with heights 17 and 15 the centres are 2 + 8 + 2 = 12
  // and 2 + 16 + 7 + 6 = 31.
  std::vector<Layer> layers = {{memory, 0, {x, kRect.top + m.cy / 2 + 2}},
                               {disk, 0, {x, kRect.top + 2 * (m.cy / 2) + d.cy / 2 + 6}}};
  if (duplex) {
    const SIZE u = PictureSize(125);
    // The duplex badge stands one pixel left of the column. If it is 24 wide beside 20 wide
    // badges, its centre is 148 - 12 - 20 - 7 = 109 and it covers columns 97 to 120, while the
    // column begins at 122.
    layers.push_back({125, 0, {kRect.right - u.cx / 2 - widest - 7, kRect.top + u.cy / 2 + 2}});
  }
  return layers;
}

TEST_F(PrinterView, BaseTruthTableMatchesTheComposition) {
  struct Case {
    bool tray4, tray3, duplex, outTray;
    int base;
  };
  // Ten of the sixteen combinations. The output tray does not always change the base: with tray 3
  // it gives 515, but with tray 3 and the duplex unit the base is 123, the same as for tray 3
  // alone.
  const Case cases[] = {
      {true, true, true, true, 519},    {true, false, true, false, 132}, {true, true, false, true, 516},
      {true, false, false, false, 124}, {false, true, true, true, 123},  {false, true, false, true, 515},
      {false, true, false, false, 123}, {false, false, true, false, 122}, {false, false, false, true, 514},
      {false, false, false, false, 122},
  };
  for (const Case &c : cases) {
    // Bases 122 and 123 occur more than once, so the options are added to the name to keep the
    // files apart.
    const std::string name = "base-" + std::to_string(c.base) + (c.tray4 ? "-t4" : "") + (c.tray3 ? "-t3" : "") +
                             (c.duplex ? "-dup" : "") + (c.outTray ? "-out" : "");
    SCOPED_TRACE(name);
    std::map<std::string, std::string> chosen;
    if (c.tray4) chosen["OpInTray4"] = "EnaOpInTray4";
    if (c.tray3) chosen["OpInTray3"] = "EnaOpInTray3";
    if (c.duplex) chosen["OpDuplex"] = "EnaOpDuplex";
    if (c.outTray) chosen["OpOutTray1"] = "EnaOpOutTray1";
    const Options o = Installed(chosen);
    std::vector<Layer> layers = {{c.base, 0, kCentre}};
    // Memory is left at its first value, 128MB, and the disk is not installed, which gives badges
    // 106 and 115 throughout.
    for (const Layer &l : Badges(106, 115, c.duplex)) layers.push_back(l);
    EXPECT_EQ(Compare(Draw(Record(o), name), layers, name), 0);
  }
}

TEST_F(PrinterView, HighlightsAndOptionBadges) {
  struct Case {
    const char *name;
    std::map<std::string, std::string> chosen;
    BYTE highlight;
    const char *tray;
    LONG out258, out271;
    // The highlight pairs expected on top of the base; empty where the flag is off, the tray is
    // unknown or the output tray is not installed.
    std::vector<Layer> marks;  // after the base
    int memory, disk;
  };
  const std::map<std::string, std::string> outTray = {{"OpOutTray1", "EnaOpOutTray1"}};
  // Highlights need bHighlight, and the two output marks need OpOutTray1 installed as well. A
  // memory size without a picture of its own, here 384MB, falls back to badge 106.
  const Case cases[] = {
      {"tray2-highlighted", {}, 1, "InTray2", 0, 0, {{118, 135, kCentre}}, 106, 115},
      {"bypass-highlighted", {}, 1, "InTrayManual", 0, 0, {{121, 139, kCentre}}, 106, 115},
      {"no-highlight-flag", {}, 0, "InTray2", 1, 1, {}, 106, 115},
      {"unknown-tray", {}, 1, "InTrayLCT", 0, 0, {}, 106, 115},
      {"output-258", outTray, 1, "", 1, 0, {{520, 521, kCentre}}, 106, 115},
      {"output-271", outTray, 1, "", 0, 1, {{522, 523, kCentre}}, 106, 115},
      {"output-without-tray", {}, 1, "", 1, 1, {}, 106, 115},
      {"memory-512-disk", {{"OpMemory", "512MB"}, {"OpHDD", "EnaOpHDD"}}, 0, "", 0, 0, {}, 110, 116},
      {"memory-1024", {{"OpMemory", "1024MB"}}, 0, "", 0, 0, {}, 114, 115},
      {"memory-384-unknown", {{"OpMemory", "384MB"}}, 0, "", 0, 0, {}, 106, 115},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Options o = Installed(c.chosen);
    const bool out = c.chosen.count("OpOutTray1") > 0;
    // The base has to follow the output tray as in the truth table, 514 with it and 122 without,
    // since no other option that changes the base is chosen here.
    std::vector<Layer> layers = {{out ? 514 : 122, 0, kCentre}};
    for (const Layer &l : c.marks) layers.push_back(l);
    for (const Layer &l : Badges(c.memory, c.disk, false)) layers.push_back(l);
    EXPECT_EQ(Compare(Draw(Record(o, c.highlight, c.tray, c.out258, c.out271), c.name), layers, c.name), 0);
  }
}

TEST_F(PrinterView, MemoryCardStandsBetweenMemoryAndDisk) {
  for (const auto &[value, card] : {std::pair{"DisOpMemoryCard1", 128}, std::pair{"EnaOpMemoryCard1CNG", 129},
                                    std::pair{"EnaOpMemoryCard1COK", 129}}) {
    SCOPED_TRACE(value);
    // 256MB is the sole memory value and so has index 0, yet badge 108 is expected and not the 106
    // of 128MB: the picture goes by the value's name, not its index. OpHDD is missing from the
    // list and counts as not installed.
    Options o({{"OpMemory", {"256MB"}}, {"OpMemoryCard1", {"DisOpMemoryCard1", "EnaOpMemoryCard1CNG",
                                                           "EnaOpMemoryCard1COK"}}},
              {{"OpMemoryCard1", value}});
    const SIZE m = PictureSize(108), k = PictureSize(card), d = PictureSize(115);
    const int widest = std::max({m.cx, k.cx, d.cx});
    const int x = kRect.right - widest / 2 - 6;
    // With the card the gaps are 2 pixels instead of the single 4 between memory and disk. For
    // heights 16, 12 and 14 the centres are 12, then 2 + 16 + 6 + 4 = 28, then 28 + 6 + 7 + 2 =
    // 43.
    const int cardY = kRect.top + 2 * (m.cy / 2) + k.cy / 2 + 4;
    const std::vector<Layer> layers = {{122, 0, kCentre},
                                       {108, 0, {x, kRect.top + m.cy / 2 + 2}},
                                       {card, 0, {x, cardY}},
                                       {115, 0, {x, cardY + k.cy / 2 + d.cy / 2 + 2}}};
    const std::string name = std::string("card-") + value;
    EXPECT_EQ(Compare(Draw(Record(o), name), layers, name), 0);
  }
}

TEST_F(PrinterView, MissingRecordOrTargetDrawsNothing) {
  const Options o = Installed({});
  const ViewRecord r = Record(o);
  auto draw = Entry<DrawViewFn>("DrawPrinterView");
  DibTarget t;
  EXPECT_EQ(draw(nullptr, &kRect, &r), 0);
  EXPECT_EQ(draw(t.dc, nullptr, &r), 0);
  EXPECT_EQ(draw(t.dc, &kRect, nullptr), 0);
  // Without any option list only the base and the empty badges are drawn.
  ViewRecord empty{};
  const fs::path file = qvtest::root() / "printer_view" / "no-list.png";
  // Same canvas as for the refused calls above, so the comparison would also show anything they
  // had drawn.
  draw(t.dc, &kRect, &empty);
  ASSERT_TRUE(qv::gdi::write_png(t.dc, file));
  std::vector<Layer> layers = {{122, 0, kCentre}};
  for (const Layer &l : Badges(106, 115, false)) layers.push_back(l);
  EXPECT_EQ(Compare(file, layers, "no-list"), 0);
}

// A logo layer over a grey page: the mask ORed in (Lighten on black/white masks), then the image ANDed
// (Multiply); `at` is the picture's top left corner.
long CompareLogo(const fs::path &got, int width, int height, int image, int mask, POINT at, const std::string &name) {
  // Image and mask are placed by the same corner, so both must have the same size.
  const std::string geometry = " -geometry +" + std::to_string(at.x) + "+" + std::to_string(at.y);
  const std::string cmd = "convert -size " + std::to_string(width) + "x" + std::to_string(height) + " xc:#808080 " +
                          PictureFile(mask).string() + geometry + " -compose Lighten -composite " +
                          PictureFile(image).string() + geometry + " -compose Multiply -composite";
  return CompareWithComposition(got, cmd, name);
}

// A grey canvas of the given size, as a page's background.
struct GreyTarget : qvtest::DibCanvas {
  // The grey matters: on a white page the OR with the mask would change nothing, and leaving it
  // out would go unnoticed.
  GreyTarget(int w, int h) : DibCanvas(w, h) {
    const RECT all{0, 0, w, h};
    HBRUSH grey = CreateSolidBrush(RGB(0x80, 0x80, 0x80));
    FillRect(dc, &all, grey);
    // The brush was passed to FillRect and never selected into the DC, so it can be deleted at
    // once.
    DeleteObject(grey);
  }
};

// A page with the logo's anchor 1074 and, for kind 6, the label 1301 moved onto 1007's top.
struct LogoPage {
  HWND page = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                              nullptr);
  HWND Child(int id, int x, int y, int w, int h) {
    // For a child window the menu argument carries the control id, by which GetDlgItem finds it
    // later.
    return CreateWindowExW(0, u"STATIC", u"", WS_CHILD, x, y, w, h, page,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }
  // Destroying the page destroys its children too, so they need no cleanup of their own.
  ~LogoPage() { DestroyWindow(page); }
  RECT ChildRect(int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(page, id), &r);
    // GetWindowRect gives screen coordinates. Mapping the rectangle as two points from the screen
    // (null) to the page makes them comparable with the positions passed to Child.
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT *>(&r), 2);
    return r;
  }
};

TEST_F(PrinterView, LogoSitsAboveItsAnchorAndKindSixMovesTheLabel) {
  const SIZE logo = PictureSize(500);
  ASSERT_GT(logo.cx, 0);
  ASSERT_EQ(PictureSize(501).cx, logo.cx);
  for (const int kind : {1, 6}) {
    SCOPED_TRACE(kind);
    // A new page for each kind, because kind 6 moves the label.
    LogoPage p;
    p.Child(1074, 120, 100, 150, 20);
    p.Child(1301, 10, 20, 80, 14);
    p.Child(1007, 10, 150, 80, 20);
    GreyTarget t(300, 200);
    RECT ignored{};
    // The rectangle passed is empty, so the expected place can come only from the anchor window.
    EXPECT_NE(Entry<LogoFn>("DrawLogoImage")(t.dc, p.page, &ignored, kind), 0);
    const std::string name = "logo-kind" + std::to_string(kind);
    const fs::path file = qvtest::root() / "printer_view" / (name + ".png");
    ASSERT_TRUE(qv::gdi::write_png(t.dc, file));
    // The logo's right edge lines up with the anchor's, 120 + 150 = 270, and its bottom stays 8
    // above the anchor's top at 100. A logo of 100x40 would start at (170, 52).
    EXPECT_EQ(CompareLogo(file, 300, 200, 500, 501, {270 - logo.cx, 100 - logo.cy - 8}, name), 0);
    // Kind 6 puts 1301's bottom on 1007's top, keeping its left edge and size; other kinds move nothing.
    const RECT label = p.ChildRect(1301);
    EXPECT_EQ(label.left, 10);
    EXPECT_EQ(label.right - label.left, 80);
    EXPECT_EQ(label.bottom - label.top, 14);
    // The label starts at 20 with height 14, so an unmoved bottom is 34. Kind 6 brings it to 150,
    // the top of 1007.
    EXPECT_EQ(label.bottom, kind == 6 ? 150 : 34);
  }
}

TEST_F(PrinterView, VersionTabCentresOnItsPoint) {
  const SIZE tab = PictureSize(502);
  ASSERT_GT(tab.cx, 0);
  GreyTarget t(100, 60);
  // A null window is accepted here, as the position comes from the point alone.
  EXPECT_NE(Entry<TabFn>("DrawLogoVersionTab")(t.dc, nullptr, 50, 30), 0);
  const fs::path file = qvtest::root() / "printer_view" / "version-tab.png";
  ASSERT_TRUE(qv::gdi::write_png(t.dc, file));
  EXPECT_EQ(CompareLogo(file, 100, 60, 502, 503, {50 - tab.cx / 2, 30 - tab.cy / 2}, "version-tab"), 0);
}

TEST_F(PrinterView, LogoExportsWithoutTargetDrawNothing) {
  LogoPage p;
  p.Child(1301, 10, 20, 80, 14);
  p.Child(1007, 10, 150, 80, 20);
  RECT ignored{};
  EXPECT_EQ(Entry<LogoFn>("DrawLogoImage")(nullptr, p.page, &ignored, 6), 0);
  // Kind 6 with both windows present would move the label, so a bottom still at 34 shows that the
  // missing DC is noticed before anything is moved.
  EXPECT_EQ(p.ChildRect(1301).bottom, 34);
  EXPECT_EQ(Entry<TabFn>("DrawLogoVersionTab")(nullptr, nullptr, 40, 40), 0);
}

// Adds a zeroed model with four input trays to the loaded library. The model points into `trays`,
// which must not be resized once pInTray is set.
struct Capabilities : PrinterView {
  std::unique_ptr<ModelInfo> model = std::make_unique<ModelInfo>();
  std::vector<TrayItem> trays;
  void SetUp() override {
    PrinterView::SetUp();
    std::memset(model.get(), 0, sizeof(ModelInfo));
    const std::pair<const char *, WORD> bins[] = {{"InTray1", 257}, {"InTray3", 259}, {"InTray4", 260},
                                                  {"InTrayManual", 4}};
    // One zeroed tray more than there are bins ends the table.
    trays.resize(std::size(bins) + 1);
    std::memset(trays.data(), 0, trays.size() * sizeof(TrayItem));
    for (size_t i = 0; i < std::size(bins); ++i) {
      std::strcpy(trays[i].head.szKey, bins[i].first);
      trays[i].head.nValue = bins[i].second;
      // The names are 31 characters long, more than the 24 of a DC_BINNAMES slot, to exercise the
      // cutting. The number is the position in the table: InTray3 is second and gets "2".
      const std::u16string text = u"Paper tray number " + std::u16string(1, char16_t(u'1' + i)) + u" (long name)";
      std::memcpy(trays[i].szText, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    }
    model->pInTray = trays.data();
  }
  LONG Ask(const Options &o, WORD capability, void *output, BOOL *handled = nullptr) {
    // Starts at -1, which the export leaves in place for a capability it does not answer.
    LONG count = -1;
    BOOL h = Entry<CapsFn>("DDProc_DeviceCapabilities")(model.get(), o.list.data(), nullptr, &o.block, capability,
                                                        output, &count);
    if (handled) *handled = h;
    return count;
  }
};

TEST_F(Capabilities, BinsFollowTheInstalledTrays) {
  // Tray 3 installed, tray 4 not; InTray1 and the bypass have no option and are kept.
  const Options o = Installed({{"OpInTray3", "EnaOpInTray3"}});
  // Without an output buffer just the count comes back, as a caller needs it to size the buffer.
  EXPECT_EQ(Ask(o, DC_BINS, nullptr), 3);
  WORD bins[8] = {};
  EXPECT_EQ(Ask(o, DC_BINS, bins), 3);
  EXPECT_EQ(bins[0], 257);
  EXPECT_EQ(bins[1], 259);
  EXPECT_EQ(bins[2], 4);
  EXPECT_EQ(bins[3], 0);
  WCHAR names[8][24];
  // Filled with a pattern so that a slot written past the third name would show.
  std::memset(names, 0xAB, sizeof names);
  EXPECT_EQ(Ask(o, DC_BINNAMES, names), 3);
  EXPECT_EQ(std::u16string(names[0]), u"Paper tray number 1 (lo");  // 23 characters and the terminator
  EXPECT_EQ(std::u16string(names[1]), u"Paper tray number 2 (lo");
  EXPECT_EQ(names[3][0], 0xABAB);  // nothing past the kept bins
}

TEST_F(Capabilities, DuplexStapleAndOthers) {
  struct Case {
    const char *name;
    std::map<std::string, std::string> chosen;
    // Stapling counts as present only when this switch is on and the output tray is installed; the
    // three staple cases take away one of the two in turn.
    LONG staple;  // the model's staple switch
    WORD capability;
    BOOL handled;
    LONG count;
  };
  const Case cases[] = {
      {"duplex installed", {{"OpDuplex", "EnaOpDuplex"}}, 0, DC_DUPLEX, TRUE, 1},
      {"duplex absent", {}, 0, DC_DUPLEX, TRUE, 0},
      {"staple without the model switch", {{"OpOutTray1", "EnaOpOutTray1"}}, 0, DC_STAPLE, TRUE, 0},
      {"staple with the output tray", {{"OpOutTray1", "EnaOpOutTray1"}}, 1, DC_STAPLE, TRUE, 1},
      {"staple without the output tray", {}, 1, DC_STAPLE, TRUE, 0},
      {"papers are not answered here", {}, 1, DC_PAPERS, FALSE, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    model->Staple = c.staple;
    BOOL handled = -1;
    // The temporary Options lives until the end of this statement, so the list and block pointers
    // handed to the export stay valid during the call.
    EXPECT_EQ(Ask(Installed(c.chosen), c.capability, nullptr, &handled), c.count);
    EXPECT_EQ(handled, c.handled);
  }
}

}  // namespace
