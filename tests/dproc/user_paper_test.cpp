// User Defined Paper: the unit tables on fixture axes, and the dialog on the demo printer's real sheet, opened
// from the Basics page's paper lists as a user would.
#include <gtest/gtest.h>

#include <commctrl.h>
#include <prsht.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "demo_sheet_fixture.h"
#include "devmode.h"
#include "oemdev.h"
#include "print_options.h"
#include "printer_setup.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "qvtest.h"
#include "setting_dialog.h"
#include "user_paper_dialog.h"
#include "user_paper_units.h"
#include "windows.h"
#include "winspool.h"

namespace {
namespace fs = std::filesystem;
namespace ui = qv::ui_test;

// An axis holds its limits in tenths of a millimetre. The label rounds them to whole millimetres,
// and where rounding leaves the range (98.4 to 98, 431.8 to 432) the limit text adds the exact
// value in brackets. 98.5 and 431.4 round inwards to 99 and 431, so they stand alone.
TEST(UserPaperUnits, WholeMillimetreLimitsAndTheirLabels) {
  const UserPaperAxis a{984, 4318, false};
  int limit = 0;
  EXPECT_EQ(UserPaperRangeLabel(a, false, &limit), u"mm [98...432]");
  EXPECT_EQ(limit, 3);
  EXPECT_EQ(UserPaperLimitText(a, false, false), u"98(98.4)");
  EXPECT_EQ(UserPaperLimitText(a, false, true), u"432(431.8)");
  const UserPaperAxis b{985, 4314, false};
  EXPECT_EQ(UserPaperLimitText(b, false, false), u"99");
  EXPECT_EQ(UserPaperLimitText(b, false, true), u"431");
  struct Case {
    UserPaperAxis axis;
    const char16_t *typed;
    LONG mm;  // -1: refused
  };
  // A printed limit must be accepted when typed, so on `a` 98 is held to 984 and 432 to 4318,
  // while 97 and 433 are refused. On `b` the printed minimum is 99, so 98 is refused there. Empty
  // text is refused too.
  const Case cases[] = {{a, u"98", 984},  {a, u"432", 4318}, {a, u"97", -1},   {a, u"433", -1},
                        {a, u"", -1},     {a, u"210", 2100}, {b, u"99", 990},  {b, u"431", 4310},
                        {b, u"98", -1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    auto s = ParseUserPaperText(c.axis, false, c.typed);
    if (c.mm < 0) {
      EXPECT_FALSE(s);
      continue;
    }
    ASSERT_TRUE(s);
    EXPECT_EQ(s->mm, c.mm);
    // The inch value comes from the millimetres already held to the axis, not from the typed text,
    // and is then held to the axis's own inch limits.
    EXPECT_EQ(s->in, UserPaperHoldInch(UserPaperInchOf(c.mm, false), c.axis.minimum, c.axis.maximum, false));
  }
}

// A fine axis takes tenths of a millimetre and thousandths of an inch: 2100 * 1000 / 254 is
// 8267.7, stored as 8268 and shown as 8.268. Coarse axes count hundredths of an inch.
TEST(UserPaperUnits, FineModelsAndInchesRoundTrip) {
  const UserPaperAxis fine{900, 3048, true};
  auto s = ParseUserPaperText(fine, false, u"210.0");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->mm, 2100);
  EXPECT_EQ(s->in, 8268);
  EXPECT_EQ(UserPaperText(fine, true, *s), u"8.268");
  auto back = ParseUserPaperText(fine, true, UserPaperText(fine, true, *s));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->mm, 2100);
  EXPECT_EQ(back->in, 8268);
  int limit = 0;
  // The inch minimum rounds up: 90.0 mm is 3.5433 inches, and 3.543 would already be less than
  // 90.0 mm.
  EXPECT_EQ(UserPaperRangeLabel(fine, true, &limit), u"inch [3.544...12.000]");
  EXPECT_EQ(UserPaperRangeLabel(fine, false, &limit), u"mm [90.0...304.8]");
  // Every whole-millimetre size of the range goes to inches and back unchanged on a fine model.
  for (LONG mm = 900; mm <= 3048; mm += 10) {
    // The hold matters at the lower end: 900 converts to 3543 by nearest rounding, one below the
    // 3544 that the range admits.
    const UserPaperSize shown{mm, UserPaperHoldInch(UserPaperInchOf(mm, true), 900, 3048, true)};
    auto again = ParseUserPaperText(fine, true, UserPaperText(fine, true, shown));
    ASSERT_TRUE(again) << mm;
    EXPECT_EQ(again->mm, mm);
  }
  // The inch limits never admit a size outside the millimetre range.
  const UserPaperAxis coarse{984, 4318, false};
  // 98.4 mm is 3.874 inches, so the minimum goes up to 3.88; 3.87 would be 98.3 mm, below the
  // range.
  EXPECT_EQ(UserPaperInchMinimum(984, false), 388);
  EXPECT_EQ(UserPaperInchMaximum(4318, false), 1700);
  EXPECT_FALSE(ParseUserPaperText(coarse, true, u"3.87"));
  EXPECT_TRUE(ParseUserPaperText(coarse, true, u"3.88"));
}

