// Property sheets from resource templates: page changes a page may refuse, Apply following PSM_CHANGED, and
// OK, Apply and Cancel reaching the pages that were made, in order.
#include <gtest/gtest.h>
#include <prsht.h>
#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "page_ids.h"
#include "qv/text.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "qvtest.h"

namespace {

using Log = std::vector<std::string>;

// One page's script and record: page_proc reads these answers at each notification, so a test can
// change them while the sheet is open. The page template's lParam carries the address of this
// object, not a copy, so it has to outlive the sheet.
struct Page {
  const char *name;
  Log *log;
  LONG_PTR kill_answer = FALSE;     // PSN_KILLACTIVE: TRUE keeps the page
  LONG_PTR apply_answer = PSNRET_NOERROR;
  LONG_PTR cancel_answer = FALSE;   // PSN_QUERYCANCEL: TRUE keeps the sheet open
  std::string extra_seen;           // the driver data after PROPSHEETPAGEW, as WM_INITDIALOG saw it
  LONG_PTR setactive_answer = 0;    // -1 refuses (a wizard passes the page over)
  LONG_PTR wizard_answer = 0;       // PSN_WIZNEXT/WIZBACK: -1 stays, a template id jumps
  LONG_PTR finish_answer = FALSE;   // PSN_WIZFINISH: TRUE keeps the wizard open
  DWORD wizard_buttons = 0;         // set at PSN_SETACTIVE when not 0
};

// A driver's page description: its own data rides after the structure, covered by dwSize.
struct DriverPage {
  // Must stay the first member: page_proc receives a pointer to a page structure and casts it to
  // DriverPage to reach tag behind it.
  PROPSHEETPAGEW psp;
  char tag[16];
};

// A code outside the list becomes its decimal number, so an unexpected notification still shows up
// as a difference in the log rather than vanishing.
std::string notify_name(UINT code) {
  switch (code) {
    case PSN_SETACTIVE: return "SETACTIVE";
    case PSN_KILLACTIVE: return "KILLACTIVE";
    case PSN_APPLY: return "APPLY";
    case PSN_RESET: return "RESET";
    case PSN_QUERYCANCEL: return "QUERYCANCEL";
    case PSN_HELP: return "HELP";
    case PSN_WIZNEXT: return "WIZNEXT";
    case PSN_WIZBACK: return "WIZBACK";
    case PSN_WIZFINISH: return "WIZFINISH";
  }
  return std::to_string(code);
}

// WM_INITDIALOG brings the page structure in lp; the Page pointer in its lParam is kept in
// DWLP_USER for the messages after it. Each notification is logged first and answered second, so a
// refusal appears in the log just as an acceptance does.
INT_PTR CALLBACK page_proc(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    auto *dp = reinterpret_cast<DriverPage *>(lp);
    auto *p = reinterpret_cast<Page *>(dp->psp.lParam);
    SetWindowLongPtrW(dlg, DWLP_USER, dp->psp.lParam);
    p->extra_seen = dp->tag;
    p->log->push_back(std::string(p->name) + " INIT");
    return TRUE;
  }
  // A dialog gets some messages before WM_INITDIALOG, when DWLP_USER is still 0; the null check
  // below lets those go by unhandled.
  auto *p = reinterpret_cast<Page *>(GetWindowLongPtrW(dlg, DWLP_USER));
  if (msg != WM_NOTIFY || !p) return FALSE;
  auto *n = reinterpret_cast<PSHNOTIFY *>(lp);
  // The page's own buttons offer their painting; the log is of the sheet's notifications.
  if (n->hdr.code == UINT(NM_CUSTOMDRAW)) return FALSE;
  std::string entry = std::string(p->name) + " " + notify_name(n->hdr.code);
  // The sheet sets lParam when PSN_APPLY comes from OK and leaves it 0 for Apply, so the log tells
  // "advanced APPLY ok" from "advanced APPLY apply".
  if (n->hdr.code == PSN_APPLY) entry += n->lParam ? " ok" : " apply";
  p->log->push_back(entry);
  // Notifications without a scripted answer, such as PSN_RESET, are answered 0.
  LONG_PTR answer = 0;
  if (n->hdr.code == PSN_KILLACTIVE) answer = p->kill_answer;
  if (n->hdr.code == PSN_APPLY) answer = p->apply_answer;
  if (n->hdr.code == PSN_QUERYCANCEL) answer = p->cancel_answer;
  if (n->hdr.code == PSN_SETACTIVE) answer = p->setactive_answer;
  if (n->hdr.code == PSN_WIZNEXT || n->hdr.code == PSN_WIZBACK) answer = p->wizard_answer;
  if (n->hdr.code == PSN_WIZFINISH) answer = p->finish_answer;
  // A page that refuses activation with -1 leaves the buttons alone, since another page is going
  // to be shown and sets its own.
  if (n->hdr.code == PSN_SETACTIVE && p->wizard_buttons && answer == 0)
    SendMessageW(GetParent(dlg), PSM_SETWIZBUTTONS, 0, LPARAM(p->wizard_buttons));
  // A dialog procedure's return value only says that the message was handled; the answer itself
  // travels in DWLP_MSGRESULT, and without the TRUE below the sheet would not see it.
  SetWindowLongPtrW(dlg, DWLP_MSGRESULT, answer);
  return TRUE;
}

