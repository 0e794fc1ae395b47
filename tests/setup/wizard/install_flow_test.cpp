// Whole installs through the wizard with the real engine threads over the demo driver. In the discovery lab
// (two snmpsim printers in network namespaces, one already served by a queue) the search lists both agents,
// Next hands over the checked rows, the installing page follows the install thread and the new queue becomes
// the default; qvprint then prints the sample page through it to a listener on the printer's port 9100, and
// pclxldump reads what arrived. On a local port: an install taken back by the uninstall, from the setup menu
// and as the uninstaller starts the program, leaves the spooler, the registry and Program Files as before.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "../snmp/printer_lab.h"
#include "commctrl.h"
#include "db_snapshot.h"
#include "demo_wizard.h"
#include "engine/drv_mang.h"
#include "engine/printer_entry.h"
#include "engine/setup_mang.h"
#include "engine/shell_utils.h"
#include "engine/unf_mang.h"
#include "list_view_rows.h"
#include "qv/text.h"
#include "qv/window_capture.h"
#include "setuplib/lt_add_printer.h"
#include "setuplib/lt_state.h"
#include "../settling_waits.h"
#include "read_file.h"

namespace flowtest {

namespace fs = std::filesystem;
using qv::ui_test::click_item;
using snmptest::NetnsLab;
using snmptest::PrinterLab;
using namespace wiztest;

// ---- what the pages show ----

// Each row's cells joined by '|', with its check box.
std::vector<std::u16string> Table(HWND list) {
  std::vector<std::u16string> out;
  const int columns = Columns(list);
  for (int r = 0; r < Rows(list); ++r) {
    std::u16string row = ListView_GetCheckState(list, r) == 1 ? u"[x]" : u"[ ]";
    for (int c = 0; c < columns; ++c) row += (c ? u"|" : u" ") + Cell(list, r, c);
    out.push_back(row);
  }
  return out;
}
int RowOf(HWND list, const std::u16string &address) {
  for (int r = 0; r < Rows(list); ++r)
    if (Cell(list, r, 1) == address) return r;
  return -1;
}
std::string Show(const std::vector<std::u16string> &rows) {
  std::string out;
  for (const auto &r : rows) out += qv::to_utf8(r) + "\n";
  return out;
}
std::u16string DefaultPrinter() {
  WCHAR name[256] = {};
  DWORD size = 256;
  return GetDefaultPrinterW(name, &size) ? name : u"";
}
// The queues the install made, by the engine's record of them.
std::vector<std::u16string> InstalledQueues() {
  std::vector<std::u16string> out;
  const PrinterEntryList &l = TheDrvMang().printers;
  for (int i = 0; i < l.count; ++i)
    for (int d = 0; d < l.items[i]->driver_count; ++d)
      if (l.items[i]->queue_created[d] && l.items[i]->queue_names[d]) out.push_back(l.items[i]->queue_names[d]);
  return out;
}
std::u16string PortOf(const std::u16string &queue) {
  HANDLE h = spltest::open(queue);
  if (!h) return {};
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed ? needed : 1);
  std::u16string port;
  if (needed && GetPrinterW(h, 2, buffer.data(), needed, &needed))
    port = reinterpret_cast<PRINTER_INFO_2W *>(buffer.data())->pPortName;
  ClosePrinter(h);
  return port;
}
// ---- the installing page over the real thread ----

