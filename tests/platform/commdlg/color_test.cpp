// ChooseColorW answered like any dialog: a typed colour comes back, custom colours are kept, Cancel changes
// nothing.
#include <gtest/gtest.h>
#include <commdlg.h>

#include <string>
#include <vector>

#include "qv/ui_test.h"

namespace {

// Runs the common colour dialog from scripted callbacks and checks the colour, custom palette and
// error code left behind. The fixture prepares a CHOOSECOLORW with a known starting colour, and
// each test registers its callback before calling ChooseColorW, since that call returns only once
// the dialog has closed. The last test adds a hook procedure that shares its log with the test
// through g_hook.
struct ColorTest : ::testing::Test {
  COLORREF custom[16]{};
  CHOOSECOLORW cc{};
  void SetUp() override {
    qv::ui_test::reset();
    qv::ui_test::on_failure([](const std::string &m) { ADD_FAILURE() << m; });
    cc.lStructSize = sizeof cc;
    cc.rgbResult = RGB(1, 2, 3);
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  }
  void TearDown() override { qv::ui_test::reset(); }
};

TEST_F(ColorTest, ReturnsTheChosenColourAndKeepsCustomOnes) {
  custom[3] = RGB(200, 100, 50);
  qv::ui_test::on_dialog_caption(u"Color", [](HWND dlg) {
    EXPECT_EQ(qv::ui_test::item_text(dlg, COLOR_GREEN), u"2");  // starts from the caller's colour
    qv::ui_test::type_item(dlg, COLOR_RED, u"255");
    qv::ui_test::type_item(dlg, COLOR_GREEN, u"128");
    qv::ui_test::type_item(dlg, COLOR_BLUE, u"0");
    qv::ui_test::click_item(dlg, COLOR_ADD);
    qv::ui_test::click_item(dlg, COLOR_CUSTOM1 + 3);  // pick a custom colour, then change its blue
    qv::ui_test::type_item(dlg, COLOR_BLUE, u"60");
    qv::ui_test::click_item(dlg, IDOK);
  });
  ASSERT_TRUE(ChooseColorW(&cc));
  // Picking custom slot 3 loads (200, 100, 50) and typing 60 changes only the current colour. The
  // slot keeps its blue of 50 because COLOR_ADD is not clicked again.
  EXPECT_EQ(cc.rgbResult, RGB(200, 100, 60));
  EXPECT_EQ(custom[0], RGB(255, 128, 0));
  EXPECT_EQ(custom[3], RGB(200, 100, 50));
}

TEST_F(ColorTest, CancelLeavesTheColourAndBadSizeIsAnError) {
  qv::ui_test::on_dialog_caption(u"Color", [](HWND dlg) {
    qv::ui_test::type_item(dlg, COLOR_RED, u"9");
    qv::ui_test::click_item(dlg, IDCANCEL);
  });
  EXPECT_FALSE(ChooseColorW(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
  // An error code of zero tells a cancelled dialog from a failed one.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  cc.lStructSize = 12;
  EXPECT_FALSE(ChooseColorW(&cc));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_STRUCTSIZE));
}

struct HookSeen {
  std::vector<std::string> log;
  bool refuse_ok = true;
};
HookSeen *g_hook;

UINT_PTR CALLBACK color_hook(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
  // The number of a registered message is known only at run time, so it cannot be a case label.
  static const UINT color_ok = RegisterWindowMessageW(COLOROKSTRINGW);
  if (msg == WM_INITDIALOG) {
    auto *cc = reinterpret_cast<CHOOSECOLORW *>(lp);
    g_hook->log.push_back("init " + std::to_string(cc->lCustData));
    SendMessageW(dlg, RegisterWindowMessageW(SETRGBSTRINGW), 0, RGB(10, 20, 30));
    return TRUE;
  }
  if (msg == color_ok) {
    auto *cc = reinterpret_cast<CHOOSECOLORW *>(lp);
    g_hook->log.push_back("ok " + std::to_string(GetRValue(cc->rgbResult)));
    bool refuse = g_hook->refuse_ok;
    // Only the first OK is refused: a nonzero return keeps the dialog open, and clearing the flag
    // lets the second through.
    g_hook->refuse_ok = false;
    return refuse;
  }
  return FALSE;
}

TEST_F(ColorTest, TheHookSetsTheColourAndMayRefuseOk) {
  HookSeen seen;
  g_hook = &seen;
  cc.Flags |= CC_ENABLEHOOK;
  cc.lpfnHook = color_hook;
  cc.lCustData = 77;
  qv::ui_test::on_dialog_caption(u"Color", [](HWND dlg) {
    EXPECT_EQ(qv::ui_test::item_text(dlg, COLOR_BLUE), u"30");  // the hook's SETRGBSTRING colour
    qv::ui_test::type_item(dlg, COLOR_RED, u"99");
    qv::ui_test::click_item(dlg, IDOK);  // refused: still open
    EXPECT_TRUE(IsWindowVisible(dlg));
    qv::ui_test::type_item(dlg, COLOR_RED, u"98");
    qv::ui_test::click_item(dlg, IDOK);
  });
  ASSERT_TRUE(ChooseColorW(&cc));
  // Green 20 and blue 30 come from the hook, which overrides the caller's (1, 2, 3); only red was
  // typed.
  EXPECT_EQ(cc.rgbResult, RGB(98, 20, 30));
  EXPECT_EQ(seen.log, (std::vector<std::string>{"init 77", "ok 99", "ok 98"}));
}

}  // namespace
