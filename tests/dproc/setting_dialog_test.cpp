// The setting-dialog frame on a test dialog: a check box and a numeric edit with its spin over two fields of a
// sheet's working block, run modally as a user would, with a constraint pass that changes another field and
// refuses on request.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dialog_test_helpers.h"
#include "oemdev.h"
#include "print_options.h"
#include "printer_setup.h"
#include "qv/shell_calls.h"
#include "qv/ui_test.h"
#include "qvtest.h"
#include "setting_dialog.h"
#include "sheet_context.h"
#include "win/system.h"
#include "windows.h"
#include "winspool.h"

namespace {
namespace ui = qv::ui_test;

constexpr int kCheck = 2001, kEdit = 2002, kSpin = 2003, kLocked = 2004;

int g_answer = 199;       // what the pass answers for the check box
int g_passes = 0;
int g_setPos = 0;         // UDM_SETPOS32 the spin received
WNDPROC g_spinProc = nullptr;

// Plays the part of the constraint rules. For the check box it changes nPaperSize before giving
// its answer, so one click alters a field that has no control of its own; for any other control it
// answers 199, which the tests below show to be an acceptance.
int FakePass(int, HWND dialog, LPARAM, int controlId, int) {
  ++g_passes;
  OEMDEV *b = DialogBlock(dialog);
  if (b && controlId == kCheck) b->nPaperSize = SHORT(b->nPaperSize + 1);  // a rule's side effect
  return controlId == kCheck ? g_answer : 199;
}

// Counts the position messages and passes each message on, so the spin still behaves as usual. A
// step the spin takes by itself, without sending itself UDM_SETPOS32, is not counted.
LRESULT CALLBACK CountingSpin(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == UDM_SETPOS32) ++g_setPos;
  return CallWindowProcW(g_spinProc, w, m, wp, lp);
}

void Fill(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  CheckDlgButton(dialog, kCheck, b->bCollate ? BST_CHECKED : BST_UNCHECKED);
  // The range goes in before the position, because an up-down control clamps a position to the
  // range it has at that moment.
  SendDlgItemMessageW(dialog, kSpin, UDM_SETRANGE32, 1, 99);
  SetEditText(dialog, kEdit, qv::format_or_verbatim(u"%d", {int(b->nCopies)}));
  SendDlgItemMessageW(dialog, kSpin, UDM_SETPOS32, 0, b->nCopies);
}

// Handles the two controls the dialog edits and writes their values into the working block while
// the dialog is open. The -1 at the end leaves other commands, such as OK, Cancel and button 1032,
// to the frame.
INT_PTR Command(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (id == kCheck && code == BN_CLICKED) {
    // The callback redraws the box from the block and not from the click, so that after a refusal,
    // when bCollate is 0 again, the box is unchecked too.
    RunDialogChange(dialog, kCheck, Field(b->bCollate), IsDlgButtonChecked(dialog, kCheck) == BST_CHECKED,
                    [&] { CheckDlgButton(dialog, kCheck, b->bCollate ? BST_CHECKED : BST_UNCHECKED); });
    return TRUE;
  }
  if (id == kEdit && code == EN_CHANGE) {
    const std::u16string text = KeepNumericChars(dialog, kEdit, false, false);
    const LONG v = LONG(wcstol(reinterpret_cast<const WCHAR *>(text.c_str()), nullptr, 10));
    FollowEditWithSpin(dialog, kSpin, v);
    // Empty text parses to 0. An empty edit, 0 or 100 leaves nCopies at its last good value, so
    // typing cannot take the block outside 1 to 99.
    if (!text.empty() && v >= 1 && v <= 99) b->nCopies = WORD(v);
    return TRUE;
  }
  return -1;
}

constexpr int kReadOnly[] = {kLocked, 0};
constexpr ClipTestRow kClip[] = {{kCheck, 3}, {1, 1}, {0, 0}};

const SettingDialog &TestDialog() {
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = s.hintId = 9100;
    s.readOnly = kReadOnly;
    s.helpContext = 4711;
    s.clipRows = kClip;
    s.clipBanner = u"Frame Test Dialog";
    s.fill = &Fill;
    s.command = &Command;
    s.takeDefaults = [](HWND, OEMDEV &w, const OEMDEV &d) {
      w.bCollate = d.bCollate;
      w.nCopies = d.nCopies;
    };
    return s;
  }();
  return d;
}

INT_PTR CALLBACK TestProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(TestDialog(), dialog, message, wParam, lParam);
}