// What the installing page showed once it had handled each report of the install thread.
struct Shown {
  int message;
  long long value;
  LRESULT position;
  std::vector<HICON> icons;
};
std::vector<Shown> g_shown;
long long g_end = -1;  // the thread's last word: 0 done, 2 failed
WNDPROC g_page_proc = nullptr;
fs::path g_picture;
int g_bar = IDC_INSTALL_PROGRESS;
LRESULT CALLBACK RecordingPage(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == DrvMangMessageId(kMsgInstallF)) g_end = static_cast<long long>(wparam);
  int which = -1;
  for (int m : {kMsgInstall1, kMsgInstall2, kMsgInstall3, kMsgInstall4})
    if (message == DrvMangMessageId(static_cast<DrvMangMessage>(m))) which = m;
  const LRESULT result = CallWindowProcW(g_page_proc, page, message, wparam, lparam);
  if (which >= 0) {
    Shown s{which, static_cast<long long>(static_cast<LONG_PTR>(wparam)),
            SendDlgItemMessageW(page, g_bar, PBM_GETPOS, 0, 0), {}};
    for (int id : {IDC_STAGE1_ICON, IDC_STAGE2_ICON, IDC_STAGE3_ICON})
      s.icons.push_back(reinterpret_cast<HICON>(SendDlgItemMessageW(page, id, STM_GETICON, 0, 0)));
    // The printer stage begun: the driver's icon done, the printer's busy.
    if (which == kMsgInstall3 && s.value == 0 && !g_picture.empty()) {
      EXPECT_TRUE(qv::user::write_window_png(page, g_picture));
      g_picture.clear();
    }
    g_shown.push_back(std::move(s));
  }
  return result;
}
// The installing page, or the uninstalling page, which follows the same messages of its thread.
void RecordInstallingPage(const fs::path &picture, WORD page_template = IDD_INSTALLING) {
  g_shown.clear();
  g_end = -1;
  g_picture = picture;
  g_bar = page_template == IDD_UNINSTALLING ? int(IDC_UNINSTALL_PROGRESS) : int(IDC_INSTALL_PROGRESS);
  qv::ui_test::on_dialog(page_template, [](HWND page) {
    g_page_proc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(page, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordingPage)));
  });
}

// The page followed the thread: the reports as the engine sends them (the port monitor's, the driver stage
// with the driver installation's own percentages, the printer stage 0/50/100, the tool stage 0 then -1), the
// bar at each value (0 for -1), each stage's icon busy while it runs and done once the next one starts.
void ExpectThePageFollowedTheThread(bool driver_percentages) {
  std::string seen;
  for (const Shown &s : g_shown) seen += std::to_string(s.message) + ":" + std::to_string(s.value) + " ";
  ASSERT_GE(g_shown.size(), 6u) << seen;
  EXPECT_EQ(g_shown.front().message, kMsgInstall1);
  EXPECT_EQ(g_shown.front().icons, (std::vector<HICON>{nullptr, nullptr, nullptr})) << "not shown";
  HICON busy = nullptr, done = nullptr;
  for (const Shown &s : g_shown) {
    SCOPED_TRACE(seen);
    if (s.message == kMsgInstall1) continue;
    EXPECT_EQ(s.position, s.value < 0 ? 0 : s.value);
    if (s.message == kMsgInstall2) {
      busy = s.icons[0];
      EXPECT_EQ(s.icons[1], nullptr);
    } else if (s.message == kMsgInstall3) {
      done = s.icons[0];
      EXPECT_EQ(s.icons[1], busy);
      EXPECT_EQ(s.icons[2], nullptr);
    } else {
      EXPECT_EQ(s.icons, (std::vector<HICON>{done, done, busy})) << "the tool stage ends at -1, not 100";
    }
  }
  EXPECT_TRUE(busy && done && busy != done);
  EXPECT_EQ(g_end, 0) << "the thread's end: done";
  // The printer stage moves by each printer's share (one printer: 0, then 100).
  std::vector<std::pair<int, long long>> stages;
  for (const Shown &s : g_shown)
    if ((s.message != kMsgInstall2 && s.message != kMsgInstall3) || s.value == 0 || s.value == 100)
      stages.emplace_back(s.message, s.value);
  EXPECT_EQ(stages, (std::vector<std::pair<int, long long>>{{kMsgInstall1, 90}, {kMsgInstall2, 0}, {kMsgInstall3, 0},
                                                             {kMsgInstall3, 100}, {kMsgInstall4, 0},
                                                             {kMsgInstall4, -1}}))
      << seen;
  size_t driver_reports = 0;
  for (const Shown &s : g_shown) driver_reports += s.message == kMsgInstall2 && s.value > 0;
  if (driver_percentages) {
    EXPECT_GT(driver_reports, 0u) << "the driver installation's own percentages move the bar";
  }
}

