// Windows and messages: creation and destruction order, subclassing, cross-thread SendMessage, timers,
// broadcasts, geometry and z-order, message boxes, device notifications.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <tuple>
#include <string>
#include <thread>
#include <vector>

#include "qv/devices.h"
#include "qv/ui_test.h"

namespace {

// Points at the running fixture's log, or is null when nothing should be recorded. A window
// procedure has no fixture pointer, so this global is how messages get from logging_proc to the
// test body.
std::vector<std::pair<HWND, UINT>> *g_log = nullptr;

// The message is logged before it is handled, so the log holds order of entry: a message sent from
// inside DefWindowProcW stands after the one that caused it. The doubled WM_APP reply lets tests
// tell a real answer (1 gives 2) from the 0 of a failed send.
LRESULT CALLBACK logging_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (g_log) g_log->push_back({h, msg});
  if (msg == WM_APP) return LRESULT(wp * 2);
  return DefWindowProcW(h, msg, wp, lp);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::ui_test::reset();
    // Script errors are collected as text, so a test can require that there were none or check
    // their wording. The lambda holds the fixture's address and must not be called after the
    // fixture is gone.
    qv::ui_test::on_failure([this](const std::string &m) { failures.push_back(m); });
    qv::ui_test::set_time_limit(std::chrono::milliseconds(2000));
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = logging_proc;
    wc.lpszClassName = u"QvLogging";
    RegisterClassExW(&wc);
    g_log = &log;
  }
  void TearDown() override {
    // Order matters here. The log is detached first so that destruction messages are not recorded,
    // then the windows go, and the class goes last because Windows refuses to unregister a class
    // that still has windows.
    g_log = nullptr;
    for (HWND h : made) DestroyWindow(h);
    UnregisterClassW(u"QvLogging", nullptr);
    qv::ui_test::reset();
  }
  // For a child, the menu argument of CreateWindowExW carries the control id. For a top-level
  // window the same argument is a menu handle, so id must stay 0 when parent is null.
  HWND make(DWORD style, HWND parent = nullptr, int id = 0, int x = 10, int y = 10, int cx = 200, int cy = 100) {
    HWND h = CreateWindowExW(0, u"QvLogging", u"w", style, x, y, cx, cy, parent,
                             reinterpret_cast<HMENU>(intptr_t(id)), nullptr, nullptr);
    // Only parentless windows are listed for TearDown. DestroyWindow takes the children along with
    // their parent, so listing them too would destroy the same handle twice.
    if (!parent) made.push_back(h);
    return h;
  }
  // Keeps the order of arrival and drops nothing, so comparing the result with a list also proves
  // that no other message came.
  std::vector<UINT> messages_of(HWND h) const {
    std::vector<UINT> out;
    for (auto &[w, m] : log)
      if (w == h) out.push_back(m);
    return out;
  }
  std::vector<std::pair<HWND, UINT>> log;
  std::vector<HWND> made;
  std::vector<std::string> failures;
};

