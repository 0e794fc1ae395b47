// Color Adjustment: the limits, rows and buttons on a model whose ranges the test sets, on either host, and the
// dialog on the demo printer's real sheet from the Quality page's button.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "color_adjustment_dialog.h"
#include "constraint_engine.h"
#include "demo_sheet_fixture.h"
#include "model_load.h"
#include "page_frame.h"
#include "plugin_records.h"
#include "printer_sheet_state.h"
#include "qv/paths.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "qvtest.h"
#include "read_file.h"
#include "setting_dialog.h"
#include "sheet_context.h"
#include "sheet_state.h"
#include "vmd_file.h"
#include "vmdc.h"

namespace color_adjustment_test {
namespace fs = std::filesystem;
namespace ui = qv::ui_test;

std::u16string WindowsPath(const fs::path &p) { return qv::windows_path(p.string()); }

// Rounding toward zero keeps a rounded limit inside the model's own range: 12 becomes 10 and -12
// becomes -10, never 15 or -15. A limit smaller than one step, such as 4 or -4, collapses to 0.
TEST(ColorAdjustmentLimits, RoundTowardZeroToFives) {
  const std::pair<LONG, LONG> cases[] = {{15, 15}, {-15, -15}, {12, 10}, {-12, -10}, {4, 0}, {-4, 0}, {0, 0}, {50, 50}};
  for (auto [limit, rounded] : cases) EXPECT_EQ(RoundedColorLimit(limit), rounded) << limit;
}

// The passes the dialog ran and, when set, a field the start-up pass changes.
struct Probe {
  // Counts up over the whole test, so a test that cares about one action compares the count before
  // and after it.
  int passes = 0;
  int8_t startupDensity = 0;
  bool changeAtStartup = false;
  // Has to point at the block the dialog edits; UsePluginHost moves it together with block_.
  OEMDEV *block = nullptr;
} g_probe;

// Ignores its arguments and reports 0. While changeAtStartup is set it writes the density on every
// pass, not just the first, so a script clears the flag once the dialog is open.
int ProbePass(int, HWND, LPARAM, int, int) {
  ++g_probe.passes;
  if (g_probe.changeAtStartup && g_probe.block) g_probe.block->nMonoDensity = g_probe.startupDensity;
  return 0;
}

// The dialog by template id on a sheet state of the demo printer.
class ColorAdjustmentDialog : public DemoPrinterSheet {
 protected:
  void SetUp() override {
    DemoPrinterSheet::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here before printer_ is used.
    if (HasFatalFailure()) return;
    InitCommonControls();
    templates_ = LoadLibraryW(WindowsPath(qvtest::driver_dir() / "QVPDRJ1S.DLL").c_str());
    ASSERT_TRUE(templates_);
    SetDialogTemplateLibrary(templates_);
    g_probe = {};
    SetDialogConstraintPass(&ProbePass);
    state_ = MakePrinterSheetState(printer_, &ctx_);
    // Reads the work block through ctx_, so it comes after the sheet state has been made for that
    // context.
    block_ = GetWorkOEMDev(&ctx_);
    g_probe.block = block_;
    // Neither pair is a multiple of five, so the tests can tell the rounded limits, 10 and 20,
    // from the model's 12 and 22.
    LoadLimits(-12, 12, -22, 22);
  }
  // Runs even when SetUp stopped early, hence the null check on templates_. The global hooks are
  // cleared before the library they relied on is freed.
  void TearDown() override {
    SetDialogConstraintPass(nullptr);
    FreeModelVmdData();
    SetDialogTemplateLibrary(nullptr);
    if (templates_) FreeLibrary(templates_);
    DemoPrinterSheet::TearDown();
  }

