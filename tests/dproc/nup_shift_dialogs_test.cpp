// Style Setting, Booklet Setting, Image Shift Setting and the tab image shift: their unit arithmetic and
// pictures, and each dialog on the demo printer's real sheet, opened from its Layout page button.
#include <gtest/gtest.h>

#include <commctrl.h>
#include <prsht.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "constraint_engine.h"
#include "demo_sheet_fixture.h"
#include "dialog_test_helpers.h"
#include "image_shift_dialog.h"
#include "nup_style_dialog.h"
#include "page_common.h"
#include "qv/gdi.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "qvtest.h"
#include "setting_dialog.h"
#include "sheet_state.h"
#include "sheet_ui_state.h"

namespace {
namespace fs = std::filesystem;
namespace ui = qv::ui_test;

// The inch warning's limits in hundredths: a limit between -1.00 and 0 keeps its minus sign.
TEST(ImageShiftUnits, InchRangeTextKeepsTheSignOfEveryLimit) {
  struct Case {
    const char16_t *format;
    LONG minimum, maximum;
    const char16_t *text;
  };
  // Integer division drops the sign of a small limit: -50 / 100 is 0, so the whole part alone
  // would print "0.50" for -0.50. The first two rows catch that for a minimum and for a maximum,
  // the 0 row checks that no stray sign appears.
  const Case cases[] = {
      {u"from %d.%02d to %d.%02d inches.", -50, 50, u"from -0.50 to 0.50 inches."},
      {u"from %d.%02d to %d.%02d inches.", -125, -5, u"from -1.25 to -0.05 inches."},
      {u"from %d.%02d to %d.%02d inches.", -393, 393, u"from -3.93 to 3.93 inches."},
      {u"from %d.%02d to %d.%02d inches.", 0, 100, u"from 0.00 to 1.00 inches."},
      // A message in another form still gets its whole and fraction parts.
      {u"%d %d / %d %d", -125, 393, u"-1 25 / 3 93"},
  };
  for (const Case &c : cases) EXPECT_EQ(FormatHundredthsRange(c.format, c.minimum, c.maximum), c.text) << c.minimum;
}

TEST(ImageShiftUnits, TypedTextsStoreBothCopies) {
  struct Case {
    const char16_t *text;
    // `inches` is the unit of the typed text. `clamp` decides what an out-of-range number does:
    // pulled to the nearest limit when set, refused when not.
    bool inches, clamp;
    ShiftLimits limits;
    bool stored;
    // Expected copies in the stored units: tenths of a millimetre and hundredths of an inch. Typed
    // "12.5" mm is 125, and 12.5 / 25.4 = 0.492 inch gives 49. Typed "1.25" inch is 125, and 31.75
    // mm gives 317.5 tenths, rounded to 318.
    LONG mm, inch;
  };
  // Both ranges are in tenths of a millimetre, also for rows typed in inches. "60" mm is 600, past
  // the 500 of `demo`, so it is refused without clamping and becomes 500 with it. An empty text
  // holds no number to clamp and is refused either way.
  const ShiftLimits wide{-1000, 1000}, demo{-500, 500};
  const Case cases[] = {
      {u"12.5", false, false, wide, true, 125, 49},     {u"-12.5", false, false, wide, true, -125, -49},
      {u"1.25", true, false, wide, true, 318, 125},     {u"-1.25", true, false, wide, true, -318, -125},
      {u"-1.0", false, false, wide, true, -10, -4},     {u"0", false, false, wide, true, 0, 0},
      {u"60", false, false, demo, false, 0, 0},         {u"60", false, true, demo, true, 500, 197},
      {u"-2", true, false, demo, false, 0, 0},          {u"-2", true, true, demo, true, -497, -196},
      {u"100.0", false, false, wide, true, 1000, 393},  {u"", false, true, wide, false, 0, 0},
  };
  for (const Case &c : cases) {
    ShiftValue v{};
    // WCHAR and char16_t are distinct types of the same 16-bit width on Windows, hence the cast
    // for the u"" literals.
    const bool stored = ParseShiftText(reinterpret_cast<const WCHAR *>(c.text), c.inches, c.limits, c.clamp, &v);
    // Narrows each UTF-16 unit to a char for the failure message, which loses nothing as long as
    // the case texts stay ASCII.
    const std::string what(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    EXPECT_EQ(stored, c.stored) << what;
    // The zeros in a refused row are fillers, so the copies are compared only where a value was
    // both expected and stored.
    if (!stored || !c.stored) continue;
    EXPECT_EQ(v.mm, c.mm) << what;
    EXPECT_EQ(v.inch, c.inch) << what;
  }
}

TEST(ImageShiftUnits, InchLimitsAndTheDefaultCopy) {
  struct Case {
    ShiftLimits mm, inch;
  };
  // Limits are cut toward zero: 500 tenths of a millimetre is 196.85 hundredths of an inch and
  // gives 196. The two ends are not converted independently, since -500 gives -196 beside a
  // maximum of 500 but -195 beside 1000. Keep the asymmetric row when changing the conversion.
  const Case cases[] = {{{-1000, 1000}, {-393, 393}}, {{-500, 500}, {-196, 196}}, {{-500, 1000}, {-195, 393}},
                        {{0, 250}, {0, 98}},          {{0, 0}, {0, 0}}};
  for (const Case &c : cases) {
    const ShiftLimits l = ShiftInchLimits(c.mm);
    EXPECT_EQ(l.minimum, c.inch.minimum) << c.mm.minimum << " " << c.mm.maximum;
    EXPECT_EQ(l.maximum, c.inch.maximum) << c.mm.minimum << " " << c.mm.maximum;
  }
  // The Default button's copy is cut toward zero, a typed value rounds its magnitude.
  EXPECT_EQ(ShiftDefaultInch(-10), -3);
  // -1.0 mm is -3.94 hundredths of an inch, so rounding gives -4 where the cut above gives -3.
  EXPECT_EQ(ShiftMmToInch(-10), -4);
  // A round trip through inches is lossy: 125 becomes 49, and 49 * 2.54 = 124.46 comes back as
  // 124.
  EXPECT_EQ(ShiftInchToMm(ShiftMmToInch(125)), 124);
}

// Builds a block with only the fields these tests vary; the rest stays zero, so page order and
// borders start at 0. Orientation 1 is portrait and 2 landscape, duplex 1 is one-sided.
OEMDEV NupBlock(BYTE nup, BYTE orientation, BYTE on = 1, BYTE duplex = 1) {
  OEMDEV b{};
  b.bNup = on;
  b.nNup = nup;
  b.nOrientation = orientation;
  b.nDuplex = duplex;
  return b;
}

TEST(NupStylePictures, CellsFollowKindOrientationAndSheet) {
  struct Case {
    // Control id of the combo whose row is drawn: 1025 lists the kinds, 1405 the page orders, 1578
    // the border kinds and 1590 the booklet directions.
    int combo;
    OEMDEV block;
    // Value of the row being drawn, which may differ from what the block holds. The second case
    // draws kind 2 while the block still says kind 1: cell 2 * 2, plus 1 for landscape, is 5.
    LONG value;
    bool booklet, marked;
    // Bitmap id of the strip, 0 when the row has no picture, as for a page order while N-up is
    // off.
    UINT image;
    int frame;
  };
  const Case cases[] = {
      // N-up kinds: two cells per kind, landscape one further; posters past the N-up cells.
      {1025, NupBlock(1, 1), 1, false, false, 6050, 2},    {1025, NupBlock(1, 2), 2, false, false, 6050, 5},
      {1025, NupBlock(7, 1), 7, false, false, 6050, 16},   {1025, NupBlock(7, 1), 7, false, true, 6050, 22},
      {1025, NupBlock(9, 2), 9, false, false, 6050, 21},
      // Page orders by the kind's group.
      {1405, NupBlock(1, 1), 0, false, false, 5191, 1},    {1405, NupBlock(1, 1), 1, false, false, 5191, 3},
      {1405, NupBlock(1, 2), 3, false, false, 5191, 2},    {1405, NupBlock(1, 2), 2, false, false, 5191, 0},
      {1405, NupBlock(2, 1), 4, false, false, 5191, 4},    {1405, NupBlock(3, 1), 5, false, false, 5191, 9},
      {1405, NupBlock(3, 2), 6, false, false, 5191, 6},    {1405, NupBlock(2, 2), 7, false, false, 5191, 11},
      {1405, NupBlock(2, 1, 0), 4, false, false, 0, 0},
      // Border kinds on the printed sheet: 2 up and driver booklets turn it.
      {1578, NupBlock(2, 1), 1, false, false, 1008, 0},    {1578, NupBlock(2, 1), 2, false, false, 1008, 2},
      {1578, NupBlock(1, 1), 1, false, false, 1008, 1},    {1578, NupBlock(1, 2), 2, false, false, 1008, 2},
      {1578, NupBlock(2, 1, 1, 3), 2, true, false, 1008, 3}, {1578, NupBlock(2, 1, 1, 3), 2, false, false, 1008, 2},
      {1590, NupBlock(2, 2), 4, false, false, 6050, 0},
  };
  for (const Case &c : cases) {
    const ComboPicture p = NupStylePicture(c.combo, c.block, c.value, c.booklet, c.marked);
    // The unary plus promotes a small integer field to int, so the message shows a number and not
    // a character.
    EXPECT_EQ(p.image, c.image) << c.combo << " nup " << +c.block.nNup << " value " << c.value;
    // Without a picture the frame has no meaning and is not compared.
    if (c.image) {
      EXPECT_EQ(p.frame, c.frame) << c.combo << " nup " << +c.block.nNup << " value " << c.value;
    }
  }
}

TEST(NupStylePictures, PageOrderRowsByGroup) {
  auto keys = [](const OEMDEV &b) {
    std::vector<std::string> k;
    // The table has no count; a row with an empty key ends it.
    for (const OptionItem *r = NupStyleRows(LayoutTableOf(b)); r->head.szKey[0]; ++r) k.push_back(r->head.szKey);
    return k;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(keys(NupBlock(1, 1)), (V{"LeftToRight", "RightToLeft"}));
  EXPECT_EQ(keys(NupBlock(1, 2)), (V{"TopToBottom", "BottomToTop"}));
  EXPECT_EQ(keys(NupBlock(5, 1)), (V{"UpperLeft_Rows", "UpperLeft_Colum", "UpperRight_Rows", "UpperRight_Colum"}));
  // A poster kind falls back to the two-order list of kind 1 and does not get the four corner
  // orders.
  EXPECT_EQ(keys(NupBlock(7, 1)), (V{"LeftToRight", "RightToLeft"}));
}

// The pass the frame runs, replaced for one test: refuses changes of `refused`, records the preview holds.
int g_refused = 0;
// Copies of the preview's holds, taken while the pass runs. They have to be copied there because
// the dialog has released the holds again by the time the choice returns.
PreviewHold g_seenNup{}, g_seenLayout{};
int RefusingPass(int flag, HWND dialog, LPARAM tooltip, int controlId, int index) {
  // Control id 0 is never refused, so the initial `g_refused` of 0 refuses nothing.
  if (controlId != 0 && controlId == g_refused) {
    if (SheetUiState *s = GetSheetUiState(DialogContext(dialog))) {
      std::memcpy(&g_seenNup, &s->preview.holds[kHoldNup], sizeof g_seenNup);
      std::memcpy(&g_seenLayout, &s->preview.holds[kHoldPageLayout], sizeof g_seenLayout);
    }
    // Returns before DoConstraints, so no rule touches the block and what the dialog puts back is
    // its own work.
    return kConstraintDeclined;
  }
  // Changes of other controls go through the real rules with the arguments unchanged.
  return DoConstraints(flag, dialog, tooltip, controlId, index);
}

class LayoutDialogs : public DemoPrinterSheet {
 protected:
  void TearDown() override {
    // The pass is process-wide state, so a replacement must not outlive the test that set it.
    SetDialogConstraintPass(nullptr);
    DemoPrinterSheet::TearDown();
  }

  // The Layout page, `prepare` on it, its button `button`, `script` on the dialog captioned `caption`; then
  // `after` on the page once the dialog is closed, and the sheet's OK. The DEVMODE the sheet hands back.
  std::vector<BYTE> Open(int button, const std::u16string &caption, const std::function<void(HWND dialog)> &script,
                         const std::function<void(HWND page)> &prepare = {},
                         const std::function<void(HWND page)> &after = {}) {
    return OpenFromPage(u"Layout", button, caption, script, prepare, after, &opened_);
  }

  // Ticks N-up on the page; tests of the Style Setting dialog pass this as `prepare`, so it runs
  // before the button is used.
  static void NupOn(HWND page) { ui::set_check(GetDlgItem(page, 1779), BST_CHECKED); }
  static int Count(HWND dialog, int id) { return int(SendDlgItemMessageW(dialog, id, CB_GETCOUNT, 0, 0)); }
  static LONG SelectedValue(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    const LRESULT i = SendMessageW(c, CB_GETCURSEL, 0, 0);
    if (i < 0) return -1;
    return reinterpret_cast<const OptionItem *>(SendMessageW(c, CB_GETITEMDATA, WPARAM(i), 0))->head.nValue;
  }
  // Chooses the row of that value as the user does.
  static void Choose(HWND dialog, int id, LONG value) {
    HWND c = GetDlgItem(dialog, id);
    // Looks rows up by the value in their item data and not by position, because the lists change
    // with kind and model and the values have gaps: 7 follows 5 among the kinds.
    for (int i = 0; i < Count(dialog, id); ++i)
      if (reinterpret_cast<const OptionItem *>(SendMessageW(c, CB_GETITEMDATA, WPARAM(i), 0))->head.nValue == value) {
        EXPECT_TRUE(ui::choose_combo_item(c, i));
        return;
      }
    // Non-fatal, so the script runs on and can still close its dialog.
    ADD_FAILURE() << "no row " << value << " in " << id;
  }
  // IsWindowVisible also needs each parent to be visible, so this holds only while the dialog
  // itself is on screen.
  static bool Shown(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }
  static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

  int opened_ = 0;
};

TEST_F(LayoutDialogs, StyleListsKindsOrdersAndPosterControls) {
  const fs::path png = qvtest::root() / "nup_style.png", poster = qvtest::root() / "nup_style_poster.png";
  auto out = Open(1124, u"Style Setting", [&](HWND dialog) {
    // A reference to the block the dialog edits, so the checks below see each choice as soon as it
    // is made, before OK.
    const OEMDEV &b = *DialogBlock(dialog);
    ASSERT_EQ(+b.nOrientation, 1);
    // Kinds 1 to 5 plus the poster kinds 7, 8 and 9.
    EXPECT_EQ(Count(dialog, 1025), 8);  // the demo model offers posters
    Choose(dialog, 1025, 1);
    EXPECT_EQ(Count(dialog, 1405), 2);
    EXPECT_EQ(ui::text(GetDlgItem(dialog, 1405)).empty(), false);
    Choose(dialog, 1025, 2);
    EXPECT_EQ(Count(dialog, 1405), 4);
    EXPECT_EQ(+b.nPageLayout, 4);  // the order of 2 up has no place among the corner orders
    Choose(dialog, 1405, 7);
    EXPECT_EQ(+b.nPageLayout, 7);
    // Clearing the border check disables the border kinds but leaves them visible; only a poster
    // kind hides them.
    ui::set_check(GetDlgItem(dialog, 1837), BST_UNCHECKED);
    EXPECT_TRUE(Shown(dialog, 1578));
    EXPECT_FALSE(Enabled(dialog, 1578));
    ui::set_check(GetDlgItem(dialog, 1837), BST_CHECKED);
    EXPECT_TRUE(Enabled(dialog, 1578));
    Choose(dialog, 1578, 2);
    qv::user::write_window_png(dialog, png);
    Choose(dialog, 1025, 8);
    // A poster has neither page order nor page border, so those four controls give way to the
    // paste border check, 1580.
    for (int id : {1404, 1405, 1837, 1578}) EXPECT_FALSE(Shown(dialog, id)) << id;
    EXPECT_TRUE(Shown(dialog, 1580));
    ui::set_check(GetDlgItem(dialog, 1580), BST_CHECKED);
    qv::user::write_window_png(dialog, poster);
    ui::click_item(dialog, IDOK);
  }, &NupOn);
  // `b` refers into `out`, the bytes of the returned DEVMODE, so `out` has to stay alive and
  // unresized while it is read.
  const OEMDEV &b = Block(out);
  EXPECT_EQ(+b.nNup, 8);
  // The page count follows from the chosen kind: 8 stores 3 here, while the plain N-up kind 5 in
  // the next test stores 1.
  EXPECT_EQ(+b.byPosterPages, 3);
  EXPECT_EQ(+b.nPosterMarginLine, 1);
  // The border kind chosen under 2 up survives the switch to a poster, although its combo was
  // hidden by then.
  EXPECT_EQ(+b.bPageBorder, 2);
  EXPECT_TRUE(fs::exists(png));
}

TEST_F(LayoutDialogs, StyleOkStoresTheOrderAndBorder) {
  auto out = Open(1124, u"Style Setting", [&](HWND dialog) {
    Choose(dialog, 1025, 5);
    Choose(dialog, 1405, 6);
    ui::set_check(GetDlgItem(dialog, 1837), BST_CHECKED);
    Choose(dialog, 1578, 1);
    ui::click_item(dialog, IDOK);
  }, &NupOn);
  const OEMDEV &b = Block(out);
  EXPECT_EQ(+b.nNup, 5);
  EXPECT_EQ(+b.byPosterPages, 1);
  EXPECT_EQ(+b.nPageLayout, 6);
  EXPECT_EQ(+b.bNupBorder_ui, 1);
  EXPECT_EQ(+b.bPageBorder, 1);
}

// The Style Setting dialog in this process, on its template, over a sheet state of the test's own.
class StyleInProcess : public testing::Test {
 protected:
  void SetUp() override {
    // Dialog creation fails when a control's window class is not registered, so the common
    // controls are set up before a template is used.
    InitCommonControls();
    ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
    // The dialog templates are resources of the driver DLL; the dialog procedure is the one linked
    // into this test.
    templates_ = LoadLibraryW(reinterpret_cast<LPCWSTR>((qvtest::driver_dir() / "QVPDRJ1S.DLL").u16string().c_str()));
    ASSERT_TRUE(templates_);
    BindEditableSheet(*state_, ctx_);
  }
  void TearDown() override {
    SetDialogConstraintPass(nullptr);
    ui::reset();
    // TearDown runs even after a fatal failure in SetUp, so the library may not have been loaded.
    if (templates_) FreeLibrary(templates_);
  }
  OEMDEV &Block() { return state_->workingRecord.devmode.block; }
  INT_PTR Run(const ui::DialogScript &script) {
    // The script has to be registered first: DialogBoxParamW is modal and returns only when the
    // dialog ends. The script must therefore close the dialog, and the button it closes with comes
    // back as the result.
    ui::on_dialog(kNupStyleTemplate, script);
    return DialogBoxParamW(templates_, MAKEINTRESOURCEW(kNupStyleTemplate), nullptr, SetNupStyleDlgProc,
                           reinterpret_cast<LPARAM>(&ctx_));
  }

  HMODULE templates_ = nullptr;
  std::unique_ptr<SheetState> state_ = std::make_unique<SheetState>();
  SheetContext ctx_{};
};

// A refused kind puts kind and page order back; the preview drew the old ones while the rules ran. The
// dialog runs in this process on its template with a pass of the test's own.
TEST_F(StyleInProcess, ARefusedKindRestoresKindAndLayout) {
  // A reference to the record the dialog works on, so the script and the checks after Run see its
  // changes directly.
  OEMDEV &b = Block();
  b = NupBlock(1, 1);
  b.nPageLayout = 1;
  b.bNupBorder_ui = 1;
  b.bPageBorder = 1;
  SetDialogConstraintPass(&RefusingPass);
  g_refused = 1025;
  // Globals keep their contents between tests, so old copies are cleared before the pass can fill
  // them.
  g_seenNup = g_seenLayout = {};
  OEMDEV before = b;
  EXPECT_EQ(Run([&](HWND dialog) {
    // Taken again once the dialog is up, so that anything it writes while opening does not count
    // as a change by the refused choice.
    before = b;
    HWND combo = GetDlgItem(dialog, 1025);
    int fourUp = -1;
    for (int i = 0; i < int(SendMessageW(combo, CB_GETCOUNT, 0, 0)); ++i)
      if (reinterpret_cast<const OptionItem *>(SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0))->head.nValue == 4)
        fourUp = i;
    ASSERT_GE(fourUp, 0);
    EXPECT_TRUE(ui::choose_combo_item(combo, fourUp));
    // Compares the whole block, so a side effect of the new kind on any other field would show
    // too, not just kind and page order.
    EXPECT_EQ(std::memcmp(&b, &before, sizeof before), 0);
    // Kind 1 has two page orders; four rows here would mean the list was refilled for 4 up and not
    // put back.
    EXPECT_EQ(SendDlgItemMessageW(dialog, 1405, CB_GETCOUNT, 0, 0), 2);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1578)));
    // The hold lasts only for the pass: it was set when RefusingPass copied it and must be clear
    // once the choice has returned.
    PreviewHold now{};
    std::memcpy(&now, &GetSheetUiState(&ctx_)->preview.holds[kHoldNup], sizeof now);
    EXPECT_EQ(+now.bSet, 0);
    ui::click_item(dialog, IDOK);
  }), IDOK);
  // During the pass the preview was held at the old kind 1 and the old page order 1.
  EXPECT_EQ(+g_seenNup.bSet, 1);
  EXPECT_EQ(+g_seenNup.value, 1);
  EXPECT_EQ(+g_seenLayout.bSet, 1);
  EXPECT_EQ(+g_seenLayout.value, 1);
  EXPECT_EQ(+b.nNup, 1);
  EXPECT_EQ(+b.nPageLayout, 1);
}