TEST_F(WindowTest, CreationAndDestructionMessagesInWindowsOrder) {
  HWND top = make(WS_OVERLAPPEDWINDOW);
  // The window has no WS_VISIBLE, so the list ends at WM_MOVE. The child below is created visible
  // and therefore also gets WM_SHOWWINDOW and the two position messages.
  EXPECT_EQ(messages_of(top),
            (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
  log.clear();
  HWND child = make(WS_CHILD | WS_VISIBLE, top, 5);
  EXPECT_EQ(messages_of(child),
            (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW,
                               WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
  EXPECT_EQ(messages_of(top), std::vector<UINT>{WM_PARENTNOTIFY});
  log.clear();
  DestroyWindow(top);
  // The window is already gone, so its handle is removed before TearDown would destroy it again.
  made.clear();
  // WM_DESTROY parent first, WM_NCDESTROY children first.
  std::vector<std::pair<HWND, UINT>> order;
  for (auto &e : log)
    if (e.second == WM_DESTROY || e.second == WM_NCDESTROY) order.push_back(e);
  EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{
                       {top, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}}));
  EXPECT_FALSE(IsWindow(child));
  // The error is cleared first so that the later check proves SendMessageW set it. A live window
  // would have answered 2 here.
  SetLastError(0);
  EXPECT_EQ(SendMessageW(child, WM_APP, 1, 0), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowTest, ChildWithoutParentAndUnknownClassFail) {
  EXPECT_EQ(CreateWindowExW(0, u"QvLogging", u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_DOES_NOT_EXIST));
}

// The procedure that digits_only replaces. A window procedure gets no context argument, so it is
// kept in a global, which serves one subclassed control at a time.
WNDPROC g_original = nullptr;
LRESULT CALLBACK digits_only(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Returning 0 swallows the character. Backspace also arrives as WM_CHAR and must pass, or typed
  // digits could not be deleted. Other messages go through, so text set by WM_SETTEXT is not
  // filtered.
  if (msg == WM_CHAR && (wp < '0' || wp > '9') && wp != VK_BACK) return 0;
  // The old procedure is called through CallWindowProcW because the value SetWindowLongPtrW
  // returns may be a special handle and not a callable address.
  return CallWindowProcW(g_original, h, msg, wp, lp);
}

TEST_F(WindowTest, SubclassingAnEditFiltersTyping) {
  HWND top = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, top,
                              reinterpret_cast<HMENU>(1), nullptr, nullptr);
  g_original = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(digits_only)));
  ASSERT_NE(g_original, nullptr);
  EXPECT_EQ(GetWindowLongPtrW(edit, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(digits_only));
  qv::ui_test::type_text(edit, u"1a2b3");
  EXPECT_EQ(qv::ui_test::text(edit), u"123");
  // With the original procedure back, the letter gets through. The expected text is "x" and not
  // "123x", so the test relies on type_text replacing what the edit held.
  SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_original));
  qv::ui_test::type_text(edit, u"x");
  EXPECT_EQ(qv::ui_test::text(edit), u"x");
  SetWindowLongPtrW(edit, GWLP_USERDATA, 77);
  EXPECT_EQ(GetWindowLongPtrW(edit, GWLP_USERDATA), 77);
  EXPECT_EQ(GetWindowLongPtrW(edit, GWLP_ID), 1);
}

