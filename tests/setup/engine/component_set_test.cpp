// Component sets read from the media Driver.ini and from small broken copies: driver codes by destination, the
// selected code, valid and invalid components, device matching and the selection rules.
#include "engine/component_set.h"

#include <gtest/gtest.h>

#include <array>

#include "engine/ini_keys.h"
#include "engine/os_type.h"
#include "media.h"

namespace {

using mediatest::MediaPath;

// The language code InstalledLang reports for each component; 0 stands for no installed driver.
DWORD g_installed = 0;
DWORD InstalledLang(int, const std::u16string &, DWORD) { return g_installed; }

// Like a fresh run on Windows 6.1 AMD64 with market 1 and nothing installed. Tests may change the
// shared environment freely, as TearDown puts it back.
class ComponentSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::SetOs(6, 1, PROCESSOR_ARCHITECTURE_AMD64);
    ResetOsTypeCache();
    ResetIniProfileChoice();
    g_installed = 0;
    env_ = ComponentEnvironment{1, true, InstalledLang};
    CurrentComponentEnvironment() = env_;
  }
  void TearDown() override { CurrentComponentEnvironment() = ComponentEnvironment{}; }
  ComponentEnvironment env_;
  const std::u16string driver_ini_ = MediaPath("Driver/Driver.ini");
};

TEST_F(ComponentSetTest, MediaDriverIniForEnglishMarket1) {
  ComponentSet set;
  ASSERT_EQ(LoadDriverIniSet(set, driver_ini_.c_str(), 0x0409), 1);
  EXPECT_EQ(set.name, u"QV Page Printer");
  EXPECT_EQ(set.date[0], 20261120u);
  EXPECT_EQ(set.date[1], 3u);
  ASSERT_EQ(set.driver_code_count, 3);  // 0411-0002 is another market's
  // Market in the high word, language in the low one: 0x00010409 is English for market 1.
  EXPECT_EQ(set.driver_codes[2], 0x00010409u);
  EXPECT_EQ(set.driver_code_names[2], u"English (market 1)");
  EXPECT_EQ(set.driver_code_names[1], u"Unknown");
  // English was requested, and the code made for the own market at index 2 wins over the plain
  // 0409 at index 0.
  EXPECT_EQ(set.selected_code_index, 2);
  EXPECT_EQ(set.snmp_status, 0u);
  EXPECT_EQ(set.snmp_community, u"public");
  EXPECT_EQ(set.snmp_device_index, 1u);
  ASSERT_EQ(set.component_count, 4);  // Comp.5 is beyond ComponentNum

  // The cast is unchecked, so it relies on the first component of the media file being an INF one.
  const auto &pcl = static_cast<const DRVINI_COMP_INF &>(*set.components[0]);
  EXPECT_EQ(pcl.name, u"PCL XL driver (market 1)");
  EXPECT_EQ(pcl.source_dir, std::u16string(MediaPath("Driver")) + u"\\Drivers\\VS64");
  EXPECT_EQ(pcl.uninst_info, std::u16string(MediaPath("Driver")) + u"\\Drivers\\VS64\\QVPRINT.INF\\QVUNINST.INI");
  EXPECT_EQ(pcl.printer_add_name, u"QV Page Printer");
  EXPECT_TRUE(pcl.has_driver_if_path);
  EXPECT_EQ(pcl.valid, 1);
  EXPECT_EQ(pcl.mandatory, 1);
  EXPECT_EQ(set.components[1]->valid, 0);  // no InfPath: listed, not installable
  const auto &tool = static_cast<const DRVINI_COMP_TOOL &>(*set.components[2]);
  EXPECT_EQ(tool.command_line, std::u16string(MediaPath("Driver")) + u"\\Tools\\StatusMon.exe /install");
  EXPECT_EQ(tool.is_default, 1);
  EXPECT_EQ(tool.selected, 1);
  // Groups are indexed from 0, so entries 2 and 3 belong to Comp.3 and Comp.4.
  EXPECT_EQ(set.select_group[2], 1);
  EXPECT_EQ(set.select_group[3], 1);
}

