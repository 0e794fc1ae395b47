// The hint line, the balloon icons beside restricted controls and the tooltips of the pages, on a dialog of
// the test's own with the image library's pictures and the model texts of a small fixture.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "check_support.h"
#include "clip_test.h"
#include "combo_list_tips.h"
#include "combo_tips.h"
#include "constraint_engine.h"
#include "constraint_table.h"
#include "constraint_hints.h"
#include "devmode.h"
#include "library_generation_scope.h"
#include "message_texts.h"
#include "page_activation.h"
#include "page_availability.h"
#include "page_frame.h"
#include "page_hints.h"
#include "paper_tables.h"
#include "qv/paths.h"
#include "qv/text.h"
#include "qv/ui_test.h"
#include "qvtest.h"
#include "sheet_context.h"
#include "sheet_ui_state.h"
#include "tab_tooltips.h"
#include "vmdc.h"

namespace {

// Runs the page helpers against real windows and reads the results back as rectangles, window
// texts, tooltip messages and record fields. The texts below are compiled into a model file in
// memory. The fixture loads them and the icon table before it creates the dialog, and hangs a
// zeroed sheet state on that dialog. Tests then change a hint row, an icon row or a record field,
// call the helper and look at the controls. Icon rows, tip lookup, texts and model pointer are
// shared beyond one test, so they are put back at the end. The availability and paper-table tests
// at the end need no fixture and build their own state.
constexpr const char *kTexts = R"([HintStr] items
HNT_005 "Secure Print holds the job."
HNT_006 "Enter the password\nat the printer."
HNT_075 "Booklet pages are reduced."
HNT_012 "Department set."
HNT_050 "No authentication."
HNT_051 "User authentication set."
HNT_202 "Enter a file name."
HNT_203 "Use a short file name."
HNT_204 "The name is in use."
HNT_261 "No profiles on the printer."
HNT_262 "Profiles on the printer."
HNT_290 "More custom papers can be added."
HNT_291 "Name the custom paper."
[ToolChipStr] items
TIP_009 "Tip of\nthe control"
[ViewTipsStr] items
VTP_003 "Paper"
VTP_151 "Mark %s"
[Property_1] items
Prop_Basic "Basic"
[Tab_Prop_Basic] items
T1 "First\nline"
T2 ""
T3 "Second"
[Property_2] items
Prop_Layout "Layout"
)";

// The suite names further down are aliases of this one class, so gtest reports them apart but runs
// the same SetUp and TearDown around each test, with a new state and a new dialog.
struct Fixture : ::testing::Test {
  // Loaded while the object is constructed, before SetUp runs, so SetUp can stop the test at once
  // when the picture library is missing.
  HMODULE pictures = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1R.DLL").string()).c_str());
  std::unique_ptr<SheetState> state = std::make_unique<SheetState>();
  SheetContext ctx{};
  HWND dialog = nullptr;

