// The Edit Easy Set dialog's settings view: each tab's rows as a table of text rows read from a record that an
// Easy Set's stored text builds on the demo printer, the model's labels and option texts, the edge cases of the
// rows, the list view's separators, and the label tables that each dialog owns.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "context_fixture.h"
#include "easyset_sheet.h"
#include "easyset_store.h"
#include "easyset_test_support.h"
#include "easyset_view.h"
#include "library_generation_scope.h"
#include "model_info.h"
#include "oemdev_block.h"
#include "section_items.h"
#include "qvtest.h"
#include "read_file.h"
#include "vmd_file.h"
#include "vmdc.h"

namespace easyset_view_test {

std::u16string ModelPath() { return (qvtest::driver_dir() / "QVPDRJ1D.VMD").u16string(); }

// A row as one line of text: indent, state (- none, 0 off, 1 on), label, the two values; a separator is "--".
std::string Line(const EsViewRow &r) {
  if (r.separator) return "--";
  auto narrow = [](const std::u16string &s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? char(c) : '?';
    return out;
  };
  std::string line = std::to_string(r.indent) + (r.state == 0 ? " - " : r.state == 2 ? " 1 " : " 0 ") + narrow(r.label);
  if (!r.value1.empty() || !r.value2.empty()) line += " = " + narrow(r.value1);
  if (!r.value2.empty()) line += " | " + narrow(r.value2);
  return line;
}

std::vector<std::string> Lines(const std::vector<EsViewRow> &rows) {
  std::vector<std::string> lines;
  for (const EsViewRow &r : rows) lines.push_back(Line(r));
  return lines;
}

bool Has(const std::vector<std::string> &lines, const std::string &line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

qv::stores::WatermarkRecord Watermark(const char *key, const char16_t *title, const char16_t *text) {
  qv::stores::WatermarkRecord w{};
  std::strncpy(w.szKey, key, sizeof w.szKey - 1);
  std::memcpy(w.szWmkTitle, title, std::char_traits<char16_t>::length(title) * 2);
  std::memcpy(w.szWmkStr, text, std::char_traits<char16_t>::length(text) * 2);
  std::memcpy(w.szFontName, u"Arial", 10);
  w.nStyle = 1;
  w.wSize = 72;
  w.crColor = 0xFF;
  w.wFrame = 1;
  return w;
}

class EasySetView : public testing::Test {
 protected:
  static constexpr const char16_t *kPrinter = u"Easy View";
  void SetUp() override {
    InstallEasySetPrinter(kPrinter, &printer_);
    if (HasFatalFailure()) return;
    sheet_.state->printer = printer_;
    LoadModel(ModelPath(), ModelGeneration::k2016);
  }
  // The model record, labels and option texts the rows are made from.
  void LoadModel(const std::u16string &path, ModelGeneration generation) {
    EsView_FreeLabels(labels_);
    FreeModelInfo(model_);
    labels_ = nullptr;
    path_ = path;
    VmdFile *file = VmdOpenFile(reinterpret_cast<LPCWSTR>(path.c_str()));
    ASSERT_TRUE(file);
    model_ = BuildModelInfo(file, generation);
    VmdCloseFile(file);
    ASSERT_TRUE(model_);
    labels_ = EsView_LoadLabelsFrom(path);
    ASSERT_TRUE(labels_ && !labels_->rows.empty());
  }
  void TearDown() override {
    for (auto &r : records_) FreeEasySetRecord(r.get());
    for (EasySetEntry *e : entries_) FreeEasySetEntry(e);
    EsView_FreeLabels(labels_);
    FreeModelInfo(model_);
    if (printer_) ClosePrinter(printer_);
  }
  // The entry the block and lists make (every restore flag clear, as Save stores it).
  EasySetEntry *Entry(const OEMDEV &block, const EasySetListsView *lists = nullptr) {
    EasySetEntry *e = BuildEasySetEntry(u"View", u"", DefaultRestoreFlags(), 0, 0, 0, printer_, kPrinter, &block, lists);
    entries_.push_back(e);
    return e;
  }
  const EasySetRecord &Record(const OEMDEV &block, const EasySetListsView *lists = nullptr) {
    buffers_.push_back(std::make_unique<OEMDEV>(GetOEMDevTemplate()));
    EasySetRecord *r = BuildEasySetViewRecord(&sheet_.ctx, Entry(block, lists), buffers_.back().get());
    EXPECT_TRUE(r);
    records_.emplace_back(r);
    return *r;
  }
  EsViewSource Source(const ModelInfo *model = nullptr) {
    return EsViewSource{&sheet_.ctx, labels_, model ? model : model_, path_};
  }
  std::vector<std::string> Tab(int tab, const OEMDEV &block, const ModelInfo *model = nullptr,
                               const EasySetListsView *lists = nullptr) {
    return Lines(EsView_Rows(tab, Source(model), Record(block, lists)));
  }

  HANDLE printer_ = nullptr;
  std::u16string path_;
  SheetStateHolder sheet_;
  ModelInfo *model_ = nullptr;
  EasySetLabelTable *labels_ = nullptr;
  std::vector<EasySetEntry *> entries_;
  std::vector<std::unique_ptr<OEMDEV>> buffers_;
  std::vector<std::unique_ptr<EasySetRecord>> records_;
};

TEST_F(EasySetView, TheOtherAndCoverTabsAsTextRows) {
  OEMDEV b = GetOEMDevTemplate();
  b.bPPTRmvWhiteBkg = 1;
  b.bRectOutMode = 0;
  b.bChkBlankRatio = 1;
  b.nChkBlankRatio = 75;
  EXPECT_EQ(Tab(kEsViewOther, b), (std::vector<std::string>{"0 1 Remove White Background (PowerPoint)",
                                                            "0 0 Rectangle Output",
                                                            "0 1 Blank Page Check = 75 %"}));
  // Without the model's switches only the first row stays.
  ModelInfo bare = *model_;
  bare.RectOutMode = bare.ChkBlankRatio = 0;
  EXPECT_EQ(Tab(kEsViewOther, b, &bare), (std::vector<std::string>{"0 1 Remove White Background (PowerPoint)"}));

  b.bFrontCover = 1;
  b.nFrontCoverMode = 2;
  b.CoverPrinter.bSeparator = 1;
  b.CoverPrinter.nSeparatorMode = 99;  // no such option: the row stays, its value cell empty
  b.bOHP = 0;
  const auto cover = Tab(kEsViewCoverPage, b);
  ASSERT_EQ(cover.size(), 8u);
  EXPECT_EQ(cover[0].rfind("0 1 Front Cover = ", 0), 0u) << cover[0];
  EXPECT_EQ(cover[1].rfind("1 - Paper Source", 0), 0u) << cover[1];
  EXPECT_EQ(cover[4], "0 1 Separator Page");
  EXPECT_EQ(cover[6].rfind("0 0 Transparency Interleave", 0), 0u) << cover[6];
}

// Chapter pages split at 259 characters; poster layouts without the model's posters; the binding edge of a
// portrait page printed 2-up is the landscape table's.
TEST_F(EasySetView, LayoutEdgeCases) {
  struct Case {
    size_t chars;
    size_t rows;
    size_t second;
  };
  for (const Case &c : {Case{259, 1, 0}, Case{260, 2, 1}, Case{511, 2, 252}}) {
    OEMDEV b = GetOEMDevTemplate();
    b.bChapterMode = 1;
    for (size_t i = 0; i < c.chars; ++i) b.szChapterPage[i] = i + 1 == c.chars ? u'9' : u'1';
    const auto rows = EsView_Rows(kEsViewLayout, Source(), Record(b));
    size_t chapter = 0;
    while (chapter < rows.size() && rows[chapter].label != u"Chapter Pages") ++chapter;
    ASSERT_LT(chapter, rows.size());
    EXPECT_EQ(rows[chapter].value1.size(), std::min<size_t>(c.chars, 259)) << c.chars;
    const bool continued = chapter + 1 < rows.size() && rows[chapter + 1].label.empty();
    EXPECT_EQ(continued, c.rows == 2) << c.chars;
    if (continued) {
      EXPECT_EQ(rows[chapter + 1].value1.size(), c.second) << c.chars;
      EXPECT_EQ(rows[chapter + 1].value1.back(), u'9');
      EXPECT_EQ(rows[chapter + 1].indent, 1);
    }
  }

  OEMDEV poster = GetOEMDevTemplate();
  poster.bNup = 1;
  poster.nNup = 8;
  poster.nPosterMarginLine = 1;
  ModelInfo noPoster = *model_;
  noPoster.Poster = 0;
  const auto without = Tab(kEsViewLayout, poster, &noPoster);
  EXPECT_EQ(without[0], "0 1 Pages per Sheet");
  EXPECT_EQ(without[1], "1 1 Poster Margin Lines");
  EXPECT_FALSE(Has(without, "1 - Page Order"));
  EXPECT_EQ(Tab(kEsViewLayout, poster)[0], "0 1 Pages per Sheet = Poster 3 x 3");

  OEMDEV twoUp = GetOEMDevTemplate();
  twoUp.nOrientation = 1;
  twoUp.bNup = 1;
  twoUp.nNup = 1;
  twoUp.nBinding = 2;  // LongEdgeTop, in the landscape table only
  ModelInfo fourBind = *model_;
  fourBind.BindingEdge = 1;
  const auto layout = Tab(kEsViewLayout, twoUp, &fourBind);
  EXPECT_TRUE(Has(layout, "0 - Binding Edge = Top")) << testing::PrintToString(layout);
  EXPECT_TRUE(Has(layout, "0 1 Pages per Sheet = 2 in 1"));
  EXPECT_TRUE(Has(layout, "1 - Page Order = Left to Right"));
}

// The automatic tray with per-tray media details takes the paper type, weight and colour from its own record.
TEST_F(EasySetView, AutomaticTrayPaperRowsComeFromItsRecord) {
  ModelInfo m = *model_;
  m.MediaTypeDetail = m.MediaWeight = m.MediaColor = m.MediaPrePunched = 1;
  ASSERT_TRUE(m.pMediaType && m.pMediaType[0].head.szKey[0] && m.pMediaType[1].head.szKey[0]);
  ASSERT_TRUE(m.pMediaWeight && m.pMediaWeight[0].head.szKey[0]);
  OEMDEV b = GetOEMDevTemplate();
  b.nDefaultSource = 7;
  b.nMediaType = SHORT(m.pMediaType[0].head.nValue);
  b.PTInfoAuto.nPaperType2 = SHORT(m.pMediaType[1].head.nValue);
  b.PTInfoAuto.nPaperWeight = SHORT(m.pMediaWeight[0].head.nValue);
  std::u16string type(m.pMediaType[1].szText), weight(m.pMediaWeight[0].szText);
  const auto rows = EsView_Rows(kEsViewBasic, Source(&m), Record(b));
  auto value = [&](const char16_t *label) {
    for (const EsViewRow &r : rows)
      if (r.label == label) return r.value1;
    return std::u16string(u"(no row)");
  };
  EXPECT_EQ(value(u"Paper Type"), type);
  EXPECT_EQ(value(u"Paper Weight"), weight);
  EXPECT_NE(value(u"Paper Colour"), u"(no row)");
  // Without the model's media details there is no record: the type is nMediaType and the detail rows go.
  m.MediaTypeDetail = 0;
  const auto plain = EsView_Rows(kEsViewBasic, Source(&m), Record(b));
  bool weightRow = false;
  for (const EsViewRow &r : plain) {
    if (r.label == u"Paper Type") {
      EXPECT_EQ(r.value1, std::u16string(m.pMediaType[0].szText));
    }
    weightRow |= r.label == u"Paper Weight";
  }
  EXPECT_FALSE(weightRow);
  // The zoom row's label is the model's format with its range.
  EXPECT_EQ(rows[3].label, u"Zoom (25 - 400%)");
  EXPECT_EQ(rows[3].value2, u"100%");
}

TEST_F(EasySetView, QualityBlocksAndFontSubstitutions) {
  OEMDEV b = GetOEMDevTemplate();
  b.nColorMatch = 8;
  b.SubFontEntryNum = 30;
  for (int i = 0; i < 27; ++i) {
    std::snprintf(b.SubTTFontName[i], 32, "True%d", i);
    std::snprintf(b.SubPrnFontName[i], 32, "Prn%d", i);
  }
  ModelInfo seven = *model_;
  seven.Dlg_ColorSetting = 7;
  const auto rows = Tab(kEsViewQuality, b, &seven);
  // Block R7 only: no image profile row of the types 1 to 6.
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const std::string &l) { return l.rfind("1 - RGB Source Profile", 0) == 0; }), 1);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "1 - Image"), 1);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const std::string &l) { return l.rfind("2 - RGB Source", 0) == 0; }), 0);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const std::string &l) { return l.rfind("2 - True", 0) == 0; }), 27);
  EXPECT_TRUE(Has(rows, "2 - True26 = Prn26"));

  ModelInfo one = *model_;
  one.Dlg_ColorSetting = 1;
  const auto typeOne = Tab(kEsViewQuality, b, &one);
  EXPECT_EQ(std::count_if(typeOne.begin(), typeOne.end(), [](const std::string &l) { return l.rfind("2 - RGB Source", 0) == 0; }), 2);
  EXPECT_EQ(std::count(typeOne.begin(), typeOne.end(), "1 - RGB Source Profile"), 0);
  // Outside the custom colour setting type 1 shows no block.
  b.nColorMatch = 1;
  const auto document = Tab(kEsViewQuality, b, &one);
  EXPECT_EQ(std::count(document.begin(), document.end(), "1 - Image"), 0);
}

