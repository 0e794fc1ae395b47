// The uninstall run over queues of the spooler fixture's driver, reporting to a page window: its messages for
// plain and update runs, the ports it takes, the settings list an update writes and imports, the runs that
// fail; the USB devices and device keys it removes, with the access grant that deleting them needs.
#include "engine/uninstall.h"

#include <gtest/gtest.h>
#include <setupapi.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "../../platform/spooler/spooler_fixture.h"
#include "../setuplib/os_version.h"
#include "device_nodes.h"
#include "engine/drv_mang.h"
#include "engine/os_type.h"
#include "engine/settings_transfer.h"
#include "engine/setup_mang.h"
#include "engine/unf_mang.h"
#include "media.h"
#include "page_window.h"
#include "qv/paths.h"
#include "qv/spooler.h"
#include "qv/text.h"
#include "../settling_waits.h"
#include "usb_fixture.h"
#include "read_file.h"

namespace {

namespace fs = std::filesystem;
using enginetest::PageWindow;
using enginetest::Recorded;

// Opening the queue with default access is the test; the handle is closed at once. Whatever makes
// the open fail counts as "no such queue".
bool PrinterExists(const std::u16string &name) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &h, nullptr)) return false;
  ClosePrinter(h);
  return true;
}

bool PortExists(const std::u16string &name) {
  // The first call has no buffer and only learns the size; the second fills it. If the second call
  // fails the answer is false, the same as for a missing port, so a check that a port is gone also
  // passes when the list can't be read.
  DWORD needed = 0, count = 0;
  EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  if (!EnumPortsW(nullptr, 1, buffer.data(), needed, &needed, &count)) return false;
  auto *ports = reinterpret_cast<PORT_INFO_1W *>(buffer.data());
  for (DWORD i = 0; i < count; ++i)
    if (name == ports[i].pName) return true;
  return false;
}

// Makes a local queue and hands its name back. A failed AddPrinterW is recorded as a non-fatal
// failure, so the calling test goes on and fails again where it looks for the queue.
std::u16string AddQueue(const std::u16string &name, const std::u16string &port,
                        const std::u16string &driver = spltest::kDriver) {
  PRINTER_INFO_2W info{};
  info.pPrinterName = const_cast<LPWSTR>(name.c_str());
  info.pPortName = const_cast<LPWSTR>(port.c_str());
  info.pDriverName = const_cast<LPWSTR>(driver.c_str());
  info.pPrintProcessor = const_cast<LPWSTR>(u"winprint");
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  EXPECT_TRUE(h) << qv::to_utf8(name);
  if (h) ClosePrinter(h);
  return name;
}

// A driver component of the package for an installed driver.
void AddDriverComponent(ComponentSet &set, const std::u16string &driver, const std::u16string &settings_library = {}) {
  auto c = std::make_unique<DRVINI_COMP_INF>();
  c->valid = 1;
  c->driver_name = driver;
  c->driver_if_path = settings_library;
  // The set takes ownership of the component. It goes in at index component_count, which moves up
  // in the same statement, so the used entries stay in one block from 0.
  set.components[static_cast<size_t>(set.component_count++)] = std::move(c);
}

// Turns the page's messages into one line of text to compare. The message number indexes kNames
// directly, so the names must stay in the order of those numbers and a new message needs its name
// added. Each entry ends in ", ", which is why the expected strings end that way too.
std::string Steps(const std::vector<Recorded> &seen) {
  static const char *kNames[] = {"USB", "SNMP", "MSG1", "MSG2", "MSG3", "MSG4", "MSGF"};
  std::string out;
  for (const auto &r : seen) out += std::string(kNames[r.message]) + " " + std::to_string(r.value) + ", ";
  return out;
}

