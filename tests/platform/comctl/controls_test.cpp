// Up-down with a buddy, trackbar and tab control, read back as a user would see them, with the notifications
// their parent hears.
#include <gtest/gtest.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "canvas.h"
#include "parent.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"

namespace {

// What the window procedure records and how it answers. Each fixture holds a fresh one, so a test
// starts with an empty log and refuses nothing.
struct Parent {
  std::vector<std::string> log;
  bool refuse = false;  // answer to UDN_DELTAPOS and TCN_SELCHANGING
};
// The window procedure is a plain function and has no access to the fixture; SetUp points this at
// the current test's Parent before the window is created.
Parent *g_parent;

// Turns notifications into short strings, so a test can compare the whole conversation in order. A
// nonzero answer to UDN_DELTAPOS or TCN_SELCHANGING forbids the change, and 0 lets it go ahead.
LRESULT CALLBACK parent_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NOTIFY) {
    auto *n = reinterpret_cast<NMHDR *>(lp);
    if (n->code == UDN_DELTAPOS) {
      auto *ud = reinterpret_cast<NMUPDOWN *>(lp);
      g_parent->log.push_back("DELTAPOS " + std::to_string(ud->iPos) + " " + std::to_string(ud->iDelta));
      return g_parent->refuse;
    }
    if (n->code == TCN_SELCHANGING) {
      g_parent->log.push_back("SELCHANGING");
      return g_parent->refuse;
    }
    if (n->code == TCN_SELCHANGE) g_parent->log.push_back("SELCHANGE");
    return 0;
  }
  if (msg == WM_HSCROLL || msg == WM_VSCROLL) {
    // Written as direction, scroll code, position: "V 4 1000" is SB_THUMBPOSITION at 1000, and
    // code 8 is the end of scrolling. The position is the high word, so only 16 bits of it arrive.
    g_parent->log.push_back(std::string(msg == WM_HSCROLL ? "H " : "V ") + std::to_string(LOWORD(wp)) + " " +
                            std::to_string(HIWORD(wp)));
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

struct CommonControlsTest : ::testing::Test {
  Parent parent;
  HWND window = nullptr;
  void SetUp() override {
    g_parent = &parent;
    // This one flag registers the up-down, trackbar, tab and progress classes that the tests
    // create.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&icc));
    // Shown: the tests act on its controls as a user would.
    window = make_parent(u"QvControlsParent", parent_proc, 400, 300, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ASSERT_TRUE(window);
  }
  void TearDown() override { DestroyWindow(window); }
  // Creates a visible control in the parent. For a child window the menu argument carries the
  // control's id. Creation order matters to callers, since an up-down with UDS_AUTOBUDDY picks the
  // window made just before it.
  HWND child(LPCWSTR cls, DWORD style, int x, int y, int w, int h, int id) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, x, y, w, h, window,
                           reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
  }
};

// A full click in the control's own client coordinates. The messages are sent, not posted, so the
// control and its parent have finished with them on return and the log can be read at once.
void click_at(HWND h, int x, int y) {
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

TEST_F(CommonControlsTest, UpDownStepsItsBuddyAndTheParentMayRefuse) {
  HWND edit = child(u"Edit", ES_NUMBER, 10, 10, 60, 20, 1);
  // Has to follow the edit, because UDS_AUTOBUDDY takes the previous window in the z-order. The
  // position and height given here are overridden by the alignment to the buddy.
  HWND ud = child(UPDOWN_CLASSW, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 0, 16, 10, 2);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(ud, UDM_GETBUDDY, 0, 0)), edit);
  RECT r;
  GetWindowRect(ud, &r);
  // Treats the rectangle as two points and takes it from screen to parent coordinates; the edit
  // spans 10 to 70 there.
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&r), 2);
  EXPECT_EQ(r.left, 70);   // at the buddy's right edge, as tall as it
  EXPECT_EQ(r.bottom - r.top, 20);

  SendMessageW(ud, UDM_SETRANGE32, 0, 2000);
  // Setting the position by message tells the parent nothing: the log compared at the end begins
  // with the first click.
  SendMessageW(ud, UDM_SETPOS32, 0, 999);
  EXPECT_EQ(qv::ui_test::text(edit), u"999");
  click_at(ud, 8, 2);  // the up arrow
  EXPECT_EQ(qv::ui_test::text(edit), u"1,000");
  parent.refuse = true;
  // In the lower half of a control 20 pixels high, so this is the down arrow.
  click_at(ud, 8, 18);
  EXPECT_EQ(qv::ui_test::text(edit), u"1,000");
  parent.refuse = false;

  qv::ui_test::type_text(edit, u"5");  // the user's own number is where the next step starts
  click_at(ud, 8, 18);
  EXPECT_EQ(qv::ui_test::text(edit), u"4");
  // Starts as TRUE, so the control must write FALSE to report that the buddy's text was a valid
  // number.
  BOOL bad = TRUE;
  EXPECT_EQ(SendMessageW(ud, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&bad)), 4);
  EXPECT_FALSE(bad);
  SendMessageW(ud, UDM_SETPOS32, 0, 5000);  // out of range: clamped
  EXPECT_EQ(qv::ui_test::text(edit), u"2,000");
  SendMessageW(ud, UDM_SETBASE, 16, 0);
  // 2000 in hexadecimal, filled up to four digits.
  EXPECT_EQ(qv::ui_test::text(edit), u"0x07D0");
  int lo = -1, hi = -1;
  SendMessageW(ud, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 2000);
  // An accepted step logs the proposal, then the new position with codes 4 and 8. The refused one
  // leaves only "DELTAPOS 1000 -1". The step after typing starts from 5, not from the earlier
  // 1000.
  EXPECT_EQ(parent.log, (std::vector<std::string>{"DELTAPOS 999 1", "V 4 1000", "V 8 1000", "DELTAPOS 1000 -1",
                                                  "DELTAPOS 5 -1", "V 4 4", "V 8 4"}));
}

