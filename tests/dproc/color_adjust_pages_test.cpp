// The Color Adjust dialog and its pages on fixture models made from the demo model (type 1 or 2, with or without
// the ICC page, smoothing switched off), on the UI driver's sheet state and on a plug-in page record: the switching
// rule as a table, the object slots each page edits, the checks at OK, the type change through the rules, the
// resident profiles, Cancel, and the dialog from the demo sheet's Quality page on a type-2 model.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "color_page_procs.h"
#include "color_pages.h"
#include "constraint_checks.h"
#include "constraint_engine.h"
#include "download_tool.h"
#include "demo_sheet_fixture.h"
#include "library_generation_scope.h"
#include "message_texts.h"
#include "model_load.h"
#include "page_frame.h"
#include "plugin_records.h"
#include "qv/paths.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "qvtest.h"
#include "read_file.h"
#include "setting_dialog.h"
#include "sheet_context.h"
#include "sheet_state.h"
#include "vmdc.h"

namespace {
namespace fs = std::filesystem;
namespace ui = qv::ui_test;

// The model's colour-adjust switches in place of the demo's "Dlg_ColorAdjust TYPE1".
struct ModelSwitches {
  int type = 1;
  bool icc = false;
  bool smoothing = true;
};

std::string FixtureSource(const ModelSwitches &m) {
  std::string source = qvtest::read_file(qvtest::source_dir() / "models/RXT410/QVPDRJ1D.src");
  const std::string from = "Dlg_ColorAdjust       TYPE1\n";
  const size_t at = source.find(from);
  if (at == std::string::npos) return {};
  std::string to = "Dlg_ColorAdjust       TYPE" + std::to_string(m.type) + "\n";
  if (m.icc) to += "ColorAdjustIccProf    Enable\nColAdj_MngProf        Enable\nColAdj_DLMgr          Enable\n";
  if (!m.smoothing) to += "ColAdj_Smoothing      Disable\n";
  source.replace(at, from.size(), to);
  return source;
}

std::vector<std::byte> CompileFixture(const ModelSwitches &m) {
  auto compiled = qv::vmdc::Compile(FixtureSource(m), "fixture.src");
  EXPECT_TRUE(compiled.ok()) << compiled.error_text();
  return compiled.ok() ? compiled.bytes : std::vector<std::byte>{};
}

struct PassCall {
  int controlId;
  LPARAM tooltip;
  BYTE allType;  // MatchAll.nType while the pass ran
};
std::vector<PassCall> g_calls;
int g_answer = 0;   // what the pass answers for combo 1744
OEMDEV *g_block = nullptr;

int RecordingPass(int, HWND, LPARAM tooltip, int controlId, int) {
  g_calls.push_back({controlId, tooltip, g_block ? g_block->ColorAdjustMFP.MatchAll.nType : BYTE(0)});
  return controlId == 1744 ? g_answer : 0;
}

class ColorAdjustPages : public DemoPrinterSheet {
 protected:
  void SetUp() override {
    DemoPrinterSheet::SetUp();
    if (HasFatalFailure()) return;
    InitCommonControls();
    templates_ = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1S.DLL").string()).c_str());
    pictures_ = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1R.DLL").string()).c_str());
    ASSERT_TRUE(templates_ && pictures_);
    SetDialogTemplateLibrary(templates_);
    SetImgResInst(pictures_);
    g_calls.clear();
    g_answer = 0;
    SetDialogConstraintPass(&RecordingPass);
    SetColorPagePass(&RecordingPass);
    state_ = std::make_unique<SheetState>();
    std::memset(state_.get(), 0, sizeof(SheetState));
    state_->hostWord = kSheetHostPrinter;
    state_->printer = printer_;
    state_->permission = 1;
    state_->working = &state_->workingRecord;
    state_->saved = &state_->savedRecord;
    ctx_.lParam = reinterpret_cast<LPARAM>(state_.get());
    block_ = g_block = GetWorkOEMDev(&ctx_);
  }
  void TearDown() override {
    SetDialogConstraintPass(nullptr);
    SetColorPagePass(nullptr);
    TearDownConstraintTables();
    FreeModelVmdData();
    SetImgResInst(nullptr);
    SetDialogTemplateLibrary(nullptr);
    if (templates_) FreeLibrary(templates_);
    if (pictures_) FreeLibrary(pictures_);
    g_block = nullptr;
    DemoPrinterSheet::TearDown();
  }

  void LoadModel(const ModelSwitches &m) {
    const std::vector<std::byte> bytes = CompileFixture(m);
    ASSERT_FALSE(bytes.empty());
    const fs::path file = qvtest::root() / "drive_c" / "fixture" / "QVPDRJ1D.VMD";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    FreeModelVmdData();
    LoadModelVmdFrom(u"C:\\fixture\\QVPDRJ1D.VMD");
    ASSERT_TRUE(GetDevModeModel().info);
    // The switching rule asks the constraint engine's model.
    SetUpConstraintTables(nullptr, GetDevModeModel().info, nullptr);
  }

