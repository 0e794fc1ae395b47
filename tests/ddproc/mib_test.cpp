// The device queries against net-snmp's snmpd on 127.0.0.1:161, in a network namespace of the test's own,
// with the objects the test's configuration plants: the access check, the model check, the option table,
// the marker supplies, and the library's state with a failed manager binding.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "mib_tables.h"
#include "net_snmp.h"
#include "private_agent.h"
#include "qv/paths.h"
#include "qvtest.h"
#include "vmdc.h"

namespace {

using ddproc::MarkerSupplyResult;
using ddproc::MibOptionItem;
using ddproc::TrayMediaRecord;

// Writes the five override lines of one stored profile. The object is base, column, then ".1." and
// the row, so the storage of row 1 ends in .1.1.2.1.1. The name is quoted because it may hold
// spaces; the file name is not, so it must have none.
std::string Profile(int row, int storage, const char *file, const char *name, int kind, int space) {
  std::string base = ".1.3.6.1.4.1.57013.1.1.1.1.6.13.1.1.", at = ".1." + std::to_string(row);
  return "override " + base + "2" + at + " integer " + std::to_string(storage) + "\n" + "override " + base + "3" +
         at + " octet_str " + file + "\n" + "override " + base + "4" + at + " octet_str \"" + name + "\"\n" +
         "override " + base + "5" + at + " integer " + std::to_string(kind) + "\n" + "override " + base + "6" + at +
         " integer " + std::to_string(space) + "\n";
}

// The demo printer: the model's description, 512 MB, a removable disk at .3, a fixed disk at .2, the second
// input tray and the duplex unit, the private output tray object at 11; supplies for the table's suffixes.
const std::string kPrinterConfig = std::string()+
    "sysdescr ORVAN RX-T410\n"
    "sysobjectid .1.3.6.1.4.1.57013.1.1.2\n"
    "override .1.3.6.1.2.1.25.2.3.1.5.1 integer 512\n"
    "override .1.3.6.1.2.1.25.2.3.1.2.2 object_id .1.3.6.1.2.1.25.2.1.4\n"
    "override .1.3.6.1.2.1.25.2.3.1.2.3 object_id .1.3.6.1.2.1.25.2.1.5\n"
    "override .1.3.6.1.2.1.25.2.3.1.2.4 object_id .1.3.6.1.2.1.25.2.1.2\n"
    "override .1.3.6.1.2.1.25.2.3.1.2.5 object_id .1.3.6.1.2.1.25.2.1.2\n"
    "override .1.3.6.1.2.1.43.8.2.1.2.1.2 integer 4\n"
    "override .1.3.6.1.2.1.43.13.4.1.2.1.2 integer 3\n"
    "override .1.3.6.1.4.1.57013.1.1.1.5.6.3.1.5.1 integer 11\n"
    "override .1.3.6.1.2.1.43.11.1.1.8.1.1 integer 1000\n"
    "override .1.3.6.1.2.1.43.11.1.1.9.1.1 integer 250\n"
    "override .1.3.6.1.2.1.43.11.1.1.8.1.2 integer 0\n"
    "override .1.3.6.1.2.1.43.11.1.1.9.1.2 integer 5\n"
    "override .1.3.6.1.2.1.43.11.1.1.8.1.3 integer 100\n"
    "override .1.3.6.1.2.1.43.11.1.1.9.1.3 integer -3\n"
    "override .1.3.6.1.2.1.43.11.1.1.8.1.8 integer 1\n"
    "override .1.3.6.1.2.1.43.11.1.1.9.1.8 integer 0\n"
    // Stored forms: location, type, name of each row.
    "override .1.3.6.1.4.1.57013.1.1.1.1.6.12.1.1.3.1.1 octet_str HD/form1.prn\n"
    "override .1.3.6.1.4.1.57013.1.1.1.1.6.12.1.1.2.1.1 integer 1\n"
    "override .1.3.6.1.4.1.57013.1.1.1.1.6.12.1.1.4.1.1 octet_str \"Form One\"\n"
    "override .1.3.6.1.4.1.57013.1.1.1.1.6.12.1.1.3.1.2 octet_str CF/form2.prn\n"
    "override .1.3.6.1.4.1.57013.1.1.1.1.6.12.1.1.2.1.2 integer 2\n"
    "override .1.3.6.1.4.1.57013.1.1.1.1.6.12.1.1.4.1.2 octet_str \"Form Two\"\n"
    "override .1.3.6.1.4.1.57013.1.1.1.1.6.12.1.1.3.1.3 octet_str form3.prn\n"
    "override .1.3.6.1.4.1.57013.1.1.1.1.6.12.1.1.2.1.3 integer 1\n"
    "override .1.3.6.1.4.1.57013.1.1.1.1.6.12.1.1.4.1.3 octet_str \"Form Three\"\n"
    // Stored colour profiles: storage .2, file .3, name .4, kind .5, colour space .6 of each row.
    + Profile(1, 4, "office.icc", "sRGB Office", 1, 6) + Profile(2, 5, "press.icc", "Press CMYK", 3, 10) +
    Profile(3, 3, "link.icc", "Link", 4, 6) + Profile(4, 9, "lost.icc", "Unknown storage", 1, 6) +
    Profile(5, 4, "gray.icc", "Gray", 2, 7) +
    Profile(6, 1, "rom.icc", "ROM proof", 2, 10);

// Another maker's printer with other values at the same objects.
const char kForeignConfig[] =
    "sysdescr Other Printer 9000\n"
    "override .1.3.6.1.2.1.25.2.3.1.5.1 integer 192\n"
    "override .1.3.6.1.4.1.57013.1.1.1.5.6.3.1.5.1 integer 7\n";

// Looks up an export and casts it to the wanted type. It uses EXPECT because ASSERT cannot stand
// in a function that returns a value; a missing name is reported and comes back as null.
template <typename Fn>
Fn Entry(HMODULE lib, const char *name) {
  FARPROC p = GetProcAddress(lib, name);
  EXPECT_NE(p, nullptr) << name;
  return reinterpret_cast<Fn>(reinterpret_cast<void *>(p));
}

// Gives each test an agent on loopback and a freshly loaded library. A test starts its agent with
// the configuration it needs and then calls Load, which also fills the function pointers; before
// Load they are null. Loading is left to the test because some must put files in place first.
class DeviceQueries : public ::testing::Test {
 protected:
  using HostFn = BOOL(WINAPI *)(LPCSTR);
  using OptionFn = BOOL(WINAPI *)(LPCSTR, int, MibOptionItem *);
  using InfoFn = BOOL(WINAPI *)(LPCSTR, BOOL *, int, MibOptionItem *, int, TrayMediaRecord *);
  using Info2Fn = BOOL(WINAPI *)(DWORD, DWORD, LPCSTR, BOOL *, int, MibOptionItem *, int, TrayMediaRecord *);
  using SupplyFn = BOOL(WINAPI *)(LPCSTR, int, MarkerSupplyResult *);

