// Whole installs through the wizard with the real engine threads over the demo driver. In the discovery lab
// (two snmpsim printers in network namespaces, one already served by a queue) the search lists both agents,
// Next hands over the checked rows, the installing page follows the install thread and the new queue becomes
// the default; qvprint then prints the sample page through it to a listener on the printer's port 9100, and
// pclxldump reads what arrived; the uninstall from the setup menu then takes the driver with its queues. In
// the lab too, a newer driver from a loopback HTTP site: the search's market code names the downloaded
// driver, the signed package installs and the uninstall takes it back. On a local port: an install taken back
// by the uninstall, from the setup menu and as the uninstaller starts the program. Each uninstall leaves the
// spooler, the registry and the system drive (driver store, spooler and INF folders, Program Files, the
// certificate stores, the user's folders) as they were before the install, but for the leftovers each test
// lists with their reasons.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../../support/peers/http_peer.h"
#include "../snmp/printer_lab.h"
#include "commctrl.h"
#include "db_snapshot.h"
#include "demo_wizard.h"
#include "engine/drv_mang.h"
#include "engine/printer_entry.h"
#include "engine/search_threads.h"
#include "engine/setup_mang.h"
#include "engine/shell_utils.h"
#include "engine/unf_lang_cache.h"
#include "engine/unf_mang.h"
#include "list_view_rows.h"
#include "qv/text.h"
#include "qv/window_capture.h"
#include "setuplib/lt_add_printer.h"
#include "setuplib/lt_state.h"
#include "win/shlobj.h"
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

// What the install review lists: each row's content (the printers, the driver language, the components).
std::vector<std::u16string> ReviewSummary() {
  HWND list = GetDlgItem(TheSelectionPages().install.hwnd(), 1014);
  std::vector<std::u16string> out;
  for (int r = 0; r < Rows(list); ++r) out.push_back(Cell(list, r, 1));
  return out;
}

// From the review page's Install over the real thread to the finish step; `summary`, when given, gets what the
// review listed, and `review_picture`, when given, the review's frame.
void InstallFromTheReview(const fs::path &picture, bool driver_percentages,
                          std::vector<std::u16string> *summary = nullptr, const fs::path &review_picture = {}) {
  SelectionPages &pages = TheSelectionPages();
  PageMang &m = ThePageMang();
  click_item(pages.install_set_bar.hwnd(), 1195);
  ASSERT_EQ(m.current_step, 2) << "the install review";
  if (summary) *summary = ReviewSummary();
  if (!review_picture.empty()) {
    qv::ui_test::run_pending();
    EXPECT_TRUE(qv::user::write_window_png(GetAncestor(pages.install.hwnd(), GA_ROOT), review_picture));
  }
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
  WritePrivateProfileStringW(u"UI.Install", u"Item", u"Item", lang.c_str());
  WritePrivateProfileStringW(u"UI.Install", u"Content", u"Content", lang.c_str());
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
  // A printer with PCL font 101 is of market 0001, whose English driver has a name of its own.
  WritePrivateProfileStringW(u"Dest", u"DestCodes", u"0001", setup.c_str());
  WritePrivateProfileStringW(u"Dest", u"DestCond.0001", u"PCL", setup.c_str());
  WritePrivateProfileStringW(u"Dest", u"SupportPCLFont.0001", u"101", setup.c_str());
  const std::u16string driver_ini = media + u"\\Driver\\Driver.ini";
  WritePrivateProfileStringW(u"Common", u"DriverCodes", u"0409,0409-0001", driver_ini.c_str());
  WritePrivateProfileStringW(u"Comp.1.ALL.0409-0001", u"Name", u"PCL XL driver (market 1)", driver_ini.c_str());
  WritePrivateProfileStringW(u"DriverCodeNames", u"0409", u"English", driver_ini.c_str());
  WritePrivateProfileStringW(u"DriverCodeNames", u"0409-0001", u"English (market 1)", driver_ini.c_str());
  return media;
}