// Fixture for whole runs of the uninstall thread. The driver manager, the setup manager and the
// slots are global, so SetUp builds the state a run reads and TearDown has to undo it for the next
// test. Slot and Installed describe what is to be removed; Run starts the thread and returns what
// the page received.
class Uninstall : public testing::Test {
 protected:
  void SetUp() override {
    mediatest::SetOs(10, 0, PROCESSOR_ARCHITECTURE_AMD64);
    SetWindowsVersion(10, 0);
    // The OS type is cached, so the cache is dropped after the version is set; otherwise a version
    // left by an earlier test could still decide what the engine does.
    ResetOsTypeCache();
    spltest::add_test_driver();
    ResetComponentSet(TheDrvMang().media_set);
    AddDriverComponent(TheDrvMang().media_set, spltest::kDriver, u"QVSETLIB.DLL");
    // The component names just the file; SettingsLibraryPath gives the Windows path and host_path
    // the place on disk where the copy must lie for the engine to find it.
    library_ = *qv::host_path(qv::to_utf16(SettingsLibraryPath(u"QVSETLIB.DLL")));
    fs::create_directories(fs::path(library_).parent_path());
    fs::copy_file(QV_SETTINGS_LIBRARY, library_, fs::copy_options::overwrite_existing);
    // Ports may be deleted in every test of this fixture, so a port that survives a run was spared
    // by the run and not by this switch.
    TheSetupMang().delete_port = 1;
    UnfTableSelector() = 0;
  }
  void TearDown() override {
    // Goes over all slots and not just the first UnfSlotCount, so nothing depends on that count
    // still being right after a run.
    for (int s = 0; s < kUnfSlots; ++s) {
      UnfMang &slot = *GetUnfSlot(s);
      slot.ReleasePrinters();
      slot.ReleaseInstalled();
      slot.loaded = slot.remove = 0;
      for (int &f : slot.other_remove) f = 0;
    }
    UnfSlotCount() = 0;
    ResetComponentSet(TheDrvMang().media_set);
    TheDrvMang().settings_backup_dir.clear();
    TheSetupMang().delete_port = 0;
    TheSetupMang().sub_dir_path.clear();
  }
  // Slot s lists queues on file ports of their own, made here.
  void Slot(int s, std::vector<std::u16string> queues, bool remove = true) {
    // Fills slot s and may be called for several slots in one test. Names are appended at
    // printer_count, so calling it again for a slot without ReleasePrinters would add to the old
    // list.
    UnfMang &slot = *GetUnfSlot(s);
    slot.loaded = 1;
    lstrcpyW(slot.driver_name, spltest::kDriver);
    for (const auto &q : queues) {
      std::u16string port = spltest::add_file_port(u"C:\\" + q + u".prn");
      AddQueue(q, port);
      ports_.push_back(port);
      // The slot gets text of its own from DupText, because q and port are gone when this function
      // returns. The name and its port share one index, so the count moves up only with the second
      // assignment.
      slot.printer_names[slot.printer_count] = DupText(q.c_str());
      slot.port_names[slot.printer_count++] = DupText(port.c_str());
    }
    slot.remove = remove;
    // The count is the highest slot used plus one: filling slots 0 and 1 gives 2, in either order.
    UnfSlotCount() = std::max(UnfSlotCount(), s + 1);
  }
  // The slot's driver is installed here (a record without a description file).
  void Installed(int s) { GetUnfSlot(s)->installed = new UnfRecord[2]{}; }
  // Runs the uninstall to its end. The page must live until the thread is done, as the thread
  // reports to its window, and the messages are read after the wait so that the list is complete.
  // A settings_backup_dir set before the call makes it an update run.
  std::vector<Recorded> Run() {
    PageWindow page;
    EXPECT_EQ(StartUninstallThread(TheDrvMang(), page.hwnd()), 1);
    TheDrvMang().settings_backup_dir.clear();  // the run took its own copy
    WaitForSingleObject(TheDrvMang().uninstall_thread, INFINITE);
    EXPECT_EQ(TheDrvMang().install_window, nullptr);
    return page.messages();
  }
  std::string library_;
  setuptest::SettlingWaits waits_;
  std::vector<std::u16string> ports_;
};