  // A plug-in page record in place of the UI driver's sheet (its UI state holds the resident lists).
  void UsePluginHost() {
    plugin_ = std::make_unique<PluginPageRecord>();
    plugin_->context = &pluginContext_;
    pluginContext_.printer = printer_;
    pluginContext_.block = &pluginBlock_;
    ctx_.lParam = reinterpret_cast<LPARAM>(plugin_.get());
    block_ = g_block = &pluginBlock_;
  }

  INT_PTR Run(const std::function<void(HWND)> &script) {
    ui::on_dialog_caption(u"Color Adjust", [&](HWND dialog) { script(dialog); });
    return MyDialogBox(templates_, nullptr, kColorAdjustHostTemplate, &ColorAdjustHostProc,
                       reinterpret_cast<LPARAM>(&ctx_));
  }

  // The host's page windows.
  HWND Page(int templateId) {
    const ColorPageSlots &s = ColorSlots(&ctx_);
    switch (templateId) {
      case kColorMatchingTemplate: return s.matching;
      case kColorBalanceTemplate: return s.balance;
      case kColorOtherTemplate: return s.other;
      case kObjectType2Template: return s.objectType2;
      case kIccProfileTemplate: return s.icc;
    }
    return nullptr;
  }
  // The one visible page; 0 when none or several are.
  int VisiblePage() {
    int shown = 0, count = 0;
    for (int id : {147, 148, 149, 162, 189})
      if (HWND w = Page(id); w && IsWindowVisible(w)) shown = id, ++count;
    return count == 1 ? shown : 0;
  }
  static void ClickTab(HWND host, int index) {
    HWND tabs = GetDlgItem(host, kHostTabs);
    RECT r{};
    SendMessageW(tabs, TCM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(tabs, WM_LBUTTONUP, 0, at);
  }
  static bool Shown(HWND window, int id) { return IsWindowVisible(GetDlgItem(window, id)) != FALSE; }
  void Png(HWND host, const std::string &name) { qv::user::write_window_png(host, qvtest::root() / (name + ".png")); }

  HMODULE templates_ = nullptr, pictures_ = nullptr;
  std::unique_ptr<SheetState> state_;
  std::unique_ptr<PluginPageRecord> plugin_;
  PluginContext pluginContext_{};
  OEMDEV pluginBlock_{};
  SheetContext ctx_{};
  OEMDEV *block_ = nullptr;
};

// ---- The switching rule ----

TEST_F(ColorAdjustPages, TheSwitchingRuleShowsOnePagePerTabAndObject) {
  struct Case {
    const char *what;
    ModelSwitches model;
    bool plugin;
    BYTE settings, type;
    int tab;
    int page;  // the page shown; 0 none
    bool tabs, frame;
  };
  const Case cases[] = {
      {"ui driver tab 0", {2, true}, false, 0, 0, 0, 147, true, false},
      {"ui driver tab 1", {2, true}, false, 0, 0, 1, 148, true, false},
      {"ui driver tab 2", {2, true}, false, 1, 2, 2, 149, true, false},
      {"ui driver per figure, type 1", {1, false}, false, 1, 2, 0, 162, false, true},
      {"plug-in without icc, figure", {1, false}, true, 1, 2, 0, 162, false, true},
      {"plug-in without icc, tab 1", {1, false}, true, 0, 0, 1, 149, true, false},
      {"plug-in with icc, figure tab 0", {1, true}, true, 1, 2, 0, 189, true, false},
      {"plug-in with icc, figure tab 1", {1, true}, true, 1, 2, 1, 162, true, false},
      {"plug-in with icc, all tab 1", {1, true}, true, 0, 0, 1, 189, true, false},
      {"plug-in with icc, photo tab 2", {1, true}, true, 1, 1, 2, 149, true, false},
      {"plug-in type 2 with icc, figure tab 1", {2, true}, true, 1, 2, 1, 189, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LoadModel(c.model);
    if (c.plugin) UsePluginHost();
    block_->ColorAdjustMFP.nMatchSettings = c.settings;
    block_->ColorAdjustMFP.nMatchType = c.type;
    int page = -1;
    bool tabs = false, frame = false, icc = false;
    Run([&](HWND host) {
      if (c.tab) ClickTab(host, c.tab);
      page = VisiblePage();
      tabs = Shown(host, kHostTabs);
      frame = Shown(host, kHostFrame);
      icc = Page(189) && IsWindowVisible(Page(189));
      ui::click_item(host, IDCANCEL);
    });
    EXPECT_EQ(page, c.page);
    EXPECT_EQ(tabs, c.tabs);
    EXPECT_EQ(frame, c.frame);
    if (!c.plugin) {
      EXPECT_FALSE(icc);
    }
  }
}

// The Color Balance page in mode 5: the 2012 library shows it with every colour's picture hidden and the
// colour's label, slider, range labels, edit and spin control disabled; the 2016 library's page is live. On a
// read-only sheet both lock the page's list, its Default button among them.
TEST_F(ColorAdjustPages, TheBalancePageInMode5ByBuildAndPermission) {
  struct Colour {
    const char *name;
    int picture;
    int controls[7];
  };
  const Colour colours[] = {{"yellow", 1596, {1766, 1767, 1768, 1770, 1771, 1772, 1773}},
                            {"magenta", 1593, {1759, 1760, 1764, 1765, 1761, 1762, 1763}},
                            {"cyan", 1778, {1754, 1755, 1774, 1775, 1756, 1757, 1758}},
                            {"black", 1598, {1481, 1483, 1484, 1485, 1487, 1488, 1489}}};
  const int locked[] = {1778, 1754, 1755, 1774, 1775, 1756, 1757, 1593, 1759, 1760, 1764, 1765, 1761, 1762, 1596,
                        1766, 1767, 1768, 1770, 1771, 1772, 1598, 1481, 1483, 1484, 1485, 1487, 1488, 1032};
  auto styleShown = [](HWND c) { return c && (GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE) != 0; };
  for (ModelGeneration g : qvtest::kBothGenerations) {
    for (const bool editable : {true, false}) {
      SCOPED_TRACE(std::string(qvtest::GenerationName(g)) + (editable ? ", editable" : ", read-only"));
      qvtest::LibraryGenerationScope scope(g);
      LoadModel({2, true});
      state_->permission = editable ? 1 : 0;
      block_->ColorAdjustMFP.nMatchSettings = 0;
      int page = 0;
      bool icon = false, defaults = false;
      std::vector<std::string> pictures, live;  // pictures shown, colour controls enabled
      std::vector<int> unlocked;
      size_t present = 0;  // colour controls the template has
      Run([&](HWND host) {
        ClickTab(host, 1);
        page = VisiblePage();
        HWND balance = Page(148);
        ASSERT_TRUE(balance);
        icon = styleShown(GetDlgItem(balance, 2226));
        defaults = IsWindowEnabled(GetDlgItem(balance, 1032)) != FALSE;
        for (const Colour &c : colours) {
          if (styleShown(GetDlgItem(balance, c.picture))) pictures.push_back(c.name);
          for (int id : c.controls) {
            HWND w = GetDlgItem(balance, id);
            present += w != nullptr;
            if (w && IsWindowEnabled(w)) live.push_back(std::to_string(id));
          }
        }
        for (int id : locked)
          if (HWND w = GetDlgItem(balance, id); w && IsWindowEnabled(w)) unlocked.push_back(id);
        Png(host, std::string("color_balance_") + qvtest::GenerationName(g) + (editable ? "" : "_read_only"));
        ui::click_item(host, IDCANCEL);
      });
      EXPECT_EQ(page, 148);
      EXPECT_TRUE(icon);
      EXPECT_GE(present, 24u);
      if (g == ModelGeneration::k2012) {
        EXPECT_TRUE(pictures.empty()) << pictures.front();
        EXPECT_TRUE(live.empty()) << live.front();
      } else {
        EXPECT_EQ(pictures.size(), 4u);
        if (editable) {
          EXPECT_EQ(live.size(), present);
        }
      }
      EXPECT_EQ(defaults, editable);
      if (!editable) {
        EXPECT_TRUE(unlocked.empty()) << unlocked.front();
      }
    }
  }
}

// Switching "All"/"Per" and the object changes what the pages show, never what is stored.
TEST_F(ColorAdjustPages, PerObjectShowsThePhotoFieldsWithoutStoring) {
  LoadModel({2, false});
  block_->ColorAdjustMFP.MatchAll.nBrightness = 3;
  block_->ColorAdjustMFP.EachPhoto.Match.nBrightness = -4;
  block_->ColorAdjustMFP.nMatchType = 1;
  std::u16string all, photo;
  bool unchanged = false;
  Run([&](HWND host) {
    all = ui::item_text(Page(147), 1453);
    OEMDEV expected = *block_;
    expected.ColorAdjustMFP.nMatchSettings = 1;
    ui::click_item(host, kHostEachRadio);
    photo = ui::item_text(Page(147), 1453);
    unchanged = std::memcmp(block_, &expected, sizeof(OEMDEV)) == 0;
    ui::click_item(host, IDCANCEL);
  });
  EXPECT_EQ(all, u"3");
  EXPECT_EQ(photo, u"-4");
  EXPECT_TRUE(unchanged);
}

// The type-2 fixture with the ICC page, both profile buttons and smoothing off: each host reaches its pages; the
// download button shows but stays off while the tool is not installed.
TEST_F(ColorAdjustPages, TheType2FixtureReachesEveryPageOfEachHost) {
  LoadModel({2, true, false});
  for (const bool plugin : {false, true}) {
    SCOPED_TRACE(plugin);
    if (plugin) UsePluginHost();
    block_->ColorAdjustMFP.nMatchSettings = 1;
    block_->ColorAdjustMFP.nMatchType = 2;
    std::vector<int> pages;
    bool manage = false, download = false, downloadOn = true;
    Run([&](HWND host) {
      for (int tab = 0; tab < 3; ++tab) {
        ClickTab(host, tab);
        pages.push_back(VisiblePage());
        Png(host, std::string(plugin ? "type2_plugin_tab" : "type2_tab") + std::to_string(tab));
      }
      manage = Shown(host, kHostManageProfiles);
      download = Shown(host, kHostDownloadManager);
      downloadOn = IsWindowEnabled(GetDlgItem(host, kHostDownloadManager)) != FALSE;
      ui::click_item(host, IDCANCEL);
    });
    EXPECT_EQ(pages, plugin ? (std::vector<int>{147, 189, 149}) : (std::vector<int>{147, 148, 149}));
    EXPECT_TRUE(manage);
    EXPECT_TRUE(download);
    EXPECT_FALSE(downloadOn);
  }
}

// A page's Default takes its slot's fields from the default block; the rules run and the host hears of it
// only when something changed.
TEST_F(ColorAdjustPages, DefaultRestoresTheSlotAndRunsTheRulesOnlyOnAChange) {
  LoadModel({2, false});
  for (const bool changed : {true, false}) {
    SCOPED_TRACE(changed);
    block_->ColorAdjustMFP.nMatchSettings = 1;
    block_->ColorAdjustMFP.nMatchType = 1;
    block_->ColorAdjustMFP.EachPhoto.Balance = changed ? OEMDevBalance{3, -2, 1, 4} : OEMDevBalance{};
    block_->ColorAdjustMFP.EachText.Balance = OEMDevBalance{5, 5, 5, 5};
    size_t passes = 0;
    std::u16string cyan;
    Run([&](HWND host) {
      ClickTab(host, 1);
      const size_t before = g_calls.size();
      ui::click_item(Page(148), kPageDefault);
      passes = g_calls.size() - before;
      cyan = ui::item_text(Page(148), 1756);
      ui::click_item(host, IDOK);
    });
    EXPECT_EQ(passes, changed ? 1u : 0u);
    EXPECT_EQ(cyan, u"0");
    const OEMDevBalance zero{}, text{5, 5, 5, 5};
    EXPECT_EQ(std::memcmp(&block_->ColorAdjustMFP.EachPhoto.Balance, &zero, sizeof zero), 0);
    EXPECT_EQ(std::memcmp(&block_->ColorAdjustMFP.EachText.Balance, &text, sizeof text), 0);
  }
}

// ---- The colour matching page ----

TEST_F(ColorAdjustPages, EachSliderAndEditWritesItsSlotFieldAlone) {
  LoadModel({2, false});
  // Photo, slider five steps right: brightness +5 there and nowhere else.
  block_->ColorAdjustMFP.nMatchSettings = 1;
  block_->ColorAdjustMFP.nMatchType = 1;
  OEMDEV expected = *block_;
  expected.ColorAdjustMFP.EachPhoto.Match.nBrightness = 5;
  Run([&](HWND host) {
    for (int i = 0; i < 5; ++i) ui::press_key(GetDlgItem(Page(147), 1733), VK_RIGHT);
    EXPECT_EQ(ui::item_text(Page(147), 1453), u"5");
    Png(host, "color_adjust_matching");
    ui::click_item(host, IDOK);
  });
  EXPECT_EQ(std::memcmp(block_, &expected, sizeof(OEMDEV)), 0);
  // The type-2 model's figure: EachEtcType2 fields.
  block_->ColorAdjustMFP.nMatchType = 2;
  expected = *block_;
  expected.ColorAdjustMFP.EachEtcType2.Match.nContrast = -7;
  expected.ColorAdjustMFP.EachEtcType2.Balance.nCyan = 4;
  Run([&](HWND host) {
    ui::type_item(Page(147), 1459, u"-7");
    ClickTab(host, 1);
    ui::type_item(Page(148), 1756, u"4");
    Png(host, "color_adjust_balance");
    ui::click_item(host, IDOK);
  });
  EXPECT_EQ(std::memcmp(block_, &expected, sizeof(OEMDEV)), 0);
}

// On a type-1 model a figure has no slot: edits store nothing and the previews stay empty.
TEST_F(ColorAdjustPages, WithoutASlotNothingIsStored) {
  LoadModel({1, true});
  UsePluginHost();
  block_->ColorAdjustMFP.nMatchSettings = 1;
  block_->ColorAdjustMFP.nMatchType = 2;
  const OEMDevColorAdjust before = block_->ColorAdjustMFP;
  Run([&](HWND host) {
    // The matching page is not shown on this model, so no user reaches the edit: the page's own guard is
    // tried with the edit's change notice sent straight to it.
    SetDlgItemTextW(Page(147), 1453, u"4");
    ui::click_item(host, IDOK);
  });
  EXPECT_EQ(std::memcmp(&block_->ColorAdjustMFP, &before, sizeof before), 0);
}

TEST_F(ColorAdjustPages, OutOfRangeEditsAreRefusedWithTheirMessages) {
  LoadModel({2, false});
  ui::answer_message_box(IDOK);
  bool open[2] = {};
  BYTE typeAfter = 0xFF;
  Run([&](HWND host) {
    // A type chosen while contrast reads 12: message 81, the type stays.
    ui::type_item(Page(147), 1459, u"12");
    ui::choose_combo_item(GetDlgItem(Page(147), 1744), 2);
    typeAfter = block_->ColorAdjustMFP.MatchAll.nType;
    EXPECT_EQ(ui::selection(GetDlgItem(Page(147), 1744)), 0);
    ui::type_item(Page(147), 1459, u"0");
    // Cyan 10 (the edit takes two characters): OK shows message 85 and stays.
    ClickTab(host, 1);
    ui::type_item(Page(148), 1756, u"10");
    ui::click_item(host, IDOK);
    open[0] = IsWindow(host);
    ui::type_item(Page(148), 1756, u"-9");
    ui::click_item(host, IDOK);
  });
  EXPECT_TRUE(open[0]);
  EXPECT_EQ(typeAfter, 0);
  const auto boxes = ui::message_boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].text.find(u"Enter a contrast from -9 to +9."), std::u16string::npos);
  EXPECT_NE(boxes[1].text.find(u"Enter a cyan balance from -9 to +9."), std::u16string::npos);
  EXPECT_EQ(+block_->ColorAdjustMFP.BalanceAll.nCyan, -9);
}

// The per-object type change is checked by the rules bound to the "All" type, which keeps its own value after
// every answer of the pass; a refusal keeps the slot's type.
TEST_F(ColorAdjustPages, APerObjectTypeChangeLendsItsValueToTheAllTypeForThePass) {
  LoadModel({2, false});
  for (int answer : {0, 100}) {
    SCOPED_TRACE(answer);
    g_answer = answer;
    g_calls.clear();
    block_->ColorAdjustMFP.nMatchSettings = 1;
    block_->ColorAdjustMFP.nMatchType = 0;
    block_->ColorAdjustMFP.MatchAll.nType = 1;
    block_->ColorAdjustMFP.EachText.Match.nType = 0;
    Run([&](HWND host) {
      ui::choose_combo_item(GetDlgItem(Page(147), 1744), 3);
      ui::click_item(host, IDOK);
    });
    bool seen = false;
    for (const PassCall &c : g_calls)
      if (c.controlId == 1744) seen = c.allType == 3;
    EXPECT_TRUE(seen);
    EXPECT_EQ(block_->ColorAdjustMFP.MatchAll.nType, 1);
    EXPECT_EQ(block_->ColorAdjustMFP.EachText.Match.nType, answer ? 0 : 3);
    // Opened without the Quality page, the pages pass no tooltip window.
    for (const PassCall &c : g_calls) EXPECT_EQ(c.tooltip, 0) << c.controlId;
  }
}

// A stored value past -9..+9 shows at the nearer limit and stays until the user changes it.
TEST_F(ColorAdjustPages, AStoredValueOutsideTheStepsIsShownWithinAndKept) {
  LoadModel({2, false});
  block_->ColorAdjustMFP.MatchAll.nSaturation = 20;
  block_->ColorAdjustMFP.BalanceAll.nBlack = -30;
  Run([&](HWND host) {
    EXPECT_EQ(ui::item_text(Page(147), 1478), u"9");
    EXPECT_EQ(SendDlgItemMessageW(Page(147), 1472, TBM_GETPOS, 0, 0), 9);
    EXPECT_EQ(ui::item_text(Page(148), 1487), u"-9");
    ui::click_item(host, IDOK);
  });
  EXPECT_EQ(+block_->ColorAdjustMFP.MatchAll.nSaturation, 20);
  EXPECT_EQ(+block_->ColorAdjustMFP.BalanceAll.nBlack, -30);
}

// ---- Other settings and the object-type-2 page ----

TEST_F(ColorAdjustPages, SmoothingFollowsTheModelSwitchAndTheObject) {
  struct Case {
    const char *what;
    BYTE settings, type;
    bool shown, enabled;
  };
  const Case cases[] = {{"all", 0, 0, true, true}, {"text", 1, 0, false, false}, {"photo", 1, 1, false, false}};
  LoadModel({1, false, false});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    block_->ColorAdjustMFP.nMatchSettings = c.settings;
    block_->ColorAdjustMFP.nMatchType = c.type;
    bool shown = false, enabled = false;
    Run([&](HWND host) {
      ClickTab(host, 2);
      shown = Shown(Page(149), 1752);
      enabled = IsWindowEnabled(GetDlgItem(Page(149), 1752)) != FALSE;
      if (c.settings == 0) Png(host, "color_adjust_other");
      ui::click_item(host, IDCANCEL);
    });
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(enabled, c.enabled);
  }
  // Smoothing on: the text object disables it, the photo object enables it.
  LoadModel({1, false, true});
  for (BYTE type : {0, 1}) {
    block_->ColorAdjustMFP.nMatchSettings = 1;
    block_->ColorAdjustMFP.nMatchType = type;
    bool enabled = false;
    Run([&](HWND host) {
      ClickTab(host, 2);
      enabled = IsWindowEnabled(GetDlgItem(Page(149), 1752)) != FALSE;
      ui::click_item(host, IDCANCEL);
    });
    EXPECT_EQ(enabled, type == 1) << int(type);
  }
}

