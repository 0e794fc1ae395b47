// The standard controls on a parent that records what they tell it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <commctrl.h>

#include "fixture_ids.h"
#include "qv/text.h"
#include "qv/window_capture.h"
#include "qv/ui_test.h"

namespace {

struct Note {
  UINT msg;
  UINT id;
  UINT code;  // WM_COMMAND: notification; WM_DRAWITEM/WM_MEASUREITEM: item id; WM_DRAWITEM: | action << 16
  bool operator==(const Note &) const = default;
};
std::vector<Note> *g_notes = nullptr;
UINT g_item_height = 20;
HGDIOBJ g_drawn_font = nullptr;  // the font selected into the last WM_DRAWITEM's DC
RECT g_drawn_item{}, g_drawn_clip{};  // the last WM_DRAWITEM's item rectangle and its DC's clip box
UINT g_drawn_state = 0;

// What the buttons' NM_CUSTOMDRAW told the parent, and how the parent answers each stage. A stage the parent
// answers with CDRF_SKIPDEFAULT is painted by the parent in `g_custom_fill`: the face (erase stage) all over, the
// content (paint stage) inside a 4-pixel margin.
struct CustomDrawNote {
  DWORD stage;
  UINT id;
  UINT state;
  RECT rc;
};
std::vector<CustomDrawNote> *g_custom = nullptr;
LRESULT g_custom_answer[5] = {};  // by stage: CDDS_PREPAINT (1) .. CDDS_POSTERASE (4)
COLORREF g_custom_fill = RGB(255, 0, 0);

LRESULT CALLBACK parent_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (g_custom && msg == WM_NOTIFY && reinterpret_cast<NMHDR *>(lp)->code == UINT(NM_CUSTOMDRAW)) {
    auto *cd = reinterpret_cast<NMCUSTOMDRAW *>(lp);
    EXPECT_NE(cd->hdc, nullptr);
    EXPECT_EQ(cd->hdr.idFrom, UINT_PTR(GetDlgCtrlID(cd->hdr.hwndFrom)));
    EXPECT_EQ(UINT_PTR(wp), cd->hdr.idFrom);
    g_custom->push_back({cd->dwDrawStage, UINT(cd->hdr.idFrom), cd->uItemState, cd->rc});
    const LRESULT answer = cd->dwDrawStage < 5 ? g_custom_answer[cd->dwDrawStage] : 0;
    if (answer & CDRF_SKIPDEFAULT) {
      HBRUSH b = CreateSolidBrush(g_custom_fill);
      RECT r = cd->rc;
      if (cd->dwDrawStage == CDDS_PREPAINT) InflateRect(&r, -4, -4);
      FillRect(cd->hdc, &r, b);
      DeleteObject(b);
    }
    return answer;
  }
  if (g_notes) {
    if (msg == WM_COMMAND) g_notes->push_back({msg, LOWORD(wp), HIWORD(wp)});
    if (msg == WM_DRAWITEM) {
      auto *d = reinterpret_cast<DRAWITEMSTRUCT *>(lp);
      g_notes->push_back({msg, d->CtlID, d->itemID | d->itemAction << 16});
      EXPECT_NE(d->hDC, nullptr);
      g_drawn_font = GetCurrentObject(d->hDC, OBJ_FONT);
      g_drawn_item = d->rcItem;
      GetClipBox(d->hDC, &g_drawn_clip);
      g_drawn_state = d->itemState;
      return TRUE;
    }
    if (msg == WM_MEASUREITEM) {
      auto *m = reinterpret_cast<MEASUREITEMSTRUCT *>(lp);
      g_notes->push_back({msg, m->CtlID, m->itemID});
      m->itemHeight = g_item_height;
      return TRUE;
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::ui_test::reset();
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = parent_proc;
    wc.lpszClassName = u"QvParent";
    RegisterClassExW(&wc);
    parent = CreateWindowExW(0, u"QvParent", u"parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                             nullptr, nullptr, nullptr);
    g_notes = &notes;
  }
  void TearDown() override {
    g_notes = nullptr;
    DestroyWindow(parent);
    UnregisterClassW(u"QvParent", nullptr);
  }
  HWND make(LPCWSTR cls, DWORD style, int id, LPCWSTR text = u"") {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10, 150, 100, parent,
                           reinterpret_cast<HMENU>(intptr_t(id)), nullptr, nullptr);
  }
  std::vector<Note> commands() const {
    std::vector<Note> out;
    for (const Note &n : notes)
      if (n.msg == WM_COMMAND) out.push_back(n);
    return out;
  }
  HWND parent = nullptr;
  std::vector<Note> notes;
};

TEST_F(ControlsTest, ButtonKindsAndTheirStates) {
  struct Case {
    DWORD style;
    std::vector<UINT> after_clicks;  // BM_GETCHECK after each of three clicks
  };
  const Case cases[] = {
      {BS_PUSHBUTTON, {0, 0, 0}},
      {BS_CHECKBOX, {0, 0, 0}},  // not automatic: the owner sets the state
      {BS_AUTOCHECKBOX, {1, 0, 1}},
      {BS_AUTO3STATE, {1, 2, 0}},
      {BS_AUTORADIOBUTTON, {1, 1, 1}},
  };
  for (const Case &c : cases) {
    HWND b = make(u"Button", c.style, 50);
    notes.clear();
    for (UINT want : c.after_clicks) {
      qv::ui_test::click(b);
      EXPECT_EQ(qv::ui_test::check_state(b), want) << "style " << c.style;
    }
    EXPECT_EQ(commands(), (std::vector<Note>(3, Note{WM_COMMAND, 50, BN_CLICKED})));
    DestroyWindow(b);
  }
  HWND disabled = make(u"Button", BS_PUSHBUTTON, 51);
  EnableWindow(disabled, FALSE);
  notes.clear();
  SendMessageW(disabled, BM_CLICK, 0, 0);
  EXPECT_TRUE(commands().empty());
}

// The user's actions reach only what a user could reach: a control that is hidden or disabled, or sits in a
// hidden or disabled container, takes no click or typing; the test hears which control and why, and the
// control and its parent see nothing. Once reachable, the same action goes through.
TEST_F(ControlsTest, UserActionsRefuseWhatNoUserCanReach) {
  std::vector<std::string> failures;
  qv::ui_test::on_failure([&](const std::string &m) { failures.push_back(m); });
  HWND box = CreateWindowExW(0, u"QvParent", u"", WS_CHILD | WS_VISIBLE, 0, 0, 380, 260, parent,
                             reinterpret_cast<HMENU>(intptr_t(40)), nullptr, nullptr);
  struct Action {
    const char *name;
    LPCWSTR cls;
    DWORD style;
    std::function<void(HWND)> act;
    std::function<int(HWND)> state;  // what the action changes
  };
  const Action actions[] = {
      {"click", u"Button", BS_AUTOCHECKBOX, [](HWND h) { qv::ui_test::click(h); },
       [](HWND h) { return int(qv::ui_test::check_state(h)); }},
      {"click", u"Button", BS_AUTORADIOBUTTON, [](HWND h) { qv::ui_test::click_item(GetParent(h), 61); },
       [](HWND h) { return int(qv::ui_test::check_state(h)); }},
      {"set_check", u"Button", BS_AUTOCHECKBOX, [](HWND h) { qv::ui_test::set_check(h, BST_CHECKED); },
       [](HWND h) { return int(qv::ui_test::check_state(h)); }},
      {"type_text", u"Edit", ES_AUTOHSCROLL, [](HWND h) { qv::ui_test::type_text(h, u"x"); },
       [](HWND h) { return GetWindowTextLengthW(h); }},
      {"type_text", u"Edit", ES_AUTOHSCROLL, [](HWND h) { qv::ui_test::type_item(GetParent(h), 61, u"x"); },
       [](HWND h) { return GetWindowTextLengthW(h); }},
      {"choose_combo_item", u"ComboBox", CBS_DROPDOWNLIST, [](HWND h) { qv::ui_test::choose_combo_item(h, 1); },
       [](HWND h) { return qv::ui_test::selection(h); }},
      {"choose_list_item", u"ListBox", LBS_NOTIFY, [](HWND h) { qv::ui_test::choose_list_item(h, 1); },
       [](HWND h) { return qv::ui_test::selection(h); }},
  };
  struct Blocker {
    const char *why;
    std::function<void(HWND control)> block, unblock;
  };
  const Blocker blockers[] = {
      {"is disabled", [](HWND h) { EnableWindow(h, FALSE); }, [](HWND h) { EnableWindow(h, TRUE); }},
      {"is hidden", [](HWND h) { ShowWindow(h, SW_HIDE); }, [](HWND h) { ShowWindow(h, SW_SHOWNA); }},
      {"is in disabled", [](HWND h) { EnableWindow(GetParent(h), FALSE); },
       [](HWND h) { EnableWindow(GetParent(h), TRUE); }},
      {"is in hidden", [](HWND h) { ShowWindow(GetParent(h), SW_HIDE); },
       [](HWND h) { ShowWindow(GetParent(h), SW_SHOWNA); }},
  };
  for (const Action &a : actions)
    for (const Blocker &b : blockers) {
      SCOPED_TRACE(std::string(a.name) + " on " + qv::to_utf8(a.cls) + " that " + b.why);
      HWND c = CreateWindowExW(0, a.cls, u"", WS_CHILD | WS_VISIBLE | a.style, 10, 10, 150, 100, box,
                               reinterpret_cast<HMENU>(intptr_t(61)), nullptr, nullptr);
      for (const char16_t *s : {u"Letter", u"A4"}) {
        SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendMessageW(c, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      }
      const int before = a.state(c);
      b.block(c);
      notes.clear();
      failures.clear();
      a.act(c);
      EXPECT_EQ(a.state(c), before);
      EXPECT_TRUE(commands().empty());
      ASSERT_EQ(failures.size(), 1u);
      EXPECT_NE(failures[0].find(std::string(a.name) + ": "), std::string::npos) << failures[0];
      EXPECT_NE(failures[0].find("id=61"), std::string::npos) << failures[0];
      EXPECT_NE(failures[0].find(b.why), std::string::npos) << failures[0];
      b.unblock(c);
      failures.clear();
      a.act(c);
      EXPECT_TRUE(failures.empty()) << failures.front();
      EXPECT_NE(a.state(c), before);
      DestroyWindow(c);
    }
  // A control that is not there is no quiet success either.
  failures.clear();
  qv::ui_test::click_item(box, 62);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("no control id=62"), std::string::npos) << failures[0];
  DestroyWindow(box);
}

TEST_F(ControlsTest, AutoRadioButtonsUncheckTheRestOfTheirGroup) {
  HWND a = make(u"Button", BS_AUTORADIOBUTTON | WS_GROUP, 1);
  HWND b = make(u"Button", BS_AUTORADIOBUTTON, 2);
  HWND c = make(u"Button", BS_AUTORADIOBUTTON, 3);
  HWND other = make(u"Button", BS_AUTORADIOBUTTON | WS_GROUP, 4);
  qv::ui_test::click(other);
  qv::ui_test::click(a);
  qv::ui_test::click(c);
  EXPECT_EQ(qv::ui_test::check_state(a), 0u);
  EXPECT_EQ(qv::ui_test::check_state(b), 0u);
  EXPECT_EQ(qv::ui_test::check_state(c), 1u);
  EXPECT_EQ(qv::ui_test::check_state(other), 1u);  // another group
  CheckRadioButton(parent, 1, 3, 2);
  EXPECT_EQ(IsDlgButtonChecked(parent, 2), 1u);
  EXPECT_EQ(IsDlgButtonChecked(parent, 3), 0u);
}

TEST_F(ControlsTest, OwnerDrawButtonDrawsThroughItsParent) {
  HWND b = make(u"Button", BS_OWNERDRAW, 60);
  qv::ui_test::run_pending();
  std::vector<Note> draws;
  for (const Note &n : notes)
    if (n.msg == WM_DRAWITEM) draws.push_back(n);
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.back(), (Note{WM_DRAWITEM, 60, ODA_DRAWENTIRE << 16}));
  notes.clear();
  qv::ui_test::click(b);
  std::vector<UINT> actions;
  for (const Note &n : notes)
    if (n.msg == WM_DRAWITEM) actions.push_back(n.code >> 16);
  // Focus, pushed, released.
  EXPECT_EQ(actions, (std::vector<UINT>{ODA_FOCUS, ODA_SELECT, ODA_SELECT}));
}

