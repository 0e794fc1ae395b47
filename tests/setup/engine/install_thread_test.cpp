// The install thread over the media fixture's demo driver, reporting to a page window on a thread of its own
// that records the registered messages: a network entry and one on an existing port, the queues, the tools with "%L" and "%W",
// and failing components that leave the spooler and the registry as they found them; plus the command-line placeholders and the settings library's path rule.
#include "engine/install_thread.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <mutex>
#include <thread>
#include <vector>

#include "../../platform/spooler/spooler_fixture.h"
#include "db_snapshot.h"
#include "../setuplib/demo_media.h"
#include "../setuplib/os_version.h"
#include "engine/drv_mang.h"
#include "engine/os_type.h"
#include "qv/paths.h"
#include "qv/text.h"
#include "setuplib/lt_add_port.h"
#include "setuplib/lt_state.h"
#include "../settling_waits.h"
#include "page_window.h"
#include "usb_fixture.h"

namespace {

using enginetest::PageWindow;
using enginetest::Recorded;

// The port a queue prints to; empty when it cannot be read.
std::u16string PortOf(const std::u16string &queue) {
  // The first GetPrinterW just asks for the size; when the queue cannot be read, needed stays 0
  // and the result is empty. pPortName points into buffer, so the name is copied out before the
  // buffer goes.
  HANDLE h = spltest::open(queue);
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  std::u16string port;
  if (needed && GetPrinterW(h, 2, buffer.data(), needed, &needed))
    port = reinterpret_cast<PRINTER_INFO_2W *>(buffer.data())->pPortName;
  ClosePrinter(h);
  return port;
}

class InstallThread : public ::testing::Test {
 protected:
  // The version is set before the cached system type is dropped, so the next reading finds 10.0.
  // The one component carries a queue name and a suffix for named devices, and the single driver
  // code 0x0409 is what a tool later gets for %L.
  void SetUp() override {
    SetWindowsVersion(10, 0);
    ResetOsTypeCache();
    LTStartup();
    LayDemoMedia();
    ComponentSet &set = manager_.media_set;
    set.name = u"QV Page Printer";
    set.driver_codes[0] = 0x0409;
    set.driver_code_count = 1;
    auto c = std::make_unique<DRVINI_COMP_INF>();
    c->valid = 1;
    c->selected = 1;
    c->inf_path = u"C:\\media\\VS64\\QVPCLXL.inf";
    c->source_dir = u"C:\\media\\VS64";
    c->driver_name = u"QV RXT410";
    c->printer_add_name = u"QV RXT410";
    c->printer_add_suffix_name = u" (net)";
    set.components[0] = std::move(c);
    set.component_count = 1;
  }
  // Tests here move to other versions, so both cached system types are dropped for whatever runs
  // next.
  void TearDown() override {
    ResetOsTypeCache();
    ResetOsTypeCacheA();
  }
  // Builds a list of one valid, selected tool. tools_ owns it until a run starts; release then
  // hands it to manager_, and a later run in the same test gets a null list unless AddTool is
  // called again.
  void AddTool(const std::string &command_line) {
    tools_ = std::make_unique<ComponentSet>();
    auto t = std::make_unique<DRVINI_COMP_TOOL>();
    t->valid = 1;
    t->kind = 1;
    t->selected = 1;
    t->command_line = qv::to_utf16(command_line);
    tools_->components[0] = std::move(t);
    tools_->component_count = 1;
  }
  void Run(PageWindow &page) {
    manager_.tool_list = tools_.release();
    ASSERT_EQ(manager_.StartInstallThread(page.hwnd()), 1);
  }
  // One install run to its end: the steps the page saw.
  std::vector<Recorded> RunSteps() {
    PageWindow page;
    manager_.tool_list = tools_.release();
    EXPECT_EQ(manager_.StartInstallThread(page.hwnd()), 1);
    // The page lives on its own thread, so waiting here does not hold up its messages. Its record
    // is read after the install thread has ended and before page goes out of scope.
    WaitForSingleObject(manager_.install_thread, INFINITE);
    return page.steps();
  }
  // The list holds only a network entry of that address.
  void OnlyNetworkEntry(const char16_t *address) {
    PrinterEntry net;
    net.connection_type = kConnAddress;
    net.address = DupText(address);
    // A null entry empties the list, so the new entry becomes items[0], where the tests look for
    // it.
    manager_.AddPrinterEntry(nullptr);
    manager_.AddPrinterEntry(&net);
  }
  setuptest::SettlingWaits waits_;
  DrvMang manager_;
  std::unique_ptr<ComponentSet> tools_;
};

TEST_F(InstallThread, NetworkAndPortEntriesWithTools) {
  // The tool records its arguments.
  std::filesystem::create_directories(*qv::host_path(u"C:\\tools"));
  std::string log = *qv::host_path(u"C:\\tools\\argv.txt");
  std::string tool = *qv::host_path(u"C:\\tools\\DriverCall.exe");
  std::ofstream(tool) << "#!/bin/sh\necho \"$@\" > '" << log << "'\n";
  chmod(tool.c_str(), 0755);
  // %%L is no escape: the second percent sign and the L are still replaced, so the tool receives
  // %0409.
  AddTool("C:\\tools\\DriverCall.exe /lang:%L /wnd:%W %%L");

  PrinterEntry net, usb;
  net.connection_type = kConnAddress;
  net.address = DupText(u"10.0.0.5");
  net.device_name = DupText(u"rxt-lab");
  // The address in network byte order as a little-endian machine reads it: 10 is the lowest byte,
  // 5 the highest.
  net.ipv4 = 0x0500000A;
  // A USB port exists only while its device is connected; the local port stands in for a second entry.
  usb.connection_type = kConnPort;
  usb.address = DupText(u"LPT1:");
  ASSERT_EQ(manager_.AddPrinterEntry(&net), 1);
  ASSERT_EQ(manager_.AddPrinterEntry(&usb), 1);
  HWND control;
  std::vector<Recorded> steps;
  {
    PageWindow page;
    control = page.control();
    Run(page);
    WaitForSingleObject(manager_.install_thread, INFINITE);
    steps = page.steps();
    EXPECT_GT(page.messages().size(), steps.size()) << "the driver installation reports its own progress";
  }
  // The steps for two entries: monitor, driver, queues, tools and the end. The queue step reports
  // its share done, 50 after the first of two and 100 after the second. The -1 of kMsgInstall4
  // also stands in runs that succeed; the outcome is the value of kMsgInstallF, 0 here and 2 when
  // a component failed.
  std::vector<std::pair<int, long long>> want = {{kMsgInstall1, 90}, {kMsgInstall2, 0}, {kMsgInstall3, 0},
                                                 {kMsgInstall3, 50}, {kMsgInstall3, 100}, {kMsgInstall4, 0},
                                                 {kMsgInstall4, -1}, {kMsgInstallF, 0}};
  std::string seen;
  for (const auto &r : steps) seen += std::to_string(r.message) + ":" + std::to_string(r.value) + " ";
  ASSERT_EQ(steps.size(), want.size()) << seen;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(steps[i].message, want[i].first) << i;
    EXPECT_EQ(steps[i].value, want[i].second) << i;
  }
  EXPECT_EQ(manager_.install_window, nullptr);