TEST_F(ColorAdjustPages, TheObjectType2PageStoresItsChoicesWhateverTheSlot) {
  LoadModel({1, false});
  block_->ColorAdjustMFP.nMatchSettings = 1;
  block_->ColorAdjustMFP.nMatchType = 2;
  Run([&](HWND host) {
    EXPECT_TRUE(IsWindowVisible(Page(162)));
    EXPECT_TRUE(ui::choose_combo_item(GetDlgItem(Page(162), 1889), 2));  // "Each_SS_Photo"
    Png(host, "color_adjust_figure");
    ui::click_item(host, IDOK);
  });
  EXPECT_EQ(+block_->ColorAdjustMFP.EachEtc.nScreenSmooth, 3);
  // Its Default restores nothing while "All" is chosen.
  block_->ColorAdjustMFP.nMatchSettings = 0;
  Run([&](HWND host) {
    // With "All" the page is not shown and no user reaches its Default: the page's own guard gets the
    // button's command straight.
    SendMessageW(Page(162), WM_COMMAND, MAKEWPARAM(kPageDefault, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(Page(162), kPageDefault)));
    ui::click_item(host, IDOK);
  });
  EXPECT_EQ(+block_->ColorAdjustMFP.EachEtc.nScreenSmooth, 3);
}