TEST_F(CommonControlsTest, TrackbarMovesByLineAndPageAndShowsItsThumb) {
  HWND tb = child(TRACKBAR_CLASSW, TBS_HORZ, 0, 40, 216, 30, 3);
  SendMessageW(tb, TBM_SETRANGE, TRUE, MAKELONG(0, 10));
  SendMessageW(tb, TBM_SETPAGESIZE, 0, 3);
  SendMessageW(tb, TBM_SETLINESIZE, 0, 2);
  SendMessageW(tb, TBM_SETPOS, TRUE, 5);
  RECT t;
  SendMessageW(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&t));
  // Position 5 of 0 to 10 sits at 216 / 2 = 108. Position 10 is at 208 below, so one position is
  // 20 pixels and position 0 lies at 8.
  EXPECT_EQ((t.left + t.right) / 2, 108);  // the channel's middle
  struct Step {
    UINT vk;
    int pos;
  };
  // Each key starts where the last one ended: 5 + 2 = 7, a page of 3 gives 10, a further line
  // stays at the limit, and a page back gives 7.
  const Step steps[] = {{VK_RIGHT, 7}, {VK_NEXT, 10}, {VK_RIGHT, 10}, {VK_PRIOR, 7}, {VK_HOME, 0}, {VK_END, 10}};
  for (const Step &s : steps) {
    SendMessageW(tb, WM_KEYDOWN, s.vk, 0);
    EXPECT_EQ(SendMessageW(tb, TBM_GETPOS, 0, 0), s.pos) << "key " << s.vk;
  }
  SendMessageW(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&t));
  EXPECT_EQ((t.left + t.right) / 2, 208);
  click_at(tb, 20, 15);  // left of the thumb: a page down the range
  EXPECT_EQ(SendMessageW(tb, TBM_GETPOS, 0, 0), 7);
  // The first key, VK_RIGHT, sends code 1 with the new position and then code 8, which ends the
  // movement.
  EXPECT_EQ(parent.log.front(), "H 1 7");
  EXPECT_EQ(parent.log[1], "H 8 7");
  EXPECT_EQ(parent.log.back(), "H 8 7");
}