// Sets up three pages that write to one log, so the order of notifications across pages can be
// compared as a single list. The header and page structures stay open to change until a test calls
// run() or PropertySheetW.
struct SheetFixture : ::testing::Test {
  Log log;
  Page pages[3] = {{"general", &log}, {"paper", &log}, {"advanced", &log}};
  DriverPage psp[3]{};
  PROPSHEETHEADERW header{};

  void SetUp() override {
    qv::ui_test::reset();
    qv::ui_test::on_failure([](const std::string &m) { ADD_FAILURE() << m; });
    const WORD ids[3] = {IDD_PAGE_GENERAL, IDD_PAGE_PAPER, IDD_PAGE_ADVANCED};
    for (int i = 0; i < 3; ++i) {
      // The sheet steps through the array at ppsp by each element's dwSize. With the plain
      // structure's size, the second page would be read from the first page's tag.
      psp[i].psp.dwSize = sizeof(DriverPage);
      psp[i].psp.hInstance = GetModuleHandleW(nullptr);
      psp[i].psp.pszTemplate = MAKEINTRESOURCEW(ids[i]);
      psp[i].psp.pfnDlgProc = page_proc;
      psp[i].psp.lParam = reinterpret_cast<LPARAM>(&pages[i]);
      // Only the paper page gets a different text, which shows that a page receives its own
      // trailing data. The longer text takes 11 of the 16 bytes with its terminator.
      std::strcpy(psp[i].tag, i == 1 ? "paper-data" : "data");
    }
    header.dwSize = sizeof header;
    // PSH_PROPTITLE turns the caption "Printer" into "Printer Properties", the title that run()
    // waits for.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_PROPTITLE;
    header.pszCaption = u"Printer";
    header.nPages = 3;
    header.ppsp = &psp[0].psp;
  }
  void TearDown() override { qv::ui_test::reset(); }

  // The script is registered first because a modal PropertySheetW returns only once the sheet has
  // closed; the script runs inside that call and has to close the sheet. The result is 1 after OK
  // or Finish and 0 after Cancel.
  INT_PTR run(qv::ui_test::DialogScript script) {
    qv::ui_test::on_dialog_caption(u"Printer Properties", std::move(script));
    return PropertySheetW(&header);
  }
};

HWND page_of(HWND sheet) { return PropSheet_GetCurrentPageHwnd(sheet); }

// RECT has no comparison or printing of its own, so rectangles are compared as text: {11, 32, 200,
// 100} gives "11,32-200,100".
std::string text_of_rect(const RECT &r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// What a user sees of the tab control: its labels and the selected one.
std::vector<std::u16string> tab_labels(HWND tab) {
  std::vector<std::u16string> out;
  int n = int(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    WCHAR buf[64];
    TCITEMW it{};
    it.mask = TCIF_TEXT;
    it.pszText = buf;
    it.cchTextMax = 64;
    SendMessageW(tab, TCM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&it));
    out.emplace_back(buf);
  }
  return out;
}

// Clicks the middle of the tab's rectangle, in the tab control's client coordinates: edges 10 and
// 50 give x = 30. A failed ASSERT here leaves only this helper, and the calling test goes on.
void click_tab(HWND tab, int index) {
  RECT r;
  ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r)));
  LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  SendMessageW(tab, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(tab, WM_LBUTTONUP, 0, at);
}

