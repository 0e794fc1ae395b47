// An update across the reboot with the demo driver: two queues (one the default, with a location, each with
// settings of its own) are saved and removed by the wizard's Update; a logon helper then runs the RunOnceEx
// commands the update registered, in order, as the system does after the next logon: the uninstaller
// stand-in starts the copied Setup program, which re-creates both queues on their ports with their default,
// location and settings, and the command interpreter stand-in deletes the uninstaller copy.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../platform/spooler/spooler_fixture.h"
#include "engine/component_set.h"
#include "engine/drv_mang.h"
#include "engine/printer_entry.h"
#include "engine/setup_mang.h"
#include "engine/shell_utils.h"
#include "engine/unf_mang.h"
#include "engine/uninstall.h"
#include "setuplib/lt_add_printer.h"
#include "setuplib/lt_state.h"
#include "../settling_waits.h"
#include "wizard/page_mang.h"
#include "wizard/setup_frame.h"
#include "wizard/setup_ids.h"
#include "wizard/uninstall_pages.h"
#include "wizard/update_pages.h"
#include "demo_wizard.h"

namespace logontest {

namespace fs = std::filesystem;
using qv::ui_test::click_item;

constexpr char16_t kDemoDriver[] = u"QV RXT410";
constexpr char kRunOnceEx[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx";
constexpr char16_t kRegistration[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QV Printer Drivers";

// What the system does with RunOnceEx after a logon: each section in order, its command run and waited for,
// the section gone. The commands as they ran, with their exit codes.
struct Ran {
  std::string command;
  DWORD exit_code;
};
std::vector<Ran> RunOnceExAtLogon() {
  std::vector<Ran> ran;
  HKEY root = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunOnceEx, 0, KEY_ALL_ACCESS, &root) != ERROR_SUCCESS) return ran;
  std::vector<std::string> sections;
  char name[256];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name;
    if (RegEnumKeyExA(root, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    sections.emplace_back(name, size);
  }
  for (const std::string &section : sections) {
    char command[2048] = {};
    DWORD size = sizeof command;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, section.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
      RegQueryValueExA(key, "RunAfterReboot", nullptr, nullptr, reinterpret_cast<BYTE *>(command), &size);
      RegCloseKey(key);
    }
    RegDeleteKeyA(root, section.c_str());
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    DWORD code = 0xFFFFFFFFu;
    if (CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
      if (WaitForSingleObject(info.hProcess, 100000) != WAIT_OBJECT_0) TerminateProcess(info.hProcess, 99);
      GetExitCodeProcess(info.hProcess, &code);
      CloseHandle(info.hThread);
      CloseHandle(info.hProcess);
    }
    ran.push_back({command, code});
  }
  RegCloseKey(root);
  return ran;
}

// The program folder: the test media with the demo driver as its one driver, the Setup program and the
// uninstaller stand-in beside Setup.ini.
std::u16string DemoMedia() {
  const std::u16string media = wiztest::DemoMedia();
  fs::copy_file(QV_SETUP_PROGRAM, wiztest::HostPath(media + u"\\Setup.exe"), fs::copy_options::overwrite_existing);
  fs::copy_file(QV_UINSEXEC_RUNNER, wiztest::HostPath(media + u"\\UinsExec.exe"), fs::copy_options::overwrite_existing);
  // The system's command interpreter, for the clean-up commands.
  const fs::path system = wiztest::HostPath(u"C:\\Windows\\System32");
  fs::create_directories(system);
  fs::copy_file(QV_CMD_STANDIN, system / "cmd.exe", fs::copy_options::overwrite_existing);
  const std::u16string lang = media + u"\\Lang\\0409\\Lang.ini";
  WritePrivateProfileStringW(u"UI.UpdatableList", u"LDriverName", u"Driver", lang.c_str());
  WritePrivateProfileStringW(u"UI.Updating", u"Title", u"Updating", lang.c_str());
  // The registration the install made, which the update takes down with the last driver.
  WritePrivateProfileStringW(u"PrgMang", u"RegName", u"QV Printer Drivers", lang.c_str());
  WritePrivateProfileStringW(u"PrgMang", u"DispName", u"QV Printer Drivers", lang.c_str());
  return media;
}

// A queue of the demo driver on a file port of its own.
std::u16string AddQueue(const std::u16string &name, const char16_t *file, const char16_t *location) {
  std::u16string queue = name, driver = kDemoDriver, port = spltest::add_file_port(file), processor = u"WinPrint";
  std::u16string where = location;
  PRINTER_INFO_2W info{};
  info.pPrinterName = queue.data();
  info.pDriverName = driver.data();
  info.pPortName = port.data();
  info.pPrintProcessor = processor.data();
  info.pLocation = where.data();
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE *>(&info));
  EXPECT_TRUE(h) << GetLastError();
  if (h) ClosePrinter(h);
  return port;
}

