// Dialogs from templates: the message order a dialog procedure sees, scripted users, in-memory and
// rewritten templates, and dialogs nothing answers.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "fixture_ids.h"
#include "qv/dialog_template.h"
#include "qv/text.h"
#include "qv/ui_test.h"
#include "template_builder.h"

namespace {

using qv::ui_test::choose_combo_item;
using qv::ui_test::click_item;
using qv::ui_test::type_item;

// What a test gets back from options_proc: the messages in order, and the control values copied
// when OK or Cancel closes the dialog. The pointer travels as the lParam of the dialog call and is
// then kept in DWLP_USER, so the object must outlive the window; even WM_DESTROY still writes to
// the log.
struct Options {
  std::vector<std::string> log;
  std::u16string name;
  // -1 is also CB_ERR, which CB_GETCURSEL answers when nothing is selected, so it does not tell an
  // unclosed dialog from an empty choice.
  int size = -1;
  UINT duplex = 0;
};

// Builds one log entry from the two halves of a WM_COMMAND wParam, for example "size
// CBN_DROPDOWN". Ids and codes without a table entry stay decimal, so an unexpected notification
// still shows up in the log instead of vanishing.
std::string command_name(WORD id, WORD code) {
  static const std::pair<WORD, const char *> ids[] = {{IDC_NAME, "name"}, {IDC_SIZE, "size"}, {IDC_DUPLEX, "duplex"},
                                                     {IDC_COPIES, "copies"}, {IDOK, "ok"}, {IDCANCEL, "cancel"}};
  std::string n = std::to_string(id);
  for (auto &[i, s] : ids)
    if (i == id) n = s;
  static const std::pair<WORD, const char *> edit[] = {{EN_SETFOCUS, "EN_SETFOCUS"}, {EN_KILLFOCUS, "EN_KILLFOCUS"},
                                                      {EN_CHANGE, "EN_CHANGE"},     {EN_UPDATE, "EN_UPDATE"}};
  static const std::pair<WORD, const char *> combo[] = {
      {CBN_SELCHANGE, "CBN_SELCHANGE"}, {CBN_SETFOCUS, "CBN_SETFOCUS"}, {CBN_KILLFOCUS, "CBN_KILLFOCUS"},
      {CBN_DROPDOWN, "CBN_DROPDOWN"},   {CBN_CLOSEUP, "CBN_CLOSEUP"},   {CBN_SELENDOK, "CBN_SELENDOK"},
      {CBN_SELENDCANCEL, "CBN_SELENDCANCEL"}};
  std::string c = std::to_string(code);
  // The id picks the code table because notification codes are only unique within a control class:
  // 1 is CBN_SELCHANGE from a combo box but BN_PAINT from a button.
  if (id == IDC_NAME || id == IDC_COPIES)
    for (auto &[k, s] : edit)
      if (k == code) c = s;
  if (id == IDC_SIZE)
    for (auto &[k, s] : combo)
      if (k == code) c = s;
  // BN_CLICKED is 0, so the WM_COMMAND that the dialog manager makes from Enter or Escape gets the
  // same name as a mouse click.
  if ((id == IDC_DUPLEX || id == IDOK || id == IDCANCEL) && code == BN_CLICKED) c = "BN_CLICKED";
  return n + " " + c;
}

// Set in the same expression that opens the dialog and cleared in TearDown, because it points at a
// local of the running test.
Options *g_opening = nullptr;  // the dialog being opened: WM_SETFONT comes before WM_INITDIALOG's lParam

// Adding half the divisor rounds halves up for values of zero or more: dlu(5, 6, 4) is (30 + 2) /
// 4 = 8, where plain division of 30 by 4 gives 7.
LONG dlu(LONG v, LONG base, LONG div) { return (v * base + div / 2) / div; }  // MulDiv, rounded

// Logs what it sees and answers FALSE for whatever it leaves to default processing. It runs
// re-entrantly: control calls made here can send WM_COMMAND back into it before they return.
INT_PTR CALLBACK options_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto *o = reinterpret_cast<Options *>(GetWindowLongPtrW(dlg, DWLP_USER));
  // DWLP_USER is zero until WM_INITDIALOG fills it, so earlier messages go to the Options being
  // opened. A dialog opened without g_opening leaves o null, hence the checks below.
  if (!o) o = g_opening;
  switch (msg) {
    case WM_SETFONT:
      if (o) o->log.push_back("WM_SETFONT");
      return FALSE;
    case WM_INITDIALOG: {
      o = reinterpret_cast<Options *>(lp);
      // Stored before the controls are touched: SetDlgItemTextW below sends EN_UPDATE and
      // EN_CHANGE straight back here, and those entries belong in this dialog's log.
      SetWindowLongPtrW(dlg, DWLP_USER, lp);
      o->log.push_back("WM_INITDIALOG");
      // The insertion order fixes the indexes if the list is unsorted: 0 is Letter, 1 is A4, 2 is
      // Legal. The scripted test picks index 1 and expects it back in Options::size.
      for (const char16_t *s : {u"Letter", u"A4", u"Legal"})
        SendDlgItemMessageW(dlg, IDC_SIZE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      // Selecting by message sends no CBN_SELCHANGE, so this adds nothing to the log; only a
      // user's choice does.
      SendDlgItemMessageW(dlg, IDC_SIZE, CB_SETCURSEL, 0, 0);
      SetDlgItemTextW(dlg, IDC_NAME, u"x");
      return TRUE;
    }
    case WM_COMMAND:
      if (!o) return FALSE;
      o->log.push_back(command_name(LOWORD(wp), HIWORD(wp)));
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        // The values are copied now because the controls are gone once the modal call returns to
        // the test. The buffer keeps at most 63 characters and the terminator.
        WCHAR buf[64];
        GetDlgItemTextW(dlg, IDC_NAME, buf, 64);
        o->name = buf;
        o->size = int(SendDlgItemMessageW(dlg, IDC_SIZE, CB_GETCURSEL, 0, 0));
        o->duplex = IsDlgButtonChecked(dlg, IDC_DUPLEX);
        // EndDialog only marks the dialog as finished; the window is destroyed after this
        // procedure returns. Its second argument becomes the result of DialogBoxParamW, so the
        // caller sees IDOK or IDCANCEL.
        EndDialog(dlg, LOWORD(wp));
      }
      return TRUE;
    case WM_DESTROY:
      if (o) o->log.push_back("WM_DESTROY");
      return FALSE;
  }
  return FALSE;
}