  const PrinterEntry &n = *manager_.printers.items[0];
  const PrinterEntry &u = *manager_.printers.items[1];
  ASSERT_EQ(n.driver_count, 1);
  EXPECT_TRUE(n.queue_created[0]);
  EXPECT_EQ(std::u16string(n.queue_names[0]), u"QV RXT410 (net)") << "a named device gets the suffix";
  EXPECT_TRUE(u.queue_created[0]);
  EXPECT_EQ(std::u16string(u.queue_names[0]), u"QV RXT410");
  EXPECT_EQ(PortOf(u"QV RXT410 (net)"), u"IP_10.0.0.5");

  std::ifstream args(log);
  std::string line;
  std::getline(args, line);
  char handle[16];
  // %W becomes eight lower-case hex digits of the handle's low 32 bits, so the expected text is
  // cut to the same width.
  std::snprintf(handle, sizeof handle, "%08x", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(control)));
  EXPECT_EQ(line, std::string("/lang:0409 /wnd:") + handle + " %0409");
}

std::string StepText(const std::vector<Recorded> &steps) {
  std::string text;
  for (const auto &r : steps) text += std::to_string(r.message) + ":" + std::to_string(r.value) + " ";
  return text;
}

// What the spooler and the registry hold: their tables' rows, and the files under the Windows folder (drivers,
// profiles, INF copies) with their sizes.
struct InstallState {
  qvtest::DbRows rows;
  std::set<std::string> files;
};