TEST_F(Uninstall, QueuesPortsAndDriverWithTheirMessages) {
  Slot(0, {u"Office A"});
  Slot(1, {u"Office B", u"Office C", u"Office D"});
  Installed(1);
  auto seen = Run();
  // The MSG1 values before the reset to 0 count queues over both slots together and fit 20 + 80 *
  // done / total: with four queues 40, 60, 80, 100. Slot 0 has no installed driver and slot 1 has,
  // which is where MSG2 100 comes from.
  EXPECT_EQ(Steps(seen),
            "MSG1 40, MSG1 60, MSG1 80, MSG1 100, MSG1 0, MSG1 5, MSG1 15, MSG2 0, MSG2 0, MSG2 100, MSGF 0, ");
  for (const char16_t *q : {u"Office A", u"Office B", u"Office C", u"Office D"})
    EXPECT_FALSE(PrinterExists(q)) << qv::to_utf8(q);
  for (const auto &p : ports_) EXPECT_FALSE(PortExists(p)) << "EnableDeletePort: " << qv::to_utf8(p);
  // Size first, then the data, as in PortExists. Should no driver be left at all, count is 0 and
  // the loop has nothing to compare, which passes as well.
  DWORD needed = 0, count = 0;
  EnumPrinterDriversW(nullptr, nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> drivers(needed);
  ASSERT_TRUE(EnumPrinterDriversW(nullptr, nullptr, 1, drivers.data(), needed, &needed, &count));
  for (DWORD i = 0; i < count; ++i)
    EXPECT_NE(std::u16string(reinterpret_cast<DRIVER_INFO_1W *>(drivers.data())[i].pName), spltest::kDriver);
  // waits_ stands in for the real pauses and records them, so the run doesn't sleep and the test
  // can still see that it paused.
  EXPECT_GE(waits_.seen().size(), 5u) << "the pauses went through the wait hook";
}

// The non-empty backup folder is what turns this run into an update: each queue's settings are
// exported and listed before the queue goes.
TEST_F(Uninstall, UpdateKeepsPortsAndListsEachQueuesSettings) {
  Slot(0, {u"Office A", u"Office B"});
  fs::create_directories(*qv::host_path(u"C:\\backup"));
  TheDrvMang().settings_backup_dir = u"C:\\backup";
  auto seen = Run();
  // Two queues give 60 and 100 by the same 20 + 80 * done / total. No driver is marked as
  // installed here, so MSG2 stays at 0.
  EXPECT_EQ(Steps(seen), "MSG1 60, MSG1 100, MSG1 0, MSG1 5, MSG1 15, MSG2 0, MSGF 0, ");
  for (const auto &p : ports_) EXPECT_TRUE(PortExists(p)) << "an update keeps the ports";
  auto listed = ReadPrinterSettingsList("C:\\backup\\UPIINFO.DAT");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].first, "Office A");
  EXPECT_EQ(listed[1].first, "Office B");
  for (const auto &[printer, file] : listed) {
    // A settings file name is "UPI", eight characters that aren't checked here, a two-digit number
    // and ".ini": 3 + 8 + 2 + 4 = 17. The number therefore starts at index 11, giving "01.ini" for
    // the first queue and "02.ini" for the second.
    EXPECT_EQ(file.size(), 17u) << file;
    EXPECT_EQ(file.substr(0, 3), "UPI");
    // Comparing addresses works because the loop binds by reference: printer is the list's own
    // element, not a copy.
    EXPECT_EQ(file.substr(11), "0" + std::to_string(&printer == &listed[0].first ? 1 : 2) + ".ini");
    EXPECT_EQ(qvtest::read_file(*qv::host_path(u"C:\\backup\\" + qv::to_utf16(file))), "export " + printer + "\n");
  }
  // The new driver's queues take their settings back.
  AddQueue(u"Office A", ports_[0]);
  AddQueue(u"Office B", ports_[1]);
  // The import finds each printer's file through the list alone, so the queues must exist again
  // under their old names by now.
  ImportAllPrinterSettings("C:\\backup\\UPIINFO.DAT");
  // The library adds its line to the file it is given. One export line followed by one import line
  // shows that each queue was served once, with its own file.
  for (const auto &[printer, file] : listed)
    EXPECT_EQ(qvtest::read_file(*qv::host_path(u"C:\\backup\\" + qv::to_utf16(file))),
              "export " + printer + "\nimport " + printer + "\n");
}

// The queue's own setting, which the update must carry or leave where it is.
constexpr const char16_t *kQueueSetting = u"QV Tray Map";
// Stores a text with the queue itself. The size is in bytes and includes the closing null: 13
// characters plus 1, times 2, is 28.
void SetQueueSetting(const std::u16string &queue) {
  HANDLE h = spltest::open(queue, PRINTER_ALL_ACCESS);
  const std::u16string value = u"Tray 2=Letter";
  EXPECT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(kQueueSetting), REG_SZ,
                            reinterpret_cast<LPBYTE>(const_cast<char16_t *>(value.c_str())),
                            static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
            static_cast<DWORD>(ERROR_SUCCESS));
  ClosePrinter(h);
}
// Returns the stored text, or a text in brackets that tells a missing queue from a missing setting
// when a comparison fails.
std::u16string QueueSetting(const std::u16string &queue) {
  HANDLE h = spltest::open(queue);
  if (!h) return u"(no queue)";
  WCHAR value[64] = {};
  DWORD type = 0, needed = 0;
  const DWORD got = GetPrinterDataW(h, const_cast<LPWSTR>(kQueueSetting), &type, reinterpret_cast<LPBYTE>(value),
                                    sizeof value, &needed);
  ClosePrinter(h);
  return got == ERROR_SUCCESS ? std::u16string(value) : u"(no setting)";
}