TEST_F(CommonControlsTest, TabClicksAskTheParentFirst) {
  HWND tab = child(WC_TABCONTROLW, 0, 0, 80, 300, 100, 4);
  for (LPCWSTR label : {u"General", u"Paper", u"Advanced"}) {
    TCITEMW it{};
    it.mask = TCIF_TEXT;
    it.pszText = const_cast<LPWSTR>(label);
    // Using the current count as the index appends the tab. The first one inserted becomes the
    // selection without any notification.
    SendMessageW(tab, TCM_INSERTITEMW, SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), reinterpret_cast<LPARAM>(&it));
  }
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 0);
  RECT r;
  SendMessageW(tab, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
  // The same click is made twice. The refused one logs SELCHANGING alone, and only the accepted
  // one goes on to SELCHANGE.
  parent.refuse = true;
  click_at(tab, r.left + 2, r.top + 2);
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 0);
  parent.refuse = false;
  click_at(tab, r.left + 2, r.top + 2);
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(parent.log, (std::vector<std::string>{"SELCHANGING", "SELCHANGING", "SELCHANGE"}));
  // Removing a tab in front of the selected one moves the selection's index from 2 to 1.
  SendMessageW(tab, TCM_DELETEITEM, 0, 0);
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 1);  // still "Advanced"
  RECT display{0, 0, 300, 100};
  SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
  EXPECT_GT(display.top, 0);
}

// Tabs 54, 42, 60, 54, 42 and 54 pixels wide (six pixels a character and twelve of padding).
HWND tabs_with_six_labels(CommonControlsTest &t, DWORD style, int width) {
  HWND tab = t.child(WC_TABCONTROLW, style, 0, 0, width, 150, 5);
  int at = 0;
  for (LPCWSTR label : {u"General", u"Paper", u"Advanced", u"Quality", u"Other", u"Version"}) {
    TCITEMW it{};
    it.mask = TCIF_TEXT;
    it.pszText = const_cast<LPWSTR>(label);
    SendMessageW(tab, TCM_INSERTITEMW, at++, reinterpret_cast<LPARAM>(&it));
  }
  return tab;
}

// In item order, not in order of place: with several rows a later tab can stand higher than an
// earlier one.
std::vector<RECT> tab_rects(HWND tab) {
  std::vector<RECT> out(size_t(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0)));
  for (size_t i = 0; i < out.size(); ++i) SendMessageW(tab, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&out[i]));
  return out;
}

// Lets a whole layout be compared, and printed on failure, as one string. A rectangle from 2,0 to
// 56,21 becomes "2,0-56,21 "; the closing space is part of it, so expected strings need it too.
std::string text_of(const std::vector<RECT> &rects) {
  std::string out;
  for (const RECT &r : rects)
    out += std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + " ";
  return out;
}

// Where the page area begins for a control of this width; 150 is the height that
// tabs_with_six_labels uses.
int display_top(HWND tab, int width) {
  RECT r{0, 0, width, 150};
  SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
  return r.top;
}

// A multi-line tab control wraps what does not fit into further rows and stretches each row to the width
// (unless ragged); the page area starts below the last row. What fits stays one row, placed as without the style.
TEST_F(CommonControlsTest, MultiLineTabsWrapIntoRowsAndThePanelSitsBelowThem) {
  // The tabs follow one another from x = 2: 2 + 54 = 56, 56 + 42 = 98, and so on to 308. Without
  // TCS_MULTILINE they run past a width of 200 and stay in one row.
  const std::string one_row = "2,0-56,21 56,0-98,21 98,0-158,21 158,0-212,21 212,0-254,21 254,0-308,21 ";
  struct Case {
    const char *name;
    DWORD style;
    int width;
    LRESULT rows;
    std::string rects;
    int top;  // of the display rectangle
  } cases[] = {
      {"single line", 0, 200, 1, one_row, 25},
      {"multi-line, all fit", TCS_MULTILINE, 400, 1, one_row, 25},
      {"multi-line, two rows", TCS_MULTILINE, 200, 2,
       "2,19-69,40 69,19-124,40 124,19-198,40 2,0-71,21 71,0-128,21 128,0-198,21 ", 44},
      {"ragged right", TCS_MULTILINE | TCS_RAGGEDRIGHT, 200, 2,
       "2,19-56,40 56,19-98,40 98,19-158,40 2,0-56,21 56,0-98,21 98,0-152,21 ", 44},
      {"three rows", TCS_MULTILINE | TCS_RAGGEDRIGHT, 120, 3,
       "2,38-56,59 56,38-98,59 2,19-62,40 62,19-116,40 2,0-44,21 44,0-98,21 ", 63},
  };
  for (const Case &c : cases) {
    HWND tab = tabs_with_six_labels(*this, c.style, c.width);
    EXPECT_EQ(SendMessageW(tab, TCM_GETROWCOUNT, 0, 0), c.rows) << c.name;
    // At width 200 the first three tabs take 54 + 42 + 60 = 156 of the 196 pixels from 2 to 198.
    // The other 40 are shared out as 13, 13 and 14, giving the edges 69, 124 and 198. The row with
    // the selected first tab is the lowest.
    EXPECT_EQ(text_of(tab_rects(tab)), c.rects) << c.name;
    // Each further row adds 19 pixels, although tabs are 21 high, because rows overlap by 2: 25,
    // 44, 63.
    EXPECT_EQ(display_top(tab, c.width), c.top) << c.name;
    // Window rectangle from display rectangle and back: the rows are those of the window's width.
    RECT r{0, 0, c.width - 8, 100};
    // TRUE goes from display to window rectangle. It adds 4 pixels on each side, which is why the
    // input is 8 narrower than the control.
    SendMessageW(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.top, -c.top) << c.name;
    EXPECT_EQ(r.right - r.left, c.width) << c.name;
    SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(text_of({r}), text_of({RECT{0, 0, c.width - 8, 100}})) << c.name;
    DestroyWindow(tab);
  }
}

