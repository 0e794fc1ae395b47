// The 2012 settings library's pages on a sheet of the PostScript UI plug-in's kind (its page record as the
// sheet context), made by a test host on the platform's property sheets: the Quality page's trapping and black
// overprint controls by colour mode, against the 2016 build, which never shows them.
#include <gtest/gtest.h>

#include <commctrl.h>
#include <prsht.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "library_generation_scope.h"
#include "auto_apply.h"
#include "constraint_hints.h"
#include "dib_canvas.h"
#include "message_texts.h"
#include "model_load.h"
#include "model_with_rules.h"
#include "nup_style_dialog.h"
#include "oemdev_block.h"
#include "page_frame.h"
#include "page_common.h"
#include "other_page.h"
#include "plugin_records.h"
#include "qv/gdi.h"
#include "qv/paths.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "qvtest.h"

extern "C" INT_PTR WINAPI Prc_DocQualityProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" INT_PTR WINAPI Prc_DocOtherProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" INT_PTR WINAPI Prc_DocPaper1Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

namespace {

namespace ui = qv::ui_test;

class PluginSheetPages : public testing::Test {
 protected:
  void Open(ModelGeneration generation) {
    scope_ = std::make_unique<qvtest::LibraryGenerationScope>(generation);
    InitCommonControls();
    const char *templates = generation == ModelGeneration::k2012 ? "QVPDRA1S.DLL" : "QVPDRJ1S.DLL";
    const char *pictures = generation == ModelGeneration::k2012 ? "QVPDRA1R.DLL" : "QVPDRJ1R.DLL";
    templates_ = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / templates).string()).c_str());
    pictures_ = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / pictures).string()).c_str());
    ASSERT_TRUE(templates_ && pictures_);
    SetDialogTemplateLibrary(templates_);
    SetImgResInst(pictures_);
    // The 2012 model file, whose switches offer trapping and black overprint, for both builds; the rule passes
    // ask the same model.
    LoadModelWithRules(qv::windows_path((qvtest::driver_dir() / "QVPDRA1D.VMD").string()));
    ASSERT_TRUE(GetDevModeModel().info);
    block_ = GetSettingsModel().defaultBlock;
    context_.block = &block_;
    record_.context = &context_;
  }
  void TearDown() override {
    TearDownConstraintTables();
    FreeModelVmdData();
    SetImgResInst(nullptr);
    SetDialogTemplateLibrary(nullptr);
    if (templates_) FreeLibrary(templates_);
    if (pictures_) FreeLibrary(pictures_);
    templates_ = pictures_ = nullptr;
    ui::reset();
    scope_.reset();
  }

  // The Quality page alone on a sheet; `script` runs on the page, then the sheet closes with OK (unless `press`
  // is false: the sheet then closes by itself or not at all). The sheet's answer.
  INT_PTR RunQuality(const std::function<void(HWND page)> &script, bool press = true) {
    return RunPage(kQualityPageId, Prc_DocQualityProc, script, press);
  }
  INT_PTR RunPage(int templateId, DLGPROC proc, const std::function<void(HWND page)> &script, bool press = true) {
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.hInstance = templates_;
    page.pszTemplate = MAKEINTRESOURCEW(templateId);
    page.pfnDlgProc = proc;
    page.lParam = reinterpret_cast<LPARAM>(&record_);
    HPROPSHEETPAGE pages[] = {CreatePropertySheetPageW(&page)};
    EXPECT_TRUE(pages[0]);
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_NOAPPLYNOW;
    header.pszCaption = u"Printing Preferences";
    header.nPages = 1;
    header.phpage = pages;
    ui::on_dialog_caption(u"Printing Preferences", [&](HWND sheet) {
      script(PropSheet_GetCurrentPageHwnd(sheet));
      if (press) PropSheet_PressButton(sheet, PSBTN_OK);
    });
    const INT_PTR answer = PropertySheetW(&header);
    // A sheet leaves pages handed to it by handle to their maker.
    DestroyPropertySheetPage(pages[0]);
    return answer;
  }

  std::unique_ptr<qvtest::LibraryGenerationScope> scope_;
  HMODULE templates_ = nullptr, pictures_ = nullptr;
  OEMDEV block_{};
  PluginContext context_{};
  PluginPageRecord record_{};
};