TEST_F(SheetFixture, PagesSwitchRefuseAndApplyInOrderOnOk) {
  INT_PTR r = run([&](HWND sheet) {
    HWND tab = PropSheet_GetTabControl(sheet);
    EXPECT_EQ(tab_labels(tab), (std::vector<std::u16string>{u"General", u"Paper", u"Advanced"}));
    EXPECT_EQ(qv::ui_test::text(sheet), u"Printer Properties");
    HWND apply = GetDlgItem(sheet, ID_APPLY_NOW);
    ASSERT_TRUE(apply);
    // Nothing has reported a change yet, so Apply starts disabled.
    EXPECT_FALSE(IsWindowEnabled(apply));

    // A page's dialog is made when the page is first shown, which is why "paper INIT" follows
    // "general KILLACTIVE" in the log.
    click_tab(tab, 1);
    HWND paper = page_of(sheet);
    EXPECT_EQ(SendMessageW(sheet, PSM_HWNDTOINDEX, WPARAM(paper), 0), 1);
    EXPECT_EQ(pages[1].extra_seen, "paper-data");
    EXPECT_TRUE(IsWindowVisible(paper));
    // The page left behind is hidden but still exists, so it can take part in the later OK.
    EXPECT_FALSE(IsWindowVisible(PropSheet_IndexToHwnd(sheet, 0)));

    // The paper page refuses to be left, by a click or by PSM_SETCURSEL; focus stays in it.
    HWND check = GetDlgItem(paper, IDC_PAGE_CHECK);
    // Focus goes to a control inside the page so that the check below can tell a refused switch
    // from one that left the page and came back.
    SetFocus(check);
    pages[1].kill_answer = TRUE;
    click_tab(tab, 2);
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_FALSE(PropSheet_SetCurSel(sheet, nullptr, 0));
    EXPECT_EQ(page_of(sheet), paper);
    EXPECT_EQ(GetFocus(), check);
    pages[1].kill_answer = FALSE;

    // Apply follows the page's changed state both ways; the page is then marked again so that OK
    // is pressed with a change pending.
    PropSheet_Changed(sheet, paper);
    EXPECT_TRUE(IsWindowEnabled(apply));
    PropSheet_UnChanged(sheet, paper);
    EXPECT_FALSE(IsWindowEnabled(apply));
    PropSheet_Changed(sheet, paper);
    qv::ui_test::click_item(sheet, IDOK);
  });
  EXPECT_EQ(r, 1);
  // The three "paper KILLACTIVE" entries are the refused click, the refused PSM_SETCURSEL and the
  // OK. The general page gets PSN_APPLY though it never reported a change, while the advanced page
  // was never made and so has no entry at all.
  EXPECT_EQ(log, (Log{"general INIT", "general SETACTIVE", "general KILLACTIVE", "paper INIT", "paper SETACTIVE",
                      "paper KILLACTIVE", "paper KILLACTIVE", "paper KILLACTIVE", "general APPLY ok",
                      "paper APPLY ok"}));
}