// A file is noted as its path below the Windows folder plus its size, so one that changed size
// shows up as a line gone and a line added. The folder is tested first because the iterator throws
// on one that does not exist.
InstallState StateNow() {
  InstallState s{qvtest::database_rows({"spl_", "reg_"}), {}};
  const std::filesystem::path windows = *qv::host_path(u"C:\\Windows");
  if (std::filesystem::exists(windows))
    for (const auto &f : std::filesystem::recursive_directory_iterator(windows))
      if (f.is_regular_file())
        s.files.insert(std::filesystem::relative(f.path(), windows).string() + " " + std::to_string(f.file_size()));
  return s;
}

std::string StateDifference(const InstallState &before, const InstallState &after) {
  std::string text = qvtest::database_difference(before.rows, after.rows);
  for (const std::string &f : after.files)
    if (!before.files.count(f)) text += "+file: " + f + "\n";
  for (const std::string &f : before.files)
    if (!after.files.count(f)) text += "-file: " + f + "\n";
  return text;
}

// A component that fails leaves the spooler and the registry as they were before its step: a missing INF, a
// driver file missing from the media half-way through the copy, and a queue name the spooler refuses after
// the port was made for it (the driver installed by an earlier run).
TEST_F(InstallThread, AFailingComponentLeavesTheSpoolerAndRegistryAsItFoundThem) {
  // With no INF, or with QVPDRJ1S.DLL gone, the driver step reports -1 and the run goes straight
  // to its end. In the third case the driver is in place, the queue step reaches 100 and then
  // reports -1, and the tool step still follows. All three end with 2.
  struct Case {
    const char *what;
    const char16_t *inf;
    const char *missing_file;       // taken off the media
    const char16_t *printer_name;   // PrinterAddName
    bool driver_installed_before;
    std::vector<std::pair<int, long long>> steps;
  } cases[] = {
      {"the INF missing", u"C:\\media\\none\\x.inf", nullptr, u"QV RXT410", false,
       {{kMsgInstall1, 90}, {kMsgInstall2, 0}, {kMsgInstall2, -1}, {kMsgInstallF, 2}}},
      {"a driver file missing", u"C:\\media\\VS64\\QVPCLXL.inf", "QVPDRJ1S.DLL", u"QV RXT410", false,
       {{kMsgInstall1, 90}, {kMsgInstall2, 0}, {kMsgInstall2, -1}, {kMsgInstallF, 2}}},
      {"a queue name the spooler refuses", u"C:\\media\\VS64\\QVPCLXL.inf", nullptr, u"QV,RXT410", true,
       {{kMsgInstall1, 90}, {kMsgInstall2, 0}, {kMsgInstall3, 0}, {kMsgInstall3, 100}, {kMsgInstall3, -1},
        {kMsgInstall4, 0}, {kMsgInstall4, -1}, {kMsgInstallF, 2}}},
  };
  auto &c0 = static_cast<DRVINI_COMP_INF &>(*manager_.media_set.components[0]);
  // The spooler lays out its own forms, ports and monitors on first use, before any step.
  DWORD needed = 0, count = 0;
  // Called for that effect alone, its results unused; otherwise the first case would count those
  // rows as a change.
  EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Laid again for each case, as an earlier one may have taken a file off the media.
    LayDemoMedia();
    if (c.driver_installed_before) {
      // A full run installs driver, port and queue; then the queue and the port are removed,
      // leaving the driver. The queue goes first, because the spooler does not delete a port that
      // a queue still uses. The failing run then makes the port itself and has to take it away
      // again to match the state before.
      c0.inf_path = c.inf;
      c0.printer_add_name = u"QV RXT410";
      OnlyNetworkEntry(u"10.0.0.8");
      ASSERT_EQ(RunSteps().back().value, 0);
      HANDLE queue = spltest::open(manager_.printers.items[0]->queue_names[0], PRINTER_ALL_ACCESS);
      ASSERT_TRUE(DeletePrinter(queue));
      ClosePrinter(queue);
      ASSERT_TRUE(DeletePortW(nullptr, nullptr, const_cast<LPWSTR>(u"IP_10.0.0.8")));
    }
    if (c.missing_file) std::filesystem::remove(*qv::host_path(u"C:\\media\\VS64") + "/" + c.missing_file);
    c0.inf_path = c.inf;
    c0.printer_add_name = c.printer_name;
    OnlyNetworkEntry(u"10.0.0.8");
    // Taken after the changes the test makes itself, so that just the run lies between the two
    // states.
    const InstallState before = StateNow();
    const std::vector<Recorded> steps = RunSteps();
    std::vector<std::pair<int, long long>> seen;
    for (const Recorded &r : steps) seen.emplace_back(r.message, r.value);
    EXPECT_EQ(seen, c.steps) << StepText(steps);
    EXPECT_EQ(StateDifference(before, StateNow()), "");
  }
}