// From the review page's Install over the real thread to the finish step.
void InstallFromTheReview(const fs::path &picture, bool driver_percentages) {
  SelectionPages &pages = TheSelectionPages();
  PageMang &m = ThePageMang();
  click_item(pages.install_set_bar.hwnd(), 1195);
  ASSERT_EQ(m.current_step, 2) << "the install review";
  RecordInstallingPage(picture);
  click_item(pages.install_bar.hwnd(), 1030);
  EXPECT_EQ(m.current_step, 3) << "the finish step";
  ExpectThePageFollowedTheThread(driver_percentages);
}

// The program folder for these runs, its texts and switches.
std::u16string Media() {
  const std::u16string media = wiztest::DemoMedia(PrinterLab::kObjectId);
  const std::u16string lang = media + u"\\Lang\\0409\\Lang.ini", setup = media + u"\\Setup.ini";
  const std::pair<const char16_t *, const char16_t *> texts[] = {
      {u"PMODEL", u"Model"},         {u"PLOCATION", u"Address"}, {u"PSTATUS", u"Status"},
      {u"PInstalled", u"Installed"}, {u"PUninstalled", u"New"},  {u"PAvailable", u"Yes"},
      {u"PUnavailable", u"No"},      {u"SuppProtoBasic", u"Basic"}, {u"SuppProtoIPP", u"IPP"},
      {u"SuppProtoIPPS", u"IPPS"},
  };
  for (const auto &[key, text] : texts) WritePrivateProfileStringW(u"UI.PrinterSelect", key, text, lang.c_str());
  WritePrivateProfileStringW(u"UI.Installing", u"Title", u"Installing", lang.c_str());
  WritePrivateProfileStringW(u"UI.Installing", u"PrnDrv", u"Printer driver", lang.c_str());
  WritePrivateProfileStringW(u"UI.Installing", u"PrnTools", u"Printer", lang.c_str());
  WritePrivateProfileStringW(u"UI.Installing", u"OthFiles", u"Other files", lang.c_str());
  WritePrivateProfileStringW(u"UI.UninstPrinterConfirm", u"MRmoveComplete", u"Removed.", lang.c_str());
  WritePrivateProfileStringW(u"UI.UninstPrinterConfirm", u"MNoPrtLeftWarning", u"No printer is left.", lang.c_str());
  WritePrivateProfileStringW(u"PrgMang", u"RegName", u"QV Printer Drivers", lang.c_str());
  WritePrivateProfileStringW(u"PrgMang", u"DispName", u"QV Printer Drivers", lang.c_str());
  WritePrivateProfileStringW(u"UI.Finish", u"NoChgDef", u"(Keep the former default)", lang.c_str());
  WritePrivateProfileStringW(u"UI.Finish", u"Title", u"Installation Complete", lang.c_str());
  WritePrivateProfileStringW(u"Version", u"SupportPrintProtocol", u"usb,raw,ipp,ipps", setup.c_str());
  WritePrivateProfileStringW(u"Version", u"GetCommunity", u"public", setup.c_str());
  // The uninstaller's copy goes to Program Files\VQ Drivers.
  WritePrivateProfileStringW(u"Dirs", u"InstallDir", u"VQ Drivers", setup.c_str());
  return media;
}

void StartProgram(const std::u16string &media) {
  wiztest::UseWindows10x64();
  wiztest::ResetApp(media);
  SetupMang::SetProgramLocation(media, u"Setup.exe");
  LTStartup();
  wiztest::AttachWholeWizard();
  DrvMang &engine = TheDrvMang();
  engine.AddPrinterEntry(nullptr);
  // A whole install or uninstall runs under one modal loop: more than the usual limit.
  qv::ui_test::set_time_limit(std::chrono::seconds(90));
  qv::ui_test::answer_message_box(IDOK);
}

// ---- in the lab ----

// The listener of the printer's raw port: every connection's bytes, the file renamed whole when it closes.
bool StartListener(NetnsLab &lab, const fs::path &received) {
  const fs::path script = qvtest::root() / "listener.py";
  std::ofstream(script) << "import os, socket, sys\n"
                           "s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)\n"
                           "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                           "s.bind(('0.0.0.0', 9100))\n"
                           "s.listen(4)\n"
                           "open(sys.argv[1] + '.ready', 'w').close()\n"
                           "n = 0\n"
                           "while True:\n"
                           "    c, _ = s.accept()\n"
                           "    part = sys.argv[1] + '.part'\n"
                           "    with open(part, 'wb') as f:\n"
                           "        while True:\n"
                           "            b = c.recv(65536)\n"
                           "            if not b:\n"
                           "                break\n"
                           "            f.write(b)\n"
                           "    c.close()\n"
                           "    os.rename(part, sys.argv[1] + '.' + str(n))\n"
                           "    n += 1\n";
  const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  if (!lab.start(lab.agent(0), python + " " + script.string() + " " + received.string(),
                 (qvtest::root() / "listener.log").string()))
    return false;
  for (int i = 0; i < 800; ++i) {
    if (fs::exists(received.string() + ".ready")) return true;
    Sleep(25);
  }
  return false;
}

