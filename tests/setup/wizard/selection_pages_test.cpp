// The printer selection step on the running wizard: search results merged, sorted and shown in the three
// protocol lists with their default checks, the choice handed to the install engine, the search settings
// dialog with its mask proposal and typing rules, the searching box, and the manual entry dialog.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "commctrl.h"
#include "engine/component_set.h"
#include "engine/drv_mang.h"
#include "engine/printer_address.h"
#include "engine/printer_entry.h"
#include "engine/newest_driver.h"
#include "engine/unf_mang.h"
#include "qv/devices.h"
#include "qv/window_capture.h"
#include "wizard/first_pages.h"
#include "wizard/progress_pages.h"
#include "wizard/page_mang.h"
#include "wizard/selection_pages.h"
#include "wizard/setup_frame.h"
#include "wizard/setup_ids.h"
#include "list_view_rows.h"
#include "selection_wizard.h"
#include "wizard_fixture.h"
#include "../../platform/spooler/spooler_fixture.h"
#include "../../support/peers/http_peer.h"
#include "../snmp/net_snmp.h"
#include "../snmp/snmpsim.h"
#include "snmp/drv_snmp.h"

namespace selecttest {

using qv::ui_test::click_item;
using qv::ui_test::item_text;
using namespace wiztest;

std::vector<std::u16string> ColumnTexts(HWND list, int column) {
  std::vector<std::u16string> out;
  for (int r = 0; r < Rows(list); ++r) out.push_back(Cell(list, r, column));
  return out;
}
std::vector<bool> Checks(HWND list) {
  std::vector<bool> out;
  for (int r = 0; r < Rows(list); ++r) out.push_back(ListView_GetCheckState(list, r) == 1);
  return out;
}
bool Enabled(HWND w) { return w && IsWindowEnabled(w); }

const std::vector<Found> kUsb = {
    {kConnUsb, u"QV 410", u"USB001", u"", u"", true, false, false, 0, nullptr},
};
const std::vector<Found> kNetwork = {
    {kConnSnmp, u"QV 510", u"printer-b.lan", u"Office B", u"Floor 2", false, false, false, 2, "10.0.0.5"},
    {kConnSnmp, u"QV 310", u"10.0.0.9", u"Office C", u"Floor 3", true, true, true, 0, "10.0.0.9"},
    {kConnSnmp, u"QV 510", u"fd77::3", u"Office D", u"Floor 4", false, false, false, 1, nullptr},
    {kConnSnmp, u"QV 210", u"10.0.0.7", u"Office A", u"Floor 1", false, true, false, 2, "10.0.0.7"},
};

// Both results in: every entry in the basic list, sorted (not installed first, then USB before network, then
// model and address), the not-installed rows checked; IPP-capable ones in the IPP list with URLs; Next hands
// over the checked rows, as often as the user presses it.
TEST(SelectionPage, ResultsListedSortedCheckedAndHandedOver) {
  Wizard w;
  const std::filesystem::path out = qvtest::binary_dir() / "setup_wizard_pictures";
  std::filesystem::create_directories(out);
  w.Run([&](HWND frame) {
    HWND basic = w.list(1009), ipp = w.list(1017), ipps = w.list(1018), bar = w.pages.select_bar.hwnd();
    EXPECT_EQ(qv::ui_test::text(frame), u"Select Printers");
    EXPECT_EQ(item_text(w.page(), 1008), u"Found printers");
    EXPECT_FALSE(Enabled(GetDlgItem(bar, 1025))) << "nothing found, nothing checked";
    EXPECT_EQ(Columns(basic), 7);
    EXPECT_EQ(Columns(ipp), 7);
    HWND box = GetDlgItem(w.page(), 1187);
    EXPECT_EQ(SendMessageW(box, CB_GETCOUNT, 0, 0), 3);
    EXPECT_TRUE(IsWindowVisible(box));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(w.page(), 1015))) << "the automatic-IP switch is off";

    SendResults(w.page(), kMsgSearchSnmp, kNetwork);
    SendResults(w.page(), kMsgSearchUsb, kUsb);
    // Not installed first; among those, not installed for IPP first; then model and address.
    EXPECT_EQ(ColumnTexts(basic, 0), (std::vector<std::u16string>{u"QV 510", u"QV 510", u"QV 210", u"QV 410", u"QV 310"}));
    EXPECT_EQ(ColumnTexts(basic, 1),
              (std::vector<std::u16string>{u"fd77::3", u"printer-b.lan", u"10.0.0.7", u"USB001", u"10.0.0.9"}));
    EXPECT_EQ(ColumnTexts(basic, 2), (std::vector<std::u16string>{u"New", u"New", u"New", u"Installed", u"Installed"}));
    EXPECT_EQ(ColumnTexts(basic, 5), (std::vector<std::u16string>{u"Yes", u"Yes", u"Yes", u"No", u"No"})) << "IPP";
    EXPECT_EQ(ColumnTexts(basic, 6), (std::vector<std::u16string>{u"No", u"Yes", u"Yes", u"No", u"No"})) << "IPPS";
    EXPECT_EQ(Checks(basic), (std::vector<bool>{true, true, true, false, false}));
    // The IPP list: installed-for-IPP rows last, IPv6 in brackets; its first row is installed, so none checked.
    EXPECT_EQ(ColumnTexts(ipp, 1), (std::vector<std::u16string>{u"http://[fd77::3]/ipp", u"http://printer-b.lan/ipp",
                                                                u"http://10.0.0.7/ipp"}));
    EXPECT_EQ(Checks(ipp), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(ColumnTexts(ipps, 1), (std::vector<std::u16string>{u"https://printer-b.lan/ipp", u"https://10.0.0.7/ipp"}));
    EXPECT_EQ(ColumnTexts(ipp, 5), (std::vector<std::u16string>{u"Yes", u"Yes", u"Yes"})) << "basic";
    EXPECT_TRUE(Enabled(GetDlgItem(bar, 1025)));
    EXPECT_TRUE(qv::user::write_window_png(frame, out / "step_select_printers.png"));

    // Sorting by the address column, then back: the rows keep their entries.
    ColumnClick(w.page(), basic, 1);
    EXPECT_EQ(ColumnTexts(basic, 1),
              (std::vector<std::u16string>{u"10.0.0.7", u"10.0.0.9", u"USB001", u"fd77::3", u"printer-b.lan"}));
    ColumnClick(w.page(), basic, 1);
    EXPECT_EQ(ColumnTexts(basic, 1),
              (std::vector<std::u16string>{u"printer-b.lan", u"fd77::3", u"USB001", u"10.0.0.9", u"10.0.0.7"}));
    SetCheck(basic, 2, true);  // the USB printer
    SetCheck(basic, 1, false);  // the IPv6 one

    click_item(bar, 1025);
    EXPECT_EQ(w.m.current_step, 33) << "on to the driver settings";
    const std::vector<Chosen> basic_choice = {
        {kConnSnmp, u"10.0.0.5"}, {kConnUsb, u"USB001"}, {kConnSnmp, u"10.0.0.7"}};
    EXPECT_EQ(InstallList(), basic_choice) << "a known IPv4 address stands for the host name";
    w.m.OnPageCommand(1194);  // Back from the driver settings
    ASSERT_EQ(w.m.current_step, 1);
    click_item(bar, 1025);
    EXPECT_EQ(InstallList(), basic_choice) << "a second Next hands over the same";

    w.m.OnPageCommand(1194);
    ASSERT_TRUE(qv::ui_test::choose_combo_item(box, 1));
    EXPECT_TRUE(IsWindowVisible(ipp) && !IsWindowVisible(basic));
    for (int pass = 0; pass < 2; ++pass) {
      click_item(bar, 1025);
      EXPECT_EQ(InstallList(), (std::vector<Chosen>{{kConnHttp, u"http://[fd77::3]/ipp"}, {kConnHttp, u"http://10.0.0.5/ipp"}}));
      w.m.OnPageCommand(1194);
    }

    // Unchecking the last checked row disables Next at once; Clear All leaves nothing to hand over.
    SetCheck(ipp, 0, false);
    EXPECT_TRUE(Enabled(GetDlgItem(bar, 1025)));
    SetCheck(ipp, 1, false);
    EXPECT_FALSE(Enabled(GetDlgItem(bar, 1025)));
    SetCheck(ipp, 2, true);
    EXPECT_TRUE(Enabled(GetDlgItem(bar, 1025)));
    click_item(w.page(), 1016);
    EXPECT_EQ(Checks(ipp), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(SendMessageW(w.page(), RegisterWindowMessageW(u"RIZORAZAZI-SELSMSG-SETDATA"), 0, 0), 0);
    EXPECT_TRUE(InstallList().empty());
  });
}

// Protocols and systems decide the columns and the protocol box.
TEST(SelectionPage, ColumnsAndProtocolBoxFollowTheProtocols) {
  struct Case {
    const char16_t *protocols;
    int basic_columns, ipp_columns;
    LRESULT box_items;
    bool box_visible;
  };
  for (const Case &c : {Case{u"usb,raw", 5, 6, 1, false}, Case{u"usb,ipp", 6, 6, 2, true},
                        Case{u"raw,ipp,ipps", 7, 7, 3, true}, Case{u"ipps", 6, 6, 1, false}}) {
    SCOPED_TRACE(qv::to_utf8(c.protocols));
    Wizard w(c.protocols);
    w.Run([&](HWND) {
      EXPECT_EQ(Columns(w.list(1009)), c.basic_columns);
      EXPECT_EQ(Columns(w.list(1017)), c.ipp_columns);
      HWND box = GetDlgItem(w.page(), 1187);
      EXPECT_EQ(SendMessageW(box, CB_GETCOUNT, 0, 0), c.box_items);
      EXPECT_EQ(IsWindowVisible(box) != 0, c.box_visible);
    });
  }
}

// Refresh with both searches answering before the searching box opens: the box still ends at once. A device
// change searches again only while the page is shown and no search runs.
TEST(SelectionPage, SearchingBoxEndsWhenResultsCameFirst) {
  Wizard w;
  qv::ui_test::set_time_limit(std::chrono::milliseconds(2000));
  int boxes = 0;
  qv::ui_test::on_dialog(IDD_SEARCHING, [&](HWND box) {
    ++boxes;
    EXPECT_TRUE(SearchInProgress());
    qv::ui_test::press_key(box, VK_ESCAPE);
    EXPECT_TRUE(IsWindow(box)) << "Esc does not end the wait";
  });
  w.Run([&](HWND) {
    SendResults(w.page(), kMsgSearchSnmp, kNetwork);
    click_item(w.page(), 1011);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(Rows(w.list(1009)), 0) << "the old results went with the new search";
    EXPECT_FALSE(SearchInProgress());
    // A USB printer plugged in: the page registered for the USB device interface and hears it; a device of
    // another class is not its business.
    constexpr GUID kUsb = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
    constexpr GUID kVolume = {0x53F5630D, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
    ASSERT_NE(w.pages.select.device_notify, nullptr);
    EXPECT_EQ(qv::devices::announce_interface(DBT_DEVICEARRIVAL, kVolume, u"\\\\?\\STORAGE#1"), 0);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(qv::devices::announce_interface(DBT_DEVICEARRIVAL, kUsb, u"\\\\?\\USB#VID_1234&PID_0001#7"), 1);
    EXPECT_EQ(boxes, 2);
    SendMessageW(w.page(), WM_DEVICECHANGE, 0x0007, 0);
    EXPECT_EQ(boxes, 2) << "not an arrival or removal";
    SearchInProgress() = true;
    SendMessageW(w.page(), WM_DEVICECHANGE, 0x8004, 0);
    SearchInProgress() = false;
    EXPECT_EQ(boxes, 2) << "a search is running";
  });
  // The first arrival from the menu's Install searches by itself.
  boxes = 0;
  Wizard again;
  TheApp().install_chosen = 1;
  qv::ui_test::on_dialog(IDD_SEARCHING, [&](HWND) { ++boxes; });
  again.Run([&](HWND) {
    qv::ui_test::run_pending();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(TheApp().install_chosen, 0);
  });
}

// The search settings dialog: the mask it proposes from the address, the typing rules of the octet boxes, a
// subnet nobody answers on, a subnet search's printers reaching the page, and all boxes empty.
TEST(SearchSettingsDialog, ProposesMasksTypesAndSearches) {
  Wizard w;
  using qv::ui_test::type_item;
  auto fields = [](HWND d, int first) {
    std::u16string out;
    for (int id = first; id < first + 4; ++id) out += (id == first ? u"" : u".") + item_text(d, id);
    return out;
  };
  auto fill = [](HWND d, int first, const char16_t *const octets[4]) {
    for (int i = 0; i < 4; ++i) SetDlgItemTextW(d, first + i, octets[i]);
  };
  w.Run([&](HWND) {
    struct MaskCase {
      const char16_t *address[4];
      const char16_t *mask_before[4];
      const char16_t *mask_after;
    };
    const MaskCase cases[] = {
        {{u"10", u"1", u"2", u"3"}, {u"", u"", u"", u""}, u"255.0.0.0"},
        {{u"172", u"20", u"1", u"1"}, {u"", u"", u"", u""}, u"255.255.0.0"},
        {{u"172", u"32", u"1", u"1"}, {u"", u"", u"", u""}, u"255.255.255.0"},
        {{u"192", u"168", u"1", u"1"}, {u"", u"", u"", u""}, u"255.255.255.0"},
        {{u"150", u"1", u"1", u"1"}, {u"", u"", u"", u""}, u"255.255.255.0"},
        {{u"10", u"1", u"2", u"3"}, {u"255", u"", u"", u""}, u"255..."},  // a partly typed mask stays
        {{u"10", u"1", u"", u"3"}, {u"", u"", u"", u""}, u"..."},          // so does a partly typed address
    };
    for (const MaskCase &c : cases) {
      SCOPED_TRACE(qv::to_utf8(c.mask_after));
      int opened = 0;
      qv::ui_test::on_dialog(IDD_SRCH_SET, [&](HWND d) {
        ++opened;
        EXPECT_EQ(qv::ui_test::text(d), u"Network");
        fill(d, 1034, c.address);
        fill(d, 1038, c.mask_before);
        SetFocus(GetDlgItem(d, 1039));
        EXPECT_EQ(fields(d, 1038), c.mask_after);
        click_item(d, 1044);
      });
      click_item(w.page(), 1010);
      EXPECT_EQ(opened, 1);
    }

    // Digits only; a dot or a third digit moves on, the last mask box keeps the focus.
    qv::ui_test::on_dialog(IDD_SRCH_SET, [&](HWND d) {
      type_item(d, 1034, u"1x0.");
      EXPECT_EQ(item_text(d, 1034), u"10");
      EXPECT_EQ(GetFocus(), GetDlgItem(d, 1035));
      type_item(d, 1035, u"168");
      EXPECT_EQ(GetFocus(), GetDlgItem(d, 1036));
      type_item(d, 1041, u"255");
      EXPECT_EQ(GetFocus(), GetDlgItem(d, 1041));
      click_item(d, 1044);
    });
    click_item(w.page(), 1010);

    // A subnet where nothing answers: the message, and the dialog stays with its input.
    qv::ui_test::answer_message_box(IDOK);
    const size_t boxes_before = qv::ui_test::message_boxes().size();
    qv::ui_test::on_dialog(IDD_SRCH_SET, [&](HWND d) {
      const char16_t *address[4] = {u"10", u"9", u"8", u"7"}, *mask[4] = {u"255", u"0", u"0", u"0"};
      fill(d, 1034, address);
      fill(d, 1038, mask);
      click_item(d, 1043);
      ASSERT_EQ(qv::ui_test::message_boxes().size(), boxes_before + 1);
      EXPECT_EQ(qv::ui_test::message_boxes().back().text, u"Nothing there");
      EXPECT_EQ(fields(d, 1034), u"10.9.8.7");
      click_item(d, 1044);
    });
    SendResults(w.page(), kMsgSearchUsb, kUsb);
    click_item(w.page(), 1010);
    EXPECT_EQ(Rows(w.list(1009)), 1) << "Cancel leaves the list as it was";
    EXPECT_FALSE(SearchInProgress());

    // The subnet is the engine's now: the dialog opens with it; its printers replace the page's list.
    qv::ui_test::on_dialog(IDD_SEARCHING, [&](HWND) {
      HWND settings = w.pages.search_settings.hwnd();
      ASSERT_TRUE(settings);
      SendResults(settings, kMsgSearchSnmp, {kNetwork[0], kNetwork[3]});
    });
    qv::ui_test::on_dialog(IDD_SRCH_SET, [&](HWND d) {
      EXPECT_EQ(fields(d, 1034), u"10.9.8.7");
      EXPECT_EQ(fields(d, 1038), u"255.0.0.0");
      click_item(d, 1043);
    });
    click_item(w.page(), 1010);
    EXPECT_EQ(ColumnTexts(w.list(1009), 1), (std::vector<std::u16string>{u"printer-b.lan", u"10.0.0.7"}));

    // All boxes empty: the subnet search is off again and the dialog ends, whatever was found.
    qv::ui_test::on_dialog(IDD_SEARCHING, [](HWND) {});
    qv::ui_test::on_dialog(IDD_SRCH_SET, [&](HWND d) {
      for (int id = 1034; id <= 1041; ++id) SetDlgItemTextW(d, id, u"");
      click_item(d, 1043);
    });
    click_item(w.page(), 1010);
    WCHAR address[32] = {}, mask[32] = {};
    EXPECT_FALSE(TheDrvMang().GetSNMPSearchSetting(address, mask));
    EXPECT_EQ(Rows(w.list(1009)), 0);
    EXPECT_FALSE(IsWindow(w.pages.search_settings.hwnd()));
  });
}

// Manual entry: the local ports sorted with LPT1: chosen, a port resolved and shown in the page's field, the
// choice kept for the next opening, a blank share path refused, and Cancel keeping the page's entry.
TEST(ManualEntryDialog, ResolvesPortsAndKeepsTheChoice) {
  Wizard w;
  qv::ui_test::answer_message_box(IDOK);
  w.Run([&](HWND) {
    HWND manual = GetDlgItem(w.page(), 1013);
    click_item(w.page(), 1012);
    EXPECT_TRUE(Enabled(GetDlgItem(w.page(), 1014)));
    EXPECT_FALSE(Enabled(GetDlgItem(w.pages.select_bar.hwnd(), 1025))) << "nothing typed yet";
    qv::ui_test::on_dialog(IDD_SRCH_MANU, [&](HWND d) {
      EXPECT_EQ(qv::ui_test::text(d), u"By hand");
      HWND ports = GetDlgItem(d, 1061);
      std::vector<std::u16string> names;
      for (const std::u16string &n : w.pages.manual.port_names) names.push_back(n);
      EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
      ASSERT_NE(std::find(names.begin(), names.end(), u"LPT1:"), names.end());
      EXPECT_EQ(qv::ui_test::text(ports).substr(0, 7), u"LPT1:  ");
      EXPECT_EQ(qv::ui_test::check_state(GetDlgItem(d, 1060)), BST_CHECKED);
      EXPECT_TRUE(Enabled(ports));
      EXPECT_FALSE(Enabled(GetDlgItem(d, 1055)));
      EXPECT_FALSE(Enabled(GetDlgItem(d, 1051))) << "the host-name choice is never offered";
      click_item(d, 1063);
    });
    click_item(w.page(), 1014);
    EXPECT_EQ(qv::ui_test::text(manual), u"LPT1:");
    EXPECT_TRUE(Enabled(GetDlgItem(w.pages.select_bar.hwnd(), 1025)));

    // Reopened: the port is still the choice. A blank share path names no printer: the message, the dialog
    // stays; Cancel then keeps the page's entry.
    const size_t boxes_before = qv::ui_test::message_boxes().size();
    qv::ui_test::on_dialog(IDD_SRCH_MANU, [&](HWND d) {
      EXPECT_EQ(qv::ui_test::check_state(GetDlgItem(d, 1060)), BST_CHECKED);
      click_item(d, 1054);
      EXPECT_TRUE(Enabled(GetDlgItem(d, 1038)));
      EXPECT_FALSE(Enabled(GetDlgItem(d, 1061)));
      click_item(d, 1063);
      ASSERT_EQ(qv::ui_test::message_boxes().size(), boxes_before + 1);
      EXPECT_EQ(qv::ui_test::message_boxes().back().text, u"No such printer");
      EXPECT_TRUE(IsWindow(d));
      click_item(d, 1064);
    });
    click_item(w.page(), 1014);
    EXPECT_EQ(qv::ui_test::text(manual), u"LPT1:");
    EXPECT_EQ(w.pages.manual.Result(), nullptr) << "a failed search keeps no result";

    click_item(w.pages.select_bar.hwnd(), 1025);
    EXPECT_EQ(InstallList(), (std::vector<Chosen>{{kConnPort, u"LPT1:"}}));
  });
}

// A printer of the test's spooler on a port of its own, shared under `share`.
void AddSharedPrinter(const std::u16string &name, const std::u16string &share) {
  spltest::add_test_driver();
  spltest::add_printer(name, spltest::add_file_port(u"C:\\out\\" + name + u".prn"));
  spltest::share_printer(name, share);
}

void UseWindowsVersion(DWORD major, DWORD minor) {
  auto s = qv::platform::settings();
  s.os_major = major;
  s.os_minor = minor;
  s.computer_name = u"PRINTHOST";
  qv::platform::save_settings(s);
  ResetOsTypeCache();
}

// Before Windows 7 the share path is browsed for: the spooler's shared printers in the shell's browser, OK only
// on a printer; Cancel leaves the path, a chosen printer fills it and resolves. A path of more than 200
// characters is resolved by its first 200.
TEST(ManualEntryDialog, SharePathFromTheBrowser) {
  UseWindowsVersion(6, 0);
  Wizard w;
  AddSharedPrinter(u"Office Laser", u"laser2");
  AddSharedPrinter(u"Front Desk", u"front");
  const std::u16string long_share(188, u'p');  // with "\\\\PRINTHOST\\" 200 characters
  AddSharedPrinter(u"Long Share", long_share);
  // A placeholder that would resolve: a blank field must still search for nothing.
  const std::u16string placeholder = u"\\\\PRINTHOST\\front";
  WritePrivateProfileStringW(u"UI.PrinterSelect", u"MEdShPrtComment", placeholder.c_str(),
                             (TheApp().program_dir + u"\\Lang\\0409\\Lang.ini").c_str());
  const std::filesystem::path out = qvtest::binary_dir() / "setup_wizard_pictures";
  std::filesystem::create_directories(out);
  qv::ui_test::answer_message_box(IDOK);
  w.Run([&](HWND) {
    HWND manual = GetDlgItem(w.page(), 1013);
    click_item(w.page(), 1012);
    int browsed = 0;
    qv::ui_test::on_dialog(IDD_SRCH_MANU, [&](HWND d) {
      EXPECT_FALSE(Enabled(GetDlgItem(d, 1045))) << "only with the share choice";
      click_item(d, 1054);
      EXPECT_TRUE(Enabled(GetDlgItem(d, 1045)));
      EXPECT_EQ(item_text(d, 1038), placeholder);
      const size_t boxes = qv::ui_test::message_boxes().size();
      click_item(d, 1063);
      ASSERT_EQ(qv::ui_test::message_boxes().size(), boxes + 1);
      EXPECT_EQ(qv::ui_test::message_boxes().back().text, u"No such printer") << "the placeholder is no path";
      EXPECT_EQ(w.pages.manual.Result(), nullptr);

      // Cancel in the browser changes nothing.
      qv::ui_test::on_dialog_caption(u"*Printer Lookup*", [&](HWND b) {
        ++browsed;
        ASSERT_TRUE(qv::ui_test::choose_list_item(GetDlgItem(b, 14145), 3));
        click_item(b, IDCANCEL);
      });
      click_item(d, 1045);
      EXPECT_EQ(item_text(d, 1038), placeholder);

      // A share chosen fills the path; the browser offers OK only on a printer.
      qv::ui_test::on_dialog_caption(u"*Printer Lookup*", [&](HWND b) {
        ++browsed;
        HWND tree = GetDlgItem(b, 14145);
        EXPECT_EQ(SendMessageW(tree, LB_GETCOUNT, 0, 0), 5) << "network, computer, three shares";
        ASSERT_TRUE(qv::ui_test::choose_list_item(tree, 1));
        EXPECT_FALSE(Enabled(GetDlgItem(b, IDOK))) << "the computer is no printer";
        ASSERT_TRUE(qv::ui_test::choose_list_item(tree, 3));
        EXPECT_TRUE(Enabled(GetDlgItem(b, IDOK)));
        SendMessageW(tree, LB_SETTOPINDEX, 0, 0);
        EXPECT_TRUE(qv::user::write_window_png(b, out / "manual_entry_browse.png"));
        click_item(b, IDOK);
      });
      click_item(d, 1045);
      EXPECT_EQ(item_text(d, 1038), u"\\\\PRINTHOST\\laser2");
      EXPECT_TRUE(qv::user::write_window_png(d, out / "manual_entry_share.png"));
      click_item(d, 1063);
    });
    click_item(w.page(), 1014);
    EXPECT_EQ(browsed, 2);
    EXPECT_EQ(qv::ui_test::text(manual), u"\\\\PRINTHOST\\laser2");
    ASSERT_NE(w.pages.manual.Result(), nullptr);
    EXPECT_EQ(w.pages.manual.Result()->connection_type, kConnShared);

    // Reopened: the share path and its choice again. 250 characters resolve by their first 200.
    const std::u16string long_path = u"\\\\PRINTHOST\\" + long_share;
    qv::ui_test::on_dialog(IDD_SRCH_MANU, [&](HWND d) {
      EXPECT_EQ(qv::ui_test::check_state(GetDlgItem(d, 1054)), BST_CHECKED);
      EXPECT_EQ(item_text(d, 1038), u"\\\\PRINTHOST\\laser2");
      SetDlgItemTextW(d, 1038, (long_path + std::u16string(50, u'x')).c_str());
      click_item(d, 1063);
    });
    click_item(w.page(), 1014);
    EXPECT_EQ(qv::ui_test::text(manual), long_path);
  });
}

// From Windows 7 on: no browser and no placeholder; the share path is typed.
TEST(ManualEntryDialog, NoBrowserFromWindows7) {
  UseWindowsVersion(6, 1);
  Wizard seven;
  seven.Run([&](HWND) {
    click_item(seven.page(), 1012);
    qv::ui_test::on_dialog(IDD_SRCH_MANU, [&](HWND d) {
      click_item(d, 1054);
      EXPECT_TRUE(Enabled(GetDlgItem(d, 1038)));
      EXPECT_FALSE(Enabled(GetDlgItem(d, 1045)));
      EXPECT_EQ(item_text(d, 1038), u"");
      click_item(d, 1064);
    });
    click_item(seven.page(), 1014);
  });
}

// The URL choice needs Windows 2000 or later: on NT 4.0 and every system of the 9x family it and its edit are
// off; the address choice says IPv4 before Vista. Before Vista the frame and the dialog run from copies of
// their templates in the system's font. The program refuses the 9x family at its start, so there the dialog is
// opened on its own.
TEST(ManualEntryDialog, UrlChoiceOnlyFromWindows2000) {
  struct Case {
    const char *what;
    DWORD platform, major, minor;
    bool url, ipv4_text;
  };
  const Case cases[] = {
      {"NT 4.0", VER_PLATFORM_WIN32_NT, 4, 0, false, true}, {"95", VER_PLATFORM_WIN32_WINDOWS, 4, 0, false, true},
      {"98", VER_PLATFORM_WIN32_WINDOWS, 4, 10, false, true}, {"Me", VER_PLATFORM_WIN32_WINDOWS, 4, 90, false, true},
      {"2000", VER_PLATFORM_WIN32_NT, 5, 0, true, true},      {"10", VER_PLATFORM_WIN32_NT, 10, 0, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    wiztest::FreshCaseRoot(std::string("url-") + c.what);
    auto s = qv::platform::settings();
    s.os_platform_id = c.platform;
    s.os_major = c.major;
    s.os_minor = c.minor;
    s.os_service_pack_major = 6;  // NT 4.0 needs it to start
    qv::platform::save_settings(s);
    Wizard w;
    WritePrivateProfileStringW(u"UI.PrinterSelect", u"MIPv4Addr", u"IPv4 address",
                               (TheApp().program_dir + u"\\Lang\\0409\\Lang.ini").c_str());
    WritePrivateProfileStringW(u"UI.PrinterSelect", u"MIPAddr", u"Address",
                               (TheApp().program_dir + u"\\Lang\\0409\\Lang.ini").c_str());
    int opened = 0;
    qv::ui_test::on_dialog(IDD_SRCH_MANU, [&](HWND d) {
      ++opened;
      EXPECT_EQ(Enabled(GetDlgItem(d, 1052)), c.url);
      EXPECT_FALSE(Enabled(GetDlgItem(d, 1051)));
      EXPECT_EQ(item_text(d, 1050), c.ipv4_text ? u"IPv4 address" : u"Address");
      if (c.platform == VER_PLATFORM_WIN32_NT && c.major == 4) {
        EXPECT_TRUE(qv::user::write_window_png(d, qvtest::binary_dir() / "setup_wizard_pictures" / "manual_entry_nt4.png"));
      }
      if (!c.url) {
        EXPECT_EQ(qv::ui_test::check_state(GetDlgItem(d, 1052)), BST_UNCHECKED);
        EXPECT_FALSE(Enabled(GetDlgItem(d, 1040)));
      }
      click_item(d, 1064);
    });
    if (c.platform == VER_PLATFORM_WIN32_WINDOWS) {
      qv::ui_test::answer_message_box(IDOK);
      int frames = 0;
      qv::ui_test::on_dialog(IDD_SETUP_FRAME, [&](HWND) { ++frames; });
      TheApp().InitInstance(u"Setup.exe");
      EXPECT_EQ(frames, 0);
      EXPECT_EQ(wiztest::BoxTexts(), (std::vector<std::u16string>{u"Unsupported OS"}));
      EXPECT_EQ(w.pages.manual.DoModal(nullptr), PageSrchManu::kCancelResult);
    } else {
      w.Run([&](HWND) {
        click_item(w.page(), 1012);
        click_item(w.page(), 1014);
      });
    }
    EXPECT_EQ(opened, 1);
    wiztest::BackToTestRoot();
  }
  ResetOsTypeCache();
  TheSetupFont() = LOGFONTW{};  // the later tests run past Vista
}

// Addresses, host names and URLs: a silent address asks whether to go on (Cancel stays, OK takes it), a URL
// that answers is taken at once, and a device whose model the media has no driver for is refused.
TEST(ManualEntryDialog, AddressesHostNamesAndUrls) {
  snmptest::SocketLibrary sockets;
  Wizard w;
  qv::ui_test::set_time_limit(std::chrono::seconds(60));
  peers::HttpPeer http(false);
  const USHORT agent_port = qvsetup::g_snmpAgentPort;
  qvsetup::g_snmpAgentPort = snmptest::free_port();  // nothing answers there
  struct Case {
    int radio, field;
    std::u16string text;
    bool asked;         // the no-answer question
    bool cancel_first;  // answered Cancel once
  };
  const Case cases[] = {
      {1050, 1055, u"127.0.0.1", true, true},
      {1050, 1055, u"::1", true, false},
      {1050, 1055, u"localhost", true, false},
      {1052, 1040, http.url("/data/5"), false, false},
  };
  w.Run([&](HWND) {
    HWND manual = GetDlgItem(w.page(), 1013);
    click_item(w.page(), 1012);
    for (const Case &c : cases) {
      SCOPED_TRACE(qv::to_utf8(c.text));
      const size_t before = qv::ui_test::message_boxes().size();
      qv::ui_test::on_dialog(IDD_SRCH_MANU, [&](HWND d) {
        click_item(d, c.radio);
        EXPECT_TRUE(Enabled(GetDlgItem(d, c.field)));
        SetDlgItemTextW(d, c.field, c.text.c_str());
        qv::ui_test::answer_message_box(IDOK);
        if (c.cancel_first) {
          qv::ui_test::answer_message_box(IDCANCEL);
          click_item(d, 1063);
          ASSERT_EQ(qv::ui_test::message_boxes().size(), before + 1);
          EXPECT_EQ(qv::ui_test::message_boxes().back().flags & (MB_OKCANCEL | MB_ICONEXCLAMATION),
                    UINT(MB_OKCANCEL | MB_ICONEXCLAMATION));
          EXPECT_TRUE(IsWindow(d)) << "Cancel keeps the dialog";
          EXPECT_EQ(w.pages.manual.Result(), nullptr);
          qv::ui_test::answer_message_box(IDOK);
        }
        click_item(d, 1063);
      });
      click_item(w.page(), 1014);
      EXPECT_EQ(qv::ui_test::message_boxes().size(), before + (c.asked ? 1 : 0) + (c.cancel_first ? 1 : 0));
      if (c.asked) {
        EXPECT_EQ(qv::ui_test::message_boxes().back().text, u"Silent");
      }
      EXPECT_EQ(qv::ui_test::text(manual), c.text);
    }

    // A device that answers with a model the media does not list.
    if (!snmptest::Snmpsim::installed()) return;
    const uint16_t port = snmptest::free_port();
    snmptest::Snmpsim agent("manual", {{"public", "1.3.6.1.2.1.1.1.0|4|Another printer\n"
                                                  "1.3.6.1.2.1.1.2.0|6|1.3.6.1.4.1.9999.1\n"
                                                  "1.3.6.1.2.1.1.5.0|4|Other\n1.3.6.1.2.1.1.6.0|4|Room 4\n"
                                                  "1.3.6.1.2.1.2.2.1.6.1|4x|0200000a0b0c\n"}});
    ASSERT_TRUE(agent.start("--agent-udpv4-endpoint=127.0.0.1:" + std::to_string(port)));
    bool ready = false;
    for (int i = 0; i < 60 && !ready; ++i)
      ready = qvtest::run("snmpget -v1 -c public -t 0.2 -r 0 127.0.0.1:" + std::to_string(port) +
                          " 1.3.6.1.2.1.1.5.0 >/dev/null 2>&1") == 0;
    ASSERT_TRUE(ready) << agent.log();
    qvsetup::g_snmpAgentPort = port;
    const std::string community = TheSetupMang().read_community;
    TheSetupMang().read_community = "public";
    const size_t before = qv::ui_test::message_boxes().size();
    qv::ui_test::on_dialog(IDD_SRCH_MANU, [&](HWND d) {
      click_item(d, 1050);
      SetDlgItemTextW(d, 1055, u"127.0.0.1");
      click_item(d, 1063);
      ASSERT_EQ(qv::ui_test::message_boxes().size(), before + 1);
      EXPECT_EQ(qv::ui_test::message_boxes().back().text, u"*Printer Not Found*");
      EXPECT_TRUE(IsWindow(d));
      EXPECT_EQ(item_text(d, 1055), u"127.0.0.1") << "the input stays";
      click_item(d, 1064);
    });
    click_item(w.page(), 1014);
    EXPECT_EQ(qv::ui_test::text(manual), http.url("/data/5")) << "the earlier entry stays";
    EXPECT_EQ(w.pages.manual.Result(), nullptr) << "a refused device leaves no result";
    TheSetupMang().read_community = community;
  });
  qvsetup::g_snmpAgentPort = agent_port;
}

// The device address dialog: OK only with all twelve boxes filled, the mask proposal and typing rules, a
// refused SNMP write; and the find worker's three tries on the clock the test keeps.
TEST(DeviceAddressDialog, FillsAndSetsAndFindsOnTheTestClock) {
  Wizard w;
  qv::ui_test::answer_message_box(IDOK);
  std::vector<std::u16string> writes;
  w.pages.set_address.set_address = [&](const PrinterEntry &, LPCWSTR address, LPCWSTR mask, LPCWSTR gateway) {
    writes.push_back(std::u16string(address) + u" " + mask + u" " + gateway);
    return 0;
  };
  WritePrivateProfileStringW(u"UI.PrinterSelect", u"SASetFailed", u"Not set",
                             (TheApp().program_dir + u"\\Lang\\0409\\Lang.ini").c_str());
  w.Run([&](HWND) {
    std::vector<Found> automatic = {kNetwork[3]};
    SendResults(w.page(), kMsgSearchSnmp, automatic);
    w.pages.select.address_entry = w.pages.select.found.items[0];
    qv::ui_test::on_dialog(IDD_SET_ADDR, [&](HWND d) {
      HWND ok = GetDlgItem(d, 1126);
      EXPECT_FALSE(Enabled(ok));
      qv::ui_test::type_item(d, 1113, u"172");
      EXPECT_EQ(GetFocus(), GetDlgItem(d, 1114));
      for (auto [id, text] : {std::pair{1114, u"16"}, {1115, u"0"}, {1116, u"5"}}) SetDlgItemTextW(d, id, text);
      SetFocus(GetDlgItem(d, 1117));
      EXPECT_EQ(item_text(d, 1117) + u"." + item_text(d, 1118) + u"." + item_text(d, 1119) + u"." + item_text(d, 1120),
                u"255.255.0.0");
      EXPECT_FALSE(Enabled(ok)) << "no gateway yet";
      for (int id = 1121; id <= 1123; ++id) SetDlgItemTextW(d, id, u"1");
      qv::ui_test::type_item(d, 1124, u"254");
      EXPECT_EQ(GetFocus(), GetDlgItem(d, 1124)) << "the last box keeps the focus";
      EXPECT_TRUE(Enabled(ok));
      click_item(d, 1126);
      EXPECT_TRUE(IsWindow(d)) << "a refused write keeps the dialog";
      EXPECT_EQ(qv::ui_test::message_boxes().back().text, u"Not set");
      click_item(d, 1127);
    });
    w.m.OnPageCommand(1015);
    EXPECT_EQ(writes, (std::vector<std::u16string>{u"172.16.0.5 255.255.0.0 1.1.1.254"}));
    EXPECT_FALSE(w.pages.select.found.items[0]->address_changed);
  });

  // The worker: 45 s, then 5 s and 10 s more while nothing answers; one try when the first one answers.
  std::vector<DWORD> waits;
  FindWorkerWait() = [&](DWORD ms) { waits.push_back(ms); };
  EXPECT_EQ(FindPrinterAtNewAddress(new std::u16string()), 0u);
  EXPECT_EQ(waits, (std::vector<DWORD>{45000, 5000, 10000}));
  EXPECT_FALSE(PrinterFoundAtNewAddress());
  waits.clear();
  EXPECT_EQ(FindPrinterAtNewAddress(new std::u16string(u"LPT1:")), 1u);
  EXPECT_EQ(waits, (std::vector<DWORD>{45000}));
  EXPECT_TRUE(PrinterFoundAtNewAddress());
  FindWorkerWait() = [](DWORD ms) { Sleep(ms); };
}

// The driver settings step: the current set's present components and the tool sets' components with their
// selections, the sets' rules deciding each mark, a tool row, and another language keeping the marks by row.
TEST(DriverSettingsPage, ComponentsFollowTheSetsAndTheLanguage) {
  Wizard w;
  const std::filesystem::path out = qvtest::binary_dir() / "setup_wizard_pictures";
  std::filesystem::create_directories(out);
  w.Run([&](HWND frame) {
    SendResults(w.page(), kMsgSearchUsb, {{kConnUsb, u"QV 410", u"USB002", u"", u"", false, false, false, 0, nullptr}});
    click_item(w.pages.select_bar.hwnd(), 1025);
    ASSERT_EQ(w.m.current_step, 33);
    HWND page = w.pages.install_set.hwnd(), list = GetDlgItem(page, 1200), bar = w.pages.install_set_bar.hwnd();
    ASSERT_TRUE(IsWindowVisible(page) && IsWindowVisible(bar));
    EXPECT_EQ(ColumnTexts(list, 0), (std::vector<std::u16string>{u"PCL XL driver", u"Status monitor", u"Manual",
                                                                 u"Network probe", u"Updater"}))
        << "the PostScript driver has no folder for this system; tools follow the drivers";
    const std::vector<bool> as_read = {true, true, false, true, false};
    EXPECT_EQ(Checks(list), as_read);
    HWND box = GetDlgItem(page, 1198);
    EXPECT_EQ(qv::ui_test::text(box), u"English");
    EXPECT_TRUE(qv::user::write_window_png(frame, out / "step_driver_settings.png"));

    SetCheck(list, 0, false);
    EXPECT_EQ(Checks(list), as_read) << "a fixed component keeps its mark";
    SetCheck(list, 1, false);
    EXPECT_EQ(Checks(list), as_read) << "the last selected member of a required group stays";
    SetCheck(list, 2, true);
    SetCheck(list, 1, false);
    EXPECT_EQ(Checks(list), (std::vector<bool>{true, false, true, true, false}));
    SetCheck(list, 4, true);
    DrvMang &engine = TheDrvMang();
    const auto [tool_set, tool_index] = ComponentOfRow(engine.GetCurrentComponentSet(), engine.GetToolList(), 4);
    ASSERT_TRUE(tool_set);
    EXPECT_EQ(tool_set->components[static_cast<size_t>(tool_index)]->name, u"Updater");
    EXPECT_EQ(IsComponentSelected(*tool_set, tool_index), 1);
    const std::vector<bool> chosen = {true, false, true, true, true};
    EXPECT_EQ(Checks(list), chosen);

    // Another language: the names of that language, the marks kept by row, the change remembered.
    DriverLanguageChanged() = false;
    ASSERT_GE(SendMessageW(box, CB_GETCOUNT, 0, 0), 2);
    ASSERT_TRUE(qv::ui_test::choose_combo_item(box, 1));
    EXPECT_TRUE(DriverLanguageChanged());
    EXPECT_EQ(Cell(list, 0, 0), u"PCL XL driver (Japanese)");
    EXPECT_EQ(Checks(list), chosen);
    EXPECT_EQ(IsComponentSelected(engine.GetCurrentComponentSet(), 2), 0) << "the Status monitor row stays clear";
    EXPECT_EQ(IsComponentSelected(engine.GetCurrentComponentSet(), 3), 1) << "the Manual row stays ticked";

    // Back to the printers and on again: the page as it was left; Next goes on to the review.
    click_item(bar, 1194);
    EXPECT_EQ(w.m.current_step, 1);
    click_item(w.pages.select_bar.hwnd(), 1025);
    ASSERT_EQ(w.m.current_step, 33);
    EXPECT_EQ(Checks(list), chosen);
    click_item(bar, 1195);
    EXPECT_EQ(w.m.current_step, 2);
    EXPECT_TRUE(qv::user::write_window_png(frame, out / "step_driver_settings.png"));
  });
}

// The install review: the printers, the language and the selected components; Install refuses without a
// driver, and a run whose installing page did not end with OK reports the abort and still finishes.
TEST(InstallReviewPage, SummarisesAndInstalls) {
  Wizard w;
  qv::ui_test::answer_message_box(IDOK);
  const std::filesystem::path out = qvtest::binary_dir() / "setup_wizard_pictures";
  std::filesystem::create_directories(out);
  w.Run([&](HWND frame) {
    SendResults(w.page(), kMsgSearchUsb, {{kConnUsb, u"QV 410", u"USB002", u"", u"", false, false, false, 0, nullptr}});
    SendResults(w.page(), kMsgSearchSnmp, {kNetwork[3]});
    click_item(w.pages.select_bar.hwnd(), 1025);
    click_item(w.pages.install_set_bar.hwnd(), 1195);
    ASSERT_EQ(w.m.current_step, 2);
    HWND list = GetDlgItem(w.pages.install.hwnd(), 1014), bar = w.pages.install_bar.hwnd();
    EXPECT_EQ(qv::ui_test::text(frame), u"Review");
    EXPECT_EQ(Columns(list), 2);
    EXPECT_EQ(ColumnTexts(list, 0), (std::vector<std::u16string>{u"Printers", u"", u"Language", u"Components", u"",
                                                                 u""}));
    EXPECT_EQ(ColumnTexts(list, 1), (std::vector<std::u16string>{u"USB002", u"10.0.0.7", u"English", u"PCL XL driver",
                                                                 u"Status monitor", u"Network probe"}));
    EXPECT_TRUE(qv::user::write_window_png(frame, out / "step_install_review.png"));

    // Back, a tool ticked, on again: the summary follows.
    click_item(bar, 1029);
    ASSERT_EQ(w.m.current_step, 33);
    SetCheck(GetDlgItem(w.pages.install_set.hwnd(), 1200), 4, true);
    click_item(w.pages.install_set_bar.hwnd(), 1195);
    EXPECT_EQ(ColumnTexts(list, 1).back(), u"Updater");

    // No driver chosen: the message, and the step stays.
    ComponentSet &set = TheDrvMang().GetCurrentComponentSet();
    std::vector<BYTE> kept;
    for (int i = 0; i < set.component_count; ++i) {
      kept.push_back(set.components[static_cast<size_t>(i)]->selected);
      set.components[static_cast<size_t>(i)]->selected = 0;
    }
    const size_t before = qv::ui_test::message_boxes().size();
    click_item(bar, 1030);
    ASSERT_EQ(qv::ui_test::message_boxes().size(), before + 1);
    EXPECT_EQ(qv::ui_test::message_boxes().back().text, u"No driver");
    EXPECT_EQ(w.m.current_step, 2);

    // An installation that failed registers nothing: the abort, then the finish step.
    InstallThreadStarter() = [](HWND page) {
      PostMessageW(page, DrvMangMessageId(kMsgInstall2), static_cast<WPARAM>(-1), 0);
      PostMessageW(page, DrvMangMessageId(kMsgInstallF), 2, 0);
      return 1;
    };
    for (int i = 0; i < set.component_count; ++i) set.components[static_cast<size_t>(i)]->selected = kept[static_cast<size_t>(i)];
    click_item(bar, 1030);
    ASSERT_EQ(qv::ui_test::message_boxes().size(), before + 2);
    EXPECT_EQ(qv::ui_test::message_boxes().back().text, u"Stopped");
    EXPECT_EQ(w.m.current_step, 3);
  });
  InstallThreadStarter() = [](HWND window) { return TheDrvMang().StartInstallThread(window); };
}

// A newer driver accepted on the menu is fetched again on Install; when it cannot be had any more the media's
// drivers take its place: the summary shows them, nothing is installed, the step stays for another Install.
TEST(InstallReviewPage, ANewerDriverThatCannotBeHadFallsBackToTheMedia) {
  Wizard w;
  qv::ui_test::answer_message_box(IDOK);
  int starts = 0;
  w.Run([&](HWND) {
    SendResults(w.page(), kMsgSearchUsb, {{kConnUsb, u"QV 410", u"USB002", u"", u"", false, false, false, 0, nullptr}});
    DrvMang &engine = TheDrvMang();
    // The downloaded set: the media's components under the web's names, made current as the menu does.
    ComponentSet &web = engine.downloaded_set;
    const ComponentSet &media = engine.media_set;
    web.component_count = media.component_count;
    web.driver_code_count = media.driver_code_count;
    web.driver_codes = media.driver_codes;
    web.driver_code_names = media.driver_code_names;
    for (int i = 0; i < media.component_count; ++i) {
      web.components[static_cast<size_t>(i)] = media.components[static_cast<size_t>(i)]->Clone();
      web.components[static_cast<size_t>(i)]->name += u" (web)";
    }
    engine.downloaded_current = 1;
    TheNewerDriverFlag() = true;
    click_item(w.pages.select_bar.hwnd(), 1025);
    click_item(w.pages.install_set_bar.hwnd(), 1195);
    ASSERT_EQ(w.m.current_step, 2);
    HWND list = GetDlgItem(w.pages.install.hwnd(), 1014);
    EXPECT_EQ(ColumnTexts(list, 1)[2], u"PCL XL driver (web)");

    SetNewestDriverHost({[]() -> std::unique_ptr<DownloadPage> { return nullptr; }, nullptr});
    InstallThreadStarter() = [&](HWND) { return ++starts, 0; };
    click_item(w.pages.install_bar.hwnd(), 1030);
    EXPECT_EQ(starts, 0) << "nothing is installed";
    EXPECT_EQ(w.m.current_step, 2);
    EXPECT_FALSE(TheNewerDriverFlag());
    EXPECT_EQ(engine.downloaded_current, 0);
    EXPECT_EQ(ColumnTexts(list, 1)[2], u"PCL XL driver") << "the summary shows the media's drivers";
  });
  AttachProgressPages();
  InstallThreadStarter() = [](HWND window) { return TheDrvMang().StartInstallThread(window); };
  TheNewerDriverFlag() = false;
}

// The installing page follows the install thread's reports: each stage's icon turns from busy to done, the
// bar follows the percentages (clamping a failure's -1), and the thread's end closes the page with its result.
TEST(InstallingPage, FollowsTheStagesAndEnds) {
  Wizard w;
  const std::filesystem::path out = qvtest::binary_dir() / "setup_wizard_pictures";
  std::filesystem::create_directories(out);
  struct Report {
    DrvMangMessage which;
    WPARAM value;
  };
  HICON busy = nullptr, done = nullptr;
  std::vector<std::vector<HICON>> icons;
  std::vector<LRESULT> positions;
  auto run = [&](const std::vector<Report> &reports, bool picture) {
    icons.clear();
    positions.clear();
    InstallThreadStarter() = [](HWND) { return 1; };
    qv::ui_test::on_dialog(IDD_INSTALLING, [&](HWND d) {
      qv::ui_test::press_key(d, VK_ESCAPE);
      EXPECT_TRUE(IsWindow(d)) << "Esc does not stop the installation";
      for (const Report &r : reports) {
        SendMessageW(d, DrvMangMessageId(r.which), r.value, 0);
        if (r.which == kMsgInstallF) break;
        std::vector<HICON> now;
        for (int id : {1096, 1097, 1098})
          now.push_back(reinterpret_cast<HICON>(SendDlgItemMessageW(d, id, STM_GETICON, 0, 0)));
        icons.push_back(now);
        positions.push_back(SendDlgItemMessageW(d, 1086, PBM_GETPOS, 0, 0));
        if (picture && r.which == kMsgInstall3) {
          EXPECT_TRUE(qv::user::write_window_png(d, out / "installing.png"));
        }
      }
    });
    w.pages.install.last_ok_page = nullptr;
    return w.m.table[12].main_page->DoModal(w.m.frame);
  };
  w.Run([&](HWND) {
    EXPECT_EQ(run({{kMsgInstall1, 90}, {kMsgInstall2, 0}, {kMsgInstall2, 40}, {kMsgInstall3, 0}, {kMsgInstall3, 50},
                   {kMsgInstall4, 0}, {kMsgInstall4, 100}, {kMsgInstallF, 0}},
                  true),
              IDOK);
    ASSERT_EQ(icons.size(), 7u);
    EXPECT_EQ(icons[0], (std::vector<HICON>{nullptr, nullptr, nullptr})) << "the port monitor's report shows nothing";
    busy = icons[1][0];
    done = icons[3][0];
    EXPECT_TRUE(busy && done && busy != done);
    EXPECT_EQ(icons[3][1], busy);
    EXPECT_EQ(icons[5], (std::vector<HICON>{done, done, busy}));
    EXPECT_EQ(icons[6], (std::vector<HICON>{done, done, done}));
    EXPECT_EQ(positions, (std::vector<LRESULT>{0, 0, 40, 0, 50, 0, 100}));

    // A failed driver stage: stage 1 stays busy, the bar at 0, the page ends with Cancel.
    EXPECT_EQ(run({{kMsgInstall2, 0}, {kMsgInstall2, static_cast<WPARAM>(-1)}, {kMsgInstallF, 2}}, false), IDCANCEL);
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[1][1], nullptr);
    EXPECT_EQ(positions[1], 0);
  });
  InstallThreadStarter() = [](HWND window) { return TheDrvMang().StartInstallThread(window); };
}

// What counts as an outdated installed driver, for the running system and the other-system columns.
TEST(InstallReviewPage, OutdatedDriversByColumn) {
  auto record = [](LONG date, LONG code, LONG os) {
    UnfRecord r{};
    r.DateNumber = date;
    r.DriverCode = code;
    r.OSType = os;
    return r;
  };
  struct Case {
    const char *what;
    bool installed_here;
    UnfRecord installed, media;
    std::vector<UnfRecord> installed_others, media_others;
    DWORD os;
    bool outdated;
  };
  const Case cases[] = {
      {"not installed", false, {}, record(20261120, 0x409, 0), {}, {}, kOsVistaX64, false},
      {"older date", true, record(20251120, 0x409, 0), record(20261120, 0x409, 0), {}, {}, kOsVistaX64, true},
      {"same date, other language", true, record(20261120, 0x411, 0), record(20261120, 0x409, 0), {}, {}, kOsVistaX64,
       true},
      {"newer installed", true, record(20271120, 0x409, 0), record(20261120, 0x409, 0), {}, {}, kOsVistaX64, false},
      {"older 2000/XP column on x64", true, record(20261120, 0x409, 0), record(20261120, 0x409, 0),
       {record(20250101, 0x409, 2304)}, {record(20261120, 0x409, 2304)}, kOsVistaX64, true},
      {"that column on 98 is not looked at", true, record(20261120, 0x409, 0), record(20261120, 0x409, 0),
       {record(20250101, 0x409, 2304)}, {record(20261120, 0x409, 2304)}, kOsWin98, false},
      {"a column without its media record", true, record(20261120, 0x409, 0), record(20261120, 0x409, 0),
       {record(20250101, 0x409, 1280)}, {}, kOsVistaX64, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    UnfMang r;
    UnfRecord installed = c.installed;
    std::vector<UnfRecord> others = c.installed_others, media = c.media_others;
    others.push_back(UnfRecord{});
    media.resize(4);
    r.media = c.media;
    r.installed = c.installed_here ? &installed : nullptr;
    r.installed_others = others.data();
    r.other_media = media.data();
    EXPECT_EQ(DriverOutdated(r, c.os), c.outdated);
    r.installed = r.installed_others = r.other_media = nullptr;  // the test's own records
  }
}

}  // namespace selecttest