// The queue's settings as the driver gives them to a program.
std::vector<BYTE> Settings(const std::u16string &queue) {
  HANDLE h = spltest::open(queue, PRINTER_ALL_ACCESS);
  std::vector<BYTE> dm;
  if (!h) return dm;
  const LONG size = DocumentPropertiesW(nullptr, h, const_cast<LPWSTR>(queue.c_str()), nullptr, nullptr, 0);
  if (size > 0) {
    dm.resize(static_cast<size_t>(size));
    if (DocumentPropertiesW(nullptr, h, const_cast<LPWSTR>(queue.c_str()), reinterpret_cast<DEVMODEW *>(dm.data()),
                            nullptr, DM_OUT_BUFFER) != IDOK)
      dm.clear();
  }
  ClosePrinter(h);
  return dm;
}

// Copies and orientation changed through the driver, kept as the queue's and its user's settings.
void ChangeSettings(const std::u16string &queue, short copies, short orientation) {
  std::vector<BYTE> dm = Settings(queue), out(dm.size());
  ASSERT_FALSE(dm.empty());
  auto *in = reinterpret_cast<DEVMODEW *>(dm.data());
  in->dmCopies = copies;
  in->dmOrientation = orientation;
  in->dmFields |= DM_COPIES | DM_ORIENTATION;
  HANDLE h = spltest::open(queue, PRINTER_ALL_ACCESS);
  ASSERT_TRUE(h);
  ASSERT_EQ(DocumentPropertiesW(nullptr, h, const_cast<LPWSTR>(queue.c_str()), reinterpret_cast<DEVMODEW *>(out.data()),
                                in, DM_IN_BUFFER | DM_OUT_BUFFER),
            IDOK);
  PRINTER_INFO_9W info{reinterpret_cast<DEVMODEW *>(out.data())};
  EXPECT_TRUE(SetPrinterW(h, 9, reinterpret_cast<LPBYTE>(&info), 0));
  EXPECT_TRUE(SetPrinterW(h, 8, reinterpret_cast<LPBYTE>(&info), 0));
  ClosePrinter(h);
}

struct Queue {
  std::u16string port, location;
  bool exists = false;
};
Queue QueueOf(const std::u16string &name) {
  Queue q;
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &h, nullptr)) return q;
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed ? needed : 1);
  if (needed && GetPrinterW(h, 2, buffer.data(), needed, &needed)) {
    const auto *info = reinterpret_cast<PRINTER_INFO_2W *>(buffer.data());
    q.exists = true;
    q.port = info->pPortName ? info->pPortName : u"";
    q.location = info->pLocation ? info->pLocation : u"";
  }
  ClosePrinter(h);
  return q;
}

std::u16string DefaultPrinter() {
  WCHAR name[256] = {};
  DWORD size = 256;
  return GetDefaultPrinterW(name, &size) ? name : u"";
}