// Gives each test a fresh script state and collects reported failures in a vector, so a test can
// either demand that none occurred or inspect the text of one it provoked.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::ui_test::reset();
    // Registered after the reset. The handler captures the fixture, so it must not be called once
    // the fixture is gone; TearDown resets again for that reason.
    qv::ui_test::on_failure([this](const std::string &m) { failures.push_back(m); });
    qv::ui_test::set_time_limit(std::chrono::milliseconds(2000));
  }
  void TearDown() override {
    qv::ui_test::reset();
    g_opening = nullptr;
  }
  std::vector<std::string> failures;
};

TEST_F(DialogTest, ScriptFillsTheDialogAndPressesOk) {
  Options o;
  // The script runs inside DialogBoxParamW, so capturing locals by reference works: they are alive
  // until that call returns.
  qv::ui_test::on_dialog(IDD_OPTIONS, [&](HWND dlg) {
    o.log.push_back("-- script");
    // "Bob" over the initial "x" logs three EN_UPDATE and EN_CHANGE pairs, one for each letter.
    // The first letter replaces the old text, as clearing it separately would add a fourth pair.
    type_item(dlg, IDC_NAME, u"Bob");
    // A failed ASSERT leaves only this lambda, not the test: the later clicks are skipped and the
    // dialog is still open at that point.
    ASSERT_TRUE(choose_combo_item(GetDlgItem(dlg, IDC_SIZE), 1));
    click_item(dlg, IDC_DUPLEX);
    click_item(dlg, IDOK);
  });
  // The comma operator guarantees that g_opening is set before the dialog is created, in time for
  // WM_SETFONT.
  INT_PTR r = (g_opening = &o, DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_OPTIONS), nullptr, options_proc, reinterpret_cast<LPARAM>(&o)));
  EXPECT_EQ(r, IDOK);
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty vector.
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(o.name, u"Bob");
  EXPECT_EQ(o.size, 1);
  EXPECT_EQ(o.duplex, UINT(BST_CHECKED));
  // The whole log is compared, so an extra, missing or reordered notification fails the test. The
  // check box and button show no focus entries, because buttons report focus changes only with
  // BS_NOTIFY.
  const std::vector<std::string> expected = {
      "WM_SETFONT",  // DS_SETFONT: before the controls exist
      "WM_INITDIALOG",
      "name EN_UPDATE", "name EN_CHANGE",  // SetDlgItemText on a single-line edit notifies
      "name EN_SETFOCUS",                  // TRUE from WM_INITDIALOG: focus to the first tab stop
      "-- script",
      "name EN_UPDATE", "name EN_CHANGE", "name EN_UPDATE", "name EN_CHANGE", "name EN_UPDATE", "name EN_CHANGE",
      "name EN_KILLFOCUS", "size CBN_SETFOCUS", "size CBN_DROPDOWN",
      "size CBN_SELCHANGE", "size CBN_SELENDOK", "size CBN_CLOSEUP",
      "size CBN_KILLFOCUS", "duplex BN_CLICKED",
      "ok BN_CLICKED",
      "WM_DESTROY",
  };
  EXPECT_EQ(o.log, expected);
}