// The owner draws on a DC that holds the control's font, so its text matches the dialog's.
TEST_F(ControlsTest, OwnerDrawGetsTheControlsFont) {
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"MS Shell Dlg");
  ASSERT_TRUE(font);
  HWND b = make(u"Button", BS_OWNERDRAW, 61);
  SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  g_drawn_font = nullptr;
  InvalidateRect(b, nullptr, TRUE);
  UpdateWindow(b);
  EXPECT_EQ(g_drawn_font, font);
  DestroyWindow(b);
  DeleteObject(font);
}

// Push buttons, check boxes and radio buttons offer each paint to the parent: the erase stage stands for the
// face, the paint stage for the label and mark; a skipped stage is the parent's, and the closing stages come
// only when asked for.
TEST_F(ControlsTest, ButtonsOfferTheirPaintingThroughCustomDraw) {
  constexpr LRESULT kSkip = CDRF_SKIPDEFAULT;
  struct Case {
    const char *name;
    DWORD style;
    LRESULT preErase, prePaint;
    std::vector<DWORD> stages;
    bool labelShown;  // dark label pixels inside the face
    bool cornerIsParents;  // the top left pixel is the parent's fill, not the face's edge
  } cases[] = {
      {"push, default drawing", BS_PUSHBUTTON, 0, 0, {CDDS_PREERASE, CDDS_PREPAINT}, true, false},
      {"push, the parent paints the content", BS_PUSHBUTTON, 0, kSkip, {CDDS_PREERASE, CDDS_PREPAINT}, false, false},
      {"push, post-paint asked", BS_PUSHBUTTON, 0, CDRF_NOTIFYPOSTPAINT,
       {CDDS_PREERASE, CDDS_PREPAINT, CDDS_POSTPAINT}, true, false},
      {"push, skipped content has no post-paint", BS_PUSHBUTTON, 0, kSkip | CDRF_NOTIFYPOSTPAINT,
       {CDDS_PREERASE, CDDS_PREPAINT}, false, false},
      {"push, the parent paints the face", BS_PUSHBUTTON, kSkip | CDRF_NOTIFYPOSTERASE, 0,
       {CDDS_PREERASE, CDDS_POSTERASE, CDDS_PREPAINT}, true, true},
      {"check box, default drawing", BS_AUTOCHECKBOX, 0, 0, {CDDS_PREERASE, CDDS_PREPAINT}, true, false},
      {"check box, the parent paints it all", BS_AUTOCHECKBOX, kSkip, kSkip, {CDDS_PREERASE, CDDS_PREPAINT}, false,
       true},
      {"radio button, post-paint asked", BS_AUTORADIOBUTTON, 0, CDRF_NOTIFYPOSTPAINT,
       {CDDS_PREERASE, CDDS_PREPAINT, CDDS_POSTPAINT}, true, false},
      {"owner-drawn buttons draw through WM_DRAWITEM only", BS_OWNERDRAW, 0, 0, {}, false, false},
      {"group boxes are not offered", BS_GROUPBOX, 0, 0, {}, true, false},
  };
  std::vector<CustomDrawNote> custom;
  g_custom = &custom;
  int id = 300;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HWND b = make(u"Button", c.style, id, u"WWWW");
    SetWindowPos(b, nullptr, 0, 0, 120, 30, SWP_NOZORDER | SWP_NOMOVE);
    custom.clear();
    g_custom_answer[CDDS_PREERASE] = c.preErase;
    g_custom_answer[CDDS_PREPAINT] = c.prePaint;
    g_custom_fill = RGB(255, 0, 0);
    HBITMAP shot = qv::user::capture_window(b);
    ASSERT_TRUE(shot);
    std::vector<DWORD> stages;
    for (const CustomDrawNote &n : custom) {
      stages.push_back(n.stage);
      EXPECT_EQ(n.id, UINT(id));
      EXPECT_EQ(n.rc.right - n.rc.left, 120);
      EXPECT_EQ(n.rc.bottom - n.rc.top, 30);
    }
    EXPECT_EQ(stages, c.stages);
    BITMAP bm{};
    GetObjectW(shot, sizeof bm, &bm);
    const auto *px = static_cast<const uint32_t *>(bm.bmBits);
    auto at = [&](int x, int y) { return px[size_t(y) * size_t(bm.bmWidth) + size_t(x)] & 0xFFFFFF; };
    int dark = 0;
    for (int y = 4; y < bm.bmHeight - 4; ++y)
      for (int x = 4; x < bm.bmWidth - 4; ++x) {
        const uint32_t p = at(x, y);
        if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 200) ++dark;
      }
    if (c.style != BS_OWNERDRAW) {
      EXPECT_EQ(dark > 0, c.labelShown) << dark << " dark pixels";
    }
    // Red in the bitmap's 0x00RRGGBB order.
    EXPECT_EQ(at(0, 0) == 0xFF0000u, c.cornerIsParents) << std::hex << at(0, 0);
    DeleteObject(shot);
    DestroyWindow(b);
    ++id;
  }
  g_custom_answer[CDDS_PREERASE] = g_custom_answer[CDDS_PREPAINT] = 0;

  // The item state tells the parent what the default drawing would show.
  struct StateCase {
    const char *name;
    DWORD style;
    bool enabled, checked, focused;
    UINT state;
  } states[] = {
      {"plain push", BS_PUSHBUTTON, true, false, false, 0},
      {"default push", BS_DEFPUSHBUTTON, true, false, false, CDIS_DEFAULT},
      {"disabled", BS_PUSHBUTTON, false, false, false, CDIS_DISABLED},
      {"checked box", BS_AUTOCHECKBOX, true, true, false, CDIS_CHECKED},
      {"focused", BS_PUSHBUTTON, true, false, true, CDIS_FOCUS},
  };
  for (const StateCase &c : states) {
    SCOPED_TRACE(c.name);
    HWND b = make(u"Button", c.style, id++, u"OK");
    EnableWindow(b, c.enabled);
    if (c.checked) SendMessageW(b, BM_SETCHECK, BST_CHECKED, 0);
    if (c.focused) SetFocus(b);
    custom.clear();
    InvalidateRect(b, nullptr, TRUE);
    UpdateWindow(b);
    ASSERT_FALSE(custom.empty());
    for (const CustomDrawNote &n : custom) EXPECT_EQ(n.state, c.state) << "stage " << n.stage;
    DestroyWindow(b);
  }
  g_custom = nullptr;
}

