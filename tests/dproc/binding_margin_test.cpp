// Binding Margin: the unit conversions and pictures, and the dialog on the demo printer's real sheet, opened
// from the Layout page's "Margin Setting..." button.
#include <gtest/gtest.h>

#include <commctrl.h>
#include <prsht.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "binding_margin_dialog.h"
#include "print_position_dialog.h"
#include "demo_sheet_fixture.h"
#include "devmode.h"
#include "oemdev.h"
#include "print_options.h"
#include "printer_setup.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "qvtest.h"
#include "setting_dialog.h"
#include "windows.h"
#include "winspool.h"

namespace {
namespace fs = std::filesystem;
namespace ui = qv::ui_test;

// One millimetre is 3.937 hundredths of an inch, so 13 mm is 51.18 and is stored as 51. Going
// back, 51 hundredths are 12.954 mm, which must round to 13; cutting the fraction would give 12.
TEST(BindingMarginUnits, MillimetresGoThroughHundredthsAndBack) {
  EXPECT_EQ(BindingMmToInch(13), 51);
  EXPECT_EQ(BindingInchToMm(51), 13);
  for (LONG mm = 0; mm <= 50; ++mm) EXPECT_EQ(BindingInchToMm(BindingMmToInch(mm)), mm) << mm;
  // Limits convert to whole hundredths that still lie inside the millimetre range: 1 mm is 3.94
  // and becomes 4, while 50 mm is 196.85 and becomes 196, because 197 would already be 50.04 mm.
  EXPECT_EQ(BindingInchMinimum(1), 4);
  EXPECT_EQ(BindingInchMaximum(50), 196);
}

TEST(BindingMarginUnits, PicturesFollowModeOrientationAndEdge) {
  struct Case {
    int mode;
    LONG orientation, binding;
    UINT image, mask;
  };
  // Each row gives mode, orientation and binding, then the expected picture and mask. The same
  // binding value can pick another picture when mode and orientation change: 17 gives 1026 in the
  // third row and 1035 under mode 1, orientation 2.
  const Case cases[] = {{0, 1, 1, 1025, 1037}, {0, 1, 16, 1025, 1037}, {0, 1, 17, 1026, 1038},
                        {0, 1, 7, 1074, 1075},  {0, 1, 15, 1024, 1036}, {0, 2, 2, 1029, 1041},
                        {0, 2, 3, 1076, 1077},  {0, 2, 16, 1028, 1040}, {0, 2, 15, 1027, 1039},
                        {1, 1, 6, 1032, 1044},  {1, 1, 7, 1078, 1079},  {1, 1, 4, 1030, 1042},
                        {1, 2, 17, 1035, 1047}, {1, 2, 3, 1080, 1081},  {1, 2, 5, 1034, 1046},
                        {1, 2, 9, 1033, 1045}};
  for (const Case &c : cases) {
    // No row expects 0, so a call that leaves either output unset fails.
    UINT image = 0, mask = 0;
    BindingMarginPicture(c.mode, c.orientation, c.binding, &image, &mask);
    EXPECT_EQ(image, c.image) << c.mode << " " << c.orientation << " " << c.binding;
    EXPECT_EQ(mask, c.mask) << c.image;
  }
}

class BindingMarginDialog : public DemoPrinterSheet {
 protected:
  // The Layout page with the binding margin on, its "Margin Setting..." button, `script` on the dialog.
  std::vector<BYTE> Open(const std::function<void(HWND dialog)> &script, int *opened,
                         const std::u16string &caption = u"Binding Margin Setting", int button = 1052) {
    // Both handlers must be registered before Prompt(), as the sheet handler's button click is
    // what opens this dialog. The counter lets a test tell a script that never ran from one that
    // passed.
    ui::on_dialog_caption(caption, [&, opened](HWND dialog) {
      ++*opened;
      script(dialog);
    });
    ui::on_dialog_class(u"#32770", [&](HWND sheet) {
      // #32770 is the window class of standard dialogs in general, so other windows can arrive
      // here too.
      if (!IsSheet(sheet)) return;
      HWND page = ShowTab(sheet, u"Layout");
      if (button == 1052) ui::set_check(GetDlgItem(page, 1288), BST_CHECKED);
      EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, button)));
      ui::click_item(page, button);
      // The sheet is confirmed even when the script cancelled its own dialog, so the returned
      // block shows what that inner Cancel kept.
      ui::click_item(sheet, IDOK);
    });
    return Prompt();
  }
};

