// The Cover Page page: the kind lists by model and host, the pictures by kind, and the page on the demo
// printer's real sheet (the booklet tray coupling, a refused change, Default with nothing to change), with a PNG.
#include <gtest/gtest.h>

#include <prsht.h>

#include <cstring>
#include <string>
#include <vector>

#include "cover_page.h"
#include "demo_driver_variant.h"
#include "demo_sheet_fixture.h"
#include "easyset_selector.h"
#include "qv/shell_calls.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"

namespace cover_page_test {
namespace ui = qv::ui_test;

// The value is copied out with memcpy, which needs neither alignment nor a LONG member in the row.
std::vector<LONG> Values(const std::vector<CoverKindRow> &rows) {
  std::vector<LONG> v;
  for (const CoverKindRow &r : rows) {
    LONG value = 0;
    std::memcpy(&value, &r.nValue, sizeof value);
    v.push_back(value);
  }
  return v;
}

// When the driver does not print covers, the list is {4, 5} whatever the host. When it does, a
// host without the UI driver gets a shorter list: {1} for the front cover, {2, 3} for the
// separator.
TEST(CoverKinds, ListsByPrinterAndHost) {
  struct Case {
    CoverKindList list;
    bool driverPrints, uiDriver;
    std::vector<LONG> values;
  } cases[] = {
      {CoverKindList::kFront, true, true, {1, 2, 3}},  {CoverKindList::kFront, false, true, {4, 5}},
      {CoverKindList::kFront, true, false, {1}},       {CoverKindList::kFront, false, false, {4, 5}},
      {CoverKindList::kBack, true, true, {1, 2, 3}},   {CoverKindList::kBack, false, true, {4, 5}},
      {CoverKindList::kSeparator, true, true, {1, 2, 3}}, {CoverKindList::kSeparator, true, false, {2, 3}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Values(CoverKinds(c.list, c.driverPrints, c.uiDriver)), c.values)
        << int(c.list) << " driver " << c.driverPrints << " ui " << c.uiDriver;
}

// The cell depends on the combo as well as the value: value 3 is cell 4 in 1305 but cell 0 in
// 1320. Values without a picture, such as 9, give cell 0, and two values may share a cell, as 1
// and 4 do in 1305.
TEST(CoverKinds, PictureCells) {
  struct Case {
    int combo;
    LONG value;
    int cell;
  } cases[] = {{1305, 1, 1}, {1305, 4, 1}, {1305, 2, 3}, {1305, 3, 4}, {1305, 5, 2}, {1305, 9, 0},
               {1314, 5, 2}, {1317, 1, 1}, {1317, 2, 2}, {1317, 3, 4}, {1317, 4, 0}, {1320, 1, 1},
               {1320, 2, 2}, {1320, 3, 0}};
  for (const Case &c : cases) EXPECT_EQ(CoverKindPicture(c.combo, c.value), c.cell) << c.combo << " " << c.value;
}

class CoverPage : public DemoPrinterSheet {
 protected:
  // The hook must be registered before Prompt opens the sheet. It passes over other dialogs of the
  // same class, runs the script on the Cover Page tab and then presses OK. An ASSERT in a script
  // leaves only the script, so OK is still pressed and the sheet closes. The returned bytes are
  // read through Block.
  std::vector<BYTE> Run(const std::function<void(HWND sheet, HWND page)> &script) {
    ui::on_dialog_class(u"#32770", [&](HWND dlg) {
      if (!IsSheet(dlg)) return;
      HWND page = ShowTab(dlg, u"Cover Page");
      if (page) script(dlg, page);
      ui::click_item(dlg, IDOK);
    });
    return Prompt();
  }
  static std::vector<std::u16string> Items(HWND combo) {
    std::vector<std::u16string> items;
    const int n = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      // CB_GETLBTEXT does not know the buffer's size, so a row's text must stay below 128
      // characters.
      WCHAR text[128] = {};
      SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      items.push_back(text);
    }
    return items;
  }
};

TEST_F(CoverPage, KindListsComeFromTheModelAndTheKindFollowsTheCheckBox) {
  std::vector<std::u16string> front, separator;
  // Both flags start at the opposite of what is expected, so a script that never ran fails the
  // test.
  bool kindOff = true, kindOn = false;
  auto out = Run([&](HWND, HWND page) {
    front = Items(GetDlgItem(page, 1305));
    separator = Items(GetDlgItem(page, 1317));
    // Read before the check box is touched: the kind combo must be locked while the cover is off
    // and open once it is on.
    kindOff = IsWindowEnabled(GetDlgItem(page, 1305));
    ui::set_check(GetDlgItem(page, 1148), BST_CHECKED);
    kindOn = IsWindowEnabled(GetDlgItem(page, 1305));
    ASSERT_TRUE(ui::choose_combo_text(GetDlgItem(page, 1305), u"Print (2-Sided)"));
    qv::user::write_window_png(page, qvtest::root() / "cover_page.png");
  });
  EXPECT_EQ(front, (std::vector<std::u16string>{u"Blank", u"Print (1-Sided)", u"Print (2-Sided)"}));
  EXPECT_EQ(separator, (std::vector<std::u16string>{u"Before Each Job", u"Before Each Copy", u"After Each Copy"}));
  EXPECT_FALSE(kindOff);
  EXPECT_TRUE(kindOn);
  const OEMDEV &b = Block(out);
  EXPECT_EQ(b.bFrontCover, 1);
  // The third row carries kind value 3, which is what the block must store.
  EXPECT_EQ(b.nFrontCoverMode, 3);
}

// The closed kind combos' selection fields are a picture cell high and draw the chosen row's picture as the
// open list draws it.
TEST_F(CoverPage, AClosedKindComboShowsThePictureOfItsChoice) {
  // The pixels the page draws for the combo's current row: 32-bit, top-down, `height` rows.
  auto draw = [](HWND page, HWND combo, UINT state, int height) {
    constexpr int kWidth = 160;
    BITMAPINFO info{};
    // The negative height makes the bitmap top-down, so pixel (x, y) is at y * 160 + x in the
    // copied vector.
    info.bmiHeader = {sizeof info.bmiHeader, kWidth, -height, 1, 32, BI_RGB};
    void *bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const int at = int(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    // The item data is taken from the combo's current row, as Windows supplies it to an owner-draw
    // page. Only the state differs between a draw of the field and a draw of the list row.
    DRAWITEMSTRUCT item{ODT_COMBOBOX, UINT(GetDlgCtrlID(combo)), UINT(at), ODA_DRAWENTIRE, state, combo, dc,
                        RECT{0, 0, kWidth, height}, ULONG_PTR(SendMessageW(combo, CB_GETITEMDATA, WPARAM(at), 0))};
    SendMessageW(page, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    // GDI may batch its drawing, so it is flushed before the bitmap's memory is read directly.
    GdiFlush();
    std::vector<uint32_t> px(static_cast<const uint32_t *>(bits), static_cast<const uint32_t *>(bits) + kWidth * height);
    // The pixels are already copied, since deleting the bitmap frees its memory. The bitmap has to
    // be selected out of the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return px;
  };
  // The navy (#203060) pixels of the picture cell (the first 40 columns): the kind's sheet is framed and
  // labelled in navy.
  auto navy = [](const std::vector<uint32_t> &px) {
    // The fixed 32 rows and the stride of 160 must match the size that draw uses. The mask drops
    // the unused top byte, and DIB pixels hold red in the high colour byte, unlike a COLORREF.
    int n = 0;
    for (size_t y = 0; y < 32; ++y)
      for (size_t x = 0; x < 40; ++x) n += (px[y * 160 + x] & 0xFFFFFF) == 0x203060;
    return n;
  };
  struct Case {
    int check, combo;
    const char16_t *choice;
  } cases[] = {{1148, 1305, u"Print (2-Sided)"}, {1149, 1317, u"After Each Copy"}};
  Run([&](HWND, HWND page) {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.combo);
      ui::set_check(GetDlgItem(page, c.check), BST_CHECKED);
      HWND combo = GetDlgItem(page, c.combo);
      ASSERT_TRUE(ui::choose_combo_text(combo, c.choice));
      // Index -1 asks for the height of the closed selection field, index 0 for that of the list
      // rows; both have to hold a 32-pixel picture.
      EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, WPARAM(-1), 0), 32);
      EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0), 32);
      const auto field = draw(page, combo, ODS_COMBOBOXEDIT, 32), row = draw(page, combo, 0, 32);
      // The cell has 40 * 32 = 1280 pixels, and more than 80 navy ones show that a picture was
      // drawn. Without this check two blank images would pass the comparison below.
      EXPECT_GT(navy(row), 80) << "the list row shows its picture";
      EXPECT_EQ(field, row) << "the field draws the row as the list does";
    }
    qv::user::write_window_png(page, qvtest::root() / "cover_page_fields.png");
  });
}