  // The dialog works like a hosted page: the combo tips see a message first, and WM_INITDIALOG
  // stores the sheet context in DWLP_USER, where helpers that are given just the window can find
  // it.
  static INT_PTR CALLBACK Proc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    ComboTipPreProc(d, message, wParam, lParam);
    if (message == WM_INITDIALOG) SetWindowLongPtrW(d, DWLP_USER, lParam);
    if (message == WM_DRAWITEM) {
      const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
      // Owner-drawn items without a row in the icon table are skipped, yet the message still
      // counts as handled for them.
      if (FindStopIconRow(LONG(item->CtlID))) ReqDrawStopInfoIconExp(d, int(item->CtlID), item);
      return TRUE;
    }
    // TRUE for WM_INITDIALOG lets the system set the default focus; FALSE for the rest leaves them
    // to the dialog manager.
    return message == WM_INITDIALOG;
  }

  void SetUp() override {
    qv::ui_test::reset();
    ASSERT_NE(pictures, nullptr);
    SetImgResInst(pictures);
    auto bytes = qv::vmdc::CompileFixture(kTexts);
    VmdFile *file = VmdOpenMemory(bytes);
    // Pools and tab table are filled while the file is open. It is closed again before a test asks
    // for a text, so the lookups work from what was loaded here.
    qv::stores::VmdLoadTextPools(file);
    LoadPageTabTexts(file);
    VmdCloseFile(file);
    BuildStopIconTable();
    // Clears the whole state bytewise, so a record field that a test doesn't set reads as zero.
    // The working pointer has to be set after this, or it would be wiped too.
    std::memset(state.get(), 0, sizeof(SheetState));
    state->working = &state->workingRecord;
    // The context carries the state as a number in lParam. The dialog in turn gets the address of
    // ctx, so ctx must live as long as the window; as a fixture member it does.
    ctx.lParam = reinterpret_cast<LPARAM>(state.get());
    dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), nullptr, Proc,
                                reinterpret_cast<LPARAM>(&ctx));
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
  }
  // Undoes SetUp while the window handle is still valid: the stored layout is dropped before the
  // window goes, and the image module is unset before its library is freed, so no stale handle
  // stays behind. Clearing the lookup stops one test's tip function from answering in the next.
  void TearDown() override {
    ForgetHintLayout(dialog);
    DestroyWindow(dialog);
    FreeStopIconTable();
    qv::stores::ClearTextPools();
    ClearPageTabTexts();
    SetComboItemTipLookup(nullptr);
    SetImgResInst(nullptr);
    FreeLibrary(pictures);
  }

  // The rectangle starts as zeros and is in the dialog's client coordinates, so places taken at
  // different times can be compared directly.
  RECT Place(int id) {
    RECT r{};
    GetChildRectInParent(dialog, id, &r);
    return r;
  }
  // A hidden control is one shrunk to nothing at the origin, so zero size alone is not enough: a
  // control of no size left at its old place fails this check.
  static bool Empty(const RECT &r) { return r.right == r.left && r.bottom == r.top && r.left == 0 && r.top == 0; }
  // RECT is four LONGs without padding, so comparing the bytes compares the four edges.
  static bool Same(const RECT &a, const RECT &b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

TEST(HintRows, DialogIdsMapToTheirRows) {
  // Several dialogs can share one row: 2286 and 2287 both give 126. Ids such as 100 and 168 are
  // their own row.
  const int cases[][2] = {{2286, 126}, {2287, 126}, {2225, 115}, {2516, 127}, {2517, 127}, {100, 100}, {168, 168}};
  for (const auto &c : cases) EXPECT_EQ(HintRowId(c[0]), c[1]) << c[0];
  int image = 0, mask = 0;
  // The second number is the picture; its mask is the next resource id, so 1140 gives 198 and 199.
  const int balloons[][2] = {{1140, 198}, {2279, 202}, {3105, 198}, {1929, 403}, {2538, 403}, {2231, 405}, {2226, 405}};
  for (const auto &b : balloons) {
    StopIconBitmaps(b[0], &image, &mask);
    EXPECT_EQ(image, b[1]) << b[0];
    EXPECT_EQ(mask, b[1] + 1);
  }
}

using HintLine = Fixture;

TEST_F(HintLine, HiddenWithoutTextAndBackAtTheTemplatePlaces) {
  // Taken before the first call, because hiding the line shrinks both controls and the template
  // places could not be read from the window afterwards.
  const RECT icon = Place(kHintIconId), edit = Place(kHintTextId);
  ASSERT_GT(edit.right - edit.left, 0);
  ShowDialogHint(dialog, &ctx, 101, TRUE);
  EXPECT_TRUE(Empty(Place(kHintIconId)));
  EXPECT_TRUE(Empty(Place(kHintTextId)));
  // A rule in force lists its ids on the row (the pass adds each once); the line shows them in order.
  HintListRow *row = FindHintList(101);
  ASSERT_NE(row, nullptr);
  *row = {101, 1, {5, 6}, 2};
  ShowDialogHint(dialog, &ctx, 101, TRUE);
  EXPECT_TRUE(Same(Place(kHintTextId), edit));
  const RECT shown = Place(kHintIconId);
  EXPECT_LE(shown.left, icon.left);  // widened about its centre to the bulb, never moved away
  EXPECT_GE(shown.right - shown.left, 16);
  // Rows 5 and 6 give three lines: the "\n" inside HNT_006 becomes a CR LF, the same break that
  // joins the two hints, since an edit control needs both characters.
  EXPECT_EQ(qv::ui_test::item_text(dialog, kHintTextId), u"Secure Print holds the job.\r\nEnter the password\r\nat the printer.");
  // The situation line comes first: a booklet on the Layout page.
  GetWorkOEMDev(&ctx)->nDuplex = 3;
  ShowDialogHint(dialog, &ctx, 101, TRUE);
  // rfind with position 0 can match just at the start, so this is a "begins with" test; it leaves
  // the rest of the text open.
  EXPECT_EQ(qv::ui_test::item_text(dialog, kHintTextId).rfind(u"Booklet pages are reduced.\r\nSecure Print", 0), 0u);
  // The situation alone keeps the line; without either it goes.
  *row = {101, 0, {}, 0};
  ShowDialogHint(dialog, &ctx, 101, TRUE);
  EXPECT_EQ(qv::ui_test::item_text(dialog, kHintTextId), u"Booklet pages are reduced.");
  // Back to a value without a situation line. With the row empty as well there is no text left,
  // and the line shrinks again.
  GetWorkOEMDev(&ctx)->nDuplex = 1;
  ShowDialogHint(dialog, &ctx, 101, TRUE);
  EXPECT_TRUE(Empty(Place(kHintTextId)));
  // While My Tab dispatches for a hosted page, the page leaves the line alone.
  DWORD marker = 1;
  // The value behind the pointer doesn't matter here, just that it is not null. It points to a
  // local of this test, so it is cleared at the end, before TearDown destroys the window while the
  // state is still in use.
  GetSheetUiState(&ctx)->myTabState = &marker;
  *row = {101, 1, {5}, 1};
  // The row holds hint 5, so there is a text to show, yet this path leaves the line hidden while
  // myTabState is set. The direct call with FALSE below shows the same row at the template place.
  DispHintControl(dialog, &ctx, 101);
  EXPECT_TRUE(Empty(Place(kHintTextId)));
  ShowDialogHint(dialog, &ctx, 101, FALSE);
  EXPECT_TRUE(Same(Place(kHintTextId), edit));
  GetSheetUiState(&ctx)->myTabState = nullptr;
}

using StopIcons = Fixture;

TEST_F(StopIcons, PendingIconsShowAtTheirPlaceOthersShrink) {
  // Records the icon places while they are still those of the template; the next placing shrinks
  // the icon, and the recorded place is what brings it back.
  StoreStopIconRectExp(dialog);
  const RECT place = Place(1140);
  StopIconRow *collate = FindStopIconRow(1140);
  ASSERT_NE(collate, nullptr);
  // The row's bPending decides both size and enabled state: 0 shrinks and disables the icon, 1
  // restores and enables it. IsStopIconClear reports the opposite of the flag.
  collate->bPending = 0;
  PlaceDialogStopIcons(dialog);
  EXPECT_TRUE(Empty(Place(1140)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1140)));
  EXPECT_TRUE(IsStopIconClear(dialog, 1140));
  collate->bPending = 1;
  PlaceDialogStopIcons(dialog);
  EXPECT_TRUE(Same(Place(1140), place));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1140)));
  EXPECT_FALSE(IsStopIconClear(dialog, 1140));
  // An icon whose control the dialog lacks is neither drawn nor hidden (nothing to touch, nothing breaks).
  ReqDrawStopInfoIconExp(dialog, 1110, nullptr);
  EXPECT_EQ(GetDlgItem(dialog, 1110), nullptr);
  collate->bPending = 0;
}

TEST_F(StopIcons, BalloonDrawnFromTheItemCorner) {
  StopIconRow *collate = FindStopIconRow(1140);
  ASSERT_NE(collate, nullptr);
  collate->bPending = 1;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen DC, not from dc: a new memory DC holds a monochrome bitmap, and a bitmap
  // compatible with it would have no colours to test.
  HBITMAP canvas = CreateCompatibleBitmap(screen, 20, 20);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, canvas);
  RECT all{0, 0, 20, 20};
  // A known white ground, so a pixel that is still white was not touched by the drawing.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_STATIC;
  item.CtlID = 1140;
  item.hwndItem = GetDlgItem(dialog, 1140);
  item.hDC = dc;
  // The item starts at (3,3) rather than at the origin. Drawing that ignored the item corner would
  // reach pixel (1,1), which is checked below to be still white.
  item.rcItem = RECT{3, 3, 17, 17};
  ReqDrawStopInfoIconExp(dialog, 1140, &item);
  // The samples are pixel (10,9), inside the item, and (1,1), outside it. They are read before the
  // bitmap is taken out of the DC.
  const COLORREF centre = GetPixel(dc, 3 + 7, 3 + 6), corner = GetPixel(dc, 1, 1);
  // A bitmap can't be deleted while a DC has it selected, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
  EXPECT_EQ(corner, RGB(255, 255, 255)) << "outside the balloon";
  EXPECT_NE(centre, RGB(255, 255, 255)) << "the balloon is drawn";
  collate->bPending = 0;
}