// A model without posters lists the five N-up kinds; a stored poster kind then has no row: no selection, the
// paste border shown, and OK held with the focus on the kinds.
TEST_F(StyleInProcess, WithoutPostersAStoredPosterShowsNoKindAndHoldsOk) {
  // The model record is shared by the process, so it is changed in place for this test and put
  // back as soon as the dialog has closed.
  auto *model = const_cast<ModelInfo *>(PageModel());
  ASSERT_TRUE(model);
  const ModelInfo kept = *model;
  // Must be cleared before Run, because the dialog decides on its list of kinds when it opens.
  model->Poster = false;
  OEMDEV &b = Block();
  b = NupBlock(8, 1);
  b.byPosterPages = 3;
  int kinds = 0;
  LRESULT selected = 0;
  // Results are gathered in the script and checked after the model is restored. Each starts at a
  // value the checks reject, so a script that never ran fails the test.
  bool paste = false, layout = true, heldOpen = false, focused = false;
  EXPECT_EQ(Run([&](HWND dialog) {
    kinds = int(SendDlgItemMessageW(dialog, 1025, CB_GETCOUNT, 0, 0));
    selected = SendDlgItemMessageW(dialog, 1025, CB_GETCURSEL, 0, 0);
    paste = IsWindowVisible(GetDlgItem(dialog, 1580)) != FALSE;
    layout = IsWindowVisible(GetDlgItem(dialog, 1405)) != FALSE;
    // OK has to leave the dialog open here; the later IDCANCEL is what ends it and what Run
    // returns.
    ui::click_item(dialog, IDOK);
    heldOpen = IsWindow(dialog) != FALSE;
    focused = GetFocus() == GetDlgItem(dialog, 1025);
    ui::click_item(dialog, IDCANCEL);
  }), IDCANCEL);
  *model = kept;
  EXPECT_EQ(kinds, 5);
  EXPECT_EQ(selected, CB_ERR);
  EXPECT_TRUE(paste);
  EXPECT_FALSE(layout);
  EXPECT_TRUE(heldOpen);
  EXPECT_TRUE(focused);
  EXPECT_EQ(+b.nNup, 8);
}

