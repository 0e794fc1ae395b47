// The document and printer sheets through the platform's DocumentProperties and PrinterProperties: which pages
// a user sees, what OK and Cancel hand back, and what the printer sheet stores and announces.
#include <commctrl.h>
#include <win/security.h>

#include <cstring>
#include <vector>

#include "qv/platform.h"
#include "qv/spooler.h"
#include "qv/text.h"
#include "sheet_state.h"
#include "ui_fixture.h"
#include "sheet_tabs.h"

namespace {

// Pairs the recorded tab titles with the strip's order, first tab first.
struct SheetSeen {
  std::vector<std::u16string> tabs;
};

class Sheets : public UiDriverTest {
 protected:
  // DocumentProperties with a prompt; `button` ends the sheet. The tabs it showed are kept.
  LONG Prompt(int button, std::vector<BYTE> &out, std::vector<BYTE> *in = nullptr) {
    // Starts empty so that a sheet that never opens leaves no titles from an earlier prompt to
    // compare with.
    tabs_.clear();
    // The handler has to be registered first: the call below is modal and returns after the sheet
    // has closed. It reads the titles before the click, since the click ends the sheet and its tab
    // control goes with it.
    qv::ui_test::on_dialog_caption(u"Properties", [&](HWND sheet) {
      tabs_ = qvtest::SheetTabTitles(sheet);
      qv::ui_test::click_item(sheet, button);
    });
    // DM_IN_BUFFER goes in when the caller supplies a DEVMODE; without that flag
    // DocumentProperties starts from the printer's own settings. `out` must already hold the
    // driver's whole DEVMODE, public and private part, so callers size it with kDriverDevModeSize.
    DWORD mode = DM_IN_PROMPT | DM_OUT_BUFFER | (in ? DM_IN_BUFFER : 0);
    return DocumentPropertiesW(nullptr, printer(), name(), reinterpret_cast<PDEVMODEW>(out.data()),
                               in ? reinterpret_cast<PDEVMODEW>(in->data()) : nullptr, mode);
  }
  std::vector<std::u16string> tabs_;
};

// Seven titles in tab order, as shown with the settings library installed. Vector equality makes
// both order and count part of the check. The first title ends after 47 characters, in the middle
// of a word, and is compared in that form.
const std::vector<std::u16string> kSixPages = {u"Basic settings of the document, with a title fa", u"Layout",
                                               u"CoverPage", u"Finisher", u"WatermarksForms", u"Quality",
                                               u"Other"};

// Feeds the driver's own default DEVMODE through the sheet and back. The input comes from the
// installed driver's export, so Install has to precede it. My Tab is put in front of the shared
// list, which gives eight tabs in all.
TEST_F(Sheets, AnAdministratorSeesMyTabAndTheSixPagesAndOkHandsBackAValidDevMode) {
  Install(true);
  std::vector<BYTE> in = DriverDefault(), out(kDriverDevModeSize, 0);
  EXPECT_EQ(Prompt(IDOK, out, &in), IDOK);
  std::vector<std::u16string> expected = {u"MyTab1"};
  expected.insert(expected.end(), kSixPages.begin(), kSixPages.end());
  EXPECT_EQ(tabs_, expected);
  const auto &dm = *reinterpret_cast<const DriverDevMode *>(out.data());
  // The output began as zeros, so passing the driver's own check shows that OK wrote a complete
  // DEVMODE and not just the public part.
  EXPECT_EQ(CheckDriverDevMode({out.data(), out.size()}, dm.block, true), DevModeFault::None);
  // Read after the sheet has closed, so the log covers the whole session from the "init 800" entry
  // to "cache deleted". The log text is streamed into the failure message.
  std::string log = SettingsLog();
  EXPECT_NE(log.find("init 800"), std::string::npos) << log;
  EXPECT_NE(log.find("cache deleted"), std::string::npos) << log;
}

// Every output byte starts as 0xA5, so a write of zeros or of a default DEVMODE would show. ASSERT
// stops at the first changed byte instead of reporting each of the thousands that might differ.
TEST_F(Sheets, CancelLeavesTheOutputUntouched) {
  Install(true);
  std::vector<BYTE> out(kDriverDevModeSize, 0xA5);
  EXPECT_EQ(Prompt(IDCANCEL, out), IDCANCEL);
  for (BYTE b : out) ASSERT_EQ(b, 0xA5);
}

// The administrator flag is turned off after Install, so the printer is set up with the right and
// the sheet alone runs without it. Compared with the administrator's eight tabs, just the first is
// left.
TEST_F(Sheets, AUserSeesMyTabOnly) {
  Install(true);
  qv::platform::Settings settings = qv::platform::settings();
  settings.is_admin = false;
  qv::platform::save_settings(settings);
  qv::platform::reset();
  std::vector<BYTE> out(kDriverDevModeSize, 0);
  EXPECT_EQ(Prompt(IDOK, out), IDOK);
  EXPECT_EQ(tabs_, std::vector<std::u16string>{u"MyTab1"});
}

// Removing the printer's key takes My Tab away while the other seven pages stay, the reverse of
// what a user who is not an administrator sees. The key exists only once the printer was added, so
// Install comes first.
TEST_F(Sheets, APrinterWithoutItsLocalKeyCountsAsAConnection) {
  Install(true);
  RemoveLocalPrinterKey();
  std::vector<BYTE> out(kDriverDevModeSize, 0);
  EXPECT_EQ(Prompt(IDOK, out), IDOK);
  EXPECT_EQ(tabs_, kSixPages);  // "MyTab_Open_Client" is not set in the demo model
}

TEST_F(Sheets, TheUserValueOfExcelJobCtrlIsCreatedWithTheModelsDefault) {
  Install(true);
  std::vector<BYTE> out(kDriverDevModeSize, 0);
  EXPECT_EQ(Prompt(IDOK, out), IDOK);
  HKEY key = nullptr;
  // RegOpenKeyExW does not create keys, so success already shows that the sheet made the per-user
  // key.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VELDRA QUORSEN\\RXT410 PCL\\Demo Printer", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  // 7 is a marker: if the query left the variable alone, the comparison with 0 would fail.
  DWORD value = 7, size = sizeof value, type = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"ExcelJobCtrl", nullptr, &type, reinterpret_cast<BYTE *>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 0u);
  RegCloseKey(key);
}