TEST_F(StopIcons, EachIconGetsATooltipWithTheRowText) {
  StopIconRow *collate = FindStopIconRow(1140);
  ASSERT_NE(collate, nullptr);
  std::u16string text = u"Hold Print keeps copies collated.";
  // The text has to be in the row before CreateToolWnd runs, since the tooltip takes it from
  // there. The copy brings no terminator, so the next line adds it.
  std::copy(text.begin(), text.end(), collate->szTip);
  collate->szTip[text.size()] = 0;
  HWND tool = CreateToolWnd(dialog);
  ASSERT_NE(tool, nullptr);
  ASSERT_NE(collate->hTooltip, nullptr);
  ASSERT_EQ(SendMessageW(collate->hTooltip, TTM_GETTOOLCOUNT, 0, 0), 1);
  TOOLINFOW one{};
  one.cbSize = sizeof one;
  // Enumerating tool 0 shows which window the tool was registered for, without having to know it
  // beforehand as TTM_GETTEXT does.
  SendMessageW(collate->hTooltip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&one));
  EXPECT_EQ(one.hwnd, GetDlgItem(dialog, 1140)) << "the tool is the icon's client area";
  WCHAR shown[128] = {};
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = GetDlgItem(dialog, 1140);
  info.lpszText = shown;
  // The tooltip finds the tool by hwnd and uId; uId stays 0 from the initialiser. The 128 is the
  // size of the buffer in characters.
  SendMessageW(collate->hTooltip, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(std::u16string(shown), text);
  // Re-creating replaces the window.
  HWND first = collate->hTooltip;
  // The old handle is kept to show that the window behind it is gone, not just replaced in the
  // row. For 1110, a control the dialog lacks, no window is made.
  EXPECT_NE(RecreateStopIconTooltip(dialog, 1140), nullptr);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(RecreateStopIconTooltip(dialog, 1110), nullptr);
  DestroyWindow(tool);
  collate->szTip[0] = 0;
}

// Freeing the table at shut-down destroys the tooltips this thread made and leaves another thread's windows to it.
TEST_F(StopIcons, FreeingTheTableDestroysOnlyThisThreadsTooltips) {
  StopIconRow *own = FindStopIconRow(1140);
  ASSERT_NE(own, nullptr);
  StopIconRow *other = nullptr;
  // The table ends at a row whose nIconControl is 0. The loop keeps the last row that is not the
  // one already taken.
  for (StopIconRow *r = StopIconTable(); r && r->nIconControl; ++r)
    if (r != own) other = r;
  ASSERT_NE(other, nullptr);
  // A plain popup does for a tooltip here, because the row just holds a window handle and the test
  // is about which thread made it.
  own->hTooltip = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // Manual-reset events: "made" tells the test that the handle has been written, "done" keeps the
  // owner thread and its window alive until the checks are over.
  HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr), done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND foreign = nullptr;
  std::thread owner([&] {
    foreign = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetEvent(made);
    // The thread waits without handling messages, so a message sent to its window from the test
    // thread would hang. It also destroys the window itself, as Windows lets just the creating
    // thread do that.
    WaitForSingleObject(done, INFINITE);
    DestroyWindow(foreign);
  });
  WaitForSingleObject(made, INFINITE);
  other->hTooltip = foreign;
  // Copied out because the row is freed by the next call and can't be read after it.
  HWND mine = own->hTooltip;
  FreeStopIconTable();
  EXPECT_FALSE(IsWindow(mine));
  EXPECT_TRUE(IsWindow(foreign));
  SetEvent(done);
  owner.join();
  CloseHandle(made);
  CloseHandle(done);
  // TearDown frees the table once more, so the test hands back a built one.
  BuildStopIconTable();
}

TEST_F(StopIcons, ControlAndPreviewTooltips) {
  HWND tips = CreateTooltipWindow(dialog);
  SetControlTooltipText(GetDlgItem(dialog, 1014), tips, 9);
  // Text number -1 and a null tooltip window both add nothing, so the count below is 1, from the
  // first call.
  SetControlTooltipText(GetDlgItem(dialog, 1014), tips, -1);
  SetControlTooltipText(GetDlgItem(dialog, 1014), nullptr, 9);
  ASSERT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 1);
  WCHAR shown[128] = {};
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = GetDlgItem(dialog, 1014);
  info.lpszText = shown;
  SendMessageW(tips, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(std::u16string(shown), u"Tip of\nthe control");
  // A tooltip breaks its text at line feeds just when a maximum width is set; without one this
  // message returns -1 and the two-line tip would show as a single line. The tip keeps the bare
  // "\n", unlike the hint line.
  EXPECT_EQ(SendMessageW(tips, TTM_GETMAXTIPWIDTH, 0, 0), 1024);
  DestroyWindow(tips);
}

// ---- Drop-down item tips ----

const WCHAR *Lookup(LONG control, LONG value) {
  // The text holds a backslash and an "n" as two characters, the way an unconverted escape
  // arrives; the tip code has to turn them into a break.
  if (control == 1286 && value == 2) return u"Duplex is restricted\\nhere";
  if (control == 1003 && value == 7) return u"";
  return nullptr;
}

using ComboTips = Fixture;

// The text of the drop-down tip's one tracked tool.
std::u16string TrackedTipText(HWND tip, HWND dialog) {
  WCHAR shown[128] = {};
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = dialog;
  // The drop-down tip registers its tool under the dialog's handle and id 1; with another pair the
  // tooltip would find no tool and the text would stay empty.
  info.uId = 1;
  info.lpszText = shown;
  SendMessageW(tip, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&info));
  return shown;
}