TEST_F(WindowTest, CrossThreadSendRunsOnTheOwningThread) {
  std::atomic<HWND> remote{nullptr};
  std::atomic<DWORD> remote_tid{0};
  std::thread t([&] {
    WNDCLASSEXW wc{sizeof(wc)};
    // A lambda converts to a window procedure only if it captures nothing, so the expected thread
    // id has to come in as lParam. A match answers wp + 1, anything else 0.
    wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      if (msg == WM_APP) return LRESULT(GetWindowThreadProcessId(h, nullptr) == DWORD(lp) ? wp + 1 : 0);
      if (msg == WM_APP + 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // busy
        return 1;
      }
      if (msg == WM_CLOSE) {
        DestroyWindow(h);
        // Makes GetMessageW return 0, which ends the thread's loop. Without it the join at the end
        // of the test would wait forever.
        PostQuitMessage(0);
        return 0;
      }
      return DefWindowProcW(h, msg, wp, lp);
    };
    wc.lpszClassName = u"QvRemote";
    RegisterClassExW(&wc);
    HWND h = CreateWindowExW(0, u"QvRemote", u"remote", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    remote_tid = GetWindowThreadProcessId(h, nullptr);
    // Stored last on purpose: the main thread spins until this is non-null, and by then remote_tid
    // already holds its value.
    remote = h;
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  });
  while (!remote) std::this_thread::yield();
  HWND h = remote;
  EXPECT_NE(remote_tid.load(), GetWindowThreadProcessId(make(WS_POPUP), nullptr));
  // The procedure checks that it runs on its own thread, given the id as lParam.
  EXPECT_EQ(SendMessageW(h, WM_APP, 41, LPARAM(remote_tid.load())), 42);
  DWORD_PTR result = 0;
  // The handler sleeps for 300 ms and the limit is 50 ms, so the call must give up while the other
  // thread is still busy.
  EXPECT_EQ(SendMessageTimeoutW(h, WM_APP + 1, 0, 0, SMTO_NORMAL, 50, &result), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_TIMEOUT));
  // The thread may still be asleep from the previous message for about 250 ms, which the 2000 ms
  // limit covers. The return value only tells success; the reply, 1 + 1 = 2, arrives in result.
  EXPECT_EQ(SendMessageTimeoutW(h, WM_APP, 1, LPARAM(remote_tid.load()), SMTO_NORMAL, 2000, &result), 1);
  EXPECT_EQ(result, 2u);
  // Only the owning thread may destroy a window, so the request is posted and the thread's own
  // loop carries it out.
  PostMessageW(h, WM_CLOSE, 0, 0);
  t.join();
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowTest, SendingToTheWindowOfAnEndedThreadReturns) {
  HWND orphan = nullptr;
  // The thread is joined at once, so orphan is written before it is read, and its owner has ended
  // before the first send.
  std::thread([&] {
    orphan = CreateWindowExW(0, u"QvLogging", u"orphan", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  }).join();
  ASSERT_NE(orphan, nullptr);
  // logging_proc would have answered 2, so 0 shows that the procedure did not run. That the call
  // returns at all is the other half of the check.
  EXPECT_EQ(SendMessageW(orphan, WM_APP, 1, 0), 0);
  EXPECT_FALSE(PostMessageW(orphan, WM_APP, 1, 0));
  g_log = nullptr;  // the orphan's destruction runs here
  DestroyWindow(orphan);
}

TEST_F(WindowTest, TimersArriveAsWmTimerUntilKilled) {
  HWND top = make(WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(SetTimer(top, 7, 15, nullptr), 7u);
  int ticks = 0;
  MSG m;
  auto start = std::chrono::steady_clock::now();
  while (ticks < 3 && GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_TIMER) {
      EXPECT_EQ(m.hwnd, top);
      EXPECT_EQ(m.wParam, 7u);
      ++ticks;
    }
    DispatchMessageW(&m);
  }
  // Three periods of 15 ms make 45 ms; the bound of 40 leaves 5 ms for timer rounding.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  EXPECT_TRUE(KillTimer(top, 7));
  EXPECT_FALSE(KillTimer(top, 7));
  // Two full periods pass, so a timer that was still running would have a WM_TIMER ready for the
  // filtered peek.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(PeekMessageW(&m, top, WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST_F(WindowTest, ModalLoopWaitsForTimersBeforeCallingADialogUnanswered) {
  // No script: the dialog ends itself from WM_TIMER, so the loop must not report it.
  alignas(4) static const WORD tmpl[] = {
      WORD(WS_POPUP & 0xFFFF), WORD(WS_POPUP >> 16), 0, 0,  // style, extended style
      0, 0, 0, 50, 20,                                       // no items; x, y, cx, cy
      0, 0, u'T', 0};                                        // no menu, default class, title "T"
  // A dialog procedure cannot capture either, so the tick count is static and is reset in
  // WM_INITDIALOG for each new dialog. The third tick ends the dialog with 9, which the modal call
  // returns.
  auto proc = [](HWND dlg, UINT msg, WPARAM, LPARAM) -> INT_PTR {
    static int ticks;
    if (msg == WM_INITDIALOG) {
      ticks = 0;
      SetTimer(dlg, 1, 10, nullptr);
    }
    if (msg == WM_TIMER && ++ticks == 3) EndDialog(dlg, 9);
    return msg == WM_INITDIALOG;
  };
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(tmpl), nullptr, proc, 0), 9);
  EXPECT_TRUE(failures.empty());
}

TEST_F(WindowTest, BroadcastReachesEveryTopLevelWindow) {
  HWND a = make(WS_POPUP), b = make(WS_OVERLAPPEDWINDOW);
  // Drops the creation messages, so the comparisons below show that each window got the broadcast
  // exactly once.
  log.clear();
  DWORD_PTR r;
  EXPECT_TRUE(SendMessageTimeoutW(HWND_BROADCAST, WM_DEVMODECHANGE, 0, 0, SMTO_ABORTIFHUNG, 100, &r));
  EXPECT_EQ(messages_of(a), std::vector<UINT>{WM_DEVMODECHANGE});
  EXPECT_EQ(messages_of(b), std::vector<UINT>{WM_DEVMODECHANGE});
  UINT m1 = RegisterWindowMessageW(u"QvSettingsChanged"), m2 = RegisterWindowMessageW(u"qvsettingschanged");
  // Registered messages lie from 0xC000 to 0xFFFF. Names are compared without regard to case, so
  // both spellings give one number.
  EXPECT_GE(m1, 0xC000u);
  EXPECT_EQ(m1, m2);
  EXPECT_NE(m1, RegisterWindowMessageW(u"Other"));
}