TEST_F(DialogTest, LayoutFollowsDialogUnitsOfTheFont) {
  qv::ui_test::on_dialog(IDD_OPTIONS, [](HWND dlg) {
    RECT client;
    GetClientRect(dlg, &client);
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height: 200 * 6 / 4 = 300 and 120 * 13 / 8 = 195 pixels.
    EXPECT_EQ(client.right, 200 * 6 / 4);  // MS Shell Dlg 8: 6 x 13 base units
    EXPECT_EQ(client.bottom, 120 * 13 / 8);
    // The edit's corners in dialog units. MapDialogRect turns them into 75, 16, 225, 39; the top
    // is 10 * 13 / 8 = 16.25, rounded to 16.
    RECT r{50, 10, 150, 24};
    MapDialogRect(dlg, &r);
    RECT edit;
    GetWindowRect(GetDlgItem(dlg, IDC_NAME), &edit);
    // Treats the RECT as two points, its corners, and moves both from screen to client
    // coordinates, where the mapped rectangle lies.
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT *>(&edit), 2);
    EXPECT_EQ(edit.left, r.left);
    EXPECT_EQ(edit.top, r.top);
    EXPECT_EQ(edit.right, r.right);
    EXPECT_EQ(edit.bottom, r.bottom);
    // The template's edit border becomes a client edge; DS_MODALFRAME and DS_CONTEXTHELP show in the styles.
    EXPECT_TRUE(GetWindowLongW(GetDlgItem(dlg, IDC_NAME), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_TRUE(GetWindowLongW(dlg, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
    EXPECT_TRUE(GetWindowLongW(dlg, GWL_EXSTYLE) & WS_EX_CONTEXTHELP);
    WCHAR cls[16];
    GetClassNameW(dlg, cls, 16);
    EXPECT_EQ(std::u16string(cls), u"#32770");
    EXPECT_NE(SendDlgItemMessageW(dlg, IDC_ICON, STM_GETICON, 0, 0), 0);  // ICON control loaded IDI_PRINTER
    EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
    // A result that neither OK nor Cancel gives, so the check after the call proves that the
    // script reached its end.
    EndDialog(dlg, 7);
  });
  Options o;
  EXPECT_EQ((g_opening = &o, DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_OPTIONS), nullptr, options_proc, reinterpret_cast<LPARAM>(&o))), 7);
}

TEST_F(DialogTest, KeyboardEnterPressesTheDefaultButtonAndEscapeCancels) {
  // Each pass has its own Options and sets g_opening again, since the one from the pass before no
  // longer exists.
  for (UINT key : {UINT(VK_RETURN), UINT(VK_ESCAPE)}) {
    Options o;
    // The key goes to the focused control, the name edit, and not to a button: the dialog manager
    // has to turn it into IDOK or IDCANCEL.
    qv::ui_test::on_dialog(IDD_OPTIONS, [key](HWND dlg) { qv::ui_test::press_key(GetFocus(), key); (void)dlg; });
    INT_PTR r = (g_opening = &o, DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_OPTIONS), nullptr, options_proc, reinterpret_cast<LPARAM>(&o)));
    EXPECT_EQ(r, key == VK_RETURN ? IDOK : IDCANCEL);
  }
}