TEST_F(SheetFixture, WizardStepsJumpsSkipsAndFinishes) {
  header.dwFlags |= PSH_WIZARD;
  // Each page asks for its own buttons as it becomes active, so the checks on Back, Next and
  // Finish also show which page's PSN_SETACTIVE took effect.
  pages[0].wizard_buttons = PSWIZB_NEXT;
  pages[1].wizard_buttons = PSWIZB_BACK | PSWIZB_NEXT;
  pages[2].wizard_buttons = PSWIZB_BACK | PSWIZB_FINISH;
  auto current = [](HWND sheet) { return SendMessageW(sheet, PSM_HWNDTOINDEX, WPARAM(page_of(sheet)), 0); };
  auto shows = [](HWND sheet, int id) {
    HWND b = GetDlgItem(sheet, id);
    return b && IsWindowVisible(b) && IsWindowEnabled(b);
  };
  INT_PTR r = run([&](HWND sheet) {
    EXPECT_FALSE(IsWindowVisible(PropSheet_GetTabControl(sheet)));  // no tabs in a wizard
    EXPECT_FALSE(shows(sheet, ID_PSBACK));
    EXPECT_TRUE(shows(sheet, ID_PSNEXT));
    EXPECT_FALSE(shows(sheet, ID_PSFINISH));
    SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_BACK, 0);  // disabled: nothing happens
    EXPECT_EQ(current(sheet), 0);

    // The answer is a template id, not an index: 303 leads from page 0 straight to page 2, and the
    // paper page is not even created.
    pages[0].wizard_answer = IDD_PAGE_ADVANCED;  // Next jumps to the page of that template
    qv::ui_test::click_item(sheet, ID_PSNEXT);
    EXPECT_EQ(current(sheet), 2);
    EXPECT_TRUE(shows(sheet, ID_PSFINISH));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, ID_PSNEXT)));
    pages[0].wizard_answer = 0;

    // The paper page is created and asked here, then passed over. The log has its INIT and
    // SETACTIVE but no KILLACTIVE, because it never became the current page.
    pages[1].setactive_answer = -1;  // Back passes over the refusing page
    qv::ui_test::click_item(sheet, ID_PSBACK);
    EXPECT_EQ(current(sheet), 0);
    pages[1].setactive_answer = 0;
    qv::ui_test::click_item(sheet, ID_PSNEXT);
    EXPECT_EQ(current(sheet), 1);
    // With -1 the step ends at PSN_WIZNEXT: the page is not asked PSN_KILLACTIVE, so two "paper
    // WIZNEXT" entries stand before the one KILLACTIVE.
    pages[1].wizard_answer = -1;  // the page keeps the user
    qv::ui_test::click_item(sheet, ID_PSNEXT);
    EXPECT_EQ(current(sheet), 1);
    pages[1].wizard_answer = 0;
    qv::ui_test::press_key(sheet, VK_RETURN);  // Enter is Next
    EXPECT_EQ(current(sheet), 2);

    pages[2].finish_answer = TRUE;
    qv::ui_test::click_item(sheet, ID_PSFINISH);
    EXPECT_TRUE(IsWindowVisible(sheet));
    pages[2].finish_answer = FALSE;
    // The marker separates the refused Finish from the accepted one, which would otherwise be two
    // identical entries. Neither is followed by KILLACTIVE or APPLY.
    log.push_back("finish");
    qv::ui_test::click_item(sheet, ID_PSFINISH);
  });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(log, (Log{"general INIT", "general SETACTIVE", "general WIZNEXT", "general KILLACTIVE",
                      "advanced INIT", "advanced SETACTIVE", "advanced WIZBACK", "advanced KILLACTIVE",
                      "paper INIT", "paper SETACTIVE", "general SETACTIVE", "general WIZNEXT",
                      "general KILLACTIVE", "paper SETACTIVE", "paper WIZNEXT", "paper WIZNEXT",
                      "paper KILLACTIVE", "advanced SETACTIVE", "advanced WIZFINISH", "finish",
                      "advanced WIZFINISH"}));
}

// One row of the OK-then-Cancel table. With refusing_page -1 the apply_answer is not used, the log
// ends at OK, and page_after_ok keeps the value -1.
struct ButtonCase {
  const char *name;
  int refusing_page;         // -1: none
  LONG_PTR apply_answer;     // what the refusing page answers PSN_APPLY
  INT_PTR result;
  Log log_after_ok;          // the log after pressing OK, then Cancel
  int page_after_ok;         // the current page after a refused OK
};

class SheetButtons : public SheetFixture, public ::testing::WithParamInterface<ButtonCase> {};

// Presses OK with at most one page refusing, then Cancel if the sheet is still open, and compares
// the log, the current page and the sheet's result with the row.
TEST_P(SheetButtons, OkThenCancel) {
  const ButtonCase &c = GetParam();
  if (c.refusing_page >= 0) pages[c.refusing_page].apply_answer = c.apply_answer;
  int page_after_ok = -1;
  INT_PTR r = run([&](HWND sheet) {
    // Visiting the paper page and returning makes its dialog, since only pages that were made are
    // told of OK and Cancel. The visit's own entries are cleared so that the log starts at the
    // button.
    PropSheet_SetCurSel(sheet, nullptr, 1);
    PropSheet_SetCurSel(sheet, nullptr, 0);
    log.clear();
    SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    if (c.refusing_page < 0) return;  // the sheet has closed
    page_after_ok = int(SendMessageW(sheet, PSM_HWNDTOINDEX, WPARAM(page_of(sheet)), 0));
    SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
  });
  EXPECT_EQ(r, c.result);
  EXPECT_EQ(log, c.log_after_ok);
  EXPECT_EQ(page_after_ok, c.page_after_ok);
}