TEST_F(ControlsTest, EditLimitsPasswordsAndNumbers) {
  HWND e = make(u"Edit", ES_AUTOHSCROLL, 70);
  SendMessageW(e, EM_LIMITTEXT, 4, 0);
  notes.clear();
  qv::ui_test::type_text(e, u"abcdef");
  EXPECT_EQ(qv::ui_test::text(e), u"abcd");
  auto cmds = commands();
  ASSERT_GE(cmds.size(), 3u);
  EXPECT_EQ(cmds.back(), (Note{WM_COMMAND, 70, EN_MAXTEXT}));
  DWORD a = 9, b = 9;
  SendMessageW(e, EM_SETSEL, 1, 3);
  SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 3u);
  SendMessageW(e, WM_CHAR, u'Z', 0);
  EXPECT_EQ(qv::ui_test::text(e), u"aZd");
  SendMessageW(e, WM_CHAR, VK_BACK, 0);
  EXPECT_EQ(qv::ui_test::text(e), u"ad");

  HWND pw = make(u"Edit", ES_PASSWORD, 71);
  EXPECT_EQ(SendMessageW(pw, EM_GETPASSWORDCHAR, 0, 0), u'*');
  SendMessageW(pw, EM_SETPASSWORDCHAR, 0x25CF, 0);
  EXPECT_EQ(SendMessageW(pw, EM_GETPASSWORDCHAR, 0, 0), 0x25CF);
  qv::ui_test::type_text(pw, u"secret");
  EXPECT_EQ(qv::ui_test::text(pw), u"secret");  // WM_GETTEXT gives the real text

  HWND num = make(u"Edit", ES_NUMBER, 72);
  qv::ui_test::type_text(num, u"1x2-3");
  EXPECT_EQ(qv::ui_test::text(num), u"123");
  BOOL ok = FALSE;
  EXPECT_EQ(GetDlgItemInt(parent, 72, &ok, FALSE), 123u);
  EXPECT_TRUE(ok);
  SetDlgItemInt(parent, 72, UINT(-5), TRUE);
  EXPECT_EQ(int(GetDlgItemInt(parent, 72, &ok, TRUE)), -5);
  SetDlgItemTextW(parent, 72, u"12a");
  GetDlgItemInt(parent, 72, &ok, FALSE);
  EXPECT_FALSE(ok);
  int stops[] = {10, 20};
  EXPECT_TRUE(SendMessageW(num, EM_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops)));
  // A multi-line edit does not notify on WM_SETTEXT.
  HWND multi = make(u"Edit", ES_MULTILINE, 73);
  notes.clear();
  SetWindowTextW(multi, u"one\r\ntwo");
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(SendMessageW(multi, EM_GETLINECOUNT, 0, 0), 2);
}