TEST_F(DialogTest, TabMovesFocusThroughTabStopsInTemplateOrder) {
  qv::ui_test::on_dialog(IDD_OPTIONS, [](HWND dlg) {
    // Focus starts on IDC_NAME, so the list begins with the next stop and ends where it started,
    // which also checks the wrap after IDCANCEL.
    const int order[] = {IDC_SIZE, IDC_DUPLEX, IDC_COPIES, IDOK, IDCANCEL, IDC_NAME};
    for (int id : order) {
      qv::ui_test::press_key(GetFocus(), VK_TAB);
      EXPECT_EQ(GetDlgCtrlID(GetFocus()), id);
    }
    // With lParam FALSE, wParam is a direction and nonzero means back; with lParam TRUE, as below,
    // wParam is the handle of the control to focus.
    SendMessageW(dlg, WM_NEXTDLGCTL, TRUE, FALSE);  // previous
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDCANCEL);
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDC_COPIES)), TRUE);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_COPIES);
    EndDialog(dlg, IDOK);
  });
  Options o;
  (g_opening = &o, DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_OPTIONS), nullptr, options_proc, reinterpret_cast<LPARAM>(&o)));
}

// Ends with 55 on Cancel, a value distinct from IDCANCEL and from the -1 of a failed dialog, so a
// test can tell how the dialog ended.
INT_PTR CALLBACK plain_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL) EndDialog(dlg, 55);
  return msg == WM_INITDIALOG;
}

// With no script the dialog fails at once: the time limit is far beyond the test's own timeout, so a dialog
// that waited for it would never return.
TEST_F(DialogTest, UnansweredDialogFailsFastInsteadOfHanging) {
  qv::ui_test::set_time_limit(std::chrono::hours(1));
  INT_PTR r = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PLAIN), nullptr, plain_proc, 0);
  // -1 is the failure result of DialogBoxParamW. Had a Cancel command closed the dialog,
  // plain_proc would have given 55.
  EXPECT_EQ(r, -1);
  // An ASSERT, because the lines below index failures[0].
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("\"Plain\""), std::string::npos);
  EXPECT_NE(failures[0].find("no test script"), std::string::npos);
  EXPECT_NE(failures[0].find("Button id=2 \"Close\""), std::string::npos) << failures[0];  // the window dump
}

// The owner hears WM_ENTERIDLE each time the dialog's loop has run dry.
HANDLE g_idle = nullptr;
LRESULT CALLBACK idle_owner_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ENTERIDLE) SetEvent(g_idle);
  return DefWindowProcW(w, msg, wp, lp);
}

// Holds a pointer to the handle, not the handle, because the worker starts before the dialog
// exists.
struct Closer {
  HWND *dialog;
  HANDLE idle;
};
// Reads the handle only after the event: by the time the loop first runs dry, the script must have
// stored it. The command is posted, so plain_proc ends the dialog on the dialog's own thread.
DWORD WINAPI close_when_idle(LPVOID p) {
  auto *c = static_cast<Closer *>(p);
  WaitForSingleObject(c->idle, INFINITE);
  PostMessageW(*c->dialog, WM_COMMAND, IDCANCEL, 0);
  return 0;
}

// A worker of the program may still end the dialog: a loop that ran dry waits for it, with no script and no
// timer, and nothing is reported.
TEST_F(DialogTest, ARunningWorkerKeepsTheLoopWaiting) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = idle_owner_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = u"QvIdleOwner";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, u"QvIdleOwner", u"owner", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(owner);
  // Manual reset and initially unset: it stays set after the first WM_ENTERIDLE, so the worker
  // gets through even if it starts waiting late.
  g_idle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  static HWND dialog = nullptr;
  qv::ui_test::on_dialog(IDD_PLAIN, [](HWND d) { dialog = d; });
  Closer closer{&dialog, g_idle};
  // Started before the dialog opens, as this thread is then held in DialogBoxParamW until the
  // worker's command arrives.
  HANDLE worker = CreateThread(nullptr, 0, close_when_idle, &closer, 0, nullptr);
  ASSERT_TRUE(worker);
  // The owner must be passed here, since WM_ENTERIDLE goes to the owner of the modal dialog;
  // without it the event would never be set.
  EXPECT_EQ(DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PLAIN), owner, plain_proc, 0), 55);
  EXPECT_TRUE(failures.empty()) << failures.front();
  // The worker uses closer on this stack and the event handle, so it must have finished before
  // either goes away.
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
  CloseHandle(g_idle);
  DestroyWindow(owner);
}

