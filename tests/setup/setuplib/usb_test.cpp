// USB print devices through a stand-in USBLIB64.dll: the records listed from its tree (cut texts, a missing
// model text, a count that disagrees with the list), the systems that never load it, a missing library or
// entry point, and which devices of the component set's USB list each operation acts on.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/component_set.h"
#include "engine/setup_mang.h"
#include "os_version.h"
#include "qv/paths.h"
#include "qvtest.h"
#include "read_file.h"
#include "setuplib/lt_usb.h"

namespace usb_test {

namespace fs = std::filesystem;

fs::path host(const std::u16string &win_path) { return *qv::host_path(win_path); }

class Usb : public testing::Test {
 protected:
  void SetUp() override {
    SetWindowsVersion(5, 1);
    scenario_ = qvtest::root() / "usb-scenario.txt";
    log_ = qvtest::root() / "usb-calls.log";
    setenv("QV_USBLIB_SCENARIO", scenario_.c_str(), 1);
    setenv("QV_USBLIB_LOG", log_.c_str(), 1);
    Install(QV_USBLIB, u"C:\\media\\Sub");
    TheSetupMang().sub_dir_path = u"C:\\media\\Sub";
  }
  void TearDown() override {
    unsetenv("QV_USBLIB_SCENARIO");
    unsetenv("QV_USBLIB_LOG");
    TheSetupMang().sub_dir_path.clear();
  }
  static void Install(const char *library, const std::u16string &folder) {
    fs::create_directories(host(folder));
    fs::copy_file(library, host(folder + u"\\USBLIB64.dll"), fs::copy_options::overwrite_existing);
  }
  void Devices(const std::string &text) { std::ofstream(scenario_) << text; }
  // The calls the library saw since the last look.
  std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);)
      if (line != "load" && line != "EnumerateHostControllers" && line != "FreeUSBTREE") calls.push_back(line);
    fs::remove(log_);
    return calls;
  }
  bool Loaded() {
    std::string all = qvtest::read_file(log_);
    fs::remove(log_);
    return !all.empty();
  }
  fs::path scenario_, log_;
};

TEST_F(Usb, RecordsFromTheTree) {
  const std::string long_model(300, 'M');
  Devices("device 04b8 0005 USB001 XYZ 1000\n"
          "device 04b8 0006 - -\n"
          "device 1111 2222 USB003 " + long_model + "\n");
  UsbPrintDevice *found = nullptr;
  ASSERT_EQ(UsbEnumPrintDevices(&found), 3);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found[0].VendorId, 0x04b8);
  EXPECT_EQ(found[0].ProductId, 0x0005);
  EXPECT_EQ(found[0].HasModel, 1);
  EXPECT_STREQ(found[0].Model, "XYZ 1000");
  EXPECT_STREQ(found[0].Port, "USB001");
  EXPECT_EQ(found[1].HasModel, 0);
  EXPECT_STREQ(found[1].Model, "");
  EXPECT_STREQ(found[1].Port, "");
  EXPECT_EQ(std::string(found[2].Model), long_model.substr(0, sizeof found[2].Model - 1));
  UsbFreePrintDevices(found);
}

TEST_F(Usb, CountAndListDisagree) {
  struct Case {
    const char *scenario;
    int records;
  } cases[] = {
      {"count 3\ndevice 04b8 0005 USB001 A\ndevice 04b8 0006 USB002 B\n", 2},
      {"count 1\ndevice 04b8 0005 USB001 A\ndevice 04b8 0006 USB002 B\n", 1},
      {"count 0\ndevice 04b8 0005 USB001 A\n", 0},
      {"", 0},
  };
  for (auto &c : cases) {
    Devices(c.scenario);
    UsbPrintDevice *found = reinterpret_cast<UsbPrintDevice *>(&c);
    EXPECT_EQ(UsbEnumPrintDevices(&found), c.records) << c.scenario;
    EXPECT_EQ(found == nullptr, c.records == 0) << c.scenario;
    UsbFreePrintDevices(found);
  }
}