// Each case runs one slot with one queue. A lone "MSGF 2" means that the run ended before it
// touched the queue; the last case also ends in MSGF 2, but only after its queue has gone.
TEST_F(Uninstall, RunsThatStop) {
  // What the library's stand-in, the call program, does when the library does not load in this process.
  enum class Library { kFull, kBare, kCallProgram };
  // The first fields set up the run: update or plain, which library lies at library_, the call
  // program's script body (null when no script is written) and whether the slot's driver counts as
  // installed. The last two are the expected messages and whether the queue is still there.
  struct Case {
    const char *name;
    bool update;
    Library library;
    const char *call_program;  // its script's body
    bool installed;            // the driver is named by the slot but is not the spooler's
    const char *steps;
    bool queue_kept;
  } cases[] = {
      {"update without the export", true, Library::kBare, nullptr, false, "MSGF 2, ", true},
      {"call program fails", true, Library::kCallProgram, "exit 3", false, "MSGF 2, ", true},
      {"call program writes no file", true, Library::kCallProgram, "exit 0", false, "MSGF 2, ", true},
      {"call program writes the file but fails", true, Library::kCallProgram, "printf 'part' > \"$4\"; exit 3", false,
       "MSGF 2, ", true},
      {"call program writes the file", true, Library::kCallProgram, "printf 'settings' > \"$4\"", false,
       "MSG1 100, MSG1 0, MSG1 5, MSG1 15, MSG2 0, MSGF 0, ", false},
      {"plain run saves nothing", false, Library::kBare, nullptr, false,
       "MSG1 100, MSG1 0, MSG1 5, MSG1 15, MSG2 0, MSGF 0, ", false},
      {"driver not deleted", false, Library::kFull, nullptr, true,
       "MSG1 100, MSG1 0, MSG1 5, MSG1 15, MSG2 0, MSGF 2, ", false},
  };
  // Numbers the queues "Office 1", "Office 2" and so on, so that no case can meet the queue or
  // port of an earlier one.
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string queue = u"Office " + qv::to_utf16(std::to_string(++n));
    // SetUp has already put the full library there; a case with kFull keeps it.
    if (c.library == Library::kBare) fs::copy_file(QV_SETTINGS_LIBRARY_BARE, library_, fs::copy_options::overwrite_existing);
    if (c.library == Library::kCallProgram) {
      // A text file under the library's name exists but can't be loaded, which sends the engine to
      // DriverCall.exe in the folder named by sub_dir_path.
      std::ofstream(library_) << "not a library";
      TheSetupMang().sub_dir_path = u"C:\\media\\Sub";
      const fs::path program = *qv::host_path(u"C:\\media\\Sub\\DriverCall.exe");
      // The script's first line swaps its fourth argument for a host path: the backslashes become
      // slashes, basename keeps the file name, and the host folder of C:\backup goes in front. The
      // case's body can then simply write to "$4".
      fs::create_directories(program.parent_path());
      // The file argument is a Windows path: the script writes where the platform keeps it.
      std::ofstream(program) << "#!/bin/sh\nset -- \"$1\" \"$2\" \"$3\" '" << *qv::host_path(u"C:\\backup")
                             << "'/\"$(basename \"$(echo \"$4\" | tr '\\\\' /)\")\"\n" << c.call_program << "\n";
      // The script has to be executable to be started. The stream above is a temporary, so the
      // file is already written and closed here.
      fs::permissions(program, fs::perms::owner_all);
    }
    Slot(0, {queue});
    SetQueueSetting(queue);
    // Must come after Slot, which writes the fixture's driver name. The queue is found by its own
    // name and still goes; the spooler then knows no driver of the new name, so the deletion fails
    // and the run ends in MSGF 2.
    if (c.installed) {
      Installed(0);
      lstrcpyW(GetUnfSlot(0)->driver_name, u"QV Driver Not Installed");
    }
    // Made for plain runs too and removed at the end of each case, so a list found below was
    // written by this case.
    fs::create_directories(*qv::host_path(u"C:\\backup"));
    if (c.update) TheDrvMang().settings_backup_dir = u"C:\\backup";
    EXPECT_EQ(Steps(Run()), c.steps);
    EXPECT_EQ(PrinterExists(queue), c.queue_kept);
    if (c.queue_kept) {
      EXPECT_EQ(QueueSetting(queue), u"Tray 2=Letter") << "the queue keeps its settings";
    }
    // In the one update that succeeds the text "settings" comes from the call program's script,
    // which shows that the file it wrote is the one listed.
    if (c.update) {
      const auto listed = ReadPrinterSettingsList("C:\\backup\\UPIINFO.DAT");
      if (c.queue_kept) {
        EXPECT_TRUE(listed.empty()) << "no settings file is listed";
      } else {
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(qvtest::read_file(*qv::host_path(u"C:\\backup\\" + qv::to_utf16(listed[0].second))), "settings");
      }
    }
    // A stopped run leaves its queue, so the case removes it here.
    if (PrinterExists(queue)) DeletePrinter(spltest::open(queue, PRINTER_ALL_ACCESS));
    fs::remove_all(*qv::host_path(u"C:\\backup"));
    // Cases share one test, so the fixture is reset by hand: TearDown empties the slots and
    // sub_dir_path, SetUp puts the full library back over the bare one or the text file.
    TearDown();
    SetUp();
  }
}