// The device "connected": the port its monitor would make.
void PlugUsbPort(const std::u16string &port) {
  HANDLE xcv = nullptr;
  // Adding a port through the monitor's Xcv handle needs administer access to the server. The data
  // is the port name with its terminator, counted in bytes: USB001 makes 7 characters, 14 bytes.
  PRINTER_DEFAULTSW admin{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  std::u16string monitor = u",XcvMonitor Local Port";
  ASSERT_TRUE(OpenPrinterW(monitor.data(), &xcv, &admin));
  DWORD needed = 0, status = 1;
  XcvDataW(xcv, u"AddPort", reinterpret_cast<PBYTE>(const_cast<char16_t *>(port.c_str())),
           static_cast<DWORD>((port.size() + 1) * 2), nullptr, 0, &needed, &status);
  ClosePrinter(xcv);
}

TEST_F(InstallThread, UsbEntryResetsItsDevicesAndBindsThemFromVista) {
  usbtest::UsbLibrary usb;
  // Of the two devices listed, the first is the one on the entry's port. The expected calls name
  // 04b8:0005 and not 0006, so the other device must be left alone.
  usb.Devices("device 04b8 0005 USB001 QV RXT410\ndevice 04b8 0006 USB002 Other printer\n");
  usbtest::ListUsbIds(manager_.media_set);
  struct Case {
    DWORD major, minor;
    std::vector<std::string> calls;
  } cases[] = {
      {10, 0, {"ResetUSBPRINTconfig 04b8:0005", "SetUSBPRINTdriver 04b8:0005"}},
      {5, 2, {"ResetUSBPRINTconfig 04b8:0005"}},  // the binding is for Vista and later
  };
  for (const auto &c : cases) {
    SetWindowsVersion(c.major, c.minor);
    ResetOsTypeCache();
    PlugUsbPort(u"USB001");
    PrinterEntry entry;
    entry.connection_type = kConnUsb;
    entry.address = DupText(u"USB001");
    manager_.AddPrinterEntry(nullptr);
    ASSERT_EQ(manager_.AddPrinterEntry(&entry), 1);
    // Reading the calls empties the list; what was called up to here is dropped, so the later
    // check covers the run alone.
    usb.Calls();
    std::vector<Recorded> steps = RunSteps();
    std::vector<std::pair<int, long long>> want = {{kMsgInstall1, 90}, {kMsgInstall2, 0}, {kMsgInstall3, 0},
                                                   {kMsgInstall3, 100}, {kMsgInstall4, 0}, {kMsgInstall4, -1},
                                                   {kMsgInstallF, 0}};
    ASSERT_EQ(steps.size(), want.size()) << StepText(steps);
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_EQ(std::make_pair(steps[i].message, steps[i].value), want[i]) << i << " " << StepText(steps);
    EXPECT_EQ(usb.Calls(), c.calls) << c.major;
    const PrinterEntry &e = *manager_.printers.items[0];
    ASSERT_TRUE(e.queue_created[0]);
    EXPECT_EQ(PortOf(e.queue_names[0]), u"USB001");
    // Without this the second round would meet the first round's queue on the same port.
    DeletePrinter(spltest::open(e.queue_names[0], PRINTER_ALL_ACCESS));
  }
}

// The media's port-monitor folder and the configuration's monitor fields, put back afterwards.
struct MonitorMedia {
  // TheSetupMang() hands out one shared object, so the fields set here are put back by the
  // destructor: the folder to its saved value, the others to empty or 0. In the loop below a
  // MonitorMedia lives for one round.
  MonitorMedia() {
    SetupMang &setup = TheSetupMang();
    saved_dir = setup.port_mon_dir;
    setup.port_mon_dir = u"C:\\media\\p2p";
    setup.monitor_name = "VELDRA QUORSEN Peer to Peer Port";
    setup.monitor_file = "VQP-P2P.DLL";
    setup.sys_copy_list = "VQP-P2P.DLL";
    setup.win_copy_list = "VQP-P2P.INI";
    setup.monitor_setup = "C:\\media\\p2p\\Setup.exe";
    // The placeholders are filled in when the program is started; %LANGNAME% comes from
    // monitor_languages, so 0x0409 gives /lang:ENGLISH.
    setup.monitor_setup_args = "/temp:%TEMPDIR% /lang:%LANGNAME%";
    setup.monitor_languages = {{0x0409, "ENGLISH"}};
    std::filesystem::create_directories(*qv::host_path(u"C:\\media\\p2p"));
  }
  ~MonitorMedia() {
    SetupMang &setup = TheSetupMang();
    setup.port_mon_dir = saved_dir;
    setup.p2p_type = 0;
    setup.monitor_name = setup.monitor_file = setup.sys_copy_list = setup.win_copy_list = "";
    setup.monitor_setup = setup.monitor_setup_args = "";
    setup.monitor_languages.clear();
  }
  static void Put(const std::u16string &name, const std::string &text, bool program = false) {
    std::string path = *qv::host_path(u"C:\\media\\p2p\\" + name);
    std::ofstream(path) << text;
    if (program) chmod(path.c_str(), 0755);
  }
  std::u16string saved_dir;
};

TEST_F(InstallThread, MonitorStepPerSystemAndMonitorKind) {
  // The driver step fails at once (no INF), so only the monitor step's outcome differs.
  static_cast<DRVINI_COMP_INF &>(*manager_.media_set.components[0]).inf_path = u"C:\\media\\none\\x.inf";
  const std::string args_log = *qv::host_path(u"C:\\setup-args.txt");
  // Platform 1 is the 9x line and 2 is NT. The first step carries 90 when the monitor was set up
  // or not needed and -1 when it failed, which ends the run after two steps. On 98 the monitor is
  // registered from its files, on NT 4.0 the setup program runs unless Vexel Port+ is there
  // already, and version 10 does neither.
  struct Case {
    const char *name;
    DWORD major, minor, platform;
    DWORD kind;           // 0 the peer-to-peer monitor, 1 the Vexel setup program
    bool media_files;     // the monitor's files lie on the media
    bool vexel_present;   // "Vexel Port+" is registered already
    long long msg1;
    bool p2p_registered;  // the peer-to-peer monitor is registered afterwards
    bool program_ran;
  } cases[] = {
      {"98 peer-to-peer", 4, 10, 1, 0, true, false, 90, true, false},
      {"98 peer-to-peer without its files", 4, 10, 1, 0, false, false, -1, false, false},
      {"NT 4.0 Vexel", 4, 0, 2, 1, true, false, 90, false, true},
      {"NT 4.0 Vexel present", 4, 0, 2, 1, true, true, 90, false, false},
      {"NT 4.0 peer-to-peer is 9x only", 4, 0, 2, 0, false, false, 90, false, false},
      {"10 needs no monitor", 10, 0, 2, 1, false, false, 90, false, false},
  };
  for (const auto &c : cases) {
    // Registrations and files outlast a round, so both are removed first. The folder has to go
    // before MonitorMedia is made, because its constructor creates it anew.
    for (const char *monitor : {"VELDRA QUORSEN Peer to Peer Port", "Vexel Port+"})
      DeleteMonitorA(nullptr, nullptr, const_cast<LPSTR>(monitor));
    std::filesystem::remove_all(*qv::host_path(u"C:\\media\\p2p"));
    SetWindowsVersion(c.major, c.minor, c.platform);
    ResetOsTypeCache();
    MonitorMedia media;
    TheSetupMang().p2p_type = c.kind;
    if (c.media_files) {
      MonitorMedia::Put(u"VQP-P2P.DLL", "monitor");
      MonitorMedia::Put(u"VQP-P2P.INI", "settings");
      MonitorMedia::Put(u"Setup.exe", "#!/bin/sh\necho \"$@\" > '" + args_log + "'\n", true);
    }
    if (c.vexel_present) {
      MONITOR_INFO_2A vexel{const_cast<LPSTR>("Vexel Port+"), nullptr, const_cast<LPSTR>("VXPMON.DLL")};
      ASSERT_TRUE(AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&vexel))) << c.name;
    }
    OnlyNetworkEntry(u"10.0.0.7");
    std::vector<Recorded> steps = RunSteps();
    ASSERT_FALSE(steps.empty()) << c.name;
    EXPECT_EQ(steps[0].message, kMsgInstall1) << c.name;
    EXPECT_EQ(steps[0].value, c.msg1) << c.name << ": " << StepText(steps);
    if (c.msg1 == -1) {
      EXPECT_EQ(steps.size(), 2u) << c.name << ": " << StepText(steps);
    }
    EXPECT_EQ(steps.back().message, kMsgInstallF) << c.name;
    // 2 in every case, also after a monitor step that went well, because the driver component has
    // no INF to install.
    EXPECT_EQ(steps.back().value, 2) << c.name;
    EXPECT_EQ(EnumMonitors("VELDRA QUORSEN Peer to Peer Port") != 0, c.p2p_registered) << c.name;
    // A missing log leaves line empty, which reads as a program that did not run. The log is
    // removed at the end of the round so that the next one cannot find it.
    std::ifstream ran(args_log);
    std::string line;
    std::getline(ran, line);
    EXPECT_EQ(!line.empty(), c.program_ran) << c.name << ": " << line;
    if (c.program_ran) {
      EXPECT_NE(line.find(" /lang:ENGLISH"), std::string::npos) << line;
    }
    std::filesystem::remove(args_log);
  }
}