TEST_F(ControlsTest, ListBoxOwnerDrawAndSelection) {
  g_item_height = 18;
  HWND lb = make(u"ListBox", LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 80);
  EXPECT_EQ(notes.front(), (Note{WM_MEASUREITEM, 80, 0}));  // fixed height: measured once, at creation
  EXPECT_EQ(SendMessageW(lb, LB_GETITEMHEIGHT, 0, 0), 18);
  for (const char16_t *s : {u"Tray 1", u"Tray 2", u"Manual"}) SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageW(lb, LB_SETITEMDATA, 2, 0xBEEF);
  EXPECT_EQ(SendMessageW(lb, LB_GETITEMDATA, 2, 0), 0xBEEF);
  notes.clear();
  qv::ui_test::run_pending();
  std::vector<UINT> drawn;
  for (const Note &n : notes)
    if (n.msg == WM_DRAWITEM) drawn.push_back(n.code & 0xFFFF);
  EXPECT_EQ(drawn, (std::vector<UINT>{0, 1, 2}));
  notes.clear();
  ASSERT_TRUE(qv::ui_test::choose_list_item(lb, 2));
  EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(commands(), (std::vector<Note>{{WM_COMMAND, 80, LBN_SETFOCUS}, {WM_COMMAND, 80, LBN_SELCHANGE}}));
  notes.clear();
  SendMessageW(lb, LB_SETCURSEL, 0, 0);  // by program: no notification
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(SendMessageW(lb, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(u"tray 2")), 1);
  EXPECT_EQ(SendMessageW(lb, LB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), -1);
  EXPECT_EQ(SendMessageW(lb, LB_GETTEXTLEN, 5, 0), LB_ERR);
}

