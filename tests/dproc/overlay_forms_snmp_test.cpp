// Overlay Form file Management on a printer-form model: net-snmp's snmpd in a network namespace of the test's
// own plants the printer's overlay table, the printer's port is 127.0.0.1, and the real device-data library
// answers the dialog's query. The printer's forms not registered stand in "Available"; moving, New with the
// model's 8.3 rule, Remove and OK rebuild the sheet's list.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "demo_model_variant.h"
#include "device_data_library.h"
#include "dialog_test_helpers.h"
#include "easyset_sheet.h"
#include "form_store.h"
#include "model_load.h"
#include "overlay_form_manager.h"
#include "page_frame.h"
#include "printer_sheet_state.h"
#include "qv/paths.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "qvtest.h"
#include "snmp_agent_fixture.h"
#include "sheet_context.h"
#include "user_key.h"
#include "../settings/test_printers.h"

namespace {
namespace ui = qv::ui_test;

// Builds the three snmpd override lines of one table row: column 3 holds the location, 2 the type
// and 4 the name, with the row number as the last index. Row 1's location thus ends in
// ".12.1.1.3.1.1". The texts go between quotes unescaped, so neither may hold a quote itself.
std::string OverlayTableRow(int row, const char *location, int type, const char *name) {
  const std::string base = ".1.3.6.1.4.1.57013.1.1.1.1.6.12.1.1.", at = ".1." + std::to_string(row);
  return "override " + base + "3" + at + " octet_str \"" + location + "\"\n" + "override " + base + "2" + at +
         " integer " + std::to_string(type) + "\n" + "override " + base + "4" + at + " octet_str \"" + name + "\"\n";
}

// Two printer forms (type 2), one form of the host kind the dialog never offers, then the empty row that ends
// the table.
const std::string kOverlayAgent = std::string("sysdescr ORVAN RX-T410\nsysobjectid .1.3.6.1.4.1.57013.1.1.2\n") +
                                  OverlayTableRow(1, "HD/SEAL.OVL", 2, "Company seal") +
                                  OverlayTableRow(2, "HD/LOGO.OVL", 2, "Logo") + OverlayTableRow(3, "HD/HOST.OVL", 1, "Host") +
                                  OverlayTableRow(4, "", 2, "");

class OverlayFormsOverSnmp : public SnmpAgentTest {
 protected:
  // The order matters: the agent answers before a query can be made, the model is replaced before
  // the sheet state is made, and the registered forms are saved before a test opens the dialog.
  void SetUp() override {
    StartAgent(kOverlayAgent);
    // A skip or fatal failure inside a helper returns from that helper alone, so set-up has to
    // look for it and stop itself.
    if (IsSkipped() || HasFatalFailure()) return;
    LoadDemoModelVariant([](std::string &s) {
      auto swap = [&](const std::string &from, const std::string &to) { ReplaceInModelSource(s, from, to); };
      swap("Overlay_DlgType       SoftOverlay\n",
           "Overlay_DlgType       PrinterOverlay\nPrinterOverlay_FileName TYPE2\n");
      // The values 4 and 3 given to the locations here are the numbers the registered forms below
      // are stored with, and the quoted texts are what the dialog's third column shows for them.
      swap("[OvlForm_Location] option default=OvlFormHost\nOvlFormHost   \"Computer\" value=0\n"
           "OvlFormDevice \"Printer\"  value=1 command=\"DEVICE\"\n",
           "[OvlForm_Location] option default=OvlForm_HDD\nOvlForm_HDD \"Hard Disk\" value=4 command=\"HDD\"\n"
           "OvlForm_Memory \"RAM\" value=3 command=\"RAM\"\n");
    });
    if (HasFatalFailure()) return;
    BindDeviceDataLibraryAt(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1U.DLL").string()));
    ASSERT_TRUE(GetDeviceDataEntry(DeviceDataEntry::MIB_OverlayRequest));
    // The port name has to match the one given to AddPrinterOn, as it ties the printer to the
    // loopback address where the agent listens.
    settingstest::AddTcpPort(u"IP_127.0.0.1", u"127.0.0.1");
    printer_ = settingstest::AddPrinterOn(u"Form Printer", u"IP_127.0.0.1", u"Form Driver");
    ASSERT_TRUE(printer_);
    // The tests hand the address of ctx_ to the dialog procedure, so the context is a member and
    // lives as long as the fixture.
    state_ = MakePrinterSheetState(printer_, &ctx_);
    // The registered forms: the printer's logo and one registered by hand in RAM.
    auto *list = qv::stores::OpenFormList2(qv::stores::GetCompanyName(), u"Form Printer", u"Form Driver");
    ASSERT_TRUE(list);
    // LOGO.OVL is also in the agent's table, while NOTE.OVL is known to this list alone. That
    // difference decides below which name can be edited.
    for (auto [name, comment, location] : {std::tuple{"LOGO.OVL", "Our logo", 4}, std::tuple{"NOTE.OVL", "", 3}}) {
      auto *e = qv::stores::AddFormListEntry2(list, name, location);
      ASSERT_TRUE(e);
      e->bUsed = TRUE;
      qv::stores::SetFormListComment2(e, comment);
    }
    ASSERT_TRUE(qv::stores::SaveFormList2(list));
    qv::stores::CloseFormList2(list);
  }
  // Runs even when SetUp stopped early, hence the checks on state_ and printer_. The sheet is
  // freed while the printer handle is still open, and the agent's own tear-down comes last.
  void TearDown() override {
    if (state_) FreeEasySetSheet(&ctx_);
    FreeModelVmdData();
    if (printer_) ClosePrinter(printer_);
    SnmpAgentTest::TearDown();
  }
  // Reads one column from top to bottom. A list the dialog does not have gives a count of 0 and so
  // an empty vector.
  static std::vector<std::u16string> Column(HWND dialog, int list, int column) {
    std::vector<std::u16string> out;
    for (int r = 0, n = int(SendDlgItemMessageW(dialog, list, LVM_GETITEMCOUNT, 0, 0)); r < n; ++r)
      out.push_back(ListViewText(GetDlgItem(dialog, list), r, column));
    return out;
  }
  // Sets selection and focus as a user's click would. The message is sent, not posted, so the
  // dialog has handled the change when this returns and its controls can be read at once.
  static void Select(HWND dialog, int list, int row) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendDlgItemMessageW(dialog, list, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&state));
  }
  // Also false for a control that does not exist, so a false result alone does not prove that the
  // control is there.
  static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