// Cancel gives back the block the dialog found, byte for byte, whatever was changed in it.
TEST_F(LayoutDialogs, CancelGivesBackTheBlock) {
  struct Case {
    int button;
    const char16_t *caption;
    // Brings the page into the mode the button belongs to before the dialog is opened; these page
    // settings are not part of what Cancel must undo.
    std::function<void(HWND page)> prepare;
    std::function<void(HWND dialog)> change;
  };
  const Case cases[] = {
      {1124, u"Style Setting", &NupOn,
       [](HWND d) {
         Choose(d, 1025, 3);
         Choose(d, 1405, 5);
         ui::set_check(GetDlgItem(d, 1837), BST_CHECKED);
         Choose(d, 1025, 9);
       }},
      {1128, u"Booklet Setting", [](HWND page) { ui::choose_combo_text(GetDlgItem(page, 1286), u"Booklet"); },
       [](HWND d) {
         Choose(d, 1590, 2);
         ui::click_item(d, 1406);
       }},
      {1212, u"Image Shift Setting", [](HWND page) { ui::set_check(GetDlgItem(page, 1291), BST_CHECKED); },
       [](HWND d) {
         ui::type_item(d, 1258, u"12.5");
         ui::click_item(d, 1241);
         ui::type_item(d, 1269, u"-1.25");
         ui::click_item(d, 1032);
         ui::type_item(d, 1258, u"1.5");
       }},
      {2307, u"Tab Image Shift Setting", [](HWND page) { ui::set_check(GetDlgItem(page, 2306), BST_CHECKED); },
       [](HWND d) { ui::type_item(d, 2325, u"14.2"); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.button);
    OEMDEV found{};
    // Points at the dialog's working block and is used again in `after`, when the dialog is gone
    // but the sheet that holds the block is still open.
    OEMDEV *work = nullptr;
    Open(c.button, c.caption, [&](HWND dialog) {
      work = DialogBlock(dialog);
      // Copied after the dialog has opened, so it is the state Cancel must return to, with the
      // changes of `prepare` already in it.
      found = *work;
      c.change(dialog);
      // Proves that the script really altered the block; otherwise the comparison after Cancel
      // would pass without testing anything.
      EXPECT_NE(std::memcmp(work, &found, sizeof found), 0);
      ui::click_item(dialog, IDCANCEL);
    }, c.prepare, [&](HWND) {
      ASSERT_TRUE(work);
      EXPECT_EQ(std::memcmp(work, &found, sizeof found), 0);
    });
  }
}

TEST_F(LayoutDialogs, BookletChoosesDirectionAndBorder) {
  const fs::path png = qvtest::root() / "booklet_style.png";
  auto out = Open(1128, u"Booklet Setting", [&](HWND dialog) {
    EXPECT_EQ(Count(dialog, 1590), 2);
    EXPECT_EQ(ui::item_text(dialog, 1586), u"Direction Opening");
    Choose(dialog, 1590, 2);
    ui::set_check(GetDlgItem(dialog, 1406), BST_CHECKED);
    qv::user::write_window_png(dialog, png);
    ui::click_item(dialog, IDOK);
  }, [](HWND page) { EXPECT_TRUE(ui::choose_combo_text(GetDlgItem(page, 1286), u"Booklet")); });
  EXPECT_EQ(+Block(out).nBookletOrder, 2);
  EXPECT_EQ(+Block(out).bBookletBorder, 1);
}

TEST_F(LayoutDialogs, ImageShiftKeepsMillimetresAndInchesInStep) {
  const fs::path png = qvtest::root() / "image_shift.png", inches = qvtest::root() / "image_shift_inch.png";
  std::u16string mmCaption, inchCaption, inchText;
  bool oneSided = false;
  auto out = Open(1212, u"Image Shift Setting", [&](HWND dialog) {
    // Remembers whether the sheet is one-sided, since the back side's fields can be checked as
    // disabled only then.
    oneSided = DialogBlock(dialog)->nDuplex == 1;
    // 1240 selects millimetres and 1241 inches. The unit is set explicitly so the typed text is
    // read as intended, whatever the sheet started with.
    ui::click_item(dialog, 1240);
    ui::type_item(dialog, 1258, u"12.5");
    EXPECT_EQ(DialogBlock(dialog)->nFrontImgShiftX, 125);
    EXPECT_EQ(DialogBlock(dialog)->nFrontImgShiftX_Inch, 49);
    mmCaption = ui::item_text(dialog, 1262);
    qv::user::write_window_png(dialog, png);
    ui::click_item(dialog, 1241);
    inchCaption = ui::item_text(dialog, 1262);
    // After the switch the field shows the stored inch copy, 49 as "0.49"; the millimetre copy is
    // still 125 until OK reads the text.
    inchText = ui::item_text(dialog, 1258);
    ui::type_item(dialog, 1269, u"-1.25");
    if (oneSided) {
      EXPECT_FALSE(Enabled(dialog, 1265));
      EXPECT_EQ(ui::item_text(dialog, 1265), u"");
    }
    qv::user::write_window_png(dialog, inches);
    ui::click_item(dialog, IDOK);
  }, [](HWND page) { ui::set_check(GetDlgItem(page, 1291), BST_CHECKED); });
  EXPECT_EQ(mmCaption, u"Front Side [-50.0...+50.0mm]");
  // 50.0 mm is 1.9685 inch, cut to 1.96 so the limit shown never exceeds the real one.
  EXPECT_EQ(inchCaption, u"Front Side [-1.96...+1.96inch]");
  EXPECT_EQ(inchText, u"0.49");
  const OEMDEV &b = Block(out);
  // OK stores every value from the text shown, here the inch copy: 0.49 inch is 12.4 mm.
  EXPECT_EQ(+b.nFrontImgShiftX, 124);
  EXPECT_EQ(+b.nFrontImgShiftX_Inch, 49);
  // -1.25 inch is -31.75 mm; the magnitude 317.5 rounds up to 318 and the sign is put back.
  EXPECT_EQ(+b.nFrontImgShiftY, -318);
  EXPECT_EQ(+b.nFrontImgShiftY_Inch, -125);
  EXPECT_EQ(+b.byImageShiftUnit, 1);
}

TEST_F(LayoutDialogs, AShiftOutsideTheRangeIsRefused) {
  // The reply must be arranged in advance, because the warning box is modal and blocks the click
  // on OK that raises it.
  ui::answer_message_box(IDOK);
  Open(1212, u"Image Shift Setting", [&](HWND dialog) {
    ui::click_item(dialog, 1240);
    ui::type_item(dialog, 1269, u"60");
    // Characters arrive one at a time: "6" is 6.0 mm, stored as 60 tenths, then "60" would be 600
    // and exceeds the limit of 500, so the stored value stays.
    EXPECT_EQ(DialogBlock(dialog)->nFrontImgShiftY, 60);  // "6" on the way was stored, "60" is out of range
    ui::click_item(dialog, IDOK);
    EXPECT_TRUE(IsWindow(dialog));
    // A refused OK puts the focus on the offending field, which tells the user which of the shifts
    // to correct.
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 1269));
    ui::click_item(dialog, IDCANCEL);
  }, [](HWND page) { ui::set_check(GetDlgItem(page, 1291), BST_CHECKED); });
  const auto boxes = ui::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"Enter a shift from -50 to 50 mm."), std::u16string::npos);
}