  void SetUp() override {
    // An empty string means the private network was entered; otherwise it holds the reason.
    // Skipping then keeps the queries from reaching whatever answers on the machine's own port
    // 161.
    std::string why = ddtest::EnterPrivateAgentNetwork();
    if (!why.empty()) GTEST_SKIP() << why;
  }
  void TearDown() override {
    // The handle is null when the test was skipped before Load or has unloaded the library itself.
    if (lib_) FreeLibrary(lib_);
  }
  void StartAgent(const std::string &config) {
    agent_ = ddtest::StartPrivateAgent(config);
    ASSERT_TRUE(agent_);
  }
  // The directory can be changed because the library takes its model file from beside itself, so a
  // test can pair a copy with another model.
  void Load(const std::filesystem::path &dir = qvtest::driver_dir()) {
    std::u16string path = qv::windows_path((dir / "QVPDRJ1D.DLL").string());
    lib_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
    ASSERT_NE(lib_, nullptr);
    access_ = Entry<HostFn>(lib_, "MIB_IsAccessOK");
    model_ = Entry<HostFn>(lib_, "MIB_IsModelOK");
    options_ = Entry<OptionFn>(lib_, "MIB_OptionRequest");
    info_ = Entry<InfoFn>(lib_, "DDProc_GetPrinterInfo_MIB");
    info2_ = Entry<Info2Fn>(lib_, "DDProc_GetPrinterInfo_MIB2");
    supplies_ = Entry<SupplyFn>(lib_, "MIB_MrkSupRequest");
  }