// The driver list's slots as a new process has them: none.
void ForgetTheDriverList() {
  for (int i = 0; i < kUnfSlots; ++i) {
    GetUnfSlot(i)->ReleasePrinters();
    GetUnfSlot(i)->ReleaseInstalled();
    GetUnfSlot(i)->loaded = GetUnfSlot(i)->remove = 0;
  }
  UnfSlotCount() = 0;
}

void StartProgram(const std::u16string &media) {
  wiztest::UseWindows10x64();
  wiztest::ResetApp(media);
  // What a new process has not yet found: the market, the installed drivers and their languages, a newer
  // driver.
  TheSetupMang().dest_code = 0;
  ResetDestCheck();
  ResetDriverLangCache();
  InitUnfLangCache();
  ForgetTheDriverList();
  TheNewerDriverFlag() = false;
  UnfTableSelector() = 0;
  TheDrvMang().downloaded_current = 0;
  SetupMang::SetProgramLocation(media, u"Setup.exe");
  LTStartup();
  wiztest::AttachWholeWizard();
  DrvMang &engine = TheDrvMang();
  engine.AddPrinterEntry(nullptr);
  // A whole install or uninstall runs under one modal loop: more than the usual limit.
  qv::ui_test::set_time_limit(std::chrono::seconds(90));
  qv::ui_test::answer_message_box(IDOK);
}

// ---- what an install changes ----

