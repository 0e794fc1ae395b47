// Device nodes from the Enum keys: parents and children, ids and properties, information sets, and removal
// of a node with the nodes below it; and the cabinet walk with its callback's choices.
#include <cfgmgr32.h>
#include <gtest/gtest.h>
#include <setupapi.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device_nodes.h"
#include "qv/paths.h"
#include "qv/text.h"
#include "qvtest.h"

namespace {

// Adds a node with a single hardware id. With no parent given, the node hangs directly below the
// root, as the tree test confirms.
void Node(const std::u16string &instance, const std::u16string &hardware_id, const std::u16string &parent = {}) {
  qvtest::AddDeviceNode(instance, {hardware_id}, parent);
}

// Gives an empty string when the node has no id to return, so a stale node fails a comparison
// instead of stopping the test.
std::u16string IdOf(DEVINST node) {
  WCHAR id[MAX_DEVICE_ID_LEN] = {};
  return CM_Get_Device_IDW(node, id, MAX_DEVICE_ID_LEN, 0) == CR_SUCCESS ? std::u16string(id) : u"";
}

// Collects the ids of the present nodes in the set's own order; enumeration ends with the first
// index that fails.
std::vector<std::u16string> Listed() {
  std::vector<std::u16string> out;
  HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
  // The structure's size has to be filled in before the call, which uses it to tell the
  // structure's version.
  SP_DEVINFO_DATA data{sizeof data, {}, 0, 0};
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) out.push_back(IdOf(data.DevInst));
  SetupDiDestroyDeviceInfoList(set);
  return out;
}

TEST(DeviceNodes, TreePropertiesAndRemoval) {
  Node(u"USB\\VID_04B8&PID_0005\\S1", u"USB\\VID_04B8&PID_0005");
  Node(u"USBPRINT\\QVRXT410\\1", u"USBPRINT\\QVRXT410", u"USB\\VID_04B8&PID_0005\\S1");
  Node(u"USB\\VID_04B8&PID_0006\\S2", u"USB\\VID_04B8&PID_0006");
  // The nodes were added as S1, print function, S2, but are listed with both USB devices first, so
  // the order is not that of creation.
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"USB\\VID_04B8&PID_0005\\S1", u"USB\\VID_04B8&PID_0006\\S2",
                                                   u"USBPRINT\\QVRXT410\\1"}));
  HDEVINFO set = SetupDiGetClassDevsW(nullptr, u"USBPRINT", nullptr, DIGCF_ALLCLASSES);
  SP_DEVINFO_DATA data{sizeof data, {}, 0, 0};
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &data));
  EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 1, &data)) << "the enumerator picks one bus";
  // Read again so that data describes entry 0 whatever the failed call did to it.
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &data));
  BYTE buffer[64];
  DWORD type = 0, needed = 0;
  // Four bytes cannot hold the id, so this must fail for size; the full buffer then succeeds.
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &data, SPDRP_HARDWAREID, &type, buffer, 4, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyW(set, &data, SPDRP_HARDWAREID, &type, buffer, sizeof buffer, &needed));
  EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
  // The value is a list of strings, and reading it as one string stops at the first null, which
  // compares the first hardware id.
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(buffer)), u"USBPRINT\\QVRXT410");
  DEVINST parent = 0, child = 0, root = 0;
  ASSERT_EQ(CM_Get_Parent(&parent, data.DevInst, 0), CR_SUCCESS);
  EXPECT_EQ(IdOf(parent), u"USB\\VID_04B8&PID_0005\\S1");
  ASSERT_EQ(CM_Get_Child(&child, parent, 0), CR_SUCCESS);
  // Walking up to the parent and down again gives the same node value, not just a node with the
  // same id.
  EXPECT_EQ(child, data.DevInst);
  ASSERT_EQ(CM_Get_Parent(&root, parent, 0), CR_SUCCESS);
  EXPECT_EQ(IdOf(root), u"HTREE\\ROOT\\0");
  // Goes in as the buffer's size in bytes and is written by the call, so it is a variable and not
  // a constant.
  ULONG size = sizeof buffer;
  EXPECT_EQ(CM_Get_DevNode_Registry_PropertyW(parent, CM_DRP_HARDWAREID, nullptr, buffer, &size, 0), CR_SUCCESS);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(buffer)), u"USB\\VID_04B8&PID_0005");
  SetupDiDestroyDeviceInfoList(set);

  // Removing the USB device takes its print function along; the other device stays.
  set = SetupDiGetClassDevsW(nullptr, u"USB", nullptr, DIGCF_ALLCLASSES);
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &data));
  EXPECT_TRUE(SetupDiRemoveDevice(set, &data));
  // data still names the removed node, so a second removal reports that the device is gone.
  EXPECT_FALSE(SetupDiRemoveDevice(set, &data)) << "already gone";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SUCH_DEVINST));
  SetupDiDestroyDeviceInfoList(set);
  EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"USB\\VID_04B8&PID_0006\\S2"}));
  // The child's node value from before the removal is no longer valid, which shows the print
  // function went with its USB parent.
  EXPECT_EQ(CM_Get_Parent(&parent, child, 0), CR_INVALID_DEVNODE);
  // Takes the Enum keys away, and with them the node left over from this test.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Enum");
}

