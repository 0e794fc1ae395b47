// The Finish page: which staple and punch positions clash with each binding edge, and the page on the demo
// printer's real sheet (the position combo follows the check box, a combo left without a selection keeps the
// page, Default when only the output tray differs), with a PNG.
#include <gtest/gtest.h>

#include <prsht.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "demo_sheet_fixture.h"
#include "easyset_selector.h"
#include "finish_page.h"
#include "finishing_marks.h"
#include "finishing_positions.h"
#include "qv/shell_calls.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "sheet_context.h"
#include "sheet_ui_state.h"

namespace finish_page_test {
namespace ui = qv::ui_test;

// Builds an option table with one row more than there are keys. That last row stays zeroed, with
// an empty key, and marks the end. Values count up from 0 in the order of the keys, so in the
// seven-key staple list below "TwoStaplesLeft" gets 3.
std::vector<FinishingOptionItem> Options(std::initializer_list<const char *> keys) {
  std::vector<FinishingOptionItem> rows(keys.size() + 1);
  LONG value = 0;
  auto row = rows.begin();
  for (const char *key : keys) {
    row->head.dwSize = sizeof *row;
    // Copying one byte less than the field holds leaves the zero from the vector's initialisation
    // as terminator, even for a key that is too long.
    std::strncpy(row->head.szKey, key, sizeof row->head.szKey - 1);
    row->head.nValue = value++;
    ++row;
  }
  return rows;
}

// Reduces a table to key and conflict mark, skipping the empty end row, so a whole table can be
// compared with its expectation at once and a mismatch prints the option names.
std::map<std::string, LONG> Marks(const std::vector<FinishingOptionItem> &rows) {
  std::map<std::string, LONG> marks;
  for (const FinishingOptionItem &r : rows)
    if (r.head.szKey[0]) marks[r.head.szKey] = r.head.bConflict;
  return marks;
}

// An option is marked when it touches no part of the bound edge. A corner staple belongs to two
// edges: "OneStapleLeftTop" stays clear for left and for top binding and is marked for right. The
// centre staples and the Off entries stay clear throughout.
TEST(FinishingConflicts, EachBindingMarksThePositionsOnTheOtherEdges) {
  struct Case {
    LONG binding;
    bool fourEdges;
    std::map<std::string, LONG> staple, punch;
  } cases[] = {
      {kLeftBinding, false,
       {{"StapleOff", 0}, {"OneStapleLeftTop", 0}, {"OneStapleRightTop", 1}, {"TwoStaplesLeft", 0},
        {"TwoStaplesRight", 1}, {"TwoStaplesTop", 1}, {"TwoStaplesCenter", 0}},
       {{"PunchOff", 0}, {"TwoHolesLeft", 0}, {"ThreeHolesRight", 1}, {"FourHolesTop", 1}}},
      {kRightBinding, false,
       {{"StapleOff", 0}, {"OneStapleLeftTop", 1}, {"OneStapleRightTop", 0}, {"TwoStaplesLeft", 1},
        {"TwoStaplesRight", 0}, {"TwoStaplesTop", 1}, {"TwoStaplesCenter", 0}},
       {{"PunchOff", 0}, {"TwoHolesLeft", 1}, {"ThreeHolesRight", 0}, {"FourHolesTop", 1}}},
      {kTopBinding, false,
       {{"StapleOff", 0}, {"OneStapleLeftTop", 0}, {"OneStapleRightTop", 0}, {"TwoStaplesLeft", 1},
        {"TwoStaplesRight", 1}, {"TwoStaplesTop", 0}, {"TwoStaplesCenter", 0}},
       {{"PunchOff", 0}, {"TwoHolesLeft", 1}, {"ThreeHolesRight", 1}, {"FourHolesTop", 0}}},
      // Long and short edge name no side; a four-edge model marks nothing whatever the binding.
      {12, false,
       {{"StapleOff", 0}, {"OneStapleLeftTop", 0}, {"OneStapleRightTop", 0}, {"TwoStaplesLeft", 0},
        {"TwoStaplesRight", 0}, {"TwoStaplesTop", 0}, {"TwoStaplesCenter", 0}},
       {{"PunchOff", 0}, {"TwoHolesLeft", 0}, {"ThreeHolesRight", 0}, {"FourHolesTop", 0}}},
      {kLeftBinding, true,
       {{"StapleOff", 0}, {"OneStapleLeftTop", 0}, {"OneStapleRightTop", 0}, {"TwoStaplesLeft", 0},
        {"TwoStaplesRight", 0}, {"TwoStaplesTop", 0}, {"TwoStaplesCenter", 0}},
       {{"PunchOff", 0}, {"TwoHolesLeft", 0}, {"ThreeHolesRight", 0}, {"FourHolesTop", 0}}},
  };
  for (const Case &c : cases) {
    // Fresh tables for each case, so marks from the previous binding cannot carry over. The model
    // keeps plain pointers into these vectors, which must neither grow nor go away while it is in
    // use.
    auto staple = Options({"StapleOff", "OneStapleLeftTop", "OneStapleRightTop", "TwoStaplesLeft", "TwoStaplesRight",
                           "TwoStaplesTop", "TwoStaplesCenter"});
    auto punch = Options({"PunchOff", "TwoHolesLeft", "ThreeHolesRight", "FourHolesTop"});
    ModelInfo model{};
    model.pStaple = staple.data();
    model.pHolePunch = punch.data();
    model.BindingEdge = c.fourEdges ? 1 : 0;
    ApplyFinishingPositionTable(&model);
    MarkFinishingPositionConflicts(&model, c.binding);
    EXPECT_EQ(Marks(staple), c.staple) << "binding " << c.binding << (c.fourEdges ? " on four edges" : "");
    EXPECT_EQ(Marks(punch), c.punch) << "binding " << c.binding << (c.fourEdges ? " on four edges" : "");
  }
}

// The two sources use different values here, 2 and 1, to show who wrote what. Marking must leave
// the 2 alone instead of resetting unaffected rows to 0, while clearing removes both.
TEST(FinishingConflicts, MarksAddToTheConstraintPassAndClearTogether) {
  auto staple = Options({"StapleOff", "TwoStaplesRight"});
  auto punch = Options({"PunchOff"});
  ModelInfo model{};
  model.pStaple = staple.data();
  model.pHolePunch = punch.data();
  ApplyFinishingPositionTable(&model);
  staple[0].head.bConflict = 2;  // the constraint pass's own mark on an option without a position row
  MarkFinishingPositionConflicts(&model, kLeftBinding);
  EXPECT_EQ(staple[0].head.bConflict, 2);
  EXPECT_EQ(staple[1].head.bConflict, 1);
  ClearFinishingMarks(&model);
  EXPECT_EQ(staple[0].head.bConflict, 0);
  EXPECT_EQ(staple[1].head.bConflict, 0);
}

// Run hooks the dialog, brings up the Finish tab, hands it to the script and presses OK. The bytes
// Prompt returns are then read through Block, so a test acts on the controls inside the script and
// checks the stored settings after it.
class FinishPage : public DemoPrinterSheet {
 protected:
  std::vector<BYTE> Run(const std::function<void(HWND sheet, HWND page)> &script) {
    // Has to be registered before Prompt opens the sheet. The script is captured by reference,
    // which holds because Prompt is called before Run returns.
    ui::on_dialog_class(u"#32770", [&](HWND dlg) {
      if (!IsSheet(dlg)) return;
      HWND page = ShowTab(dlg, u"Finish");
      if (page) script(dlg, page);
      // Pressed even if the page was not found or an ASSERT in the script failed, since ASSERT
      // leaves just the script's lambda. The sheet is thus not left waiting for input.
      ui::click_item(dlg, IDOK);
    });
    return Prompt();
  }
};

TEST_F(FinishPage, ThePositionComboFollowsTheCheckBoxAndKeepsItsValue) {
  BYTE modeBefore = 0;
  // Both start as the opposite of what is expected, so a script that does not run, or stops early,
  // fails the test.
  bool enabledOn = false, enabledOff = true;
  auto out = Run([&](HWND, HWND page) {
    qv::user::write_window_png(page, qvtest::root() / "finish_page.png");
    // The constraint pass ran while the page was still hidden: the check box is usable all the same.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1026)));
    ui::set_check(GetDlgItem(page, 1026), BST_CHECKED);
    ASSERT_TRUE(ui::choose_combo_text(GetDlgItem(page, 1047), u"2 Staples (Left)"));
    enabledOn = IsWindowEnabled(GetDlgItem(page, 1047));
    // The item data of the selected row is the staple mode it stands for. Reading it before the
    // box is cleared allows a comparison with the mode stored after OK.
    modeBefore = BYTE(SendDlgItemMessageW(page, 1047, CB_GETITEMDATA, ui::selection(GetDlgItem(page, 1047)), 0));
    ui::set_check(GetDlgItem(page, 1026), BST_UNCHECKED);
    enabledOff = IsWindowEnabled(GetDlgItem(page, 1047));
  });
  EXPECT_TRUE(enabledOn);
  EXPECT_FALSE(enabledOff);
  const OEMDEV &b = Block(out);
  // Clearing the check box turns stapling off but keeps the chosen position: the flag is 0 while
  // the mode is still 3.
  EXPECT_EQ(b.bStaple, 0);
  EXPECT_EQ(b.nStapleMode, 3);
  EXPECT_EQ(modeBefore, 3);
}

TEST_F(FinishPage, AComboWithoutSelectionKeepsThePage) {
  bool stayed = false, focused = false, leftAfter = false;
  Run([&](HWND sheet, HWND page) {
    // An index of -1 removes the selection. CB_SETCURSEL sends no CBN_SELCHANGE, so the page is
    // not notified and has to notice the gap when it is asked to give way.
    SendDlgItemMessageW(page, 1144, CB_SETCURSEL, WPARAM(-1), 0);
    ShowTab(sheet, u"Basic");
    // The sheet itself is asked for its current page, because the switch requested above is
    // expected to be refused.
    stayed = PropSheet_GetCurrentPageHwnd(sheet) == page;
    focused = GetFocus() == GetDlgItem(page, 1144);
    // With a selection restored, the same switch has to succeed, which shows that the empty combo
    // was what held the page.
    ASSERT_TRUE(ui::choose_combo_text(GetDlgItem(page, 1144), u"Face Up"));
    ShowTab(sheet, u"Basic");
    leftAfter = PropSheet_GetCurrentPageHwnd(sheet) != page;
  });
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(focused);
  EXPECT_TRUE(leftAfter);
}

TEST_F(FinishPage, DefaultPutsBackOnlyTheOutputTray) {
  std::u16string easySet, afterChoice;
  auto out = Run([&](HWND, HWND page) {
    ASSERT_TRUE(ui::choose_combo_text(GetDlgItem(page, 1179), u"Finisher Tray"));
    afterChoice = ui::text(GetDlgItem(page, kEasySetCombo));
    ui::click_item(page, 1032);
    // The name is read again after Default: the tray is back at its first entry, yet the selector
    // is expected to stay on "Untitled".
    easySet = ui::text(GetDlgItem(page, kEasySetCombo));
    EXPECT_EQ(ui::selection(GetDlgItem(page, 1179)), 0);
  });
  EXPECT_EQ(afterChoice, u"Untitled");
  EXPECT_EQ(easySet, u"Untitled");
  const OEMDEV &b = Block(out);
  EXPECT_EQ(b.nOutBin, 0);
  EXPECT_EQ(b.bStaple, 0);
  EXPECT_EQ(b.nOutputMode, 0);
}

// The pixels of a combo item as the page draws it (owner-drawn: text and, for a marked option, its icon).
std::vector<COLORREF> DrawnItem(HWND page, int comboId, const std::u16string &text) {
  HWND combo = GetDlgItem(page, comboId);
  const LRESULT index = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text.c_str()));
  // An item that is not in the list gives an empty result, which the caller can tell from a drawn
  // one.
  if (index < 0) return {};
  constexpr int kWidth = 160, kHeight = 16;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen DC because a new memory DC holds a 1 by 1 monochrome bitmap, and a bitmap
  // compatible with that would lose the colours.
  HBITMAP canvas = CreateCompatibleBitmap(screen, kWidth, kHeight);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, canvas);
  // Filled in by hand as the combo's own request would be. The item state stays 0, neither
  // selected nor focused, so two drawings of one item do not differ through highlighting.
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_COMBOBOX;
  item.CtlID = UINT(comboId);
  item.itemID = UINT(index);
  item.itemAction = ODA_DRAWENTIRE;
  item.hwndItem = combo;
  item.hDC = dc;
  item.rcItem = RECT{0, 0, kWidth, kHeight};
  item.itemData = ULONG_PTR(SendMessageW(combo, CB_GETITEMDATA, WPARAM(index), 0));
  SendMessageW(page, WM_DRAWITEM, WPARAM(comboId), reinterpret_cast<LPARAM>(&item));
  std::vector<COLORREF> pixels;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) pixels.push_back(GetPixel(dc, x, y));
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
  return pixels;
}