// An entry saved with every restore flag clear: applied to the settings it changes only the keys no flag
// gates, while its view shows all it carries, its watermark list included.
TEST_F(EasySetView, ClearRestoreFlagsGateTheApplyButNotTheView) {
  const OEMDEV base = GetOEMDevTemplate();
  OEMDEV saved = base;
  saved.nCopies = 7;
  saved.nOrientation = base.nOrientation == 1 ? 2 : 1;
  saved.PTInfoAuto.nPaperType2 = SHORT(base.PTInfoAuto.nPaperType2 + 1);
  saved.bTonerSave = 1;
  saved.bNup = 1;
  saved.nNup = 2;
  saved.bWmk = 0;
  saved.wWmkListPos = 1;
  const qv::stores::WatermarkRecord pub[] = {Watermark("WM_001", u"Secret", u"TOP SECRET")};
  const qv::stores::WatermarkRecord own[] = {Watermark("", u"Mine", u"MY DRAFT")};
  qv::stores::WatermarkOrderEntry order[2] = {};
  qv::stores::CopyListEntry(order[0], own[0], FALSE);
  qv::stores::CopyListEntry(order[1], pub[0], TRUE);
  EasySetListsView lists;
  lists.publicWatermarks = pub;
  lists.publicCount = 1;
  lists.privateWatermarks = own;
  lists.privateCount = 1;
  lists.order = order;
  lists.orderCount = 2;
  EasySetEntry *entry = Entry(saved, &lists);
  ASSERT_TRUE(entry);

  OEMDEV applied = base;
  ASSERT_TRUE(ParseEasySetText(&sheet_.ctx, entry, &applied));
  EXPECT_EQ(+applied.nCopies, +base.nCopies);
  EXPECT_EQ(+applied.nOrientation, +base.nOrientation);
  EXPECT_EQ(+applied.PTInfoAuto.nPaperType2, +base.PTInfoAuto.nPaperType2);
  EXPECT_EQ(+applied.bTonerSave, 1);
  EXPECT_EQ(+applied.nNup, 2);

  const auto basic = Tab(kEsViewBasic, saved, nullptr, &lists);
  EXPECT_TRUE(Has(basic, "0 - Copies = 7"));
  const auto wm = Tab(kEsViewWatermarksForms, saved, nullptr, &lists);
  EXPECT_EQ(wm[0], "0 0 Watermark = Secret");  // off: the title of order row 1
  const std::vector<std::string> list(std::find(wm.begin(), wm.end(), "0 - Watermark List"), wm.end());
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[1], "1 - Mine = MY DRAFT");
  EXPECT_EQ(list[2], "1 - Secret = TOP SECRET | Shared");
  EXPECT_EQ(list[3], "--");
  EXPECT_EQ(list[4], "0 - Form List");
}