TEST_F(CoverPage, BookletWithBothCoversTakesTheFrontTrayForTheBack) {
  bool backTrayEnabled = true;
  auto out = Run([&](HWND sheet, HWND) {
    // Booklet is chosen on the Layout tab first, so the covers are switched on with the booklet
    // already in force.
    HWND layout = ShowTab(sheet, u"Layout");
    ASSERT_TRUE(layout);
    ASSERT_TRUE(ui::choose_combo_text(GetDlgItem(layout, 1286), u"Booklet"));
    HWND page = ShowTab(sheet, u"Cover Page");
    ui::set_check(GetDlgItem(page, 1150), BST_CHECKED);
    ui::set_check(GetDlgItem(page, 1148), BST_CHECKED);
    // Only the front tray is chosen; the script never touches the back tray, so the equal value in
    // the block must come from the page.
    ASSERT_TRUE(ui::choose_combo_text(GetDlgItem(page, 1311), u"Tray 2"));
    backTrayEnabled = IsWindowEnabled(GetDlgItem(page, 1316));
  });
  const OEMDEV &b = Block(out);
  EXPECT_EQ(b.nDuplex, 3);
  EXPECT_EQ(b.bFrontCover, 1);
  EXPECT_EQ(b.bBackCover, 1);
  // Rules out a pass in which both trays are merely still 0.
  EXPECT_NE(b.nFrontCoverTray, 0);
  EXPECT_EQ(b.nBackCoverTray, b.nFrontCoverTray);
  EXPECT_FALSE(backTrayEnabled);
}