TEST_F(WindowTest, GeometryAndHierarchy) {
  HWND top = make(WS_OVERLAPPEDWINDOW, nullptr, 0, 100, 50, 300, 200);
  HWND child = make(WS_CHILD | WS_VISIBLE, top, 9, 10, 20, 50, 30);
  RECT wr, cr;
  GetWindowRect(top, &wr);
  EXPECT_EQ(wr.left, 100);
  EXPECT_EQ(wr.right, 400);
  GetClientRect(top, &cr);
  // A round trip: the client size, grown by the frame, must give the outer 300 x 200 again.
  // WS_EX_WINDOWEDGE is passed although make() asks for no extended style, because Windows adds it
  // to windows with such a frame.
  RECT adj{0, 0, cr.right, cr.bottom};
  AdjustWindowRectEx(&adj, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_WINDOWEDGE);
  EXPECT_EQ(adj.right - adj.left, 300);
  EXPECT_EQ(adj.bottom - adj.top, 200);
  POINT p{0, 0};
  ClientToScreen(child, &p);
  POINT q{0, 0};
  ClientToScreen(top, &q);
  // Subtracting the two client origins cancels the parent's frame and screen position. The child
  // has no border, so what remains is the position it was created at.
  EXPECT_EQ(p.x - q.x, 10);
  EXPECT_EQ(p.y - q.y, 20);
  ScreenToClient(top, &p);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(GetParent(child), top);
  EXPECT_EQ(GetAncestor(child, GA_ROOT), top);
  EXPECT_EQ(GetDlgItem(top, 9), child);
  EXPECT_EQ(GetDlgCtrlID(child), 9);
  EXPECT_EQ(GetWindow(top, GW_CHILD), child);
  EXPECT_EQ(FindWindowExW(top, nullptr, u"qvlogging", nullptr), child);
  HWND other = make(WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(SetParent(child, other), top);
  EXPECT_EQ(GetParent(child), other);
  EXPECT_EQ(GetWindow(top, GW_CHILD), nullptr);
  EXPECT_TRUE(IsChild(other, child));
  SetParent(child, top);
  MoveWindow(child, 1, 2, 3, 4, TRUE);
  GetWindowRect(child, &wr);
  // The last two arguments of MoveWindow are width and height, not a corner: x 1 and width 3 give
  // a width of 3, not 2.
  EXPECT_EQ(wr.right - wr.left, 3);
  RECT work;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.bottom, GetSystemMetrics(SM_CYSCREEN) - 40);
  NONCLIENTMETRICSW ncm{sizeof(ncm)};
  EXPECT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0));
  EXPECT_EQ(std::u16string(ncm.lfMessageFont.lfFaceName), u"Segoe UI");
}

TEST_F(WindowTest, TopmostWindowsStayAboveOthers) {
  HWND a = make(WS_POPUP), b = make(WS_POPUP), c = make(WS_POPUP);
  // The two flags make the zero position and size ignored, so only the z-order changes.
  SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_TRUE(GetWindowLongW(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(GetTopWindow(nullptr), a);
  SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetTopWindow(nullptr), a);  // b goes to the top of the non-topmost windows
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  // Without topmost status a no longer outranks the others, so raising c next can put it above
  // every window here.
  SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetTopWindow(nullptr), c);
}

TEST_F(WindowTest, FocusMessagesAndActivation) {
  HWND top = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  EXPECT_EQ(GetActiveWindow(), top);
  HWND a = make(WS_CHILD | WS_VISIBLE, top, 1), b = make(WS_CHILD | WS_VISIBLE, top, 2);
  SetFocus(a);
  log.clear();
  EXPECT_EQ(SetFocus(b), a);
  // The whole log is compared, not one window's part, so the order across both windows counts and
  // the parent must hear nothing.
  EXPECT_EQ(log, (std::vector<std::pair<HWND, UINT>>{{a, WM_KILLFOCUS}, {b, WM_SETFOCUS}}));
  EnableWindow(b, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);  // a disabled window loses the focus
  EXPECT_EQ(SetFocus(b), nullptr);
  EXPECT_FALSE(IsWindowEnabled(b));
  ShowWindow(a, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(a));
  ShowWindow(top, SW_HIDE);
  // b was never hidden itself; IsWindowVisible also needs every ancestor to be visible.
  EXPECT_FALSE(IsWindowVisible(b));
}

