// Tooltips as pages use them: one tool per tab of a tab control, tools on rectangles or whole windows shown by
// relayed or subclassed mouse moves, callback texts and tracking tips. A shown tip is a visible window whose
// text is what the user reads.
#include <gtest/gtest.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "parent.h"
#include "qv/ui_test.h"

namespace {

// Drives one tooltip control through its messages and checks whether it is visible, what it says
// and where it sits, together with the notifications its owner window receives. SetUp points
// g_owner at the fixture's Owner, and owner_proc then logs text requests, shows and pops there and
// supplies the callback text. Tests register tools with add, then either relay a made-up mouse
// move with move or send the mouse message to a window that passes it on itself. Visibility and
// text are read back from the tip right after each step.
struct Owner {
  std::vector<std::string> log;
  std::u16string answer = u"from the owner";
  bool keep = false;  // answer with TTF_DI_SETITEM: the tool keeps the text
};
Owner *g_owner;

LRESULT CALLBACK owner_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NOTIFY) {
    auto *n = reinterpret_cast<NMHDR *>(lp);
    if (n->code == TTN_GETDISPINFOW) {
      auto *d = reinterpret_cast<NMTTDISPINFOW *>(lp);
      g_owner->log.push_back("text " + std::to_string(n->idFrom));
      // The control gets a pointer into the owner's string, not a copy, so answer must stay alive
      // and unchanged while the request is being served.
      d->lpszText = g_owner->answer.data();
      if (g_owner->keep) d->uFlags |= TTF_DI_SETITEM;
    }
    if (n->code == TTN_SHOW) g_owner->log.push_back("show " + std::to_string(n->idFrom));
    if (n->code == TTN_POP) g_owner->log.push_back("pop " + std::to_string(n->idFrom));
    // Zero in reply to TTN_SHOW leaves the tip where the control placed it; a nonzero reply would
    // claim that the owner had positioned it.
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

struct TooltipTest : ::testing::Test {
  Owner owner;
  HWND window = nullptr;
  HWND tip = nullptr;
  void SetUp() override {
    // This must come before any window is created, since owner_proc uses g_owner without a null
    // check.
    g_owner = &owner;
    InitCommonControls();
    window = make_parent(u"QvTipOwner", owner_proc, 400, 300, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, window, nullptr,
                          nullptr, nullptr);
    ASSERT_TRUE(tip);
    // With no initial delay the tip appears while the mouse message is handled, so tests can check
    // it at once; the 30 second limit keeps it from expiring in mid-test.
    SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 0);
    SendMessageW(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 30000);
  }
  void TearDown() override {
    // The tip is owned by window, so destroying window first would destroy the tip too and leave a
    // stale handle here.
    DestroyWindow(tip);
    DestroyWindow(window);
  }
  // The rectangle is in the client coordinates of hwnd. The ASSERT leaves only this helper, so the
  // calling test runs on after a failed add.
  void add(HWND hwnd, UINT_PTR id, RECT rect, LPCWSTR text, UINT flags = 0) {
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = flags;
    ti.hwnd = hwnd;
    ti.uId = id;
    ti.rect = rect;
    ti.lpszText = const_cast<LPWSTR>(text);
    ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  }
  void move(HWND over, int x, int y) {
    MSG m{over, WM_MOUSEMOVE, 0, MAKELPARAM(x, y), 0, {}};
    SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
  }
  bool shown() { return IsWindowVisible(tip); }
};

TEST_F(TooltipTest, TabsGetOneTipEachAndTheTextReadsAsShown) {
  HWND tab = CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, window, nullptr,
                             nullptr, nullptr);
  for (LPCWSTR label : {u"Basics", u"Layout"}) {
    TCITEMW it{};
    it.mask = TCIF_TEXT;
    it.pszText = const_cast<LPWSTR>(label);
    // Index 9 lies past the end each time, so the labels are appended in order: Basics is tab 0,
    // Layout tab 1.
    SendMessageW(tab, TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&it));
  }
  EXPECT_FALSE(SendMessageW(tab, TCM_GETTOOLTIPS, 0, 0));
  // The message returns the previous width, where -1 means no limit. Setting one is what lets the
  // line break in the second tab's text take effect.
  EXPECT_EQ(SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 1024), -1);
  SendMessageW(tab, TCM_SETTOOLTIPS, reinterpret_cast<WPARAM>(tip), 0);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(tab, TCM_GETTOOLTIPS, 0, 0)), tip);
  RECT r0, r1;
  SendMessageW(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r0));
  SendMessageW(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r1));
  add(tab, 0, r0, u"Paper and copies");
  add(tab, 1, r1, u"Pages per sheet\r\nand binding");
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 2);

  SendMessageW(tab, WM_MOUSEMOVE, 0, MAKELPARAM(r1.left + 3, r1.top + 3));  // the tab relays its mouse
  ASSERT_TRUE(shown());
  EXPECT_EQ(qv::ui_test::text(tip), u"Pages per sheet\r\nand binding");  // two lines with a maximum width
  RECT at;
  GetWindowRect(tip, &at);
  POINT screen{r1.left + 3, r1.top + 3};
  ClientToScreen(tab, &screen);
  EXPECT_EQ(at.left, screen.x);
  EXPECT_GT(at.top, screen.y);  // below the pointer
  TTTOOLINFOW cur{};
  cur.cbSize = sizeof cur;
  EXPECT_TRUE(SendMessageW(tip, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&cur)));
  EXPECT_EQ(cur.uId, 1u);

  SendMessageW(tab, WM_MOUSEMOVE, 0, MAKELPARAM(r0.left + 3, r0.top + 3));
  EXPECT_EQ(qv::ui_test::text(tip), u"Paper and copies");
  SendMessageW(tab, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r0.left + 3, r0.top + 3));
  EXPECT_FALSE(shown());  // a click puts the tip away
  // Going from tab 1 to tab 0 pops the old tool before the new one shows. Both texts are fixed, so
  // no text request is logged.
  EXPECT_EQ(owner.log, (std::vector<std::string>{"show 1", "pop 1", "show 0", "pop 0"}));
  DestroyWindow(tab);
}