// The rules name the object-type-2 page's two combos: a rule restricting either feature disables its combo
// on the page and marks the control restricted.
TEST_F(ColorAdjustPages, RulesOnTheObjectType2PageReachItsCombos) {
  LoadModel({1, false});
  struct RuleCase {
    const char *feature;
    int combo, other;
  };
  const RuleCase cases[] = {{"ColAdj_MatchBalance", 1887, 1889}, {"ColAdj_ScreenSmooth", 1889, 1887}};
  for (const RuleCase &c : cases) {
    SCOPED_TRACE(c.feature);
    const std::string rules = std::string("rule release first=") + c.feature +
                              ",\"\",0\ncond JobRetention RetentionHold eq\nvalue 0\nvalue end\naction restrict 0\n";
    const std::vector<std::byte> bytes = qv::vmdc::CompileFixture(rules, qv::vmdc::FileKind::Constraint);
    VmdFile *file = VmdOpenMemory(bytes);
    ASSERT_NE(file, nullptr);
    SetUpConstraintTables(file, GetDevModeModel().info, nullptr);
    VmdCloseFile(file);
    SetColorPagePass(nullptr);  // the engine itself
    block_->ColorAdjustMFP.nMatchSettings = 1;
    block_->ColorAdjustMFP.nMatchType = 2;
    block_->nOutputMethod = 1;  // hold print
    bool restricted = false, otherOn = false;
    Run([&](HWND host) {
      DoConstraints(0, Page(162), 0, 0, -1);
      restricted = IsWindowEnabled(GetDlgItem(Page(162), c.combo)) == FALSE;
      otherOn = IsWindowEnabled(GetDlgItem(Page(162), c.other)) != FALSE;
      EXPECT_EQ(IsControlRestricted(162, c.combo), 1);
      ui::click_item(host, IDCANCEL);
    });
    EXPECT_TRUE(restricted);
    EXPECT_TRUE(otherOn);
    SetColorPagePass(&RecordingPass);
  }
}