TEST(UninstallSettingsList, ListFileRules) {
  // Without a folder part nothing is exported; a listed printer keeps its number.
  EXPECT_EQ(ExportPrinterSettings("UPIINFO.DAT", "Office A"), 0);
  fs::create_directories(*qv::host_path(u"C:\\list"));
  // Printer 2 is complete, yet the empty PRTNAME1 ends the reading before it is reached.
  mediatest::WriteFile(u"C:\\list\\UPIINFO.DAT", "[INFO]\r\nPRTNAME1=\r\nPRTNAME2=Office B\r\nPRTINFO2=b.ini\r\n");
  EXPECT_TRUE(ReadPrinterSettingsList("C:\\list\\UPIINFO.DAT").empty()) << "the list ends at an empty first name";
  mediatest::WriteFile(u"C:\\list\\UPIINFO.DAT",
                       "[INFO]\r\nPRTNAME1=Office A\r\nPRTINFO1=..\\..\\Windows\\win.ini\r\nPRTNAME2=Office B\r\n");
  // A missing PRTINFO2 yields an empty file name and doesn't drop the printer, so the entry at
  // index i remains printer i + 1.
  auto listed = ReadPrinterSettingsList("C:\\list\\UPIINFO.DAT");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1], std::make_pair(std::string("Office B"), std::string()));
}

// The device tree's USB nodes as the registry keeps them.
void AddDevice(const std::u16string &instance, const std::vector<std::u16string> &ids,
               const std::u16string &parent = {}) {
  qvtest::AddDeviceNode(instance, ids, parent);
}

// Collects the instance ids of all device nodes. DIGCF_ALLCLASSES without DIGCF_PRESENT also
// brings in devices that aren't connected. The size field of data must be set before the first
// call, and the enumeration ends the loop by failing.
std::set<std::u16string> Devices() {
  std::set<std::u16string> out;
  HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
  SP_DEVINFO_DATA data{sizeof data, {}, 0, 0};
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) {
    WCHAR id[MAX_DEVICE_ID_LEN];
    if (CM_Get_Device_IDW(data.DevInst, id, MAX_DEVICE_ID_LEN, 0) == CR_SUCCESS) out.insert(id);
  }
  SetupDiDestroyDeviceInfoList(set);
  return out;
}