TEST_F(TooltipTest, CallbackTextsUpdatesAndDeletion) {
  SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 1024);
  add(window, 5, RECT{0, 0, 50, 50}, LPSTR_TEXTCALLBACKW);
  add(window, 6, RECT{50, 0, 100, 50}, u"fixed");
  move(window, 10, 10);
  EXPECT_EQ(qv::ui_test::text(tip), u"from the owner");
  EXPECT_EQ(owner.log.front(), "text 5");

  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = window;
  ti.uId = 5;
  // This replaces the callback with a stored text, which TTM_GETTEXTW then reads back into buf.
  ti.lpszText = const_cast<LPWSTR>(u"changed while shown");
  SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(qv::ui_test::text(tip), u"changed while shown");
  WCHAR buf[80] = {};
  ti.lpszText = buf;
  SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(std::u16string(buf), u"changed while shown");

  move(window, 60, 10);
  EXPECT_EQ(qv::ui_test::text(tip), u"fixed");
  move(window, 200, 200);  // off every tool
  EXPECT_FALSE(shown());
  // A tool is identified by hwnd and uId alone, so the structure used for tool 5 can be reused to
  // delete tool 6.
  ti.uId = 6;
  SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  move(window, 60, 10);
  EXPECT_FALSE(shown());

  owner.keep = true;
  add(window, 7, RECT{100, 0, 150, 50}, LPSTR_TEXTCALLBACKW);
  move(window, 110, 10);
  // The new answer would reach the tip only if the owner were asked a second time.
  owner.answer = u"asked again";
  move(window, 200, 200);
  move(window, 110, 10);
  EXPECT_EQ(qv::ui_test::text(tip), u"from the owner");  // kept: the owner is not asked twice
  EXPECT_EQ(std::count(owner.log.begin(), owner.log.end(), "text 7"), 1);

  SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
  // Tool 5 still covers this point, so only the deactivation can account for the hidden tip.
  move(window, 10, 10);
  EXPECT_FALSE(shown());  // an inactive tooltip shows nothing
}

TEST_F(TooltipTest, TrackingTipsGoWhereTheyAreTold) {
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  ti.hwnd = window;
  ti.uId = 1;
  ti.lpszText = const_cast<LPWSTR>(u"tracked");
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  // These are screen coordinates, and TTF_ABSOLUTE puts the tip's corner exactly there.
  SendMessageW(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(150, 160));
  move(window, 5, 5);
  EXPECT_FALSE(shown());  // tracking tools ignore the mouse
  SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
  ASSERT_TRUE(shown());
  RECT r;
  GetWindowRect(tip, &r);
  EXPECT_EQ(r.left, 150);
  EXPECT_EQ(r.top, 160);
  SendMessageW(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(20, 30));
  GetWindowRect(tip, &r);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(qv::ui_test::text(tip), u"tracked");
  SendMessageW(tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
  EXPECT_FALSE(shown());
}

TEST_F(TooltipTest, SubclassedWindowsAndTheInitialDelay) {
  HWND icon = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, window, nullptr, nullptr,
                              nullptr);
  // With TTF_IDISHWND the id is the window handle itself and the tool covers that whole window, so
  // the empty rectangle does not matter.
  add(window, reinterpret_cast<UINT_PTR>(icon), RECT{}, u"stop icon", TTF_IDISHWND | TTF_SUBCLASS);
  SendMessageW(icon, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));  // the window relays by itself
  EXPECT_TRUE(shown());
  EXPECT_EQ(qv::ui_test::text(tip), u"stop icon");
  SendMessageW(icon, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  EXPECT_FALSE(shown());

  SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 20);
  EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 20);
  SendMessageW(icon, WM_MOUSEMOVE, 0, MAKELPARAM(4, 4));
  EXPECT_FALSE(shown());  // not before the delay
  // The delay runs on a timer whose message must be dispatched before the tip can appear. The loop
  // stops once it shows and gives up after 100 waits of 10 ms, about a second.
  for (int i = 0; i < 100 && !shown(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    qv::ui_test::run_pending();
  }
  EXPECT_TRUE(shown());
  DestroyWindow(icon);
}

}  // namespace