TEST_F(ComponentSetTest, SelectedCodeChoice) {
  ComponentSet set;
  ASSERT_EQ(LoadDriverIniSet(set, driver_ini_.c_str(), 0x0409), 1);
  // The set holds 0409, 0411 and 00010409. An exact code wins; 00030409 has no match for market 3
  // and falls back to plain 0409 at index 0; an unknown language or 0 takes the first code.
  constexpr std::array<std::pair<DWORD, int>, 5> kRequests = {
      {{0x00010409, 2}, {0x00030409, 0}, {0x0411, 1}, {0x0407, 0}, {0, 0}}};
  for (auto [requested, index] : kRequests) EXPECT_EQ(SelectDriverCodeIndex(set, requested), index) << std::hex << requested;
  // Reading again with another code replaces the components, so the names change with the
  // language.
  ASSERT_EQ(ReadComponents(set, 0x0411, 0), 1);
  EXPECT_EQ(set.components[0]->name, u"PCL XL driver (Japanese)");
}

// The last argument of ReadComponents decides: with 0 the installed driver's language overrides
// the requested code, with 1 the requested code is used although 0411 is installed.
TEST_F(ComponentSetTest, InstalledDriverCodeWinsUnlessForced) {
  g_installed = 0x0411;
  ComponentSet set;
  ASSERT_EQ(LoadDriverIniSet(set, driver_ini_.c_str(), 0x0409), 1);
  EXPECT_EQ(set.components[0]->name, u"PCL XL driver (Japanese)");
  EXPECT_EQ(set.components[0]->driver_code, 0x0411u);
  EXPECT_EQ(set.components[0]->installed_code, 0x0411u);
  ASSERT_EQ(ReadComponents(set, 0x00010409, 1), 1);
  EXPECT_EQ(set.components[0]->name, u"PCL XL driver (market 1)");
  g_installed = 0x0C0A;  // not one of the set's codes: the set's first
  ASSERT_EQ(ReadComponents(set, 0x00010409, 0), 1);
  EXPECT_EQ(set.components[0]->driver_code, 0x0409u);
}

// One Driver.ini text with the value the load should return for it under the given web update
// setting.
struct BrokenCase {
  const char *name;
  const char *ini;
  bool web_update;
  int want;
};

// About the least a Driver.ini needs to load without web update. It has no date or URL, so the
// same text fails once web update is allowed.
constexpr char kGood[] =
    "[Common]\r\nPrinterName=P\r\nSearchSNMPID=1.2\r\nDriverCodes=0409\r\nComponentNum=1\r\n"
    "[Comp.1]\r\nType=inf\r\nDriverName=D\r\nName=N\r\nInfPath=a.inf\r\nUninstInfo=u.ini\r\n";

const std::array<BrokenCase, 9> kBroken = {{
    {"without web update, date and URL may be missing", kGood, false, 1},
    {"with web update they are needed", kGood, true, 0},
    {"no PrinterName", "[Common]\r\nSearchSNMPID=1\r\nDriverCodes=0409\r\nComponentNum=1\r\n", false, 0},
    {"no SearchSNMPID", "[Common]\r\nPrinterName=P\r\nDriverCodes=0409\r\nComponentNum=1\r\n", false, 0},
    {"no DriverCodes", "[Common]\r\nPrinterName=P\r\nSearchSNMPID=1\r\nComponentNum=1\r\n", false, 0},
    {"USB item without comma", "[Common]\r\nPrinterName=P\r\nSearchUSBID=0FE1\r\nSearchSNMPID=1\r\nDriverCodes=0409\r\n",
     false, 0},
    {"ComponentNum 0", "[Common]\r\nPrinterName=P\r\nSearchSNMPID=1\r\nDriverCodes=0409\r\nComponentNum=0\r\n", false, 0},
    {"component without Type",
     "[Common]\r\nPrinterName=P\r\nSearchSNMPID=1\r\nDriverCodes=0409\r\nComponentNum=1\r\n[Comp.1]\r\nName=N\r\n", false, 0},
    {"InfPath without UninstInfo",
     "[Common]\r\nPrinterName=P\r\nSearchSNMPID=1\r\nDriverCodes=0409\r\nComponentNum=1\r\n"
     "[Comp.1]\r\nType=inf\r\nDriverName=D\r\nName=N\r\nInfPath=a.inf\r\n",
     false, 0},
}};

TEST_F(ComponentSetTest, BrokenDriverIniFailsTheRead) {
  for (const auto &c : kBroken) {
    CurrentComponentEnvironment().web_update_allowed = c.web_update;
    // Each case overwrites the same file, and a new set is used so that nothing read earlier can
    // hide a missing item.
    const auto path = mediatest::WriteFile(u"C:\\Driver.ini", c.ini);
    ComponentSet set;
    EXPECT_EQ(LoadDriverIniSet(set, path.c_str(), 0x0409), c.want) << c.name;
  }
}

