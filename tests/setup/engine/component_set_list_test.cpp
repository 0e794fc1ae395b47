// The chain of Tool.ini sets read from the media's tool folder (a broken Tool.ini and hidden folders left
// out), the Driver.ini loader, and the path helpers over component paths.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/component_set.h"
#include "engine/ini_keys.h"
#include "engine/os_type.h"
#include "media.h"

namespace {

using mediatest::MediaPath;

// Fixes the system at Windows 6.1 on AMD64 and drops cached answers, so that a test does not
// depend on those run before it. The environment is shared by the whole program and is therefore
// put back afterwards.
class ToolSetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::SetOs(6, 1, PROCESSOR_ARCHITECTURE_AMD64);
    ResetOsTypeCache();
    ResetIniProfileChoice();
    CurrentComponentEnvironment() = ComponentEnvironment{2, true};
  }
  void TearDown() override { CurrentComponentEnvironment() = ComponentEnvironment{}; }
};

TEST_F(ToolSetsTest, EveryReadableToolIniOfTheFolderIsChained) {
  // A non-null marker, so the test notices if the load leaves the pointer alone.
  ComponentSet *first = reinterpret_cast<ComponentSet *>(1);
  ASSERT_EQ(LoadToolSets(MediaPath("Tools").c_str(), 0x0411, &first), 2);
  // Looked up by name, so the test does not depend on the order in which the folder lists its
  // entries.
  std::map<std::u16string, const ComponentSet *> by_name;
  for (const ComponentSet *s = first; s; s = s->next) by_name[s->name] = s;
  ASSERT_EQ(by_name.size(), 2u);  // Broken has no ToolName, .hidden and NoIni are not read

  const ComponentSet &probe = *by_name.at(u"QV Network Probe");
  EXPECT_EQ(probe.date[0], 20261201u);
  EXPECT_EQ(probe.date[1], 2u);
  EXPECT_EQ(probe.url, u"http://127.0.0.1/tools/probe/");
  ASSERT_EQ(probe.driver_code_count, 2);  // 0411-0001 is another destination's
  // The high word is the destination and the low word the language: 0x00020411 is language 0411
  // for destination 2, the one set in SetUp.
  EXPECT_EQ(probe.driver_codes[1], 0x00020411u);
  EXPECT_EQ(probe.driver_code_names[0], u"English");
  // A code without a known name is still listed, under the name Unknown.
  EXPECT_EQ(probe.driver_code_names[1], u"Unknown");
  EXPECT_EQ(probe.usb_id_count, 0);
  EXPECT_EQ(probe.snmp_id_count, 0);
  ASSERT_EQ(probe.component_count, 1);
  const auto *tool = dynamic_cast<const DRVINI_COMP_TOOL *>(probe.components[0].get());
  ASSERT_NE(tool, nullptr);
  // The command line holds the full path below the folder of its own Tool.ini, followed by the
  // arguments.
  EXPECT_EQ(tool->command_line, MediaPath("Tools/Probe") + u"\\Probe.exe /scan");
  EXPECT_EQ(tool->mandatory, 1);
  EXPECT_EQ(tool->selected, 1);

  const ComponentSet &update = *by_name.at(u"QV Updater");
  ASSERT_EQ(update.component_count, 1);
  EXPECT_EQ(update.components[0]->name, u"Updater");

  // A reset keeps the chain; freeing the first frees them all (checked under the sanitiser preset).
  ResetComponentSet(*first);
  EXPECT_NE(first->next, nullptr);
  FreeComponentSetList(first);
  FreeComponentSetList(nullptr);
}

// A folder without a Tool.ini, a missing folder and an empty path all give 0 and a null chain, not
// an error of their own.
TEST_F(ToolSetsTest, FoldersWithoutToolSetsGiveNone) {
  ComponentSet *first = reinterpret_cast<ComponentSet *>(1);
  for (const std::u16string &folder : {MediaPath("Tools/NoIni"), MediaPath("Nowhere"), std::u16string()}) {
    EXPECT_EQ(LoadToolSets(folder.c_str(), 0x0409, &first), 0) << qv::to_utf8(folder);
    EXPECT_EQ(first, nullptr);
  }
  ComponentSet broken;
  // Read directly, the broken file returns 0, which is why the folder scan leaves it out of the
  // chain.
  EXPECT_EQ(LoadToolIniSet(broken, MediaPath("Tools/Broken/Tool.ini").c_str(), 0x0409), 0);
}

TEST_F(ToolSetsTest, LoadDriverSetReadsTheFolderDriverIni) {
  // The callback answers 0 for each component, meaning no driver is installed, so the requested
  // language decides.
  CurrentComponentEnvironment() = ComponentEnvironment{1, true, [](int, const std::u16string &, DWORD) -> DWORD {
                                                         return 0;
                                                       }};
  ComponentSet *set = nullptr;
  ASSERT_EQ(LoadDriverSet(MediaPath("Driver").c_str(), 0x0409, &set), 1);
  EXPECT_EQ(set->name, u"QV Page Printer");
  FreeComponentSetList(set);
  EXPECT_EQ(LoadDriverSet(MediaPath("Tools").c_str(), 0x0409, &set), 0);
  EXPECT_EQ(set, nullptr);
}