// What the install may change and the uninstall must put back: the spooler's tables, every key and value of
// the registry, and every file and folder of the system drive but the program folder the test lays out (the
// driver store, the spooler's driver folders, the INF folder, Program Files, the certificate stores, the
// user's folders).
struct SystemState {
  qvtest::DbRows rows;
  std::set<std::string> registry, files;
};
// A key's values and sub-keys as lines "path\name=type:data" and "path\sub\", below `path`.
void ReadRegistry(HKEY key, const std::string &path, std::set<std::string> &out) {
  out.insert(path + "\\");
  for (DWORD i = 0;; ++i) {
    WCHAR name[512];
    BYTE data[4096];
    DWORD name_size = 512, data_size = sizeof data, type = 0;
    if (RegEnumValueW(key, i, name, &name_size, nullptr, &type, data, &data_size) != ERROR_SUCCESS) break;
    std::string line = path + "\\" + qv::to_utf8(std::u16string(name, name_size)) + "=" + std::to_string(type) + ":";
    for (DWORD k = 0; k < data_size; ++k) {
      static const char digits[] = "0123456789ABCDEF";
      line += digits[data[k] >> 4];
      line += digits[data[k] & 15];
    }
    out.insert(line);
  }
  for (DWORD i = 0;; ++i) {
    WCHAR name[512];
    DWORD name_size = 512;
    if (RegEnumKeyExW(key, i, name, &name_size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY sub = nullptr;
    const std::u16string sub_name(name, name_size);
    if (RegOpenKeyExW(key, sub_name.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    ReadRegistry(sub, path + "\\" + qv::to_utf8(sub_name), out);
    RegCloseKey(sub);
  }
}
SystemState StateNow() {
  // The spooler and the registry lay out their tables on first use: the snapshot before an install sees them.
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  // The keys every Windows has, which stay when the last printer, port or uninstall entry goes.
  for (const auto &[root, path] :
       {std::pair{HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers"},
        std::pair{HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports"},
        std::pair{HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
        std::pair{HKEY_CURRENT_USER, u"Software"}}) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) == ERROR_SUCCESS) RegCloseKey(key);
  }
  // The folders every Windows has from its installation, which the platform makes on first use.
  WCHAR known[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, known);
  GetTempPathW(MAX_PATH, known);
  fs::create_directories(wiztest::HostPath(known));
  for (const char16_t *folder : {u"C:\\Windows\\Inf", u"C:\\Windows\\System32\\DriverStore\\FileRepository",
                                 u"C:\\Windows\\System32\\spool\\PRINTERS",
                                 u"C:\\Windows\\System32\\spool\\drivers\\x64\\3",
                                 u"C:\\Windows\\System32\\spool\\drivers\\color",
                                 u"C:\\Windows\\System32\\spool\\prtprocs\\x64"})
    fs::create_directories(wiztest::HostPath(folder));
  SystemState s{qvtest::database_rows({"spl_"}), {}, {}};
  // HKEY_USERS holds the same user's keys again.
  for (const auto &[root, name] : {std::pair{HKEY_LOCAL_MACHINE, "HKLM"}, std::pair{HKEY_CURRENT_USER, "HKCU"}})
    ReadRegistry(root, name, s.registry);
  const fs::path drive = wiztest::HostPath(u"C:\\"), media = wiztest::HostPath(u"C:\\media");
  for (auto f = fs::recursive_directory_iterator(drive); f != fs::recursive_directory_iterator(); ++f) {
    if (f->path() == media) {
      f.disable_recursion_pending();
      continue;
    }
    s.files.insert(fs::relative(f->path(), drive).string() + (f->is_directory() ? "/" : ""));
  }
  return s;
}
std::string Difference(const SystemState &before, const SystemState &after) {
  std::string text = qvtest::database_difference(before.rows, after.rows);
  for (const auto &[what, was, is] : {std::tuple{"reg", &before.registry, &after.registry},
                                      std::tuple{"file", &before.files, &after.files}}) {
    for (const std::string &f : *is)
      if (!was->count(f)) text += std::string("+") + what + ": " + f + "\n";
    for (const std::string &f : *was)
      if (!is->count(f)) text += std::string("-") + what + ": " + f + "\n";
  }
  return text;
}

// What stays after an uninstall by design: the lines of the difference that hold `text`, and why they stay.
struct Leftover {
  std::string text;
  const char *reason;
};
// The difference's lines that no leftover explains, and each leftover that explained none (an intended
// leftover that is not there is as wrong as one that is not intended).
std::string Unexplained(const std::string &difference, const std::vector<Leftover> &leftovers) {
  std::string out;
  std::vector<bool> used(leftovers.size());
  size_t at = 0;
  while (at < difference.size()) {
    const size_t end = std::min(difference.find('\n', at), difference.size());
    const std::string line = difference.substr(at, end - at);
    bool explained = false;
    for (size_t i = 0; i < leftovers.size(); ++i)
      if (line.find(leftovers[i].text) != std::string::npos) explained = used[i] = true;
    if (!explained) out += line + "\n";
    at = end + 1;
  }
  for (size_t i = 0; i < leftovers.size(); ++i)
    if (!used[i]) out += "missing: " + leftovers[i].text + " (" + leftovers[i].reason + ")\n";
  return out;
}

// What every uninstall of the demo driver leaves: the spooler keeps the language monitor the driver brought,
// and the vendor's key in the user's settings outlives the driver's own key below it, which the description
// file takes away.
const std::vector<Leftover> kDriverLeftovers = {
    {"+spl_monitors: 'QV Language Monitor'|", "the spooler keeps a monitor a driver brought"},
    {"+reg: HKCU\\Software\\VELDRA QUORSEN\\", "the vendor's key outlives the driver's key below it"},
};
// A network port an install made stays while the setup configuration does not allow deleting ports
// (EnableDeletePort is not 1): the spooler's port and its key under the standard TCP/IP monitor.
std::vector<Leftover> PortLeftovers(const std::string &port) {
  return {{"+spl_ports: '" + port + "'", "ports stay while EnableDeletePort is not 1"},
          {"\\Standard TCP/IP Port\\Ports\\" + port + "\\", "the port's key under its monitor stays with the port"}};
}
std::vector<Leftover> Join(std::vector<Leftover> a, const std::vector<Leftover> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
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
  std::vector<std::pair<int, long long>> reports, want;
  for (const Shown &s : g_shown) {
    reports.emplace_back(s.message, s.value);
    EXPECT_EQ(s.position, s.value) << s.message;
  }
  for (size_t done = 1; done <= queues.size(); ++done)
    want.emplace_back(kMsgInstall1, static_cast<long long>(done * 80 / queues.size() + 20));
  for (const auto &report : std::vector<std::pair<int, long long>>{
           {kMsgInstall1, 0}, {kMsgInstall1, 5}, {kMsgInstall1, 15}, {kMsgInstall2, 0}, {kMsgInstall2, 0}, {kMsgInstall2, 100}})
    want.push_back(report);
  EXPECT_EQ(reports, want);
  EXPECT_EQ(g_end, 0);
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

// Both printers have PCL font 101 (market 0001); IPP and IPPS both on for the first printer, the second has no
// printer-MIB tables.
const std::string kPclFont101 = "1.3.6.1.4.1.57013.1.1.1.1.6.6.1.1.3.1.1|2|101\n";
const std::string kIppBoth =
    "1.3.6.1.4.1.57013.1.1.2.1.5.7.8.1.1.11.1|2|1\n"
    "1.3.6.1.4.1.57013.1.1.2.1.5.7.14.1.1.1.2.1|2|1\n";

// Whether the install review lists that row.
bool Lists(const std::vector<std::u16string> &summary, const std::u16string &text) {
  return std::find(summary.begin(), summary.end(), text) != summary.end();
}

// The lab's two printers, up before each test.
class InstallInTheLab : public testing::Test {
 protected:
  void SetUp() override {
    fs::current_path(qvtest::root());  // an earlier test's program folder may be gone
    switch (printers_.Start({kPclFont101 + kIppBoth, kPclFont101})) {
      case PrinterLab::State::kRunning: break;
      case PrinterLab::State::kUnavailable: GTEST_SKIP() << printers_.why();
      case PrinterLab::State::kBroken: FAIL() << printers_.why();
    }
  }
  setuptest::SettlingWaits waits_;
  PrinterLab printers_;
};

TEST_F(InstallInTheLab, FoundPrintersInstalledAndPrintedTo) {
  NetnsLab &lab = printers_.net();
  const fs::path received = qvtest::root() / "received.prn";
  ASSERT_TRUE(StartListener(lab, received)) << qvtest::read_file(qvtest::root() / "listener.log");
  const std::u16string media = Media();
  // The system before anything of the package was on it.
  wiztest::UseWindows10x64();
  const SystemState before = StateNow();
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
      std::vector<std::u16string> summary;
      InstallFromTheReview(pictures / "lab_installing.png", false, &summary);
      // The printers are of market 0001, but the driver installed already keeps the code it was installed for.
      EXPECT_TRUE(Lists(summary, u"English")) << Show(summary);
      EXPECT_TRUE(Lists(summary, u"PCL XL driver")) << Show(summary);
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

  // The uninstall from the setup menu takes the driver with both of its queues, the one made before the run
  // included: the system is as it was before the driver came, but for what stays by design.
  StartProgram(media);
  const int ran = wiztest::RunWizard(u"Setup.exe", [&](HWND) {
    ASSERT_TRUE(wiztest::WalkToMenu());
    click_item(TheMenuPage().hwnd(), IDC_MENU_UNINSTALL);
    click_item(ThePageMang().table[22].bar_page->hwnd(), IDC_BAR_NEXT);
    UninstallTheDriver({u"Lab served", queues[0]});
  });
  EXPECT_EQ(ran, 1);
  const std::string left = Difference(before, StateNow());
  // The test's own: the port of the queue it made before the run, and what its print tool added to the driver.
  const std::vector<Leftover> printed = {
      {"+file: Windows/System32/spool/drivers/x64/3/QVEASY", "the print tool installed the driver again from the "
                                                              "build's folder with the model's Easy Set presets"},
      {"+file: Windows/System32/spool/drivers/x64/3/QVPDRJ1K.KEY", "and with the key file, both beyond what the "
                                                                  "package's description file lists"},
  };
  EXPECT_EQ(Unexplained(left, Join(Join(Join(kDriverLeftovers, PortLeftovers("IP_10.77.0.2")),
                                        PortLeftovers("IP_10.77.0.3")),
                                   printed)),
            "")
      << left;
}

// ---- a newer driver from the site ----

// The media's description file of the driver, newer by its date and version: the site's package brings it.
std::string NewerDescription(const std::u16string &media) {
  std::string unf = qvtest::read_file(wiztest::HostPath(media + u"\\Driver\\Drivers\\VS64\\QVRXT410.unf"));
  const std::string media_version = "DriverVer=11/20/2026,1.0.0";
  const size_t at = unf.find(media_version);
  if (at != std::string::npos) unf.replace(at, media_version.size(), "DriverVer=01/05/2027,1.1.0");
  return unf;
}

// The site's newer Driver.ini: the media's driver, newer, its package at `package`, with a name of its own for
// market 0001.
std::string SiteDriverIni(const std::u16string &package) {
  return "[Common]\r\nPrinterName=QV Page Printer\r\nDriverDate=20270105-1\r\nComponentNum=1\r\nCompDefault=1\r\n"
         "DriverCodes=0409,0409-0001\r\nSearchUSBID=0FE1,0123\r\nSearchSNMPID=" +
         std::string(PrinterLab::kObjectId) +
         "\r\n[Comp.1]\r\nName=PCL XL driver (web)\r\nType=inf\r\nDriverName=QV RXT410\r\nInfPath=Drivers\\VS64\r\n"
         "SrcDir=Drivers\\VS64\r\nUninstInfo=QVRXT410.unf\r\nCompDate=20270105-1\r\nCompVer=1.1.0\r\nCompURL=" +
         qv::to_utf8(package) +
         "\r\nDriverIFPath=QVPDRJ1U.DLL\r\n[Comp.1.ALL.0409-0001]\r\nName=PCL XL driver (web, market 1)\r\n"
         "[DriverCodeNames]\r\n0409=English\r\n0409-0001=English (market 1)\r\n";
}

// The menu's newer-driver button fetches the site's Driver.ini from a loopback HTTP server in the program's
// namespace; the search then finds the printers of market 0001, whose name for the downloaded driver the
// review shows; Install fetches the signed package, whose driver is newer than the media's, and installs it on
// the printer's address. The uninstall leaves the system as it was before, but for what stays by design, the
// publisher's certificate the update trusted among it.
TEST_F(InstallInTheLab, ANewerDriverFromTheSiteInstalledThenUninstalled) {
  NetnsLab &lab = printers_.net();
  const std::u16string media = Media();
  // The package: the newer description file over the media's driver files, signed by the media's publisher.
  const fs::path site = qvtest::root() / "site", content = qvtest::root() / "package-content";
  fs::create_directories(content / "Drivers" / "VS64");
  std::ofstream(content / "Drivers" / "VS64" / "QVRXT410.unf", std::ios::binary) << NewerDescription(media);
  std::string out;
  ASSERT_EQ(qvtest::run("sh " + (qvtest::source_dir() / "tests/setup/engine/make_packages.sh").string() + " " +
                            site.string() + " " + content.string(),
                        &out),
            0)
      << out;
  // The machine trusts the test authority; the media name their publisher.
  const fs::path roots = wiztest::HostPath(u"C:\\Windows\\System32\\CertStore\\Root");
  fs::create_directories(roots);
  fs::copy_file(site / "Root.cer", roots / "test.cer", fs::copy_options::overwrite_existing);
  fs::copy_file(site / "Publisher.cer", wiztest::HostPath(media + u"\\Driver\\Publisher.cer"),
                fs::copy_options::overwrite_existing);
  wiztest::UseWindows10x64();
  const SystemState before = StateNow();

  StartProgram(media);
  SelectionPages &pages = TheSelectionPages();
  PageMang &m = ThePageMang();
  std::vector<std::u16string> queues, summary;
  std::string fetched;
  {
    NetnsLab::Inside inside(lab.manager());
    ASSERT_TRUE(inside.entered());
    // The site on the loopback of the program's namespace; the media's Driver.ini names its newer one.
    peers::HttpPeer http(false, site.string());
    ASSERT_NE(http.port(), 0);
    std::ofstream(site / "Driver.ini", std::ios::binary) << SiteDriverIni(http.url("/files/publisher.cab"));
    WritePrivateProfileStringW(u"Common", u"URL", http.url("/files/Driver.ini").c_str(),
                               (media + u"\\Driver\\Driver.ini").c_str());
    qv::ui_test::answer_message_box_containing(u"exists", IDYES);
    const int ran = wiztest::RunWizard(u"Setup.exe", [&](HWND) {
      ASSERT_TRUE(wiztest::WalkToMenu());
      click_item(TheMenuPage().hwnd(), IDC_MENU_LATEST);
      ASSERT_TRUE(TheNewerDriverFlag()) << "the newer Driver.ini was taken";
      click_item(m.table[22].bar_page->hwnd(), IDC_BAR_NEXT);
      ASSERT_EQ(m.current_step, 1);
      qv::ui_test::run_pending();
      EXPECT_FALSE(SearchInProgress());
      HWND basic = GetDlgItem(pages.select.hwnd(), 1009);
      for (int r = 0; r < Rows(basic); ++r) SetCheck(basic, r, Cell(basic, r, 1) == u"10.77.0.2");
      click_item(pages.select_bar.hwnd(), 1025);
      ASSERT_EQ(m.current_step, 33) << "on to the driver settings";
      EXPECT_EQ(InstallList(), (std::vector<Chosen>{{kConnSnmp, u"10.77.0.2"}}));
      const fs::path pictures = qvtest::binary_dir() / "setup_wizard_pictures";
      fs::create_directories(pictures);
      InstallFromTheReview(pictures / "lab_update_installing.png", false, &summary, pictures / "lab_update_review.png");
      queues = InstalledQueues();
      for (const auto &box : qv::ui_test::message_boxes())
        EXPECT_EQ(box.text.find(u"Error Occured"), std::u16string::npos) << qv::to_utf8(box.text);
      click_item(TheFinishPages().finish_bar.hwnd(), 1033);
    });
    EXPECT_EQ(ran, 1);
    fetched = http.log();
  }
  EXPECT_TRUE(Lists(summary, u"English (market 1)")) << Show(summary);
  EXPECT_TRUE(Lists(summary, u"PCL XL driver (web, market 1)")) << Show(summary);
  EXPECT_NE(fetched.find("/files/Driver.ini"), std::string::npos) << fetched;
  EXPECT_NE(fetched.find("/files/publisher.cab"), std::string::npos) << fetched;
  ASSERT_EQ(queues.size(), 1u);
  EXPECT_EQ(PortOf(queues[0]), u"IP_10.77.0.2");
  // The package's driver is the one installed: its description file in the driver's folder.
  WCHAR driver_dir[MAX_PATH] = {};
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(driver_dir), sizeof driver_dir,
                                         &needed));
  EXPECT_NE(qvtest::read_file(wiztest::HostPath(std::u16string(driver_dir) + u"\\3\\QVRXT410.unf"))
                .find("DriverVer=01/05/2027,1.1.0"),
            std::string::npos);

  StartProgram(media);
  const int ran = wiztest::RunWizard(u"Setup.exe", [&](HWND) {
    ASSERT_TRUE(wiztest::WalkToMenu());
    click_item(TheMenuPage().hwnd(), IDC_MENU_UNINSTALL);
    click_item(m.table[22].bar_page->hwnd(), IDC_BAR_NEXT);
    UninstallTheDriver(queues);
  });
  EXPECT_EQ(ran, 1);
  const std::string left = Difference(before, StateNow());
  const std::vector<Leftover> trusted = {
      {"+file: Windows/System32/CertStore/TrustedPublisher/",
       "the publisher the update trusted stays trusted: its certificate is not the package's to take"},
  };
  EXPECT_EQ(Unexplained(left, Join(Join(kDriverLeftovers, PortLeftovers("IP_10.77.0.2")), trusted)), "") << left;
}

// ---- an install taken back ----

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
    const std::string left = Difference(before, StateNow());
    EXPECT_EQ(Unexplained(left, kDriverLeftovers), "") << left;
    ForgetTheDriverList();
    wiztest::BackToTestRoot();
  }
}

}  // namespace flowtest