// Any failed open gives false, a refused one included. True proves that the key is there; false
// needs the caller's other checks to tell deleted from denied.
bool KeyExists(const std::u16string &path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Sets up a small device tree for the removal functions: one USB device with its print function as
// a child, and near misses that must stay, namely another product, a longer product number and a
// parallel-port printer with the same model text.
class UsbTraces : public testing::Test {
 protected:
  void SetUp() override {
    SetWindowsVersion(10, 0);
    ResetOsTypeCache();
    // Clears whatever tree is left so that the checks on the complete set of devices hold.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Enum");
    AddDevice(u"USB\\VID_04B8&PID_0005\\S1", {u"USB\\VID_04B8&PID_0005&REV_0100", u"USB\\VID_04B8&PID_0005"});
    AddDevice(u"USBPRINT\\QVRXT410\\7&1", {u"USBPRINT\\QVRXT410", u"QV RXT410"}, u"USB\\VID_04B8&PID_0005\\S1");
    AddDevice(u"USB\\VID_04B8&PID_0006\\S2", {u"USB\\VID_04B8&PID_0006"});
    AddDevice(u"USB\\VID_04B8&PID_00050\\S3", {u"usb\\vid_04b8&pid_0005"});  // other case: another id
    AddDevice(u"LPTENUM\\QVRXT410\\1", {u"QV RXT410"});
  }
  void TearDown() override { RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Enum"); }
};

TEST_F(UsbTraces, DeviceAndItsPrintFunctionOnlyByTheirIds) {
  // The count of 2 is the USB node S1 and its USBPRINT child. The child's own ids hold no vendor
  // or product number; it is reached through its parent.
  EXPECT_EQ(RemoveUsbDevice(0x04b8, 0x0005), 2);
  EXPECT_EQ(Devices(), (std::set<std::u16string>{u"USB\\VID_04B8&PID_0006\\S2", u"USB\\VID_04B8&PID_00050\\S3",
                                                  u"LPTENUM\\QVRXT410\\1"}))
      << "a model text never selects a device";
  EXPECT_EQ(RemoveUsbDevice(0, 0), 0);
  // S2 is still present, as the last check shows, so the 0 comes from the version and not from a
  // missing device.
  SetWindowsVersion(4, 0);
  ResetOsTypeCache();
  EXPECT_EQ(RemoveUsbDevice(0x04b8, 0x0006), 0) << "NT 4.0 keeps its devices";
  EXPECT_EQ(Devices().size(), 3u);
}

// Sets a key's own list to one entry for the SID (text form).
void OnlyEntry(const std::u16string &key_path, const char16_t *sid, DWORD mask, ACCESS_MODE mode, DWORD inherit) {
  // The ASSERT checks here only leave this helper; the calling test goes on after a failure.
  PSID who = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(sid, &who));
  EXPLICIT_ACCESS_W entry{mask, mode, inherit,
                          {nullptr, NO_MULTIPLE_TRUSTEE, TRUSTEE_IS_SID, TRUSTEE_IS_GROUP, static_cast<LPWSTR>(who)}};
  PACL list = nullptr;
  // With no old list to merge, the new one holds this single entry.
  ASSERT_EQ(SetEntriesInAclW(1, &entry, nullptr, &list), ERROR_SUCCESS);
  // The security functions name HKEY_LOCAL_MACHINE "MACHINE" in a path.
  std::u16string object = u"MACHINE\\" + key_path;
  ASSERT_EQ(SetNamedSecurityInfoW(object.data(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, list,
                                  nullptr),
            ERROR_SUCCESS);
  LocalFree(list);
  LocalFree(who);
}

// The device keys the system keeps for itself: only the system may delete them.
void SystemOnly(const std::u16string &key_path) {
  // S-1-5-18 is the local system account. The entry is inheritable, so it reaches the sub-keys as
  // well.
  OnlyEntry(key_path, u"S-1-5-18", KEY_ALL_ACCESS, SET_ACCESS, SUB_CONTAINERS_AND_OBJECTS_INHERIT);
}

// Copies a key's access list as raw bytes, so that two states can be compared exactly. A key
// without a list gives an empty vector.
std::vector<BYTE> ListOf(const std::u16string &key_path) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::u16string object = u"MACHINE\\" + key_path;
  EXPECT_EQ(GetNamedSecurityInfoW(object.c_str(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                                  nullptr, &sd),
            ERROR_SUCCESS);
  std::vector<BYTE> out;
  // The list lies inside the descriptor sd, so its bytes must be copied before sd is freed.
  if (list) out.assign(reinterpret_cast<BYTE *>(list), reinterpret_cast<BYTE *>(list) + list->AclSize);
  LocalFree(sd);
  return out;
}

TEST_F(UsbTraces, DeviceKeysNeedTheGrantAndKeepTheirListWhenTheyStay) {
  const std::u16string current = u"SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_04b8&Pid_0006";
  const std::u16string other = u"SYSTEM\\ControlSet001\\Enum\\USB\\Vid_04b8&Pid_0006";
  // Registry names ignore case, so this lands under the key SetUp made for product 0006 and gives
  // it a deeper sub-key that has to go first.
  AddDevice(u"USB\\Vid_04b8&Pid_0006\\S2\\Device Parameters", {u"x"});
  HKEY k = nullptr;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, (other + u"\\S2").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  RegCloseKey(k);
  SystemOnly(current);
  // Shows that the list really blocks a plain delete; without this, the success of deletePnPreg
  // would not prove that it changed the rights.
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, current.c_str()), ERROR_ACCESS_DENIED) << "the system's own key";
  EXPECT_EQ(deletePnPreg(0x04b8, 0x0006), 1);
  EXPECT_FALSE(KeyExists(current));
  EXPECT_FALSE(KeyExists(other));
  EXPECT_TRUE(KeyExists(u"SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_04B8&PID_0005")) << "another device's key";

  // A sub-key that refuses the administrators: the key stays, and so does its list.
  AddDevice(u"USB\\Vid_04b8&Pid_0006\\S2\\Locked", {u"x"});
  // The first call deleted the key together with its list, so the recreated key has to be
  // restricted again.
  SystemOnly(current);
  // S-1-5-32-544 is the Administrators group. Denying it DELETE on the lowest key lets the grant
  // on the top key succeed and the deletion still fail.
  OnlyEntry(current + u"\\S2\\Locked", u"S-1-5-32-544", DELETE, DENY_ACCESS, NO_INHERITANCE);
  // Taken once both lists are in place, so it is the exact state a failed deletion must restore.
  const std::vector<BYTE> before = ListOf(current);
  EXPECT_EQ(deletePnPreg(0x04b8, 0x0006), 0);
  EXPECT_TRUE(KeyExists(current + u"\\S2\\Locked"));
  EXPECT_EQ(ListOf(current), before) << "the grant was taken back";

  SetWindowsVersion(4, 0);
  ResetOsTypeCache();
  // Product 0005 has no restricted list, so only the version explains the 0.
  EXPECT_EQ(deletePnPreg(0x04b8, 0x0005), 0);
  EXPECT_TRUE(KeyExists(u"SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_04B8&PID_0005")) << "NT 4.0";
}

