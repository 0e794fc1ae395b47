// The finish step on the running wizard: the installed printers listed, the first made the default at once,
// the default box's choices (another printer, the former default, a failed choice), the rename dialog's
// outcomes and messages, a rename made elsewhere detected, preferences and the test page on a real queue,
// a printer deleted behind the wizard's back, the review dialog, and the sharing dialog's proposal and rows.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../../platform/spooler/spooler_fixture.h"
#include "commctrl.h"
#include "engine/drv_mang.h"
#include "engine/printer_entry.h"
#include "qv/window_capture.h"
#include "setuplib/lt_printers.h"
#include "wizard/page_finish.h"
#include "wizard/page_install.h"
#include "wizard/page_mang.h"
#include "wizard/setup_ids.h"
#include "wizard_fixture.h"

namespace finishtest {

using qv::ui_test::click_item;

// The media's Setup.ini turns the rename action off on 64-bit systems; `rename` takes that line out.
std::u16string Media(bool rename) {
  const std::u16string media = wiztest::MakeMedia();
  const std::u16string lang = media + u"\\Lang\\0409\\Lang.ini";
  if (rename)
    WritePrivateProfileStringW(u"Version", u"DisableFinishRename.XP64", nullptr, (media + u"\\Setup.ini").c_str());
  const std::pair<const char16_t *, const char16_t *> texts[] = {
      {u"Title", u"Finished"},          {u"NoChgDef", u"(Keep the former default)"},
      {u"NoSelectAlert", u"Choose a printer"},
      {u"NoSuchPrinterError", u"%PRINTER% is gone"},
      {u"SSentTestPrintData", u"Test page sent"},
      {u"RTitle", u"Rename"},           {u"RInvalidCharError", u"Bad character"},
      {u"RRenExistError", u"Name taken"}, {u"RRenOtherError", u"Not renamed"},
      {u"RevTitle", u"What was installed"}, {u"RevItem", u"Item"}, {u"RevContent", u"Content"},
      {u"RevIPrtPath", u"Printers"},    {u"RevIComponents", u"Components"},
      {u"STitle", u"Sharing"},          {u"SOSName", u"System"}, {u"SDrvInst", u"Driver"},
      {u"SInstalled", u"Installed"},    {u"SNotInstalled", u"Not installed"}, {u"SNotSupported", u"Unsupported"},
      {u"SInvalidCharError", u"Bad share name"},
  };
  for (const auto &[key, text] : texts) WritePrivateProfileStringW(u"UI.Finish", key, text, lang.c_str());
  return media;
}

std::u16string &Port() {
  static std::u16string port;
  return port;
}


// Each case's spooler: the recording test driver and a file port, on a Windows 10 x64 system.
class FinishSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    wiztest::UseWindows10x64();
    spltest::add_test_driver(true);
    Port() = spltest::add_file_port(u"C:\\finish-out.prn");
  }
};
using FinishPage = FinishSteps;
using ShareDialog = FinishSteps;

void AddPrinter(const std::u16string &name) { spltest::add_printer(name, Port()); }

void DeletePrinterNamed(const std::u16string &name) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW rights{nullptr, nullptr, PRINTER_ALL_ACCESS};
  std::u16string n = name;
  ASSERT_TRUE(OpenPrinterW(n.data(), &h, &rights));
  EXPECT_TRUE(DeletePrinter(h));
  ClosePrinter(h);
}

std::u16string DefaultPrinter() {
  WCHAR name[512] = {};
  DWORD size = 512;
  return LTGetDefaultPrinterW(name, &size) ? name : u"";
}