// The list view: columns from the dialog's texts, rows with their state images and indents, and dashes in the
// separator rows only in the columns that hold text somewhere.
TEST_F(EasySetView, TheListShowsTheRowsAndDashesOnlyWhereColumnsHoldText) {
  HWND list = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_OVERLAPPEDWINDOW | LVS_REPORT, 0, 0, 500, 300, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_TRUE(list);
  EsView_InitColumns(list, ModelPath());
  ASSERT_EQ(EsView_CountColumns(list), 3);
  WCHAR header[64] = {};
  LVCOLUMNW c{};
  c.mask = LVCF_TEXT;
  c.pszText = header;
  c.cchTextMax = 64;
  SendMessageW(list, LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&c));
  EXPECT_EQ(std::u16string(header), u"Item");

  OEMDEV b = GetOEMDevTemplate();
  b.bWmk = 1;
  const qv::stores::WatermarkRecord own[] = {Watermark("", u"Mine", u"MY DRAFT")};
  qv::stores::WatermarkOrderEntry order[1] = {};
  qv::stores::CopyListEntry(order[0], own[0], FALSE);
  EasySetListsView lists;
  lists.privateWatermarks = own;
  lists.privateCount = 1;
  lists.order = order;
  lists.orderCount = 1;
  const EasySetRecord &record = Record(b, &lists);
  EsView_Fill(kEsViewWatermarksForms, list, Source(), &record);
  const auto rows = EsView_Rows(kEsViewWatermarksForms, Source(), record);
  ASSERT_EQ(int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)), int(rows.size()));
  auto text = [&](int item, int column) {
    WCHAR t[300] = {};
    LVITEMW lv{};
    lv.iSubItem = column;
    lv.pszText = t;
    lv.cchTextMax = 300;
    SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(item), reinterpret_cast<LPARAM>(&lv));
    return std::u16string(t);
  };
  const std::u16string dashes(60, u'-');
  for (int i = 0; i < int(rows.size()); ++i) {
    LVITEMW lv{};
    lv.mask = LVIF_IMAGE | LVIF_INDENT | LVIF_PARAM;
    lv.iItem = i;
    ASSERT_TRUE(SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lv)));
    EXPECT_EQ(lv.iImage, rows[size_t(i)].state) << i;
    EXPECT_EQ(lv.iIndent, rows[size_t(i)].indent) << i;
    EXPECT_EQ(lv.lParam, rows[size_t(i)].separator ? 1 : 0) << i;
    if (rows[size_t(i)].separator) {
      EXPECT_EQ(text(i, 0), dashes);
      EXPECT_EQ(text(i, 1), dashes);
      EXPECT_EQ(text(i, 2), u"");  // nothing in the third column: no private row is shared
    } else {
      EXPECT_EQ(text(i, 0), rows[size_t(i)].label) << i;
      EXPECT_EQ(text(i, 1), rows[size_t(i)].value1) << i;
    }
  }
  DestroyWindow(list);
}

