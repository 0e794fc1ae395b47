// Color Profile Management. The LinkAPI profile record's conversion and the records built from a device answer
// as tables; then the real host and page on the demo printer's sheet state, driven by script, with the device's
// profiles put in through the page's query: the available list without what the driver list holds, the device
// icon, Add Sel / Add All / New / Remove, the row check blocking OK and the tabs, OK storing every tab's list into
// the sheet and the registry, Cancel leaving both, the tab sets of the manager types, and Manage Profiles on the
// Color Setting dialog.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "color_page_procs.h"
#include "constraint_engine.h"
#include "demo_model_variant.h"
#include "demo_sheet_fixture.h"
#include "device_data_library.h"
#include "device_profiles.h"
#include "model_load.h"
#include "page_frame.h"
#include "plugin_records.h"
#include "printer_sheet_state.h"
#include "profile_manager.h"
#include "qv/paths.h"
#include "qv/ui_test.h"
#include "qv/window_capture.h"
#include "resident_profiles.h"
#include "sheet_context.h"
#include "device_link.h"
#include "message_texts.h"
#include "settings_helpers.h"
#include "wait_window.h"
#include "sim_device.h"

namespace profile_manager_test {
namespace ui = qv::ui_test;
using qv::profiles::DeviceProfileEntry;
using qv::profiles::DeviceProfileLists;
using Record = qv::stores::ResidentProfileRecord;

// ---- The LinkAPI record ----

struct LinkEntry {
  // Checks the profile manager from the raw device record up to the dialogs that lead to it. Plain
  // tests convert records and tab numbers first. The ProfileManager fixture then builds a demo
  // printer sheet, fills its three lists with Publish and opens the real dialog, usually through
  // Run, while a script clicks in it. The device's side comes from g_device through TestQuery, or
  // in one test from a simulated device. Lists and scripts must be in place before the dialog
  // opens; afterwards SheetList and Stored read the two places that OK writes to.
  std::string enabled, profile, file, storage, kind, space;
};

// Lays out a record of 5364 bytes: a 16-bit count at offset 0 and 20 entries of 268 bytes from
// offset 4, as 4 + 20 * 268 = 5364. `count` is written as given and may differ from the number of
// entries, so a test can claim more or fewer than there are. Entries past the twentieth are
// dropped.
std::vector<uint8_t> LinkRecord(const std::vector<LinkEntry> &entries, uint16_t count) {
  std::vector<uint8_t> r(5364, 0);
  std::memcpy(r.data(), &count, 2);
  for (size_t i = 0; i < entries.size() && i < 20; ++i) {
    uint8_t *e = r.data() + 4 + i * 268;
    // Copies at most the field's width and adds no terminator. A shorter text ends at the zero
    // fill, while one as long as its field has no end of its own.
    auto put = [&](size_t at, size_t field, const std::string &s) { std::memcpy(e + at, s.data(), std::min(s.size(), field)); };
    put(4, 32, entries[i].enabled);
    put(36, 64, entries[i].profile);
    put(100, 64, entries[i].file);
    put(164, 32, entries[i].storage);
    put(196, 32, entries[i].kind);
    put(228, 32, entries[i].space);
  }
  return r;
}

// Holds its texts by value, so a copy stays usable after the list block is freed.
struct Listed {
  std::string file, profile, storage;
  int32_t space;
};
// `kind` is the list's index from 0 to 2; an empty list gives an empty vector and its entries
// pointer is not read.
std::vector<Listed> ListOf(const DeviceProfileLists *lists, int kind) {
  std::vector<Listed> out;
  for (int32_t i = 0; i < lists->lists[kind].count; ++i) {
    const DeviceProfileEntry &e = lists->lists[kind].entries[i];
    out.push_back({e.fileName, e.profileName, e.storage, e.colourSpace});
  }
  return out;
}

// Each case converts one entry alone and looks at all three lists, so an entry in a wrong list
// shows as a 1 where 0 is expected. Press, a Prtr entry with CMYK, has to appear in lists 1 and 2
// at once. Card shows that an unknown storage does not drop the entry: it is listed with an empty
// storage text. The entry with a lower-case "on" shows that the switch is compared exactly.
TEST(LinkApiProfiles, EntriesGoToTheListsOfTheirClassAndColourSpace) {
  struct Case {
    LinkEntry entry;
    bool rgb, cmyk;  // in the RGB-source list; in both the simulation and the destination list
    std::string storage;
  } cases[] = {
      {{"On", "Office", "OFFICE.ICC", "DownloadHdd", "Scnr", "RGB"}, true, false, "Prof_HDD"},
      {{"On", "Screen", "SCREEN.ICC", "DownloadFlashRom", "Mntr", "RGB"}, true, false, "Prof_Flash"},
      {{"On", "Press", "PRESS.ICC", "DownloadRam", "Prtr", "CMYK"}, false, true, "Prof_Memory"},
      {{"On", "Card", "CARD.ICC", "DownloadCard", "Scnr", "RGB"}, true, false, ""},
      {{"Off", "Off", "OFF.ICC", "DownloadHdd", "Scnr", "RGB"}, false, false, ""},
      {{"on", "Lower", "LOWER.ICC", "DownloadHdd", "Scnr", "RGB"}, false, false, ""},
      {{"On", "PrtrRgb", "PR.ICC", "DownloadHdd", "Prtr", "RGB"}, false, false, ""},
      {{"On", "ScnrCmyk", "SC.ICC", "DownloadHdd", "Scnr", "CMYK"}, false, false, ""},
      {{"On", "Link", "LINK.ICC", "DownloadHdd", "Link", "RGB"}, false, false, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.entry.profile);
    const auto record = LinkRecord({c.entry}, 1);
    // The converter returns a block that the test has to give back with FreeDeviceProfiles.
    DeviceProfileLists *lists = qv::profiles::ConvertLinkApiProfiles(record.data(), record.size());
    ASSERT_NE(lists, nullptr);
    EXPECT_EQ(lists->lists[0].count, c.rgb ? 1 : 0);
    EXPECT_EQ(lists->lists[1].count, c.cmyk ? 1 : 0);
    EXPECT_EQ(lists->lists[2].count, c.cmyk ? 1 : 0);
    for (int l = 0; l < 3; ++l)
      for (const Listed &e : ListOf(lists, l)) {
        EXPECT_EQ(e.file, c.entry.file);
        EXPECT_EQ(e.profile, c.entry.profile);
        EXPECT_EQ(e.storage, c.storage);
        // Colour spaces come out as numbers, 6 in the RGB list and 10 in the two CMYK lists.
        EXPECT_EQ(e.space, l == 0 ? 6 : 10);
      }
    qv::profiles::FreeDeviceProfiles(lists);
  }
}

TEST(LinkApiProfiles, CountsAndTextsStayWithinTheRecord) {
  // A count beyond the record reads the 20 entries it holds; a short record is refused.
  std::vector<LinkEntry> twenty(20, {"On", "P", "P.ICC", "DownloadHdd", "Scnr", "RGB"});
  // The count claims 65535 entries while the record ends after 20, so the count alone must not
  // steer the reading.
  auto record = LinkRecord(twenty, 0xFFFF);
  DeviceProfileLists *lists = qv::profiles::ConvertLinkApiProfiles(record.data(), record.size());
  ASSERT_NE(lists, nullptr);
  EXPECT_EQ(lists->lists[0].count, 20);
  qv::profiles::FreeDeviceProfiles(lists);
  // One missing byte is enough for the refusal, which is a null result with nothing to free.
  EXPECT_EQ(qv::profiles::ConvertLinkApiProfiles(record.data(), record.size() - 1), nullptr);
  // A count of 2 leaves the third entry unread.
  record = LinkRecord(twenty, 2);
  lists = qv::profiles::ConvertLinkApiProfiles(record.data(), record.size());
  EXPECT_EQ(lists->lists[0].count, 2);
  qv::profiles::FreeDeviceProfiles(lists);
  // Names filling their whole field end there; a storage text without its end is no known storage.
  const std::string name64(64, 'N');
  record = LinkRecord({{"On", name64, name64, "DownloadHddDownloadHddDownloadHdd", "Scnr", "RGB"}}, 1);
  // Fills the 32 bytes of the first entry's storage field, so it has no terminator. The kind field
  // follows directly at 196, and a read that ran on would take in its Scnr. The entry is still
  // expected in the list, just without a storage.
  std::memset(record.data() + 4 + 164, 'X', 32);
  lists = qv::profiles::ConvertLinkApiProfiles(record.data(), record.size());
  ASSERT_EQ(lists->lists[0].count, 1);
  const Listed e = ListOf(lists, 0)[0];
  EXPECT_EQ(e.profile, name64);
  EXPECT_EQ(e.file, name64);
  EXPECT_EQ(e.storage, "");
  qv::profiles::FreeDeviceProfiles(lists);
}

// Four entries go in and two come out, in their input order. Beta falls out because prof_hdd
// differs from the key in case, Delta because its storage is empty. The records kept carry their
// location's number, 4 and 2, in dwSrcType.
TEST(DeviceProfileRecords, OnlyKnownLocationsNamesCutToForty) {
  std::vector<DeviceProfileEntry> entries(4);
  // Copies the names without a terminator and relies on the vector having zeroed the entries, so a
  // name must be shorter than its field.
  auto fill = [](DeviceProfileEntry &e, const std::string &file, const std::string &name, const char *storage) {
    std::memcpy(e.fileName, file.data(), file.size());
    std::memcpy(e.profileName, name.data(), name.size());
    std::strcpy(e.storage, storage);
    e.colourSpace = 6;
  };
  fill(entries[0], "A.ICC", "Alpha", "Prof_HDD");
  fill(entries[1], "B.ICC", "Beta", "prof_hdd");  // keys compare exactly
  // 60 and 90 characters are both more than a record keeps, so each name must come out as its
  // first 40.
  fill(entries[2], std::string(60, 'F'), std::string(90, 'P'), "Prof_Flash");
  fill(entries[3], "D.ICC", "Delta", "");
  DeviceProfileLists lists{};
  lists.lists[0].count = 4;
  lists.lists[0].entries = entries.data();
  const std::vector<qv::profiles::ProfileLocation> locations = {{"Prof_HDD", 4, u"Hard Disk"},
                                                                {"Prof_Flash", 2, u"Flash"}};
  const auto records = qv::profiles::DeviceRecordsOf(&lists, 0, locations);
  ASSERT_EQ(records.size(), 2u);
  // Reads 41 units at a field's offset: 40 characters and the terminator, which the record must
  // hold for the string to end there.
  auto name = [](const Record &r, size_t at) {
    WCHAR text[41];
    std::memcpy(text, reinterpret_cast<const BYTE *>(&r) + at, sizeof text);
    return std::u16string(text);
  };
  EXPECT_EQ(name(records[0], offsetof(Record, szDownloadName)), u"A.ICC");
  EXPECT_EQ(name(records[0], offsetof(Record, szProfileName)), u"Alpha");
  // The unary plus passes a copy of the value, since EXPECT_EQ binds its arguments by reference.
  EXPECT_EQ(+records[0].dwSrcType, 4u);
  EXPECT_EQ(+records[0].dwColorSpace, 6u);
  EXPECT_EQ(name(records[1], offsetof(Record, szDownloadName)), std::u16string(40, u'F'));
  EXPECT_EQ(name(records[1], offsetof(Record, szProfileName)), std::u16string(40, u'P'));
  EXPECT_EQ(+records[1].dwSrcType, 2u);
  // A list with count 0 and a null block both give no records.
  EXPECT_TRUE(qv::profiles::DeviceRecordsOf(&lists, 1, locations).empty());
  EXPECT_TRUE(qv::profiles::DeviceRecordsOf(nullptr, 0, locations).empty());
}

// Type 3 shows why a tab's index is not its kind: its tabs are rows 0 and 2, so tab 1 stands for
// kind 2. In type 7 the third tab has no profile list behind it, which is told by -1.
TEST(ProfileTabs, KindsBehindTheTabsOfEachManagerType) {
  struct Case {
    LONG type;
    std::vector<int> rows, kinds;  // the tabs' rows and the list kind behind each tab
  } cases[] = {{1, {0, 1, 2}, {0, 1, 2}}, {2, {0, 1}, {0, 1}}, {3, {0, 2}, {0, 2}},
               {4, {0, 1}, {0, 1}},       {7, {0, 1, 2}, {0, 1, -1}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(qv::profiles::ProfileTabRows(c.type), c.rows);
    std::vector<int> kinds;
    for (size_t t = 0; t < c.rows.size(); ++t) kinds.push_back(qv::profiles::ProfileKindOfTab(c.type, int(t)));
    EXPECT_EQ(kinds, c.kinds);
  }
}

// ---- The dialogs ----

// The device answer the page's query hands out: one copy per opening.
std::vector<DeviceProfileEntry> g_device[3];
// Lets a test see that one opening of the dialog asks once; SetUp sets it back to 0.
int g_queries = 0;
// Builds the answer in a single zeroed block: the header first, then the entries of all three
// lists in a row, with each list pointing at its first. With 2, 0 and 1 entries the lists start at
// entries 0, 2 and 2. One LocalFree of the header releases everything, and g_device itself is left
// as it was for the next opening.
DeviceProfileLists *TestQuery(HWND, const SheetContext *) {
  ++g_queries;
  const size_t total = g_device[0].size() + g_device[1].size() + g_device[2].size();
  auto *block = static_cast<DeviceProfileLists *>(LocalAlloc(LPTR, sizeof(DeviceProfileLists) + total * sizeof(DeviceProfileEntry)));
  auto *next = reinterpret_cast<DeviceProfileEntry *>(block + 1);
  for (int l = 0; l < 3; ++l) {
    block->lists[l].count = int32_t(g_device[l].size());
    block->lists[l].entries = next;
    for (const DeviceProfileEntry &e : g_device[l]) *next++ = e;
  }
  return block;
}

// The zeroed entry supplies the terminators behind the bounded copies. The defaults make an RGB
// entry at ProfDevice, which the demo model shows as Printer and numbers 1.
DeviceProfileEntry Device(const std::string &file, const std::string &name, int32_t space = 6,
                          const char *storage = "ProfDevice") {
  DeviceProfileEntry e{};
  std::strncpy(e.fileName, file.c_str(), 127);
  std::strncpy(e.profileName, name.c_str(), 127);
  std::strncpy(e.storage, storage, 31);
  e.colourSpace = space;
  return e;
}

// Each name passes through a zeroed buffer of 41 units, which clears the rest of the field and
// leaves a terminator, so names must have at most 40 characters. `location` is the model's number,
// 1 for Printer and 0 for Computer.
Record Driver(const std::u16string &file, const std::u16string &name, DWORD location) {
  Record r{};
  WCHAR f[41] = {}, n[41] = {};
  std::memcpy(f, file.data(), file.size() * 2);
  std::memcpy(n, name.data(), name.size() * 2);
  std::memcpy(reinterpret_cast<BYTE *>(&r) + offsetof(Record, szDownloadName), f, sizeof f);
  std::memcpy(reinterpret_cast<BYTE *>(&r) + offsetof(Record, szProfileName), n, sizeof n);
  r.dwSrcType = location;
  return r;
}

std::u16string DownloadName(const Record &r) {
  WCHAR text[41];
  std::memcpy(text, reinterpret_cast<const BYTE *>(&r) + offsetof(Record, szDownloadName), sizeof text);
  return text;
}

// The fixture owns what the dialog works on: the template and image libraries, the state that ctx_
// points at and the three buffers behind the sheet's lists. They have to outlive each dialog run.
class ProfileManager : public DemoPrinterSheet {
 protected:
  void SetUp() override {
    DemoPrinterSheet::SetUp();
    // An ASSERT in the base SetUp returns from that function alone, so the failure has to be asked
    // for here.
    if (HasFatalFailure()) return;
    InitCommonControls();
    templates_ = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1S.DLL").string()).c_str());
    images_ = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1R.DLL").string()).c_str());
    ASSERT_TRUE(templates_ && images_);
    SetDialogTemplateLibrary(templates_);
    SetImgResInst(images_);
    LoadModelVmdFrom(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1D.VMD").string()).c_str());
    state_ = MakePrinterSheetState(printer_, &ctx_);
    // Puts TestQuery in place of the page's own question to the device, so most tests need no
    // device.
    SetDeviceProfileQuery(&TestQuery);
    g_queries = 0;
    for (auto &d : g_device) d.clear();
    // The registry's lists start empty; the sheet's are what the case publishes.
    for (auto list : {qv::stores::ResidentList::kRgbSource, qv::stores::ResidentList::kSimulation,
                      qv::stores::ResidentList::kDestination})
      qv::stores::WriteResidentProfiles(printer_, list, nullptr, 0);
    // OK writes the dialog's list back into these buffers, so each has the full size of a profile
    // list and not just that of the records published.
    for (int k = 0; k < 3; ++k) buffers_[k] = LocalAlloc(LPTR, qv::stores::kResidentProfileBuffer);
    Publish({}, {}, {});
    // The message box is modal, so its answer has to be set before it appears; a case can replace
    // it.
    ui::answer_message_box(IDYES);
  }
  // Takes back the query, the constraint tables, the model and the library globals before the
  // buffers and libraries go, so that no global is left pointing at freed memory. The base class
  // comes last, the reverse of SetUp.
  void TearDown() override {
    SetDeviceProfileQuery(nullptr);
    TearDownConstraintTables();  // a case may have bound them to the model freed next
    FreeModelVmdData();
    SetDialogTemplateLibrary(nullptr);
    SetImgResInst(nullptr);
    for (void *b : buffers_) LocalFree(b);
    if (images_) FreeLibrary(images_);
    if (templates_) FreeLibrary(templates_);
    DemoPrinterSheet::TearDown();
  }
  // Copies the records into the fixture's buffers and points the sheet at them, in the order of
  // the kinds: 0 RGB source, 1 simulation, 2 destination. An empty list still gets its buffer,
  // with a count of 0, so that OK has a place to write to. Old bytes may stay in it; the count
  // hides them.
  void Publish(const std::vector<Record> &rgb, const std::vector<Record> &sim, const std::vector<Record> &dest) {
    SheetUiState &u = *GetSheetUiState(&ctx_);
    const std::vector<Record> *lists[3] = {&rgb, &sim, &dest};
    for (int k = 0; k < 3; ++k)
      if (!lists[k]->empty()) std::memcpy(buffers_[k], lists[k]->data(), lists[k]->size() * sizeof(Record));
    u.rgbSourceProfiles = buffers_[0], u.nRgbSourceProfiles = DWORD(rgb.size());
    u.simulationProfiles = buffers_[1], u.nSimulationProfiles = DWORD(sim.size());
    u.destinationProfiles = buffers_[2], u.nDestinationProfiles = DWORD(dest.size());
  }
  // Takes the count from the sheet but the records from the fixture's buffer, so it relies on the
  // sheet's pointer still being the one that Publish set.
  std::vector<Record> SheetList(int kind) {
    const SheetUiState &u = *GetSheetUiState(&ctx_);
    const DWORD n = kind == 0 ? +u.nRgbSourceProfiles : kind == 1 ? +u.nSimulationProfiles : +u.nDestinationProfiles;
    std::vector<Record> out(n);
    if (n) std::memcpy(out.data(), buffers_[kind], n * sizeof(Record));
    return out;
  }
  // Reads the list afresh from the printer's stored settings. The buffer comes allocated from the
  // reader and is freed here even when the count is 0.
  std::vector<Record> Stored(qv::stores::ResidentList list) {
    void *buffer = nullptr;
    DWORD count = 0;
    qv::stores::ReadResidentProfiles(printer_, list, &buffer, &count);
    std::vector<Record> out(count);
    if (buffer && count) std::memcpy(out.data(), buffer, count * sizeof(Record));
    if (buffer) LocalFree(buffer);
    return out;
  }
  // Registers the script and then opens the dialog, which does not return until it is closed; its
  // result is the button's id. Each script therefore has to end with a click on OK or Cancel. What
  // it stores through references can be read as soon as Run is back.
  INT_PTR Run(const std::function<void(HWND host, HWND page)> &script) {
    OnManager([&](HWND host) {
      HWND page = nullptr;
      // The page's control id is its template number, and that depends on the manager type, so
      // both are tried.
      for (int id : {kProfilePageTemplate, kProfilePage2Template})
        if (!page) page = GetDlgItem(host, id);
      ASSERT_NE(page, nullptr) << ui::dump(host);
      script(host, page);
    });
    return OpenProfileManagement(nullptr, &ctx_);
  }
  // The host, not its page, which carries the same caption.
  static void OnManager(const ui::DialogScript &script) {
    // The script is captured by copy, because the caller's temporary may be gone by the time the
    // dialog opens.
    ui::on_dialog_caption(u"Color Profile Management", [script](HWND dialog) {
      if (!(GetWindowLongW(dialog, GWL_STYLE) & WS_CHILD)) script(dialog);
    });
  }
  static HWND List(HWND page, int id) { return GetDlgItem(page, id); }
  static int Rows(HWND page, int id) { return int(SendMessageW(List(page, id), LVM_GETITEMCOUNT, 0, 0)); }
  // Searching from -1 starts before the first row; the result is -1 when no row is selected.
  static int Selected(HWND page, int id) {
    return int(SendMessageW(List(page, id), LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
  }
  // Gives an empty text when the cell cannot be read, as the buffer starts zeroed, and cuts a
  // longer one at 63 characters.
  static std::u16string Cell(HWND page, int id, int row, int column) {
    WCHAR text[64] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(List(page, id), LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
    return text;
  }
  static std::vector<std::u16string> Files(HWND page, int id) {
    std::vector<std::u16string> out;
    for (int r = 0; r < Rows(page, id); ++r) out.push_back(Cell(page, id, r, 0));
    return out;
  }
  // Reads the item data of a row in the driver's list. The tests expect 1 for a row held at the
  // printer and 0 for one at the computer.
  static LPARAM Flag(HWND page, int row) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    SendMessageW(List(page, 1538), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return item.lParam;
  }
  // The user's click on a row.
  static void Pick(HWND page, int id, int row) {
    RECT r{};
    // LVM_GETITEMRECT takes the wanted part of the row from `left` and then overwrites it with the
    // result.
    r.left = LVIR_BOUNDS;
    SendMessageW(List(page, id), LVM_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&r));
    SetFocus(List(page, id));
    // The row's left edge plus 30 pixels at half its height is a point inside the row's bounds.
    const LPARAM at = MAKELPARAM(r.left + 30, (r.top + r.bottom) / 2);
    SendMessageW(List(page, id), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(List(page, id), WM_LBUTTONUP, 0, at);
  }
  // Uses mouse messages because TCM_SETCURSEL would move the tab without the TCN_SELCHANGE
  // notification, and the host would not learn that its page has to change.
  static void ClickTab(HWND host, int index) {
    HWND tabs = GetDlgItem(host, 1531);
    RECT r{};
    SendMessageW(tabs, TCM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(tabs, WM_LBUTTONUP, 0, at);
  }
  static int TabCount(HWND host) { return int(SendMessageW(GetDlgItem(host, 1531), TCM_GETITEMCOUNT, 0, 0)); }
  static int CurrentTab(HWND host) { return int(SendMessageW(GetDlgItem(host, 1531), TCM_GETCURSEL, 0, 0)); }
  static bool Enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != FALSE; }
  static void Shot(HWND host, const std::string &name) {
    // Handles the messages still queued, painting among them, before the picture is taken.
    ui::run_pending();
    EXPECT_TRUE(qv::user::write_window_png(host, qvtest::root() / (name + ".png")));
  }
  HMODULE templates_ = nullptr, images_ = nullptr;
  PROPSHEETPAGEW ctx_{};
  std::unique_ptr<SheetState> state_;
  void *buffers_[3] = {};
};

// Of eight device entries four stay available. G falls out by its colour space and H by its
// location; B and E are in the driver's list already, B matching b.icc although the case differs.
// The driver's list keeps its own spelling and order.
TEST_F(ProfileManager, TheDevicesProfilesBesideTheDriversListWithTheDeviceIcon) {
  for (const char *f : {"A.ICC", "B.ICC", "C.ICC", "D.ICC", "E.ICC", "F.ICC"}) g_device[0].push_back(Device(f, std::string("Device ") + f));
  // A CMYK entry in the RGB list is no RGB profile, and one at an unknown location is not offered.
  g_device[0].push_back(Device("G.ICC", "Cmyk", 10));
  g_device[0].push_back(Device("H.ICC", "Elsewhere", 6, "Prof_HDD"));
  // Two of the device's, by file name in another case, and one the user typed (another location).
  Publish({Driver(u"b.icc", u"Mine B", 1), Driver(u"E.ICC", u"Mine E", 1), Driver(u"A.ICC", u"By hand", 0)}, {}, {});
  std::vector<std::u16string> available, driver, locations;
  std::vector<LPARAM> flags;
  int tabs = 0;
  Run([&](HWND host, HWND page) {
    available = Files(page, 1533);
    driver = Files(page, 1538);
    for (int r = 0; r < Rows(page, 1538); ++r) flags.push_back(Flag(page, r)), locations.push_back(Cell(page, 1538, r, 2));
    tabs = TabCount(host);
    // Selects b.icc, the first row, on which the states of the edit fields and buttons below
    // depend.
    Pick(page, 1538, 0);
    // A row of the device: its profile name may change, its file name and location not.
    for (auto [id, on] : {std::pair{1536, true}, {1545, true}, {1543, false}, {1624, false}, {1534, false}, {1535, true}})
      EXPECT_EQ(Enabled(page, id), on) << id;
    Shot(host, "profile_manager");
    EXPECT_TRUE(Enabled(page, 1536));
    ui::click_item(host, IDCANCEL);
  });
  EXPECT_EQ(g_queries, 1);
  EXPECT_EQ(tabs, 3);
  // "A.ICC" by hand is at the computer, so the device's A stays available.
  EXPECT_EQ(available, (std::vector<std::u16string>{u"A.ICC", u"C.ICC", u"D.ICC", u"F.ICC"}));
  EXPECT_EQ(driver, (std::vector<std::u16string>{u"b.icc", u"E.ICC", u"A.ICC"}));
  EXPECT_EQ(flags, (std::vector<LPARAM>{1, 1, 0}));
  EXPECT_EQ(locations, (std::vector<std::u16string>{u"Printer", u"Printer", u"Computer"}));
}

// Adding the second of three rows moves it to the driver's list, and the selection stays at index
// 1, now C.ICC. The second part tries both sides of the limit with seven rows in the driver's
// list: 7 + 4 = 11 keeps Add All off, 7 + 3 = 10 turns it on and empties the available list.
TEST_F(ProfileManager, AddSelectedAndAddAllWithinTenRows) {
  for (const char *f : {"A.ICC", "B.ICC", "C.ICC"}) g_device[0].push_back(Device(f, f));
  std::vector<std::u16string> available, driver;
  int selected = -1;
  std::u16string location;
  Run([&](HWND host, HWND page) {
    Pick(page, 1533, 1);
    ui::click_item(page, 1534);
    available = Files(page, 1533);
    driver = Files(page, 1538);
    selected = Selected(page, 1533);
    location = Cell(page, 1538, 0, 2);
    ui::click_item(host, IDCANCEL);
  });
  EXPECT_EQ(available, (std::vector<std::u16string>{u"A.ICC", u"C.ICC"}));
  EXPECT_EQ(driver, (std::vector<std::u16string>{u"B.ICC"}));
  EXPECT_EQ(selected, 1);  // the former third row
  EXPECT_EQ(location, u"Printer");

  // Add All only while both lists fit in ten rows.
  struct Case {
    int available;
    bool enabled;
  } cases[] = {{4, false}, {3, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.available);
    g_device[0].clear();
    for (int i = 0; i < c.available; ++i) g_device[0].push_back(Device("DEV" + std::to_string(i) + ".ICC", "D"));
    std::vector<Record> seven;
    for (int i = 0; i < 7; ++i) seven.push_back(Driver(u"HAND" + std::u16string(1, char16_t(u'0' + i)) + u".ICC", u"H", 0));
    Publish(seven, {}, {});
    // Starts as the opposite of the expected value, so the check fails if the script never runs.
    bool enabled = !c.enabled;
    int rows = 0, left = -1;
    Run([&](HWND host, HWND page) {
      enabled = Enabled(page, 1535);
      if (enabled) {
        ui::click_item(page, 1535);
      } else {
        // No user reaches the turned-off button: its command checks the guard of the page itself.
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(1535, BN_CLICKED), LPARAM(GetDlgItem(page, 1535)));
      }
      rows = Rows(page, 1538);
      left = Rows(page, 1533);
      ui::click_item(host, IDCANCEL);
    });
    EXPECT_EQ(enabled, c.enabled);
    // The command sent to the turned-off button must leave both lists as they were, 7 rows here
    // and 4 available.
    EXPECT_EQ(rows, c.enabled ? 10 : 7);
    EXPECT_EQ(left, c.enabled ? 0 : c.available);
  }
}

TEST_F(ProfileManager, ANewRowBlocksOkAndTheTabsUntilItsFileNameIsUnique) {
  g_device[0].push_back(Device("DEV.ICC", "Device", 6));
  Publish({Driver(u"HAND.ICC", u"Hand", 0)}, {}, {});
  struct Step {
    std::u16string typed;
    bool valid;
  } steps[] = {{u"", false}, {u"hand.icc", false}, {u"NEW.ICC", true}};
  std::vector<bool> ok, tabs, remove;
  bool focused = false;
  INT_PTR result = 0;
  result = Run([&](HWND host, HWND page) {
    ui::click_item(page, 1540);
    focused = GetFocus() == GetDlgItem(page, 1543);
    for (const Step &s : steps) {
      ui::type_item(page, 1543, s.typed);
      // Sets the empty text directly, so this step holds whatever typing an empty string does.
      if (s.typed.empty()) SetDlgItemTextW(page, 1543, u"");
      ok.push_back(Enabled(host, IDOK));
      tabs.push_back(Enabled(host, 1531));
      remove.push_back(Enabled(page, 1536));
    }
    ui::type_item(page, 1545, u"Typed");
    Shot(host, "profile_manager_new");
    ui::click_item(host, IDOK);
  });
  EXPECT_TRUE(focused);
  EXPECT_EQ(ok, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(tabs, ok);
  EXPECT_EQ(remove, ok);
  EXPECT_EQ(result, IDOK);
  const auto stored = Stored(qv::stores::ResidentList::kRgbSource);
  // HAND.ICC from the sheet comes first and the new row behind it, so the registry gets the whole
  // list and not just the change.
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(DownloadName(stored[1]), u"NEW.ICC");
  WCHAR name[41];
  std::memcpy(name, reinterpret_cast<const BYTE *>(&stored[1]) + offsetof(Record, szProfileName), sizeof name);
  EXPECT_EQ(std::u16string(name), u"Typed");
  EXPECT_EQ(+stored[1].dwSrcType, 0u);  // the model's default location for new profiles
}

// A No leaves both lists alone. On Yes DEV.ICC, which the device has, returns to the available
// list, while HAND.ICC, known to the driver alone, is gone from both.
TEST_F(ProfileManager, RemoveOnlyOnYesAndADeviceRowGoesBackToAvailable) {
  g_device[0].push_back(Device("DEV.ICC", "Device"));
  struct Case {
    int answer, row;
    std::vector<std::u16string> driver, available;
  } cases[] = {
      {IDNO, 0, {u"DEV.ICC", u"HAND.ICC"}, {}},
      {IDYES, 0, {u"HAND.ICC"}, {u"DEV.ICC"}},
      {IDYES, 1, {u"DEV.ICC"}, {}},
  };
  for (const Case &c : cases) {
    // IDYES is 6 and IDNO is 7, so the cases are traced as 70, 60 and 61.
    SCOPED_TRACE(c.answer * 10 + c.row);
    // Each case publishes both rows again, since the OK of the case before may have written a
    // shorter list into the sheet.
    Publish({Driver(u"DEV.ICC", u"Device", 1), Driver(u"HAND.ICC", u"Hand", 0)}, {}, {});
    ui::answer_message_box(c.answer);
    std::vector<std::u16string> driver, available;
    Run([&](HWND host, HWND page) {
      Pick(page, 1538, c.row);
      ui::click_item(page, 1536);
      driver = Files(page, 1538);
      available = Files(page, 1533);
      ui::click_item(host, IDOK);
    });
    EXPECT_EQ(driver, c.driver);
    EXPECT_EQ(available, c.available);
    EXPECT_EQ(SheetList(0).size(), c.driver.size());
    ASSERT_FALSE(ui::message_boxes().empty());
    // The question has to name the file of the row being removed.
    EXPECT_NE(ui::message_boxes().back().text.find(c.row == 0 ? u"DEV.ICC" : u"HAND.ICC"), std::u16string::npos);
  }
}

// Both passes run the same script: one profile added on the first tab, Add All on the second and
// nothing on the third. The edits of a tab must outlive the switch to the next, because OK is
// clicked on the last one.
TEST_F(ProfileManager, OkStoresEveryTabsListAndCancelLeavesSheetAndRegistry) {
  g_device[0].push_back(Device("RGB.ICC", "Rgb"));
  g_device[1].push_back(Device("PRESS.ICC", "Press", 10));
  g_device[2].push_back(Device("PRESS.ICC", "Press", 10));
  Publish({Driver(u"OLD.ICC", u"Old", 0)}, {}, {});
  // Cancel goes first, since the OK pass changes the very lists that the Cancel checks expect
  // untouched.
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    std::vector<std::u16string> simulation, destination;
    Run([&](HWND host, HWND page) {
      Pick(page, 1533, 0);
      ui::click_item(page, 1534);
      ClickTab(host, 1);
      EXPECT_EQ(CurrentTab(host), 1);
      simulation = Files(page, 1533);
      ui::click_item(page, 1535);
      ClickTab(host, 2);
      destination = Files(page, 1533);
      ui::click_item(host, ok ? IDOK : IDCANCEL);
    });
    EXPECT_EQ(simulation, std::vector<std::u16string>{u"PRESS.ICC"});
    EXPECT_EQ(destination, std::vector<std::u16string>{u"PRESS.ICC"});
    const auto rgb = SheetList(0), sim = SheetList(1);
    const auto storedRgb = Stored(qv::stores::ResidentList::kRgbSource),
               storedSim = Stored(qv::stores::ResidentList::kSimulation);
    if (!ok) {
      ASSERT_EQ(rgb.size(), 1u);
      EXPECT_EQ(DownloadName(rgb[0]), u"OLD.ICC");
      EXPECT_TRUE(sim.empty());
      // Empty because SetUp cleared the registry and Publish writes just the sheet; OLD.ICC gets
      // there no sooner than with OK.
      EXPECT_TRUE(storedRgb.empty());
      EXPECT_TRUE(storedSim.empty());
      continue;
    }
    ASSERT_EQ(rgb.size(), 2u);
    EXPECT_EQ(DownloadName(rgb[1]), u"RGB.ICC");
    EXPECT_EQ(+rgb[1].dwSrcType, 1u);
    ASSERT_EQ(sim.size(), 1u);
    EXPECT_EQ(DownloadName(sim[0]), u"PRESS.ICC");
    // The third tab was shown and offered PRESS.ICC, but showing a tab must not add anything to
    // its list.
    EXPECT_TRUE(SheetList(2).empty());
    ASSERT_EQ(storedRgb.size(), 2u);
    EXPECT_EQ(DownloadName(storedRgb[1]), u"RGB.ICC");
    ASSERT_EQ(storedSim.size(), 1u);
    // Compares whole records, so a field that no other check names cannot differ between sheet and
    // registry.
    EXPECT_EQ(std::memcmp(&storedSim[0], &sim[0], sizeof(Record)), 0);
  }
}

// The second tab shows which list a type pairs with the RGB one: simulation for TYPE2 and TYPE4,
// destination for TYPE3. TYPE4 also uses the other page template, where no available profile is
// expected.
TEST_F(ProfileManager, ManagerTypesChooseTheTabsAndThePage) {
  g_device[1].push_back(Device("SIM.ICC", "Sim", 10));
  g_device[2].push_back(Device("DST.ICC", "Dst", 10));
  struct Case {
    const char *type;
    int tabs, page;
    std::u16string secondTab, secondAvailable;
  } cases[] = {{"TYPE2", 2, kProfilePageTemplate, u"Simulation", u"SIM.ICC"},
               {"TYPE3", 2, kProfilePageTemplate, u"Destination", u"DST.ICC"},
               {"TYPE4", 2, kProfilePage2Template, u"Simulation", u""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    LoadDemoModelVariant([&](std::string &s) {
      const size_t at = s.find("ColorProfile_MgrType  TYPE1");
      ASSERT_NE(at, std::string::npos);
      // 27 is the length of the text searched for: 20 characters of the key, two spaces and the
      // five of TYPE1.
      s.replace(at, 27, std::string("ColorProfile_MgrType  ") + c.type);
    });
    int tabs = 0, page = 0;
    std::u16string second, available;
    OnManager([&](HWND host) {
      tabs = TabCount(host);
      page = GetDlgItem(host, kProfilePageTemplate) ? kProfilePageTemplate : kProfilePage2Template;
      second = TabText(GetDlgItem(host, 1531), 1);
      ClickTab(host, 1);
      HWND p = GetDlgItem(host, page);
      // The control is looked up first because a page may lack the available list; the text then
      // stays empty.
      if (GetDlgItem(p, 1533) && Rows(p, 1533) > 0) available = Cell(p, 1533, 0, 0);
      if (std::string(c.type) == "TYPE4") Shot(host, "profile_manager_type4");
      ui::click_item(host, IDCANCEL);
    });
    OpenProfileManagement(nullptr, &ctx_);
    EXPECT_EQ(tabs, c.tabs);
    EXPECT_EQ(page, c.page);
    EXPECT_EQ(second, c.secondTab);
    EXPECT_EQ(available, c.secondAvailable);
  }
}

// The demo model takes the device's profiles by LinkAPI: the page asks the simulator (the printer names it by
// address, the device-data library resolves it) and offers the RGB profiles the device has at the model's
// locations.
TEST_F(ProfileManager, TheDevicesProfilesComeFromTheSimulatorByLinkApi) {
  // Two of the four entries should reach the first tab: Old is switched off and Press is a CMYK
  // printer profile, which belongs to the other lists.
  const auto record = LinkRecord({{"On", "Office", "OFFICE.ICC", "DownloadHdd", "Scnr", "RGB"},
                                  {"On", "Screen", "SCREEN.ICC", "DownloadFlashRom", "Mntr", "RGB"},
                                  {"Off", "Old", "OLD.ICC", "DownloadHdd", "Scnr", "RGB"},
                                  {"On", "Press", "PRESS.ICC", "DownloadRam", "Prtr", "CMYK"}},
                                 4);
  // Locations of the device's storage besides this computer.
  LoadDemoModelVariant([](std::string &s) {
    const std::string host = "ProfHost   \"Computer\" value=0\n";
    const size_t at = s.find(host);
    ASSERT_NE(at, std::string::npos);
    // The new locations have to stand inside the option's own block, so they go in right behind
    // its Computer line.
    s.insert(at + host.size(), "Prof_HDD \"Hard Disk\" value=4 command=\"HDD\"\nProf_Flash \"Flash\" value=2 command=\"FLASH\"\n");
  });
  if (HasFatalFailure()) return;
  simdev::Device device;
  // The record is binary and full of zero bytes, so it travels as Base64 inside the JSON answer to
  // fileinfo.
  ASSERT_TRUE(simdev::StartTrustedDevice(device, R"({"capability": {"auth_type": "Device"}, "logins": [{}], )"
                                                 R"("answers": {"fileinfo": ")" +
                                                     simdev::Base64(std::string(record.begin(), record.end())) + "\"}}"));
  qv::devlink::SetLinkApiLibraryPath(u"C:\\lapi\\QVPDRJ1O.DLL");
  qv::devlink::SetDeviceDataLibraryPath(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1D.DLL").string()));
  DeviceOptionBlock &o = *GetSheetDeviceOptions(&ctx_);
  o.CustomAcquisition = 2;
  // The field is cleared first, so the nine characters of the address are followed by a terminator
  // and no older text.
  std::memset(o.IPAddress, 0, sizeof o.IPAddress);
  std::memcpy(o.IPAddress, u"127.0.0.1", 9 * sizeof(WCHAR));
  GetWorkOEMDev(&ctx_)->nUserType = 1;
  // Without the test's query the page asks the device itself; TestQuery is put back once the
  // dialog has closed.
  SetDeviceProfileQuery(nullptr);
  // The wait window shows while the device is asked, on a thread of its own, named for the printer.
  std::mutex seen;
  std::vector<std::u16string> waits;
  ui::on_dialog(qv::devlink::kWaitWindowTemplate, [&](HWND w) {
    // The handler and the test body share `waits` across threads, so both take this lock.
    std::lock_guard hold(seen);
    waits.push_back(ui::text(w) + u": " + ui::item_text(w, qv::devlink::kWaitText));
  });
  std::vector<std::u16string> available;
  OnManager([&](HWND host) {
    HWND page = GetDlgItem(host, kProfilePageTemplate);
    for (int r = 0; r < Rows(page, 1533); ++r) available.push_back(Cell(page, 1533, r, 0));
    ui::click_item(host, IDCANCEL);
  });
  OpenProfileManagement(nullptr, &ctx_);
  SetDeviceProfileQuery(&TestQuery);
  qv::devlink::SetDeviceDataLibraryPath(u"");
  qv::devlink::SetLinkApiLibraryPath(u"");
  std::vector<std::u16string> names;
  for (const auto &a : available) names.push_back(a);
  // Sorted, so the check does not depend on the order in which the page lists the profiles.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"OFFICE.ICC", u"SCREEN.ICC"}));
  // The device's own log shows that the question reached it.
  EXPECT_NE(device.LogText().find(R"("op": "fileinfo")"), std::string::npos) << device.LogText();
  WCHAR printer[260] = {}, waiting[300] = {};
  GetPrinterName(GetSheetPrinter(&ctx_), printer, 260);
  qv::stores::GetMessageText(qv::devlink::kWaitMessage, waiting, 300);
  std::lock_guard hold(seen);
  // One element means that the wait window came up once, with the printer's name as caption and
  // the wait message as text.
  EXPECT_EQ(waits, std::vector<std::u16string>{std::u16string(printer) + u": " + waiting});
  EXPECT_EQ(FindWindowW(nullptr, printer), nullptr);  // gone with the question
}

// The manager opens from inside another dialog, so both scripts are registered before that dialog
// starts. The click on button 1528 runs the manager through to its OK, and then the outer dialog
// is cancelled. The profile must be in the sheet and the registry all the same: the manager's OK
// does not wait for the outer one.
TEST_F(ProfileManager, ManageProfilesOnColorSettingAndColorAdjustOpensTheManager) {
  g_device[0].push_back(Device("RGB.ICC", "Rgb"));
  struct Case {
    int templateId;
    DLGPROC procedure;
    std::u16string caption;
    bool iccModel;  // Color Adjust offers Manage Profiles only on a model with ICC profile adjustment
  } cases[] = {{122, &ColorSettingDlgProc, u"Color Setting", false}, {146, &ColorAdjustHostProc, u"Color Adjust", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.templateId);
    if (c.iccModel) {
      LoadDemoModelVariant([](std::string &s) {
        ReplaceInModelSource(s, "Dlg_ColorAdjust       TYPE1\n",
                             "Dlg_ColorAdjust       TYPE1\nColorAdjustIccProf    Enable\n");
      });
      if (HasFatalFailure()) return;
      // The colour dialogs ask the constraint engine's model what they show.
      SetUpConstraintTables(nullptr, GetDevModeModel().info, nullptr);
    }
    // The first case leaves RGB.ICC in the sheet, and with it there the second would find no
    // available row to pick.
    Publish({}, {}, {});
    bool opened = false;
    OnManager([&](HWND host) {
      opened = true;
      HWND page = GetDlgItem(host, kProfilePageTemplate);
      Pick(page, 1533, 0);
      ui::click_item(page, 1534);
      ui::click_item(host, IDOK);
    });
    ui::on_dialog_caption(c.caption, [&](HWND dialog) {
      ui::click_item(dialog, 1528);
      ui::click_item(dialog, IDCANCEL);
    });
    MyDialogBox(templates_, nullptr, c.templateId, c.procedure, reinterpret_cast<LPARAM>(&ctx_));
    EXPECT_TRUE(opened);
    ASSERT_EQ(SheetList(0).size(), 1u);
    EXPECT_EQ(DownloadName(SheetList(0)[0]), u"RGB.ICC");
    // Still 1 after the second case, because storing replaces the list and does not append to it.
    EXPECT_EQ(Stored(qv::stores::ResidentList::kRgbSource).size(), 1u);
  }
}

// After the manager's OK, Color Setting run by the device-data library offers the device profile the manager
// put into the sheet: on the PostScript plug-in's page (the host whose colour dialogs list the device's
// profiles) the image source list gains it.
TEST_F(ProfileManager, AfterOkTheDeviceDataColorSettingOffersTheNewProfile) {
  g_device[0].push_back(Device("RGB.ICC", "Office Rgb"));
  auto page = std::make_unique<PluginPageRecord>();
  // The plug-in gets its own copy of the settings, so the dialogs do not work on the fixture's
  // block.
  auto block = std::make_unique<OEMDEV>(*GetWorkOEMDev(&ctx_));
  PluginContext plugin{};
  plugin.printer = printer_;
  plugin.block = block.get();
  page->context = &plugin;
  page->saved = *block;
  // The page borrows the fixture's buffers, which gives the manager's OK room to write; they are
  // freed in TearDown, when the page is already gone.
  page->uiState.common.rgbSourceProfiles = buffers_[0];
  page->uiState.common.simulationProfiles = buffers_[1];
  page->uiState.common.destinationProfiles = buffers_[2];
  PROPSHEETPAGEW sheet{};
  sheet.lParam = reinterpret_cast<LPARAM>(page.get());
  // Makes sure that the record built by hand counts as a plug-in's page, since the test is about
  // that kind of host.
  ASSERT_TRUE(IsPluginHost(&sheet));
  BindDeviceDataLibraryAt(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1U.DLL").string()));
  ASSERT_NE(GetDeviceDataEntry(DeviceDataEntry::DDProc_DlgProc), nullptr);
  // Opens Color Setting, copies the entries of its image source list and cancels, so it can run
  // before and after the manager in the same way.
  const auto sources = [&] {
    std::vector<std::u16string> out;
    ui::on_dialog_caption(u"Color Setting", [&](HWND dialog) {
      HWND combo = GetDlgItem(dialog, 1504);
      for (LRESULT i = 0, n = SendMessageW(combo, CB_GETCOUNT, 0, 0); i < n; ++i) {
        WCHAR text[128] = {};
        // A text of 128 or more units has no room for its terminator, so it is listed as empty but
        // still counted.
        if (SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(i), 0) < 128)
          SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        out.push_back(text);
      }
      ui::click_item(dialog, IDCANCEL);
    });
    OpenColorSettingFromSheet(nullptr, &sheet);
    return out;
  };
  // Looks for the name within the text, so whatever the list shows around it does not matter.
  const auto offers = [](const std::vector<std::u16string> &list) {
    return std::any_of(list.begin(), list.end(),
                       [](const std::u16string &t) { return t.find(u"Office Rgb") != std::u16string::npos; });
  };
  const std::vector<std::u16string> before = sources();
  OnManager([&](HWND host) {
    HWND list = GetDlgItem(host, kProfilePageTemplate);
    Pick(list, 1533, 0);
    ui::click_item(list, 1534);
    ui::click_item(host, IDOK);
  });
  OpenProfileManagement(nullptr, &sheet);
  const std::vector<std::u16string> after = sources();
  UnbindDeviceDataLibrary();
  EXPECT_EQ(+page->uiState.common.nRgbSourceProfiles, 1u);
  EXPECT_FALSE(before.empty());
  EXPECT_FALSE(offers(before));
  EXPECT_TRUE(offers(after));
  // Exactly one entry more, so the new profile is not listed twice.
  EXPECT_EQ(after.size(), before.size() + 1);
}

// The Quality page's colour-matching button opens Color Setting for the custom setting, on the demo printer's
// sheet with the device-data library that runs the dialog.
class QualityColorSetting : public DemoPrinterSheet {
 protected:
  // Gives the base fixture a model with one more colour setting, inserted behind Photo; the test
  // chooses it by its text, Custom.
  std::filesystem::path DriverFolder() override {
    return DemoVariantDriverFolder("custom-colour", [](std::string &s) {
      const std::string photo = "Color_Photo \"Photo\"\n";
      const size_t at = s.find(photo);
      ASSERT_NE(at, std::string::npos);
      s.insert(at + photo.size(), "Color_Custom \"Custom\"\n");
    });
  }
};

// Goes through the button twice in one sheet: first while it is off, where the command must open
// nothing, then with Custom chosen. A single count of 1 at the end covers both halves.
TEST_F(QualityColorSetting, TheCustomSettingOpensColorSetting) {
  int opened = 0;
  // Both flags start as the opposite of what is expected, so a script that never runs fails the
  // test.
  bool enabledForDocument = true, enabledForCustom = false;
  ui::on_dialog_caption(u"Color Setting", [&](HWND d) {
    ++opened;
    qv::user::write_window_png(d, qvtest::root() / "quality_color_setting.png");
    ui::click_item(d, IDCANCEL);
  });
  // #32770 is the class of every standard dialog, Color Setting included, so the script goes on
  // just for the sheet.
  ui::on_dialog_class(u"#32770", [&](HWND sheet) {
    if (!IsSheet(sheet)) return;
    HWND page = ShowTab(sheet, u"Quality");
    enabledForDocument = IsWindowEnabled(GetDlgItem(page, 1007)) != 0;
    // No user reaches the turned-off button: its command checks that nothing opens for the document setting.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(1007, BN_CLICKED), LPARAM(GetDlgItem(page, 1007)));
    ASSERT_TRUE(ui::choose_combo_text(GetDlgItem(page, 1028), u"Custom"));
    enabledForCustom = IsWindowEnabled(GetDlgItem(page, 1007)) != 0;
    ui::click_item(page, 1007);
    ui::click_item(sheet, IDCANCEL);
  });
  Prompt();
  EXPECT_FALSE(enabledForDocument);
  EXPECT_TRUE(enabledForCustom);
  EXPECT_EQ(opened, 1);
}

}  // namespace profile_manager_test