TEST_F(BindingMarginDialog, MarginsUnitsAndModeReachTheBlock) {
  const fs::path png = qvtest::root() / "binding_margin.png";
  int opened = 0;
  bool oneSided = false;
  std::u16string inchText, backText;
  auto out = Open([&](HWND dialog) {
    oneSided = DialogBlock(dialog)->nDuplex == 1;
    ui::click_item(dialog, 1240);
    ui::type_item(dialog, 1362, u"13");
    backText = ui::item_text(dialog, 1365);  // one-sided: the back follows the front
    // Switching units converts the shown text: 13 mm reads 0.51 here, and the switch back must end
    // at 13 again, with 51 stored beside it.
    ui::click_item(dialog, 1241);
    inchText = ui::item_text(dialog, 1362);
    ui::click_item(dialog, 1240);
    ui::click_item(dialog, 1243);
    qv::user::write_window_png(dialog, png);
    ui::click_item(dialog, IDOK);
  }, &opened);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(inchText, u"0.51");
  const OEMDEV &b = Block(out);
  // Unary plus promotes a byte field to int, so a failure prints a number instead of a character.
  EXPECT_EQ(+b.nBindingUp, 13);
  EXPECT_EQ(+b.nBindingUp_Inch, 51);
  EXPECT_EQ(+b.byBindingUnit, 0);
  EXPECT_EQ(+b.nBindingMode, 1);
  if (oneSided) {
    EXPECT_EQ(backText, u"13");
    EXPECT_EQ(+b.nBindingDown, 13);
    EXPECT_EQ(+b.bBindingSame, 1);
  }
}

TEST_F(BindingMarginDialog, AMarginAboveTheLimitIsRefusedWithMessage40) {
  ui::answer_message_box(IDOK);
  int opened = 0;
  OEMDEV before{};
  auto out = Open([&](HWND dialog) {
    before = *DialogBlock(dialog);
    ui::click_item(dialog, 1240);
    // 51 is the first whole millimetre above the limit of 50.
    ui::type_item(dialog, 1362, u"51");
    ui::click_item(dialog, IDOK);
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 1362));
    // The refused OK leaves the dialog open, so the script has to close it itself.
    ui::click_item(dialog, IDCANCEL);
  }, &opened);
  EXPECT_EQ(opened, 1);
  const auto boxes = ui::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"Enter a margin from 0 to 50 mm."), std::u16string::npos);
  EXPECT_EQ(+Block(out).nBindingUp, +before.nBindingUp);
  // The script clicked a unit button before the refusal, so Cancel must leave the stored unit as
  // it was too.
  EXPECT_EQ(+Block(out).byBindingUnit, +before.byBindingUnit);
}

// Print Position, from the Layout page's "Print Position Setting..." button: OK keeps the choice, Cancel
// the position it had.
TEST_F(BindingMarginDialog, PrintPositionChoosesWhereTheImageLies) {
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok);
    const fs::path png = qvtest::root() / "print_position.png";
    int opened = 0;
    BYTE before = 0;
    auto out = Open([&](HWND dialog) {
      before = DialogBlock(dialog)->nPrintPosition;
      ui::click_item(dialog, 1894);
      // The choice reaches the block at the click, before OK, so Cancel has to put the earlier
      // value back.
      EXPECT_EQ(DialogBlock(dialog)->nPrintPosition, 2);
      ui::click_item(dialog, 1893);
      qv::user::write_window_png(dialog, png);
      ui::click_item(dialog, ok ? IDOK : IDCANCEL);
    }, &opened, u"Print Position Setting", 1204);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(+Block(out).nPrintPosition, ok ? 1 : before);
  }
  UINT image = 0, mask = 0;
  EXPECT_TRUE(PrintPositionPicture(1, &image, &mask));
  EXPECT_EQ(image, 1020u);
  EXPECT_EQ(mask, 1021u);
  EXPECT_FALSE(PrintPositionPicture(3, &image, &mask));
}

}  // namespace