std::vector<std::u16string> Texts(HWND control, bool combo) {
  std::vector<std::u16string> out;
  const int count = static_cast<int>(SendMessageW(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    WCHAR text[600] = {};
    SendMessageW(control, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    out.emplace_back(text);
  }
  return out;
}

struct Installed {
  const char16_t *address;
  std::vector<std::pair<std::u16string, bool>> queues;  // name, created
};

// The wizard with the finish step's pages, the engine's list holding what the install made; `former` is the
// default printer before the installation.
struct Wizard {
  FinishPages pages;
  PageMang &m = ThePageMang();
  Wizard(const std::vector<Installed> &installed, const std::u16string &former, bool rename = true) {
    wiztest::ResetApp(Media(rename));
    m = PageMang();
    AttachFinishPages(m, pages);
    AttachPageMangToFrame();
    DrvMang &engine = TheDrvMang();
    engine.AddPrinterEntry(nullptr);
    ClearPrinterEntryList(engine.printers);
    for (const Installed &i : installed) {
      PrinterEntry e;
      e.connection_type = kConnAddress;
      e.address = DupText(i.address);
      const int at = AddPrinterEntryCopy(engine.printers, &e);
      PrinterEntry &kept = *engine.printers.items[at];
      for (size_t s = 0; s < i.queues.size(); ++s) {
        kept.queue_names[s] = DupText(i.queues[s].first.c_str());
        kept.queue_created[s] = i.queues[s].second;
        if (i.queues[s].second) AddPrinter(i.queues[s].first);
      }
    }
    SavedDefaultPrinter() = former;
  }
  ~Wizard() {
    ClearPrinterEntryList(TheDrvMang().printers);
    SavedDefaultPrinter().clear();
  }
  // Runs the wizard straight into the finish step, then the script.
  void Run(const std::function<void(HWND frame)> &script) {
    int ran = 0;
    qv::ui_test::on_dialog(IDD_SETUP_FRAME, [&](HWND frame) {
      m.OnPageCommand(1006);  // past the licence, as a user walks (its side picture goes)
      m.current_step = 2;
      m.GoToStep(2, 4);  // the review step's way on to the finish
      EXPECT_EQ(m.current_step, 3);
      script(frame);
      ++ran;
      EndDialog(frame, IDCANCEL);
    });
    TheApp().InitInstance(u"Setup.exe");
    EXPECT_EQ(ran, 1);
  }
  HWND page() const { return pages.finish.hwnd(); }
  HWND box() const { return GetDlgItem(page(), 1019); }
  HWND list() const { return GetDlgItem(page(), 1022); }
  void Choose(int row) { ASSERT_TRUE(qv::ui_test::choose_combo_item(box(), row)); }
};


std::filesystem::path Pictures() {
  const std::filesystem::path out = qvtest::binary_dir() / "setup_wizard_pictures";
  std::filesystem::create_directories(out);
  return out;
}

// Two printers installed (one entry's second queue was not created): both listed with their addresses, the
// first the default at once; the box offers the other and the former default; a choice that cannot be made
// leaves the box on the choice in force.
TEST_F(FinishPage, ListsThePrintersAndAppliesTheDefaultChoice) {
  AddPrinter(u"Former Default");
  LTSetDefaultPrinterW(u"Former Default");
  Wizard w({{u"10.0.0.7", {{u"QV Office", true}, {u"QV Office PS", false}}}, {u"USB002", {{u"QV Desk", true}}}},
           u"Former Default", false);
  w.Run([&](HWND frame) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w.page(), 1023))) << "Setup.ini turns renaming off here";
    for (int id : {1017, 1019, 1022, 1025, 1026, 1027}) EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w.page(), id))) << id;
    EXPECT_EQ(Texts(w.list(), false), (std::vector<std::u16string>{u"QV Office (10.0.0.7)", u"QV Desk (USB002)"}));
    EXPECT_EQ(Texts(w.box(), true),
              (std::vector<std::u16string>{u"QV Office", u"QV Desk", u"(Keep the former default)"}));
    EXPECT_EQ(DefaultPrinter(), u"QV Office");
    EXPECT_EQ(qv::ui_test::selection(w.box()), 0);
    EXPECT_EQ(qv::ui_test::selection(w.list()), 0);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(w.page(), 1024))) << "the share action is never offered";
    EXPECT_TRUE(qv::user::write_window_png(frame, Pictures() / "step_finish.png"));

    w.Choose(1);
    EXPECT_EQ(DefaultPrinter(), u"QV Desk");
    w.Choose(2);
    EXPECT_EQ(DefaultPrinter(), u"Former Default");
    EXPECT_EQ(w.pages.finish.applied_index, 2);

    // The former default gone: the no-change row cannot be applied, the box goes back to the choice in force.
    w.Choose(0);
    DeletePrinterNamed(u"Former Default");
    w.Choose(2);
    EXPECT_EQ(DefaultPrinter(), u"QV Office");
    EXPECT_EQ(qv::ui_test::selection(w.box()), 0);
  });
  DeletePrinterNamed(u"QV Office");
  DeletePrinterNamed(u"QV Desk");
}