// Choosing a tab of another row brings that row next to the panel; the other rows keep their turn. Clicks and
// TCM_HITTEST find the tab where it now stands.
TEST_F(CommonControlsTest, TheSelectedTabsRowMovesNextToThePanel) {
  HWND tab = tabs_with_six_labels(*this, TCS_MULTILINE | TCS_RAGGEDRIGHT, 120);
  // At width 120 the rows hold two tabs each, and the middle one spans 19 to 40, with "Quality"
  // from 62 to 116.
  click_at(tab, 70, 25);  // "Quality", in the middle row
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 3);
  // Counted upwards from the panel, the rows were 0, 1, 2 and are now 1, 2, 0: they rotate instead
  // of two of them changing places.
  EXPECT_EQ(text_of(tab_rects(tab)), "2,0-56,21 56,0-98,21 2,38-62,59 62,38-116,59 2,19-44,40 44,19-98,40 ");
  EXPECT_EQ(display_top(tab, 120), 63);  // the page area does not move
  TCHITTESTINFO ht{{50, 10}, 0};
  EXPECT_EQ(SendMessageW(tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)), 0);  // "General", now on top
  EXPECT_EQ(ht.flags, UINT(TCHT_ONITEM));
  // To the right of "Paper", which ends the top row at 98.
  ht.pt = {110, 10};
  EXPECT_EQ(SendMessageW(tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)), -1);
  EXPECT_EQ(ht.flags, UINT(TCHT_NOWHERE));
  // Selecting by message moves the rows as a click does but does not ask or tell the parent, so
  // the log holds only the two clicks.
  SendMessageW(tab, TCM_SETCURSEL, 5, 0);  // "Version", the last row
  EXPECT_EQ(text_of(tab_rects(tab)), "2,19-56,40 56,19-98,40 2,0-62,21 62,0-116,21 2,38-44,59 44,38-98,59 ");
  // "Other" shares the lowest row with the selected "Version", at 2 to 44.
  click_at(tab, 20, 45);
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 4);
  EXPECT_EQ(parent.log, (std::vector<std::string>{"SELCHANGING", "SELCHANGE", "SELCHANGING", "SELCHANGE"}));
}