// IPP and IPPS both on for the first printer; the second has no printer-MIB tables.
const std::string kIppBoth =
    "1.3.6.1.4.1.57013.1.1.2.1.5.7.8.1.1.11.1|2|1\n"
    "1.3.6.1.4.1.57013.1.1.2.1.5.7.14.1.1.1.2.1|2|1\n";

TEST(InstallInTheLab, FoundPrintersInstalledAndPrintedTo) {
  setuptest::SettlingWaits waits;
  PrinterLab printers;
  switch (printers.Start({kIppBoth})) {
    case PrinterLab::State::kRunning: break;
    case PrinterLab::State::kUnavailable: GTEST_SKIP() << printers.why();
    case PrinterLab::State::kBroken: FAIL() << printers.why();
  }
  NetnsLab &lab = printers.net();
  const fs::path received = qvtest::root() / "received.prn";
  ASSERT_TRUE(StartListener(lab, received)) << qvtest::read_file(qvtest::root() / "listener.log");
  const std::u16string media = Media();
  // The package's driver is installed already and a queue of it prints to the second printer.
  char inf[MAX_PATH] = {}, filter[MAX_PATH] = {};
  const std::string folder = "C:\\media\\Driver\\Drivers\\VS64";
  ASSERT_TRUE(LTGetInfFile((folder + "\\QVPCLXL.inf").c_str(), "Printer", inf, filter));
  DriverData *data = nullptr;
  ASSERT_EQ(LTInstallPrinterDriver(folder.c_str(), inf, filter[0] ? filter : nullptr,
                                   static_cast<LONG>(OsTypeToColumn(GetOsType())), 0, nullptr, &data, nullptr, 0),
            0);
  LTfreeDriverData(data);
  ASSERT_TRUE(PrinterLab::Serve(1, u"QV RXT410", u"Lab served")) << "the second printer is already served";
  StartProgram(media);
  const fs::path pictures = qvtest::binary_dir() / "setup_wizard_pictures";
  fs::create_directories(pictures);
  SelectionPages &pages = TheSelectionPages();
  PageMang &m = ThePageMang();
  std::vector<std::u16string> queues;
  {
    // The program runs in the searcher's namespace, with every thread it starts.
    NetnsLab::Inside inside(lab.manager());
    ASSERT_TRUE(inside.entered());
    const int ran = wiztest::RunWizard(u"Setup.exe", [&](HWND frame) {
      ASSERT_TRUE(wiztest::WalkToMenu());
      // The menu's Install: the first arrival at the selection step searches by itself.
      click_item(m.table[22].bar_page->hwnd(), IDC_BAR_NEXT);
      ASSERT_EQ(m.current_step, 1);
      qv::ui_test::run_pending();
      EXPECT_FALSE(SearchInProgress());
      HWND page = pages.select.hwnd(), bar = pages.select_bar.hwnd();
      HWND basic = GetDlgItem(page, 1009), ipp = GetDlgItem(page, 1017), ipps = GetDlgItem(page, 1018);
      // The new printers first (USB before network, then model and address), the served one last and
      // unchecked; Printer-2 answers over both families without a hardware address, so twice.
      const std::vector<std::u16string> want_basic = {
          u"[x] Printer-1|10.77.0.2|New|" + std::u16string(499, u'x') + u"|Room-0|Yes|Yes",
          u"[x] Printer-2|fd77::3|New|" + std::u16string(499, u'x') + u"|Room-1|No|No",
          u"[ ] Printer-2|10.77.0.3|Installed|" + std::u16string(499, u'x') + u"|Room-1|No|No",
      };
      EXPECT_EQ(Table(basic), want_basic) << Show(Table(basic));
      EXPECT_EQ(Table(ipp), (std::vector<std::u16string>{u"[x] Printer-1|http://10.77.0.2/ipp|New|" +
                                                         std::u16string(499, u'x') + u"|Room-0|Yes|Yes"}));
      EXPECT_EQ(Table(ipps), (std::vector<std::u16string>{u"[x] Printer-1|https://10.77.0.2/ipp|New|" +
                                                          std::u16string(499, u'x') + u"|Room-0|Yes|Yes"}));
      EXPECT_TRUE(qv::user::write_window_png(frame, pictures / "lab_select_printers.png"));

      // A sort by the address column keeps each row's entry; the checked rows are handed over as they are.
      ColumnClick(page, basic, 1);
      EXPECT_EQ(Cell(basic, 0, 1), u"10.77.0.2");
      EXPECT_EQ(Cell(basic, 2, 1), u"fd77::3");
      click_item(bar, 1025);
      ASSERT_EQ(m.current_step, 33) << "on to the driver settings";
      EXPECT_EQ(InstallList(), (std::vector<Chosen>{{kConnSnmp, u"10.77.0.2"}, {kConnSnmp, u"fd77::3"}}));
      m.OnPageCommand(1194);
      HWND box = GetDlgItem(page, 1187);
      for (const auto &[item, chosen] : {std::pair{1, Chosen{kConnHttp, u"http://10.77.0.2/ipp"}},
                                         std::pair{2, Chosen{kConnHttps, u"https://10.77.0.2/ipp"}}}) {
        ASSERT_TRUE(qv::ui_test::choose_combo_item(box, item));
        click_item(bar, 1025);
        EXPECT_EQ(InstallList(), (std::vector<Chosen>{chosen}));
        m.OnPageCommand(1194);
      }
      ASSERT_TRUE(qv::ui_test::choose_combo_item(box, 0));

      // The first printer alone is installed, over the real install thread.
      SetCheck(basic, RowOf(basic, u"fd77::3"), false);
      click_item(bar, 1025);
      EXPECT_EQ(InstallList(), (std::vector<Chosen>{{kConnSnmp, u"10.77.0.2"}}));
      InstallFromTheReview(pictures / "lab_installing.png", false);
      queues = InstalledQueues();
      ASSERT_EQ(queues.size(), 1u);
      // The install ended without an error box, and the finish page made the new queue the default.
      for (const auto &box : qv::ui_test::message_boxes())
        EXPECT_EQ(box.text.find(u"Error Occured"), std::u16string::npos) << qv::to_utf8(box.text);
      EXPECT_EQ(DefaultPrinter(), queues[0]);
      EXPECT_EQ(qv::ui_test::text(frame), u"Installation Complete");
      EXPECT_TRUE(qv::user::write_window_png(frame, pictures / "lab_finish.png"));
      click_item(TheFinishPages().finish_bar.hwnd(), 1033);
    });
    EXPECT_EQ(ran, 1);
  }
  ASSERT_EQ(queues.size(), 1u);
  EXPECT_EQ(PortOf(queues[0]), u"IP_10.77.0.2");

  // The sample page through the new queue, from the searcher's side of the lab, to the printer's port.
  std::string out;
  ASSERT_EQ(lab.run(lab.manager(),
                    "'" + std::string(QV_QVPRINT) + "' --root '" + qvtest::root().string() + "' --driver-folder '" +
                        qvtest::driver_dir().string() + "' --printer '" + qv::to_utf8(queues[0]) + "' --port '" +
                        (qvtest::source_dir() / "samples/sample.qvp").string() + "'",
                    &out),
            0)
      << out;
  const fs::path job = received.string() + ".0";
  for (int i = 0; i < 400 && !fs::exists(job); ++i) Sleep(25);
  ASSERT_TRUE(fs::exists(job)) << qvtest::read_file(qvtest::root() / "listener.log");
  const std::string bytes = qvtest::read_file(job);
  EXPECT_EQ(bytes.rfind("\x1b%-12345X", 0), 0u) << "a PJL job";
  out.clear();
  ASSERT_EQ(qvtest::run(std::string("'") + QV_PCLXLDUMP + "' '" + job.string() + "'", &out), 0)
      << out;
  EXPECT_NE(out.find("BeginPage"), std::string::npos) << out;
  EXPECT_NE(out.find("EndSession"), std::string::npos) << out;
}