// Carries the callback's orders in and its record out: the flags and folder are set before the
// walk, and offered grows during it.
struct Walk {
  std::vector<std::u16string> offered;
  std::u16string folder;
  bool skip_second = false, abort_on_inf = false;
};

UINT CALLBACK WalkCallback(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR) {
  auto &w = *static_cast<Walk *>(context);
  // Other notifications need no choice from the callback, so they are answered with success.
  if (notification != SPFILENOTIFY_FILEINCABINET) return NO_ERROR;
  auto *info = reinterpret_cast<FILE_IN_CABINET_INFO_W *>(param1);
  // Recorded before any choice is made, so skipped and aborted files count as offered too.
  w.offered.push_back(info->NameInCabinet);
  if (w.abort_on_inf && w.offered.back().find(u".inf") != std::u16string::npos) {
    // The code set here becomes the last error of the failed walk, which the test reads back.
    info->Win32Error = ERROR_INVALID_NAME;
    return FILEOP_ABORT;
  }
  // The current file is already in the list, so a size of 2 means this is the second one.
  if (w.skip_second && w.offered.size() == 2) return FILEOP_SKIP;
  // The name may contain a folder: sub\b.inf with the folder C:\out0 becomes C:\out0\sub\b.inf.
  std::u16string target = w.folder + u"\\" + info->NameInCabinet;
  lstrcpyW(info->FullTargetName, target.c_str());
  return FILEOP_DOIT;
}

TEST(Cabinets, EveryFileOfferedAndExtractedWhereTheCallbackSays) {
  namespace fs = std::filesystem;
  const fs::path content = qvtest::root() / "cab-content";
  fs::create_directories(content / "sub");
  // The temporary stream closes at the end of the statement, so the file is complete before gcab
  // reads it.
  std::ofstream(content / "a.txt") << "first file\n";
  std::ofstream(content / "sub" / "b.inf") << "second file\n";
  // Run from inside the content folder, so the cabinet stores the relative names a.txt and
  // sub/b.inf.
  ASSERT_EQ(qvtest::run("cd " + content.string() + " && gcab -c -z " + (qvtest::root() / "t.cab").string() +
                        " a.txt sub/b.inf"),
            0);
  const std::u16string cab = qv::windows_path((qvtest::root() / "t.cab").string());
  struct Case {
    const char *name;
    bool skip_second, abort_on_inf;
    BOOL result;
    std::vector<std::string> files;
  } cases[] = {
      {"all", false, false, TRUE, {"a.txt", "sub/b.inf"}},
      {"second skipped", true, false, TRUE, {"a.txt"}},
      {"aborted", false, true, FALSE, {"a.txt"}},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Walk w;
    // Each row extracts into its own folder, C:\out0, C:\out1 and so on, so files from an earlier
    // row are not counted in a later one.
    w.folder = u"C:\\out" + qv::to_utf16(std::to_string(n++));
    w.skip_second = c.skip_second;
    w.abort_on_inf = c.abort_on_inf;
    fs::create_directories(*qv::host_path(w.folder));
    EXPECT_EQ(SetupIterateCabinetW(cab.c_str(), 0, WalkCallback, &w), c.result);
    if (!c.result) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    }
    // The same for every row, because skipping and aborting both happen at the second file, after
    // it was offered. Names arrive with backslashes.
    EXPECT_EQ(w.offered, (std::vector<std::u16string>{u"a.txt", u"sub\\b.inf"}));
    std::vector<std::string> found;
    for (auto &e : fs::recursive_directory_iterator(*qv::host_path(w.folder)))
      if (e.is_regular_file()) found.push_back(fs::relative(e.path(), *qv::host_path(w.folder)).string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.files);
  }
  // Starts with a cabinet's signature, but what follows is not a valid header.
  std::ofstream(qvtest::root() / "bad.cab") << "MSCF but not really";
  Walk w;
  EXPECT_FALSE(SetupIterateCabinetW(qv::windows_path((qvtest::root() / "bad.cab").string()).c_str(), 0, WalkCallback, &w));
  EXPECT_FALSE(SetupIterateCabinetW(u"C:\\missing.cab", 0, WalkCallback, &w));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