// ---- ICC profiles ----

OEMDevProfile Resident(const char16_t *download, const char16_t *name, LONG source) {
  OEMDevProfile p{};
  std::char_traits<char16_t>::copy(p.szDownloadName, download, std::char_traits<char16_t>::length(download));
  std::char_traits<char16_t>::copy(p.szProfileName, name, std::char_traits<char16_t>::length(name));
  p.dwSrcType = source;
  return p;
}

class IccProfilePage : public ColorAdjustPages {
 protected:
  void SetUp() override {
    ColorAdjustPages::SetUp();
    if (HasFatalFailure()) return;
    LoadModel({1, true});
    UsePluginHost();
    rgb_ = {Resident(u"DL1", u"Office", 0), Resident(u"DL2", u"", 1), Resident(u"DL3", u"Photo", 1)};
    plugin_->uiState.common.rgbSourceProfiles = rgb_.data();
    plugin_->uiState.common.nRgbSourceProfiles = DWORD(rgb_.size());
    block_->ColorAdjustMFP.nMatchSettings = 1;
    block_->ColorAdjustMFP.nMatchType = 1;
  }
  std::vector<OEMDevProfile> rgb_;
};

TEST_F(IccProfilePage, TheThirdResidentRgbProfileStoresItsIndexAndRecord) {
  std::vector<std::u16string> items;
  Run([&](HWND host) {
    ClickTab(host, 1);
    EXPECT_EQ(VisiblePage(), 189);
    HWND combo = GetDlgItem(Page(189), 2268);
    for (int i = 0; i < int(SendMessageW(combo, CB_GETCOUNT, 0, 0)); ++i) {
      WCHAR text[300] = {};
      SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      items.push_back(text);
    }
    EXPECT_TRUE(ui::choose_combo_item(combo, int(items.size()) - 1));
    Png(host, "color_adjust_icc");
    ui::click_item(host, IDOK);
  });
  ASSERT_EQ(items.size(), 9u);  // six built-in rows, three resident profiles
  EXPECT_EQ(items[0], u"Device RGB");
  EXPECT_EQ(items[6], u"DL1 (Office) Computer");
  EXPECT_EQ(items[7], u"DL2 Printer");
  EXPECT_EQ(block_->nImageRGBColor, 258);
  EXPECT_EQ(std::memcmp(&block_->ImageRGBSc, &rgb_[2], sizeof(OEMDevProfile)), 0);
  EXPECT_EQ(block_->nCharRGBColor, 0);
}