// A selection made by the program, the keyboard or a click scrolls the list only as far as it takes to show
// the item whole: a visible item leaves the top where it was. The list here shows five items of 20 pixels.
TEST_F(ControlsTest, ListBoxScrollsOnlyAsFarAsTheSelectionNeeds) {
  HWND lb = make(u"ListBox", LBS_NOTIFY, 81);
  for (int i = 0; i < 10; ++i) {
    const std::u16string s = u"Entry " + std::u16string(1, char16_t(u'0' + i));
    SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  }
  SendMessageW(lb, LB_SETITEMHEIGHT, 0, 20);
  RECT c{};
  GetClientRect(lb, &c);
  ASSERT_EQ(c.bottom, 100);
  struct Case {
    const char *how;
    int top, select, want_top;
  };
  const Case cases[] = {
      {"program", 0, 3, 0},  {"program", 0, 4, 0}, {"program", 0, 5, 1}, {"program", 0, 9, 5},
      {"program", 6, 2, 2},  {"program", 6, 8, 6}, {"program", 3, -1, 3},
      {"down key", 0, 5, 1},  // from 4, the last item shown
      {"up key", 6, 5, 5},    // from 6, the top item
      {"user", 0, 1, 0},      {"user", 2, 4, 2},   {"user", 0, 9, 5},    {"user", 7, 1, 1},
  };
  for (const Case &t : cases) {
    SCOPED_TRACE(std::string(t.how) + " selects " + std::to_string(t.select) + " from top " + std::to_string(t.top));
    const std::string how = t.how;
    if (how == "down key") SendMessageW(lb, LB_SETCURSEL, 4, 0);
    if (how == "up key") SendMessageW(lb, LB_SETCURSEL, 6, 0);
    SendMessageW(lb, LB_SETTOPINDEX, WPARAM(t.top), 0);
    if (how == "program") SendMessageW(lb, LB_SETCURSEL, WPARAM(t.select), 0);
    if (how == "down key") SendMessageW(lb, WM_KEYDOWN, VK_DOWN, 0);
    if (how == "up key") SendMessageW(lb, WM_KEYDOWN, VK_UP, 0);
    if (how == "user") {
      ASSERT_TRUE(qv::ui_test::choose_list_item(lb, t.select));
    }
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), t.select);
    EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), t.want_top);
  }
  // An item above the top lies above the client area.
  SendMessageW(lb, LB_SETTOPINDEX, 3, 0);
  RECT item{};
  SendMessageW(lb, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(item.top, -40);
  EXPECT_EQ(item.bottom, -20);
}