TEST_F(ComboTips, TipOfTheRestrictedItemAndTheCancelledSelection) {
  SetComboItemTipLookup(Lookup);
  HWND combo = GetDlgItem(dialog, 1286);
  // The item data runs 1 to 3 while the list index runs 0 to 2. The lookup expects the data:
  // "2-Sided" is index 1 but must be asked for as value 2.
  for (auto [text, data] : {std::pair{u"1-Sided", 1}, {u"2-Sided", 2}, {u"Booklet", 3}}) {
    const LRESULT i = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(combo, CB_SETITEMDATA, WPARAM(i), data);
  }
  // This is the selection that Escape has to bring back after the keys have moved through the
  // list.
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  EXPECT_TRUE(SendMessageW(combo, CB_GETEXTENDEDUI, 0, 0)) << "drop-down lists get the extended UI";
  EXPECT_EQ(PrintTypeOption(2), 2);
  EXPECT_EQ(PrintTypeOption(9), -1);
  qv::ui_test::press_key(combo, VK_F4);
  qv::ui_test::press_key(combo, VK_DOWN);  // onto "2-Sided"
  // The tip comes from a timer. The sleep lets it run out, and run_pending then delivers the timer
  // message; without both steps no tip window would exist yet.
  Sleep(150);
  qv::ui_test::run_pending();
  HWND tip = ComboItemTipWindow();
  ASSERT_NE(tip, nullptr) << "the timer shows the restricted item's tip";
  EXPECT_EQ(GetWindow(tip, GW_OWNER), dialog);
  EXPECT_TRUE(IsWindowVisible(tip));
  const std::u16string shown = TrackedTipText(tip, dialog);
  EXPECT_EQ(shown, u"Duplex is restricted \nhere") << "the escape is a blank and a line feed";
  RECT at{}, list{};
  GetWindowRect(tip, &at);
  COMBOBOXINFO combo_info{};
  combo_info.cbSize = sizeof combo_info;
  GetComboBoxInfo(combo, &combo_info);
  GetWindowRect(combo_info.hwndList, &list);
  EXPECT_EQ(at.left, list.right) << "beside the list";
  // The list is not scrolled, so its second item starts one item height below the top of the list.
  EXPECT_EQ(at.top, list.top + LONG(SendMessageW(combo_info.hwndList, LB_GETITEMHEIGHT, 0, 0))) << "at the second item";
  // An item without a text takes the tip away.
  qv::ui_test::press_key(combo, VK_DOWN);
  Sleep(150);
  qv::ui_test::run_pending();
  EXPECT_EQ(ComboItemTipWindow(), nullptr);
  // Escape gives back the selection the list dropped with.
  qv::ui_test::press_key(combo, VK_ESCAPE);
  qv::ui_test::run_pending();
  // Two steps down had moved to "Booklet", index 2; index 0 shows that the cancelled choice was
  // not kept.
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(ComboItemTipWindow(), nullptr);
}

TEST_F(StopIcons, TheConstraintPassPlacesIconsThroughTheFrame) {
  // A dialog that recorded no places (a hosted one) keeps its template places: they are taken before the
  // first icon is shrunk.
  const RECT place = Place(1140);
  StopIconRow *collate = FindStopIconRow(1140);
  ASSERT_NE(collate, nullptr);
  collate->bPending = 0;
  // StoreStopIconRectExp is deliberately not called in this test, so this first call has to note
  // the template place before it shrinks the icon. Otherwise the pending icon below would have no
  // place to return to.
  DrawStopInfoIcon(dialog, 1140, nullptr, StopIconTable());
  EXPECT_TRUE(Empty(Place(1140))) << "the pass's call shrinks a clear icon";
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1140)));
  collate->bPending = 1;
  DrawStopInfoIcon(dialog, 1140, nullptr, StopIconTable());
  EXPECT_TRUE(Same(Place(1140), place)) << "and brings a pending one back where the template put it";
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1140)));
  collate->bPending = 0;
}

TEST_F(ComboTips, TheTipComesFromTheConstraintPassList) {
  // With no lookup installed, the tips come from the list that AppendOptionTooltip fills. The list
  // is emptied first so that entries from elsewhere can't mix in.
  SetComboItemTipLookup(nullptr);  // the pass's own list
  FreeOptionTooltips();
  AppendOptionTooltip(1286, 2, 9);  // ToolChipStr 9 for "2-Sided"
  AppendOptionTooltip(1286, 2, 9);  // a line added twice shows once
  HWND combo = GetDlgItem(dialog, 1286);
  for (auto [text, data] : {std::pair{u"1-Sided", 1}, {u"2-Sided", 2}}) {
    const LRESULT i = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(combo, CB_SETITEMDATA, WPARAM(i), data);
  }
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  qv::ui_test::press_key(combo, VK_F4);
  Sleep(150);
  qv::ui_test::run_pending();
  // "1-Sided" has the value 1 and the list has entries for value 2 alone, so the wait passes
  // without a tip.
  EXPECT_EQ(ComboItemTipWindow(), nullptr) << "an item without a node has no tip";
  qv::ui_test::press_key(combo, VK_DOWN);
  Sleep(150);
  qv::ui_test::run_pending();
  HWND tip = ComboItemTipWindow();
  ASSERT_NE(tip, nullptr);
  const std::u16string shown = TrackedTipText(tip, dialog);
  // The line was added twice; a list that kept both would give the text twice here.
  EXPECT_EQ(shown, u"Tip of\nthe control");
  qv::ui_test::press_key(combo, VK_ESCAPE);
  qv::ui_test::run_pending();
  // The list outlives the dialog, so it is emptied for the tests that follow.
  FreeOptionTooltips();
}

