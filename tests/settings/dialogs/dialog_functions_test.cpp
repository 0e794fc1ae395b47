// Texts, show/enable helpers, focus, help, the shell, placement and palettes on a real dialog.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "qv/platform.h"
#include "qv/shell_calls.h"
#include "win/commctrl.h"
#include "win/htmlhelp.h"

// The static is set on the first call and kept for the life of the process, so the tests share one
// handle; a failed load is kept as null in the same way. The empty u"" literal joins the path
// macro and makes it a UTF-16 string.
HINSTANCE ImageLibrary() {
  static HINSTANCE library = LoadLibraryW(reinterpret_cast<const WCHAR *>(std::u16string(u"" QV_DIALOG_IMAGES).c_str()));
  return library;
}

// The common controls are registered first, because the dialog holds a slider and creating it
// would fail without that class. The object's address travels as the creation parameter, which
// Proc receives with WM_INITDIALOG.
FixtureDialog::FixtureDialog(std::function<void(const DRAWITEMSTRUCT &)> drawItem) : drawItem_(std::move(drawItem)) {
  InitCommonControls();
  window_ = CreateDialogParamW(ImageLibrary(), MAKEINTRESOURCEW(200), nullptr, Proc, reinterpret_cast<LPARAM>(this));
  EXPECT_NE(window_, nullptr) << GetLastError();
}

// The window is destroyed while drawItem_ still exists, so a message sent during the destruction
// can still reach the callback. A dialog that was not created is skipped.
FixtureDialog::~FixtureDialog() {
  if (window_) DestroyWindow(window_);
}

// Stores the object's address in DWLP_USER at WM_INITDIALOG and reads it back for later messages.
// Messages that come before WM_INITDIALOG find a null pointer there, hence the test of self.
// Without a callback, WM_DRAWITEM is left to the default handling.
INT_PTR CALLBACK FixtureDialog::Proc(HWND window, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    return TRUE;
  }
  auto *self = reinterpret_cast<FixtureDialog *>(GetWindowLongPtrW(window, DWLP_USER));
  if (message == WM_DRAWITEM && self && self->drawItem_) {
    self->drawItem_(*reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
    return TRUE;
  }
  return FALSE;
}