// ---- an install taken back ----

// What the install may change and the uninstall must put back: the spooler's and the registry's tables, and
// the files below Program Files.
struct SystemState {
  qvtest::DbRows rows;
  std::set<std::string> files;
};
SystemState StateNow() {
  // The spooler and the registry lay out their tables on first use: the snapshot before an install sees them.
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  // The keys every Windows has, which stay when the last printer or uninstall entry goes.
  for (const auto &[root, path] : {std::pair{HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers"},
                                   std::pair{HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
                                   std::pair{HKEY_CURRENT_USER, u"Software"}}) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) == ERROR_SUCCESS) RegCloseKey(key);
  }
  SystemState s{qvtest::database_rows({"spl_", "reg_"}), {}};
  const fs::path program_files = wiztest::HostPath(getProgramFilesDir());
  if (fs::exists(program_files))
    for (const auto &f : fs::recursive_directory_iterator(program_files))
      s.files.insert(fs::relative(f.path(), program_files).string() + (f.is_directory() ? "/" : ""));
  return s;
}
std::string Difference(const SystemState &before, const SystemState &after) {
  std::string text = qvtest::database_difference(before.rows, after.rows);
  for (const std::string &f : after.files)
    if (!before.files.count(f)) text += "+file: " + f + "\n";
  for (const std::string &f : before.files)
    if (!after.files.count(f)) text += "-file: " + f + "\n";
  return text;
}