// The Watermark Setting dialog's long-item tips: only its four measured combos can have one, and the subclass
// goes back when the dialog restores it.
TEST_F(ComboTips, LongItemsOfTheMeasuredCombos) {
  HWND parent = dialog;  // the dialog keeps the sheet context
  auto make = [&](int id, int width) {
    return CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | CBS_DROPDOWNLIST | CBS_HASSTRINGS, 0, 0, width, 100,
                           parent, reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
  };
  // 1350 and 1144 are measured combos, one narrow and one 390 pixels wide; 1180 is as narrow as
  // the first but not measured, so its long text counts as fitting.
  HWND narrow = make(1350, 60), other = make(1179 + 1, 60), wide = make(1144, 390);
  auto list = [](HWND combo) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    GetComboBoxInfo(combo, &info);
    return info.hwndList;
  };
  const WCHAR *longText = u"A watermark name far too long for a narrow list";
  EXPECT_FALSE(ComboItemFitsList(narrow, list(narrow), longText));
  EXPECT_TRUE(ComboItemFitsList(narrow, list(narrow), u"A"));
  EXPECT_TRUE(ComboItemFitsList(other, list(other), longText)) << "an unmeasured combo always fits";
  EXPECT_TRUE(ComboItemFitsList(wide, list(wide), u"A watermark name"));
  // Saved to show later that the restore puts back exactly this procedure.
  const LONG_PTR before = GetWindowLongPtrW(narrow, GWLP_WNDPROC);
  ASSERT_TRUE(SubclassComboListTips(&ctx, parent, 1350));
  // A second subclassing would find ComboListTipWndProc already in place and could take it for the
  // combo's original procedure, so a repeat is refused with FALSE.
  EXPECT_FALSE(SubclassComboListTips(&ctx, parent, 1350)) << "once";
  EXPECT_EQ(GetWindowLongPtrW(narrow, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&ComboListTipWndProc));
  SendMessageW(narrow, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"still a combo"));
  EXPECT_EQ(SendMessageW(narrow, CB_GETCOUNT, 0, 0), 1) << "messages reach the combo's own procedure";
  RestoreComboListSubclass(&ctx, parent);
  EXPECT_EQ(GetWindowLongPtrW(narrow, GWLP_WNDPROC), before);
  // After the restore the sheet holds no record of subclassed combos, so nothing is left to
  // restore twice.
  const void *record = GetSheetUiState(&ctx)->comboListTipCombos;  // a packed field: read by value
  EXPECT_EQ(record, nullptr);
}

// ---- Situation lines ----

using Situations = Fixture;

std::u16string Situation(HWND dialog, const SheetContext *ctx, int id) {
  std::vector<WCHAR> buffer(kHintChars, 0);
  // "-" stands for "no situation line", so that a refused call can be told from one that succeeds
  // with an empty text.
  if (!BuildSituationHints(dialog, ctx, id, buffer.data())) return u"-";
  return buffer.data();
}

TEST_F(Situations, AuthenticationProfilesAndCustomPapers) {
  SheetUiState *ui = GetSheetUiState(&ctx);
  ASSERT_NE(ui, nullptr);
  // Bit 3 decides first: with it set, bit 4 makes no difference. Bit 4 alone gives the department
  // line, and neither bit gives "No authentication."
  const struct {
    LONG flags;
    const char16_t *line;
  } auth[] = {{0, u"No authentication."}, {1 << 3, u"User authentication set."},
              {(1 << 3) | (1 << 4), u"User authentication set."}, {1 << 4, u"Department set."}};
  for (const auto &c : auth) {
    ui->authenticationFlags = c.flags;
    EXPECT_EQ(Situation(dialog, &ctx, 131), c.line) << c.flags;
  }
  ui->authenticationFlags = 0;
  // 2287 shares hint row 126 with 2286, but its situation line depends on the number of profiles,
  // not on a file name.
  EXPECT_EQ(Situation(dialog, &ctx, 2287), u"No profiles on the printer.");
  ui->nSimulationProfiles = 1;
  EXPECT_EQ(Situation(dialog, &ctx, 2287), u"Profiles on the printer.");
  ui->nSimulationProfiles = 0;
  // Without a printer the sheet has no custom papers: one can be added, none needs a name.
  EXPECT_EQ(Situation(dialog, &ctx, 2225), u"More custom papers can be added.");
  // HintRowId maps 2225 to 115, yet the two ids give different answers for the same state. Callers
  // must pass the dialog id here, not the row id.
  EXPECT_EQ(Situation(dialog, &ctx, 115), u"-");
  EXPECT_EQ(Situation(dialog, &ctx, 999), u"-");
}

void AddListItem(HWND dialog, int listId, const char16_t *name, const char16_t *location) {
  HWND list = GetDlgItem(dialog, listId);
  // The user data marks a list that already has its columns. The item count alone would not tell,
  // since an empty list may have been set up before.
  if (SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 0 && !GetWindowLongPtrW(list, GWLP_USERDATA)) {
    // Three columns, because the location is written to subitem 2 and a report list needs that
    // column to hold it.
    for (int c = 0; c < 3; ++c) {
      LVCOLUMNW column{};
      column.mask = LVCF_WIDTH;
      column.cx = 40;
      SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(c), reinterpret_cast<LPARAM>(&column));
    }
    SetWindowLongPtrW(list, GWLP_USERDATA, 1);
  }
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = const_cast<WCHAR *>(name);
  // The list returns the index at which the item really landed, and the location must go to that
  // one.
  const int at = int(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  LVITEMW sub{};
  sub.iSubItem = 2;
  sub.pszText = const_cast<WCHAR *>(location);
  SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(at), reinterpret_cast<LPARAM>(&sub));
}

void Select(HWND dialog, int listId, int item) {
  LVITEMW state{};
  // The mask limits the change to the selected bit; the item's other states stay as they are.
  state.stateMask = LVIS_SELECTED;
  state.state = LVIS_SELECTED;
  SendDlgItemMessageW(dialog, listId, LVM_SETITEMSTATE, WPARAM(item), reinterpret_cast<LPARAM>(&state));
}