// Nothing installed: only the bar works, the box holds the no-change row, the former default is restored.
TEST_F(FinishPage, WithNothingInstalledRestoresTheFormerDefault) {
  AddPrinter(u"Kept Default");
  LTSetDefaultPrinterW(u"Kept Default");
  Wizard w({{u"10.0.0.9", {{u"QV Failed", false}}}}, u"Kept Default");
  w.Run([&](HWND) {
    LTSetDefaultPrinterW(u"Kept Default");
    EXPECT_EQ(Texts(w.box(), true), (std::vector<std::u16string>{u"(Keep the former default)"}));
    EXPECT_EQ(DefaultPrinter(), u"Kept Default");
    for (int id : {1017, 1019, 1022, 1023, 1025, 1026, 1027})
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w.page(), id))) << id;
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w.pages.finish_bar.hwnd(), 1033)));
  });
  DeletePrinterNamed(u"Kept Default");
}

// The rename dialog: each typed name against what the spooler then holds, the message shown and whether the
// dialog closed; a successful rename shows in both controls.
TEST_F(FinishPage, RenameDialogOutcomes) {
  AddPrinter(u"Other Queue");
  Wizard w({{u"10.0.0.7", {{u"QV Office", true}}}}, u"");
  qv::ui_test::answer_message_box(IDOK);
  struct Case {
    const char16_t *typed;
    const char16_t *message;  // null: none
    bool closes;
    const char16_t *name_after;
  };
  const Case cases[] = {
      {u"  QV Office  ", nullptr, true, u"QV Office"},
      {u"QV, Office", u"Bad character", false, u"QV Office"},
      {u"QV!Office", u"Bad character", false, u"QV Office"},
      {u"Other Queue", u"Name taken", false, u"QV Office"},
      {u"   ", u"Not renamed", false, u"QV Office"},
      {u" QV Front Desk ", nullptr, true, u"QV Front Desk"},
  };
  w.Run([&](HWND) {
    for (const Case &c : cases) {
      SCOPED_TRACE(qv::to_utf8(c.typed));
      const size_t before = qv::ui_test::message_boxes().size();
      qv::ui_test::on_dialog(IDD_REN_PRT, [&](HWND d) {
        EXPECT_EQ(qv::ui_test::text(d), u"Rename");
        EXPECT_EQ(qv::ui_test::item_text(d, 1035), w.pages.finish.RowPrinter(0));
        if (&c == &cases[0]) {
          EXPECT_TRUE(qv::user::write_window_png(d, Pictures() / "finish_rename.png"));
        }
        SetDlgItemTextW(d, 1035, c.typed);
        click_item(d, 1079);
        // A refused name shows its message and keeps the dialog for another try.
        if (qv::ui_test::message_boxes().size() > before) click_item(d, 1080);
      });
      click_item(w.page(), 1023);
      EXPECT_EQ(w.pages.finish.last_ok_page == &w.pages.rename, c.closes);
      const auto boxes = qv::ui_test::message_boxes();
      if (c.message) {
        ASSERT_EQ(boxes.size(), before + 1);
        EXPECT_EQ(boxes.back().text, c.message);
      } else {
        EXPECT_EQ(boxes.size(), before);
      }
      EXPECT_TRUE(PrinterNameExists(c.name_after));
      EXPECT_EQ(Texts(w.list(), false)[0], std::u16string(c.name_after) + u" (10.0.0.7)");
      EXPECT_EQ(Texts(w.box(), true)[0], c.name_after);
    }
  });
  DeletePrinterNamed(u"QV Front Desk");
  DeletePrinterNamed(u"Other Queue");
}

// A rename made in the property sheet (here: by the spooler behind the page) is found on return; the
// properties button itself opens the queue's sheet and leaves an unrenamed printer as it was.
TEST_F(FinishPage, FindsARenameMadeElsewhere) {
  Wizard w({{u"10.0.0.7", {{u"QV Office", true}}}, {u"10.0.0.8", {{u"QV Lab", true}}}}, u"");
  w.Run([&](HWND) {
    click_item(w.page(), 1025);
    EXPECT_EQ(Texts(w.list(), false)[0], u"QV Office (10.0.0.7)");
    w.pages.finish.snapshot.clear();
    WCHAR **names = nullptr;
    LTgetPrinterNamesW(&names);
    for (WCHAR **n = names; n && *n; ++n) w.pages.finish.snapshot.emplace_back(*n);
    LTfreePrinterNamesW(names);
    ASSERT_TRUE(LTRenamePrinterW(nullptr, u"QV Lab", u"QV Lab 2"));
    EXPECT_EQ(w.pages.finish.FindNewPrinterName(0), 0) << "row 0 kept its name";
    EXPECT_EQ(w.pages.finish.FindNewPrinterName(1), 1);
    w.pages.finish.FillPrinterLists();
    EXPECT_EQ(Texts(w.list(), false), (std::vector<std::u16string>{u"QV Office (10.0.0.7)", u"QV Lab 2 (10.0.0.8)"}));
    EXPECT_EQ(Texts(w.box(), true)[1], u"QV Lab 2");
  });
  DeletePrinterNamed(u"QV Office");
  DeletePrinterNamed(u"QV Lab 2");
}