// Labels: case-blind keys, unknown keys empty, each dialog's table its own; a model without the section gives
// an empty table whose rows still carry values and states.
TEST_F(EasySetView, LabelTablesAndDisplayTexts) {
  WCHAR text[260];
  GetEasySetLabel(labels_, "es_copies", text);
  EXPECT_EQ(std::u16string(text), u"Copies");
  GetEasySetLabel(labels_, "ES_NoSuchLabel", text);
  EXPECT_EQ(std::u16string(text), u"");

  EasySetLabelTable *second = EsView_LoadLabelsFrom(ModelPath());
  ASSERT_TRUE(second);
  EsView_FreeLabels(second);  // the second dialog ends
  GetEasySetLabel(labels_, "ES_Copies", text);
  EXPECT_EQ(std::u16string(text), u"Copies");

  EasySetLabelTable *none = EsView_LoadLabelsFrom(u"C:\\no\\such\\QVPDRJ1D.VMD");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->rows.empty());
  OEMDEV b = GetOEMDevTemplate();
  b.nCopies = 3;
  EsViewSource bare = Source();
  bare.labels = none;
  const auto rows = Lines(EsView_Rows(kEsViewBasic, bare, Record(b)));
  EXPECT_TRUE(Has(rows, "0 -  = 3")) << testing::PrintToString(rows);
  EsView_FreeLabels(none);

  struct Case {
    const char16_t *text, *shown;
  };
  for (const Case &c : {Case{u"&Basic", u"Basic"}, Case{u"A&&B", u"A&B"}, Case{u"End&", u"End&"}, Case{u"Plain", u"Plain"}}) {
    DisplayStringRow rows[2] = {MakeDisplayRow(-1, c.text, "Prop_X"), DisplayStringRow{}};
    GetDispStringByKey(rows, "prop_x", text);
    EXPECT_EQ(std::u16string(text), c.shown);
  }
  GetDispStringByKey(nullptr, "Prop_X", text);
  EXPECT_EQ(text[0], 0);
}