bool Shown(HWND page, int id) { return IsWindowVisible(GetDlgItem(page, id)) != FALSE; }
bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }

// Trapping and black overprint apply to colour printing: grayscale disables them and makes their stop icons
// active, with the colour-only line under its heading; the overprint's kind follows its check box. The 2016 build
// has no such controls on its pages and never activates the icons.
TEST_F(PluginSheetPages, QualityTrappingAndOverprintFollowTheColourMode) {
  struct Case {
    const char *name;
    ModelGeneration generation;
    BYTE mode, overprint;
    bool shown, trapping, overprint_on, kind;  // shown; enabled each
    bool icons_active;
  };
  const Case cases[] = {
      {"2012, colour, overprint on", ModelGeneration::k2012, 0, 1, true, true, true, true, false},
      {"2012, colour, overprint off", ModelGeneration::k2012, 0, 0, true, true, true, false, false},
      {"2012, grayscale", ModelGeneration::k2012, 1, 1, true, false, false, false, true},
      {"2012, two colours", ModelGeneration::k2012, 2, 1, true, true, true, true, false},
      {"2016, colour", ModelGeneration::k2016, 0, 1, false, false, false, false, false},
      {"2016, grayscale", ModelGeneration::k2016, 1, 1, false, false, false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.generation);
    if (HasFatalFailure()) return;
    block_.nColorMode = c.mode, block_.bBlackOverPrint = c.overprint, block_.bAutoTrapping = 1;
    bool shown[3] = {}, enabled[3] = {}, icons[2] = {}, active[2] = {};
    std::u16string tips[2], shownTips[2];
    RunQuality([&](HWND page) {
      ASSERT_TRUE(page);
      for (int i = 0; i < 3; ++i) shown[i] = Shown(page, 3156 + i), enabled[i] = Enabled(page, 3156 + i);
      for (int i = 0; i < 2; ++i) {
        const int id = 3159 + i;
        icons[i] = Shown(page, id);
        StopIconRow *row = FindStopIconRow(id);
        ASSERT_NE(row, nullptr);
        active[i] = row->bPending != 0;
        tips[i] = reinterpret_cast<const char16_t *>(row->szTip);
        // What the pointer over the icon shows.
        if (row->hTooltip) {
          WCHAR text[kStopIconTipChars] = {};
          TOOLINFOW tool{};
          tool.cbSize = sizeof tool;
          tool.hwnd = GetDlgItem(page, id);
          tool.lpszText = text;
          SendMessageW(row->hTooltip, TTM_GETTEXTW, kStopIconTipChars, reinterpret_cast<LPARAM>(&tool));
          shownTips[i] = reinterpret_cast<const char16_t *>(text);
        }
      }
      if (c.generation == ModelGeneration::k2012 && c.mode == 0)
        qv::user::write_window_png(page, qvtest::root() / (std::string("quality_2012_") + (c.overprint ? "on" : "off") + ".png"));
      if (c.generation == ModelGeneration::k2012 && c.mode == 1)
        qv::user::write_window_png(page, qvtest::root() / "quality_2012_grayscale.png");
    });
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shown[i], c.shown) << 3156 + i;
    // The stop icons stand beside their check boxes wherever those are offered.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(icons[i], c.shown) << 3159 + i;
    EXPECT_EQ(enabled[0], c.trapping);
    EXPECT_EQ(enabled[1], c.overprint_on);
    EXPECT_EQ(enabled[2], c.kind);
    using qv::stores::PoolText;
    using qv::stores::TextPool;
    const std::u16string want =
        c.icons_active ? PoolText(TextPool::ToolChip, 2) + u"\r\n" + PoolText(TextPool::ToolChip, 254) : u"";
    if (c.icons_active) {
      ASSERT_FALSE(PoolText(TextPool::ToolChip, 254).empty()) << "the model's colour-only line";
    }
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(active[i], c.icons_active) << 3159 + i;
      EXPECT_EQ(tips[i], want) << 3159 + i;
      if (c.shown) {
        EXPECT_EQ(shownTips[i], want) << 3159 + i;
      }
    }
    TearDown();
  }
}