TEST_F(DialogTest, ScriptsMatchByCaptionWhenNoTemplateIdIsKnown) {
  // Posted, not sent, so the modal loop handles it after the script has returned.
  qv::ui_test::on_dialog_caption(u"Plain", [](HWND dlg) { PostMessageW(dlg, WM_CLOSE, 0, 0); });
  // WM_CLOSE becomes IDCANCEL through DefDlgProc.
  EXPECT_EQ(DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PLAIN), nullptr, plain_proc, 0), 55);
}

TEST_F(DialogTest, InMemoryTemplateExOpensModally) {
  // The id 70000 is above the 16-bit limit on purpose: cut to a WORD it would be 4464, and
  // GetDlgItem would not find the edit.
  qvtest::DialogSpec shape{DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION, 0, 0, 160, 60, u"Built", 9,
                          u"Segoe UI",
                          {{WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 100, 14, 70000, 0x81, u"seed"},
                           {WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 100, 40, 50, 14, IDOK, 0x80, u"OK"}}};
  auto tmpl = qvtest::build_dialog_ex(shape);
  qv::ui_test::on_dialog_caption(u"Built", [](HWND dlg) {
    HWND edit = GetDlgItem(dlg, 70000);  // DLGTEMPLATEEX ids are DWORDs
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(qv::ui_test::text(edit), u"seed");
    RECT client;
    GetClientRect(dlg, &client);
    // 160 * 7 / 4 is exactly 280. The height is 60 * 15 / 8 = 112.5, so it goes through dlu, which
    // gives 113 where plain division would give 112.
    EXPECT_EQ(client.right, 160 * 7 / 4);  // 9 pt: 7 x 15
    EXPECT_EQ(client.bottom, dlu(60, 15, 8));
    qv::ui_test::type_text(edit, u"typed");
    qv::ui_test::click_item(dlg, IDOK);
  });
  struct Seen {
    std::u16string text;
  } seen;
  // A lambda without captures converts to DLGPROC, so the result has to travel through lParam and
  // DWLP_USER instead of a capture.
  auto proc = [](HWND dlg, UINT msg, WPARAM wp, LPARAM lp) -> INT_PTR {
    if (msg == WM_INITDIALOG) SetWindowLongPtrW(dlg, DWLP_USER, lp);
    if (msg == WM_COMMAND && LOWORD(wp) == IDOK) {
      reinterpret_cast<Seen *>(GetWindowLongPtrW(dlg, DWLP_USER))->text = qv::ui_test::item_text(dlg, 70000);
      EndDialog(dlg, 3);
    }
    return msg == WM_INITDIALOG;
  };
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, qvtest::as_template(tmpl), nullptr, proc, reinterpret_cast<LPARAM>(&seen)), 3);
  EXPECT_EQ(seen.text, u"typed");
}

// Plain TEST without the fixture: it only parses bytes and opens no window.
TEST(DialogTemplateReader, WalksTheItemsAndRefusesEveryCutCopy) {
  qvtest::DialogSpec shape{DS_SETFONT | WS_CHILD, 0, 0, 160, 60, u"Page", 8, u"MS Shell Dlg",
                          {{WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 7, 9, 60, 10, 1014, 0x80, u"Collate"},
                           {WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 17, 20, 100, 120, 1000, 0x85, u""}}};
  auto tmpl = qvtest::build_dialog_ex(shape);
  const auto *bytes = reinterpret_cast<const BYTE *>(tmpl.data());
  // Whole elements of the container counted in bytes, so the size can include padding after the
  // last item.
  const size_t size = tmpl.size() * sizeof(tmpl[0]);
  auto t = qv::user::parse_dialog_template(bytes, size);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->items.size(), 2u);
  EXPECT_EQ(t->items[0].id, 1014u);
  EXPECT_TRUE(t->items[0].cls.is_ordinal);
  EXPECT_EQ(t->items[0].cls.ordinal, 0x80);
  EXPECT_EQ(t->items[1].id, 1000u);
  EXPECT_EQ(t->items[1].cls.ordinal, 0x85);
  // Positions and sizes come out in dialog units, exactly as the shape gave them.
  EXPECT_EQ(t->items[1].x, 17);
  EXPECT_EQ(t->items[1].cy, 120);
  // The last item's fields end before the buffer's padding; every shorter copy is refused whole.
  size_t shortest = size;
  while (shortest > 0 && qv::user::parse_dialog_template(bytes, shortest - 1)) --shortest;
  // The search above stops at the first refused length; this loop covers all shorter ones too,
  // down to an empty buffer, so no early cut can parse as a smaller dialog.
  for (size_t n = 0; n < shortest; ++n) EXPECT_FALSE(qv::user::parse_dialog_template(bytes, n)) << n;
}