// ---- The 2012 build's view, from the 2012 model file ----

std::u16string Model2012Path() { return (qvtest::driver_dir() / "QVPDRA1D.VMD").u16string(); }

// The 2012 model's source with `edits` (each text replaced, each must be there), compiled under the test root.
std::u16string Model2012Variant(const std::vector<std::pair<std::string, std::string>> &edits) {
  std::string source = qvtest::read_file(qvtest::source_dir() / "models/RXT410/QVPDRA1D.src");
  for (const auto &[from, to] : edits) {
    const size_t at = source.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) source.replace(at, from.size(), to);
  }
  auto compiled = qv::vmdc::Compile(source, "fixture.src");
  EXPECT_TRUE(compiled.ok()) << compiled.error_text();
  const auto file = qvtest::root() / "drive_c" / "fixture" / "QVPDRA1D.VMD";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char *>(compiled.bytes.data()), std::streamsize(compiled.bytes.size()));
  return file.u16string();
}

class EasySetView2012 : public EasySetView {
 protected:
  void SetUp() override {
    EasySetView::SetUp();
    if (HasFatalFailure()) return;
    LoadModel(Model2012Path(), ModelGeneration::k2012);
  }
  // A block whose every object field names a row of the model's lists.
  static OEMDEV ObjectBlock() {
    OEMDEV b = GetOEMDevTemplate();
    b.nColorMode = 0;
    b.nColorMatch = 8;
    b.nImageRGBColor = 128, b.nCharRGBColor = 1, b.nGraphicsRGBColor = 0;
    b.ColorImage.nColorChg = 0, b.ColorImage.nMkBlack = 1, b.ColorImage.nScreen = 2;
    b.ColorChar.nColorChg = 1, b.ColorChar.nMkBlack = 2, b.ColorChar.nScreen = 1;
    b.ColorGraphics.nColorChg = 3, b.ColorGraphics.nMkBlack = 0, b.ColorGraphics.nScreen = 3;
    b.nImageDestColor = b.nCharDestColor = b.nGraphDestColor = 0;
    b.bImageEdgeEnhance = 1, b.bCharEdgeEnhance = 0, b.bGraphEdgeEnhance = 1;
    b.nColorGraphics = 1;
    b.nSimProfileMode = 1, b.bMatchPaperColor = 1, b.nSimCMYKGray = 2, b.nDestProfileMode = 0;
    b.bAutoTrapping = 1, b.bBlackOverPrint = 0, b.nBlackOverPrint = 1;
    b.nTTFont = 0;
    return b;
  }
  qvtest::LibraryGenerationScope scope_{ModelGeneration::k2012};
};

// Five tabs, the Quality tab with parameter 6 and no Other tab; the 2016 strip keeps its sixth.
TEST_F(EasySetView2012, FiveTabsWithoutOther) {
  for (ModelGeneration g : qvtest::kBothGenerations) {
    SCOPED_TRACE(qvtest::GenerationName(g));
    qvtest::LibraryGenerationScope generation(g);
    HWND tabs = CreateWindowExW(0, WC_TABCONTROLW, u"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 100, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_TRUE(tabs);
    EsView_InitTabs(tabs, Model2012Path());
    std::vector<std::string> shown;
    for (int i = 0, n = int(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0)); i < n; ++i) {
      WCHAR text[64] = {};
      TCITEMW item{};
      item.mask = TCIF_TEXT | TCIF_PARAM;
      item.pszText = text;
      item.cchTextMax = 64;
      ASSERT_TRUE(SendMessageW(tabs, TCM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item)));
      shown.push_back(std::to_string(item.lParam) + " " + std::string(text, text + std::char_traits<char16_t>::length(text)));
    }
    DestroyWindow(tabs);
    std::vector<std::string> expected = {"1 Basic", "2 Layout", "4 Cover Page", "5 Watermarks/Forms", "6 Quality"};
    if (g == ModelGeneration::k2016) expected.push_back("7 Other");
    EXPECT_EQ(shown, expected);
  }
  OEMDEV b = GetOEMDevTemplate();
  b.bPPTRmvWhiteBkg = 1;
  EXPECT_TRUE(Tab(kEsViewOther, b).empty());
}

