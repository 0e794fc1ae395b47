// The Other page: the address rules (validity, the 128-byte cut that never splits a double-byte character) and
// the page on the demo printer's real sheet (leaving it with a bad address, e-mail changes keeping the Easy Set,
// the blank-page check under EMF spooling), with a PNG; the taller template 206 working as 187 does.
#include <gtest/gtest.h>

#include <prsht.h>

#include <cstring>
#include <string>

#include <commctrl.h>

#include "context_fixture.h"
#include "demo_sheet_fixture.h"
#include "easyset_selector.h"
#include "model_load.h"
#include "other_page.h"
#include "page_frame.h"
#include "qv/paths.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"

namespace other_page_test {
namespace ui = qv::ui_test;

// Cutting a check box's text for a My Tab column, every character 5 pixels wide: an ampersand still in the text
// is not counted, one left last goes with the cut, and an accelerator suffix "(&X)" stays.
TEST(OtherPageLabels, ShortenToFit) {
  const auto width = [](const std::u16string &t) { return int(t.size()) * 5; };
  struct Case {
    const char16_t *full;
    int room;
    const char16_t *expected;
  } cases[] = {
      {u"Excel Job", 45, u"Excel Job"},           // 45 pixels: fits exactly
      {u"E&xcel Job", 45, u"E&xcel Job"},         // the ampersand is not counted
      {u"Excel Job", 44, u"Excel..."},            // the first cut keeps one character less, then "..."
      {u"Blank Check", 35, u"Blan..."},
      {u"Ab&cdefgh", 25, u"Ab..."},               // "Ab&" would end with its ampersand: it goes
      {u"Blank Check (&B)", 60, u"Blank ...(&B)"},  // the suffix stays, its ampersand not counted
      {u"Blank Check (&B)", 5, u"...(&B)"},        // nothing fits: all cut, the marks stay
      {u"", 0, u""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.room);
    EXPECT_EQ(ShortenToFit(c.full, c.room, width), c.expected);
  }
}

TEST(OtherPageAddress, Validity) {
  struct Case {
    const char16_t *text;
    BOOL valid;
  } cases[] = {{u"", TRUE},          {u"a@b", TRUE},       {u"user@example.org", TRUE}, {u"@b", FALSE},
               {u"a@", FALSE},       {u"ab", FALSE},       {u"a@b@c", FALSE},           {u"\u3042@b", FALSE}};
  for (const Case &c : cases)
    EXPECT_EQ(IsValidEmailAddress(c.text, 932), c.valid) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
}

TEST(OtherPageAddress, CutTo128BytesWithoutSplittingACharacter) {
  const std::u16string ascii(130, u'a');
  EXPECT_EQ(CutEmailAddress(ascii, 932), std::u16string(128, u'a'));
  // 127 single bytes then a double-byte character: it would end past byte 128, so it goes whole.
  std::u16string mixed = std::u16string(127, u'a') + u"\u3042" + u"bb";
  EXPECT_EQ(CutEmailAddress(mixed, 932), std::u16string(127, u'a'));
  // 126 single bytes and the character fit exactly.
  std::u16string fits = std::u16string(126, u'a') + u"\u3042" + u"b";
  EXPECT_EQ(CutEmailAddress(fits, 932), std::u16string(126, u'a') + u"\u3042");
  EXPECT_EQ(CutEmailAddress(u"short@x", 932), u"short@x");
}

class OtherPage : public DemoPrinterSheet {
 protected:
  std::vector<BYTE> Run(const std::function<void(HWND sheet, HWND page)> &script) {
    ui::on_dialog_class(u"#32770", [&](HWND dlg) {
      if (!IsSheet(dlg)) return;
      HWND page = ShowTab(dlg, u"Other");
      if (page) script(dlg, page);
      ui::click_item(dlg, IDOK);
    });
    return Prompt();
  }
};

TEST_F(OtherPage, ABadAddressKeepsThePageAndEmailChangesKeepTheEasySet) {
  ui::answer_message_box(IDOK);
  std::u16string shownAfterEmail, shownAfterRect;
  bool stayed = false, rectBefore = false;
  auto out = Run([&](HWND sheet, HWND page) {
    ui::set_check(GetDlgItem(page, 1218), BST_CHECKED);
    ui::type_item(page, 1880, u"a@b@c");
    shownAfterEmail = ui::text(GetDlgItem(page, kEasySetCombo));
    qv::user::write_window_png(page, qvtest::root() / "other_page.png");
    ShowTab(sheet, u"Basic");
    stayed = PropSheet_GetCurrentPageHwnd(sheet) == page;
    ui::type_item(page, 1880, u"a@" + std::u16string(130, u'x'));
    rectBefore = ui::check_state(GetDlgItem(page, 2527)) == BST_CHECKED;
    ui::set_check(GetDlgItem(page, 2527), rectBefore ? BST_UNCHECKED : BST_CHECKED);
    shownAfterRect = ui::text(GetDlgItem(page, kEasySetCombo));
  });
  EXPECT_EQ(shownAfterEmail, u"Standard");
  EXPECT_TRUE(stayed);
  const auto boxes = ui::message_boxes();
  ASSERT_GE(boxes.size(), 1u);
  const OEMDEV &b = Block(out);
  EXPECT_EQ(b.bEmailNotify, 1);
  WCHAR address[129];
  std::memcpy(address, b.szEmailAddress, sizeof address);
  EXPECT_EQ(std::u16string(address).size(), 128u);
  EXPECT_EQ(b.bRectOutMode, rectBefore ? 0 : 1);
  EXPECT_EQ(shownAfterRect, u"Untitled");
  EXPECT_EQ(b.nEasySetState, 3);
}

// Leaving the page checks the address whether notification is on or off: an invalid one keeps the page with
// message 221; an empty one is refused only while notification is on; a valid one, or none with notification
// off, lets the user leave.
TEST_F(OtherPage, LeavingThePageChecksTheAddress) {
  struct Case {
    const char *what;
    bool notify;
    const char16_t *address;
    bool stays;
  };
  const Case cases[] = {
      {"off, two at-signs", false, u"a@b@c", true},
      {"off, empty", false, u"", false},
      {"on, empty", true, u"", true},
      {"on, valid", true, u"user@example.org", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ui::reset();
    ui::answer_message_box(IDOK);
    bool stayed = false;
    Run([&](HWND sheet, HWND page) {
      ui::set_check(GetDlgItem(page, 1218), BST_CHECKED);
      ui::type_item(page, 1880, c.address);
      if (!c.notify) ui::set_check(GetDlgItem(page, 1218), BST_UNCHECKED);
      ShowTab(sheet, u"Basic");
      stayed = PropSheet_GetCurrentPageHwnd(sheet) == page;
      if (stayed) {
        // So the sheet's OK can leave: the address takes typing only while notification is on.
        ui::set_check(GetDlgItem(page, 1218), BST_CHECKED);
        ui::type_item(page, 1880, u"a@b");
      }
    });
    EXPECT_EQ(stayed, c.stays);
    EXPECT_EQ(ui::message_boxes().empty(), !c.stays);
  }
}

// EMF spooling takes the blank-page check away: the box and its ratio are disabled, the info icon shows and a
// stored check is cleared; without EMF spooling a stored check shows and stays.
TEST_F(OtherPage, EmfSpoolingBlocksTheBlankPageCheck) {
  for (const SHORT emf : {SHORT{0}, SHORT{1}}) {
    SCOPED_TRACE(emf ? "EMF spooling" : "direct");
    ASSERT_NO_FATAL_FAILURE(ChangePrinterDefaults([emf](OEMDEV &block, DeviceOptionBlock &options) {
      block.bChkBlankRatio = 1;
      options.EMFSpool = emf;
    }));

    bool boxEnabled = false, ratioEnabled = false, iconShown = false;
    auto out = Run([&](HWND, HWND page) {
      boxEnabled = IsWindowEnabled(GetDlgItem(page, 2597));
      ratioEnabled = IsWindowEnabled(GetDlgItem(page, 2598));
      iconShown = IsWindowVisible(GetDlgItem(page, 2596));
      if (emf) qv::user::write_window_png(page, qvtest::root() / "other_page_emf.png");
    });
    EXPECT_EQ(boxEnabled, !emf);
    EXPECT_EQ(ratioEnabled, !emf);
    EXPECT_EQ(iconShown, emf != 0);
    EXPECT_EQ(Block(out).bChkBlankRatio, emf ? 0 : 1);
  }
}


// Hosts with taller pages open the Other page from template 206: the procedure runs on it as on 187 (the same
// controls filled and enabled from the same settings), only the page is taller. PNGs of both.
TEST_F(OtherPage, TheTallerTemplateRunsAsTheOtherDoes) {
  InitCommonControls();
  HMODULE templates = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1S.DLL").string()).c_str());
  ASSERT_TRUE(templates);
  SetDialogTemplateLibrary(templates);
  LoadModelVmdFrom(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1D.VMD").string()).c_str());
  struct Shown {
    std::vector<std::u16string> ratioItems;
    std::vector<int> checks, enabled;
    LONG height = 0;
  };
  auto show = [&](int templateId) {
    Shown out;
    SheetStateHolder sheet;
    sheet.state->printer = printer_;
    OEMDEV &b = *GetWorkOEMDev(&sheet.ctx);
    b.bRectOutMode = 1;
    b.bChkBlankRatio = 1;
    b.nChkBlankRatio = 50;
    HWND owner = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 600, 700, nullptr, nullptr, nullptr, nullptr);
    HWND page = CreateDialogParamW(templates, MAKEINTRESOURCEW(templateId), owner, &Prc_DocOtherProc,
                                   reinterpret_cast<LPARAM>(&sheet.ctx));
    EXPECT_NE(page, nullptr) << templateId;
    if (!page) return out;
    NMHDR n{nullptr, 0, UINT(PSN_SETACTIVE)};
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
    HWND ratio = GetDlgItem(page, 2598);
    for (int i = 0; i < int(SendMessageW(ratio, CB_GETCOUNT, 0, 0)); ++i) {
      WCHAR text[64] = {};
      SendMessageW(ratio, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      out.ratioItems.push_back(text);
    }
    for (int id : {2263, 2261, 1218, 2527, 2592, 2597}) out.checks.push_back(int(IsDlgButtonChecked(page, id)));
    for (int id : {1880, 2527, 2597, 2598, 1865, 1032, kEasySetCombo})
      out.enabled.push_back(GetDlgItem(page, id) && IsWindowEnabled(GetDlgItem(page, id)) ? 1 : 0);
    RECT r{};
    GetWindowRect(page, &r);
    out.height = r.bottom - r.top;
    qv::user::write_window_png(page, qvtest::root() / ("other_page_" + std::to_string(templateId) + ".png"));
    DestroyWindow(page);
    DestroyWindow(owner);
    return out;
  };
  const Shown plain = show(187), tall = show(206);
  EXPECT_FALSE(plain.ratioItems.empty());
  EXPECT_EQ(tall.ratioItems, plain.ratioItems);
  EXPECT_EQ(tall.checks, plain.checks);
  EXPECT_EQ(tall.enabled, plain.enabled);
  EXPECT_EQ(plain.checks[3], BST_CHECKED);
  EXPECT_GT(tall.height, plain.height);
  FreeModelVmdData();
  SetDialogTemplateLibrary(nullptr);
  FreeLibrary(templates);
}

}  // namespace other_page_test