TEST_F(Situations, FileNamesOfTheProfileAndFormDialogs) {
  // The list view class has to be registered before the dialog is created, as a template with an
  // unknown control class makes the creation fail.
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&classes);
  HWND names = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(2286), nullptr, Proc,
                                  reinterpret_cast<LPARAM>(&ctx));
  ASSERT_NE(names, nullptr);
  auto model = std::make_unique<ModelInfo>();
  model->ColorProfile_FileName = 2;  // the profile dialog wants short names, the form dialog does not
  // Only the pointer to the model is handed over, so it is reset before the test ends and the
  // model is freed.
  SetDevModeModel({model.get()});
  const struct {
    int dialogId, edit, own, other;
  } dialogs[] = {{2286, 1543, 1538, 1533}, {2517, 1572, 1568, 1563}};
  // One window serves both dialog ids: each has its own edit field and pair of lists on it, and
  // the id passed to Situation picks which are read.
  for (const auto &d : dialogs) {
    AddListItem(names, d.own, u"new.icm", u"Printer");
    AddListItem(names, d.own, u"Kept.icm", u"Printer");
    AddListItem(names, d.other, u"Other.icm", u"Host");
    // Item 0, "new.icm", is the one being renamed, so its own name must not count as taken,
    // whereas "Kept.icm" in the same list does, whatever its case.
    Select(names, d.own, 0);
    const struct {
      const char16_t *name;
      const char16_t *line;
    } cases[] = {
        {u"", u"Enter a file name."},
        {u"longer name.icm", d.dialogId == 2286 ? u"Use a short file name." : u"-"},
        {u"KEPT.ICM", u"The name is in use."},  // another item of its own list, same location
        {u"other.icm", u"-"},                   // the other list's item lies elsewhere
        {u"new.icm", u"-"},                     // the selected item itself
        {u"fresh.icm", u"-"},
    };
    for (const auto &c : cases) {
      SetDlgItemTextW(names, d.edit, c.name);
      EXPECT_EQ(Situation(names, &ctx, d.dialogId), c.line) << d.dialogId << " " << qv::to_utf8(c.name);
    }
    // "Other.icm" lies at "Host" and did not clash; this item lies at "Printer" like the selected
    // one, so now the other list counts as well.
    AddListItem(names, d.other, u"Kept2.icm", u"Printer");
    SetDlgItemTextW(names, d.edit, u"kept2.icm");
    EXPECT_EQ(Situation(names, &ctx, d.dialogId), u"The name is in use.") << "an item of the other list";
  }
  // After the loop both edit fields still hold "kept2.icm", a name that is taken in the lists.
  EXPECT_TRUE(IsUniqueProfileNameInLists(names) == false);
  SetDevModeModel({});
  DestroyWindow(names);
}

// ---- Tab texts ----

using TabTexts = Fixture;

TEST_F(TabTexts, TextsAndTooltipsFromTheModel) {
  const PageTabTextRow *rows = PageTabTextTable();
  EXPECT_EQ(std::string(rows[1].szSection), "Property_1");
  EXPECT_EQ(std::u16string(rows[1].szTabText), u"Basic");
  // T1 and T3 are joined by CR LF and the empty T2 leaves no blank line. The break inside T1 is
  // converted as well.
  EXPECT_EQ(std::u16string(rows[1].szTooltip), u"First\r\nline\r\nSecond");
  EXPECT_EQ(std::u16string(rows[2].szTabText), u"Layout");
  EXPECT_EQ(rows[2].szTooltip[0], 0) << "no tooltip section";
  EXPECT_EQ(rows[0].szTabText[0], 0) << "no section";
  // The table has one row more than kPageTabRows, with an empty section name to mark its end.
  EXPECT_EQ(rows[kPageTabRows].szSection[0], 0);
}

// ---- Text-fit diagnostics ----

std::u16string g_debug;
// Output is gathered in a global, and the test clears it between the control checks and the direct
// reports so that each part can be compared alone.
void CollectDebug(std::u16string_view text) { g_debug += text; }

TEST_F(HintLine, TextFitDiagnosticsReportWhatIsTooWide) {
  EXPECT_EQ(ClipTestEnabled(dialog, nullptr), 0u) << "the keys are not held";
  // The sink serves the whole process; the previous one is kept and put back before the checks.
  auto previous = qv::set_debug_output_sink(CollectDebug);
  g_debug.clear();
  SetDlgItemTextW(dialog, 1424, u"secret-password");
  ClipTestBanner(u"Hints", TRUE);
  ClipTestControl(dialog, 1424, kClipPlain, 1);
  ClipTestControl(dialog, 1285, kClipButton, 1);
  ClipTestControl(dialog, 1032, kClipButton, 2);  // fits: mode 2 reports only what is too wide
  ClipTestBanner(u"Hints", FALSE);
  const std::u16string controls = g_debug;
  g_debug.clear();
  // 100 pixels less 10 leave 90: 95% is 85; 10 pixels less 6 leave 4, of which 4 less stay usable: 0.
  ClipTestReport(kClipComboItem, u"Paper", 100, 86, 10, 0, u"A4", 4);
  // 85 equals the limit of 85 and counts as fitting, so mode 2 writes nothing; the 86 in the call
  // above is one too many.
  ClipTestReport(kClipComboItem, u"Paper", 100, 85, 10, 0, u"A5", 2);
  ClipTestReport(kClipListItem, u"L", 10, 1, 6, 0, u"x", 1);
  qv::set_debug_output_sink(previous);
  EXPECT_EQ(controls.find(u"secret"), std::u16string::npos) << "a password edit is never written";
  EXPECT_NE(controls.find(u"********** Hints Start  ********************\n"), std::u16string::npos);
  EXPECT_NE(controls.find(u"Check!! \"A much too long & wide label\"\n"), std::u16string::npos) << qv::to_utf8(controls);
  EXPECT_EQ(controls.find(u"Other"), std::u16string::npos);
  EXPECT_NE(controls.find(u"********** Hints Finish ********************\n"), std::u16string::npos);
  // Mode 4 adds the numbers behind the text, with 85 as the usable width; mode 1 writes the name
  // and the item text alone.
  EXPECT_EQ(g_debug, u"Check!!   Paper -- \"A4\"        #[DisplayWidth: 85, CharWidth: 86, Ctrl: 100, Mrgn: 10, MrgnAdd: 0]#\n"
                     u"Check!!   L -- \"x\"\n");
}

// ---- The re-check on activation ----

int g_sheetChanges = 0;
WNDPROC g_ownerProc = nullptr;
// Stands where the property sheet would be: it counts PSM_CHANGED, the message a page sends its
// sheet to report a change, and passes on what it gets to the window's own procedure.
LRESULT CALLBACK CountingOwner(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == PSM_CHANGED) ++g_sheetChanges;
  return CallWindowProcW(g_ownerProc, w, m, wp, lp);
}