// Pressing Default on untouched settings must leave the easy-set combo on "Standard".
TEST_F(CoverPage, DefaultWithNothingToChangeKeepsTheSheetUnchanged) {
  std::u16string easySet;
  Run([&](HWND, HWND page) {
    ui::click_item(page, 1032);
    easySet = ui::text(GetDlgItem(page, kEasySetCombo));
  });
  EXPECT_EQ(easySet, u"Standard");
}

TEST_F(CoverPage, DefaultPutsTheCoverBack) {
  auto out = Run([&](HWND, HWND page) {
    // The separator is switched on so that Default has something to undo; both the control and the
    // stored block are checked.
    ui::set_check(GetDlgItem(page, 1149), BST_CHECKED);
    ui::click_item(page, 1032);
    EXPECT_EQ(ui::check_state(GetDlgItem(page, 1149)), UINT(BST_UNCHECKED));
  });
  EXPECT_EQ(Block(out).CoverPrinter.bSeparator, 0);
}

// PSM_CHANGED messages the sheet receives while counted.
int g_sheetChanged = 0;
// A window procedure cannot capture local variables, so the counter and the sheet's previous
// procedure are globals.
WNDPROC g_sheetProcedure = nullptr;
// Each message is counted if it matches and then passed on, so the sheet keeps working while it is
// watched.
LRESULT CALLBACK CountSheetChanged(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == PSM_CHANGED) ++g_sheetChanged;
  return CallWindowProcW(g_sheetProcedure, window, message, wParam, lParam);
}