// PSNRET_INVALID brings the refusing page to the front, hence "paper SETACTIVE" and page 1;
// PSNRET_INVALID_NOCHANGEPAGE leaves the current page alone. A refusal ends the round, so when
// general refuses, paper is not asked to apply. Cancel asks only the current page PSN_QUERYCANCEL,
// then sends PSN_RESET to both pages that were made.
INSTANTIATE_TEST_SUITE_P(
    Answers, SheetButtons,
    ::testing::Values(
        ButtonCase{"accepted", -1, 0, 1, {"general KILLACTIVE", "general APPLY ok", "paper APPLY ok"}, -1},
        ButtonCase{"paper_invalid",
                   1,
                   PSNRET_INVALID,
                   0,
                   {"general KILLACTIVE", "general APPLY ok", "paper APPLY ok", "paper SETACTIVE", "paper QUERYCANCEL", "general RESET", "paper RESET"},
                   1},
        ButtonCase{"general_invalid_stays",
                   0,
                   PSNRET_INVALID_NOCHANGEPAGE,
                   0,
                   {"general KILLACTIVE", "general APPLY ok", "general QUERYCANCEL", "general RESET",
                    "paper RESET"},
                   0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SheetFixture, ModelessSheetClosesOnOkAndTellsTheCaller) {
  header.dwFlags |= PSH_MODELESS;
  header.nStartPage = 2;
  // With PSH_MODELESS the call returns at once, and its result is the sheet's window rather than 1
  // or 0.
  auto sheet = reinterpret_cast<HWND>(PropertySheetW(&header));
  ASSERT_TRUE(IsWindow(sheet));
  EXPECT_EQ(SendMessageW(sheet, PSM_HWNDTOINDEX, WPARAM(page_of(sheet)), 0), 2);
  EXPECT_EQ(log, (Log{"advanced INIT", "advanced SETACTIVE"}));
  HWND advanced = page_of(sheet);
  PropSheet_Changed(sheet, advanced);
  // Apply runs the same KILLACTIVE and APPLY steps as OK but keeps the page, and it clears the
  // changed state, which disables the button again.
  qv::ui_test::click_item(sheet, ID_APPLY_NOW);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)));
  EXPECT_TRUE(page_of(sheet));
  SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
  // After OK a modeless sheet has no current page, which tells its owner to destroy it. The frame
  // itself stays until DestroyWindow, so the result has to be asked for before that call.
  EXPECT_EQ(page_of(sheet), nullptr);
  EXPECT_FALSE(IsWindow(advanced));
  EXPECT_EQ(SendMessageW(sheet, PSM_GETRESULT, 0, 0), 1);
  DestroyWindow(sheet);
  EXPECT_EQ(log, (Log{"advanced INIT", "advanced SETACTIVE", "advanced KILLACTIVE", "advanced APPLY apply",
                      "advanced KILLACTIVE", "advanced APPLY ok"}));
}

// Where the sheet put its page and its OK button, in the frame's client coordinates.
struct SheetGeometry {
  // The frame rectangle stays in screen coordinates, as only its height is compared; page and ok
  // are mapped to the client area.
  RECT page{}, ok{}, frame{};
  LRESULT rows = 0;
};
SheetGeometry geometry_of(HWND sheet) {
  SheetGeometry g;
  GetWindowRect(page_of(sheet), &g.page);
  GetWindowRect(GetDlgItem(sheet, IDOK), &g.ok);
  // A count of 2 maps the RECT as its two corner points. Client coordinates keep two sheets
  // comparable even if they open at different places on the screen.
  MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT *>(&g.page), 2);
  MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT *>(&g.ok), 2);
  GetWindowRect(sheet, &g.frame);
  g.rows = SendMessageW(PropSheet_GetTabControl(sheet), TCM_GETROWCOUNT, 0, 0);
  return g;
}