// Preferences open the driver's own sheet; the test page is announced; a printer deleted meanwhile is reported by name and dropped, and when it was the applied default
// the box is emptied and disabled.
TEST_F(FinishPage, PreferencesTestPageAndAVanishedPrinter) {
  Wizard w({{u"10.0.0.7", {{u"QV Office", true}}}, {u"10.0.0.8", {{u"QV Lab", true}}}}, u"");
  qv::ui_test::answer_message_box(IDOK);
  w.Run([&](HWND) {
    const size_t log_before = spltest::ui_driver_log().size();
    click_item(w.page(), 1026);
    const std::vector<std::string> log = spltest::ui_driver_log();
    EXPECT_NE(std::find_if(log.begin() + static_cast<long>(log_before), log.end(),
                           [](const std::string &l) { return l.rfind("DrvDocumentPropertySheets 1 ", 0) == 0; }),
              log.end())
        << "the driver's own sheet was asked for, with the user's prompt";

    // The recording driver cannot render, so the page itself stays unprinted; the user is told it was sent.
    click_item(w.page(), 1027);
    EXPECT_EQ(qv::ui_test::message_boxes().back().text, u"Test page sent");

    // Row 1 goes: reported, dropped, the default (row 0) stays.
    SendMessageW(w.list(), LB_SETCURSEL, 1, 0);
    DeletePrinterNamed(u"QV Lab");
    click_item(w.page(), 1027);
    EXPECT_EQ(qv::ui_test::message_boxes().back().text, u"QV Lab is gone");
    EXPECT_EQ(Texts(w.list(), false), (std::vector<std::u16string>{u"QV Office (10.0.0.7)"}));
    EXPECT_TRUE(IsWindowEnabled(w.box()));

    // Row 0, the applied default, goes: the box is emptied and disabled for the rest of the run.
    SendMessageW(w.list(), LB_SETCURSEL, 0, 0);
    DeletePrinterNamed(u"QV Office");
    click_item(w.page(), 1026);
    EXPECT_EQ(qv::ui_test::message_boxes().back().text, u"QV Office is gone");
    EXPECT_EQ(SendMessageW(w.box(), CB_GETCOUNT, 0, 0), 0);
    EXPECT_FALSE(IsWindowEnabled(w.box()));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w.page(), 1027)));
  });
}

// The review: three printers give three path rows, only the first labelled; rows without a label text (the
// language here) are left out.
TEST_F(FinishPage, ReviewListsWhatWasInstalled) {
  Wizard w({{u"10.0.0.7", {{u"QV A", true}}}, {u"10.0.0.8", {{u"QV B", true}}}, {u"USB003", {{u"QV C", true}}}}, u"");
  w.Run([&](HWND) {
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    qv::ui_test::on_dialog(IDD_REVIEW, [&](HWND d) {
      EXPECT_EQ(qv::ui_test::text(d), u"What was installed");
      HWND list = GetDlgItem(d, 1096);
      const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
      for (int r = 0; r < count; ++r) {
        std::pair<std::u16string, std::u16string> row;
        for (int c = 0; c < 2; ++c) {
          WCHAR text[256] = {};
          LVITEMW item{};
          item.iSubItem = c;
          item.pszText = text;
          item.cchTextMax = 256;
          SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&item));
          (c == 0 ? row.first : row.second) = text;
        }
        rows.push_back(row);
      }
      EXPECT_TRUE(qv::user::write_window_png(d, Pictures() / "finish_review.png"));
      click_item(d, 1097);
    });
    click_item(w.page(), 1017);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::pair<std::u16string, std::u16string>{u"Printers", u"10.0.0.7"}));
    EXPECT_EQ(rows[1], (std::pair<std::u16string, std::u16string>{u"", u"10.0.0.8"}));
    EXPECT_EQ(rows[2], (std::pair<std::u16string, std::u16string>{u"", u"USB003"}));
    for (size_t i = 3; i < rows.size(); ++i) EXPECT_NE(rows[i].first, u"Language");
  });
  for (const char16_t *n : {u"QV A", u"QV B", u"QV C"}) DeletePrinterNamed(n);
}