TEST_F(Usb, SystemsAndLibraries) {
  Devices("device 04b8 0005 USB001 A\n");
  UsbPrintDevice *found = nullptr;
  // NT 4.0 never loads it; Windows 98 does.
  SetWindowsVersion(4, 0, 2);
  EXPECT_EQ(UsbEnumPrintDevices(&found), 0);
  EXPECT_EQ(found, nullptr);
  EXPECT_FALSE(Loaded());
  SetWindowsVersion(4, 10, 1);
  EXPECT_EQ(UsbEnumPrintDevices(&found), 1);
  EXPECT_TRUE(Loaded());
  UsbFreePrintDevices(found);
  SetWindowsVersion(5, 1);
  // Without a SubDir folder the bare name is loaded, as the system searches for it.
  TheSetupMang().sub_dir_path.clear();
  EXPECT_EQ(UsbEnumPrintDevices(&found), -1);
  WCHAR system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  Install(QV_USBLIB, system);
  EXPECT_EQ(UsbEnumPrintDevices(&found), 1);
  UsbFreePrintDevices(found);
  // A library without FreeUSBTREE cannot list.
  Install(QV_USBLIB_PARTIAL, u"C:\\media\\Sub");
  TheSetupMang().sub_dir_path = u"C:\\media\\Sub";
  EXPECT_EQ(UsbEnumPrintDevices(&found), -1);
  EXPECT_EQ(found, nullptr);
  // A folder too long for the library's path.
  TheSetupMang().sub_dir_path = u"C:\\" + std::u16string(260, u'a');
  EXPECT_EQ(UsbEnumPrintDevices(&found), -1);
}

ComponentSet SetOf(std::initializer_list<std::tuple<WORD, WORD, const char16_t *>> entries) {
  ComponentSet set;
  for (auto &[vid, pid, model] : entries) {
    set.usb_vendor_ids[set.usb_id_count] = vid;
    set.usb_product_ids[set.usb_id_count] = pid;
    set.usb_has_model[set.usb_id_count] = model != nullptr;
    if (model) set.usb_model_names[set.usb_id_count] = model;
    ++set.usb_id_count;
  }
  return set;
}

TEST_F(Usb, OperationsActOnTheSetsDevices) {
  Devices("device 04b8 0005 USB001 XYZ 1000\n"
          "device 04b8 0005 USB002 ABC\n"
          "device 04b8 0005 USB003 -\n"
          "device 04b8 0006 USB004 anything\n"
          "device 1111 2222 USB005 XYZ\n");
  // The first entry asks for the model text's beginning; the second takes the ids alone; the third, an empty
  // model name, does too; the last repeats the first device's ids and must not bring a second call.
  ComponentSet set = SetOf({{0x04b8, 0x0005, u"XYZ"}, {0x04b8, 0x0006, nullptr}, {0x3333, 0x4444, u""},
                            {0x04b8, 0x0005, u"XYZ 1"}});
  UsbResetPrintConfig(set);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ResetUSBPRINTconfig 04b8:0005", "ResetUSBPRINTconfig 04b8:0006"}));
  // By the ids alone.
  UsbInstallPrintDevices(set, 7);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"InstallUSBPRINTdevice 04b8:0005 7", "InstallUSBPRINTdevice 04b8:0005 7",
                                               "InstallUSBPRINTdevice 04b8:0005 7", "InstallUSBPRINTdevice 04b8:0006 7"}));
  struct Case {
    void (*op)(const ComponentSet &);
    const char *entry;
  } cases[] = {{UsbRestartPrintDevices, "RestartUSBPRINTdevice"},
               {UsbRemovePrintDevices, "RemoveUSBPRINTdevice"},
               {UsbSetFlagPrintDevices, "SetflagUSBPRINTdevice"}};
  for (auto &c : cases) {
    c.op(set);
    const std::string a = std::string(c.entry) + " 04b8:0005", b = std::string(c.entry) + " 04b8:0006";
    EXPECT_EQ(Calls(), (std::vector<std::string>{a, a, a, b})) << c.entry;
  }
  // Only Vista and later set the print driver.
  UsbSetPrintDriver(set);
  EXPECT_FALSE(Loaded());
  SetWindowsVersion(6, 0);
  UsbSetPrintDriver(set);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"SetUSBPRINTdriver 04b8:0005", "SetUSBPRINTdriver 04b8:0006"}));
}

TEST_F(Usb, ParallelPortReset) {
  UsbResetLptPrintConfig("");
  UsbResetLptPrintConfig(nullptr);
  EXPECT_FALSE(Loaded());
  UsbResetLptPrintConfig("VQ_RXT410");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ResetLPTPRINTconfig VQ_RXT410"}));
}

}  // namespace usb_test
