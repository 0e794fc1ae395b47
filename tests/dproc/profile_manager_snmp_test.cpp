// Color Profile Management on a model that asks SNMP: net-snmp's snmpd in a network namespace of the test's
// own plants the device's profile table, the printer's port is 127.0.0.1, and the real device-data library
// answers the page's query. Only profiles at a location the model names are offered, each under its list.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "demo_model_variant.h"
#include "device_data_library.h"
#include "model_load.h"
#include "net_snmp.h"
#include "page_frame.h"
#include "printer_sheet_state.h"
#include "private_network.h"
#include "profile_manager.h"
#include "qv/paths.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "qvtest.h"
#include "sheet_context.h"
#include "../settings/test_printers.h"

namespace {
namespace ui = qv::ui_test;

// Runs the Color Profile Management dialog against a live SNMP agent and checks which of the
// agent's profiles it lists. Profile turns one table row into five snmpd override lines, columns 2
// to 6 under one base OID with the row as last index, so the storage of row 1 sits at the base
// plus 2.1.1. The fixture starts the agent with these lines, switches the demo model to SNMP and
// adds a printer at the loopback address; the test then opens the dialog on that printer's sheet
// state.
std::string Profile(int row, int storage, const char *file, const char *name, int kind, int space) {
  std::string base = ".1.3.6.1.4.1.57013.1.1.1.1.6.13.1.1.", at = ".1." + std::to_string(row);
  return "override " + base + "2" + at + " integer " + std::to_string(storage) + "\n" + "override " + base + "3" +
         at + " octet_str " + file + "\n" + "override " + base + "4" + at + " octet_str \"" + name + "\"\n" +
         "override " + base + "5" + at + " integer " + std::to_string(kind) + "\n" + "override " + base + "6" + at +
         " integer " + std::to_string(space) + "\n";
}

// Storage 4 is the hard disk, 3 the RAM, 5 a memory card the fixture model does not name.
const std::string kAgent = std::string("sysdescr ORVAN RX-T410\nsysobjectid .1.3.6.1.4.1.57013.1.1.2\n") +
                           Profile(1, 4, "office.icc", "sRGB Office", 1, 6) + Profile(2, 3, "ram.icc", "RAM RGB", 1, 6) +
                           Profile(3, 5, "card.icc", "Card RGB", 1, 6) + Profile(4, 4, "press.icc", "Press CMYK", 3, 10);

class ProfileManagerOverSnmp : public testing::Test {
 protected:
  void SetUp() override {
    // An empty text means the namespace was entered; otherwise it is the reason shown for the
    // skip.
    std::string why = ddtest::EnterPrivateNetwork();
    if (!why.empty()) GTEST_SKIP() << why;
    if (!snmptest::have_tool("snmpd") || !snmptest::have_tool("snmpget"))
      GTEST_SKIP() << "snmpd and snmpget (Debian packages snmpd, snmp) are needed";
    agent_ = std::make_unique<snmptest::Snmpd>("public", kAgent, false, 161);
    ASSERT_TRUE(agent_->started());
    bool ready = false;
    // The agent may not answer right after its start, so it is asked up to 100 times, each with a
    // 0.1 second timeout and no retry.
    for (int i = 0; i < 100 && !ready; ++i)
      ready = qvtest::run("snmpget -v1 -c public -t 0.1 -r 0 127.0.0.1 .1.3.6.1.2.1.1.1.0 >/dev/null 2>&1") == 0;
    ASSERT_TRUE(ready) << agent_->log();
    InitCommonControls();
    ui::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
    templates_ = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1S.DLL").string()).c_str());
    ASSERT_TRUE(templates_);
    SetDialogTemplateLibrary(templates_);
    LoadDemoModelVariant([](std::string &s) {
      // Fails when the text is not found, so a changed model source cannot quietly leave the test
      // on LinkAPI.
      auto swap = [&](const std::string &from, const std::string &to) {
        const size_t at = s.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        s.replace(at, from.size(), to);
      };
      swap("ColorProfileSource    LinkAPI", "ColorProfileSource    SNMP");
      // The values 4 and 3 are what the agent's storage column is matched against; the quoted
      // names are what the page shows.
      swap("[Prof_Location] option default=ProfHost\nProfHost   \"Computer\" value=0\n"
           "ProfDevice \"Printer\"  value=1 command=\"DEVICE\"\n",
           "[Prof_Location] option default=Prof_HDD\nProf_HDD \"Hard Disk\" value=4 command=\"HDD\"\n"
           "Prof_Memory \"RAM\" value=3 command=\"RAM\"\n");
    });
    // An ASSERT inside the lambdas leaves just the lambda, so SetUp has to ask for the failure
    // before it goes on.
    if (HasFatalFailure()) return;
    BindDeviceDataLibraryAt(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1U.DLL").string()));
    ASSERT_TRUE(GetDeviceDataEntry(DeviceDataEntry::MIB_ProfileRequest));
    settingstest::AddTcpPort(u"IP_127.0.0.1", u"127.0.0.1");
    printer_ = settingstest::AddPrinterOn(u"Profile Printer", u"IP_127.0.0.1", u"Profile Driver");
    ASSERT_TRUE(printer_);
    state_ = MakePrinterSheetState(printer_, &ctx_);
  }
  // GoogleTest runs this after a skipped or failed SetUp too, hence the tests on the handles.
  void TearDown() override {
    FreeModelVmdData();
    SetDialogTemplateLibrary(nullptr);
    if (templates_) FreeLibrary(templates_);
    if (printer_) ClosePrinter(printer_);
    ui::reset();
  }
  // Reads one column from top to bottom; the 64-unit buffer cuts a text at 63 characters.
  static std::vector<std::u16string> Column(HWND page, int list, int column) {
    std::vector<std::u16string> out;
    for (int r = 0, n = int(SendDlgItemMessageW(page, list, LVM_GETITEMCOUNT, 0, 0)); r < n; ++r) {
      WCHAR text[64] = {};
      LVITEMW item{};
      item.iSubItem = column;
      item.pszText = text;
      item.cchTextMax = 64;
      SendDlgItemMessageW(page, list, LVM_GETITEMTEXTW, WPARAM(r), reinterpret_cast<LPARAM>(&item));
      out.emplace_back(text);
    }
    return out;
  }
  std::unique_ptr<snmptest::Snmpd> agent_;
  HMODULE templates_ = nullptr;
  HANDLE printer_ = nullptr;
  std::unique_ptr<SheetState> state_;
  SheetContext ctx_{};
};

TEST_F(ProfileManagerOverSnmp, TheDevicesProfilesAtTheModelsLocations) {
  std::vector<std::u16string> rgb, rgbPlaces, simulation;
  ui::on_dialog_caption(u"Color Profile Management", [&](HWND host) {
    // The page is a child window with the host's caption, so children are passed over.
    if (GetWindowLongW(host, GWL_STYLE) & WS_CHILD) return;
    HWND page = GetDlgItem(host, kProfilePageTemplate);
    ASSERT_TRUE(page);
    rgb = Column(page, 1533, 0);
    rgbPlaces = Column(page, 1533, 2);
    HWND tabs = GetDlgItem(host, 1531);
    RECT r{};
    SendMessageW(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    // Clicking the middle of the second tab switches the page as a user would; list 1533 then
    // holds the simulation profiles.
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(tabs, WM_LBUTTONUP, 0, at);
    simulation = Column(page, 1533, 0);
    ui::run_pending();
    EXPECT_TRUE(qv::user::write_window_png(host, qvtest::root() / "profile_manager_snmp.png"));
    ui::click_item(host, IDCANCEL);
  });
  EXPECT_EQ(OpenProfileManagement(nullptr, &ctx_), IDCANCEL);
  // Of the four rows card.icc falls out by its storage, and press.icc shows behind the second tab.
  EXPECT_EQ(rgb, (std::vector<std::u16string>{u"office.icc", u"ram.icc"}));
  EXPECT_EQ(rgbPlaces, (std::vector<std::u16string>{u"Hard Disk", u"RAM"}));
  EXPECT_EQ(simulation, std::vector<std::u16string>{u"press.icc"});
}

}  // namespace