// A device is tied to a queue through its port: the library reports the device's port, and a queue
// on that port counts when its driver is a component of the set. Desk prints to USB001, so just
// product 0005 is in use at first.
TEST_F(UsbTraces, InUseWhileAQueueOfThePackagePrintsToTheDevice) {
  spltest::add_test_driver();
  ComponentSet &set = TheDrvMang().media_set;
  ResetComponentSet(set);
  AddDriverComponent(set, spltest::kDriver);
  qv::spooler::add_usb_port(u"USB001");
  qv::spooler::add_usb_port(u"USB002");
  AddQueue(u"Desk", u"USB001");
  {
    // The braces matter: the destructor removes the library's settings before the second
    // UsbLibrary sets its own.
    usbtest::UsbLibrary usb;
    usb.Devices("device 04b8 0005 USB001 QV RXT410\ndevice 04b8 0006 USB002 Other printer\n");
    EXPECT_TRUE(UsbDeviceInUse(TheDrvMang(), 0x04b8, 0x0005));
    EXPECT_FALSE(UsbDeviceInUse(TheDrvMang(), 0x04b8, 0x0006)) << "its port has no queue";
  }
  {
    usbtest::UsbLibrary without(nullptr);
    // A null library only means that nothing is copied; the file of the first block is still on
    // disk and has to be removed by hand.
    fs::remove(*qv::host_path(u"C:\\media\\Sub\\USBLIB64.dll"));
    // The same device was free a moment ago. Now its port is unknown, and Desk on USB001 is enough
    // to hold it back.
    EXPECT_TRUE(UsbDeviceInUse(TheDrvMang(), 0x04b8, 0x0006)) << "without the library every USB port counts";
  }
  DeletePrinter(spltest::open(u"Desk", PRINTER_ALL_ACCESS));
  EXPECT_FALSE(UsbDeviceInUse(TheDrvMang(), 0x04b8, 0x0005));
  // This fixture's TearDown clears only the registry tree, so the global component set is emptied
  // here.
  ResetComponentSet(set);
}