// The Layout tab has no blank-page row; the Cover Page tab shows no text for printed covers (modes 2 and 3) and
// for a header page per job (separator mode 1). Each row with its 2012 and 2016 answer.
TEST_F(EasySetView2012, LayoutAndCoverRowsAgainstThe2016Build) {
  OEMDEV b = GetOEMDevTemplate();
  b.bStopBlankPaper = 1;
  struct Case {
    const char *name;
    BYTE front, back, separator;
    std::vector<std::string> rows2012, rows2016;  // the three mode rows
  };
  const Case cases[] = {
      {"blank covers, a header per copy", 1, 1, 2,
       {"0 1 Front Cover = Blank", "0 1 Back Cover = Blank", "0 1 Separator Page = Before Each Copy"},
       {"0 1 Front Cover = Blank", "0 1 Back Cover = Blank", "0 1 Separator Page = Before Each Copy"}},
      {"printed covers, a header per job", 2, 3, 1,
       {"0 1 Front Cover", "0 1 Back Cover", "0 1 Separator Page"},
       {"0 1 Front Cover = Print (1-Sided)", "0 1 Back Cover = Print (2-Sided)", "0 1 Separator Page = Before Each Job"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    b.bFrontCover = b.bBackCover = 1;
    b.nFrontCoverMode = c.front, b.nBackCoverMode = c.back;
    b.CoverPrinter.bSeparator = 1;
    b.CoverPrinter.nSeparatorMode = c.separator;
    for (ModelGeneration g : qvtest::kBothGenerations) {
      SCOPED_TRACE(qvtest::GenerationName(g));
      qvtest::LibraryGenerationScope generation(g);
      ModelInfo m = *model_;
      m.FCoverPrint = m.BCoverPrint = 1;
      const auto cover = Tab(kEsViewCoverPage, b, &m);
      ASSERT_GE(cover.size(), 6u);
      EXPECT_EQ((std::vector<std::string>{cover[0], cover[2], cover[4]}),
                g == ModelGeneration::k2012 ? c.rows2012 : c.rows2016);
    }
  }
  for (ModelGeneration g : qvtest::kBothGenerations) {
    qvtest::LibraryGenerationScope generation(g);
    const auto layout = Tab(kEsViewLayout, b);
    const auto rotate = std::find(layout.begin(), layout.end(), "0 0 Rotate 180 Degrees");
    ASSERT_NE(rotate, layout.end());
    ASSERT_NE(rotate + 1, layout.end());
    // The 2012 model carries no label for the 2016 blank-page row: its state alone shows.
    EXPECT_EQ(rotate[1], g == ModelGeneration::k2012 ? "0 0 Chapters" : "0 1 ") << qvtest::GenerationName(g);
  }
}

// The object rows of the custom colour setting for each colour-dialog type, as the 2012 view lists them between
// "Colour Setting" and "Resolution"; type 7 lists its rows for any colour setting, the others only for custom.
TEST_F(EasySetView2012, QualityObjectRowsForEachColourDialogType) {
  const std::map<std::string, std::string> row = {
      {"Image", "1 - Image"},
      {"ImgRGB", "2 - RGB Source Profile = Adobe RGB (1998)"},
      {"ImgCM", "2 - Colour Matching = Vivid"},
      {"ImgGray", "2 - Grey Reproduction = Black and Grey"},
      {"ImgDest", "2 - Destination Profile = Auto"},
      {"ImgHT", "2 - Halftone = Smooth"},
      {"ImgEdge", "2 1 Edge Enhancement"},
      {"Text", "1 - Text"},
      {"TextRGB", "2 - RGB Source Profile = sRGB"},
      {"TextCM", "2 - Colour Matching = Photographic"},
      {"TextGray", "2 - Grey Reproduction = Black Only"},
      {"TextDest", "2 - Destination Profile = Auto"},
      {"TextHT", "2 - Halftone = Detail"},
      {"TextEdge", "2 0 Edge Enhancement"},
      {"GraphMatch", "1 - Graphics = As Image"},
      {"Graphics", "1 - Graphics"},
      {"GraphRGB", "2 - RGB Source Profile = Device RGB"},
      {"GraphCM", "2 - Colour Matching = Monitor Match"},
      {"GraphGray", "2 - Grey Reproduction = 4 Colour"},
      {"GraphDest", "2 - Destination Profile = Auto"},
      {"GraphHT", "2 - Halftone = Same as Text"},
      {"GraphEdge", "2 1 Edge Enhancement"},
      {"PS", "1 - PostScript Colour"},
      {"Sim", "2 - Simulation Profile = SWOP"},
      {"Paper", "2 1 Match Paper Colour"},
      {"Gray", "2 - CMYK Grey Reproduction = Black Only"},
      {"PS2", "1 - PostScript Destination"},
      {"Dest", "2 - Destination Profile = Auto"},
  };
  const std::vector<std::vector<std::string>> types = {
      {},
      {"Image", "ImgRGB", "ImgCM", "ImgGray", "ImgHT", "Text", "TextRGB", "TextCM", "TextGray", "TextHT", "GraphMatch",
       "PS", "Sim", "Paper", "Gray", "PS2", "Dest"},
      {"Image", "ImgRGB", "ImgCM", "ImgHT", "Text", "TextRGB", "TextCM", "TextGray", "TextHT", "GraphMatch", "PS", "Sim",
       "Paper", "Gray"},
      {"Image", "ImgRGB", "ImgCM", "ImgGray", "ImgDest", "ImgHT", "Text", "TextRGB", "TextCM", "TextGray", "TextDest",
       "TextHT", "Graphics", "GraphRGB", "GraphCM", "GraphGray", "GraphDest", "GraphHT", "PS", "Sim", "Paper", "Gray"},
      {"Image", "ImgRGB", "ImgCM", "ImgGray", "ImgDest", "ImgHT", "ImgEdge", "Text", "TextRGB", "TextCM", "TextGray",
       "TextDest", "TextHT", "TextEdge", "Graphics", "GraphRGB", "GraphCM", "GraphGray", "GraphDest", "GraphHT",
       "GraphEdge", "PS", "Sim", "Paper", "Gray"},
      {"Image", "ImgRGB", "ImgCM", "ImgGray", "ImgHT", "Text", "TextRGB", "TextCM", "TextGray", "TextHT", "GraphMatch",
       "PS", "Sim", "Paper", "Gray"},
      {"Image", "ImgHT", "Text", "TextHT", "Graphics", "GraphHT"},
      {"Image", "ImgRGB", "ImgCM", "ImgGray", "ImgHT", "Text", "TextRGB", "TextCM", "TextGray", "TextHT", "Graphics",
       "GraphRGB", "GraphCM", "GraphGray", "GraphHT", "PS", "Sim", "Paper", "Gray"},
  };
  auto objectRows = [](const std::vector<std::string> &tab) {
    auto from = std::find_if(tab.begin(), tab.end(), [](const std::string &l) { return l.rfind("0 - Colour Setting", 0) == 0; });
    auto to = std::find_if(tab.begin(), tab.end(), [](const std::string &l) { return l.rfind("0 - Resolution", 0) == 0; });
    EXPECT_NE(from, tab.end());
    EXPECT_NE(to, tab.end());
    return from < to ? std::vector<std::string>(from + 1, to) : std::vector<std::string>{};
  };
  for (LONG type = 1; type <= 7; ++type) {
    SCOPED_TRACE(type);
    ModelInfo m = *model_;
    m.Dlg_ColorSetting = type;
    std::vector<std::string> expected;
    for (const std::string &name : types[size_t(type)]) expected.push_back(row.at(name));
    OEMDEV b = ObjectBlock();
    EXPECT_EQ(objectRows(Tab(kEsViewQuality, b, &m)), expected);
    b.nColorMatch = 1;
    EXPECT_EQ(objectRows(Tab(kEsViewQuality, b, &m)), type == 7 ? expected : std::vector<std::string>{});
  }
}

// The whole 2012 Quality tab of the demo model (colour-dialog type 1): no print-with-black, pattern, compression
// or font table rows; trapping and black overprint after the resolution; the 2016 build's tab for the same
// favourite keeps its own rows.
TEST_F(EasySetView2012, TheWholeQualityTabOfTheDemoModel) {
  OEMDEV b = ObjectBlock();
  b.bPrintBlack = 1;
  ModelInfo m = *model_;
  m.PrintWithBlack = 1;  // even a model that asked for it
  const std::vector<std::string> expected = {
      "0 - Colour Mode = Colour",
      "0 - Colour Adjustment",
      "1 - Brightness = 0",
      "1 - Contrast = 0",
      "0 - Colour Setting",
      "1 - Image",
      "2 - RGB Source Profile = Adobe RGB (1998)",
      "2 - Colour Matching = Vivid",
      "2 - Grey Reproduction = Black and Grey",
      "2 - Halftone = Smooth",
      "1 - Text",
      "2 - RGB Source Profile = sRGB",
      "2 - Colour Matching = Photographic",
      "2 - Grey Reproduction = Black Only",
      "2 - Halftone = Detail",
      "1 - Graphics = As Image",
      "1 - PostScript Colour",
      "2 - Simulation Profile = SWOP",
      "2 1 Match Paper Colour",
      "2 - CMYK Grey Reproduction = Black Only",
      "1 - PostScript Destination",
      "2 - Destination Profile = Auto",
      "0 - Resolution = 600 dpi",
      "0 1 Auto Trapping",
      "0 0 Black Overprint = Text and Graphics",
      "0 0 Colour Separation",
      "0 0 Toner Save",
      "0 0 Edge Type = Weak",
      "0 - Fonts",
      "1 - Download Format",
      "1 1 Use Printer Fonts",
  };
  EXPECT_EQ(Tab(kEsViewQuality, b, &m), expected);
  // Black overprint without its kind: the check state alone, and the next row follows.
  m.BlackOverPrint_op = 0;
  const auto noKind = Tab(kEsViewQuality, b, &m);
  const auto at = std::find(noKind.begin(), noKind.end(), "0 0 Black Overprint");
  ASSERT_NE(at, noKind.end()) << testing::PrintToString(noKind);
  EXPECT_EQ(at[1], "0 0 Colour Separation");
  m.AutoTrapping = m.BlackOverPrint = 0;
  const auto neither = Tab(kEsViewQuality, b, &m);
  EXPECT_FALSE(Has(neither, "0 1 Auto Trapping"));
  EXPECT_EQ(std::count_if(neither.begin(), neither.end(), [](const std::string &l) { return l.find("Black Overprint") != std::string::npos; }), 0);
}

// Profile texts: a selector above its threshold names the favourite's embedded record (download name, profile
// name, location; each name read inside its 41 characters), else the option row of its value; and the
// printer-resident profile lists under their headings when the model offers the custom setting and managed
// profiles.
TEST_F(EasySetView2012, ProfileTextsAndThePrinterProfileLists) {
  LoadModel(Model2012Variant({{"Color_Photo \"Photo\"", "Color_Photo \"Photo\"\nColor_Custom \"Custom\""},
                              {"Img_AdobeRGB1998 \"Adobe RGB (1998)\"",
                               "Img_AdobeRGB1998 \"Adobe RGB (1998)\"\nImg_BlueAdjust \"Blue Adjust\""}}),
            ModelGeneration::k2012);
  ASSERT_TRUE(model_->ColorSetting_MngProf);
  auto profile = [](const std::u16string &download, const std::u16string &name, LONG location) {
    OEMDevProfile p{};
    std::copy_n(download.begin(), std::min<size_t>(download.size(), 41), p.szDownloadName);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 41), p.szProfileName);
    p.dwSrcType = location;
    return p;
  };
  const std::u16string full(41, u'N'), fullDownload(41, u'D');
  struct Case {
    const char *name;
    SHORT image, sim;
    OEMDevProfile imageProfile, simProfile;
    const char *imageRow, *simRow;
  };
  const Case cases[] = {
      {"options", 141, 127, {}, {}, "2 - RGB Source Profile = Blue Adjust", "2 - Simulation Profile"},
      {"embedded with a name", 256, 128, profile(u"DL1", u"Office", 1), profile(u"SIM", u"Press", 0),
       "2 - RGB Source Profile = DL1 (Office) Printer", "2 - Simulation Profile = SIM (Press) Computer"},
      {"embedded without one", 256, 128, profile(u"DL1", u"", 1), profile(u"SIM", u"", 7),
       "2 - RGB Source Profile = DL1 Printer", "2 - Simulation Profile = SIM "},
      {"names filling their fields", 300, 200, profile(fullDownload, full, 0), profile(u"S", full, 1),
       nullptr, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OEMDEV b = ObjectBlock();
    b.nImageRGBColor = c.image, b.nSimProfileMode = c.sim;
    b.ImageRGBSc = c.imageProfile, b.SimProfile = c.simProfile;
    if (!c.imageRow) {
      // Unterminated names: each ends with its field, never running into the next.
      b.ImageRGBSc.reserved[0] = 'X';
      std::memset(&b.ImageRGBSc.dwSrcType, 0, 4);
    }
    // The block as a favourite's record holds it (a file's names may fill their fields).
    EasySetRecord record = Record(b);
    record.block = &b;
    const auto rows = EsView_Rows(kEsViewQuality, Source(), record);
    auto value = [&](const char16_t *label, int nth) {
      for (const EsViewRow &r : rows)
        if (r.label == label && nth-- == 0) return Line(r);
      return std::string("(no row)");
    };
    if (c.imageRow) {
      EXPECT_EQ(value(u"RGB Source Profile", 0), c.imageRow);
      EXPECT_EQ(value(u"Simulation Profile", 0), c.simRow);
    } else {
      EXPECT_EQ(value(u"RGB Source Profile", 0),
                "2 - RGB Source Profile = " + std::string(41, 'D') + " (" + std::string(41, 'N') + ") Computer");
      EXPECT_EQ(value(u"Simulation Profile", 0), "2 - Simulation Profile = S (" + std::string(41, 'N') + ") Printer");
    }
  }

  // The lists: three headings after a separator, each list's records under its own.
  EasySetRecord record = Record(ObjectBlock());
  auto entry = [&](const std::u16string &download, const std::u16string &name, LONG location) {
    EasySetProfile e{};
    const OEMDevProfile p = profile(download, name, location);
    std::memcpy(e.bytes, &p, sizeof e.bytes);
    return e;
  };
  EasySetProfile rgb[2] = {entry(u"office.icc", u"Office RGB", 0), entry(fullDownload, full, 1)};
  EasySetProfile dest[1] = {entry(u"press.icc", u"", 1)};
  auto listTail = [&](const EasySetRecord &rec) {
    const auto all = Lines(EsView_Rows(kEsViewQuality, Source(), rec));
    const auto sep = std::find(all.begin(), all.end(), "--");
    return sep == all.end() ? std::vector<std::string>{} : std::vector<std::string>(sep, all.end());
  };
  EXPECT_EQ(listTail(record), (std::vector<std::string>{"--", "0 - Printer Profiles", "1 - RGB Source Profiles",
                                                         "1 - Simulation Profiles", "1 - Destination Profiles"}));
  record.rgbSourceProfiles = rgb, record.rgbSourceCount = 2;
  record.destinationProfiles = dest, record.destinationCount = 1;
  EXPECT_EQ(listTail(record),
            (std::vector<std::string>{"--", "0 - Printer Profiles", "1 - RGB Source Profiles",
                                      "2 - office.icc = Office RGB | Computer",
                                      "2 - " + std::string(41, 'D') + " = " + std::string(41, 'N') + " | Printer",
                                      "1 - Simulation Profiles", "1 - Destination Profiles",
                                      "2 - press.icc =  | Printer"}));
  // Without managed profiles, or with the demo model's colour settings (no custom setting), no list block.
  ModelInfo unmanaged = *model_;
  unmanaged.ColorSetting_MngProf = 0;
  const auto rows = Lines(EsView_Rows(kEsViewQuality, Source(&unmanaged), record));
  EXPECT_FALSE(Has(rows, "0 - Printer Profiles"));
  LoadModel(Model2012Path(), ModelGeneration::k2012);
  EXPECT_FALSE(Has(Lines(EsView_Rows(kEsViewQuality, Source(), record)), "0 - Printer Profiles"));
}

}  // namespace easyset_view_test