// The choices reach the block: the check boxes, and the kind's list once the overprint is on.
TEST_F(PluginSheetPages, QualityTrappingAndOverprintChoicesReachTheBlock) {
  Open(ModelGeneration::k2012);
  if (HasFatalFailure()) return;
  block_.nColorMode = 0, block_.bAutoTrapping = 1, block_.bBlackOverPrint = 0, block_.nBlackOverPrint = 1;
  bool kind_enabled = false;
  int kinds = 0;
  RunQuality([&](HWND page) {
    ASSERT_TRUE(page);
    ui::click_item(page, 3156);
    ui::click_item(page, 3157);
    kind_enabled = Enabled(page, 3158);
    HWND list = GetDlgItem(page, 3158);
    kinds = int(SendMessageW(list, CB_GETCOUNT, 0, 0));
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(3158, CBN_SELENDOK), reinterpret_cast<LPARAM>(list));
  });
  EXPECT_TRUE(kind_enabled);
  EXPECT_EQ(kinds, 2);  // text, text and graphics
  EXPECT_EQ(block_.bAutoTrapping, 0);
  EXPECT_EQ(block_.bBlackOverPrint, 1);
  EXPECT_EQ(block_.nBlackOverPrint, 0);
}

// The blank-page check row of the Other page (icon 2596, "Check Blank Ratio" 2597, its ratio 2598) with the
// model's switch on: the 2012 pages never offer it, whatever the watermark, separator or EMF spooling say; the
// 2016 pages offer it and give way to EMF spooling and, on this Vista-class system, to a watermark or separator.
TEST_F(PluginSheetPages, TheOtherPagesBlankRatioRowInEachBuild) {
  struct Case {
    const char *name;
    BYTE watermark, separator;
    SHORT emf;
    bool blocked2016;
  };
  const Case cases[] = {
      {"nothing in the way", 0, 0, 0, false},
      {"a watermark", 1, 0, 0, true},
      {"a separator page", 0, 1, 0, true},
      {"EMF spooling", 0, 0, 1, true},
  };
  for (ModelGeneration g : qvtest::kBothGenerations) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(qvtest::GenerationName(g)) + ", " + c.name);
      Open(g);
      if (HasFatalFailure()) return;
      ASSERT_TRUE(GetDevModeModel().info->ChkBlankRatio);
      block_.bWmk = c.watermark, block_.CoverPrinter.bSeparator = c.separator;
      block_.bChkBlankRatio = 1;
      record_.options.EMFSpool = c.emf;
      bool shown[3] = {}, enabled[3] = {};
      RunPage(kOtherPageId, Prc_DocOtherProc, [&](HWND page) {
        ASSERT_TRUE(page);
        for (int i = 0; i < 3; ++i) shown[i] = Shown(page, 2596 + i), enabled[i] = Enabled(page, 2596 + i);
        if (c.watermark)
          qv::user::write_window_png(page, qvtest::root() / (std::string("other_blank_ratio_") + qvtest::GenerationName(g) + ".png"));
      });
      if (g == ModelGeneration::k2012) {
        for (int i = 0; i < 3; ++i) {
          EXPECT_FALSE(shown[i]) << 2596 + i;
          EXPECT_FALSE(enabled[i]) << 2596 + i;
        }
      } else {
        EXPECT_EQ(shown[0], c.blocked2016) << "the info icon";
        EXPECT_TRUE(shown[1] && shown[2]);
        EXPECT_EQ(enabled[1], !c.blocked2016);
        EXPECT_EQ(enabled[2], !c.blocked2016);
      }
      TearDown();
    }
  }
}