// The demo driver installed on the local port LPT1: through the selection page's manual entry.
std::vector<std::u16string> InstallOnLpt1() {
  std::vector<std::u16string> queues;
  SelectionPages &pages = TheSelectionPages();
  PageMang &m = ThePageMang();
  const int ran = wiztest::RunWizard(u"Setup.exe", [&](HWND frame) {
    ASSERT_TRUE(wiztest::WalkToMenu());
    m.OnPageCommand(IDC_BAR_NEXT);
    ASSERT_EQ(m.current_step, 1);
    click_item(pages.select.hwnd(), 1012);
    qv::ui_test::on_dialog(IDD_SRCH_MANU, [](HWND d) { click_item(d, 1063); });
    click_item(pages.select.hwnd(), 1014);
    click_item(pages.select_bar.hwnd(), 1025);
    ASSERT_EQ(InstallList(), (std::vector<Chosen>{{kConnPort, u"LPT1:"}}));
    InstallFromTheReview({}, true);
    EXPECT_EQ(qv::ui_test::text(frame), u"Installation Complete") << "the finish step's own title";
    EXPECT_TRUE(qv::user::write_window_png(frame, qvtest::binary_dir() / "setup_wizard_pictures" / "lpt1_finish.png"));
    queues = InstalledQueues();
    click_item(TheFinishPages().finish_bar.hwnd(), 1033);
  });
  EXPECT_EQ(ran, 1);
  return queues;
}

// The uninstall pages: the package's driver ticked, its printers confirmed, the real uninstall thread.
void UninstallTheDriver(const std::vector<std::u16string> &queues) {
  UninstallPages &pages = TheUninstallPages();
  PageMang &m = ThePageMang();
  ASSERT_EQ(m.current_step, 24);
  HWND list = GetDlgItem(pages.list.hwnd(), IDC_UINS_DRIVER_LIST);
  ASSERT_EQ(Rows(list), 1);
  EXPECT_EQ(Cell(list, 0, 0), u"QV RXT410");
  SetCheck(list, 0, true);
  click_item(pages.list_bar.hwnd(), IDC_UINS_DELETE);
  ASSERT_EQ(m.current_step, 25);
  HWND printers = GetDlgItem(pages.confirm.hwnd(), IDC_UINS_PRINTER_LIST);
  std::vector<std::u16string> listed;
  for (int r = 0; r < Rows(printers); ++r) listed.push_back(Cell(printers, r, 0));
  EXPECT_EQ(listed, queues);
  qv::ui_test::answer_message_box(IDOK);
  RecordInstallingPage({}, IDD_UNINSTALLING);
  click_item(pages.confirm_bar.hwnd(), IDC_UINS_OK);
  // The printer stage by each printer's share from 20, the spooler's restart at 0, 5 and 15, then the driver
  // stage; the bar at each value, and the thread's end: done.
  std::vector<std::pair<int, long long>> reports;
  for (const Shown &s : g_shown) {
    reports.emplace_back(s.message, s.value);
    EXPECT_EQ(s.position, s.value) << s.message;
  }
  EXPECT_EQ(reports, (std::vector<std::pair<int, long long>>{{kMsgInstall1, 60},
                                                             {kMsgInstall1, 100},
                                                             {kMsgInstall1, 0},
                                                             {kMsgInstall1, 5},
                                                             {kMsgInstall1, 15},
                                                             {kMsgInstall2, 0},
                                                             {kMsgInstall2, 0},
                                                             {kMsgInstall2, 100}}));
  EXPECT_EQ(g_end, 0);
}