// Tabs that do not fit the page's width wrap into a second row: the page moves down by the row, the frame grows
// by as much, and the buttons stay below the page. A click on the upper row shows that page and brings its row
// next to the page, which stays where it is. Tabs that fit keep the one row and the place they had.
TEST_F(SheetFixture, TabsThatDoNotFitWrapAndTheFrameGrows) {
  // A modeless sheet can be measured straight after the call, without a dialog script.
  header.dwFlags |= PSH_MODELESS;
  HWND sheet = reinterpret_cast<HWND>(PropertySheetW(&header));
  ASSERT_TRUE(IsWindow(sheet));
  const SheetGeometry one = geometry_of(sheet);
  DestroyWindow(sheet);
  EXPECT_EQ(one.rows, 1);
  EXPECT_EQ(one.page.left, 11);  // margin and the panel's border
  EXPECT_EQ(one.page.top, 32);   // and one row of tabs

  const LPCWSTR titles[3] = {u"General Printer Settings", u"Paper Handling and Output", u"Advanced Options"};
  for (int i = 0; i < 3; ++i) {
    // PSP_USETITLE makes the tab show pszTitle in place of the template's caption; these longer
    // labels are what force the second row.
    psp[i].psp.dwFlags |= PSP_USETITLE;
    psp[i].psp.pszTitle = titles[i];
  }
  sheet = reinterpret_cast<HWND>(PropertySheetW(&header));
  ASSERT_TRUE(IsWindow(sheet));
  const SheetGeometry two = geometry_of(sheet);
  EXPECT_EQ(two.rows, 2);
  EXPECT_EQ(two.page.left, one.page.left);
  // One row of tabs is 19 pixels high, so the page's top goes from 32 to 51 while its size stays
  // the same.
  EXPECT_EQ(two.page.top, one.page.top + 19);
  EXPECT_EQ(two.page.right - two.page.left, one.page.right - one.page.left);
  EXPECT_EQ(two.page.bottom - two.page.top, one.page.bottom - one.page.top);
  EXPECT_EQ((two.frame.bottom - two.frame.top) - (one.frame.bottom - one.frame.top), 19);
  EXPECT_GT(two.ok.top, two.page.bottom);

  HWND tab = PropSheet_GetTabControl(sheet);
  RECT advanced{};
  // Page 0 is current, so its row lies next to the page and the wrapped third tab starts in the
  // row above, at 0.
  SendMessageW(tab, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&advanced));
  EXPECT_EQ(advanced.top, 0);  // the upper row
  click_tab(tab, 2);
  EXPECT_EQ(SendMessageW(sheet, PSM_HWNDTOINDEX, WPARAM(page_of(sheet)), 0), 2);
  SendMessageW(tab, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&advanced));
  EXPECT_EQ(advanced.top, 19);  // now next to the page
  EXPECT_EQ(text_of_rect(geometry_of(sheet).page), text_of_rect(two.page));
  qv::user::write_window_png(sheet, qvtest::root() / "two_rows_of_tabs.png");
  DestroyWindow(sheet);
}

TEST(PropertySheetPages, CallbacksAndBadInput) {
  std::vector<UINT> calls;
  // A lambda used as a plain function pointer cannot capture, so the callback reaches this test's
  // list through a static pointer, set anew on each run.
  static std::vector<UINT> *seen;
  seen = &calls;
  UINT refs = 0;
  PROPSHEETPAGEW psp{};
  psp.dwSize = sizeof psp;
  psp.dwFlags = PSP_USECALLBACK | PSP_USEREFPARENT | PSP_USETITLE;
  psp.hInstance = GetModuleHandleW(nullptr);
  psp.pszTemplate = MAKEINTRESOURCEW(IDD_PAGE_GENERAL);
  psp.pszTitle = u"Renamed";
  psp.pcRefParent = &refs;
  psp.pfnCallback = [](HWND, UINT msg, PROPSHEETPAGEW *) -> UINT {
    seen->push_back(msg);
    return 1;
  };
  HPROPSHEETPAGE page = CreatePropertySheetPageW(&psp);
  ASSERT_TRUE(page);
  // PSP_USEREFPARENT ties the counter to the page handle's life: creation raises it to 1 and
  // destruction brings it back to 0.
  EXPECT_EQ(refs, 1u);
  EXPECT_TRUE(DestroyPropertySheetPage(page));
  EXPECT_EQ(refs, 0u);
  // No sheet ever showed this page, so there is no PSPCB_CREATE between the two calls.
  EXPECT_EQ(calls, (std::vector<UINT>{PSPCB_ADDREF, PSPCB_RELEASE}));

  // No page template has this id, so creation has to fail with a null handle rather than put the
  // failure off until the page is shown.
  psp.pszTemplate = MAKEINTRESOURCEW(999);
  EXPECT_EQ(CreatePropertySheetPageW(&psp), nullptr);
  psp.dwSize = 8;
  EXPECT_EQ(CreatePropertySheetPageW(&psp), nullptr);
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  EXPECT_EQ(PropertySheetW(&h), -1);  // no pages
  EXPECT_EQ(PropertySheetW(nullptr), -1);
}

}  // namespace