// ---- On the real sheet ----

class UserPaperDialog : public DemoPrinterSheet {
 protected:
  // Opens the sheet, picks the custom size in list `combo` of the Basics page and runs `script` on the dialog.
  // The DEVMODE the sheet hands back.
  std::vector<BYTE> Open(int combo, const std::function<void(HWND dialog)> &script, int *opened = nullptr) {
    // Both handlers are set before Prompt() brings up the sheet. This one runs while the sheet's
    // handler is still inside its combo choice, so `script` has to close the dialog itself.
    ui::on_dialog_caption(u"Custom Paper Size", [&, opened](HWND dialog) {
      if (opened) ++*opened;
      script(dialog);
    });
    ui::on_dialog_class(u"#32770", [&](HWND sheet) {
      // #32770 is the window class of every standard Windows dialog, so other dialogs can arrive
      // here as well as the sheet.
      if (!IsSheet(sheet)) return;
      PropSheet_SetCurSel(sheet, nullptr, 0);
      ui::run_pending();
      HWND page = ShowTab(sheet, u"Basic");
      HWND list = GetDlgItem(page, combo);
      ASSERT_TRUE(list);
      // The custom size is the last entry of the list, hence count - 1.
      ui::choose_combo_item(list, int(SendMessageW(list, CB_GETCOUNT, 0, 0)) - 1);
      // The sheet is confirmed even when the script cancelled the dialog, so the returned DEVMODE
      // shows what that Cancel left behind.
      ui::click_item(sheet, IDOK);
    });
    return Prompt();
  }
};

TEST_F(UserPaperDialog, TypedSizesReachTheDocumentPaperAndCancelKeepsThem) {
  const fs::path png = qvtest::root() / "user_paper.png";
  std::u16string widthLabel;
  auto out = Open(1000, [&](HWND dialog) {
    // The demo printer's locale measures in inches.
    EXPECT_EQ(ui::check_state(GetDlgItem(dialog, 1241)), UINT(BST_CHECKED));
    // 1240 switches to millimetres and 1241 to inches; 1336 takes the width and 1337 the height.
    ui::click_item(dialog, 1240);
    widthLabel = ui::item_text(dialog, 1273);
    ui::type_item(dialog, 1336, u"150.0");
    ui::type_item(dialog, 1337, u"250.5");
    qv::user::write_window_png(dialog, png);
    ui::click_item(dialog, IDOK);
  });
  EXPECT_EQ(widthLabel, u"mm [90.0...304.8]");
  EXPECT_TRUE(fs::exists(png));
  const OEMDEV &b = Block(out);
  // 256 is DMPAPER_USER. The unary plus hands the macro a copy of the member instead of a
  // reference to it.
  EXPECT_EQ(+b.nPaperSize, 256);
  EXPECT_EQ(+b.sizInUserDefPaperMM.cx, 1500);
  EXPECT_EQ(+b.sizInUserDefPaperMM.cy, 2505);
  // Adding 127, half of 254, rounds to nearest: 1500 gives 5905.5 and is stored as 5906.
  EXPECT_EQ(+b.sizInUserDefPaperIN.cx, (1500 * 1000 + 127) / 254);
  EXPECT_EQ(+b.sizInUserDefPaperIN.cy, (2505 * 1000 + 127) / 254);
  EXPECT_EQ(+b.byUnitInUserDefPaper, 0);

  // Cancel after a unit switch and typing: the paper and its size as they were.
  OEMDEV opened{};
  auto again = Open(1000, [&](HWND dialog) {
    // Copied by value before anything is touched, because the pointer leads to the block the
    // dialog works on.
    opened = *DialogBlock(dialog);
    ui::click_item(dialog, 1240);
    ui::type_item(dialog, 1336, u"200.0");
    ui::click_item(dialog, IDCANCEL);
  });
  const OEMDEV &after = Block(again);
  // Opening the dialog meant choosing the custom entry, so Cancel has to undo that choice as well
  // as the typing.
  EXPECT_NE(+after.nPaperSize, 256);
  EXPECT_EQ(+after.byUnitInUserDefPaper, +opened.byUnitInUserDefPaper);
  EXPECT_EQ(+after.sizInUserDefPaperMM.cx, +opened.sizInUserDefPaperMM.cx);
  EXPECT_EQ(+after.sizInUserDefPaperIN.cx, +opened.sizInUserDefPaperIN.cx);
}