// Each piece of "A\tB\tC" starts at its tab stop: stops in quarters of the font's average character width, one
// stop repeating, several each for itself, none (the style alone) every 32, an empty message every 2. A
// multi-line edit given stops places its pieces the same way, its units quarters of the dialog base width.
TEST_F(ControlsTest, ListBoxTabStopsPlaceEachPiece) {
  struct Case {
    std::vector<int> stops;
    bool send;
    int b, c;  // where B and C start, in quarters
    bool edit = false;
  } cases[] = {{{}, false, 32, 64},         {{60}, true, 60, 120},        {{40, 100}, true, 40, 100},
               {{40}, true, 40, 80},        {{60}, true, 60, 120, true},  {{40, 100}, true, 40, 100, true}};
  int id = 120;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.b * 1000 + c.c + (c.edit ? 100000 : 0));
    HWND lb = c.edit ? make(u"Edit", ES_MULTILINE | ES_READONLY, id++)
                     : make(u"ListBox", LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT, id++);
    SetWindowPos(lb, nullptr, 0, 0, 380, 40, SWP_NOZORDER);
    if (c.send) {
      EXPECT_TRUE(SendMessageW(lb, c.edit ? EM_SETTABSTOPS : LB_SETTABSTOPS, c.stops.size(),
                               reinterpret_cast<LPARAM>(c.stops.data())));
    }
    if (c.edit) SetWindowTextW(lb, u"A\tB\tC\r\n");
    else SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A\tB\tC"));
    // A font of the test's own, so the units are those of the font the list draws with.
    HFONT font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Sans");
    SendMessageW(lb, WM_SETFONT, WPARAM(font), FALSE);
    HDC dc = GetDC(lb);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(lb, dc);
    // The first dark column at or after each stop (the text starts 2 pixels in).
    HBITMAP shot = qv::user::capture_window(lb);
    ASSERT_TRUE(shot);
    BITMAP bm{};
    GetObjectW(shot, sizeof bm, &bm);
    const auto *px = static_cast<const uint32_t *>(bm.bmBits);
    auto dark = [&](int x) {
      for (int y = 0; y < std::min<LONG>(bm.bmHeight, 18); ++y) {
        const uint32_t p = px[size_t(y) * size_t(bm.bmWidth) + size_t(x)];
        if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 300) return true;
      }
      return false;
    };
    auto first_dark_from = [&](int x) {
      for (; x < bm.bmWidth; ++x)
        if (dark(x)) return x;
      return -1;
    };
    const int border = 0;  // the list has no frame
    // A list's stops count in its font's average width, an edit's in the dialog base width.
    const int unit = c.edit ? LOWORD(GetDialogBaseUnits()) : tm.tmAveCharWidth;
    const int b = border + 2 + c.b * unit / 4, cc = border + 2 + c.c * unit / 4;
    EXPECT_FALSE(dark(b - 2)) << "room before B";
    EXPECT_LE(first_dark_from(b - 1), b + 2);
    EXPECT_FALSE(dark(cc - 2)) << "room before C";
    EXPECT_LE(first_dark_from(cc - 1), cc + 2);
    DeleteObject(shot);
    DestroyWindow(lb);
    DeleteObject(font);
  }
}