TEST_F(LayoutDialogs, TabShiftCutsHundredthsAndHoldsItsRange) {
  ui::answer_message_box(IDOK);
  const fs::path png = qvtest::root() / "tab_image_shift.png";
  std::u16string label, atLimit;
  auto out = Open(2307, u"Tab Image Shift Setting", [&](HWND dialog) {
    label = ui::item_text(dialog, 2327);
    // An empty field holds no width, so OK must warn, stay open and return to the field.
    SetDlgItemTextW(dialog, 2325, u"");
    ui::click_item(dialog, IDOK);
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 2325));
    ui::type_item(dialog, 2325, u"15.0");
    // Sends the notification an up-down control gives its parent before it moves. Position 150
    // plus 1 would be 15.1 mm, past the upper limit, so the text has to stay at "15.0".
    NMUPDOWN step{};
    step.hdr.hwndFrom = GetDlgItem(dialog, 2326);
    step.hdr.idFrom = 2326;
    step.hdr.code = UDN_DELTAPOS;
    step.iPos = 150;
    step.iDelta = 1;
    SendMessageW(dialog, WM_NOTIFY, 2326, reinterpret_cast<LPARAM>(&step));
    atLimit = ui::item_text(dialog, 2325);
    ui::type_item(dialog, 2325, u"12.57");
    qv::user::write_window_png(dialog, png);
    ui::click_item(dialog, IDOK);
  }, [](HWND page) { ui::set_check(GetDlgItem(page, 2306), BST_CHECKED); });
  EXPECT_EQ(label, u"mm[10.0...15.0]");
  EXPECT_EQ(atLimit, u"15.0");
  // 12.57 mm is 125.7 tenths and is cut to 125, unlike the image shift, which rounds.
  EXPECT_EQ(+Block(out).nTABWidth_mm, 125);
  const auto boxes = ui::message_boxes();
  // Only the OK on the empty field warns. Stepping at the limit and typing through "1", which is
  // below 10, stay silent.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"Enter a width from 10 to 15 mm."), std::u16string::npos);
}

}  // namespace


