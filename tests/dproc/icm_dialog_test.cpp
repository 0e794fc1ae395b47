// ICM Setting and the Settings page on a printer sheet state of the demo printer. ICM: the stored method 1
// written back as 2, the printer-handled methods disabled from Vista on (a stored one kept) and offered on NT 5.1,
// Cancel restoring the block, an intent no button stands for kept, with a PNG. Settings: a model without the
// EMF switch.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "demo_model_variant.h"
#include "demo_sheet_fixture.h"
#include "icm_dialog.h"
#include "model_load.h"
#include "page_frame.h"
#include "printer_sheet_state.h"
#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "setting_dialog.h"
#include "settings_page.h"
#include "sheet_context.h"

namespace icm_dialog_test {
namespace ui = qv::ui_test;

class SheetDialogs : public DemoPrinterSheet {
 protected:
  void SetUp() override {
    DemoPrinterSheet::SetUp();
    if (HasFatalFailure()) return;
    InitCommonControls();
    templates_ = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1S.DLL").string()).c_str());
    ASSERT_TRUE(templates_);
    SetDialogTemplateLibrary(templates_);
    LoadModelVmdFrom(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1D.VMD").string()).c_str());
    state_ = MakePrinterSheetState(printer_, &ctx_);
    block_ = GetWorkOEMDev(&ctx_);
  }
  void TearDown() override {
    FreeModelVmdData();
    SetDialogTemplateLibrary(nullptr);
    if (templates_) FreeLibrary(templates_);
    DemoPrinterSheet::TearDown();
  }
  INT_PTR Run(const std::function<void(HWND)> &script) {
    ui::on_dialog_caption(u"ICM Setting", [&](HWND dialog) { script(dialog); });
    return MyDialogBox(templates_, nullptr, kIcmSettingTemplate, &IcmSettingDlgProc, reinterpret_cast<LPARAM>(&ctx_));
  }
  static bool Checked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }
  static bool Enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != 0; }
  HMODULE templates_ = nullptr;
  PROPSHEETPAGEW ctx_{};
  std::unique_ptr<SheetState> state_;
  OEMDEV *block_ = nullptr;
};

TEST_F(SheetDialogs, IcmStoredMethodOneIsTheHostSystemAndOkWritesTwo) {
  block_->ColorICM.nMethod = 1;
  block_->ColorICM.nIntent = 2;
  bool host = false, pictures = false;
  Run([&](HWND d) {
    host = Checked(d, 1355);
    pictures = Checked(d, 1358);
    qv::user::write_window_png(d, qvtest::root() / "icm_setting.png");
    ui::click_item(d, IDOK);
  });
  EXPECT_TRUE(host);
  EXPECT_TRUE(pictures);
  EXPECT_EQ(block_->ColorICM.nMethod, 2);
  EXPECT_EQ(block_->ColorICM.nIntent, 2);
}

TEST_F(SheetDialogs, IcmThePrinterMethodsFollowTheSystemVersion) {
  struct Case {
    DWORD major, minor;
    bool offered;
  } cases[] = {{10, 0, false}, {5, 1, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.major);
    auto s = qv::platform::settings();
    s.os_major = c.major;
    s.os_minor = c.minor;
    qv::platform::save_settings(s);
    block_->ColorICM.nMethod = 3;
    bool printer = false, enabled = true, calibrated = true;
    Run([&](HWND d) {
      printer = Checked(d, 1356);
      enabled = Enabled(d, 1356);
      calibrated = Enabled(d, 1357);
      // Intent clicks still go; the stored method stays unless the user picks another.
      ui::click_item(d, 1361);
      ui::click_item(d, IDOK);
    });
    EXPECT_TRUE(printer);
    EXPECT_EQ(enabled, c.offered);
    EXPECT_EQ(calibrated, c.offered);
    EXPECT_EQ(block_->ColorICM.nMethod, 3);
    EXPECT_EQ(block_->ColorICM.nIntent, 4);
  }
}

TEST_F(SheetDialogs, IcmCancelGivesTheBlockBackAndAnUnknownIntentStays) {
  block_->ColorICM.nMethod = 2;
  block_->ColorICM.nIntent = 3;
  const OEMDEV before = *block_;
  Run([&](HWND d) {
    ui::click_item(d, 1359);
    ui::click_item(d, 1361);
    EXPECT_EQ(block_->ColorICM.nIntent, 4);
    ui::click_item(d, IDCANCEL);
  });
  EXPECT_EQ(std::memcmp(block_, &before, sizeof before), 0);
  // An intent no button stands for shows none checked and stays through OK.
  block_->ColorICM.nIntent = 9;
  bool none = false;
  Run([&](HWND d) {
    none = !Checked(d, 1358) && !Checked(d, 1359) && !Checked(d, 1360) && !Checked(d, 1361);
    ui::click_item(d, IDOK);
  });
  EXPECT_TRUE(none);
  EXPECT_EQ(block_->ColorICM.nIntent, 9);
}

// The Settings page on a model without the EMF-spooling switch: the box is hidden and leaving the page keeps the
// field it carries.
TEST_F(SheetDialogs, WithoutTheEmfSwitchTheSettingsPageHidesTheBoxAndKeepsTheField) {
  LoadDemoModelVariant([](std::string &source) {
    const std::string line = "EMFSpool              Enable\n";
    const size_t at = source.find(line);
    ASSERT_NE(at, std::string::npos);
    source.erase(at, line.size());
  });
  if (HasFatalFailure()) return;
  ASSERT_FALSE(GetDevModeModel().info->EMFSpool);
  DeviceOptionBlock *options = GetSheetDeviceOptions(&ctx_);
  options->EMFSpool = 1;
  HWND owner = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 600, 600, nullptr, nullptr, nullptr, nullptr);
  HWND page = CreateDialogParamW(templates_, MAKEINTRESOURCEW(kSettingsPageId), owner, Prc_PrnSettingsProc,
                                 reinterpret_cast<LPARAM>(&ctx_));
  ASSERT_NE(page, nullptr);
  NMHDR n{nullptr, 0, UINT(PSN_SETACTIVE)};
  SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 2266)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 2503)));
  n.code = UINT(PSN_KILLACTIVE);
  SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
  EXPECT_EQ(SHORT{options->EMFSpool}, 1);
  DestroyWindow(page);
  DestroyWindow(owner);
}

}  // namespace icm_dialog_test