TEST_F(ControlsTest, ComboBoxDropDownListProtocol) {
  g_item_height = 22;
  HWND cb = make(u"ComboBox", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 90);
  // Owner-drawn fixed: the selection field (-1) and the list items (0) are measured at creation.
  EXPECT_EQ(notes, (std::vector<Note>{{WM_MEASUREITEM, 90, UINT(-1)}, {WM_MEASUREITEM, 90, 0}}));
  EXPECT_EQ(SendMessageW(cb, CB_GETITEMHEIGHT, 0, 0), 22);
  for (const char16_t *s : {u"Letter", u"A4", u"Legal"}) SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageW(cb, CB_SETITEMDATA, 1, 9);
  SendMessageW(cb, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(qv::ui_test::text(cb), u"A4");
  EXPECT_EQ(SendMessageW(cb, CB_GETITEMDATA, 1, 0), 9);

  COMBOBOXINFO ci{sizeof(ci)};
  ASSERT_TRUE(GetComboBoxInfo(cb, &ci));
  EXPECT_EQ(FindWindowW(u"ComboLBox", nullptr), ci.hwndList);
  EXPECT_FALSE(IsWindowVisible(ci.hwndList));

  notes.clear();
  SendMessageW(cb, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_TRUE(IsWindowVisible(ci.hwndList));
  SendMessageW(cb, CB_SHOWDROPDOWN, FALSE, 0);
  EXPECT_EQ(commands(), (std::vector<Note>{{WM_COMMAND, 90, CBN_DROPDOWN},
                                           {WM_COMMAND, 90, CBN_SELENDCANCEL},
                                           {WM_COMMAND, 90, CBN_CLOSEUP}}));
  // Choosing the item already selected changes nothing: no CBN_SELCHANGE.
  notes.clear();
  qv::ui_test::choose_combo_item(cb, 1);
  for (const Note &n : commands()) EXPECT_NE(n.code, UINT(CBN_SELCHANGE));
  EXPECT_TRUE(qv::ui_test::choose_combo_text(cb, u"Legal"));
  EXPECT_EQ(qv::ui_test::selection(cb), 2);

  EXPECT_EQ(SendMessageW(cb, CB_GETEXTENDEDUI, 0, 0), FALSE);
  SendMessageW(cb, CB_SETEXTENDEDUI, TRUE, 0);
  notes.clear();
  SendMessageW(cb, WM_KEYDOWN, VK_DOWN, 0);  // extended UI: the down arrow opens the list
  EXPECT_TRUE(SendMessageW(cb, CB_GETDROPPEDSTATE, 0, 0));
  SendMessageW(cb, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(SendMessageW(cb, CB_GETDROPPEDSTATE, 0, 0));
  DestroyWindow(cb);
  EXPECT_FALSE(IsWindow(ci.hwndList));
}

// The dropped list is as wide as the box unless a wider list was asked for; a narrower ask keeps the box's
// width, a bad one fails and keeps what was set, and a simple combo box (its list always shown) has no width.
TEST_F(ControlsTest, ComboBoxDroppedWidthIsAtLeastTheBoxes) {
  HWND cb = make(u"ComboBox", CBS_DROPDOWNLIST | CBS_HASSTRINGS, 93);
  SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Setting 20"));
  RECT box{};
  GetWindowRect(cb, &box);
  const int boxWidth = box.right - box.left;
  EXPECT_EQ(SendMessageW(cb, CB_GETDROPPEDWIDTH, 0, 0), boxWidth);
  struct Case {
    WPARAM asked;
    LRESULT answer;  // CB_ERR: refused
    int width;       // of the list as it drops
  } cases[] = {
      {WPARAM(boxWidth + 90), boxWidth + 90, boxWidth + 90},
      {WPARAM(boxWidth - 60), boxWidth, boxWidth},
      {0, boxWidth, boxWidth},
      {WPARAM(boxWidth + 40), boxWidth + 40, boxWidth + 40},
      {40000, CB_ERR, boxWidth + 40},
      {WPARAM(-1), CB_ERR, boxWidth + 40},
  };
  COMBOBOXINFO ci{sizeof(ci)};
  ASSERT_TRUE(GetComboBoxInfo(cb, &ci));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(SendMessageW(cb, CB_SETDROPPEDWIDTH, c.asked, 0), c.answer);
    EXPECT_EQ(SendMessageW(cb, CB_GETDROPPEDWIDTH, 0, 0), c.width);
    SendMessageW(cb, CB_SHOWDROPDOWN, TRUE, 0);
    RECT list{};
    GetWindowRect(ci.hwndList, &list);
    EXPECT_EQ(list.right - list.left, c.width);
    EXPECT_EQ(list.left, box.left) << "the list opens under the box, from its left edge";
    SendMessageW(cb, CB_SHOWDROPDOWN, FALSE, 0);
  }
  // Set while the list is down, it takes the new width at once.
  SendMessageW(cb, CB_SHOWDROPDOWN, TRUE, 0);
  SendMessageW(cb, CB_SETDROPPEDWIDTH, WPARAM(boxWidth + 120), 0);
  RECT list{};
  GetWindowRect(ci.hwndList, &list);
  EXPECT_EQ(list.right - list.left, boxWidth + 120);
  SendMessageW(cb, CB_SHOWDROPDOWN, FALSE, 0);
  DestroyWindow(cb);
  HWND simple = make(u"ComboBox", CBS_SIMPLE | CBS_HASSTRINGS, 94);
  EXPECT_EQ(SendMessageW(simple, CB_SETDROPPEDWIDTH, 200, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(simple, CB_GETDROPPEDWIDTH, 0, 0), CB_ERR);
  DestroyWindow(simple);
}

// The owner draws the selection field of a combo on a DC clipped to the field: a text longer than the field
// stops at the drop button. A disabled combo draws its field disabled.
TEST_F(ControlsTest, OwnerDrawnComboFieldIsClippedToItsItem) {
  HWND cb = make(u"ComboBox", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 92);
  SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Long Edge Left"));
  SendMessageW(cb, CB_SETCURSEL, 0, 0);
  for (const bool enabled : {true, false}) {
    EnableWindow(cb, enabled);
    g_drawn_clip = g_drawn_item = RECT{};
    InvalidateRect(cb, nullptr, TRUE);
    UpdateWindow(cb);
    RECT client{};
    GetClientRect(cb, &client);
    EXPECT_GT(g_drawn_item.right, g_drawn_item.left);
    EXPECT_LT(g_drawn_item.right, client.right) << "the drop button lies right of the field";
    EXPECT_TRUE(EqualRect(&g_drawn_clip, &g_drawn_item))
        << g_drawn_clip.left << "," << g_drawn_clip.top << "," << g_drawn_clip.right << "," << g_drawn_clip.bottom;
    EXPECT_EQ((g_drawn_state & ODS_DISABLED) != 0, !enabled);
  }
  DestroyWindow(cb);
}

TEST_F(ControlsTest, DropDownComboHasAnEditPart) {
  HWND cb = make(u"ComboBox", CBS_DROPDOWN | CBS_HASSTRINGS, 91);
  SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Port 9100"));
  COMBOBOXINFO ci{sizeof(ci)};
  ASSERT_TRUE(GetComboBoxInfo(cb, &ci));
  ASSERT_NE(ci.hwndItem, cb);
  notes.clear();
  qv::ui_test::type_text(ci.hwndItem, u"L");
  EXPECT_EQ(qv::ui_test::text(cb), u"L");
  auto cmds = commands();
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), Note{WM_COMMAND, 91, CBN_EDITCHANGE}), cmds.end());
  qv::ui_test::choose_combo_item(cb, 0);
  EXPECT_EQ(qv::ui_test::text(cb), u"Port 9100");
}