// A top-level window that records the printer names of WM_DEVMODECHANGE.
std::vector<std::u16string> g_changes;
// The name is copied into a string right away, because the pointer in lParam belongs to the sender
// and need not outlive the message.
LRESULT CALLBACK Listener(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DEVMODECHANGE) g_changes.emplace_back(reinterpret_cast<const WCHAR *>(lParam));
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(Sheets, ThePrinterSheetStoresTheDeviceSettingsAnnouncesAndRepublishes) {
  Install(true);
  WNDCLASSW wc{};
  wc.lpfnWndProc = Listener;
  wc.lpszClassName = u"DevModeListener";
  RegisterClassW(&wc);
  // No parent and no WS_CHILD makes this a top-level window, the kind a broadcast reaches. Without
  // WS_VISIBLE it stays hidden.
  HWND listener = CreateWindowExW(0, u"DevModeListener", u"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
  g_changes.clear();
  std::vector<std::u16string> tabs;
  // OK is what stores here; the set-up test further down cancels the same sheet.
  qv::ui_test::on_dialog_caption(u"Printer Properties", [&](HWND sheet) {
    tabs = qvtest::SheetTabTitles(sheet);
    qv::ui_test::click_item(sheet, IDOK);
  });
  EXPECT_TRUE(PrinterProperties(nullptr, printer()));
  EXPECT_EQ(tabs, (std::vector<std::u16string>{u"Configure", u"Settings"}));
  // A null buffer of size 0 makes GetPrinterData report the stored size in `needed`. For a missing
  // value `needed` stays 0 and the comparison fails.
  for (auto [value, size] : {std::pair{u"Private DevMode01", 1024u}, {u"Private DevMode02", 224u}}) {
    DWORD type = 0, needed = 0;
    GetPrinterDataW(printer(), const_cast<LPWSTR>(value), &type, nullptr, 0, &needed);
    EXPECT_EQ(needed, size);
  }
  EXPECT_EQ(qv::spooler::last_publish_action(name_), DWORD(DSPRINT_UPDATE));
  // Equality with a one-element list also rejects a second announcement, not just a missing one.
  EXPECT_EQ(g_changes, std::vector<std::u16string>{name_});
  DestroyWindow(listener);
}

// A printer is set up once: the printer sheet runs the set-up for a printer whose "InitializeData" is missing or
// 0, marks it 1, and leaves a printer marked 1 alone.
TEST_F(Sheets, ThePrinterSheetInitialisesAPrinterNotSetUpYet) {
  Install(true);
  struct Case {
    const char *what;
    int stored;  // -1: no value
    bool initialises;
  };
  // The three cases share one printer, and each round leaves the flag at 1. That is why every
  // round first puts the value into its own starting state: deleted, 0 or 1.
  for (const Case &c : {Case{"missing", -1, true}, Case{"zero", 0, true}, Case{"set", 1, false}}) {
    SCOPED_TRACE(c.what);
    auto *value = const_cast<LPWSTR>(u"InitializeData");
    if (c.stored < 0) DeletePrinterDataW(printer(), value);
    else {
      DWORD stored = DWORD(c.stored);
      ASSERT_EQ(SetPrinterDataW(printer(), value, REG_DWORD, reinterpret_cast<BYTE *>(&stored), 4), ERROR_SUCCESS);
    }
    // Cleared per round; otherwise the "default watermarks" entry of the first round would make
    // the "set" case look as if it had run the set-up.
    ClearSettingsLog();
    qv::ui_test::on_dialog_caption(u"Printer Properties", [&](HWND sheet) { qv::ui_test::click_item(sheet, IDCANCEL); });
    PrinterProperties(nullptr, printer());
    bool ran = SettingsLog().find("default watermarks " + qv::to_utf8(name_)) != std::string::npos;
    EXPECT_EQ(ran, c.initialises);
    DWORD type = 0, flag = 0, needed = 0;
    ASSERT_EQ(GetPrinterDataW(printer(), value, &type, reinterpret_cast<BYTE *>(&flag), 4, &needed), ERROR_SUCCESS);
    // Holds in all three cases: the set-up writes 1 in the first two, and the third keeps the 1 it
    // started with.
    EXPECT_EQ(flag, 1u);
    if (c.initialises) {
      // The set-up stores the device settings even though the sheet was cancelled.
      needed = 0;
      GetPrinterDataW(printer(), const_cast<LPWSTR>(u"Private DevMode01"), &type, nullptr, 0, &needed);
      EXPECT_EQ(needed, 1024u);
    }
  }
}

// A user without the administer right may open the printer sheet, but a printer not set up yet stays as it is:
// its "InitializeData" cannot be written, so the set-up does not run and stores nothing.
TEST_F(Sheets, AUserWithoutTheRightDoesNotInitialiseThePrinter) {
  Install(true);
  // Deleted while the handle still has the administrator's right; after the switch below these
  // writes would be refused.
  for (const WCHAR *value : {u"InitializeData", u"Private DevMode01", u"Private DevMode02"})
    DeletePrinterDataW(printer(), const_cast<LPWSTR>(value));
  ClosePrinter(printer_);
  // TearDown closes a handle that is not null, so clearing it prevents a second close if the test
  // stops before the printer is reopened.
  printer_ = nullptr;
  qv::platform::Settings settings = qv::platform::settings();
  settings.is_admin = false;
  qv::platform::save_settings(settings);
  qv::platform::reset();
  // A new handle is needed because the old one was opened with the administrator's right.
  ASSERT_TRUE(OpenPrinterW(name(), &printer_, nullptr));
  ClearSettingsLog();
  // Proves that the sheet opened, so the missing log entry means the set-up was skipped and not
  // that nothing happened.
  bool shown = false;
  qv::ui_test::on_dialog_caption(u"Printer Properties", [&](HWND sheet) {
    shown = true;
    qv::ui_test::click_item(sheet, IDCANCEL);
  });
  PrinterProperties(nullptr, printer());
  EXPECT_TRUE(shown);
  EXPECT_EQ(SettingsLog().find("default watermarks"), std::string::npos) << SettingsLog();
  for (const WCHAR *value : {u"InitializeData", u"Private DevMode01"}) {
    DWORD type = 0, needed = 0;
    // A value that exists would give ERROR_MORE_DATA for the empty buffer, so this code tells
    // absent from present.
    EXPECT_EQ(GetPrinterDataW(printer(), const_cast<LPWSTR>(value), &type, nullptr, 0, &needed),
              DWORD(ERROR_FILE_NOT_FOUND))
        << qv::to_utf8(value);
  }
}

TEST_F(Sheets, CompstuiCallsOutsideASessionAreRefused) {
  Install(true);
  auto sheets = Export<LONG(WINAPI *)(PROPSHEETUI_INFO *, LPARAM)>("DrvDocumentPropertySheets");
  // Zeroed, so UserData carries no state from an earlier INIT call, and lParam 0 stands for the
  // missing header.
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof info;
  info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
  EXPECT_EQ(sheets(&info, 0), -1);  // no state
  info.Reason = PROPSHEETUI_REASON_INIT;
  EXPECT_EQ(sheets(&info, 0), -1);  // no header
  // 77 is none of the PROPSHEETUI_REASON values, so it exercises the fallback for unknown reasons.
  info.Reason = 77;
  EXPECT_EQ(sheets(&info, 0), -1);
  auto properties = Export<LONG(WINAPI *)(HWND, HANDLE, LPWSTR, PDEVMODEW, PDEVMODEW, DWORD)>("DrvDocumentProperties");
  // Mode 0 asks for the buffer size and needs no DEVMODE at all. DM_COPY asks for output, so the
  // same null pointers become an error.
  EXPECT_EQ(properties(nullptr, printer(), name(), nullptr, nullptr, 0), LONG(kDriverDevModeSize));
  EXPECT_EQ(properties(nullptr, printer(), name(), nullptr, nullptr, DM_COPY), -1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

// GoogleTest ties a suite name to one fixture class, so the tests without the settings library get
// a class of their own.
class SheetsWithoutSettings : public UiDriverTest {};

TEST_F(SheetsWithoutSettings, PagesShowTheirTemplatesAndOkStillHandsBackTheDevMode) {
  Install(false);
  std::vector<std::u16string> tabs;
  qv::ui_test::on_dialog_caption(u"Properties", [&](HWND sheet) {
    tabs = qvtest::SheetTabTitles(sheet);
    qv::ui_test::click_item(sheet, IDOK);
  });
  std::vector<BYTE> out(kDriverDevModeSize, 0);
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer(), name(), reinterpret_cast<PDEVMODEW>(out.data()), nullptr,
                                DM_IN_PROMPT | DM_OUT_BUFFER),
            IDOK);
  // Without the model switches' reader behind the titles, the templates' captions show; My Tab is on.
  // The demo model staples and punches: the Finish page joins.
  EXPECT_EQ(tabs, (std::vector<std::u16string>{u"My TAB", u"Basic", u"Layout", u"Cover Page", u"Finish",
                                                u"Watermarks/Forms", u"Quality", u"Other"}));
  // The buffer began as zeros, so a correct dmSize shows that OK wrote the DEVMODE without the
  // settings library too.
  EXPECT_EQ(reinterpret_cast<DEVMODEW *>(out.data())->dmSize, sizeof(DEVMODEW));
}

}  // namespace