namespace {

// Which cell of which strip each row of the three combos shows, by document orientation and N-up kind: the
// mask ANDed, then the picture XORed, at the item's left inset by half a dialog unit, vertically centred, the
// text after it; the edit field shows the text alone.
TEST_F(LayoutDialogs, StylePicturesLandAsBlitsOfTheirCells) {
  struct Case {
    bool landscape;
    LONG kind;
    // Each row gives the combo, the row's value, the picture and mask bitmaps, the expected cell
    // and the cell size.
    std::vector<PictureRow> rows;
  };
  const Case cases[] = {
      {false, 1,
       {{1025, 1, 6050, 6051, 2, 32}, {1025, 2, 6050, 6051, 4, 32}, {1025, 3, 6050, 6051, 6, 32},
        {1025, 4, 6050, 6051, 8, 32}, {1025, 5, 6050, 6051, 10, 32}, {1025, 7, 6050, 6051, 16, 32},
        {1025, 8, 6050, 6051, 18, 32}, {1025, 9, 6050, 6051, 20, 32}, {1405, 0, 5191, 5190, 1, 32},
        {1405, 1, 5191, 5190, 3, 32},
        // 2 up turns the printed sheet
        {1578, 1, 1008, 1007, 1, 32}, {1578, 2, 1008, 1007, 3, 32}}},
      {false, 2,
       {{1405, 4, 5191, 5190, 4, 32}, {1405, 5, 5191, 5190, 8, 32}, {1405, 6, 5191, 5190, 6, 32},
        {1405, 7, 5191, 5190, 10, 32}, {1578, 1, 1008, 1007, 0, 32}, {1578, 2, 1008, 1007, 2, 32}}},
      // 6 up on a portrait document prints on a landscape sheet
      {false, 3, {{1405, 4, 5191, 5190, 5, 32}, {1405, 7, 5191, 5190, 11, 32}, {1578, 2, 1008, 1007, 3, 32}}},
      {true, 1,
       {{1025, 1, 6050, 6051, 3, 32}, {1025, 5, 6050, 6051, 11, 32}, {1025, 9, 6050, 6051, 21, 32},
        {1405, 2, 5191, 5190, 0, 32}, {1405, 3, 5191, 5190, 2, 32}, {1578, 1, 1008, 1007, 0, 32},
        {1578, 2, 1008, 1007, 2, 32}}},
      {true, 2, {{1405, 4, 5191, 5190, 5, 32}, {1405, 6, 5191, 5190, 7, 32}, {1578, 1, 1008, 1007, 1, 32}}},
  };
  // Taller than the 32 pixel cells and not at the top of the surface: centring leaves 4 pixels
  // above, so a cell belongs at y 44, and ignoring the rectangle's top would show.
  const RECT place{0, 40, 240, 80};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << (c.landscape ? "landscape" : "portrait") << " kind " << c.kind);
    auto prepare = [&](HWND page) {
      if (c.landscape) {
        HWND sheet = GetParent(page);
        ui::click_item(ShowTab(sheet, u"Basic"), 1023);
        // The orientation is set on the Basic page, so Layout has to be brought back before its
        // N-up check and button are used.
        ShowTab(sheet, u"Layout");
      }
      NupOn(page);
    };
    Open(1124, u"Style Setting", [&](HWND dialog) {
      // Stops the script if the orientation did not take; all expected cells below depend on it.
      ASSERT_EQ(+DialogBlock(dialog)->nOrientation, c.landscape ? 2 : 1);
      // The kind comes first because it decides which page orders exist and how the border
      // pictures are turned.
      Choose(dialog, 1025, c.kind);
      for (const PictureRow &r : c.rows) {
        ExpectPictureRows(dialog, {r}, place);
        // The selection field: the same row's text without its picture.
        const DrawnRow field = DrawRowOfValue(dialog, r.combo, r.value, ODS_COMBOBOXEDIT, place);
        EXPECT_TRUE(field.blits.empty());
        EXPECT_FALSE(field.text.empty());
      }
      // No row: the background and the focus rectangle only.
      const DrawnRow none = DrawRow(dialog, 1025, -1, ODS_COMBOBOXEDIT, place);
      EXPECT_TRUE(none.blits.empty());
      EXPECT_TRUE(none.text.empty());
      EXPECT_TRUE(none.focus);
      ui::click_item(dialog, IDCANCEL);
    }, prepare);
  }
}