TEST_F(DialogTest, CopiedTemplateWithNewFontAndStyleOpensTheSameWay) {
  HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(IDD_OPTIONS), RT_DIALOG);
  ASSERT_NE(r, nullptr);
  // The pointer leads into the loaded module's resource data, which needs no release;
  // rewrite_dialog_ex gets it as const input and the result is a separate buffer.
  auto *orig = static_cast<const BYTE *>(LockResource(LoadResource(nullptr, r)));
  DWORD style = DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION;  // no system menu, centred
  auto tmpl = qvtest::rewrite_dialog_ex(orig, SizeofResource(nullptr, r), style, 12, u"Tahoma");
  Options o;
  qv::ui_test::on_dialog_caption(u"Options", [&](HWND dlg) {
    EXPECT_FALSE(GetWindowLongW(dlg, GWL_STYLE) & WS_SYSMENU);
    RECT client, window, work;
    GetClientRect(dlg, &client);
    // The same 200 x 120 units as the original now give 450 x 300 pixels, so the size must follow
    // the new font.
    EXPECT_EQ(client.right, 200 * 9 / 4);  // 12 pt: 9 x 20
    EXPECT_EQ(client.bottom, 120 * 20 / 8);
    GetWindowRect(dlg, &window);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Half of work.right is the centre of a work area that starts at 0; the tolerance of one pixel
    // absorbs the halving of odd widths.
    EXPECT_NEAR((window.left + window.right) / 2, work.right / 2, 1);
    type_item(dlg, IDC_NAME, u"Eve");
    click_item(dlg, IDOK);
  });
  EXPECT_EQ((g_opening = &o, DialogBoxIndirectParamW(nullptr, qvtest::as_template(tmpl), nullptr, options_proc, reinterpret_cast<LPARAM>(&o))), IDOK);
  EXPECT_EQ(o.name, u"Eve");
  EXPECT_EQ(o.log.front(), "WM_SETFONT");
}