// The demo's rule on A5 asks before a front cover is switched on and keeps it off: answered either way, the
// check box is cleared again, the kind combo stays locked, the sheet is not told of a change and the settings
// are those of A5 alone.
TEST_F(CoverPage, ARefusedChangeRestoresTheCheckBox) {
  // Opens a fresh sheet, sets A5 and, if asked, clicks the front cover box. The run without the
  // click gives the reference settings.
  auto onA5 = [&](bool click, std::vector<BYTE> *out, UINT *check, bool *kindEnabled) {
    *out = Run([&](HWND sheet, HWND page) {
      HWND basics = ShowTab(sheet, u"Basic");
      ASSERT_NE(basics, nullptr);
      ASSERT_TRUE(ui::choose_combo_text(GetDlgItem(basics, 1000), u"A5"));
      // The page is fetched again after the detour to the Basic tab, replacing the handle the
      // script was given.
      page = ShowTab(sheet, u"Cover Page");
      ASSERT_NE(page, nullptr);
      // Counting starts only after A5 is chosen and the tab is back, so a change reported for the
      // paper is not counted against the refused click.
      g_sheetChanged = 0;
      g_sheetProcedure = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountSheetChanged)));
      if (click) ui::click(GetDlgItem(page, 1148));
      // The sheet's own procedure goes back before Run presses OK, so closing the sheet is not
      // counted either.
      SetWindowLongPtrW(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_sheetProcedure));
      *check = ui::check_state(GetDlgItem(page, 1148));
      *kindEnabled = IsWindowEnabled(GetDlgItem(page, 1305));
    });
  };
  std::vector<BYTE> alone;
  UINT check = 0;
  bool kindEnabled = false;
  // This run gives the block for A5 alone, against which both refused changes are compared byte by
  // byte.
  onA5(false, &alone, &check, &kindEnabled);
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer);
    // The reset comes before the answer is queued, and each round expects exactly one message box.
    ui::reset();
    ui::answer_message_box(answer);
    std::vector<BYTE> out;
    // Check and kind start at the wrong values, so the expectations below hold only if the script
    // really wrote them.
    check = BST_CHECKED;
    kindEnabled = true;
    onA5(true, &out, &check, &kindEnabled);
    const auto boxes = ui::message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(u"Front covers are not printed on A5 paper"), std::u16string::npos);
    EXPECT_EQ(check, UINT(BST_UNCHECKED));
    EXPECT_FALSE(kindEnabled);
    EXPECT_EQ(g_sheetChanged, 0) << "a refused change marks nothing";
    EXPECT_EQ(Block(out).bFrontCover, 0);
    // The whole block is compared as raw bytes, so a side effect in a field no other check looks
    // at would show too.
    EXPECT_EQ(std::memcmp(&Block(out), &Block(alone), sizeof(OEMDEV)), 0) << "nothing else changed";
  }
}

// The sink adds up the pieces of debug output in a global, and the help lambda clears it before
// each request.
std::u16string g_debug;
void CollectDebug(std::u16string_view text) { g_debug += text; }

// Help on the page and F1 on a control open their topics; with the left Ctrl, Shift and Alt held and the printer's ClipTest value set
// it runs the text-fit self-check instead.
TEST_F(CoverPage, HelpRunsTheTextFitCheckWhileItIsSwitchedOn) {
  // The value is set for both requests, so the plain one shows that it does not start the check
  // without the keys.
  SetPrinterDword(u"ClipTest", 1);
  std::u16string plain, checked;
  size_t plainHelp = 0, checkedHelp = 0;
  ULONG_PTR trayTopic = 0;
  Run([&](HWND sheet, HWND page) {
    auto previous = qv::set_debug_output_sink(CollectDebug);
    // Help is sent as the notification a property sheet gives its page, with PSN_HELP as the code.
    NMHDR hdr{sheet, 0, UINT(PSN_HELP)};
    // Text and recorded calls are cleared first, so each result belongs to this one request.
    auto help = [&](std::u16string *text, size_t *calls) {
      g_debug.clear();
      qv::shell::clear_recorded_calls();
      SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr));
      *text = g_debug;
      *calls = qv::shell::recorded_calls().size();
    };
    help(&plain, &plainHelp);
    qv::shell::clear_recorded_calls();
    // F1 is imitated with a WM_HELP that names control 1311; the topic is the data of the last
    // recorded help call, or 0 if there was none.
    HELPINFO info{sizeof info, HELPINFO_WINDOW, 1311, GetDlgItem(page, 1311), 0, {}};
    SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    const auto calls = qv::shell::recorded_calls();
    trayTopic = calls.empty() ? 0 : calls.back().data;
    // The three keys are down only around the second request and are released before the sheet
    // closes.
    for (int vk : {VK_LCONTROL, VK_LSHIFT, VK_LMENU}) ui::set_key(vk, true);
    help(&checked, &checkedHelp);
    for (int vk : {VK_LCONTROL, VK_LSHIFT, VK_LMENU}) ui::set_key(vk, false);
    qv::set_debug_output_sink(previous);
  });
  EXPECT_TRUE(plain.empty());
  // The two requests must be opposites: the plain one opens help once and prints nothing, the
  // other prints the check's start and finish and opens no help.
  EXPECT_EQ(plainHelp, 1u);
  EXPECT_NE(checked.find(u"Cover Page Tab Start"), std::u16string::npos);
  EXPECT_NE(checked.find(u"Cover Page Tab Finish"), std::u16string::npos);
  EXPECT_EQ(checkedHelp, 0u);
  EXPECT_EQ(trayTopic, 3020u) << "F1 on the front cover's tray";
}

