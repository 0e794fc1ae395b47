// Installed options and tray media from a stand-in device-data library into the device-option block: the
// USB and SNMP paths, every failure leaving the block as it was, the tray slots' limit, the page acquisition's
// request records and the sheet's acquired tray status.
#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "auth_state.h"
#include "device_link.h"
#include "fake_device_data.h"
#include "net_snmp.h"
#include "private_network.h"
#include "qv/paths.h"
#include "qvtest.h"
#include "sheet_device_state.h"
#include "../settings/test_printers.h"

using namespace qv::devlink;

namespace {

OptionItem Item(const char *key, LONG value) {
  OptionItem o{};
  o.head.dwSize = sizeof(OptionItem);
  std::strcpy(o.head.szKey, key);
  o.head.nValue = value;
  return o;
}

// A model with three device options, the automatic tray and `trays` more, and media lists of two entries each.
struct AcquireModel {
  // The installed model reaches these vectors through raw pointers, so the object has to stay in
  // place and no vector may grow after construction. Tests do edit single entries in place, and
  // the model sees that.
  std::vector<OptionItem> hdd, machine, user;
  std::vector<TrayItem> trays;
  std::vector<OptionItem> media[6];
  DeviceOptionFeature list[4] = {};
  ModelInfo model{};
  MediaTypeLists lists{};
  explicit AcquireModel(int trayCount) {
    hdd = {Item("DisOpHDD", 0), Item("EnaOpHDD", 1), {}};
    machine = {Item("RXT410", 0), Item("RXT520", 1), {}};
    user = {Item("DevUserAuthentic_Dis", 0), Item("DevUserAuthentic_Engin", 1), {}};
    const char *keys[] = {"OpHDD", "OpMachine", "DevUserAuthentication"};
    std::vector<OptionItem> *values[] = {&hdd, &machine, &user};
    for (int i = 0; i < 3; ++i) {
      std::strcpy(list[i].szKey, keys[i]);
      list[i].nIndex = i;
      list[i].pValues = values[i]->data();
    }
    // The automatic tray goes first and takes no slot in the block: with two more trays,
    // SourceTray[0] is InTray1 and SourceTray[1] is InTray2.
    TrayItem autoTray{};
    std::strcpy(autoTray.head.szKey, "InTrayAuto");
    autoTray.head.nValue = 7;
    trays.push_back(autoTray);
    for (int t = 1; t <= trayCount; ++t) {
      TrayItem tray{};
      std::snprintf(tray.head.szKey, sizeof tray.head.szKey, "InTray%d", t);
      tray.head.nValue = 100 + t;
      trays.push_back(tray);
    }
    trays.push_back(TrayItem{});
    // Taken after the last push_back, since a growing vector may move its storage and leave an
    // earlier pointer dangling.
    model.pInTray = trays.data();
    const char *names[6] = {"Size", "Orient", "Type", "Weight", "Color", "Hole"};
    for (int k = 0; k < 6; ++k) {
      // For Type, k is 2: TypeA is 12, TypeB is 22 and the unknown entry is -1. Hole alone has 255
      // there, so its list has no entry of value -1.
      media[k] = {Item((std::string(names[k]) + "A").c_str(), 10 + k), Item((std::string(names[k]) + "B").c_str(), 20 + k),
                  Item((std::string("MediaTypeList_") + names[k] + "_Unknown").c_str(), k == 5 ? 255 : -1), {}};
    }
    lists = {media[0].data(), media[1].data(), media[2].data(), media[3].data(), media[4].data(), media[5].data()};
    AuthModel m{&model, list, &lists};
    SetAuthModel(&m);
  }
  // The destructor body runs before the vectors are destroyed, so the model is withdrawn while its
  // tables still exist.
  ~AcquireModel() { SetAuthModel(nullptr); }
};

using ConfigureFn = void (*)(const FakeDeviceAnswers *);

class Acquire : public ::testing::Test {
 protected:
  void SetUp() override {
    std::u16string path = u"Z:";
    for (char c : (qvtest::test_bin_dir() / "linkapi" / "devicedata" / "QVPDRJ1D.DLL").string())
      path += c == '/' ? u'\\' : char16_t(c);
    library_ = LoadLibraryW(path.c_str());
    ASSERT_NE(library_, nullptr);
    // The step through void (*)() keeps GCC from warning about a cast between unlike function
    // types.
    configure_ = reinterpret_cast<ConfigureFn>(reinterpret_cast<void (*)()>(GetProcAddress(library_, "FakeDeviceData_Configure")));
    asked_ = reinterpret_cast<ConfigureFn>(reinterpret_cast<void (*)()>(GetProcAddress(library_, "FakeDeviceData_Asked")));
    settingstest::AddLocalPort(u"C:\\acquire.prn");
    HANDLE p = settingstest::AddPrinterOn(u"Acquire Printer", u"C:\\acquire.prn", u"Acquire Driver");
    ASSERT_NE(p, nullptr);
    ClosePrinter(p);
  }
  // GoogleTest runs TearDown even after a failed SetUp, so the library may not have been loaded.
  void TearDown() override {
    if (library_) FreeLibrary(library_);
  }
  // A device that answers everything: HDD installed, model RXT410, InTray1 and InTray2 with media B.
  static FakeDeviceAnswers Answering() {
    FakeDeviceAnswers a{};
    std::strcpy(a.address, "127.0.0.1");
    a.accessOk = a.enabled = a.modelOk = a.mibOk = a.usbStatus = a.usbSupported = a.usbOptionsOk = a.usbTraysOk = 1;
    a.snmpTrayKeys = 1;
    std::strcpy(a.options[0][0], "OpHDD");
    std::strcpy(a.options[0][1], "enaophdd");  // letter case ignored
    std::strcpy(a.options[1][0], "OpMachine");
    std::strcpy(a.options[1][1], "RXT410");
    const char *names[6] = {"Size", "Orient", "Type", "Weight", "Color", "Hole"};
    // Twelve trays are answered, more than the eleven of the largest model here, so the model sets
    // the number asked about. Column 0 is the tray's key; columns 1 to 6 hold media keys in the
    // order of AcquireModel's lists.
    for (int t = 0; t < 12; ++t) {
      std::snprintf(a.trays[t][0], 32, "InTray%d", t + 1);
      for (int k = 0; k < 6; ++k) std::snprintf(a.trays[t][k + 1], 32, "%sB", names[k]);
    }
    return a;
  }
  FakeDeviceAnswers Asked() {
    FakeDeviceAnswers a{};
    asked_(&a);
    return a;
  }
  HMODULE library_ = nullptr;
  ConfigureFn configure_ = nullptr, asked_ = nullptr;
};

TEST_F(Acquire, AnswersReachTheBlockAndFailuresLeaveItAlone) {
  AcquireModel model(2);
  struct Case {
    const char *name;
    BOOL usb;
    void (*change)(FakeDeviceAnswers &);
    int result;
    // The change flags expected with kAcquireDone. Where the first answer names no option, the
    // machine answer RXT410 stands for 0, which Option[1] already holds, so the options flag is
    // FALSE.
    BOOL options, trays;
  } cases[] = {
      {"snmp", FALSE, [](FakeDeviceAnswers &) {}, kAcquireDone, TRUE, TRUE},
      {"usb", TRUE, [](FakeDeviceAnswers &) {}, kAcquireDone, TRUE, TRUE},
      // The real library clears an SNMP tray answer's media keys: no tray change.
      {"snmp without tray keys", FALSE, [](FakeDeviceAnswers &a) { a.snmpTrayKeys = 0; }, kAcquireDone, TRUE, FALSE},
      {"answer names no option", FALSE, [](FakeDeviceAnswers &a) { std::strcpy(a.options[0][1], "OpHDDMaybe"); },
       kAcquireDone, FALSE, TRUE},
      {"no access", FALSE, [](FakeDeviceAnswers &a) { a.accessOk = 0; }, kAcquireNoAnswer, FALSE, FALSE},
      {"queries off", FALSE, [](FakeDeviceAnswers &a) { a.enabled = 0; }, kAcquireDisabled, FALSE, FALSE},
      {"snmp fails", FALSE, [](FakeDeviceAnswers &a) { a.mibOk = 0; }, kAcquireNoAnswer, FALSE, FALSE},
      {"another model", FALSE, [](FakeDeviceAnswers &a) { a.modelOk = 0; }, kAcquireNotSupported, FALSE, FALSE},
      {"no usb status", TRUE, [](FakeDeviceAnswers &a) { a.usbStatus = 0; }, kAcquireNoAnswer, FALSE, FALSE},
      {"usb refuses model", TRUE, [](FakeDeviceAnswers &a) { a.usbSupported = 0; }, kAcquireNotSupported, FALSE, FALSE},
      {"usb options fail", TRUE, [](FakeDeviceAnswers &a) { a.usbOptionsOk = 0; }, kAcquireUsbOptions, FALSE, FALSE},
      {"usb trays fail", TRUE, [](FakeDeviceAnswers &a) { a.usbTraysOk = 0; }, kAcquireUsbTrays, FALSE, FALSE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeDeviceAnswers a = Answering();
    c.change(a);
    configure_(&a);
    DeviceOptionBlock block{};
    block.Option[1] = 0;
    block.SourceTray[0].PaperType = 3;
    const DeviceOptionBlock before = block;
    // 7 is neither TRUE nor FALSE, so an output the call did not write can be told from one it
    // set.
    BOOL options = 7, trays = 7;
    EXPECT_EQ(AcquireDeviceOptions(887, 0, c.usb, "127.0.0.1", library_, u"Acquire Printer", &block, &options, &trays),
              c.result);
    EXPECT_EQ(Asked().statusBlocks, 0);  // every USB status block given back
    if (c.result != kAcquireDone) {
      // This covers partial failures too: when the USB trays fail, the options query succeeds, yet
      // none of its results may show in the block.
      EXPECT_EQ(std::memcmp(&block, &before, sizeof block), 0);
      EXPECT_EQ(options, 7);
      continue;
    }
    EXPECT_EQ(options, c.options);
    EXPECT_EQ(trays, c.trays);
    EXPECT_EQ(DWORD{block.Option[0]}, c.options ? 1u : 0u);
    // reserved0 holds the tray's key in 32 bytes and its id in the four after them. The 33rd byte
    // here stays zero, so a key that fills all 32 is still terminated.
    char key[33] = {};
    std::memcpy(key, block.SourceTray[1].reserved0, 32);
    EXPECT_STREQ(key, "InTray2");
    LONG id = 0;
    std::memcpy(&id, block.SourceTray[1].reserved0 + 32, sizeof id);
    // Key and id are expected even when c.trays is FALSE: the flag tells of media changes, while
    // the slot is labelled in every completed run.
    EXPECT_EQ(id, 102);
    const SourceTrayEntry t = block.SourceTray[1];
    if (c.trays) {
      EXPECT_EQ(t.PaperSize, 20);
      EXPECT_EQ(t.PaperDir, 21);
      EXPECT_EQ(t.PaperType, 22);
      EXPECT_EQ(t.PaperWeight, 23);
      EXPECT_EQ(t.PaperColor, 24);
      EXPECT_EQ(t.PaperPrePunched, 25);
    } else {
      EXPECT_EQ(block.SourceTray[0].PaperType, 3);
    }
  }
}

// Eleven trays besides the automatic one: the device is asked about all of them, the block's ten slots take
// the first ten, and nothing is written past the last slot.
TEST_F(Acquire, ElevenTraysFillTenSlots) {
  AcquireModel model(11);
  FakeDeviceAnswers a = Answering();
  configure_(&a);
  // The byte array needs no alignment and so begins right behind the block; a write running past
  // the block's end changes its 0x5A pattern.
  struct Guarded {
    DeviceOptionBlock block;
    BYTE after[64];
  } g{};
  std::memset(g.after, 0x5A, sizeof g.after);
  BOOL trays = FALSE;
  EXPECT_EQ(AcquireDeviceOptions(887, 0, FALSE, "127.0.0.1", library_, u"Acquire Printer", &g.block, nullptr, &trays),
            kAcquireDone);
  EXPECT_EQ(Asked().traysAsked, 11);
  EXPECT_TRUE(trays);
  char key[33] = {};
  std::memcpy(key, g.block.SourceTray[9].reserved0, 32);
  // Index 9 is the tenth slot. If the automatic tray were given a slot of its own, InTray9 would
  // be here.
  EXPECT_STREQ(key, "InTray10");
  EXPECT_EQ(g.block.SourceTray[9].PaperSize, 20);
  for (BYTE b : g.after) EXPECT_EQ(b, 0x5A);
}

// The real device-data library against net-snmp's snmpd in a network namespace of the test's own: a fixed
// disk makes OpHDD installed, the private model object names the machine; SNMP tray answers carry no media, so
// the trays are not changed.
TEST(AcquireOverSnmp, TheRealLibraryAnswersFromTheAgent) {
  // An empty string means the namespace was entered; otherwise the text is the reason and becomes
  // the skip message. The agent is started afterwards, so that it gets port 161 inside that
  // namespace.
  const std::string why = ddtest::EnterPrivateNetwork();
  if (!why.empty()) GTEST_SKIP() << why;
  if (!snmptest::have_tool("snmpd") || !snmptest::have_tool("snmpget"))
    GTEST_SKIP() << "snmpd and snmpget (Debian packages snmpd, snmp) are needed";
  // The second override makes storage entry 2 a fixed disk, the type hrStorageFixedDisk of the
  // standard host resources MIB; the first gives entry 1 a size of 512. AcquireDeviceOptions gets
  // an address and no port, so the agent sits on SNMP's standard port 161.
  snmptest::Snmpd agent("public",
                        "sysdescr ORVAN RX-T410\nsysobjectid .1.3.6.1.4.1.57013.1.1.2\n"
                        "override .1.3.6.1.2.1.25.2.3.1.5.1 integer 512\n"
                        "override .1.3.6.1.2.1.25.2.3.1.2.2 object_id .1.3.6.1.2.1.25.2.1.4\n",
                        false, 161);
  ASSERT_TRUE(agent.started());
  bool ready = false;
  // The agent needs time to open its port. A try waits 0.1 seconds without a retry, so a hundred
  // of them give up after roughly ten seconds.
  for (int i = 0; i < 100 && !ready; ++i)
    ready = qvtest::run("snmpget -v1 -c public -t 0.1 -r 0 127.0.0.1 .1.3.6.1.2.1.1.1.0 >/dev/null 2>&1") == 0;
  ASSERT_TRUE(ready) << agent.log();
  settingstest::AddLocalPort(u"C:\\snmp.prn");
  HANDLE printer = settingstest::AddPrinterOn(u"Snmp Printer", u"C:\\snmp.prn", u"Snmp Driver");
  ASSERT_NE(printer, nullptr);
  ClosePrinter(printer);
  HMODULE library = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1D.DLL").string()).c_str());
  ASSERT_NE(library, nullptr);
  AcquireModel model(2);
  // Changed in place before the call: the installed option list points at this same entry, so the
  // library's answer for this agent finds value 1.
  std::strcpy(model.machine[1].head.szKey, "OpMachine1");
  DeviceOptionBlock block{};
  block.SourceTray[1].PaperSize = 5;
  BOOL options = 7, trays = 7;
  EXPECT_EQ(AcquireDeviceOptions(887, 0, FALSE, "127.0.0.1", library, u"Snmp Printer", &block, &options, &trays),
            kAcquireDone);
  EXPECT_TRUE(options);
  EXPECT_FALSE(trays);
  EXPECT_EQ(DWORD{block.Option[0]}, 1u);  // EnaOpHDD
  EXPECT_EQ(DWORD{block.Option[1]}, 1u);  // OpMachine1
  EXPECT_EQ(block.SourceTray[1].PaperSize, 5);
  // Nobody at the address: no answer, the block as it was.
  const DeviceOptionBlock before = block;
  // The block now holds the options of the first run, so this also shows that a later failure does
  // not clear earlier results.
  EXPECT_EQ(AcquireDeviceOptions(887, 0, FALSE, "127.0.0.2", library, u"Snmp Printer", &block, &options, &trays),
            kAcquireNoAnswer);
  EXPECT_EQ(std::memcmp(&block, &before, sizeof block), 0);
  FreeLibrary(library);
}

// The Configure page's reading of a tray's answers: the model's kind of media dialog decides which fields it
// takes (the weight only the first kind, colour and holes all but the third).
TEST(ConfigureTrayAnswers, TheMediaDialogKindDecidesTheFields) {
  AcquireModel model(1);
  const char *names[6] = {"Size", "Orient", "Type", "Weight", "Color", "Hole"};
  // The record names no tray: records are matched to the block's slots by position, the first to
  // SourceTray[0].
  TrayMediaQuery record{};
  for (int k = 0; k < 6; ++k) std::snprintf(record.media[k], 32, "%sB", names[k]);
  struct Case {
    const char *name;
    // Traced for kind 2: size, orientation and type become 20, 21 and 22, weight keeps its 3,
    // colour and holes become 24 and 25. Kind 0 takes the same fields as kind 2.
    LONG mediaDialogType;
    bool weight, colourAndHoles;
  } cases[] = {
      {"TYPE1", 1, true, true}, {"TYPE2", 2, false, true}, {"TYPE3", 3, false, false}, {"none named", 0, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DeviceOptionBlock block{};
    SourceTrayEntry &t = block.SourceTray[0];
    // 3 is in none of the lists, so a field that still has it was skipped.
    t.PaperSize = t.PaperDir = t.PaperType = t.PaperWeight = t.PaperColor = 3;
    t.PaperPrePunched = 3;
    EXPECT_TRUE(MapConfigureTrayAnswers(&model.lists, c.mediaDialogType, nullptr, &record, 1, &block));
    EXPECT_EQ(t.PaperSize, 20);
    EXPECT_EQ(t.PaperDir, 21);
    EXPECT_EQ(t.PaperType, 22);
    EXPECT_EQ(t.PaperWeight, c.weight ? 23 : 3);
    EXPECT_EQ(t.PaperColor, c.colourAndHoles ? 24 : 3);
    EXPECT_EQ(t.PaperPrePunched, c.colourAndHoles ? 25 : 3);
  }
}

// An empty answer stands for the list's entry of value -1, else for the entry of the tray's own default (its
// row of the model's default block); what matches nothing leaves the field as it was.
TEST(ConfigureTrayAnswers, AnEmptyAnswerIsTheUnknownEntryElseTheTraysDefault) {
  struct Case {
    const char *name;
    const char *answer;
    bool listHasUnknown;
    // The default 22 is TypeB's value and is taken; 77 belongs to no Type entry, so it is not
    // written and the preset 3 remains.
    SHORT trayDefault;
    SHORT type;
  } cases[] = {
      {"answered", "typea", true, 22, 12},
      {"empty: the list's unknown entry", "", true, 22, -1},
      {"empty, no unknown entry: the tray's default", "", false, 22, 22},
      {"empty, a default the list lacks", "", false, 77, 3},
      {"an answer the list lacks", "TypeZ", true, 22, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AcquireModel model(2);
    // The entry keeps its MediaTypeList_Type_Unknown key and loses the value -1. That the tray's
    // default is then used shows that the value marks the unknown entry, not the key.
    if (!c.listHasUnknown) model.media[2][2].head.nValue = 99;
    // The second tray's answer; the first tray's default differs, so the row read shows.
    TrayMediaQuery records[2] = {};
    std::strcpy(records[0].media[2], "TypeA");
    std::strcpy(records[1].media[2], c.answer);
    DeviceOptionBlock defaults{}, block{};
    defaults.SourceTray[0].PaperType = 12;
    defaults.SourceTray[1].PaperType = c.trayDefault;
    block.SourceTray[1].PaperType = 3;
    MapConfigureTrayAnswers(&model.lists, 1, &defaults, records, 2, &block);
    EXPECT_EQ(block.SourceTray[1].PaperType, c.type);
    EXPECT_EQ(block.SourceTray[0].PaperType, 12);
  }
}

TEST(LookupKeyValue, TableWalk) {
  // The empty entry has size 0 and ends the walk, which is why the empty key below is not found,
  // although that entry's key is empty too.
  std::vector<OptionItem> table = {Item("SizeA", 10), Item("SizeB", -1), {}};
  struct Case {
    const char *key;
    BOOL found;
    LONG value;
  } cases[] = {{"SizeA", TRUE, 10}, {"sizeb", TRUE, -1}, {"", FALSE, 0}, {"SizeC", FALSE, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    LONG v = 0;
    EXPECT_EQ(LookupKeyValue(table.data(), c.key, &v), c.found);
    EXPECT_EQ(v, c.value);
  }
  EXPECT_FALSE(LookupKeyValue(nullptr, "SizeA", nullptr));
  // An entry whose size cannot hold its key and value ends the walk.
  table[0].head.dwSize = 8;
  EXPECT_FALSE(LookupKeyValue(table.data(), "SizeB", nullptr));
}

TEST(DeviceQueryLists, PrepareFreeAndTheMachineCheck) {
  AcquireModel model(2);
  DeviceOptionBlock block{};
  DeviceQueryLists lists{};
  // The counts come from the installed model: three options, and two trays because the automatic
  // one is left out. The block is passed as well, since preparation writes the tray keys into its
  // slots.
  ASSERT_TRUE(PrepareDeviceQueryLists(&lists, &block));
  ASSERT_EQ(lists.optionCount, 3u);
  ASSERT_EQ(lists.trayCount, 2u);
  EXPECT_STREQ(lists.options[1].option, "OpMachine");
  EXPECT_STREQ(lists.trays[0].tray, "InTray1");
  EXPECT_NE(lists.keyRecord, nullptr);
  char key[33] = {};
  std::memcpy(key, block.SourceTray[0].reserved0, 32);
  EXPECT_STREQ(key, "InTray1");

  struct Case {
    const char *answer;
    // Selection 0 stands for RXT410 and 1 for RXT520, compared without regard to letter case. An
    // empty answer matches, so a device that names no machine does not count as another model.
    DWORD selected;
    BOOL matches;
  } cases[] = {{"", 0, TRUE}, {"RXT410", 0, TRUE}, {"rxt410", 0, TRUE}, {"RXT520", 0, FALSE}, {"RXT520", 1, TRUE}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    std::memset(lists.options[1].value, 0, 32);
    std::strcpy(lists.options[1].value, c.answer);
    block.Option[1] = c.selected;
    EXPECT_EQ(OpMachineMatches(&block, &lists), c.matches);
  }
  // Freeing also resets pointers and counts, which lets the emptied lists be handed to
  // OpMachineMatches below.
  FreeDeviceQueryLists(&lists);
  EXPECT_EQ(lists.options, nullptr);
  EXPECT_EQ(lists.optionCount, 0u);
  EXPECT_EQ(lists.trayCount, 0u);
  EXPECT_EQ(lists.keyRecord, nullptr);
  EXPECT_TRUE(OpMachineMatches(&block, &lists));  // no option items
}

TEST(AcquiredTrayStatus, KeptPerSheetUntilReported) {
  std::vector<BYTE> memory(sizeof(SheetUiState));
  auto *ui = reinterpret_cast<SheetUiState *>(memory.data());
  DeviceOptionBlock block{};
  block.SourceTray[2].PaperType = 9;
  EXPECT_FALSE(CopyAcquiredTrayStatus(ui, &block));
  EXPECT_EQ(block.SourceTray[2].PaperType, 9);
  DeviceOptionBlock reported{};
  reported.SourceTray[2].PaperType = 22;
  // Slot 9 is the last of the ten, so together with slot 2 it shows that the copy reaches the end.
  reported.SourceTray[9].PaperPrePunched = 25;
  reported.AutoAcquisition = 1;
  StoreAcquiredTrayStatus(ui, &reported);
  EXPECT_TRUE(CopyAcquiredTrayStatus(ui, &block));
  EXPECT_EQ(block.SourceTray[2].PaperType, 22);
  EXPECT_EQ(block.SourceTray[9].PaperPrePunched, 25);
  EXPECT_EQ(block.AutoAcquisition, 0);  // only the tray slots
  EXPECT_FALSE(CopyAcquiredTrayStatus(nullptr, &block));
}

}  // namespace