  HANDLE printer_ = nullptr;
  std::unique_ptr<SheetState> state_;
  SheetContext ctx_{};
};

TEST_F(OverlayFormsOverSnmp, PrinterFormsMoveAndOkRebuildsTheList) {
  std::vector<std::u16string> available, driver, places, afterAdd, afterRemove;
  // Both flags start as the opposite of what is expected, so a dialog script that never ran fails
  // the test.
  bool logoNameOn = true, noteNameOn = false;
  // Each text with the state OK should have after it: eleven characters before the dot break the
  // 8.3 rule, and an empty name is refused too. NEW.OVL comes last because the later steps need a
  // valid name left in the row.
  struct Typed {
    const char16_t *name;
    bool ok;
  } typed[] = {{u"TOOLONGNAME.OVL", false}, {u"LOGO.OVL", true}, {u"", false}, {u"NEW.OVL", true}};
  std::vector<bool> okAfter;
  ui::answer_message_box(IDYES);
  // Registered before the modal call below, which does not return until the script has closed the
  // dialog. The script only collects values; they are compared afterwards.
  ui::on_dialog_caption(u"Overlay Form file Management", [&](HWND d) {
    available = Column(d, 1563, 0);
    driver = Column(d, 1568, 0);
    places = Column(d, 1568, 2);
    Select(d, 1568, 0);
    logoNameOn = Enabled(d, 1572);
    Select(d, 1568, 1);
    noteNameOn = Enabled(d, 1572);
    // In RAM the name LOGO.OVL is free: the printer's logo is on the hard disk.
    for (const Typed &t : typed) {
      // Row 1 is still selected, so these texts rename NOTE.OVL.
      if (t.name[0]) ui::type_item(d, 1572, t.name);
      else SetDlgItemTextW(d, 1572, reinterpret_cast<LPCWSTR>(t.name));  // the user clears the field
      okAfter.push_back(Enabled(d, IDOK));
    }
    // The one available form is SEAL.OVL. Moving it puts it behind the renamed row, which makes
    // the driver list LOGO, NEW, SEAL.
    Select(d, 1563, 0);
    ui::click_item(d, 1564);
    afterAdd = Column(d, 1568, 0);
    qv::user::write_window_png(d, qvtest::root() / "overlay_form_manager.png");
    // Row 1 is now NEW.OVL, the form the printer does not hold.
    Select(d, 1568, 1);
    ui::click_item(d, 1566);
    afterRemove = Column(d, 1568, 0);
    ui::click_item(d, IDOK);
  });
  EXPECT_EQ(MyDialogBox(templates_, nullptr, kManageOvlFormTemplate, ManageOvlFormDlgProc, reinterpret_cast<LPARAM>(&ctx_)),
            IDOK);
  // Of the agent's four rows, LOGO.OVL is already registered, HOST.OVL has type 1 and the last is
  // empty, which leaves SEAL.OVL.
  EXPECT_EQ(available, std::vector<std::u16string>{u"SEAL.OVL"});
  EXPECT_EQ(driver, (std::vector<std::u16string>{u"LOGO.OVL", u"NOTE.OVL"}));
  EXPECT_EQ(places, (std::vector<std::u16string>{u"Hard Disk", u"RAM"}));
  EXPECT_FALSE(logoNameOn) << "a form in the printer keeps its file name";
  EXPECT_TRUE(noteNameOn);
  std::vector<bool> wanted;
  for (const Typed &t : typed) wanted.push_back(t.ok);
  // Comparing whole vectors also checks the number of answers, so a script that stopped early
  // fails here.
  EXPECT_EQ(okAfter, wanted);
  EXPECT_EQ(afterAdd, (std::vector<std::u16string>{u"LOGO.OVL", u"NEW.OVL", u"SEAL.OVL"}));
  EXPECT_EQ(afterRemove, (std::vector<std::u16string>{u"LOGO.OVL", u"SEAL.OVL"})) << "a form made by hand is dropped";
  // The lists are loaded again so that the check sees what OK stored, not what the context held
  // before the dialog.
  LoadSheetLists(&ctx_);
  const EasySetSheet *sheet = GetEasySetSheet(&ctx_, false);
  ASSERT_TRUE(sheet && sheet->deviceForms);
  std::vector<std::string> listed;
  for (const auto &e : sheet->deviceForms->entries)
    if (e.bUsed) listed.push_back(e.szName);
  EXPECT_EQ(listed, (std::vector<std::string>{"LOGO.OVL", "SEAL.OVL"}));
}