// Every opening direction shows the first cell of the N-up strip, on either orientation's table.
TEST_F(LayoutDialogs, BookletDirectionsShowTheFirstNupCell) {
  Open(1128, u"Booklet Setting", [&](HWND dialog) {
    ASSERT_EQ(Count(dialog, 1590), 2);
    for (int i = 0; i < 2; ++i) {
      const DrawnRow row = DrawRow(dialog, 1590, i, 0, RECT{0, 0, 200, 32});
      // Fatal, because the checks below index both blits.
      ASSERT_EQ(row.blits.size(), 2u) << i;
      // The mask has to be drawn before the picture: it clears the shape that the picture is then
      // XORed into.
      EXPECT_EQ(row.blits[0].bitmap, 6051u);
      EXPECT_EQ(row.blits[1].bitmap, 6050u);
      EXPECT_EQ(row.blits[0].cell, 0);
      EXPECT_EQ(row.blits[1].cell, 0);
      // A 32 pixel cell fills the 32 pixel high rectangle, so centring leaves it at the top.
      EXPECT_EQ(row.blits[1].y, 0);
    }
    ui::click_item(dialog, IDCANCEL);
  }, [](HWND page) { EXPECT_TRUE(ui::choose_combo_text(GetDlgItem(page, 1286), u"Booklet")); });
}

}  // namespace