// A new document size re-runs the sheet-level repairs in the PostScript library only: a booklet order of the
// other orientation, left there after the page came up, is put right by the size change in 2012 and kept in 2016.
TEST_F(PluginSheetPages, ANewDocumentSizeRepairsTheBookletDirectionIn2012Only) {
  constexpr int kBasicsPageId = 100, kPaperList = 1000;
  for (ModelGeneration g : qvtest::kBothGenerations) {
    SCOPED_TRACE(qvtest::GenerationName(g));
    Open(g);
    if (HasFatalFailure()) return;
    block_.nOrientation = 1;
    SHORT before = 0, chosen = 0;
    RunPage(kBasicsPageId, Prc_DocPaper1Proc, [&](HWND page) {
      ASSERT_TRUE(page);
      HWND list = GetDlgItem(page, kPaperList);
      ASSERT_TRUE(list);
      before = block_.nPaperSize;
      const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
      LRESULT other = CB_ERR;
      for (LRESULT i = 0; i < count && other == CB_ERR; ++i) {
        const LRESULT v = SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0);
        if (v != before && v != 256) other = i;
      }
      ASSERT_NE(other, CB_ERR) << "a second size in the list";
      block_.nBookletOrder = 3;  // a landscape order on a portrait document
      SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(other), 0);
      SendMessageW(page, WM_COMMAND, MAKEWPARAM(kPaperList, CBN_SELENDOK), reinterpret_cast<LPARAM>(list));
      chosen = block_.nPaperSize;
    });
    EXPECT_NE(chosen, before) << "the size change reached the block";
    EXPECT_EQ(block_.nBookletOrder, g == ModelGeneration::k2012 ? 1 : 3);
    TearDown();
  }
}

// An imported setting marks the stored block; the first page of the next plug-in sheet clears the mark and
// applies the sheet through OK on a sheet of 1 x 1 pixels at the screen's corner. The next opening is the usual.
TEST_F(PluginSheetPages, AMarkedBlockAppliesTheSheetOnceUnseen) {
  Open(ModelGeneration::k2012);
  if (HasFatalFailure()) return;
  SetAutoApplyMarker(block_, 1);
  bool ran = false;
  RECT rect{};
  const INT_PTR applied = RunQuality(
      [&](HWND page) {
        ran = true;
        GetWindowRect(GetParent(page), &rect);
      },
      false);
  EXPECT_GT(applied, 0);
  EXPECT_EQ(AutoApplyMarker(block_), 0u);
  if (ran) {
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right - rect.left, 1);
    EXPECT_EQ(rect.bottom - rect.top, 1);
  }
  rect = {};
  EXPECT_GT(RunQuality([&](HWND page) { GetWindowRect(GetParent(page), &rect); }), 0);
  EXPECT_GT(rect.right - rect.left, 100);
}

// Only the plug-in's page records (kind 1) take the mark: a nested record's sheet (kind 2) and the 2016 build
// leave it, and a page without a creation parameter is passed over.
TEST_F(PluginSheetPages, OtherSheetsLeaveTheMark) {
  Open(ModelGeneration::k2012);
  if (HasFatalFailure()) return;
  PluginNestedRecord nested;
  nested.parent = &record_;
  nested.block = block_;
  SetAutoApplyMarker(nested.block, 1);
  PROPSHEETPAGEW ctx{};
  ctx.dwSize = sizeof ctx;
  ctx.lParam = reinterpret_cast<LPARAM>(&nested);
  AutoApplyPropertySheetOnce(nullptr, 0, &ctx);
  EXPECT_EQ(AutoApplyMarker(nested.block), 1u);
  AutoApplyPropertySheetOnce(nullptr, 0, nullptr);
  TearDown();
  Open(ModelGeneration::k2016);
  if (HasFatalFailure()) return;
  SetAutoApplyMarker(block_, 1);
  RECT rect{};
  EXPECT_GT(RunQuality([&](HWND page) { GetWindowRect(GetParent(page), &rect); }), 0);
  EXPECT_EQ(AutoApplyMarker(block_), 1u);
  EXPECT_GT(rect.right - rect.left, 100);
}