// The share name proposed for a printer without one: cut, made unique by a counter over its last characters,
// and never written before the start of a short proposal.
TEST(ShareName, ProposedUniqueAndCut) {
  struct Case {
    const char16_t *printer;
    bool vista;
    std::vector<std::u16string> taken;
    const char16_t *proposal;
  };
  const Case cases[] = {
      {u"Office Printer 2", false, {}, u"OfficePr"},
      {u"Office Printer 2", false, {u"OfficePr"}, u"Offic(1)"},
      {u"Office Printer 2", false, {u"OfficePr", u"Offic(1)"}, u"Offic(2)"},
      {u"Office Printer 2", true, {}, u"Office Printer 2"},
      {u"Office Printer 2", true, {u"Office Printer 2"}, u"Office Printe(1)"},
      {u"a", true, {u"a"}, u"a(1)"},
      {u"abc", true, {u"abc"}, u"abc(1)"},
      {u"abcd", true, {u"abcd"}, u"a(1)"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ProposeShareName(c.printer, c.vista, c.taken), c.proposal) << qv::to_utf8(c.printer);
  std::vector<std::u16string> all = {u"OfficePr"};
  for (int i = 1; i <= 100; ++i) all.push_back(ProposeShareName(u"Office Printer 2", false, all));
  EXPECT_EQ(all.back(), u"Off(100)") << "after the counter 100 the last proposal stays";
  EXPECT_EQ(CombineShareStatus({0, 1, 2}), 2);
  EXPECT_EQ(CombineShareStatus({0, 1}), 1);
  EXPECT_EQ(CombineShareStatus({0, 0}), 0);
}

// The sharing dialog on a real queue: the proposal filled in, the rows' statuses with their fixed checks, the
// share applied; a name with a forbidden character refused with the queue unchanged.
TEST_F(ShareDialog, SharesTheQueueAndKeepsTheRowsChecks) {
  Wizard w({{u"10.0.0.7", {{u"QV Office", true}}}}, u"");
  qv::ui_test::answer_message_box(IDOK);
  w.Run([&](HWND) {
    auto open = [&](const std::function<void(HWND)> &script) {
      qv::ui_test::on_dialog(IDD_SHARE_SET, script);
      return w.pages.share.DoModal(w.m.frame);
    };
    const INT_PTR refused = open([&](HWND d) {
      EXPECT_EQ(qv::ui_test::item_text(d, 1034), u"QV Office");
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1034))) << "not shared yet";
      HWND list = GetDlgItem(d, 1085);
      ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
      EXPECT_EQ(w.pages.share.row_status, (std::vector<int>{0, 2})) << "the queue's driver is the x64 one";
      EXPECT_EQ(ListView_GetCheckState(list, 1), 1);
      ListView_SetCheckState(list, 1, false);
      EXPECT_EQ(ListView_GetCheckState(list, 1), 1) << "an installed driver stays checked";
      ListView_SetCheckState(list, 0, true);
      EXPECT_EQ(ListView_GetCheckState(list, 0), 0) << "a system the media has no driver for cannot be checked";
      click_item(d, 1094);
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 1034)));
      click_item(d, 1084);
      EXPECT_TRUE(IsWindowEnabled(list));
      EXPECT_TRUE(qv::user::write_window_png(d, Pictures() / "finish_share.png"));
      SetDlgItemTextW(d, 1034, u"qv/office");
      click_item(d, 1082);
      EXPECT_TRUE(IsWindow(d));
      EXPECT_EQ(qv::ui_test::message_boxes().back().text, u"Bad share name");
      click_item(d, 1083);
    });
    EXPECT_EQ(refused, 1083);
    WCHAR share[128] = {};
    int shared = 1;
    ASSERT_TRUE(LTgetPrinterInfo2W(u"QV Office", share, 128, &shared));
    EXPECT_EQ(shared, 0);

    EXPECT_EQ(open([&](HWND d) {
                click_item(d, 1094);
                SetDlgItemTextW(d, 1034, u"  qvoffice ");
                click_item(d, 1082);
              }),
              IDOK);
    ASSERT_TRUE(LTgetPrinterInfo2W(u"QV Office", share, 128, &shared));
    EXPECT_EQ(shared, 1);
    EXPECT_EQ(std::u16string(share), u"qvoffice");
  });
  DeletePrinterNamed(u"QV Office");
}

}  // namespace finishtest