namespace {

// Builds one table row over zeroed memory, so the ids not given stay 0. The text is copied up to
// 48 characters, 96 bytes, and a text of that length has no terminator. The key gives up its last
// byte so that it always ends in a zero.
DisplayStringRow Row(std::initializer_list<LONG> ids, const char16_t *text, const char *key = "Key") {
  DisplayStringRow row{};
  int i = 0;
  for (LONG id : ids) row.anControlId[i++] = id;
  std::memcpy(row.szText, text, std::min<std::size_t>(std::char_traits<char16_t>::length(text), 48) * 2);
  std::strncpy(row.szKey, key, sizeof row.szKey - 1);
  return row;
}

std::u16string TextOf(HWND window) {
  WCHAR text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

TEST(ReplaceDlgDispString, PutsEachRowOnItsControls) {
  FixtureDialog dialog;
  std::u16string full(48, u'x');  // a text that fills its row without a terminator
  std::vector<DisplayStringRow> rows = {
      Row({200}, u"Paper"),  Row({1001, -1, 1002}, u"Both"), Row({1003}, u""),
      Row({1004}, full.c_str()), Row({}, u""),
  };
  // A first id of 0 ends the table. The functions get only a pointer to the rows and no count, so
  // each table here needs such a last row.
  rows.back().anControlId[0] = 0;
  EXPECT_EQ(ReplaceDlgDispStringRows(dialog.get(), rows.data()), 1);
  // The row with id 200 changes the text of the dialog itself, not of a control in it. In the next
  // row, the -1 between 1001 and 1002 is passed over and both controls are set.
  EXPECT_EQ(TextOf(dialog.get()), u"Paper");
  EXPECT_EQ(TextOf(dialog.item(1001)), u"Both");
  EXPECT_EQ(TextOf(dialog.item(1002)), u"Both");
  EXPECT_EQ(TextOf(dialog.item(1003)), u"three");  // empty text: unchanged
  EXPECT_EQ(TextOf(dialog.item(1004)), full);

  // Common items: row 0 goes to its controls, rows 1 to 5 are left out.
  std::vector<DisplayStringRow> common = {Row({1005}, u"Row0"), Row({1001}, u"r1"), Row({1001}, u"r2"),
                                          Row({1001}, u"r3"),   Row({1001}, u"r4"), Row({1001}, u"r5"),
                                          Row({1002}, u"Row6"), Row({0}, u"")};
  // A known title makes it visible if the common items were to touch the dialog's own text.
  SetWindowTextW(dialog.get(), u"Kept");
  EXPECT_EQ(SetCommonItemTexts(dialog.get(), common.data()), 1);
  EXPECT_EQ(TextOf(dialog.get()), u"Kept");
  EXPECT_EQ(TextOf(dialog.item(1005)), u"Row0");
  EXPECT_EQ(TextOf(dialog.item(1001)), u"Both");
  EXPECT_EQ(TextOf(dialog.item(1002)), u"Row6");
}

TEST(SetRangeText, FormatsTheValueWithTheRowText) {
  FixtureDialog dialog;
  // The rows have -1 in place of a control, since SetRangeText is told the target control, 1001,
  // separately.
  std::vector<DisplayStringRow> rows = {Row({-1}, u"%d %%", "Range_Contrast"), Row({-1}, u"", "Range_Bright"),
                                        Row({-1}, u"%s of %s", "Range_Evil"), Row({0}, u"")};
  struct Case {
    const char *key;
    LONG value;
    BOOL plain;
    const char16_t *text;
  } cases[] = {{"Range_Contrast", -5, FALSE, u"-5 %"}, {"Range_Bright", 3, FALSE, u"+3"},
               {"Range_Bright", 3, TRUE, u"3"},       {"Range_Evil", 7, FALSE, u"+7"},
               {"Range_C", 12, TRUE, u"12 %"}};
  // The key is compared over the given length only, so the 7 characters of "Range_C" find the row
  // "Range_Contrast" and 12 becomes "12 %". Without the plain flag a positive value gets a sign,
  // so 3 becomes "+3". A row text with the wrong placeholders, "%s of %s", is not used as a
  // format, and 7 becomes "+7".
  for (const Case &c : cases) {
    SetRangeText(dialog.get(), 0, c.key, static_cast<int>(std::strlen(c.key)), rows.data(), c.value, 1001, c.plain);
    EXPECT_EQ(TextOf(dialog.item(1001)), c.text) << c.key;
  }
  // A key without a row must leave the control as it is, so a known text is put there first.
  SetDlgItemTextW(dialog.get(), 1001, u"same");
  SetRangeText(dialog.get(), 0, "Range_None", 10, rows.data(), 1, 1001, TRUE);
  EXPECT_EQ(TextOf(dialog.item(1001)), u"same");
}

TEST(ShowAndEnable, FollowTheControlsVisibility) {
  FixtureDialog dialog;
  ShowWindow(dialog.get(), SW_SHOW);
  HWND one = dialog.item(1001), hidden = dialog.item(1006);
  ShowDlgItem(dialog.get(), 1001, FALSE);
  // Reads the control's own style bit, because IsWindowVisible would also depend on whether the
  // dialog is shown.
  EXPECT_FALSE(GetWindowLongW(one, GWL_STYLE) & WS_VISIBLE);
  EXPECT_FALSE(IsWindowEnabled(one));
  ShowDlgItem(dialog.get(), 1001, TRUE);
  EXPECT_TRUE(GetWindowLongW(one, GWL_STYLE) & WS_VISIBLE);
  EXPECT_TRUE(IsWindowEnabled(one));
  ShowDlgItem(dialog.get(), 4242, TRUE);  // no such control

  // A hidden control stays hidden and disabled even when asked to be enabled.
  EnableVisibleControl(hidden, TRUE);
  EXPECT_FALSE(GetWindowLongW(hidden, GWL_STYLE) & WS_VISIBLE);
  EXPECT_FALSE(IsWindowEnabled(hidden));
  EnableVisibleControl(one, FALSE);
  EXPECT_FALSE(IsWindowEnabled(one));
  EnableVisibleControl(one, TRUE);
  EXPECT_TRUE(IsWindowEnabled(one));
  ShowWindowEnabled(one, FALSE);
  EXPECT_FALSE(IsWindowEnabled(one));
  // A dialog not shown yet (a page being activated): its own visible controls are enabled.
  ShowWindowEnabled(one, TRUE);
  ShowWindow(dialog.get(), SW_HIDE);
  // Disabled directly here, so that the enabled state below can only come from
  // EnableVisibleControl.
  EnableWindow(one, FALSE);
  EnableVisibleControl(one, TRUE);
  EXPECT_TRUE(IsWindowEnabled(one));

  // The dialog is shown again before the focus is moved. The second call, on a control that
  // already has the focus, must leave it there.
  ShowWindow(dialog.get(), SW_SHOW);
  FocusDlgItem(dialog.get(), 1301);
  EXPECT_EQ(GetFocus(), dialog.item(1301));
  FocusDlgItem(dialog.get(), 1301);
  EXPECT_EQ(GetFocus(), dialog.item(1301));
}

void SetOsMajor(DWORD major) {
  qv::platform::Settings s = qv::platform::settings();
  s.os_major = major;
  s.os_minor = 1;
  qv::platform::save_settings(s);
}

// The length is compared first, because the subtraction would wrap around for a text shorter than
// the tail.
bool EndsWith(const std::u16string &s, const std::u16string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(ShowContextHelp, EachSystemReachesItsHelpCall) {
  FixtureDialog dialog;
  qv::shell::clear_recorded_calls();
  ShowContextHelp(dialog.get(), HELP_CONTEXT, 1234);
  ShowContextHelp(dialog.get(), HH_HELP_CONTEXT, 55);
  ShowContextHelp(dialog.get(), HELP_CONTEXTMENU, 1);
  ShowContextHelp(dialog.get(), HELP_WM_HELP, 2);
  ShowContextHelp(dialog.get(), HELP_QUIT, 3);
  auto calls = qv::shell::recorded_calls();
  // Five calls leave two records. HELP_CONTEXT is turned into HH_HELP_CONTEXT with its number
  // 1234, and HH_HELP_CONTEXT passes with 55; the other three commands reach no help call. The
  // count is asserted because the entries are indexed next.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].api, "HtmlHelpW");
  EXPECT_TRUE(EndsWith(calls[0].file, u"\\QVPDRJ1_.CHM")) << std::string(calls[0].file.begin(), calls[0].file.end());
  EXPECT_EQ(calls[0].command, static_cast<UINT>(HH_HELP_CONTEXT));
  EXPECT_EQ(calls[0].data, 1234u);
  EXPECT_EQ(calls[1].command, static_cast<UINT>(HH_HELP_CONTEXT));
  EXPECT_EQ(calls[1].data, 55u);

  // With major version 5 the call goes to WinHelpW and the .HLP file, and HELP_CONTEXTMENU,
  // dropped above, now passes through unchanged.
  SetOsMajor(5);
  qv::shell::clear_recorded_calls();
  ShowContextHelp(dialog.get(), HELP_CONTEXTMENU, 77);
  calls = qv::shell::recorded_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].api, "WinHelpW");
  EXPECT_TRUE(EndsWith(calls[0].file, u"\\QVPDRJ1_.HLP"));
  EXPECT_EQ(calls[0].command, static_cast<UINT>(HELP_CONTEXTMENU));
  EXPECT_EQ(calls[0].data, 77u);
}

TEST(OpenWithShell, OpensWithTheOpenVerbInTheCurrentFolder) {
  qv::shell::clear_recorded_calls();
  EXPECT_TRUE(OpenWithShell(nullptr, u"http://10.0.0.8/"));
  EXPECT_FALSE(OpenWithShell(nullptr, u"C:\\nothing\\here.htm"));
  EXPECT_FALSE(OpenWithShell(nullptr, u""));
  auto calls = qv::shell::recorded_calls();
  // The missing file is recorded although it fails, whereas the empty target is turned away before
  // the shell is called. That makes two records for three calls.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].verb, u"open");
  EXPECT_EQ(calls[0].command, static_cast<UINT>(SW_SHOW));
  WCHAR folder[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, folder);
  EXPECT_EQ(calls[0].directory, std::u16string(folder));
}

TEST(Placement, CentresOnTheDesktopAndOnTheThumb) {
  FixtureDialog dialog;
  CenterOnDesktop(dialog.get());
  RECT own{}, desktop{};
  GetWindowRect(dialog.get(), &own);
  GetClientRect(GetDesktopWindow(), &desktop);
  // The desktop's client area starts at 0, so half its right edge is its centre. One pixel of
  // difference is allowed because halving whole numbers drops the remainder.
  EXPECT_LE(std::abs((own.left + own.right) / 2 - desktop.right / 2), 1);
  EXPECT_LE(std::abs((own.top + own.bottom) / 2 - desktop.bottom / 2), 1);

  HWND slider = dialog.item(1201), label = dialog.item(1202);
  SendMessageW(slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
  // The slider starts at 60, so reading 0 afterwards shows that CenterLabelOnThumb set the
  // position it was given.
  SendMessageW(slider, TBM_SETPOS, TRUE, 60);
  RECT before{};
  GetWindowRect(label, &before);
  CenterLabelOnThumb(dialog.get(), 0, 1201, 1202);
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 0);
  RECT thumb{}, after{};
  SendMessageW(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  // The thumb's rectangle is in the slider's client coordinates and the label's is in screen
  // coordinates. A RECT is mapped as two points, hence the count of 2.
  MapWindowPoints(slider, nullptr, reinterpret_cast<POINT *>(&thumb), 2);
  GetWindowRect(label, &after);
  EXPECT_LE(std::abs((after.left + after.right) / 2 - (thumb.left + thumb.right) / 2), 1);
  // The label may move sideways only: its top and width must stay as they were.
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
}

TEST(CreateBitmapPalette, TakesOnlyTheColoursTheHeaderHolds) {
  // Exactly three colours behind the header: reading a fourth would leave the allocation.
  std::vector<BYTE> storage(sizeof(BITMAPINFOHEADER) + 3 * sizeof(RGBQUAD));
  auto *info = reinterpret_cast<BITMAPINFO *>(storage.data());
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biBitCount = 8;
  info->bmiHeader.biClrUsed = 3;
  // An RGBQUAD holds blue, green, red in that order. Colour 2 is thus blue 20, green 40, red 60,
  // which the palette entry must give back under the right names.
  for (int i = 0; i < 3; ++i) info->bmiColors[i] = {BYTE(10 * i), BYTE(20 * i), BYTE(30 * i), 0};
  HPALETTE palette = CreateBitmapPalette(info);
  ASSERT_NE(palette, nullptr);
  PALETTEENTRY entries[4] = {};
  // Four entries are asked for and three returned, although 8 bits per pixel would allow 256:
  // biClrUsed sets the size.
  EXPECT_EQ(GetPaletteEntries(palette, 0, 4, entries), 3u);
  EXPECT_EQ(entries[2].peRed, 60);
  EXPECT_EQ(entries[2].peGreen, 40);
  EXPECT_EQ(entries[2].peBlue, 20);
  DeleteObject(palette);

  std::vector<BYTE> full(sizeof(BITMAPINFOHEADER) + 16 * sizeof(RGBQUAD));
  info = reinterpret_cast<BITMAPINFO *>(full.data());
  // biClrUsed is 0 here, so the count follows from the depth: 4 bits give 16 colours. A depth of
  // 24 bits has no colour table and gives no palette.
  info->bmiHeader.biBitCount = 4;
  palette = CreateBitmapPalette(info);
  PALETTEENTRY sixteen[20] = {};
  EXPECT_EQ(GetPaletteEntries(palette, 0, 20, sixteen), 16u);
  DeleteObject(palette);
  info->bmiHeader.biBitCount = 24;
  EXPECT_EQ(CreateBitmapPalette(info), nullptr);
  EXPECT_EQ(CreateBitmapPalette(nullptr), nullptr);
}

}  // namespace