TEST_F(WindowTest, PaintComesFromTheQueueOnceAndValidates) {
  HWND top = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // Drains the paint caused by creation, so that the log below holds only the paint asked for by
  // InvalidateRect.
  qv::ui_test::run_pending();
  log.clear();
  InvalidateRect(top, nullptr, TRUE);
  RECT u;
  EXPECT_TRUE(GetUpdateRect(top, &u, FALSE));
  qv::ui_test::run_pending();
  // WM_PAINT comes first because DefWindowProcW answers it with BeginPaint, which sends
  // WM_ERASEBKGND and validates the window. That is why no update area is left afterwards.
  EXPECT_EQ(messages_of(top), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
  EXPECT_FALSE(GetUpdateRect(top, &u, FALSE));
  log.clear();
  SendMessageW(top, WM_SETREDRAW, FALSE, 0);
  // WM_SETREDRAW was itself logged, so it is cleared before the check that no paint arrives.
  log.clear();
  InvalidateRect(top, nullptr, TRUE);
  qv::ui_test::run_pending();
  EXPECT_TRUE(messages_of(top).empty());
}

// Two questions under one caption get their own answers by what they ask; a text answer comes before the
// caption's.
TEST_F(WindowTest, MessageBoxesAreAnsweredByTheirTextBeforeTheirCaption) {
  qv::ui_test::answer_message_box(u"Question", IDYES);
  qv::ui_test::answer_message_box_containing(u"another model", IDNO);
  qv::ui_test::answer_message_box_containing(u"Refresh", IDCANCEL);
  // Both the text rule and the caption rule fit this box; the text rule wins, giving IDCANCEL and
  // not IDYES. The last box contains neither phrase and falls back to its caption.
  EXPECT_EQ(MessageBoxW(nullptr, u"Refresh now?", u"Question", MB_YESNOCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, u"The device is another model. Go on?", u"Question", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"Go on?", u"Question", MB_YESNO), IDYES);
  EXPECT_TRUE(failures.empty());
}

TEST_F(WindowTest, MessageBoxesAreRecordedAndAnsweredByScript) {
  qv::ui_test::answer_message_box(u"Delete", IDYES);
  // An answer without a caption serves boxes that no caption answer fits: "Info" takes it, and so
  // does "Other", where it is not a valid button.
  qv::ui_test::answer_message_box(IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, u"Delete the printer?", u"Delete", MB_YESNO | MB_ICONWARNING), IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "Done", "Info", MB_OK | MB_ICONINFORMATION), IDOK);
  // IDOK is not a button of MB_YESNO: a script error is reported, not passed on.
  EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", u"Other", MB_YESNO), 0);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("has no button 1"), std::string::npos);
  auto boxes = qv::ui_test::message_boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, u"Delete");
  EXPECT_EQ(boxes[0].text, u"Delete the printer?");
  EXPECT_EQ(boxes[0].flags, UINT(MB_YESNO | MB_ICONWARNING));
  EXPECT_EQ(boxes[1].caption, u"Info");
  // The refused box is still recorded, with the 0 that its caller received.
  EXPECT_EQ(boxes[2].answer, 0);
}

TEST_F(WindowTest, UnansweredMessageBoxFails) {
  // The call returns 0 and does not wait for a user, so a forgotten answer shows up as a reported
  // failure and not as a hang.
  EXPECT_EQ(MessageBoxW(nullptr, u"Hello", u"Greeting", MB_OK), 0);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("\"Greeting\": \"Hello\" has no scripted answer"), std::string::npos);
}

TEST_F(WindowTest, KeyStateIsSetByTests) {
  EXPECT_GE(GetKeyState(VK_LCONTROL), 0);
  qv::ui_test::set_key(VK_LCONTROL, true);
  // The "down" flag is the top bit of the 16-bit result, which makes it negative. GetKeyboardState
  // holds the same flag as 0x80 in one byte per key.
  EXPECT_LT(GetKeyState(VK_LCONTROL), 0);
  EXPECT_TRUE(GetAsyncKeyState(VK_LCONTROL) & 0x8000);
  BYTE keys[256];
  GetKeyboardState(keys);
  EXPECT_TRUE(keys[VK_LCONTROL] & 0x80);
  qv::ui_test::set_key(VK_LCONTROL, false);
  SetCursorPos(5, 6);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 6);
}