TEST_F(HintLine, RecheckRunsTheMaskedRepairsAndTellsTheSheet) {
  HWND owner = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  // SetWindowLongPtr returns the procedure it replaces, which CountingOwner needs for passing
  // messages on.
  g_ownerProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingOwner)));
  HWND page = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), owner, Proc,
                                 reinterpret_cast<LPARAM>(&ctx));
  // The change message can be counted only if the page's parent is the subclassed window.
  ASSERT_EQ(GetParent(page), owner);
  auto model = std::make_unique<ModelInfo>();
  SetDevModeModel({model.get()});
  OEMDEV &b = *GetWorkOEMDev(&ctx);
  b.nOrientation = 1;
  // A portrait document with a landscape booklet order and a landscape output mode.
  struct Case {
    const char *name;
    PageFix fix;
    // A pointer to member lets one loop set and check a different byte of the record for each
    // repair.
    BYTE OEMDEV::*field;
    BYTE wrong, right;
  };
  const Case cases[] = {
      {"booklet direction", kFixBookletDirection, &OEMDEV::nBookletOrder, 3, 1},
      {"output tray", kFixOutputTray, &OEMDEV::nLayoutMode, 2, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    b.*c.field = c.wrong;
    g_sheetChanges = 0;
    // With mask 0 the check runs and returns 1, but the wrong value stays and the sheet hears
    // nothing; a repair needs its bit.
    EXPECT_EQ(RecheckPageOnActivate(page, &ctx, 101, TRUE, TRUE, 0), 1);
    EXPECT_EQ(g_sheetChanges, 0) << "no repair asked for";
    EXPECT_EQ(b.*c.field, c.wrong);
    // The same call with the bit set turns 3 into 1, or 2 into 4, and tells the sheet exactly
    // once.
    EXPECT_EQ(RecheckPageOnActivate(page, &ctx, 101, TRUE, TRUE, c.fix), 1);
    EXPECT_EQ(g_sheetChanges, 1);
    EXPECT_EQ(b.*c.field, c.right);
    EXPECT_NE(PageTooltipWindow(page), nullptr) << "a fresh tooltip window for the pass";
    // The field is already right, so a repeated pass must not report another change; otherwise the
    // sheet would be marked as changed just by going back to a page.
    RecheckPageOnActivate(page, &ctx, 101, FALSE, FALSE, c.fix);
    EXPECT_EQ(g_sheetChanges, 1) << "nothing left to repair";
  }
  SetDevModeModel({});
  DestroyPageTooltipWindow(page);
  DestroyWindow(page);
  DestroyWindow(owner);
}

// ---- Page control availability ----

// Controls whose availability differs between the two builds of the settings library.
TEST(PageControls, AvailabilityByGeneration) {
  struct Case {
    int id;
    LONG ModelInfo::*modelSwitch;  // the model switch the control follows, if any
    bool of2016, of2012;
  };
  const Case cases[] = {
      {3156, &ModelInfo::AutoTrapping, false, true},    {3159, &ModelInfo::AutoTrapping, false, true},
      {3157, &ModelInfo::BlackOverPrint, false, true},  {3160, &ModelInfo::BlackOverPrint, false, true},
      {3158, &ModelInfo::BlackOverPrint_op, false, true}, {2355, &ModelInfo::PrintWithBlack, true, false},
      {2354, &ModelInfo::PrintWithBlack, true, false},  {2261, nullptr, true, false},
      {2262, nullptr, true, false},                     {2527, &ModelInfo::RectOutMode, true, false},
      {2597, &ModelInfo::ChkBlankRatio, true, false},   {2596, &ModelInfo::ChkBlankRatio, true, false},
      {2598, &ModelInfo::ChkBlankRatio, true, false},
  };
  for (const Case &c : cases) {
    for (ModelGeneration g : qvtest::kBothGenerations) {
      qvtest::LibraryGenerationScope scope(g);
      // With the switches of the table on, a FALSE can come from the library generation alone, not
      // from the model.
      ModelInfo on{};
      on.AutoTrapping = on.BlackOverPrint = on.BlackOverPrint_op = on.PrintWithBlack = on.RectOutMode =
          on.ChkBlankRatio = 1;
      ModelInfo off = on;
      const bool want = g == ModelGeneration::k2012 ? c.of2012 : c.of2016;
      EXPECT_EQ(IsControlAvailableFor(&on, nullptr, c.id) != 0, want) << c.id << " " << qvtest::GenerationName(g);
      if (c.modelSwitch) {  // with its own switch off the control never applies
        // Works on a copy with one switch cleared, so the result depends on that switch and not on
        // its neighbours.
        off.*c.modelSwitch = 0;
        EXPECT_EQ(IsControlAvailableFor(&off, nullptr, c.id), FALSE) << c.id << " " << qvtest::GenerationName(g);
      }
    }
  }
}

TEST(PageControls, AvailabilityFollowsTheModelAndTheHost) {
  ModelInfo m{};
  std::unique_ptr<SheetState> state = std::make_unique<SheetState>();
  std::memset(state.get(), 0, sizeof(SheetState));
  state->working = &state->workingRecord;
  SheetContext sheet{};
  sheet.lParam = reinterpret_cast<LPARAM>(state.get());
  std::vector<BYTE> pluginBytes(sizeof(PluginPageRecord), 0);
  // The first two bytes mark the record as the plug-in's, which is how a context is told from a
  // sheet's. The buffer has the full record size, so reading other fields stays inside it.
  pluginBytes[0] = 1, pluginBytes[1] = kPluginPageRecordKind;
  SheetContext plugin{};
  plugin.lParam = reinterpret_cast<LPARAM>(pluginBytes.data());
  // A tray list whose automatic tray has the code 7.
  TrayItem trays[2] = {};
  trays[0].head.dwSize = sizeof(TrayItem);
  std::strcpy(trays[0].head.szKey, "InTrayAuto");
  trays[0].head.nValue = 7;
  m.pInTray = trays;
  // Captures m by reference, so the switches set later in the test count in the next call.
  auto on = [&](const SheetContext *ctx, int id) { return IsControlAvailableFor(&m, ctx, id) != 0; };
  // Without the OHP switch the whole OHP block goes; the kind combo also needs the option switch.
  for (int id : {1154, 1155, 1214, 1319, 1320, 1321, 1322}) EXPECT_FALSE(on(&sheet, id)) << id;
  m.OHP_Interleave = 1;
  // OHP_Interleave alone brings back 1322, but 1320 waits for the second switch, which is still 0.
  EXPECT_FALSE(on(&sheet, 1320));
  EXPECT_TRUE(on(&sheet, 1322));
  // Host-bound controls: the plug-in's sheet has none of them.
  m.ImageCompression = m.PatternQuality = 1;
  for (int id : {1299, 1300, 1304, 1307, 1290, 2279, 2544}) {
    EXPECT_TRUE(on(&sheet, id)) << id;
    EXPECT_FALSE(on(&plugin, id)) << id;
  }
  // The paper-source setting's icon follows the default source when the tray setting is on.
  EXPECT_FALSE(on(&sheet, 1108));
  m.MediaTypeDetail = 1;
  EXPECT_TRUE(on(&sheet, 1108));
  m.PaperSourceTraySetting = 1;
  // Four steps for 1108: without MediaTypeDetail it is off; with it, on. Once the tray setting is
  // on too, source 7, the automatic tray, turns it off, and source 258 turns it on again.
  state->workingRecord.devmode.block.nDefaultSource = 7;
  EXPECT_FALSE(on(&sheet, 1108));
  state->workingRecord.devmode.block.nDefaultSource = 258;
  EXPECT_TRUE(on(&sheet, 1108));
  // Switches with the opposite sense, never-shown controls and unnamed ones.
  EXPECT_FALSE(on(&sheet, 1003)) << "media type detail replaces the plain type";
  EXPECT_TRUE(on(&sheet, 1060));
  m.SelectColorUI = 1;
  EXPECT_FALSE(on(&sheet, 1060));
  EXPECT_TRUE(on(&sheet, 2280));
  for (int id : {3051, 2256, 2592}) EXPECT_FALSE(on(&sheet, id)) << id;
  EXPECT_FALSE(on(&sheet, 2290));
  m.PICover_InsertPage = 1;
  EXPECT_TRUE(on(&sheet, 2290));
  // An id without a rule counts as available, so a new control shows until a rule is written for
  // it. IsRuledPageControl tells the two cases apart.
  EXPECT_TRUE(on(&sheet, 9999));
  EXPECT_FALSE(IsRuledPageControl(9999));
  EXPECT_TRUE(IsRuledPageControl(1128));
}