TEST(UninstallAfterInstall, LeavesTheSystemAsItWas) {
  setuptest::SettlingWaits waits;
  struct Case {
    const char *what;
    const char16_t *command_line;
    int exit_code;
  };
  const Case cases[] = {
      {"from the setup menu", u"Setup.exe", 0},
      {"started by the uninstaller", u"Setup.exe /UnInst /UinsExec", 16},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    wiztest::FreshCaseRoot(std::string("uninstall-") + (c.exit_code ? "uinsexec" : "menu"));
    const std::u16string media = Media();
    StartProgram(media);
    const SystemState before = StateNow();
    std::vector<std::u16string> queues = InstallOnLpt1();
    ASSERT_EQ(queues.size(), 1u);
    EXPECT_EQ(PortOf(queues[0]), u"LPT1:");
    EXPECT_EQ(DefaultPrinter(), queues[0]);
    // A second queue of the driver, made outside the wizard: the uninstall takes both.
    std::u16string second = queues[0] + u" (COM1)", com1 = u"COM1:", driver = u"QV RXT410", processor = u"WinPrint";
    PRINTER_INFO_2W info{};
    info.pPrinterName = second.data();
    info.pPortName = com1.data();
    info.pDriverName = driver.data();
    info.pPrintProcessor = processor.data();
    HANDLE made = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(made, nullptr) << GetLastError();
    ClosePrinter(made);
    queues.push_back(second);
    EXPECT_FALSE(Difference(before, StateNow()).empty()) << "the install changed the system";

    StartProgram(media);
    const int ran = wiztest::RunWizard(c.command_line, [&](HWND) {
      PageMang &m = ThePageMang();
      if (m.current_step != 24) {
        ASSERT_TRUE(wiztest::WalkToMenu());
        click_item(TheMenuPage().hwnd(), IDC_MENU_UNINSTALL);
        click_item(m.table[22].bar_page->hwnd(), IDC_BAR_NEXT);
      }
      UninstallTheDriver(queues);
    });
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(TheApp().exit_code, c.exit_code);
    // The last printer went with the driver, and the uninstall ended without a reboot.
    EXPECT_EQ(wiztest::BoxTexts(), (std::vector<std::u16string>{u"No printer is left.", u"Removed."}));
    // What stays by design: the spooler keeps the language monitor the driver brought, and the vendor's key in
    // the user's settings outlives the driver's own key below it, which the description file takes away.
    std::string left = Difference(before, StateNow());
    for (const std::string stays : {"+spl_monitors: 'QV Language Monitor'|", "|'VELDRA QUORSEN'|'VELDRA QUORSEN'|"}) {
      const size_t at = left.find(stays);
      ASSERT_NE(at, std::string::npos) << stays << "\n" << left;
      const size_t begin = left.rfind('\n', at), end = left.find('\n', at);
      left.erase(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1) + 1);
    }
    EXPECT_EQ(left, "");
    for (int i = 0; i < kUnfSlots; ++i) {
      GetUnfSlot(i)->ReleasePrinters();
      GetUnfSlot(i)->ReleaseInstalled();
      GetUnfSlot(i)->loaded = GetUnfSlot(i)->remove = 0;
    }
    UnfSlotCount() = 0;
    wiztest::BackToTestRoot();
  }
}

}  // namespace flowtest