  // The demo model with its brightness and contrast ranges replaced, as a model of its own in C:\fixture.
  void LoadLimits(int brightnessLow, int brightnessHigh, int contrastLow, int contrastHigh) {
    std::string source = qvtest::read_file(qvtest::source_dir() / "models/RXT410/QVPDRJ1D.src");
    auto replace = [&](const std::string &from, const std::string &to) {
      const size_t at = source.find(from);
      // The search text must match the model source exactly. A miss fails the test here instead of
      // leaving the range at -50 to 50 unnoticed.
      ASSERT_NE(at, std::string::npos) << from;
      source.replace(at, from.size(), to);
    };
    replace("[ColAdj_Brightness] range=-50,50,0",
            "[ColAdj_Brightness] range=" + std::to_string(brightnessLow) + "," + std::to_string(brightnessHigh) + ",0");
    replace("[ColAdj_Contrast] range=-50,50,0",
            "[ColAdj_Contrast] range=" + std::to_string(contrastLow) + "," + std::to_string(contrastHigh) + ",0");
    auto compiled = qv::vmdc::Compile(source, "fixture.src");
    ASSERT_TRUE(compiled.ok()) << compiled.error_text();
    // The host-side name of the file that is loaded below as C:\fixture\QVPDRJ1D.VMD; the two
    // paths must stay in step.
    const fs::path file = qvtest::root() / "drive_c" / "fixture" / "QVPDRJ1D.VMD";
    fs::create_directories(file.parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the loader opens it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char *>(compiled.bytes.data()), std::streamsize(compiled.bytes.size()));
    // Drops the model loaded before, since a test may call LoadLimits again after SetUp has
    // already done so.
    FreeModelVmdData();
    LoadModelVmdFrom(u"C:\\fixture\\QVPDRJ1D.VMD");
    ASSERT_TRUE(GetDevModeModel().info);
  }

  // A plug-in page record in place of the UI driver's sheet.
  void UsePluginHost() {
    // The dialog reaches the block by a chain: ctx_.lParam to plugin_, then pluginContext_, then
    // pluginBlock_. All of them are fixture members, so they outlive the dialog.
    plugin_.context = &pluginContext_;
    pluginContext_.printer = printer_;
    pluginContext_.block = &pluginBlock_;
    ctx_.lParam = reinterpret_cast<LPARAM>(&plugin_);
    // The tests read block_ and the probe writes through its own pointer, so both must switch to
    // the plug-in block.
    block_ = g_probe.block = &pluginBlock_;
  }

  // The script is registered first because MyDialogBox does not return until the dialog ends.
  // Every script therefore has to close the dialog itself with OK or Cancel. Capturing the script
  // by reference works because the dialog runs inside this call.
  INT_PTR Run(const std::function<void(HWND)> &script) {
    ui::on_dialog_caption(u"Color Adjustment", [&](HWND dialog) { script(dialog); });
    return MyDialogBox(templates_, nullptr, kColorAdjustmentTemplate, &ColorAdjustmentDialogProc,
                       reinterpret_cast<LPARAM>(&ctx_));
  }

  static LONG Slider(HWND dialog, int id) { return LONG(SendDlgItemMessageW(dialog, id, TBM_GETPOS, 0, 0)); }
  static bool Shown(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }
  // Converts from screen to the dialog's client coordinates, treating the RECT as two points, so
  // places compare with each other and with GetClientRect.
  static RECT Place(HWND dialog, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
    return r;
  }