TEST_F(WindowTest, EnumerationPropertiesAndTheSystemMenu) {
  HWND top = make(WS_OVERLAPPEDWINDOW);
  HWND child = make(WS_CHILD, top, 3);
  std::vector<HWND> seen;
  // The callback captures nothing and gets its vector through LPARAM. Returning TRUE keeps the
  // enumeration going.
  auto collect = [](HWND h, LPARAM lp) -> BOOL {
    reinterpret_cast<std::vector<HWND> *>(lp)->push_back(h);
    return TRUE;
  };
  EnumWindows(collect, reinterpret_cast<LPARAM>(&seen));
  // Searched for, not compared as a whole, since other top-level windows may exist. The children
  // of top are fully known, so they are compared exactly.
  EXPECT_NE(std::find(seen.begin(), seen.end(), top), seen.end());
  EXPECT_EQ(std::find(seen.begin(), seen.end(), child), seen.end());  // top-level windows only
  seen.clear();
  EnumChildWindows(top, collect, reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ(seen, std::vector<HWND>{child});

  int data = 0;
  // The property holds only the pointer, so data must outlive it; the test removes it before the
  // window goes.
  EXPECT_TRUE(SetPropW(top, u"QvState", &data));
  EXPECT_EQ(GetPropW(top, u"QvState"), &data);
  EXPECT_EQ(RemovePropW(top, u"QvState"), &data);
  EXPECT_EQ(GetPropW(top, u"QvState"), nullptr);

  // The first call gives the window its own copy of the system menu, and later calls return that
  // copy. Passing TRUE discards it along with its changes, so sys is no longer a menu afterwards.
  HMENU sys = GetSystemMenu(top, FALSE);
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(GetSystemMenu(top, FALSE), sys);
  EXPECT_EQ(GetMenuItemID(sys, GetMenuItemCount(sys) - 1), UINT(SC_CLOSE));
  EXPECT_TRUE(RemoveMenu(sys, SC_MAXIMIZE, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuState(sys, SC_MAXIMIZE, MF_BYCOMMAND), UINT(-1));
  EXPECT_EQ(GetSystemMenu(top, TRUE), nullptr);  // reverted
  EXPECT_FALSE(IsMenu(sys));

  // A child passes WM_CONTEXTMENU on to its parent unless it handles it.
  log.clear();
  SendMessageW(child, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(child), MAKELPARAM(5, 5));
  EXPECT_EQ(messages_of(top), std::vector<UINT>{WM_CONTEXTMENU});
}

TEST_F(WindowTest, ModalDialogDisablesItsOwnerUntilItEnds) {
  HWND top = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // The style is a DWORD written as two WORDs, low half first: WS_POPUP | WS_CAPTION gives 0 and
  // 0x80C0. A WORD array alone is only 2-byte aligned, so alignas(4) supplies the alignment a
  // template needs.
  alignas(4) static const WORD tmpl[] = {WORD(WS_POPUP | WS_CAPTION), WORD((WS_POPUP | WS_CAPTION) >> 16), 0, 0,
                                         0, 0, 0, 50, 20, 0, 0, u'M', 0};
  bool checked = false;
  qv::ui_test::on_dialog_caption(u"M", [&](HWND dlg) {
    EXPECT_FALSE(IsWindowEnabled(top));
    EXPECT_EQ(GetWindow(dlg, GW_OWNER), top);
    EXPECT_EQ(GetActiveWindow(), dlg);
    // Proves that the callback ran. Without the flag, its expectations would pass unnoticed if it
    // was never called.
    checked = true;
    EndDialog(dlg, 4);
  });
  log.clear();
  auto proc = [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR { return msg == WM_INITDIALOG; };
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(tmpl), top, proc, 0), 4);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(IsWindowEnabled(top));
  EXPECT_EQ(GetActiveWindow(), top);
  std::vector<UINT> enables;
  for (UINT m : messages_of(top))
    if (m == WM_ENABLE) enables.push_back(m);
  EXPECT_EQ(enables.size(), 2u);  // disabled, then enabled again
}

// A mirrored window (WS_EX_LAYOUTRTL) counts its client x from the right edge: its children are placed from the
// right, the points of its client area map mirrored to the screen, and its DC draws mirrored.
TEST_F(WindowTest, AMirroredWindowPlacesItsChildrenFromTheRight) {
  // make() always passes an extended style of 0, so this window is created directly and must be
  // added to made by hand.
  HWND top = CreateWindowExW(WS_EX_LAYOUTRTL, u"QvLogging", u"rtl", WS_POPUP | WS_VISIBLE, 100, 50, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
  made.push_back(top);
  HWND child = CreateWindowExW(0, u"QvLogging", u"c", WS_CHILD | WS_VISIBLE, 10, 20, 50, 30, top, nullptr, nullptr,
                               nullptr);
  RECT wr;
  GetWindowRect(child, &wr);  // screen coordinates are never mirrored
  // The parent's right edge is at 100 + 300 = 400. The child covers client x 10 to 60 counted from
  // there, so it spans 340 to 390 on the screen.
  EXPECT_EQ(wr.left, 100 + 300 - 60);
  EXPECT_EQ(wr.right, 100 + 300 - 10);
  EXPECT_EQ(wr.top, 70);
  EXPECT_EQ(GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, WS_EX_LAYOUTRTL) << "children inherit the layout";

  // One call of MapWindowPoints; a null window stands for the screen.
  struct MapCase {
    const char *name;
    HWND from, to;
    std::vector<POINT> in, out;
  };
  const std::vector<MapCase> cases = {
      {"client to screen", top, nullptr, {{0, 0}}, {{400, 50}}},
      {"screen to client", nullptr, top, {{390, 60}}, {{10, 10}}},
      {"a rectangle keeps left below right", nullptr, top, {{340, 70}, {390, 100}}, {{10, 20}, {60, 50}}},
      {"child to parent: both mirrored", child, top, {{0, 0}}, {{10, 20}}},
  };
  for (const MapCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<POINT> pts = c.in;
    // Exactly two points are treated as a rectangle. Mirroring 340 and 390 gives 60 and 10, and
    // the call swaps them so that left stays below right: 10 and 60.
    MapWindowPoints(c.from, c.to, pts.data(), UINT(pts.size()));
    for (size_t i = 0; i < pts.size(); ++i) {
      EXPECT_EQ(pts[i].x, c.out[i].x) << "point " << i;
      EXPECT_EQ(pts[i].y, c.out[i].y) << "point " << i;
    }
  }
  POINT hit{wr.left + 2, wr.top + 2};
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{12, 22}), child);
  EXPECT_EQ(WindowFromPoint(hit), child);

  // Moving the child moves it from the right edge; resizing the parent keeps its distance to the right edge.
  MoveWindow(child, 0, 0, 40, 10, TRUE);
  GetWindowRect(child, &wr);
  EXPECT_EQ(wr.right, 400);
  MoveWindow(top, 100, 50, 200, 200, TRUE);
  GetWindowRect(child, &wr);
  // The parent now spans 100 to 300, and the child sits at client x 0 with width 40, so it covers
  // 260 to 300.
  EXPECT_EQ(wr.right, 300);
  EXPECT_EQ(wr.left, 260);

  HDC dc = GetDC(child);
  EXPECT_EQ(GetLayout(dc), DWORD(LAYOUT_RTL));
  ReleaseDC(child, dc);
}

