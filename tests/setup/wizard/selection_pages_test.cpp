// The printer selection step on the running wizard: search results merged, sorted and shown in the three
// protocol lists with their default checks, the choice handed to the install engine, the search settings
// dialog with its mask proposal and typing rules, the searching box, and the manual entry dialog.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <functional>
#include <memory>

#include "commctrl.h"
#include "engine/drv_mang.h"
#include "engine/printer_address.h"
#include "qv/window_capture.h"
#include "wizard/page_mang.h"
#include "wizard/selection_pages.h"
#include "wizard/setup_frame.h"
#include "wizard/setup_ids.h"
#include "wizard_fixture.h"

namespace selecttest {

using qv::ui_test::click_item;
using qv::ui_test::item_text;

struct Found {
  LONG kind;
  const char16_t *model, *address, *description, *location;
  bool installed, ipp_installed, ipps_installed;
  LONG ipp;
  const char *ipv4;  // dotted, or null
};

// Contiguous records as a search thread sends them.
std::unique_ptr<PrinterEntry[]> Records(const std::vector<Found> &found) {
  auto records = std::make_unique<PrinterEntry[]>(found.size());
  for (size_t i = 0; i < found.size(); ++i) {
    PrinterEntry &e = records[i];
    const Found &f = found[i];
    e.connection_type = f.kind;
    e.display_name = DupText(f.model);
    e.address = DupText(f.address);
    e.description = DupText(f.description);
    e.location = DupText(f.location);
    e.installed = f.installed;
    e.ipp_installed = f.ipp_installed;
    e.ipps_installed = f.ipps_installed;
    e.ipp_capability = f.ipp;
    e.ipv4 = f.ipv4 ? TextToIPv4(qv::to_utf16(f.ipv4).c_str()) : 0;
  }
  return records;
}

void SendResults(HWND page, DrvMangMessage which, const std::vector<Found> &found) {
  auto records = Records(found);
  SendMessageW(page, DrvMangMessageId(which), found.size(), reinterpret_cast<LPARAM>(found.empty() ? nullptr : records.get()));
  // The sender frees its records once the send returns: the page holds copies.
}

std::u16string Media(const char16_t *protocols) {
  const std::u16string media = wiztest::MakeMedia();
  const std::u16string lang = media + u"\\Lang\\0409\\Lang.ini", setup = media + u"\\Setup.ini";
  const std::pair<const char16_t *, const char16_t *> texts[] = {
      {u"Title", u"Select Printers"},   {u"StepTitle", u"Printers"},   {u"SAuto", u"Found printers"},
      {u"PMODEL", u"Model"},            {u"PLOCATION", u"Address"},    {u"PInstalled", u"Installed"},
      {u"PUninstalled", u"New"},        {u"PAvailable", u"Yes"},       {u"PUnavailable", u"No"},
      {u"SuppProtoIPP", u"IPP"},        {u"ATitle", u"Network"},       {u"APrtNotFound", u"Nothing there"},
      {u"MInvalidPath", u"No such printer"}, {u"MTitle", u"By hand"}, {u"MSNMPWarning", u"Silent"},
      {u"Next", u"Next >"},
  };
  for (const auto &[key, text] : texts) WritePrivateProfileStringW(u"UI.PrinterSelect", key, text, lang.c_str());
  WritePrivateProfileStringW(u"UI.DriverSetting", u"Title", u"Driver Settings", lang.c_str());
  if (protocols) WritePrivateProfileStringW(u"Version", u"SupportPrintProtocol", protocols, setup.c_str());
  return media;
}

// The wizard with the selection step's pages; searches the engine cannot start report at once and empty.
struct Wizard {
  SelectionPages pages;
  PageMang &m = ThePageMang();
  explicit Wizard(const char16_t *protocols = u"usb,raw,ipp,ipps") {
    wiztest::ResetApp(Media(protocols));
    m = PageMang();
    AttachSelectionPages(m, pages);
    AttachPageMangToFrame();
    DrvMang &engine = TheDrvMang();
    engine.usb_search_busy = engine.snmp_search_busy = true;
    engine.SetSNMPSearchUC(FALSE, nullptr, nullptr);
    engine.AddPrinterEntry(nullptr);
  }
  ~Wizard() {
    TheFramePageHooks() = FramePageHooks();
    DrvMang &engine = TheDrvMang();
    engine.usb_search_busy = engine.snmp_search_busy = false;
    engine.AddPrinterEntry(nullptr);
  }
  // Runs the wizard from the setup menu's Install to the selection step, then the script.
  void Run(const std::function<void(HWND frame)> &script) {
    int ran = 0;
    qv::ui_test::on_dialog(IDD_SETUP_FRAME, [&](HWND frame) {
      // Past the licence (and the readme, when the media has one) to the menu, as a user walks.
      m.OnPageCommand(1006);
      if (m.current_step == 32) m.OnPageCommand(1143);
      EXPECT_EQ(m.current_step, 22);
      m.OnPageCommand(1143);
      EXPECT_EQ(m.current_step, 1);
      script(frame);
      ++ran;
      EndDialog(frame, IDCANCEL);
    });
    TheApp().InitInstance(u"Setup.exe");
    EXPECT_EQ(ran, 1);
  }
  HWND page() const { return pages.select.hwnd(); }
  HWND list(int id) const { return GetDlgItem(page(), id); }
};

int Rows(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }
int Columns(HWND list) {
  return static_cast<int>(SendMessageW(reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)), HDM_GETITEMCOUNT, 0, 0));
}
std::u16string Cell(HWND list, int row, int column) {
  WCHAR text[512] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 512;
  SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  return text;
}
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
void SetCheck(HWND list, int row, bool on) {
  LVITEMW item{};
  item.stateMask = LVIS_STATEIMAGEMASK;
  item.state = INDEXTOSTATEIMAGEMASK(on ? 2 : 1);
  SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}
void ColumnClick(HWND page, HWND list, int column) {
  NMLISTVIEW n{};
  n.hdr.hwndFrom = list;
  n.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(list));
  n.hdr.code = LVN_COLUMNCLICK;
  n.iItem = -1;
  n.iSubItem = column;
  SendMessageW(page, WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
}
struct Chosen {
  LONG kind;
  std::u16string address;
  bool operator==(const Chosen &) const = default;
};
std::vector<Chosen> InstallList() {
  std::vector<Chosen> out;
  const PrinterEntryList &l = TheDrvMang().printers;
  for (int i = 0; i < l.count; ++i) out.push_back({l.items[i]->connection_type, l.items[i]->address ? l.items[i]->address : u""});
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
    SendMessageW(w.page(), WM_DEVICECHANGE, 0x8000, 0);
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

}  // namespace selecttest