// A program that gives its templates another font copies them first; scripts find the copy by the template's
// id as they find the original, while a template laid out in any other way is not taken for it.
TEST_F(DialogTest, CopiesOfTheProgramsTemplatesAreFoundByTheirId) {
  // Uses EXPECT rather than ASSERT, because ASSERT needs a function returning void and this lambda
  // returns the pointer and size.
  auto resource = [](WORD id) {
    HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_DIALOG);
    EXPECT_NE(r, nullptr);
    return std::pair{static_cast<const BYTE *>(LockResource(LoadResource(nullptr, r))), size_t(SizeofResource(nullptr, r))};
  };
  auto [options, options_size] = resource(IDD_OPTIONS);
  auto [radios, radios_size] = resource(IDD_RADIOS);
  // IDD_PLAIN as a DLGTEMPLATEEX, its button at x.
  auto plain = [](short x) {
    return qvtest::build_dialog_ex({WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 0, 100, 40, u"Plain", 9, u"Tahoma",
                                    {{WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, x, 20, 50, 14, IDCANCEL, 0x80,
                                      u"Close"}}});
  };
  // One template to open, the id its script is registered under, and which of the two registered
  // scripts is expected to run.
  struct Case {
    const char *what;
    qvtest::TemplateBytes tmpl;
    WORD id;
    bool modal;
    const char *found_by;
  };
  // The two rebuilt plain templates differ only in the button's x: 25 is taken for IDD_PLAIN,
  // while 26 is not and falls back to its caption.
  const Case cases[] = {
      {"a copy in Tahoma without its system menu",
       qvtest::rewrite_dialog_ex(options, options_size, DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION, 12, u"Tahoma"),
       IDD_OPTIONS, true, "id"},
      {"an old-style template rebuilt as an extended one", plain(25), IDD_PLAIN, true, "id"},
      {"the same with its button one unit over", plain(26), IDD_PLAIN, true, "caption"},
      {"a modeless copy in a larger font", qvtest::rewrite_dialog_ex(radios, radios_size, DS_SETFONT | WS_POPUP | WS_CAPTION, 14, u"Segoe UI"),
       IDD_RADIOS, false, "id"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string found_by;
    HWND seen = nullptr;
    // Both an id script and caption scripts are registered in each pass, so found_by shows which
    // match won, not merely that one was found.
    qv::ui_test::on_dialog(c.id, [&](HWND d) { found_by = "id", seen = d; });
    for (const char16_t *caption : {u"Options", u"Orientation", u"Plain"})
      qv::ui_test::on_dialog_caption(caption, [&](HWND d) { found_by = "caption", seen = d; });
    // Posts itself a Cancel during WM_INITDIALOG, so the modal cases end with 7 although the
    // scripts only record the window.
    auto quiet = [](HWND d, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
      if (msg == WM_INITDIALOG) PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
      if (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL) EndDialog(d, 7);
      return msg == WM_INITDIALOG;
    };
    if (c.modal) {
      EXPECT_EQ(DialogBoxIndirectParamW(nullptr, qvtest::as_template(c.tmpl), nullptr, quiet, 0), 7);
    } else {
      // The test runs no message loop here, so the script must already have run when the create
      // call returns.
      HWND d = CreateDialogIndirectParamW(nullptr, qvtest::as_template(c.tmpl), nullptr, quiet, 0);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(seen, d);
      DestroyWindow(d);
    }
    EXPECT_EQ(found_by, c.found_by);
    EXPECT_TRUE(failures.empty());
    // The scripts capture found_by and seen, locals of this pass, so they are dropped before those
    // go out of scope. The failure handler is then registered anew for the next pass.
    qv::ui_test::reset();
    qv::ui_test::on_failure([this](const std::string &m) { failures.push_back(m); });
  }
}

TEST_F(DialogTest, DialogProcedureAnswersThroughDwlpMsgResult) {
  auto proc = [](HWND dlg, UINT msg, WPARAM, LPARAM) -> INT_PTR {
    switch (msg) {
      case WM_INITDIALOG: return FALSE;  // FALSE: the procedure sets focus itself, none is set
      // For most messages the procedure's return only says whether it handled them; the answer
      // itself is read from DWLP_MSGRESULT, so both steps are needed.
      case WM_NOTIFY: SetWindowLongPtrW(dlg, DWLP_MSGRESULT, 42); return TRUE;
      case WM_CTLCOLORSTATIC: return 0x1234;  // returned as it stands, not through DWLP_MSGRESULT
      case WM_APP: return FALSE;               // not handled: default processing answers 0
    }
    return FALSE;
  };
  HWND dlg = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PLAIN), nullptr, proc, 0);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  NMHDR nm{dlg, 1, 0};
  EXPECT_EQ(SendMessageW(dlg, WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&nm)), 42);
  EXPECT_EQ(SendMessageW(dlg, WM_CTLCOLORSTATIC, 0, 0), 0x1234);
  // Leaves an old value in the slot: WM_APP is not handled, so the answer must be 0 and not 99.
  SetWindowLongPtrW(dlg, DWLP_MSGRESULT, 99);
  EXPECT_EQ(SendMessageW(dlg, WM_APP, 0, 0), 0);
  EXPECT_TRUE(DestroyWindow(dlg));
  EXPECT_FALSE(IsWindow(dlg));
}