// A stored resident index past the sheet's list matches nothing: the first item is selected and stored.
TEST_F(IccProfilePage, AResidentIndexPastTheListFallsBackToTheFirstItem) {
  block_->nImageRGBColor = 256 + 7;
  std::memset(&block_->ImageRGBSc, 0x41, sizeof(OEMDevProfile));
  block_->nSimCMYKGray = 9;
  Run([&](HWND host) {
    EXPECT_EQ(ui::selection(GetDlgItem(Page(189), 2268)), 0);
    ui::click_item(host, IDOK);
  });
  EXPECT_EQ(block_->nImageRGBColor, 0);
  EXPECT_EQ(std::u16string(block_->ImageRGBSc.szProfileName), u"Device RGB");
  EXPECT_EQ(block_->ImageRGBSc.dwSrcType, 0);
  EXPECT_EQ(block_->nSimCMYKGray, 0);
}

TEST_F(IccProfilePage, AllWritingSettingShowsFirstItemsAndStoresNothing) {
  block_->ColorAdjustMFP.nMatchSettings = 0;
  block_->nCharRGBColor = 128;
  const OEMDEV before = *block_;
  Run([&](HWND host) {
    ClickTab(host, 1);
    EXPECT_EQ(VisiblePage(), 189);
    EXPECT_EQ(ui::selection(GetDlgItem(Page(189), 2268)), 0);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Page(189), 2268)));
    ui::click_item(host, IDOK);
  });
  EXPECT_EQ(std::memcmp(block_, &before, sizeof(OEMDEV)), 0);
}