// The demo's rule on A5: "2 Staples (Left)" is marked in the list, and picking it warns and keeps the old
// position.
TEST_F(FinishPage, TwoStaplesLeftOnA5IsMarkedAndWarnedAbout) {
  // Prepares the answer before the sheet opens, so the expected warning does not wait for a user.
  ui::answer_message_box(IDOK);
  std::vector<COLORREF> onA4, onA5;
  std::u16string shown;
  // Starting at -1 keeps "not read" apart from the 0 expected for both.
  LONG held = -1, heldValue = -1;
  auto out = Run([&](HWND sheet, HWND page) {
    ui::set_check(GetDlgItem(page, 1026), BST_CHECKED);
    // The reference drawing, taken before the paper changes. The same item is drawn again on A5,
    // and a difference between the two stands for the mark.
    onA4 = DrawnItem(page, 1047, u"2 Staples (Left)");
    HWND basics = ShowTab(sheet, u"Basic");
    ASSERT_NE(basics, nullptr);
    ASSERT_TRUE(ui::choose_combo_text(GetDlgItem(basics, 1000), u"A5"));
    page = ShowTab(sheet, u"Finish");
    onA5 = DrawnItem(page, 1047, u"2 Staples (Left)");
    ASSERT_TRUE(ui::choose_combo_text(GetDlgItem(page, 1047), u"2 Staples (Left)"));
    shown = ui::text(GetDlgItem(page, 1047));
    // The preview's hold of the old position is gone again, though the change was refused.
    const auto *ctx = reinterpret_cast<const SheetContext *>(GetWindowLongPtrW(page, DWLP_USER));
    const SheetUiState *state = ctx ? GetSheetUiState(ctx) : nullptr;
    ASSERT_TRUE(state);
    // Copied out while the sheet is still open, since the state is reached through the page
    // window.
    held = state->preview.holds[kHoldStapleMode].bSet;
    heldValue = state->preview.holds[kHoldStapleMode].value;
  });
  EXPECT_EQ(held, 0);
  EXPECT_EQ(heldValue, 0);
  ASSERT_FALSE(onA4.empty());
  EXPECT_NE(onA5, onA4) << "the option carries its mark on A5 only";
  std::vector<std::u16string> texts;
  for (const auto &box : ui::message_boxes()) texts.push_back(box.text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(u"Two staples on the left do not fit A5 paper."), std::u16string::npos) << 1;
  EXPECT_NE(shown, u"2 Staples (Left)");
  // 3 is the mode of "2 Staples (Left)", so the refused choice must not have reached the stored
  // settings either.
  EXPECT_NE(Block(out).nStapleMode, 3);
}

// F1 on a control opens its topic; a control without one opens nothing.
TEST_F(FinishPage, HelpOnAControlOpensItsTopic) {
  // Pairs of control id and expected help topic. The 0 beside 1235 stands for a control that opens
  // nothing.
  const std::pair<int, ULONG_PTR> cases[] = {{1026, 12190}, {1050, 12200}, {1781, 12210}, {1144, 12290}, {1032, 9510},
                                             {1235, 0}};
  std::vector<ULONG_PTR> topics, expected;
  Run([&](HWND, HWND page) {
    for (const auto &[id, topic] : cases) {
      // Empties the record for each control, so the last call found below belongs to this one and
      // not to the control before it.
      qv::shell::clear_recorded_calls();
      // WM_HELP is what Windows sends for F1. Sending it straight to the page with the control's
      // id and handle avoids depending on keyboard focus.
      HELPINFO info{sizeof info, HELPINFO_WINDOW, id, GetDlgItem(page, id), 0, {}};
      SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
      const auto calls = qv::shell::recorded_calls();
      topics.push_back(calls.empty() ? 0 : calls.back().data);
      expected.push_back(topic);
    }
  });
  EXPECT_EQ(topics, expected);
}

}  // namespace finish_page_test