  // Owned by the fixture, so it is still there when TearDown unloads the library and goes only
  // with the fixture object.
  std::unique_ptr<snmptest::Snmpd> agent_;
  HMODULE lib_ = nullptr;
  HostFn access_ = nullptr, model_ = nullptr;
  OptionFn options_ = nullptr;
  InfoFn info_ = nullptr;
  Info2Fn info2_ = nullptr;
  SupplyFn supplies_ = nullptr;
};

// Builds request items by name with the value filled with 'z'. A query that writes nothing leaves
// the 'z', which differs from one that writes an empty string. The last byte of both fields stays
// zero, so the strings are terminated even if untouched.
std::vector<MibOptionItem> Items(std::initializer_list<const char *> names) {
  std::vector<MibOptionItem> items;
  for (const char *n : names) {
    MibOptionItem item{};
    std::strncpy(item.name, n, sizeof item.name - 1);
    std::memset(item.value, 'z', sizeof item.value - 1);  // every value is written
    items.push_back(item);
  }
  return items;
}

TEST_F(DeviceQueries, AccessAndModelChecks) {
  StartAgent(kPrinterConfig);
  Load();
  EXPECT_TRUE(access_("127.0.0.1"));
  // The host may be a name as well as a dotted address.
  EXPECT_TRUE(access_("localhost"));
  EXPECT_TRUE(model_("127.0.0.1"));
  // Nobody answers at another loopback address.
  EXPECT_FALSE(access_("127.0.0.2"));
  EXPECT_FALSE(model_("127.0.0.2"));
  for (HostFn fn : {access_, model_}) {
    // The error code is cleared first so that one left by an earlier call cannot satisfy the
    // check.
    SetLastError(0);
    EXPECT_FALSE(fn(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  SetLastError(0);
  EXPECT_FALSE(access_(""));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(DeviceQueries, OptionTableReadsTheInstalledOptions) {
  StartAgent(kPrinterConfig);
  Load();
  // The names differ on purpose from the table in places: "opmemory" shows that case does not
  // matter.
  auto items = Items({"OpMachine", "opmemory", "OpMemoryCard1", "OpHDD", "OpInTray2", "OpInTray3", "OpDuplex",
                      "OpOutTray1", "OpOutTray2", "OpStapler"});
  ASSERT_TRUE(options_("127.0.0.1", static_cast<int>(items.size()), items.data()));
  // The planted 512 comes back as "512MB". The other options give their own name behind Ena or
  // Dis: the second input tray was planted and reads EnaOpInTray2, the third was not and reads
  // DisOpInTray3. OpStapler ends as an empty string and not as the 'z' fill, so its value was
  // written too.
  const char *expected[] = {"OpMachine1", "512MB", "EnaOpMemoryCard1COK", "EnaOpHDD", "EnaOpInTray2",
                            "DisOpInTray3", "EnaOpDuplex", "EnaOpOutTray1", "DisOpOutTray2", ""};
  for (size_t i = 0; i < items.size(); ++i) EXPECT_STREQ(items[i].value, expected[i]) << items[i].name;
  SetLastError(0);
  EXPECT_FALSE(options_(nullptr, 1, items.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(options_("127.0.0.1", 1, nullptr));
}

TEST_F(DeviceQueries, PrinterInfoAsksTheModelAndClearsTheTrays) {
  StartAgent(kPrinterConfig);
  Load();
  auto items = Items({"OpMemory", "OpOutTray1"});
  TrayMediaRecord trays[2];
  // Fills the records with a non-zero pattern, so the zeros found later must have been written by
  // the call.
  std::memset(trays, 0xAA, sizeof trays);
  std::strcpy(trays[0].tray, "Tray1");
  BOOL model = FALSE;
  ASSERT_TRUE(info_("127.0.0.1", &model, 2, items.data(), 2, trays));
  EXPECT_TRUE(model);
  EXPECT_STREQ(items[0].value, "512MB");
  EXPECT_STREQ(items[1].value, "EnaOpOutTray1");
  EXPECT_STREQ(trays[0].tray, "Tray1");
  for (const TrayMediaRecord &t : trays) {
    // The tray name is the caller's input and stays, while the 196 bytes behind it are cleared.
    // That holds for both records, including the second, whose name is still the fill pattern.
    const BYTE *after = reinterpret_cast<const BYTE *>(&t) + sizeof t.tray;
    EXPECT_EQ(std::count(after, after + 196, 0), 196);
  }
  EXPECT_EQ(static_cast<BYTE>(trays[1].tray[0]), 0xAA);
  // The second form gives the same answers, whatever its two leading words.
  auto again = Items({"OpMemory", "OpOutTray1"});
  model = FALSE;
  // A count of 0 with a null array is accepted for the trays.
  ASSERT_TRUE(info2_(7, 9, "127.0.0.1", &model, 2, again.data(), 0, nullptr));
  EXPECT_TRUE(model);
  EXPECT_EQ(std::memcmp(again.data(), items.data(), sizeof(MibOptionItem) * 2), 0);
  // Without an agent nothing is written.
  auto untouched = Items({"OpMemory"});
  // 5 is a value the call would not write, so finding it again shows that the model flag was left
  // alone and not merely set to FALSE.
  model = 5;
  EXPECT_FALSE(info_("127.0.0.2", &model, 1, untouched.data(), 0, nullptr));
  EXPECT_EQ(model, 5);
  EXPECT_EQ(untouched[0].value[0], 'z');
}

// Another maker's device answers at the same objects; its answers are not installed options.
TEST_F(DeviceQueries, AForeignDeviceIsNotTakenForTheModel) {
  StartAgent(kForeignConfig);
  Load();
  EXPECT_TRUE(access_("127.0.0.1"));
  EXPECT_FALSE(model_("127.0.0.1"));
  auto items = Items({"OpMemory", "OpOutTray1"});
  BOOL model = TRUE;
  // The flag is written here, unlike in the case without an agent: the device did answer, but as
  // another model. The items keep their fill because the option table is not read for it.
  EXPECT_FALSE(info_("127.0.0.1", &model, 2, items.data(), 0, nullptr));
  EXPECT_FALSE(model);
  EXPECT_EQ(items[0].value[0], 'z');
  // Asked directly, the option table still reads what the device says.
  ASSERT_TRUE(options_("127.0.0.1", 2, items.data()));
  // The planted 192 gives no memory text, where 512 gave "512MB", and the 7 at the output tray
  // object gives Dis, where 11 gave Ena.
  EXPECT_STREQ(items[0].value, "");
  EXPECT_STREQ(items[1].value, "DisOpOutTray1");
}

TEST_F(DeviceQueries, MarkerSuppliesGiveLevelsAndStatusCodes) {
  StartAgent(kPrinterConfig);
  Load();
  // The expected kind tells how to read the value: with 1 it is a percentage, 250 * 100 / 1000 =
  // 25, and with 2 a status code. Kind 0 means there is no usable value, whether the capacity is
  // 0, the level is negative or the supply is missing. A colour is expected only beside the
  // percentage.
  struct Case {
    const char *name;
    int32_t kind, value, colour;
  } cases[] = {
      {"Consumable1", 0, 0, 0},           // not queried
      {"Consumable2", 1, 25, 0x00FFFF00},  // 250 of 1000
      {"consumable3", 0, 0, 0},           // max capacity 0: no percentage
      {"Consumable4", 0, 0, 0},           // level -3 (some remaining): no percentage
      {"Consumable5", 0, 0, 0},           // the device has no such supply
      {"Consumable6", 3, 0, 0},           // not reported
      {"Consumable11", 2, 4, 0},          // an empty receptacle is full
  };
  std::vector<MarkerSupplyResult> results;
  for (const Case &c : cases) {
    MarkerSupplyResult r{};
    std::strcpy(r.name, c.name);
    // -9 is not among the expected results, so a 0 found afterwards was written by the call.
    r.kind = r.value = r.colour = -9;
    results.push_back(r);
  }
  // The request succeeds although several supplies have no value; that is reported for each supply
  // by its kind.
  ASSERT_TRUE(supplies_("127.0.0.1", static_cast<int>(results.size()), results.data()));
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(results[i].kind, cases[i].kind);
    EXPECT_EQ(results[i].value, cases[i].value);
    EXPECT_EQ(results[i].colour, cases[i].colour);
  }
  // A name that is not one of the table's ends the request as failed.
  MarkerSupplyResult unknown[2] = {};
  std::strcpy(unknown[0].name, "Consumable2");
  std::strcpy(unknown[1].name, "Toner");
  EXPECT_FALSE(supplies_("127.0.0.1", 2, unknown));
  // Rows are filled in order until the unknown name is met, so a failed request may leave the
  // earlier rows with valid results.
  EXPECT_EQ(unknown[0].value, 25);
}

TEST_F(DeviceQueries, OverlayWalkKeepsTheRowsOfTheKind) {
  StartAgent(kPrinterConfig);
  Load();
  using OverlayFn = ddproc::OverlayInfoList *(WINAPI *)(LPCSTR, int);
  using FreeFn = void(WINAPI *)(void *);
  auto overlays = Entry<OverlayFn>(lib_, "MIB_OverlayRequest");
  auto free_block = Entry<FreeFn>(lib_, "MIB_FreeOverlayInfo");
  struct Want {
    const char *name, *file, *storage;
  };
  // Kind 0 selects the rows planted with type 1 and kind 1 those with type 2. The storage follows
  // the type and not the path: form3.prn has no HD/ prefix and is still on the hard disk. Where
  // there is a prefix it is removed, so HD/form1.prn becomes form1.prn.
  const std::vector<Want> wanted[2] = {
      {{"Form One", "form1.prn", "OvlForm_HDD"}, {"Form Three", "form3.prn", "OvlForm_HDD"}},
      {{"Form Two", "form2.prn", "OvlForm_MemoryCard1"}},
  };
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind);
    ddproc::OverlayInfoList *list = overlays("127.0.0.1", kind);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, static_cast<int32_t>(wanted[kind].size()));
    // The entries lie in the same block, straight after a 16-byte header. One free therefore
    // releases everything, and the entries must not be freed on their own.
    EXPECT_EQ(reinterpret_cast<BYTE *>(list->entries), reinterpret_cast<BYTE *>(list) + 16);
    for (size_t i = 0; i < wanted[kind].size(); ++i) {
      EXPECT_STREQ(list->entries[i].name, wanted[kind][i].name);
      EXPECT_STREQ(list->entries[i].fileName, wanted[kind][i].file);
      EXPECT_STREQ(list->entries[i].storage, wanted[kind][i].storage);
    }
    free_block(list);
  }
  SetLastError(0);
  // Only 0 and 1 are kinds. Another value is refused as a bad parameter, while the silent host
  // below gives null for lack of an answer.
  EXPECT_EQ(overlays("127.0.0.1", 2), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(overlays("127.0.0.2", 0), nullptr);
  // Freeing null must do nothing, so a caller can pass on the result of a failed request.
  free_block(nullptr);
}

TEST_F(DeviceQueries, ProfileWalkFillsTheThreeLists) {
  StartAgent(kPrinterConfig);
  Load();
  using ProfileFn = ddproc::ProfileInfoList *(WINAPI *)(LPCSTR);
  using FreeFn = void(WINAPI *)(void *);
  auto profiles = Entry<ProfileFn>(lib_, "MIB_ProfileRequest");
  auto free_block = Entry<FreeFn>(lib_, "MIB_FreeProfileInfo");
  ddproc::ProfileInfoList *block = profiles("127.0.0.1");
  ASSERT_NE(block, nullptr);
  // Six rows are planted and three survive. Kinds 1 and 2 go to the first list; kind 3 goes to
  // both the second and the third, so press.icc is copied twice. Storage 4 reads Prof_HDD, 5
  // Prof_MemoryCard1 and 1 internalROM. Row 4 falls out for its storage 9 and row 5 for its colour
  // space 7.
  struct Want {
    const char *file, *name, *storage;
    int32_t space;
  };
  // The device-link profile (kind 4), the unknown storage and the unknown colour space are left out.
  const std::vector<Want> wanted[3] = {
      {{"office.icc", "sRGB Office", "Prof_HDD", 6}, {"rom.icc", "ROM proof", "internalROM", 10}},
      {{"press.icc", "Press CMYK", "Prof_MemoryCard1", 10}},
      {{"press.icc", "Press CMYK", "Prof_MemoryCard1", 10}},
  };
  // The three list headers take 16 bytes each, so the entries start at 48. The lists follow one
  // another without gaps: with 2, 1 and 1 entries they begin at entries 0, 2 and 3.
  auto *next = reinterpret_cast<ddproc::ProfileInfo *>(reinterpret_cast<BYTE *>(block) + 48);
  for (int l = 0; l < 3; ++l) {
    SCOPED_TRACE(l);
    ASSERT_EQ(block->lists[l].count, static_cast<int32_t>(wanted[l].size()));
    EXPECT_EQ(block->lists[l].entries, next);
    next += wanted[l].size();
    for (size_t i = 0; i < wanted[l].size(); ++i) {
      const ddproc::ProfileInfo &e = block->lists[l].entries[i];
      EXPECT_STREQ(e.fileName, wanted[l][i].file);
      EXPECT_STREQ(e.profileName, wanted[l][i].name);
      EXPECT_STREQ(e.storage, wanted[l][i].storage);
      EXPECT_EQ(e.colourSpace, wanted[l][i].space);
    }
  }
  free_block(block);
}

// A model that uses device-link profiles keeps them (kind 4) in the source and destination lists.
TEST_F(DeviceQueries, DeviceLinkProfilesFollowTheModel) {
  StartAgent(kPrinterConfig);
  // The library is copied to a directory of its own so that the model file written below affects
  // this test alone and not the shared driver directory.
  const std::filesystem::path dir = qvtest::root() / "ddproc-device-link";
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(qvtest::driver_dir() / "QVPDRJ1D.DLL", dir / "QVPDRJ1D.DLL",
                             std::filesystem::copy_options::overwrite_existing);
  const auto model = qv::vmdc::CompileFixture("[FeatureSetting] pairs32\nUseDeviceLinkProfile Enable\n");
  {
    // The inner scope closes the stream, and so writes out the whole file, before Load runs.
    std::ofstream out(dir / "QVPDRJ1D.VMD", std::ios::binary);
    out.write(reinterpret_cast<const char *>(model.data()), static_cast<std::streamsize>(model.size()));
  }
  Load(dir);
  auto profiles = Entry<ddproc::ProfileInfoList *(WINAPI *)(LPCSTR)>(lib_, "MIB_ProfileRequest");
  ddproc::ProfileInfoList *block = profiles("127.0.0.1");
  ASSERT_NE(block, nullptr);
  const auto names = [&](int l) {
    std::string out;
    for (int i = 0; i < block->lists[l].count; ++i) out += std::string(block->lists[l].entries[i].fileName) + " ";
    return out;
  };
  // Entries keep the order of the device's rows: 1, 3, 6 here and 2, 3 below. link.icc joins the
  // first two lists but not the third.
  EXPECT_EQ(names(0), "office.icc link.icc rom.icc ");
  EXPECT_EQ(names(1), "press.icc link.icc ");
  EXPECT_EQ(names(2), "press.icc ");
  Entry<void(WINAPI *)(void *)>(lib_, "MIB_FreeProfileInfo")(block);
}

// A device without stored forms or profiles gives empty lists, not a failure.
TEST_F(DeviceQueries, EmptyFirstRowsGiveEmptyLists) {
  StartAgent(kForeignConfig);
  Load();
  auto overlays = Entry<ddproc::OverlayInfoList *(WINAPI *)(LPCSTR, int)>(lib_, "MIB_OverlayRequest");
  auto profiles = Entry<ddproc::ProfileInfoList *(WINAPI *)(LPCSTR)>(lib_, "MIB_ProfileRequest");
  auto free_block = Entry<void(WINAPI *)(void *)>(lib_, "MIB_FreeOverlayInfo");
  ddproc::OverlayInfoList *list = overlays("127.0.0.1", 0);
  // An empty result is still a block that must be freed. Null is kept for failure, so callers can
  // tell "nothing stored" from "no answer".
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 0);
  free_block(list);
  ddproc::ProfileInfoList *block = profiles("127.0.0.1");
  ASSERT_NE(block, nullptr);
  for (const auto &l : block->lists) EXPECT_EQ(l.count, 0);
  free_block(block);
}

// The state is made once whichever thread comes first; a failed manager binding leaves every query failing
// and, once the library is unloaded, nothing behind: the next load binds again.
TEST_F(DeviceQueries, StateIsMadeOnceAndReleasedAtUnload) {
  StartAgent(kPrinterConfig);
  namespace fs = std::filesystem;
  fs::path system = qvtest::root() / "drive_c" / "Windows" / "System32";
  fs::create_directories(system);
  fs::copy_file(fs::path(QV_FAKE_SNMP_DIR) / "partial" / "MGMTAPI.DLL", system / "MGMTAPI.DLL");
  fs::copy_file(fs::path(QV_FAKE_SNMP_DIR) / "snmpapi" / "SNMPAPI.DLL", system / "SNMPAPI.DLL");
  Load();
  // The answers start as TRUE, so FALSE can only come from the queries. The two threads ask
  // through different exports, and either may be the one that makes the state.
  BOOL answers[2] = {TRUE, TRUE};
  std::thread first([&] { answers[0] = model_("127.0.0.1"); });
  std::thread second([&] { answers[1] = access_("127.0.0.1"); });
  first.join();
  second.join();
  EXPECT_FALSE(answers[0]);
  EXPECT_FALSE(answers[1]);
  // A binding that fails halfway has to release the manager library it had already loaded.
  EXPECT_EQ(GetModuleHandleW(reinterpret_cast<LPCWSTR>(u"C:\\Windows\\System32\\MGMTAPI.DLL")), nullptr);
  // The unload must really happen, since the failed state lives as long as the library does. A
  // handle still held elsewhere would carry the failure into the second half.
  ASSERT_TRUE(FreeLibrary(lib_));
  // Keeps TearDown from freeing the same handle again if the test stops before the second Load.
  lib_ = nullptr;

  fs::remove(system / "MGMTAPI.DLL");
  Load();
  std::thread racers[4];
  BOOL raced[4] = {};
  // Four threads make their first query at about the same time. Each has to wait for the finished
  // state; one that saw it half made would fail its query and leave FALSE in its slot.
  for (int i = 0; i < 4; ++i) racers[i] = std::thread([&, i] { raced[i] = model_("127.0.0.1"); });
  for (auto &t : racers) t.join();
  for (BOOL b : raced) EXPECT_TRUE(b);
}

}  // namespace