TEST_F(CommonControlsTest, UpDownArrowKeysOnTheBuddyAndAcceleration) {
  HWND edit = child(u"Edit", 0, 10, 10, 60, 20, 1);
  HWND ud = child(UPDOWN_CLASSW, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ARROWKEYS, 0, 0, 16, 20, 2);
  SendMessageW(ud, UDM_SETRANGE32, 0, 100);
  SendMessageW(ud, UDM_SETPOS32, 0, 10);
  // Sent to the edit, not to the up-down: with UDS_ARROWKEYS the up-down handles its buddy's arrow
  // keys.
  SendMessageW(edit, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(qv::ui_test::text(edit), u"11");
  SendMessageW(edit, WM_KEYDOWN, VK_DOWN, 0);
  SendMessageW(edit, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(qv::ui_test::text(edit), u"9");
  // This answer keeps a dialog from using the arrows to move the focus.
  EXPECT_TRUE(SendMessageW(edit, WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS);

  // Steps of 5 from the start and of 10 once an arrow has been held for a second.
  UDACCEL accel[] = {{0, 5}, {1, 10}};
  EXPECT_TRUE(SendMessageW(ud, UDM_SETACCEL, 2, reinterpret_cast<LPARAM>(accel)));
  UDACCEL back[3] = {};
  // There is room for three entries, but the count returned is the two that were set.
  EXPECT_EQ(SendMessageW(ud, UDM_GETACCEL, 3, reinterpret_cast<LPARAM>(back)), 2);
  EXPECT_EQ(back[1].nSec, 1u);
  EXPECT_EQ(back[1].nInc, 10u);
  click_at(ud, 8, 2);  // a click steps by the first increment
  EXPECT_EQ(qv::ui_test::text(edit), u"14");
  EXPECT_EQ(parent.log.back(), "V 8 14");
  // An empty acceleration table is refused.
  EXPECT_FALSE(SendMessageW(ud, UDM_SETACCEL, 0, reinterpret_cast<LPARAM>(accel)));

  DestroyWindow(ud);  // the buddy gets its own procedure back
  SendMessageW(edit, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(qv::ui_test::text(edit), u"14");

  HWND plain_edit = child(u"Edit", 0, 10, 40, 60, 20, 5);
  // Takes the edit made just before it as its buddy. That edit was created empty, so the "0"
  // expected below is the up-down's own starting position.
  child(UPDOWN_CLASSW, UDS_AUTOBUDDY | UDS_SETBUDDYINT, 0, 40, 16, 20, 6);
  SendMessageW(plain_edit, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(qv::ui_test::text(plain_edit), u"0");  // without UDS_ARROWKEYS the buddy's keys are its own
}

TEST_F(CommonControlsTest, ProgressBarStepsWrapsAndShowsItsShare) {
  HWND pb = child(PROGRESS_CLASSW, 0, 0, 0, 200, 20, 8);
  // Returns the previous range with both limits packed together, here the default of 0 to 100.
  EXPECT_EQ(SendMessageW(pb, PBM_SETRANGE32, 0, 50), MAKELONG(0, 100));
  PBRANGE range{};
  EXPECT_EQ(SendMessageW(pb, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range)), 0);
  EXPECT_EQ(range.iHigh, 50);
  // The answer is the previous step, 10 by default.
  EXPECT_EQ(SendMessageW(pb, PBM_SETSTEP, 20, 0), 10);
  // Each row continues from the one before. With a range of 0 to 50, the third step reaches 40 +
  // 20 = 60 and comes round to 60 - 50 = 10.
  struct Step {
    UINT msg;
    WPARAM wp;
    LRESULT returned;  // the old position
    int pos;
  } steps[] = {
      {PBM_STEPIT, 0, 0, 20}, {PBM_STEPIT, 0, 20, 40}, {PBM_STEPIT, 0, 40, 10},  // past the end: starts over
      {PBM_SETPOS, 80, 10, 50},                                                  // clamped
      {PBM_DELTAPOS, WPARAM(-25), 50, 25},
  };
  for (const Step &s : steps) {
    EXPECT_EQ(SendMessageW(pb, s.msg, s.wp, 0), s.returned) << s.msg;
    EXPECT_EQ(SendMessageW(pb, PBM_GETPOS, 0, 0), s.pos) << s.msg;
  }
  SendMessageW(pb, PBM_SETBARCOLOR, 0, RGB(0, 0, 255));
  SendMessageW(pb, PBM_SETBKCOLOR, 0, RGB(255, 255, 255));
  // Filled with black, which is neither of the bar's colours, so both pixels checked below must
  // have been painted by the control.
  Canvas canvas(200, 20, RGB(0, 0, 0));
  canvas.print(pb);
  // Position 25 of 50 fills 100 of the 200 pixels, columns 0 to 99.
  EXPECT_EQ(canvas.at(99, 10), RGB(0, 0, 255));  // half the range: half the bar
  EXPECT_EQ(canvas.at(100, 10), RGB(255, 255, 255));
  EXPECT_EQ(SendMessageW(pb, PBM_SETSTATE, PBST_ERROR, 0), PBST_NORMAL);
  EXPECT_EQ(SendMessageW(pb, PBM_GETSTATE, 0, 0), PBST_ERROR);
}

}  // namespace

namespace {

TEST(ThemesAndActivation, RecordedAndCookiesComeBackInOrder) {
  HWND w = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(IsThemeDialogTextureEnabled(w));
  EXPECT_EQ(EnableThemeDialogTexture(w, ETDT_ENABLETAB), 0);
  EXPECT_TRUE(IsThemeDialogTextureEnabled(w));
  EXPECT_NE(EnableThemeDialogTexture(nullptr, ETDT_ENABLETAB), 0);
  DestroyWindow(w);
  SetThemeAppProperties(STAP_ALLOW_NONCLIENT);
  EXPECT_EQ(GetThemeAppProperties(), DWORD(STAP_ALLOW_NONCLIENT));

  ACTCTXW ac{};
  ac.cbSize = sizeof ac;
  ac.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
  ac.lpResourceName = MAKEINTRESOURCEW(2);
  HANDLE ctx = CreateActCtxW(&ac);
  ASSERT_NE(ctx, INVALID_HANDLE_VALUE);
  // One context is activated twice, and each activation has its own cookie. They form a stack, so
  // the inner cookie must be given back before the outer one.
  ULONG_PTR outer = 0, inner = 0;
  ASSERT_TRUE(ActivateActCtx(ctx, &outer));
  ASSERT_TRUE(ActivateActCtx(ctx, &inner));
  EXPECT_NE(outer, inner);
  EXPECT_FALSE(DeactivateActCtx(0, outer));  // the inner one is still active
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SXS_EARLY_DEACTIVATION));
  EXPECT_TRUE(DeactivateActCtx(0, inner));
  HANDLE cur = nullptr;
  EXPECT_TRUE(GetCurrentActCtx(&cur));
  EXPECT_EQ(cur, ctx);
  // GetCurrentActCtx added a reference of its own, which is released here apart from the one
  // CreateActCtxW gave.
  ReleaseActCtx(cur);
  EXPECT_TRUE(DeactivateActCtx(0, outer));
  // The cookie was used up by the call above, so a second use is invalid, which is a different
  // error from giving it back too early.
  EXPECT_FALSE(DeactivateActCtx(0, outer));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SXS_INVALID_DEACTIVATION));
  ReleaseActCtx(ctx);
}

}  // namespace