TEST_F(WindowTest, TheLayoutIsInheritedByChildrenOnly) {
  struct Case {
    const char *name;
    DWORD parent_ex;
    bool child_style;  // a child, else an owned pop-up
    bool mirrored;
  };
  const Case cases[] = {
      {"child of a mirrored window", WS_EX_LAYOUTRTL, true, true},
      {"child of a window that keeps its layout", WS_EX_LAYOUTRTL | WS_EX_NOINHERITLAYOUT, true, false},
      {"owned pop-up", WS_EX_LAYOUTRTL, false, false},
      {"child of an unmirrored window", 0, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HWND parent = CreateWindowExW(c.parent_ex, u"QvLogging", u"p", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                  nullptr, nullptr);
    HWND h = CreateWindowExW(0, u"QvLogging", u"c", c.child_style ? WS_CHILD : WS_POPUP, 0, 0, 10, 10, parent,
                             nullptr, nullptr, nullptr);
    EXPECT_EQ((GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, c.mirrored);
    HDC dc = GetDC(h);
    EXPECT_EQ(GetLayout(dc), c.mirrored ? DWORD(LAYOUT_RTL) : 0u);
    ReleaseDC(h, dc);
    // A child goes with its parent, while the pop-up is destroyed explicitly before its owner.
    // Neither window is in made, so each case cleans up after itself.
    if (!c.child_style) DestroyWindow(h);
    DestroyWindow(parent);
  }
}

}  // namespace

// Device notifications: each window hears WM_DEVICECHANGE for the interface class it registered (or for all),
// with the class and path in the record; unregistered or destroyed windows hear nothing; other recipients and
// filters are refused.
namespace devicetest {

// A copy of one notification. The record behind lParam belongs to the sender and is only good
// during the message, so the class and path are copied out.
struct Heard {
  HWND window;
  WPARAM event;
  GUID klass;
  std::u16string path;
};
std::vector<Heard> *g_heard = nullptr;

LRESULT CALLBACK device_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DEVICECHANGE && g_heard) {
    const auto *r = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W *>(lp);
    EXPECT_EQ(r->dbcc_devicetype, DWORD{DBT_DEVTYP_DEVICEINTERFACE});
    std::u16string path = r->dbcc_name;
    // The record ends in a name of variable length, so its size is the offset of the name plus the
    // characters and their terminator: an empty path adds one WCHAR.
    EXPECT_EQ(r->dbcc_size, offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (path.size() + 1) * sizeof(WCHAR));
    g_heard->push_back({h, wp, r->dbcc_classguid, path});
    return TRUE;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

constexpr GUID kUsb = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
constexpr GUID kOther = {0x4D36E979, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

DEV_BROADCAST_DEVICEINTERFACE_W Filter(const GUID &g) {
  DEV_BROADCAST_DEVICEINTERFACE_W f{};
  f.dbcc_size = sizeof f;
  f.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  f.dbcc_classguid = g;
  return f;
}

TEST(DeviceNotification, WindowsHearTheirInterfaceClass) {
  WNDCLASSEXW wc{sizeof(wc)};
  wc.lpfnWndProc = device_proc;
  wc.lpszClassName = u"QvDeviceListener";
  RegisterClassExW(&wc);
  HWND usb = CreateWindowExW(0, u"QvDeviceListener", u"usb", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND other = CreateWindowExW(0, u"QvDeviceListener", u"other", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND every = CreateWindowExW(0, u"QvDeviceListener", u"all", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  std::vector<Heard> heard;
  g_heard = &heard;
  auto usb_filter = Filter(kUsb), other_filter = Filter(kOther);
  HDEVNOTIFY a = RegisterDeviceNotificationW(usb, &usb_filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  HDEVNOTIFY b = RegisterDeviceNotificationW(other, &other_filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  // The filter names kOther, but the flag makes Windows ignore the class. This window must
  // therefore hear the kUsb arrival that the window called other does not.
  HDEVNOTIFY c = RegisterDeviceNotificationW(every, &other_filter,
                                             DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
  ASSERT_TRUE(a && b && c);

  const std::u16string path = u"\\\\?\\USB#VID_1234&PID_5678#0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
  // The return value counts the windows told: usb by its class and every by its flag.
  EXPECT_EQ(qv::devices::announce_interface(DBT_DEVICEARRIVAL, kUsb, path), 2);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].window, usb);
  EXPECT_EQ(heard[1].window, every);
  EXPECT_EQ(heard[0].event, WPARAM{DBT_DEVICEARRIVAL});
  EXPECT_EQ(std::memcmp(&heard[0].klass, &kUsb, sizeof(GUID)), 0);
  EXPECT_EQ(heard[0].path, path);

  // Unregistered and destroyed windows are not told.
  heard.clear();
  EXPECT_TRUE(UnregisterDeviceNotification(a));
  EXPECT_FALSE(UnregisterDeviceNotification(a)) << "a handle goes once";
  DestroyWindow(every);
  EXPECT_EQ(qv::devices::announce_interface(DBT_DEVICEREMOVECOMPLETE, kUsb, u""), 0);
  EXPECT_TRUE(heard.empty());
  // Only the window called other is left. A count of 2 would mean that the all-classes
  // registration had outlived its destroyed window.
  EXPECT_EQ(qv::devices::announce_interface(DBT_DEVICEREMOVECOMPLETE, kOther, u"x"), 1);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].window, other);
  EXPECT_EQ(heard[0].event, WPARAM{DBT_DEVICEREMOVECOMPLETE});

  // What cannot be served: a service handle recipient, a non-interface filter, no window.
  auto port_filter = Filter(kUsb);
  port_filter.dbcc_devicetype = 3;
  // Each row breaks one condition and keeps the other two valid, so each refusal has a single
  // cause.
  for (auto [recipient, filter, flags] : {std::tuple{static_cast<HANDLE>(other), &usb_filter, DWORD{1}},
                                          std::tuple{static_cast<HANDLE>(other), &port_filter, DWORD{0}},
                                          std::tuple{static_cast<HANDLE>(nullptr), &usb_filter, DWORD{0}}}) {
    SetLastError(0);
    EXPECT_EQ(RegisterDeviceNotificationW(recipient, filter, flags), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  }
  EXPECT_TRUE(UnregisterDeviceNotification(b));
  EXPECT_FALSE(UnregisterDeviceNotification(c)) << "it went with its window";
  DestroyWindow(usb);
  DestroyWindow(other);
  // heard is a local of this test, so the global must not keep pointing at it after the test
  // returns.
  g_heard = nullptr;
}

}  // namespace devicetest