// The driver-list-only form of the dialog: no Available list or move buttons, the stored forms in the driver
// list, New checking its 8.3 name, and a Remove of a form in the printer going nowhere to be seen.
TEST_F(OverlayFormsOverSnmp, TheDriverListOnlyFormEditsTheRegisteredForms) {
  std::vector<std::u16string> driver, afterNew, afterRemove;
  std::vector<bool> okAfter;
  // Starts true, so the check below fails if the script never ran.
  bool moveControls = true;
  ui::answer_message_box(IDYES);
  ui::on_dialog_caption(u"Overlay Form file Management", [&](HWND d) {
    // True if even one of the three controls exists, so the later EXPECT_FALSE proves that none
    // does.
    moveControls = GetDlgItem(d, 1563) || GetDlgItem(d, 1564) || GetDlgItem(d, 1565);
    driver = Column(d, 1568, 0);
    // New appends a row, and the names typed next belong to it: the first is refused for its
    // length, the second stays as MEMO.OVL.
    ui::click_item(d, 1569);
    for (const char16_t *name : {u"TOOLONGNAME.OVL", u"MEMO.OVL"}) {
      ui::type_item(d, 1572, name);
      okAfter.push_back(Enabled(d, IDOK));
    }
    ui::type_item(d, 1574, u"Memo");
    afterNew = Column(d, 1568, 0);
    qv::user::write_window_png(d, qvtest::root() / "overlay_form_manager_driver_list.png");
    // Row 0 is LOGO.OVL, which the printer holds. With no Available list to return to, it just
    // leaves the driver list.
    Select(d, 1568, 0);
    ui::click_item(d, 1566);
    afterRemove = Column(d, 1568, 0);
    ui::click_item(d, IDCANCEL);
  });
  EXPECT_EQ(MyDialogBox(templates_, nullptr, kManageOvlForm2Template, ManageOvlFormDlgProc,
                        reinterpret_cast<LPARAM>(&ctx_)),
            IDCANCEL);
  EXPECT_FALSE(moveControls);
  EXPECT_EQ(driver, (std::vector<std::u16string>{u"LOGO.OVL", u"NOTE.OVL"}));
  EXPECT_EQ(okAfter, (std::vector<bool>{false, true}));
  EXPECT_EQ(afterNew, (std::vector<std::u16string>{u"LOGO.OVL", u"NOTE.OVL", u"MEMO.OVL"}));
  EXPECT_EQ(afterRemove, (std::vector<std::u16string>{u"NOTE.OVL", u"MEMO.OVL"}));
  EXPECT_TRUE(std::filesystem::exists(qvtest::root() / "overlay_form_manager_driver_list.png"));
}

}  // namespace