// The "Style Setting" lists' pictures of a square paper turned landscape: "Pages per Sheet" (1025) and "Page
// Layout" (1405) draw the portrait cells in the 2012 build and the landscape cells in the 2016 build, each item
// exactly as ImageMagick composes the strip's cell (mask multiplied, image by difference) on the list's white.
TEST(StyleSettingPictures, SquarePaperCellsEqualImageMagicksComposition) {
  namespace fs = std::filesystem;
  HMODULE pictures = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / "QVPDRA1R.DLL").string()).c_str());
  ASSERT_NE(pictures, nullptr);
  SetImgResInst(pictures);
  HWND combo = CreateWindowExW(0, u"COMBOBOX", u"", WS_POPUP | CBS_DROPDOWNLIST | CBS_HASSTRINGS, 0, 0, 200, 100,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(combo);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u""));
  OEMDEV b = GetOEMDevTemplate();
  b.nPaperSize = 256;
  b.sizInUserDefPaperMM.cx = b.sizInUserDefPaperMM.cy = 2100;
  b.sizPaper.cx = b.sizPaper.cy = 4961;
  b.nOrientation = 2;
  b.bNup = 1, b.nNup = 1;  // 2-up
  struct Case {
    int list;
    LONG value;
    UINT image, mask;
    int cell2012, cell2016;
  };
  // 2-up: "Pages per Sheet" 2 + landscape; "Page Layout" row 3 is group 0's empty cell, group 1's cell 2.
  const Case cases[] = {{1025, 1, 6050, 6051, 2, 3}, {1405, 3, 5191, 5190, 0, 2}, {1405, 0, 5191, 5190, 1, 0}};
  const fs::path dir = qvtest::root() / "style_setting";
  fs::create_directories(dir);
  for (ModelGeneration g : qvtest::kBothGenerations) {
    qvtest::LibraryGenerationScope scope(g);
    for (const Case &c : cases) {
      const std::string name = std::to_string(c.list) + "-" + std::to_string(c.value) + "-" + qvtest::GenerationName(g);
      SCOPED_TRACE(name);
      const ComboPicture p = NupStylePicture(c.list, b, c.value, false, false);
      EXPECT_EQ(p.image, c.image);
      EXPECT_EQ(p.frame, g == ModelGeneration::k2012 ? c.cell2012 : c.cell2016);
      qvtest::DibCanvas canvas(200, 40);
      DRAWITEMSTRUCT item{};
      item.CtlType = ODT_COMBOBOX;
      item.CtlID = UINT(c.list);
      item.itemID = 0;
      item.itemAction = ODA_DRAWENTIRE;
      item.hwndItem = combo;
      item.hDC = canvas.dc;
      item.rcItem = {0, 0, 200, 40};
      DrawPictureComboItem(&item, p);
      const fs::path got = dir / (name + ".png");
      ASSERT_TRUE(qv::gdi::write_png(canvas.dc, got));
      // The cell sits half a dialog unit in, centred in the item's height.
      const int x = int(LOWORD(GetDialogBaseUnits())) / 2, y = (40 - 32) / 2;
      auto cell = [&](UINT id) {
        return "\\( " + (fs::path(QV_PICTURE_DIR) / ("pic_" + std::to_string(id) + ".bmp")).string() + " -crop 32x32+0+" +
               std::to_string(p.frame * 32) + " +repage \\)";
      };
      const fs::path want = dir / (name + "-want.png"), cut = dir / (name + "-got.png"), ae = dir / (name + ".txt");
      const std::string compose = "convert -size 32x32 xc:white " + cell(p.mask) + " -compose Multiply -composite " +
                                  cell(p.image) + " -compose Difference -composite " + want.string();
      ASSERT_EQ(std::system((compose + " >/dev/null 2>&1").c_str()), 0) << compose;
      const std::string crop = "convert " + got.string() + " -crop 32x32+" + std::to_string(x) + "+" +
                               std::to_string(y) + " +repage " + cut.string();
      ASSERT_EQ(std::system((crop + " >/dev/null 2>&1").c_str()), 0);
      std::system(("compare -metric AE " + cut.string() + " " + want.string() + " null: 2>" + ae.string()).c_str());
      long differing = -1;
      if (FILE *f = std::fopen(ae.string().c_str(), "r")) {
        if (std::fscanf(f, "%ld", &differing) != 1) differing = -1;
        std::fclose(f);
      }
      EXPECT_EQ(differing, 0);
    }
  }
  DestroyWindow(combo);
  SetImgResInst(nullptr);
  FreeLibrary(pictures);
}

}  // namespace