namespace {
// The colours of one row of a window as the user sees it.
std::vector<COLORREF> CapturedRow(HWND window, int y) {
  HBITMAP shot = qv::user::capture_window(window);
  BITMAP size{};
  GetObjectW(shot, sizeof size, &size);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, shot);
  std::vector<COLORREF> row;
  for (int x = 0; x < size.bmWidth; ++x) row.push_back(GetPixel(dc, x, y));
  // The bitmap must leave the DC before it is deleted, since GDI does not delete one that is still
  // selected.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(shot);
  return row;
}
}  // namespace

// The channel runs across, the thumb's edges stand out of the face where the position puts it.
TEST_F(CommonControlsTest, TrackbarPaintsItsChannelAndThumb) {
  HWND tb = child(TRACKBAR_CLASSW, TBS_HORZ | TBS_AUTOTICKS, 0, 40, 216, 30, 3);
  SendMessageW(tb, TBM_SETRANGE, TRUE, MAKELONG(0, 10));
  SendMessageW(tb, TBM_SETPOS, TRUE, 2);
  RECT t;
  SendMessageW(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&t));
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // Row 13 crosses the channel, row 7 passes above it but through the thumb, and row 28 meets the
  // ticks. Column 150 is far to the right of the thumb at position 2.
  const std::vector<COLORREF> channel = CapturedRow(tb, 13);
  ASSERT_EQ(channel.size(), 216u);
  EXPECT_EQ(channel[2], face);
  EXPECT_NE(channel[150], face);  // the sunken channel
  const std::vector<COLORREF> above = CapturedRow(tb, 7);
  EXPECT_NE(above[t.left], face);  // the thumb's raised left edge
  EXPECT_EQ(above[150], face);
  const std::vector<COLORREF> ticks = CapturedRow(tb, 28);
  // The tick of position 0 stands at 8 and the next 20 pixels on, so column 12 lies between them.
  EXPECT_NE(ticks[8], face);
  EXPECT_EQ(ticks[12], face);
}
