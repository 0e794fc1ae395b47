// Consumables against net-snmp's snmpd in a network namespace of the test's own: the Printer MIB supplies the
// test plants come back as bars in the device's colours, status texts and hidden rows; the shop address rule.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "consumables_dialog.h"
#include "device_data_library.h"
#include "model_load.h"
#include "model_texts.h"
#include "net_snmp.h"
#include "page_frame.h"
#include "printer_sheet_state.h"
#include "private_agent.h"
#include "qv/paths.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "qvtest.h"
#include "setting_dialog.h"
#include "sheet_context.h"
#include "sheet_state.h"

namespace {
namespace fs = std::filesystem;
namespace ui = qv::ui_test;

TEST(ConsumablesShop, OnlyWebAddressesAreOpened) {
  struct Case {
    const char *url;
    std::u16string opened;
  };
  const Case cases[] = {{"https://shop.example/x", u"https://shop.example/x"},
                        {"HTTP://shop.example", u"HTTP://shop.example"},
                        {"file:///etc/passwd", u""},
                        {"C:\\Windows\\notepad.exe", u""},
                        {"https://", u""},
                        {"", u""}};
  for (const Case &c : cases) EXPECT_EQ(ConsumablesShopAddress(c.url), c.opened) << c.url;
  EXPECT_EQ(ConsumablesShopAddress(nullptr), u"");
}

// Supplies by the device-data library's suffixes: Toner black (.1) at 370 of 1000, the cyan print unit (.8)
// reporting status "near empty", and the others unanswered or absent as the library's table decides.
const char kSupplies[] =
    "sysdescr ORVAN RX-T410\n"
    "sysobjectid .1.3.6.1.4.1.57013.1.1.2\n"
    "override .1.3.6.1.2.1.43.11.1.1.8.1.1 integer 1000\n"
    "override .1.3.6.1.2.1.43.11.1.1.9.1.1 integer 370\n"
    "override .1.3.6.1.2.1.43.11.1.1.8.1.2 integer 0\n"
    "override .1.3.6.1.2.1.43.11.1.1.9.1.2 integer 5\n"
    "override .1.3.6.1.2.1.43.11.1.1.8.1.8 integer 1\n"
    "override .1.3.6.1.2.1.43.11.1.1.9.1.8 integer 0\n";

class ConsumablesDialog : public testing::Test {
 protected:
  void SetUp() override {
    std::string why = ddtest::EnterPrivateAgentNetwork();
    if (!why.empty()) GTEST_SKIP() << why;
    agent_ = ddtest::StartPrivateAgent(kSupplies);
    ASSERT_TRUE(agent_);
    InitCommonControls();
    ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
    auto lib = [](const char *name) {
      const std::u16string path = qv::windows_path((qvtest::driver_dir() / name).string());
      return LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
    };
    templates_ = lib("QVPDRJ1S.DLL");
    ASSERT_TRUE(templates_);
    SetDialogTemplateLibrary(templates_);
    LoadModelVmdFrom(reinterpret_cast<LPCWSTR>(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1D.VMD").string()).c_str()));
    BindDeviceDataLibraryAt(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1U.DLL").string()));
    ASSERT_TRUE(GetDeviceDataEntry(DeviceDataEntry::MIB_MrkSupRequest));
    state_ = MakePrinterSheetState(nullptr, &ctx_);
    std::strcpy(GetSheetUiState(&ctx_)->szPrinterHost, "127.0.0.1");
  }
  void TearDown() override {
    FreeModelVmdData();
    SetDialogTemplateLibrary(nullptr);
    if (templates_) FreeLibrary(templates_);
    ui::reset();
  }
  INT_PTR Run(const std::function<void(HWND)> &script) {
    ui::on_dialog_caption(u"Consumables", [&](HWND dialog) { script(dialog); });
    return MyDialogBox(templates_, nullptr, kConsumablesTemplate, &ConsumablesDialogProc,
                       reinterpret_cast<LPARAM>(&ctx_));
  }
  static bool Visible(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }

  std::unique_ptr<snmptest::Snmpd> agent_;
  HMODULE templates_ = nullptr;
  std::unique_ptr<SheetState> state_;
  SheetContext ctx_{};
};

TEST_F(ConsumablesDialog, LevelsStatusTextsAndMissingSupplies) {
  const fs::path png = qvtest::root() / "consumables.png";
  std::u16string percent, status, cyanLabel;
  int position = -1;
  COLORREF colour = 0;
  bool cyanBar = false, absentLabel = true, unansweredLabel = false, unansweredBar = true, statusBar = true;
  const INT_PTR r = Run([&](HWND dialog) {
    // Row 2 (cyan toner, controls 1788-1791) reports a level; row 11 (1824-1827) a status; row 6 (1804-1807)
    // is absent; row 3 (1792-1795) is not answered.
    cyanBar = Visible(dialog, 1790);
    position = int(SendDlgItemMessageW(dialog, 1790, PBM_GETPOS, 0, 0));
    colour = COLORREF(SendDlgItemMessageW(dialog, 1790, PBM_GETBARCOLOR, 0, 0));
    percent = ui::item_text(dialog, 1791);
    cyanLabel = ui::item_text(dialog, 1788);
    status = ui::item_text(dialog, 1825);
    statusBar = Visible(dialog, 1826);
    absentLabel = Visible(dialog, 1804);
    unansweredLabel = Visible(dialog, 1792);
    unansweredBar = Visible(dialog, 1794);
    qv::user::write_window_png(dialog, png);
    ui::click_item(dialog, 1782);  // a second query shows the same
    EXPECT_EQ(ui::item_text(dialog, 1791), percent);
    ui::click_item(dialog, IDCANCEL);
  });
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_TRUE(cyanBar);
  EXPECT_EQ(position, 37);
  EXPECT_EQ(colour, COLORREF(0x00FFFF00));
  EXPECT_EQ(percent, u"37%");
  EXPECT_EQ(cyanLabel, u"    Cyan");
  EXPECT_EQ(status, u"Full");
  EXPECT_FALSE(statusBar);
  EXPECT_FALSE(absentLabel);
  EXPECT_TRUE(unansweredLabel);
  EXPECT_FALSE(unansweredBar);
  EXPECT_TRUE(fs::exists(png));
}

TEST_F(ConsumablesDialog, AnUnsupportedModelWarnsAndKeepsTheRows) {
  agent_.reset();
  agent_ = ddtest::StartPrivateAgent("sysdescr Other Printer 9000\n");
  ASSERT_TRUE(agent_);
  ui::answer_message_box(IDOK);
  bool bar = false;
  Run([&](HWND dialog) {
    bar = Visible(dialog, 1790);
    ui::click_item(dialog, IDCANCEL);
  });
  EXPECT_TRUE(bar);  // the template's state
  const auto boxes = ui::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"The printer model is not supported.");
}

// Order on-line is there only when the model offers the web shop; without the flag it has no size and no use.
TEST_F(ConsumablesDialog, OrderOnLineOnlyWhenTheModelOffersTheShop) {
  for (const BYTE shop : {BYTE(1), BYTE(0)}) {
    SCOPED_TRACE(int(shop));
    GetModelTexts().consumablesShop = shop;  // as a model file with or without "CnsShop" leaves it
    RECT box{};
    bool enabled = !shop;
    Run([&](HWND dialog) {
      GetWindowRect(GetDlgItem(dialog, 1783), &box);
      enabled = IsWindowEnabled(GetDlgItem(dialog, 1783)) != FALSE;
      ui::click_item(dialog, IDCANCEL);
    });
    EXPECT_EQ(enabled, shop != 0);
    EXPECT_EQ(box.right - box.left > 0 && box.bottom - box.top > 0, shop != 0);
  }
}

}  // namespace