TEST(PathHelpers, FolderFileNameAndToolRelativeFolder) {
  const struct {
    const char16_t *path, *dir, *file;
  } rows[] = {
      {u"C:\\Media\\Tools\\Sub\\Setup.exe", u"C:\\Media\\Tools\\Sub", u"Setup.exe"},
      {u"Setup.exe", u"", u"Setup.exe"},
      {u"C:\\Media\\", u"C:\\Media", u""},
      {u"", u"", u""},
  };
  for (const auto &row : rows) {
    EXPECT_EQ(std::u16string(GetDirOfPath(row.path)), row.dir) << qv::to_utf8(row.path);
    EXPECT_EQ(std::u16string(GetFileNamePart(row.path)), row.file) << qv::to_utf8(row.path);
  }

  // The result is the part between the tool folder and the file name. A path shorter than the tool
  // folder, such as C:\Med, gives an empty string. This test has no fixture, so it resets the
  // environment itself at the end.
  CurrentComponentEnvironment().tool_folder = u"C:\\Media\\Tools";
  EXPECT_EQ(std::u16string(GetToolRelativeDir(u"C:\\Media\\Tools\\Sub\\Setup.exe", FALSE)), u"Sub");
  EXPECT_EQ(std::u16string(GetToolRelativeDir(u"C:\\Media\\Tools\\Sub\\Deep\\Setup.exe", FALSE)), u"Sub\\Deep");
  EXPECT_EQ(std::u16string(GetToolRelativeDir(u"C:\\Media\\Tools\\Sub\\Setup.exe", TRUE)), u"");
  EXPECT_EQ(std::u16string(GetToolRelativeDir(u"", FALSE)), u"");
  EXPECT_EQ(std::u16string(GetToolRelativeDir(u"C:\\Med", FALSE)), u"");
  CurrentComponentEnvironment() = ComponentEnvironment{};
}

}  // namespace

namespace {

// Filled by RecordOs, which notes only component 0: one entry for each pass over the components
// instead of one for each component. Being global, it must be cleared before use.
std::vector<DWORD> g_asked_os;
DWORD RecordOs(int index, const std::u16string &, DWORD os) {
  if (index == 0) g_asked_os.push_back(os);
  return 0;
}

TEST_F(ToolSetsTest, OtherSystemsDriversPerGroup) {
  CurrentComponentEnvironment() = ComponentEnvironment{0, true, RecordOs};
  g_asked_os.clear();
  ComponentSet set;
  ASSERT_EQ(LoadDriverIniSet(set, MediaPath("Driver/Driver.ini").c_str(), 0x0409), 1);
  // The running system's read asks first, then one ask per group in the group order.
  ASSERT_EQ(g_asked_os.size(), 11u);
  EXPECT_EQ(std::vector<DWORD>(g_asked_os.begin() + 1, g_asked_os.end()),
            std::vector<DWORD>(kOtherOsGroups.begin(), kOtherOsGroups.end()));

  for (size_t g = 0; g < kOtherOsGroups.size(); ++g) {
    SCOPED_TRACE(g);
    const auto &list = set.other_os_drivers[g];
    ASSERT_EQ(list.size(), 2u);  // the two INF components; the tools are no drivers
    EXPECT_EQ(list[0]->driver_name, u"QV PCL XL");
    EXPECT_EQ(list[0]->valid, 1);
    EXPECT_EQ(list[0]->driver_code, 0x0409u);
    EXPECT_EQ(list[1]->valid, 0);  // no InfPath
  }
  // Groups can differ in name and folder: group 9 takes its files from Drivers\VS64, group 3 from
  // Drivers itself.
  EXPECT_EQ(set.other_os_drivers[4][0]->name, u"PCL XL driver for XP");
  EXPECT_EQ(set.other_os_drivers[9][0]->source_dir, MediaPath("Driver") + u"\\Drivers\\VS64");
  EXPECT_EQ(set.other_os_drivers[3][0]->source_dir, MediaPath("Driver") + u"\\Drivers");

  ComponentSet copy;
  CopyComponentSet(copy, set);
  ASSERT_EQ(copy.other_os_drivers[9].size(), 2u);
  // The copy owns its own components with equal contents, so resetting the original below must
  // leave them intact.
  EXPECT_NE(copy.other_os_drivers[9][0].get(), set.other_os_drivers[9][0].get());
  EXPECT_EQ(copy.other_os_drivers[9][0]->source_dir, set.other_os_drivers[9][0]->source_dir);
  ResetComponentSet(set);
  EXPECT_TRUE(set.other_os_drivers[9].empty());
  EXPECT_EQ(copy.other_os_drivers[9][0]->driver_name, u"QV PCL XL");
}

}  // namespace

namespace {

std::vector<DWORD> g_p2p_codes;
void RecordP2P(DWORD code) { g_p2p_codes.push_back(code); }

// The load and the later ReadComponents each report one code through the hook, so two entries are
// expected, in that order.
TEST_F(ToolSetsTest, PeerToPeerCopyListsFollowTheLastComponentsCode) {
  ComponentEnvironment env{1, true, [](int, const std::u16string &, DWORD) -> DWORD { return 0; }};
  env.p2p_copy_lists = RecordP2P;
  CurrentComponentEnvironment() = env;
  g_p2p_codes.clear();
  ComponentSet set;
  ASSERT_EQ(LoadDriverIniSet(set, MediaPath("Driver/Driver.ini").c_str(), 0x0409), 1);
  ASSERT_EQ(ReadComponents(set, 0x0411, 0), 1);
  // The last component is a tool: the selected code (market 1 English, then Japanese by language).
  EXPECT_EQ(g_p2p_codes, (std::vector<DWORD>{0x00010409, 0x0411}));
}

}  // namespace