// ---- Cancel ----

TEST_F(ColorAdjustPages, CancelAfterChangesOnEveryPageGivesTheBlockBack) {
  LoadModel({2, true});
  block_->ColorAdjustMFP.MatchAll.nContrast = 2;
  const OEMDEV before = *block_;
  Run([&](HWND host) {
    ui::type_item(Page(147), 1453, u"-3");
    ui::choose_combo_item(GetDlgItem(Page(147), 1744), 1);
    ClickTab(host, 1);
    ui::type_item(Page(148), 1761, u"6");
    ClickTab(host, 2);
    ui::choose_combo_item(GetDlgItem(Page(149), 1748), 2);
    ui::click_item(host, kHostEachRadio);
    ui::choose_list_item(GetDlgItem(host, kHostObjectList), 2);
    ClickTab(host, 0);
    ui::type_item(Page(147), 1478, u"8");
    EXPECT_NE(std::memcmp(block_, &before, sizeof(OEMDEV)), 0);
    ui::click_item(host, IDCANCEL);
  });
  EXPECT_EQ(std::memcmp(block_, &before, sizeof(OEMDEV)), 0);
}

// ---- From the demo sheet ----

// The Quality page's button opens the Color Adjust dialog on a type-2 model; its pages pass that page's tooltip
// window to the rules, and what they store reaches the job.
class ColorAdjustOnTheSheet : public DemoPrinterSheet {};