TEST_F(UserPaperDialog, FromTheOutputListTheSizeIsTheOutputPapers) {
  OEMDEV opened{};
  int count = 0;
  auto out = Open(1040, [&](HWND dialog) {
    opened = *DialogBlock(dialog);
    ui::click_item(dialog, 1240);
    ui::type_item(dialog, 1336, u"120.0");
    ui::type_item(dialog, 1337, u"180.5");
    ui::click_item(dialog, IDOK);
  }, &count);
  // Had the dialog not opened, `opened` would still be all zeros and the comparisons with it below
  // would mean nothing.
  ASSERT_EQ(count, 1);
  const OEMDEV &b = Block(out);
  EXPECT_EQ(+b.nOutPaperSize, 256);
  EXPECT_EQ(+b.sizOutUserDefPaperMM.cx, 1200);
  EXPECT_EQ(+b.sizOutUserDefPaperMM.cy, 1805);
  EXPECT_EQ(+b.byUnitOutUserDefPaper, 0);
  // The original size and its user-defined size are not this dialog's.
  EXPECT_EQ(+b.nPaperSize, +opened.nPaperSize);
  EXPECT_EQ(+b.sizInUserDefPaperMM.cx, +opened.sizInUserDefPaperMM.cx);
  EXPECT_EQ(+b.sizInUserDefPaperMM.cy, +opened.sizInUserDefPaperMM.cy);
}

TEST_F(UserPaperDialog, InchesWithoutTypingKeepTheExactSizes) {
  SHORT mm[2] = {};
  LONG in[2] = {};
  auto out = Open(1000, [&](HWND dialog) {
    // Going to millimetres and back without typing must not recompute the sizes from the rounded
    // text on show; only the unit may change.
    ui::click_item(dialog, 1240);
    OEMDEV *b = DialogBlock(dialog);
    mm[0] = b->sizInUserDefPaperMM.cx;
    mm[1] = b->sizInUserDefPaperMM.cy;
    in[0] = b->sizInUserDefPaperIN.cx;
    in[1] = b->sizInUserDefPaperIN.cy;
    ui::click_item(dialog, 1241);
    EXPECT_EQ(ui::item_text(dialog, 1273), u"inch [3.544...12.000]");
    ui::click_item(dialog, IDOK);
  });
  const OEMDEV &b = Block(out);
  EXPECT_EQ(+b.byUnitInUserDefPaper, 1);
  EXPECT_EQ(+b.sizInUserDefPaperMM.cx, mm[0]);
  EXPECT_EQ(+b.sizInUserDefPaperMM.cy, mm[1]);
  EXPECT_EQ(+b.sizInUserDefPaperIN.cx, in[0]);
  EXPECT_EQ(+b.sizInUserDefPaperIN.cy, in[1]);
}

TEST_F(UserPaperDialog, OutOfRangeWarnsAndKeepsTheDialogOpen) {
  // The answer is set up beforehand because the warning appears during the OK click inside the
  // script.
  ui::answer_message_box(IDOK);
  int opened = 0;
  std::u16string focusAfter;
  auto out = Open(1000, [&](HWND dialog) {
    ui::click_item(dialog, 1240);
    ui::type_item(dialog, 1336, u"50.0");
    ui::click_item(dialog, IDOK);
    EXPECT_TRUE(IsWindow(dialog));
    // The focus returns to the width, the field that was refused.
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 1336));
    // The refused OK left the dialog open, so it takes a Cancel to let the sheet go on.
    ui::click_item(dialog, IDCANCEL);
  }, &opened);
  EXPECT_EQ(opened, 1);
  const auto boxes = ui::message_boxes();
  // Stops here unless there was exactly one warning, since boxes[0] is read next.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"The settings could not be saved.");
  EXPECT_NE(boxes[0].text.find(u"Enter a width from 90.0 to 304.8 mm."), std::u16string::npos);
  EXPECT_NE(+Block(out).nPaperSize, 256);
}

}  // namespace