// A second driver of the package: the test driver's files (as the fixture left them on C:) under another name.
void AddSecondDriver(const std::u16string &name) {
  DRIVER_INFO_3W di{};
  di.cVersion = 3;
  // The structure keeps pointers into these strings, so they must live until the call is over. The
  // list of dependent files ends with an empty string; its nulls are added as characters because a
  // literal would be cut at the first one.
  std::u16string n = name, drv = u"C:\\media\\TSTDRV1G.DLL", data = u"C:\\media\\TSTDRV1D.VMD",
                 ui = u"C:\\media\\TSTDRV1C.DLL", deps = std::u16string(u"C:\\media\\TSTDRV1C.DLL") + u'\0' + u'\0';
  di.pName = n.data();
  di.pDriverPath = drv.data();
  di.pDataFile = data.data();
  di.pConfigFile = ui.data();
  di.pDependentFiles = deps.data();
  ASSERT_TRUE(AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&di), APD_COPY_NEW_FILES)) << GetLastError();
}

TEST_F(Uninstall, UsbDevicesGoOnlyWhenNoQueueOfThePackagePrintsToThem) {
  usbtest::UsbLibrary usb;
  usb.Devices("device 04b8 0005 USB001 QV RXT410\ndevice 04b8 0006 USB002 QV RXT410\n");
  ComponentSet &set = TheDrvMang().media_set;
  // Both products belong to the package, so whether a device goes depends on the kind of run and
  // on the queues alone.
  set.usb_vendor_ids[0] = 0x04b8;
  set.usb_product_ids[0] = 0x0005;
  set.usb_vendor_ids[1] = 0x04b8;
  set.usb_product_ids[1] = 0x0006;
  set.usb_id_count = 2;
  // Desk needs a driver of its own: a queue on the fixture's driver would keep that driver from
  // being deleted. Listing it as a component makes Desk count as a queue of the package.
  AddSecondDriver(u"QV Second Driver");
  AddDriverComponent(set, u"QV Second Driver");
  for (bool update : {true, false}) {
    SCOPED_TRACE(update ? "update" : "plain");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Enum");
    AddDevice(u"USB\\VID_04B8&PID_0005\\S1", {u"USB\\VID_04B8&PID_0005"});
    AddDevice(u"USB\\VID_04B8&PID_0006\\S2", {u"USB\\VID_04B8&PID_0006"});
    qv::spooler::add_usb_port(u"USB002");
    AddQueue(u"Desk", u"USB002", u"QV Second Driver");  // a queue of the package the run leaves
    Slot(0, {update ? u"Office U" : u"Office P"});
    Installed(0);
    if (update) {
      fs::create_directories(*qv::host_path(u"C:\\backup"));
      TheDrvMang().settings_backup_dir = u"C:\\backup";
    }
    auto seen = Run();
    // Stops here when no message came, since back() on an empty list is undefined.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().message, kMsgInstallF);
    // No queue prints to USB001, so product 0005 goes in the plain run, while the update keeps it.
    // Product 0006 stays in both because of Desk on USB002.
    const auto left = Devices();
    EXPECT_EQ(left.count(u"USB\\VID_04B8&PID_0005\\S1"), update ? 1u : 0u) << "unused: gone in a plain run";
    EXPECT_EQ(left.count(u"USB\\VID_04B8&PID_0006\\S2"), 1u) << "Desk still prints to it";
    DeletePrinter(spltest::open(u"Desk", PRINTER_ALL_ACCESS));
    // The run deleted the fixture's driver, and the next round's queue needs it again.
    spltest::add_test_driver();
    // Slot appends to the lists, so the old names are released before the next round fills slot 0.
    GetUnfSlot(0)->ReleasePrinters();
    GetUnfSlot(0)->ReleaseInstalled();
  }
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Enum");
}

TEST(PrinterWindows, OnlyTheQueueWindowOfTheShell) {
  // This process is not the shell: a window titled with the printer's name stays open.
  HWND window = CreateWindowExW(0, u"STATIC", u"Office A", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_TRUE(window);
  // The callback gets the printer's name through its LPARAM. The title matches exactly here, so
  // the window survives only because the owning process is checked too.
  EnumWindows(DeletePrinterDlg, reinterpret_cast<LPARAM>(u"Office A"));
  EXPECT_TRUE(IsWindow(window));
  DestroyWindow(window);
}

}  // namespace