class Frame : public testing::Test {
 protected:
  // The tests that loop call this again for each round, so it must put the block, the counters and
  // the answer back to the same start however the last round ended.
  void SetUp() override {
    InitCommonControls();
    ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
    SetDialogConstraintPass(&FakePass);
    g_answer = 199;
    g_passes = g_setPos = 0;
    BindEditableSheet(*state_, ctx_);
    OEMDEV &b = Block();
    // A block whose every byte says something, so a restore that misses one shows.
    auto *bytes = reinterpret_cast<BYTE *>(&b);
    // Byte 0 is 3, byte 1 is 10, and byte 37 wraps to 6. Since 7 is odd, the values repeat only
    // after 256 bytes, so neighbouring bytes differ.
    for (size_t i = 0; i < sizeof(OEMDEV); ++i) bytes[i] = BYTE(i * 7 + 3);
    b.bCollate = 0;
    b.nCopies = 5;
  }
  void TearDown() override {
    SetDialogConstraintPass(nullptr);
    ui::reset();
  }
  OEMDEV &Block() { return state_->workingRecord.devmode.block; }

  // Runs the dialog modally: the registered script acts as the user while DialogBoxParamW blocks,
  // and the sheet context reaches WM_INITDIALOG as its lParam. The script has to end with a button
  // that closes the dialog, or the call does not return.
  INT_PTR Run(const ui::DialogScript &script) {
    ui::on_dialog(9100, [&](HWND dialog) {
      HWND spin = GetDlgItem(dialog, kSpin);
      g_spinProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(spin, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingSpin)));
      script(dialog);
    });
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(9100), nullptr, TestProc,
                           reinterpret_cast<LPARAM>(&ctx_));
  }

  std::unique_ptr<SheetState> state_ = std::make_unique<SheetState>();
  SheetContext ctx_{};
};

TEST_F(Frame, CancelGivesBackEveryByteOkKeepsTheChanges) {
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    SetUp();
    const OEMDEV before = Block();
    const INT_PTR r = Run([&](HWND dialog) {
      ui::click_item(dialog, kCheck);
      ui::type_item(dialog, kEdit, u"42");
      EXPECT_EQ(Block().nCopies, 42);
      EXPECT_EQ(Block().bCollate, 1);
      ui::click_item(dialog, ok ? IDOK : IDCANCEL);
    });
    EXPECT_EQ(r, ok ? IDOK : IDCANCEL);
    if (ok) {
      EXPECT_EQ(Block().nCopies, 42);
      EXPECT_EQ(Block().bCollate, 1);
      EXPECT_EQ(Block().nPaperSize, SHORT(before.nPaperSize + 1));  // the rule's change stays with OK
    } else {
      EXPECT_EQ(std::memcmp(&Block(), &before, sizeof(OEMDEV)), 0);
    }
  }
}

TEST_F(Frame, ARefusedChangeRestoresFieldAndControl) {
  // 100 and 101 refuse the change: bCollate returns to 0 and the box is unchecked. 199 and 0 let
  // it through, so both stay set.
  const int answers[][2] = {{100, 0}, {101, 0}, {199, 1}, {0, 1}};
  for (const auto &a : answers) {
    SCOPED_TRACE(a[0]);
    SetUp();
    g_answer = a[0];
    Run([&](HWND dialog) {
      ui::click_item(dialog, kCheck);
      EXPECT_EQ(Block().bCollate, a[1]);
      EXPECT_EQ(ui::check_state(GetDlgItem(dialog, kCheck)), UINT(a[1] ? BST_CHECKED : BST_UNCHECKED));
      ui::click_item(dialog, IDOK);
    });
  }
}

TEST_F(Frame, DefaultTakesOnlyTheDialogsFields) {
  OEMDEV defaults{};
  const OEMDEV before = Block();
  Run([&](HWND dialog) {
    ui::click_item(dialog, 1032);
    EXPECT_EQ(ui::item_text(dialog, kEdit), qv::format_or_verbatim(u"%d", {int(PageDefaultBlock().nCopies)}));
    ui::click_item(dialog, IDOK);
  });
  defaults = PageDefaultBlock();
  OEMDEV expected = before;
  expected.bCollate = defaults.bCollate;
  expected.nCopies = defaults.nCopies;
  EXPECT_EQ(std::memcmp(&Block(), &expected, sizeof(OEMDEV)), 0);
}