TEST(InstallThreadParts, ToolPlaceholdersAndSettingsLibraryPaths) {
  // %L is the code in hex with at least four digits, so a variant gives 10409 and not 0409-0001.
  // %X and a lone percent sign stay as they are.
  struct Case {
    const char *command;
    DWORD code;
    const char *want;
  } cases[] = {
      {"tool.exe %L", 0x0409, "tool.exe 0409"},
      {"tool.exe %L %L", 0x00010409, "tool.exe 10409 10409"},
      {"tool.exe %W", 0x0409, "tool.exe 89abcdef"},  // the handle's low 32 bits
      {"tool.exe %X %", 0x0409, "tool.exe %X %"},
  };
  // A made-up value serves as the handle, since it is just formatted: 0x1234589abcdef keeps
  // 89abcdef.
  HWND control = reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x1234589abcdefULL));
  for (const auto &c : cases) EXPECT_EQ(ExpandToolCommand(c.command, c.code, control), c.want) << c.command;

  SetWindowsVersion(10, 0);
  std::u16string ok = DriverIfLibraryPath(u"QVPDRJ1S.DLL");
  EXPECT_NE(ok.find(u"\\spool\\drivers\\"), std::u16string::npos) << qv::to_utf8(ok);
  EXPECT_EQ(ok.substr(ok.size() - 13), u"\\QVPDRJ1S.DLL");
  // A bare file name is accepted; one with a folder or a drive, "..", or an empty one gives an
  // empty path.
  for (const char16_t *bad : {u"..\\evil.dll", u"C:\\evil.dll", u"sub/evil.dll", u"..", u""})
    EXPECT_EQ(DriverIfLibraryPath(bad), u"") << qv::to_utf8(bad);
  // A plain TEST has no TearDown of the fixture above, so it drops the cached type itself.
  ResetOsTypeCacheA();
}

}  // namespace