  HMODULE templates_ = nullptr;
  std::unique_ptr<SheetState> state_;
  PluginPageRecord plugin_{};
  PluginContext pluginContext_{};
  OEMDEV pluginBlock_{};
  SheetContext ctx_{};
  OEMDEV *block_ = nullptr;
};

TEST_F(ColorAdjustmentDialog, RoundedLimitsSetRangesLabelsAndSteps) {
  Run([&](HWND dialog) {
    EXPECT_EQ(ui::item_text(dialog, 1456), u"-10");
    EXPECT_EQ(ui::item_text(dialog, 1457), u"+10");
    EXPECT_EQ(ui::item_text(dialog, 1462), u"-20");
    EXPECT_EQ(ui::item_text(dialog, 1463), u"+20");
    // The slider counts steps of five, so limits of -10 and 10 become positions -2 and 2. The
    // up-down control below keeps the plain units.
    EXPECT_EQ(SendDlgItemMessageW(dialog, 1733, TBM_GETRANGEMIN, 0, 0), -2);
    EXPECT_EQ(SendDlgItemMessageW(dialog, 1733, TBM_GETRANGEMAX, 0, 0), 2);
    int lo = 0, hi = 0;
    SendDlgItemMessageW(dialog, 1454, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
    EXPECT_EQ(lo, -10);
    EXPECT_EQ(hi, 10);
    // Density keeps its own unrounded range.
    EXPECT_EQ(ui::item_text(dialog, 2358), u"-3");
    EXPECT_EQ(ui::item_text(dialog, 2359), u"+3");
    ui::click_item(dialog, IDCANCEL);
  });
}

TEST_F(ColorAdjustmentDialog, TypedValuesAreStoredInFivesWithinTheLimits) {
  struct Case {
    const char16_t *typed;
    int brightness;  // what the block holds afterwards
    LONG slider;
  };
  // 7 and -9 are cut toward zero to 5 and -5. 23 lies past the limit of 10, and "-" and "4x" are
  // not whole numbers, so for these the block and the slider read 0.
  const Case cases[] = {{u"7", 5, 1}, {u"-9", -5, -1}, {u"10", 10, 2}, {u"23", 0, 0}, {u"-", 0, 0}, {u"4x", 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    block_->nMonoBrightness = 0;
    Run([&](HWND dialog) {
      ui::type_item(dialog, 1453, c.typed);
      // The unary plus promotes the field to int, so a failure prints a number and not a
      // character.
      EXPECT_EQ(+block_->nMonoBrightness, c.brightness);
      EXPECT_EQ(Slider(dialog, 1733), c.slider);
      ui::click_item(dialog, IDCANCEL);
    });
  }
}

TEST_F(ColorAdjustmentDialog, SliderStepsMoveTheEditAndTheBlock) {
  Run([&](HWND dialog) {
    // One arrow key moves the slider one position, which is five units. The block follows at once,
    // before OK is clicked.
    ui::press_key(GetDlgItem(dialog, 1733), VK_RIGHT);
    EXPECT_EQ(ui::item_text(dialog, 1453), u"5");
    EXPECT_EQ(+block_->nMonoBrightness, 5);
    ui::press_key(GetDlgItem(dialog, 1734), VK_LEFT);
    ui::press_key(GetDlgItem(dialog, 1734), VK_LEFT);
    EXPECT_EQ(ui::item_text(dialog, 1459), u"-10");
    EXPECT_EQ(+block_->nMonoContrast, -10);
    ui::click_item(dialog, IDOK);
  });
  EXPECT_EQ(+block_->nMonoBrightness, 5);
  EXPECT_EQ(+block_->nMonoContrast, -10);
}

TEST_F(ColorAdjustmentDialog, OkRefusesAnOutOfRangeValueWithItsMessageAndBounds) {
  LoadLimits(-20, 20, -10, 10);
  // The answer is queued beforehand because a message box would otherwise block the script.
  ui::answer_message_box(IDOK);
  bool stayed[2] = {};
  bool focused[2] = {};
  Run([&](HWND dialog) {
    ui::type_item(dialog, 1453, u"23");
    ui::click_item(dialog, IDOK);
    stayed[0] = IsWindow(dialog);
    focused[0] = GetFocus() == GetDlgItem(dialog, 1453);
    // Brightness is made valid first, so the next refusal can only come from contrast, whose -11
    // is one past its limit.
    ui::type_item(dialog, 1453, u"15");
    ui::type_item(dialog, 1459, u"-11");
    ui::click_item(dialog, IDOK);
    stayed[1] = IsWindow(dialog);
    focused[1] = GetFocus() == GetDlgItem(dialog, 1459);
    ui::type_item(dialog, 1459, u"-10");
    ui::click_item(dialog, IDOK);
  });
  EXPECT_TRUE(stayed[0] && stayed[1]);
  EXPECT_TRUE(focused[0] && focused[1]);
  const auto boxes = ui::message_boxes();
  // OK was clicked three times; two boxes mean that the last click, with 15 and -10, was accepted.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].text.find(u"Enter a brightness from -20 to +20."), std::u16string::npos) << std::string(boxes[0].text.begin(), boxes[0].text.end());
  EXPECT_NE(boxes[1].text.find(u"Enter a contrast from -10 to +10."), std::u16string::npos);
  EXPECT_EQ(+block_->nMonoBrightness, 15);
  EXPECT_EQ(+block_->nMonoContrast, -10);
}

// A stored value past the limits shows at the nearer limit and stays in the block until the user changes it.
TEST_F(ColorAdjustmentDialog, AStoredValueOutsideTheLimitsIsShownWithinAndKept) {
  block_->nMonoBrightness = 40;
  block_->nMonoContrast = -35;
  Run([&](HWND dialog) {
    // 40 is shown as 10, slider position 2, and -35 as -20, position -4. OK then closes without
    // writing the shown values back.
    EXPECT_EQ(ui::item_text(dialog, 1453), u"10");
    EXPECT_EQ(Slider(dialog, 1733), 2);
    EXPECT_EQ(ui::item_text(dialog, 1459), u"-20");
    EXPECT_EQ(Slider(dialog, 1734), -4);
    ui::click_item(dialog, IDOK);
  });
  EXPECT_EQ(+block_->nMonoBrightness, 40);
  EXPECT_EQ(+block_->nMonoContrast, -35);
  // Changing contrast alone must not store the brightness that is merely displayed, so 40 survives
  // a second OK.
  Run([&](HWND dialog) {
    ui::type_item(dialog, 1459, u"5");
    ui::click_item(dialog, IDOK);
  });
  EXPECT_EQ(+block_->nMonoBrightness, 40);
  EXPECT_EQ(+block_->nMonoContrast, 5);
}

TEST_F(ColorAdjustmentDialog, TheHostDecidesWhichRowsShowAndWhere) {
  // The plug-in host comes second because UsePluginHost replaces the context's record for the rest
  // of the test.
  for (const bool plugin : {false, true}) {
    SCOPED_TRACE(plugin);
    if (plugin) UsePluginHost();
    RECT density{}, brightness{}, ok{}, window{};
    LONG height = 0;
    bool rows[3] = {};
    Run([&](HWND dialog) {
      // Joined with "or" so that a single visible density control fails the test, while the other
      // rows need all their controls visible.
      rows[0] = Shown(dialog, 2360) || Shown(dialog, 2363) || Shown(dialog, 2366);
      rows[1] = Shown(dialog, 1453) && Shown(dialog, 1733) && Shown(dialog, 1452);
      rows[2] = Shown(dialog, 1459) && Shown(dialog, 1734) && Shown(dialog, 1458);
      density = Place(dialog, 2360);
      brightness = Place(dialog, 1453);
      ok = Place(dialog, IDOK);
      GetClientRect(dialog, &window);
      height = window.bottom;
      qv::user::write_window_png(dialog, qvtest::root() / (plugin ? "color_adjust_plugin.png" : "color_adjust.png"));
      ui::click_item(dialog, IDCANCEL);
    });
    EXPECT_FALSE(rows[0]);
    EXPECT_TRUE(rows[1]);
    EXPECT_EQ(rows[2], !plugin);
    // A hidden control still has a rectangle, so this shows that the brightness row has moved up
    // into the density row's place. The window must also end less than 30 pixels below OK.
    EXPECT_EQ(brightness.top, density.top);
    EXPECT_GT(height, ok.bottom);
    EXPECT_LT(height - ok.bottom, 30);
  }
}

TEST_F(ColorAdjustmentDialog, APluginSheetNeverChecksContrast) {
  UsePluginHost();
  // 45 is past the limit of 20, but the contrast row is hidden on this host, so OK neither
  // complains nor alters it.
  pluginBlock_.nMonoContrast = 45;
  Run([&](HWND dialog) {
    ui::type_item(dialog, 1453, u"-5");
    ui::click_item(dialog, IDOK);
  });
  EXPECT_TRUE(ui::message_boxes().empty());
  EXPECT_EQ(+pluginBlock_.nMonoBrightness, -5);
  EXPECT_EQ(+pluginBlock_.nMonoContrast, 45);
}

TEST_F(ColorAdjustmentDialog, DefaultRestoresAllThreeAndRunsTheRulesOnlyOnAChange) {
  for (const bool changed : {true, false}) {
    SCOPED_TRACE(changed);
    *block_ = OEMDEV{};
    if (changed) {
      block_->nMonoDensity = 2;  // hidden, still restored
      block_->nMonoBrightness = 10;
    }
    int before = 0, after = 0;
    Run([&](HWND dialog) {
      // Taken right around the click, so passes run while the dialog opens or closes are not
      // counted.
      before = g_probe.passes;
      ui::click_item(dialog, 1032);
      after = g_probe.passes;
      EXPECT_EQ(ui::item_text(dialog, 1453), u"0");
      ui::click_item(dialog, IDOK);
    });
    EXPECT_EQ(after - before, changed ? 1 : 0);
    EXPECT_EQ(+block_->nMonoDensity, 0);
    EXPECT_EQ(+block_->nMonoBrightness, 0);
  }
}

// Cancel gives back the block as it came, what the start-up rules changed included.
TEST_F(ColorAdjustmentDialog, CancelRestoresTheBlockTheStartUpRulesIncluded) {
  block_->nMonoBrightness = 5;
  block_->nMonoDensity = 1;
  // Copied before the dialog opens, and so before the start-up pass sets the density to -2.
  const OEMDEV before = *block_;
  g_probe.changeAtStartup = true;
  g_probe.startupDensity = -2;
  Run([&](HWND dialog) {
    // Otherwise passes set off by the typing below could write the density again.
    g_probe.changeAtStartup = false;
    EXPECT_EQ(+block_->nMonoDensity, -2);
    ui::type_item(dialog, 1453, u"-10");
    ui::type_item(dialog, 1459, u"20");
    ui::click_item(dialog, IDCANCEL);
  });
  // Compares the whole block, so a change left in any other field fails too.
  EXPECT_EQ(std::memcmp(block_, &before, sizeof(OEMDEV)), 0);
}

TEST_F(ColorAdjustmentDialog, WithoutRightsEveryRowIsDisabled) {
  state_->permission = 0;
  Run([&](HWND dialog) {
    for (int id : {1452, 1733, 1453, 1454, 1458, 1734, 1459, 1460})
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, id))) << id;
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)));
    ui::click_item(dialog, IDCANCEL);
  });
}