// The update list's slot of the demo driver as the menu's Update loads it: installed older than the media,
// with the queues that use it.
void FillSlot(const std::vector<std::u16string> &queues) {
  UnfMang &s = *GetUnfSlot(0);
  s.ReleasePrinters();
  s.ReleaseInstalled();
  s.loaded = 1;
  std::u16string(kDemoDriver).copy(s.driver_name, 255);
  s.driver_name[std::u16string(kDemoDriver).size()] = 0;
  std::u16string(u"1.0.0").copy(s.installed_version, 254);
  s.installed = new UnfRecord[1]{};
  s.installed[0].OSType = static_cast<LONG>(GetOsType());
  s.installed[0].DateNumber = 20250101;
  s.media.DateNumber = 20261120;
  s.installed_others = new UnfRecord[1]{};
  s.installed_here = 1;
  for (const std::u16string &q : queues) {
    const Queue info = QueueOf(q);
    s.printer_names[s.printer_count] = DupText(q.c_str());
    s.port_names[s.printer_count] = DupText(info.port.c_str());
    s.locations[s.printer_count] = DupText(info.location.c_str());
    ++s.printer_count;
  }
  s.remove = 0;
  UnfSlotCount() = 1;
}

TEST(UpdateAcrossTheLogon, TheCopiedSetupBringsBothQueuesBack) {
  setuptest::SettlingWaits waits;
  wiztest::UseWindows10x64();
  const std::u16string media = DemoMedia();
  wiztest::ResetApp(media);
  SetupMang::SetProgramLocation(media, u"Setup.exe");
  LTStartup();

  // The driver and its two queues, "Office" the default with a location; each with settings of its own.
  char inf[MAX_PATH] = {}, filter[MAX_PATH] = {};
  const std::string folder = "C:\\media\\Driver\\Drivers\\VS64";
  ASSERT_TRUE(LTGetInfFile((folder + "\\QVPCLXL.inf").c_str(), "Printer", inf, filter));
  DriverData *data = nullptr;
  ASSERT_EQ(LTInstallPrinterDriver(folder.c_str(), inf, filter[0] ? filter : nullptr,
                                   static_cast<LONG>(OsTypeToColumn(GetOsType())), 0, nullptr, &data, nullptr, 0),
            0);
  LTfreeDriverData(data);
  const std::u16string office_port = AddQueue(u"Office", u"C:\\out\\office.prn", u"2nd floor, room 4");
  const std::u16string lab_port = AddQueue(u"Lab", u"C:\\out\\lab.prn", u"");
  ASSERT_TRUE(SetDefaultPrinterW(u"Office"));
  // The install's registration of the uninstaller.
  HKEY registration = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRegistration, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &registration,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(registration);
  ChangeSettings(u"Office", 7, DMORIENT_LANDSCAPE);
  ChangeSettings(u"Lab", 3, DMORIENT_PORTRAIT);
  ASSERT_EQ(reinterpret_cast<const DEVMODEW *>(Settings(u"Office").data())->dmCopies, 7);
  ASSERT_EQ(reinterpret_cast<const DEVMODEW *>(Settings(u"Lab").data())->dmCopies, 3);

  // The first half in the wizard: the update list ticks the outdated driver, Update saves and removes both
  // queues with the driver under the progress page, the reboot is put off.
  UpdatePages pages;
  UninstallPages uninstall;
  PageMang &m = ThePageMang();
  m = PageMang();
  AttachUpdatePages(m, pages);
  AttachUninstallPages(m, uninstall);
  AttachPageMangToFrame();
  // The uninstall thread takes both queues and the driver under one modal loop: more than the usual limit.
  qv::ui_test::set_time_limit(std::chrono::seconds(60));
  int ran = 0;
  qv::ui_test::on_dialog(IDD_SETUP_FRAME, [&](HWND) {
    ++ran;
    FillSlot({u"Office", u"Lab"});
    TheSetupMang().setup_mode = 1;
    m.table[0].links[2] = {9999, 23};  // the test goes to the step as the menu does
    m.OnPageCommand(9999);
    ASSERT_EQ(m.current_step, 23);
    ASSERT_EQ(GetUnfSlot(0)->remove, 1) << "the outdated driver is ticked";
    qv::ui_test::answer_message_box_containing(u"reset", IDOK);
    qv::ui_test::answer_message_box_containing(u"Failed", IDOK);
    qv::ui_test::answer_message_box(IDCANCEL);
    click_item(pages.bar.hwnd(), IDC_UPDATE);
  });
  TheApp().InitInstance(u"Setup.exe");
  EXPECT_EQ(ran, 1);
  TheFramePageHooks() = FramePageHooks();
  TheSetupMang().setup_mode = 0;
  GetUnfSlot(0)->ReleasePrinters();
  GetUnfSlot(0)->ReleaseInstalled();
  GetUnfSlot(0)->loaded = GetUnfSlot(0)->remove = 0;
  UnfSlotCount() = 0;
  ASSERT_FALSE(QueueOf(u"Office").exists) << "the update removed the queues";
  ASSERT_FALSE(QueueOf(u"Lab").exists);
  const std::u16string update_dir = getProgramFilesDir() + u"\\VQUpdateTemp";
  std::vector<fs::path> works;
  for (const auto &e : fs::directory_iterator(wiztest::HostPath(update_dir)))
    if (e.is_directory()) works.push_back(e.path());
  ASSERT_EQ(works.size(), 1u);
  ASSERT_TRUE(fs::exists(works[0] / "Restart.dat"));
  ASSERT_TRUE(fs::exists(works[0] / "UPIINFO.DAT")) << "the queues' settings were saved";

  // The next logon.
  const std::vector<Ran> commands = RunOnceExAtLogon();
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].exit_code, 0u) << commands[0].command;
  EXPECT_EQ(commands[1].exit_code, 0u) << commands[1].command;
  EXPECT_EQ(commands[2].exit_code, 1u) << "the update folder still holds the work folder: " << commands[2].command;

  const Queue office = QueueOf(u"Office"), lab = QueueOf(u"Lab");
  ASSERT_TRUE(office.exists);
  ASSERT_TRUE(lab.exists);
  EXPECT_EQ(office.port, office_port);
  EXPECT_EQ(lab.port, lab_port);
  EXPECT_EQ(office.location, u"2nd floor, room 4");
  EXPECT_EQ(lab.location, u"");
  EXPECT_EQ(DefaultPrinter(), u"Office");
  const std::vector<BYTE> office_after = Settings(u"Office"), lab_after = Settings(u"Lab");
  ASSERT_FALSE(office_after.empty());
  ASSERT_FALSE(lab_after.empty());
  const auto *o = reinterpret_cast<const DEVMODEW *>(office_after.data());
  const auto *l = reinterpret_cast<const DEVMODEW *>(lab_after.data());
  EXPECT_EQ(o->dmCopies, 7);
  EXPECT_EQ(o->dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(l->dmCopies, 3);
  EXPECT_EQ(l->dmOrientation, DMORIENT_PORTRAIT);
  EXPECT_FALSE(fs::exists(works[0] / "Restart.dat")) << "the records were taken";
  EXPECT_FALSE(fs::exists(wiztest::HostPath(update_dir + u"\\UinsExec.exe"))) << "the second command deleted it";
  HKEY left = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunOnceEx, 0, KEY_READ, &left) == ERROR_SUCCESS) {
    char name[64];
    DWORD size = sizeof name;
    EXPECT_NE(RegEnumKeyExA(left, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    RegCloseKey(left);
  }
  HKEY again = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRegistration, 0, KEY_READ, &again), ERROR_SUCCESS)
      << "the uninstaller is registered again";
  if (again) RegCloseKey(again);
  EXPECT_TRUE(wiztest::BoxTexts() ==
              (std::vector<std::u16string>{u"*Driver configurations will be all reset*", u"*Need reboot*"}))
      << "no failure in the first half";
}

}  // namespace logontest