// ---- The sheet's paper tables ----

// Each sheet builds its tables once, the constraint entries follow the sheet whose page runs, and one sheet's
// close leaves another sheet's tables and entries alone.
TEST(PaperTables, BuiltOncePerSheetAndFreedBySheet) {
  VmdFile *file = VmdOpenFile(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1D.VMD").string()).c_str());
  ASSERT_NE(file, nullptr);
  ModelInfo *model = BuildModelInfo(file);
  VmdCloseFile(file);
  ASSERT_NE(model, nullptr);
  SetUpConstraintTables(nullptr, model, nullptr);
  ConstraintTableState &t = ProcessConstraintTable();
  // The index is used to reach into pEntries on the next line, so a negative one has to stop the
  // test here.
  ASSERT_GE(t.iPaperSize, 0);
  // The option lists the entries start with, kept to check at the end that closing the last sheet
  // puts them back.
  OptionItemHead *own = t.pEntries[t.iPaperSize].pOptions, *ownOut = t.pEntries[t.iOutPaperSize].pOptions;
  struct Sheet {
    std::unique_ptr<SheetState> state = std::make_unique<SheetState>();
    SheetContext ctx{};
    HWND page = nullptr;
    Sheet() {
      std::memset(state.get(), 0, sizeof(SheetState));
      ctx.lParam = reinterpret_cast<LPARAM>(state.get());
    }
    // The body runs before the members are destroyed, so messages sent while the window closes
    // still find a valid context and state.
    ~Sheet() { DestroyWindow(page); }
    SheetUiState *ui() { return GetSheetUiState(&ctx); }
  } a, b;
  // Each sheet's page keeps its context in DWLP_USER.
  auto bind = [](Sheet &s) {
    s.page = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), nullptr,
                                [](HWND d, UINT m, WPARAM, LPARAM l) -> INT_PTR {
                                  if (m == WM_INITDIALOG) SetWindowLongPtrW(d, DWLP_USER, l);
                                  return m == WM_INITDIALOG;
                                },
                                reinterpret_cast<LPARAM>(&s.ctx));
  };
  bind(a);
  bind(b);
  // The result says whether tables were built: 1 for the first page of a sheet, 0 for a further
  // page, which uses those already there.
  EXPECT_EQ(InitSheetPaperTables(a.page, WM_INITDIALOG, 0, &a.ctx), 1);
  EXPECT_EQ(InitSheetPaperTables(a.page, WM_INITDIALOG, 0, &a.ctx), 0) << "a second page of the sheet";
  // The unary plus makes a value of the packed field, because the macro takes its arguments by
  // reference.
  ASSERT_NE(+a.ui()->customPaperList, nullptr);
  EXPECT_GT(+a.ui()->nCustomPapers, 0);
  EXPECT_NE(+a.ui()->outCustomPaperList, nullptr);
  const void *options = t.pEntries[t.iPaperSize].pOptions, *list = a.ui()->customPaperList;
  EXPECT_EQ(options, list);
  // Building the second sheet's tables moves the shared entries to them; the first sheet's tables
  // still exist but are no longer pointed to.
  EXPECT_EQ(InitSheetPaperTables(b.page, WM_INITDIALOG, 0, &b.ctx), 1);
  EXPECT_EQ(t.pEntries[t.iPaperSize].pOptions, +b.ui()->customPaperList);
  EXPECT_EQ(t.pEntries[t.iOutPaperSize].pOptions, +b.ui()->outCustomPaperList);
  // The first sheet closes: its tables go, the second sheet's stay where the entries point.
  FreeSheetPaperTables(a.page, 0);
  EXPECT_EQ(+a.ui()->customPaperList, nullptr);
  EXPECT_EQ(+a.ui()->bPaperTablesBuilt, 0);
  EXPECT_EQ(t.pEntries[t.iPaperSize].pOptions, +b.ui()->customPaperList);
  FreeSheetPaperTables(a.page, 0);  // a later page of the same sheet only restores what is its own
  EXPECT_EQ(t.pEntries[t.iPaperSize].pOptions, +b.ui()->customPaperList);
  // The entries point to this sheet's lists, so they must go back to the original ones before the
  // lists are freed.
  FreeSheetPaperTables(b.page, 0);
  EXPECT_EQ(t.pEntries[t.iPaperSize].pOptions, own);
  EXPECT_EQ(t.pEntries[t.iOutPaperSize].pOptions, ownOut);
  // Without a UI state nothing is built.
  EXPECT_EQ(InitSheetPaperTables(a.page, WM_INITDIALOG, 0, nullptr), 0);
  // Taken down before the model is freed, since the constraint tables were set up from it.
  TearDownConstraintTables();
  FreeModelInfo(model);
}

}  // namespace