// The Quality page's button opens the dialog on the demo printer's sheet; what it stores reaches the DEVMODE.
class ColorAdjustmentOnTheSheet : public DemoPrinterSheet {};

TEST_F(ColorAdjustmentOnTheSheet, TheQualityPageButtonOpensItAndTheValuesReachTheJob) {
  int opened = 0;
  std::u16string lower;
  ui::on_dialog_caption(u"Color Adjustment", [&](HWND dialog) {
    ++opened;
    lower = ui::item_text(dialog, 1456);
    ui::type_item(dialog, 1453, u"15");
    ui::type_item(dialog, 1459, u"-22");
    qv::user::write_window_png(dialog, qvtest::root() / "color_adjust_sheet.png");
    ui::click_item(dialog, IDOK);
  });
  ui::on_dialog_class(u"#32770", [&](HWND sheet) {
    // The Color Adjustment dialog can have the same standard dialog class, so windows other than
    // the sheet are passed over.
    if (!IsSheet(sheet)) return;
    HWND page = ShowTab(sheet, u"Quality");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, 1295)));
    // The nested dialog is modal, so its script has finished before the sheet's OK is clicked.
    ui::click_item(page, 1295);
    ui::click_item(sheet, IDOK);
  });
  auto out = Prompt();
  EXPECT_EQ(opened, 1);
  // This fixture keeps the demo model's own range of -50 to 50, so -22 is accepted and stored as
  // -20.
  EXPECT_EQ(lower, u"-50");
  EXPECT_EQ(+Block(out).nMonoBrightness, 15);
  EXPECT_EQ(+Block(out).nMonoContrast, -20);
}

}  // namespace color_adjustment_test