TEST_F(ComponentSetTest, DeviceMatching) {
  ComponentSet set;
  ASSERT_EQ(LoadDriverIniSet(set, driver_ini_.c_str(), 0x0409), 1);
  EXPECT_EQ(MatchSnmpId(set, u"1.3.6.1.4.1.57013.1.2"), 1);
  // The whole identifier has to match; a leading part of it is not enough.
  EXPECT_EQ(MatchSnmpId(set, u"1.3.6.1.4.1.57013.1"), 0);
  EXPECT_EQ(MatchUsbId(set, 0x0FE1, 0x0123, "QV Page Printer 410"), 1);
  EXPECT_EQ(MatchUsbId(set, 0x0FE1, 0x0123, "QV Page Printer 420"), 0);  // the model name must match
  // The same call with product 0x0456 accepts any model name, so the name counts only for entries
  // that state one.
  EXPECT_EQ(MatchUsbId(set, 0x0FE1, 0x0456, "anything"), 1);
  EXPECT_EQ(IsDriverCodeOfSet(set, 0x00010409), 1);
  // This code belongs to market 2 and was left out when the set was loaded for market 1.
  EXPECT_EQ(IsDriverCodeOfSet(set, 0x00020411), 0);

  const auto no_usb = mediatest::WriteFile(u"C:\\Driver.ini", kGood);
  CurrentComponentEnvironment().web_update_allowed = false;
  ComponentSet plain;
  ASSERT_EQ(LoadDriverIniSet(plain, no_usb.c_str(), 0x0409), 1);
  // Without USB entries the first slot holds 0xFFFF and the count is 0, so no device matches.
  EXPECT_EQ(plain.usb_vendor_ids[0], 0xFFFF);
  EXPECT_EQ(MatchUsbId(plain, 0x0FE1, 0x0123, ""), 0);
  ResetComponentSet(plain);
  EXPECT_EQ(plain.usb_id_count, 0);
}

TEST_F(ComponentSetTest, SelectionRules) {
  ComponentSet set;
  ASSERT_EQ(LoadDriverIniSet(set, driver_ini_.c_str(), 0x0409), 1);
  // Mandatory 1 stays; the invalid 2 cannot be chosen; 3 is the last selected member of the select group {3, 4}.
  EXPECT_EQ(SetComponentSelected(set, 0, 0), 1);
  EXPECT_EQ(SetComponentSelected(set, 1, 1), 0);
  EXPECT_EQ(IsComponentSelected(set, 1), 0);
  // Refused while index 3 is unselected, since the group would be left empty; once index 3 is
  // chosen, the same call gives 0.
  EXPECT_EQ(SetComponentSelected(set, 2, 0), 1);
  EXPECT_EQ(SetComponentSelected(set, 3, 1), 1);
  EXPECT_EQ(SetComponentSelected(set, 2, 0), 0);  // now 4 holds the group
  EXPECT_EQ(SetComponentSelected(set, 3, 0), 1);
  // The set has four components, so 9 and -1 lie outside it and read as not selected.
  EXPECT_EQ(SetComponentSelected(set, 9, 1), 0);
  EXPECT_EQ(IsComponentSelected(set, -1), 0);

  // A choice group {3, 4} in a copy: exactly one stays selected.
  ComponentSet copy;
  CopyComponentSet(copy, set);
  copy.select_group.fill(0);
  // Equal group numbers tie the two together. Clearing the only selected one is refused, while
  // choosing the other clears the first.
  copy.choice_group[2] = copy.choice_group[3] = 1;
  copy.components[2]->selected = 1;
  copy.components[3]->selected = 0;
  EXPECT_EQ(SetComponentSelected(copy, 2, 0), 1);
  EXPECT_EQ(SetComponentSelected(copy, 3, 1), 1);
  EXPECT_EQ(IsComponentSelected(copy, 2), 0);
  EXPECT_EQ(IsComponentSelected(set, 3), 1);  // the original is untouched by the copy's changes
  EXPECT_NE(copy.components[0].get(), set.components[0].get());
  // The copy keeps the derived type, so INF fields are not lost when components are copied through
  // their base pointer.
  EXPECT_NE(dynamic_cast<DRVINI_COMP_INF *>(copy.components[0].get()), nullptr);
}

}  // namespace