TEST_F(ColorAdjustOnTheSheet, AType2ModelsQualityButtonOpensThePages) {
  // The installed driver's model becomes a type-2 one.
  const std::vector<std::byte> bytes = CompileFixture({2, false});
  ASSERT_FALSE(bytes.empty());
  const fs::path installed = qvtest::root() / "drive_c/Windows/System32/spool/drivers/x64/3/QVPDRJ1D.VMD";
  ASSERT_TRUE(fs::exists(installed));
  std::ofstream(installed, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  int opened = 0;
  ui::on_dialog_caption(u"Color Adjust", [&](HWND host) {
    ++opened;
    HWND matching = nullptr;
    for (HWND c = GetWindow(host, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if (GetDlgItem(c, 1744) && IsWindowVisible(c)) matching = c;
    ASSERT_TRUE(matching);
    ui::type_item(matching, 1453, u"6");
    qv::user::write_window_png(host, qvtest::root() / "color_adjust_sheet_host.png");
    ui::click_item(host, IDOK);
  });
  ui::on_dialog_class(u"#32770", [&](HWND sheet) {
    if (!IsSheet(sheet)) return;
    HWND page = ShowTab(sheet, u"Quality");
    ui::click_item(page, 1295);
    ui::click_item(sheet, IDOK);
  });
  auto out = Prompt();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(+Block(out).ColorAdjustMFP.MatchAll.nBrightness, 6);
}

// Download Manager starts the model's tool from its App Paths folder (a folder with a blank) with the quoted path
// as its command line; not registered, it tells the user with message 410. The button is on only while the
// installed-tool check the settings library registers finds the tool.
TEST_F(ColorAdjustPages, DownloadManagerStartsTheRegisteredToolOrSaysItIsMissing) {
  LoadModel({1, true, true});
  auto &services = ProcessConstraintServices();
  const auto keptCheck = services.isInstalledDLManager;
  services.isInstalledDLManager = &IsInstalledDLManager;
  std::vector<bool> buttonOn;
  const fs::path folder = qvtest::root() / "drive_c" / "dl tools";
  fs::create_directories(folder);
  const fs::path record = qvtest::root() / "tool-command-line.txt";
  std::ofstream(folder / "QVDLMGR.EXE") << "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$*\" > '" << record.string() << "'\n";
  fs::permissions(folder / "QVDLMGR.EXE", fs::perms::owner_all);
  const std::u16string key = u"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\QVDLMGR.EXE";
  auto click = [&](HWND host) {
    SendMessageW(host, WM_COMMAND, MAKEWPARAM(kHostDownloadManager, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(host, kHostDownloadManager)));
  };
  // Not registered.
  ui::answer_message_box(IDOK);
  Run([&](HWND host) {
    buttonOn.push_back(IsWindowEnabled(GetDlgItem(host, kHostDownloadManager)) != FALSE);
    click(host);
    ui::click_item(host, IDCANCEL);
  });
  auto boxes = ui::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  WCHAR text[300] = {};
  qv::stores::GetMessageText(410, text, 300);
  EXPECT_FALSE(std::u16string(text).empty());
  EXPECT_EQ(boxes[0].text, std::u16string(text));
  EXPECT_FALSE(fs::exists(record));
  // Registered under a folder with a blank.
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(key.c_str()), 0, nullptr, 0, KEY_WRITE,
                            nullptr, &k, nullptr),
            ERROR_SUCCESS);
  const std::u16string path = u"C:\\dl tools";
  RegSetValueExW(k, u"Path", 0, REG_SZ, reinterpret_cast<const BYTE *>(path.c_str()), DWORD((path.size() + 1) * 2));
  RegCloseKey(k);
  ui::reset();
  Run([&](HWND host) {
    buttonOn.push_back(IsWindowEnabled(GetDlgItem(host, kHostDownloadManager)) != FALSE);
    click(host);
    ui::click_item(host, IDCANCEL);
  });
  services.isInstalledDLManager = keptCheck;
  EXPECT_EQ(buttonOn, (std::vector<bool>{false, true}));
  EXPECT_TRUE(ui::message_boxes().empty());
  // The tool runs on its own, and its shell creates the file before it writes the line.
  std::string seen;
  for (int i = 0; i < 200 && seen.find('|') == std::string::npos; ++i) {
    if (i) Sleep(20);
    if (fs::exists(record)) seen = qvtest::read_file(record);
  }
  EXPECT_NE(seen.find("dl tools/QVDLMGR.EXE|"), std::string::npos) << seen;
}

}  // namespace