TEST_F(Frame, TheSpinMovesOnceAndStopsAtItsLimit) {
  Run([&](HWND dialog) {
    HWND edit = GetDlgItem(dialog, kEdit), spin = GetDlgItem(dialog, kSpin);
    ui::type_item(dialog, kEdit, u"98");
    const int typed = g_setPos;
    EXPECT_GE(typed, 1);  // typing moves the spin
    // The arrow steps the spin from 98 to 99 and the edit's text follows. That raises EN_CHANGE,
    // and without a guard Command would send the position back to the spin it came from.
    ui::press_key(edit, VK_UP);
    EXPECT_EQ(ui::text(edit), u"99");
    EXPECT_EQ(Block().nCopies, 99);
    EXPECT_EQ(LONG(SendMessageW(spin, UDM_GETPOS32, 0, 0)), 99);
    EXPECT_EQ(g_setPos, typed);  // the arrow's text did not move the spin again
    ui::press_key(edit, VK_UP);  // at the limit
    EXPECT_EQ(ui::text(edit), u"99");
    EXPECT_EQ(Block().nCopies, 99);
    EXPECT_EQ(g_setPos, typed);
    // At the limit the text stays 99. A flag left set by that press would make the next typed text
    // count as the spin's own, and the spin would no longer follow it.
    EXPECT_EQ(DialogFlags(DialogContext(dialog)) & kDialogFlagSpinText, 0u);
    ui::type_item(dialog, kEdit, u"7x");  // cut at the letter; the spin follows typed text again
    EXPECT_EQ(ui::text(edit), u"7");
    EXPECT_EQ(LONG(SendMessageW(spin, UDM_GETPOS32, 0, 0)), 7);
    ui::click_item(dialog, IDCANCEL);
  });
  EXPECT_EQ(Block().nCopies, 5);
}

TEST_F(Frame, ReadOnlySheetsLockTheListButKeepTheButtons) {
  // Without permission the frame disables the controls in kReadOnly, here kLocked; the check box
  // is not in that list and stays enabled.
  state_->permission = 0;
  const OEMDEV before = Block();
  Run([&](HWND dialog) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kLocked)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kCheck)));
    ui::click_item(dialog, 9);
    ui::click_item(dialog, IDCANCEL);
  });
  EXPECT_EQ(std::memcmp(&Block(), &before, sizeof(OEMDEV)), 0);
}

std::u16string g_debug;
void CollectDebug(std::u16string_view text) { g_debug += text; }

TEST_F(Frame, HelpOpensItsTopicUnlessTheClipTestKeysAreHeld) {
  qvprint::Options o;
  o.driver_folder = qvtest::driver_dir();
  o.root = qvtest::root();
  auto ready = qvprint::ensure_printer(o);
  ASSERT_TRUE(ready) << ready.error();
  std::u16string name = qvprint::printer_name(o);
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &admin));
  DWORD one = 1;
  WCHAR key[] = u"ClipTest";
  ASSERT_EQ(SetPrinterDataW(printer, key, REG_DWORD, reinterpret_cast<BYTE *>(&one), 4), DWORD(ERROR_SUCCESS));
  state_->printer = printer;
  auto previous = qv::set_debug_output_sink(CollectDebug);
  // The printer's "ClipTest" value is 1 in both rounds, so the three held keys alone decide
  // between the help topic and the clip test's debug text.
  for (const bool keys : {false, true}) {
    SCOPED_TRACE(keys);
    qv::shell::clear_recorded_calls();
    g_debug.clear();
    for (int vk : {VK_LCONTROL, VK_LSHIFT, VK_LMENU}) ui::set_key(vk, keys);
    Run([&](HWND dialog) {
      ui::click_item(dialog, 9);
      ui::click_item(dialog, IDCANCEL);
    });
    for (int vk : {VK_LCONTROL, VK_LSHIFT, VK_LMENU}) ui::set_key(vk, false);
    const auto calls = qv::shell::recorded_calls();
    if (keys) {
      EXPECT_TRUE(calls.empty());
      EXPECT_NE(g_debug.find(u"Frame Test Dialog Start"), std::u16string::npos);
      EXPECT_NE(g_debug.find(u"Frame Test Dialog Finish"), std::u16string::npos);
    } else {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].data, 4711u);
      EXPECT_TRUE(g_debug.empty());
    }
  }
  qv::set_debug_output_sink(previous);
  ClosePrinter(printer);
}

// A message before WM_INITDIALOG finds no context and changes nothing.
TEST(FrameWithoutContext, CommandsBeforeStartUpDoNothing) {
  // IDCANCEL closes a running dialog; without a context the procedure returns 0, the answer for a
  // message it did not process.
  EXPECT_EQ(SettingDialogProc(TestDialog(), nullptr, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0), 0);
  EXPECT_EQ(DialogContext(nullptr), nullptr);
}

}  // namespace