TEST_F(DialogTest, ChildDialogWithDsControl) {
  HWND host = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PLAIN), nullptr,
                                 [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  qvtest::DialogSpec shape{DS_SETFONT | DS_CONTROL | WS_CHILD | WS_VISIBLE | WS_CAPTION, 5, 5, 80, 30, u"Page", 8,
                          u"MS Shell Dlg", {{WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, 5, 5, 60, 10, 10, 0x80, u"Check"}}};
  auto tmpl = qvtest::build_dialog_ex(shape);
  HWND page = CreateDialogIndirectParamW(nullptr, qvtest::as_template(tmpl), host,
                                         [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return TRUE; }, 0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(GetParent(page), host);
  EXPECT_FALSE(GetWindowLongW(page, GWL_STYLE) & WS_CAPTION);  // DS_CONTROL drops the caption
  EXPECT_TRUE(GetWindowLongW(page, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  // IsWindowVisible also depends on the parents, so the page's own WS_VISIBLE counts only as far
  // as the host is shown.
  EXPECT_TRUE(IsWindowVisible(page) == IsWindowVisible(host));
  RECT pr;
  GetWindowRect(page, &pr);
  POINT origin{0, 0};
  ClientToScreen(host, &origin);
  // 5 units at a base width of 6 are 7.5 pixels, rounded to 8, measured from the host's client
  // origin.
  EXPECT_EQ(pr.left - origin.x, dlu(5, 6, 4));
  ShowWindow(host, SW_SHOW);  // a user clicks only in a dialog on the screen
  qv::ui_test::click_item(page, 10);
  EXPECT_EQ(IsDlgButtonChecked(page, 10), UINT(BST_CHECKED));
  DestroyWindow(host);
  EXPECT_FALSE(IsWindow(page));
}

TEST_F(DialogTest, TabWalksIntoNestedDialogsButNotHiddenOnes) {
  // A host with two buttons, then a page with two edits, then a hidden page: Tab goes through the visible page's
  // edits as if they were the host's own, and skips the hidden page's.
  qvtest::DialogSpec hostShape{DS_SETFONT | WS_POPUP | WS_CAPTION, 0, 0, 200, 120, u"Host", 8, u"MS Shell Dlg",
                               {{WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 5, 5, 40, 14, 1, 0x80, u"One"},
                                {WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 50, 5, 40, 14, 2, 0x80, u"Two"}}};
  auto hostTmpl = qvtest::build_dialog_ex(hostShape);
  DLGPROC quiet = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
  HWND host = CreateDialogIndirectParamW(nullptr, qvtest::as_template(hostTmpl), nullptr, quiet, 0);
  ASSERT_NE(host, nullptr);
  // Builds a page whose edits have the ids first and first + 1. The template is local and gone on
  // return, so the dialog cannot refer to it later. The casts avoid narrowing inside the braces.
  auto pageOf = [&](LONG visible, WORD first) {
    qvtest::DialogSpec shape{DWORD(DS_SETFONT | DS_CONTROL | WS_CHILD | visible), 5, 25, 150, 40, u"", 8, u"MS Shell Dlg",
                             {{WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER, 5, 5, 60, 12, first, 0x81, u""},
                              {WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER, 70, 5, 60, 12, WORD(first + 1), 0x81, u""}}};
    auto t = qvtest::build_dialog_ex(shape);
    return CreateDialogIndirectParamW(nullptr, qvtest::as_template(t), host, quiet, 0);
  };
  // Creation order sets the order among siblings, so the page's edits follow the two buttons and
  // the hidden page comes last.
  HWND page = pageOf(WS_VISIBLE, 10), hidden = pageOf(0, 20);
  ASSERT_TRUE(page && hidden);
  ShowWindow(host, SW_SHOWNORMAL);
  // GetDlgItem searches direct children only, so the edits are looked up through the page and not
  // through the host.
  HWND one = GetDlgItem(host, 1), two = GetDlgItem(host, 2), e10 = GetDlgItem(page, 10), e11 = GetDlgItem(page, 11);
  EXPECT_EQ(GetNextDlgTabItem(host, one, FALSE), two);
  EXPECT_EQ(GetNextDlgTabItem(host, two, FALSE), e10);
  EXPECT_EQ(GetNextDlgTabItem(host, e10, FALSE), e11);
  EXPECT_EQ(GetNextDlgTabItem(host, e11, FALSE), one);  // round again, past the hidden page
  EXPECT_EQ(GetNextDlgTabItem(host, one, TRUE), e11);
  // A null control means starting from the beginning, so the first tab stop is the answer.
  EXPECT_EQ(GetNextDlgTabItem(host, nullptr, FALSE), one);
  // The key itself, pressed in the page's first edit.
  SetFocus(e10);
  qv::ui_test::press_key(e10, VK_TAB);
  EXPECT_EQ(GetFocus(), e11);
  // A disabled page takes its edits out of the order.
  EnableWindow(page, FALSE);
  // The edits themselves are still enabled; the search must skip them because their parent is not,
  // and the hidden page too, which leads back to the first button.
  EXPECT_EQ(GetNextDlgTabItem(host, two, FALSE), one);
  DestroyWindow(host);
}

}  // namespace