TEST_F(ControlsTest, StaticAndScrollBars) {
  HWND st = make(u"Static", SS_ICON, 95);
  HICON warn = LoadIconW(nullptr, IDI_WARNING);
  SendMessageW(st, STM_SETICON, reinterpret_cast<WPARAM>(warn), 0);
  EXPECT_EQ(SendMessageW(st, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(warn));
  HWND sb = make(u"ScrollBar", SBS_VERT, 96);
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 99, 10, 500, 0};
  EXPECT_EQ(SetScrollInfo(sb, SB_CTL, &si, TRUE), 90);  // clamped to max - page + 1
  SCROLLINFO got{sizeof(got), SIF_ALL};
  ASSERT_TRUE(GetScrollInfo(sb, SB_CTL, &got));
  EXPECT_EQ(got.nPos, 90);
  EXPECT_EQ(got.nPage, 10u);
  EXPECT_EQ(SendMessageW(sb, SBM_GETPOS, 0, 0), 90);
  SetScrollPos(parent, SB_HORZ, 5, FALSE);
  EXPECT_EQ(GetScrollPos(parent, SB_HORZ), 5);
  RECT update;
  EXPECT_EQ(ScrollWindowEx(parent, 0, -10, nullptr, nullptr, nullptr, &update, SW_SCROLLCHILDREN | SW_INVALIDATE),
            SIMPLEREGION);
  RECT client;
  GetClientRect(parent, &client);
  EXPECT_EQ(update.top, client.bottom - 10);
  RECT r;
  GetWindowRect(st, &r);
  POINT origin{0, 0};
  ClientToScreen(parent, &origin);
  EXPECT_EQ(r.top - origin.y, 0);  // moved up by 10 from y = 10
}

TEST_F(ControlsTest, DumpShowsClassIdTextStateAndRectangle) {
  HWND b = make(u"Button", BS_AUTOCHECKBOX, 42, u"Duplex");
  qv::ui_test::click(b);
  std::string d = qv::ui_test::dump(parent);
  EXPECT_NE(d.find("QvParent id=0 \"parent\" [visible"), std::string::npos) << d;
  EXPECT_NE(d.find("  Button id=42 \"Duplex\" [visible focus check=1] ("), std::string::npos) << d;
}

}  // namespace