// The transparency block by the model's switches: with the interleave and its kinds (the demo) the check box,
// kind and tray show; without the interleave the block is gone; with the interleave but no choice of kinds the
// tray takes the kind combo's place. bOHP follows the check box on every model that offers it.
struct OhpVariant {
  const char *name;
  const char *from, *to;  // the model source edit, none for the demo itself
  bool check, kind, tray;
  bool trayInKindsPlace;
};
// Each parameter runs the whole sheet on its own driver folder: the demo's when there is no edit,
// otherwise a variant with one model text replaced.
class CoverPageOhpVariant : public CoverPage, public testing::WithParamInterface<OhpVariant> {
 protected:
  std::filesystem::path DriverFolder() override {
    if (!GetParam().from) return DemoPrinterSheet::DriverFolder();
    return DemoVariantWithTexts(GetParam().name, {{GetParam().from, GetParam().to}});
  }
};

TEST_P(CoverPageOhpVariant, TheBlockFollowsTheModelsSwitches) {
  const OhpVariant &v = GetParam();
  bool check = false, kind = false, tray = false;
  RECT kindRect{}, trayRect{};
  auto out = Run([&](HWND, HWND page) {
    // Visibility is read before anything is clicked, so it shows what the model's switches alone
    // produce.
    check = IsWindowVisible(GetDlgItem(page, 1214));
    kind = IsWindowVisible(GetDlgItem(page, 1320));
    tray = IsWindowVisible(GetDlgItem(page, 1322));
    // GetWindowRect also works on a hidden window, so the tray's position can be compared with the
    // kind combo's even when that combo is not shown.
    GetWindowRect(GetDlgItem(page, 1320), &kindRect);
    GetWindowRect(GetDlgItem(page, 1322), &trayRect);
    // The box is ticked only where the model shows it; elsewhere bOHP has to stay 0.
    if (check) ui::set_check(GetDlgItem(page, 1214), BST_CHECKED);
    qv::user::write_window_png(page, qvtest::root() / (std::string("cover_ohp_") + v.name + ".png"));
  });
  EXPECT_EQ(check, v.check);
  EXPECT_EQ(kind, v.kind);
  EXPECT_EQ(tray, v.tray);
  if (v.trayInKindsPlace) {
    // Equal tops mean the tray moved up into the row of the hidden kind combo; with the kinds
    // shown, the tray must lie below it.
    EXPECT_EQ(trayRect.top, kindRect.top);
  } else if (v.kind) {
    EXPECT_GT(trayRect.top, kindRect.top);
  }
  EXPECT_EQ(Block(out).bOHP, v.check ? 1 : 0);
}

// The names become part of the test names as well as the PNG file names, so they must be unique
// and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Models, CoverPageOhpVariant,
    testing::Values(OhpVariant{"demo", nullptr, nullptr, true, true, true, false},
                    OhpVariant{"no_interleave", "OHP_Interleave        Enable\n", "OHP_Interleave        Disable\n",
                               false, false, false, false},
                    OhpVariant{"no_kinds", "OHP_Interleave_op     Enable\n", "OHP_Interleave_op     Disable\n", true,
                               false, true, true}),
    [](const testing::TestParamInfo<OhpVariant> &info) { return std::string(info.param.name); });

}  // namespace cover_page_test
