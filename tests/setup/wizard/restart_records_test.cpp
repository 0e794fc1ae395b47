// The update's restart records: what the driver slots give as Restart.dat lines, what the reader makes of any
// lines, the names that cannot be records, the folders an update trusts and the commands run after the logon.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>

#include "../../platform/spooler/spooler_fixture.h"
#include "../setuplib/demo_media.h"
#include "../setuplib/os_version.h"
#include "engine/component_set.h"
#include "engine/drv_mang.h"
#include "engine/setup_mang.h"
#include "setuplib/lt_add_printer.h"
#include "setuplib/lt_state.h"
#include "engine/shell_utils.h"
#include "wizard/page_rebooted.h"
#include "wizard/uninstall_cleanup.h"
#include "wizard_fixture.h"
#include "engine/os_type.h"
#include "engine/printer_entry.h"
#include "engine/unf_mang.h"
#include "qv/text.h"
#include "qv/window_capture.h"
#include "qvtest.h"
#include "read_file.h"
#include "wizard/restart_records.h"

namespace restarttest {

// Written to Restart.dat in hexadecimal, so this code appears there as "50409".
constexpr DWORD kCode = 0x50409;

// A driver component of the running system and, optionally, its 2000/XP column.
std::unique_ptr<DRVINI_COMP_INF> Driver(const char16_t *name, DWORD code, const char16_t *folder) {
  auto c = std::make_unique<DRVINI_COMP_INF>();
  c->valid = 1;
  c->name = c->driver_name = name;
  c->driver_code = code;
  c->source_dir = folder;
  return c;
}

// Holds bare pointers: the texts must live until FillSlot has copied them with DupText.
struct Printer {
  const char16_t *name, *port, *location;
};

// Slot `i` loaded for the driver with its queues; its running-system flag and, with a column code, that
// column's installed and media records and flag.
void FillSlot(int i, const char16_t *driver, std::vector<Printer> printers, bool ticked, DWORD column = 0,
              bool column_ticked = false) {
  // The slots are shared by the whole process and one slot is filled again for each table case, so
  // what it held is released first; the loop below appends from printer_count on.
  UnfMang &s = *GetUnfSlot(i);
  s.ReleasePrinters();
  s.ReleaseInstalled();
  std::free(s.other_media);
  s.other_media = nullptr;
  s.loaded = 1;
  // copy writes at most 255 characters and no terminator, so the next line adds one at the name's
  // full length. The driver name must therefore not exceed 255 characters.
  std::u16string(driver).copy(s.driver_name, 255);
  s.driver_name[std::u16string(driver).size()] = 0;
  s.installed = new UnfRecord[1]{};
  s.installed_here = 1;
  for (const Printer &p : printers) {
    s.printer_names[s.printer_count] = DupText(p.name);
    s.port_names[s.printer_count] = DupText(p.port);
    s.locations[s.printer_count] = DupText(p.location);
    ++s.printer_count;
  }
  s.remove = ticked;
  // Two zeroed records: the first takes the column, the second stays zero. Without a column code
  // both stay zero, which leaves the slot with no other system installed.
  s.installed_others = new UnfRecord[2]{};
  // Allocated with calloc because this function and EmptySlots give it back with free; the two
  // have to stay a pair.
  s.other_media = static_cast<UnfRecord *>(std::calloc(kOtherMediaRecords, sizeof(UnfRecord)));
  if (column) {
    s.installed_others[0].OSType = static_cast<LONG>(column);
    s.other_media[0].OSType = static_cast<LONG>(column);
    // Written only when a column is given; otherwise the flag keeps the value it had, which is 0
    // after EmptySlots.
    s.other_remove[0] = column_ticked;
  }
}

// Runs before and after each Slots test, since the slots outlive a test. Pointers are cleared
// after free, so a second call on an already empty slot does no harm.
void EmptySlots() {
  for (int i = 0; i < kUnfSlots; ++i) {
    UnfMang &s = *GetUnfSlot(i);
    s.ReleasePrinters();
    s.ReleaseInstalled();
    std::free(s.other_media);
    s.other_media = nullptr;
    s.loaded = s.remove = 0;
    std::fill(std::begin(s.other_remove), std::end(s.other_remove), 0);
  }
  UnfSlotCount() = 0;
}

// Component i belongs to slot i in these tests. The set has two components and two language codes,
// with the first code selected, while the list for the 2000/XP column holds a driver for component
// 0 alone.
struct Slots : ::testing::Test {
  ComponentSet set;
  void SetUp() override {
    EmptySlots();
    set.component_count = 2;
    set.components[0] = Driver(u"QV Printer PCL XL", kCode, u"C:\\media\\Driver\\PCLXL");
    // Code 0 marks a component without a language code of its own, the case in which a record
    // takes the selected code.
    set.components[1] = Driver(u"QV Fax Driver", 0, u"C:\\media\\Driver\\Fax");
    set.driver_code_count = 2;
    set.driver_codes[0] = kCode;
    // The second code is what the language change case selects, so its line shows 50411 where the
    // component itself has 50409.
    set.driver_codes[1] = 0x50411;
    set.selected_code_index = 0;
    // No entry is added for component 1: the last check of RecordsPerColumnAndRefusedNames needs
    // that gap.
    set.other_os_drivers[3].push_back(Driver(u"QV Printer PCL XL", kCode, u"C:\\media\\Driver\\PCLXL\\W2K"));
  }
  void TearDown() override { EmptySlots(); }
};

std::string GoldenFile() {
  return qvtest::read_file(qvtest::source_dir() / "tests/setup/wizard/golden/Restart.dat");
}

// Two queues of a ticked driver (the first the default, with a location holding "!"), the driver's ticked
// 2000/XP column on x64 first, and a ticked driver no queue uses: the golden file; the folders to copy follow.
TEST_F(Slots, TickedDriversGiveTheGoldenRecords) {
  // Gives three of the four records: the driver record of the 2000/XP column, then one printer
  // record for each queue. The fax driver has no queue and adds the fourth, a driver record for
  // the running system.
  FillSlot(0, u"QV Printer PCL XL",
           {{u"Office", u"IP_10.0.0.7", u"2nd floor, room 4!B"}, {u"Lab copier", u"USB002", u""}}, true, kOsWin2000,
           true);
  FillSlot(1, u"QV Fax Driver", {}, true);
  UnfSlotCount() = 2;
  RestartWriteContext context{kOsVistaX64, false, u"Office"};
  std::string text;
  std::vector<std::u16string> folders;
  ASSERT_EQ(BuildRestartFile(set, context, &text, &folders), 1);
  EXPECT_EQ(text, GoldenFile());
  // Three folders for four records: the two queues share one driver, so its folder is listed once,
  // and the column brings its own W2K folder.
  EXPECT_EQ(folders, (std::vector<std::u16string>{u"C:\\media\\Driver\\PCLXL\\W2K", u"C:\\media\\Driver\\PCLXL",
                                                   u"C:\\media\\Driver\\Fax"}));

  // What the reader makes of it is what was written.
  const RestartFile read = ParseRestartText(text, kOsVistaX64);
  // An ASSERT, because the lines below index up to record 3.
  ASSERT_EQ(read.records.size(), 4u);
  EXPECT_EQ(read.records[0].os_code, kOsWin2000);
  EXPECT_TRUE(read.records[1].make_default);
  // The "!" survives because the reader takes everything after "LOCATION:" to the end of the line
  // as the location.
  EXPECT_EQ(read.records[1].location, "2nd floor, room 4!B");
  EXPECT_FALSE(read.records[2].make_default);
  EXPECT_EQ(read.records[3].os_code, kOsVistaX64);
  // Formatting what was read must give the same bytes, so neither the order of the records nor a
  // field may change on the way.
  std::string again;
  for (const RestartRecord &r : read.records) again += FormatRestartRecord(r);
  EXPECT_EQ(again, text);
}

// What a slot writes for each column and setting: nothing when not ticked or without its record, the
// selected code after a language change or for a component without one, -1 for a name that cannot be a field.
TEST_F(Slots, RecordsPerColumnAndRefusedNames) {
  // os_type is the running system and os_code the one the record is for; column says that os_code
  // is one of the other-system columns. The result is 1 when lines were written, 0 when there is
  // nothing to write and -1 when a record is refused.
  struct Case {
    const char *what;
    std::vector<Printer> printers;
    bool ticked, column_ticked, lang_changed;
    DWORD os_type, os_code;
    bool column;
    int result;
    std::string lines;
  };
  // One character more than the 1023 the reader keeps, so this name would come back shortened if
  // it were written.
  const std::u16string too_long(1024, u'n');
  // The language code is written in hexadecimal and the system code in decimal, as in
  // "50409!4352". The refused cases also expect no lines at all. The line break case shows why:
  // written as it is, the location would end its line after "floor", and "PRT:x!1!y!z" would be
  // read as a printer record of its own.
  const Case cases[] = {
      {"not ticked", {{u"A", u"LPT1:", u""}}, false, false, false, kOsWinXP, kOsWinXP, false, 0, ""},
      {"ticked, no queue: the running system's code", {}, true, false, false, kOsWinXP, kOsWinXP, false, 1,
       "DRV:QV Printer PCL XL!50409!4352\r\n"},
      {"language changed: the selection's code", {{u"A", u"LPT1:", u""}}, true, false, true, kOsWinXP, kOsWinXP,
       false, 1, "PRT:QV Printer PCL XL!50411!A!LPT1:\r\n"},
      {"the column not ticked", {}, true, false, false, kOsVistaX64, kOsWin2000, true, 0, ""},
      {"the NT 4.0 column has no record", {}, true, true, false, kOsVistaX64, kOsNt4, true, 0, ""},
      {"a queue name with \"!\"", {{u"A!B", u"LPT1:", u""}}, true, false, false, kOsWinXP, kOsWinXP, false, -1, ""},
      {"a port with \"!\"", {{u"A", u"IP!1", u""}}, true, false, false, kOsWinXP, kOsWinXP, false, -1, ""},
      {"a name the code page cannot hold", {{u"Drucker \u011f", u"LPT1:", u""}}, true, false, false, kOsWinXP,
       kOsWinXP, false, -1, ""},
      {"a location with a line break", {{u"A", u"LPT1:", u"floor\r\nPRT:x!1!y!z"}}, true, false, false, kOsWinXP,
       kOsWinXP, false, -1, ""},
      {"an empty queue name", {{u"", u"LPT1:", u""}}, true, false, false, kOsWinXP, kOsWinXP, false, -1, ""},
      {"a name longer than the reader takes", {{too_long.c_str(), u"LPT1:", u""}}, true, false,
       false, kOsWinXP, kOsWinXP, false, -1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::u16string> keep;
    std::vector<Printer> printers;
    // All names are copied before the next loop takes their pointers. Adding to the vector can
    // move its strings, and a pointer taken earlier would then dangle.
    for (const Printer &p : c.printers) keep.push_back(p.name);
    for (size_t i = 0; i < c.printers.size(); ++i) printers.push_back({keep[i].c_str(), c.printers[i].port, c.printers[i].location});
    FillSlot(0, u"QV Printer PCL XL", printers, c.ticked, kOsWin2000, c.column_ticked);
    // Only the installed record changes to NT 4.0; the media record stays at 2000. The column is
    // thus ticked and installed but has no media record to take a driver from, and the result is
    // 0.
    if (c.os_code == kOsNt4) GetUnfSlot(0)->installed_others[0].OSType = kOsNt4;  // ticked, no media record
    // Set in both directions because the set is shared by all cases; otherwise one language change
    // would carry over to the cases after it.
    set.selected_code_index = c.lang_changed ? 1 : 0;  // the user chose the other language
    std::string lines;
    std::u16string folder;
    RestartWriteContext context{c.os_type, c.lang_changed, u""};
    EXPECT_EQ(RestartEntries(*GetUnfSlot(0), set, 0, c.os_code, c.column, context, &lines, &folder), c.result);
    EXPECT_EQ(lines, c.lines);
  }
  // A column whose list has no component at that place.
  FillSlot(1, u"QV Fax Driver", {}, true, kOsWin2000, true);
  std::string lines;
  std::u16string folder;
  // Slot 1 is ticked, installed and has its media record, but the column's list ends after
  // component 0. That is a refusal with -1, not the 0 of an unticked column.
  EXPECT_EQ(RestartEntries(*GetUnfSlot(1), set, 1, kOsWin2000, true, {kOsVistaX64, false, u""}, &lines, &folder), -1);
}

// The reader line by line: markers in either presence, foreign and short lines skipped, a last line without
// CR LF and everything after an empty first line left, fields cut at their limits.
TEST(RestartReader, LinesAndLimits) {
  // empty_first is expected to be true only for a text that begins with CR LF; an empty text has
  // no line at all and gives false.
  struct Case {
    const char *what;
    std::string text;
    bool empty_first;
    std::vector<std::string> records;  // each as FormatRestartRecord gives it back
  };
  // Longer than the 1023 characters a name field keeps, so the cut shows in each field that uses
  // it.
  const std::string long_name(2000, 'd');
  // "409" comes back as "0409" because the writer pads the language code to four digits, while
  // "50409" stays as it is. "PRT:D!409!P" is skipped for want of a port field, but "PRT:D!409!P!"
  // has one that is empty and counts. In the limits case the language field is cut before its
  // final 1, so forty zeros and a 1 read as 0 and give "0000".
  const Case cases[] = {
      {"printer with both markers", "PRT:D!409!P!IP_1!DEFAULT!LOCATION:here!too\r\n", false,
       {"PRT:D!0409!P!IP_1!DEFAULT!LOCATION:here!too\r\n"}},
      {"printer with location only", "PRT:D!409!P!IP_1!LOCATION:x\r\n", false, {"PRT:D!0409!P!IP_1!LOCATION:x\r\n"}},
      {"printer, default only", "PRT:D!409!P!IP_1!DEFAULT\r\n", false, {"PRT:D!0409!P!IP_1!DEFAULT\r\n"}},
      {"a port with nothing after it", "PRT:D!409!P!\r\n", false, {"PRT:D!0409!P!\r\n"}},
      {"driver record", "DRV:D!50409!2304\r\n", false, {"DRV:D!50409!2304\r\n"}},
      {"foreign and short lines between records", "PRT:D!409!P!X\r\nhello\r\nPRT:D!409!P\r\nDRV:D!409\r\n"
       "DRV:E!411!13\r\n", false, {"PRT:D!0409!P!X\r\n", "DRV:E!0411!13\r\n"}},
      {"a last line without CR LF", "DRV:D!409!13\r\nDRV:E!409!13", false, {"DRV:D!0409!13\r\n"}},
      {"a lone CR or LF does not end a line", "DRV:D!409!13\nDRV:E!409!13\r\n", false, {"DRV:D!0409!13\r\n"}},
      {"an empty first line", "\r\nDRV:D!409!13\r\n", true, {}},
      {"an empty later line", "DRV:D!409!13\r\n\r\n", false, {"DRV:D!0409!13\r\n"}},
      {"nothing", "", false, {}},
      {"fields at their limits", "PRT:" + long_name + "!" + std::string(40, '0') + "1!" + long_name + "!" + long_name +
       "!LOCATION:" + long_name + "\r\n", false,
       {"PRT:" + std::string(1023, 'd') + "!0000!" + std::string(1023, 'd') + "!" + std::string(1023, 'd') +
        "!LOCATION:" + std::string(1023, 'd') + "\r\n"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const RestartFile f = ParseRestartText(c.text, kOsWinXP);
    EXPECT_EQ(f.empty_first_line, c.empty_first);
    std::vector<std::string> got;
    // Comparing formatted lines covers all the written fields at once and lets the table show what
    // the reader normalised or cut.
    for (const RestartRecord &r : f.records) got.push_back(FormatRestartRecord(r));
    EXPECT_EQ(got, c.records);
  }
  RestartRecord r;
  // The line goes in without CR LF, as ParseRestartLine expects. It names no system, so the record
  // takes the code passed in.
  ASSERT_TRUE(ParseRestartLine("PRT:D!50411!P!X", kOsVistaX64, &r));
  EXPECT_EQ(r.lang_code, 0x50411u);
  EXPECT_EQ(r.os_code, kOsVistaX64) << "a printer record is for the running system";
}

TEST(RestartFolders, PlainNamesAndDriverPlaces) {
  struct Name {
    const char16_t *name;
    bool plain;
  };
  // Windows drops trailing dots and spaces from a name, so "x." and "x " would reach the folder
  // "x" and "..." is no name of its own. "C:x" has no separator but still points to another
  // drive's current folder.
  for (const Name &n : std::initializer_list<Name>{{u"VQUpdateTemp", true}, {u"My Update", true}, {u"", false},
                                                    {u".", false}, {u"..", false}, {u"...", false}, {u"a\\b", false},
                                                    {u"a/b", false}, {u"C:x", false}, {u"\\x", false},
                                                    {u"x.", false}, {u"x ", false}, {u"a*b", false}}) {
    SCOPED_TRACE(qv::to_utf8(n.name));
    EXPECT_EQ(IsPlainFolderName(n.name), n.plain);
  }
  // An empty expected text means that the folder is refused.
  struct Place {
    const char *what;
    bool newer;
    const char16_t *source, *expected;
  };
  // "C:\media\Driver\PCLXL" less the program folder gives "Driver\PCLXL". A downloaded folder is
  // taken relative to the temporary folder instead, giving "LatestDriver\PCLXL", and is then put
  // below "Driver". "C:\media2" begins with the same eight characters as "C:\media", so the match
  // has to end at a separator.
  const Place places[] = {
      {"below the program folder", false, u"C:\\media\\Driver\\PCLXL", u"Driver\\PCLXL"},
      {"case differs", false, u"c:\\MEDIA\\Driver\\PCLXL\\", u"Driver\\PCLXL"},
      {"outside", false, u"D:\\other\\Driver", u""},
      {"a sibling that shares the prefix", false, u"C:\\media2\\Driver", u""},
      {"the program folder twice", false, u"C:\\media\\Driver\\C:\\media\\x", u""},
      {"leaving by ..", false, u"C:\\media\\..\\Windows\\System32", u""},
      {"the program folder itself", false, u"C:\\media", u""},
      {"downloaded", true, u"C:\\Temp\\QV\\LatestDriver\\PCLXL", u"Driver\\LatestDriver\\PCLXL"},
      {"downloaded, not below the temporary folder", true, u"C:\\elsewhere\\PCLXL", u""},
  };
  for (const Place &p : places) {
    SCOPED_TRACE(p.what);
    EXPECT_EQ(DriverRelativeDir(p.newer, p.source, u"C:\\media", u"C:\\media\\Driver", u"C:\\Temp\\QV"), p.expected);
  }
}

TEST(RestartCommands, EveryPathQuoted) {
  // Filled by position, so the values must follow the order of the struct's fields. The PrnSetup
  // folder ends in a backslash, and the setup program's name is joined to it directly.
  RestartCommandInput in{u"C:\\Program Files\\VQUpdateTemp\\UinsExec.exe",
                         u"C:\\Program Files\\VQUpdateTemp\\PrnSetup0000abcd\\",
                         u"Setup.exe",
                         0x411,
                         u"Setup.ini",
                         u"C:\\Program Files\\VQUpdateTemp",
                         u"UinsExec.exe"};
  // The order matters: the copy of the uninstaller runs the setup first and is deleted afterwards.
  // rmdir has no /S and removes nothing but an empty folder, so it must come last. Language 0x411
  // is written with four digits, as /LANG:0411.
  EXPECT_EQ(RestartCommands(in),
            (std::vector<std::string>{
                "\"C:\\Program Files\\VQUpdateTemp\\UinsExec.exe\" \"C:\\Program Files\\VQUpdateTemp\\PrnSetup0000abcd"
                "\\Setup.exe\" /LANG:0411 \"Setup.ini\"",
                "cmd /C del \"C:\\Program Files\\VQUpdateTemp\\UinsExec.exe\"",
                "cmd /C rmdir /Q \"C:\\Program Files\\VQUpdateTemp\\\""}));
  RestartCommandInput plain = in;
  // Language 0 and an empty setup file each leave their argument out, so no "/LANG:0000" and no
  // empty pair of quotes appear.
  plain.lang = 0;
  plain.setup_ini.clear();
  EXPECT_EQ(RestartCommands(plain)[0], "\"C:\\Program Files\\VQUpdateTemp\\UinsExec.exe\" \"C:\\Program Files\\"
                                       "VQUpdateTemp\\PrnSetup0000abcd\\Setup.exe\"");
  // A pointer to a member lets each case spoil one field of an otherwise valid input, so the
  // refusal can come from that field alone.
  struct Refusal {
    const char *what;
    std::u16string RestartCommandInput::*field;
    const char16_t *value;
  };
  // A quote inside a value would end the quoted argument early and turn the rest into separate
  // command text. A character the code page lacks would name a different path.
  for (const Refusal &r : std::initializer_list<Refusal>{
           {"a quote in the setup file", &RestartCommandInput::setup_ini, u"a\" & del x"},
           {"a quote in a path", &RestartCommandInput::update_dir, u"C:\\a\"b"},
           {"a path outside the code page", &RestartCommandInput::work_dir, u"C:\\\u4e2d\\"},
           {"no uninstaller copy", &RestartCommandInput::uninstaller_copy, u""}}) {
    SCOPED_TRACE(r.what);
    RestartCommandInput bad = in;
    bad.*r.field = r.value;
    // One bad field empties the whole list: running the delete commands without the setup before
    // them would lose the update.
    EXPECT_TRUE(RestartCommands(bad).empty());
  }
}

}  // namespace restarttest

// ---- after the reboot ----

namespace restarttest {

// Returns the queue's port, or an empty text when the queue cannot be read; location is written
// only on success. The strings of PRINTER_INFO_2W lie inside the buffer, so they are copied out
// before it goes.
std::u16string PortOfQueue(const std::u16string &queue, std::u16string *location) {
  HANDLE h = spltest::open(queue);
  DWORD needed = 0;
  // Called without a buffer to learn the size; the second call then fills one of that size.
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed ? needed : 1);
  std::u16string port;
  if (needed && GetPrinterW(h, 2, buffer.data(), needed, &needed)) {
    const auto *info = reinterpret_cast<PRINTER_INFO_2W *>(buffer.data());
    port = info->pPortName ? info->pPortName : u"";
    *location = info->pLocation ? info->pLocation : u"";
  }
  if (h) ClosePrinter(h);
  return port;
}

// Lays out the state a restarted setup finds: a program folder, the demo media and an engine whose
// set knows one driver, "QV RXT410". Tests add Restart.dat and then run the page.
struct PostReboot : ::testing::Test {
  std::u16string program = u"C:\\upd\\PrnSetup00000001";
  void SetUp() override {
    // The version is set before the cache is reset, so the next query of the system type sees
    // Windows 10 and not a value kept from an earlier test.
    SetWindowsVersion(10, 0);
    ResetOsTypeCache();
    LTStartup();
    LayDemoMedia();
    // Removes a Restart.dat or a file of kept records that an earlier test left, as both would
    // change what the page does.
    std::filesystem::remove_all(wiztest::HostPath(program));
    std::filesystem::create_directories(wiztest::HostPath(program));
    wiztest::ResetApp(program);
    DrvMang &engine = TheDrvMang();
    engine.downloaded_current = 0;
    ComponentSet &set = engine.media_set;
    // The engine is shared between tests, so components of an earlier one must go before this set
    // is built.
    for (auto &c : set.components) c.reset();
    set.driver_codes[0] = 0x0409;
    set.driver_code_count = 1;
    set.selected_code_index = 0;
    set.components[0] = Driver(u"QV RXT410", 0x0409, u"C:\\media\\VS64");
    // The cast is valid because Driver made this object as a DRVINI_COMP_INF.
    static_cast<DRVINI_COMP_INF &>(*set.components[0]).inf_path = u"C:\\media\\VS64\\QVPCLXL.inf";
    set.component_count = 1;
    TheSetupMang().dest_code = 0;
  }
  void TearDown() override { ResetOsTypeCache(); }
  void WriteRestart(const std::string &text) {
    // Binary mode keeps each CR LF as it is; text mode on Windows would add another CR. The
    // temporary stream closes at the end of the statement, so the file is complete before the page
    // reads it.
    std::ofstream(wiztest::HostPath(program + u"\\Restart.dat"), std::ios::binary) << text;
  }
  std::string Read(const char16_t *name) {
    return qvtest::read_file(wiztest::HostPath(program + u"\\" + name));
  }
  bool Exists(const char16_t *name) { return std::filesystem::exists(wiztest::HostPath(program + u"\\" + name)); }
  INT_PTR RunPage() {
    // Registered before DoModal, which does not return until the page has ended. The tests expect
    // 1 from it when the records went through and 2 after a failure.
    qv::ui_test::on_dialog(IDD_REBOOTED, [](HWND dialog) {
      // WS_CAPTION consists of two style bits, one of them WS_BORDER. Comparing with the full mask
      // lets the dialog keep a plain border.
      EXPECT_NE(GetWindowLongW(dialog, GWL_STYLE) & WS_CAPTION, WS_CAPTION) << "no caption bar";
      const std::filesystem::path out = qvtest::binary_dir() / "setup_wizard_pictures";
      std::filesystem::create_directories(out);
      qv::user::write_window_png(dialog, out / "rebooted.png");
      // The worker's end notice may come after the loop first runs dry: a far timer keeps the loop waiting.
      SetTimer(dialog, 1, 600000, nullptr);
    });
    PageRebooted &page = TheRebootedPage();
    page.SetPageLink(nullptr, kLinkModal);
    return page.DoModal(nullptr);
  }
};

// The driver already installed: both queues come back on their ports, the first the default with its
// location; foreign lines and a driver the set no longer has do not fail the run; Restart.dat is gone.
TEST_F(PostReboot, QueuesComeBackOnTheirPorts) {
  char inf[MAX_PATH] = {}, filter[MAX_PATH] = {};
  ASSERT_TRUE(LTGetInfFile("C:\\media\\VS64\\QVPCLXL.inf", "Printer", inf, filter));
  DriverData *data = nullptr;
  // The driver is installed beforehand, so the page only has to add the queues. An empty filter is
  // passed as a null pointer.
  ASSERT_EQ(LTInstallPrinterDriver("C:\\media\\VS64", inf, filter[0] ? filter : nullptr,
                                   static_cast<LONG>(OsTypeToColumn(GetOsType())), 0, nullptr, &data, nullptr, 0),
            0);
  LTfreeDriverData(data);
  const std::u16string port1 = spltest::add_file_port(u"C:\\out\\office.prn"),
                       port2 = spltest::add_file_port(u"C:\\out\\lab.prn");
  // Four lines: two printer records, one line of no known kind, and a driver record whose name the
  // set does not have. The last two must be passed over without making the result 2.
  WriteRestart("PRT:QV RXT410!0409!Office!" + qv::to_utf8(port1) + "!DEFAULT!LOCATION:2nd floor!B\r\nnoise\r\n" +
               "PRT:QV RXT410!0409!Lab!" + qv::to_utf8(port2) + "\r\nDRV:QV Gone!0409!13\r\n");
  EXPECT_EQ(RunPage(), 1);
  std::u16string location;
  EXPECT_EQ(PortOfQueue(u"Office", &location), port1);
  EXPECT_EQ(location, u"2nd floor!B");
  EXPECT_EQ(PortOfQueue(u"Lab", &location), port2);
  WCHAR def[256] = {};
  // The size counts characters, not bytes.
  DWORD size = 256;
  ASSERT_TRUE(GetDefaultPrinterW(def, &size));
  EXPECT_EQ(std::u16string(def), u"Office");
  EXPECT_FALSE(Exists(u"Restart.dat"));
  EXPECT_FALSE(Exists(kRestartRunName)) << "every record went through";
  EXPECT_TRUE(wiztest::BoxTexts().empty());
  // The queues remain in the spooler after the page ends, so the test deletes them itself; that
  // takes a handle with full access.
  DeletePrinter(spltest::open(u"Office", PRINTER_ALL_ACCESS));
  DeletePrinter(spltest::open(u"Lab", PRINTER_ALL_ACCESS));
}

// A driver that cannot be installed stops the run there: the failure is shown, the page ends with 2, the
// records from that one on are kept beside the saved settings list, and a second start is the ordinary wizard.
TEST_F(PostReboot, AFailedDriverKeepsTheRecordsNotDone) {
  // Points the one known driver at an INF file that is not there, so that installing it fails.
  static_cast<DRVINI_COMP_INF &>(*TheDrvMang().media_set.components[0]).inf_path = u"C:\\media\\VS64\\missing.inf";
  std::ofstream(wiztest::HostPath(program + u"\\UPIINFO.DAT")) << "[INFO]\r\nPRTNAME1=Office\r\nPRTINFO1=UPI1.ini\r\n";
  const std::string records = "PRT:QV RXT410!0409!Office!LPT1:!DEFAULT\r\nDRV:QV RXT410!0409!2304\r\n";
  // The record of the unknown driver comes first and is passed over, so it must not be among those
  // kept. The printer record then fails, and it and the untried driver record after it must be
  // kept byte for byte.
  WriteRestart("DRV:QV Gone!0409!13\r\n" + records);
  // The answer is queued before the page runs, because the message box opens inside DoModal.
  qv::ui_test::answer_message_box(IDOK);
  EXPECT_EQ(RunPage(), 2);
  EXPECT_EQ(wiztest::BoxTexts(), (std::vector<std::u16string>{u"*Failed to Upgrade*"}));
  EXPECT_FALSE(Exists(u"Restart.dat"));
  EXPECT_EQ(Read(kRestartRunName), records);
  EXPECT_TRUE(Exists(u"UPIINFO.DAT"));
  // No file, or an empty first line: the failure without any record run.
  for (const char *text : {"", "\r\nPRT:QV RXT410!0409!Office!LPT1:\r\n"}) {
    // Also clears the boxes recorded so far, so the count below covers this round alone.
    qv::ui_test::reset();
    qv::ui_test::answer_message_box(IDOK);
    // For the empty text no file is written; the run above has already removed Restart.dat. The
    // other text holds a well-formed record after its empty first line, and that must not be run.
    if (*text) WriteRestart(text);
    EXPECT_EQ(RunPage(), 2);
    EXPECT_EQ(wiztest::BoxTexts().size(), 1u);
  }
}

}  // namespace restarttest

// ---- the uninstall's clean-up ----

namespace restarttest {

// Only a folder inside Program Files goes, with the emptied folders of its first parts; a name that would
// reach Program Files itself or leave it deletes nothing.
TEST(UninstallCleanup, TheInstallFolderOnlyInsideProgramFiles) {
  // Checked for emptiness before anything else, since the files laid out and removed below are all
  // placed relative to this folder.
  const std::u16string program_files = getProgramFilesDir();
  ASSERT_FALSE(program_files.empty());
  const std::filesystem::path pf = wiztest::HostPath(program_files), windows = wiztest::HostPath(u"C:\\Windows\\keep");
  struct Case {
    const char *what;
    const char16_t *install_dir;
    std::vector<std::string> gone, kept;  // below Program Files
  };
  // Each case starts from the same four files. "Maker" holds nothing but its product and goes with
  // it, while "Other" still has x.txt when "Other\VQ" is gone and stays. The refused names list
  // "VQ Drivers\a\f.dll" as kept, to show that nothing was touched.
  const Case cases[] = {
      {"a plain name", u"VQ Drivers", {"VQ Drivers"}, {"Other\\x.txt"}},
      {"with trailing backslashes", u"VQ Drivers\\\\", {"VQ Drivers"}, {"Other\\x.txt"}},
      {"two levels: the emptied maker folder goes", u"Maker\\VQ Drivers", {"Maker"}, {"Other\\x.txt"}},
      {"a maker folder still holding another product stays", u"Other\\VQ", {"Other\\VQ"}, {"Other\\x.txt"}},
      {"empty", u"", {}, {"VQ Drivers\\a\\f.dll", "Other\\x.txt"}},
      {"only backslashes", u"\\\\", {}, {"VQ Drivers\\a\\f.dll", "Other\\x.txt"}},
      {"leaving by ..", u"..\\Windows", {}, {"VQ Drivers\\a\\f.dll", "Other\\x.txt"}},
      {"a part ..", u"VQ Drivers\\..\\Other", {}, {"VQ Drivers\\a\\f.dll", "Other\\x.txt"}},
      {"a drive", u"C:\\Windows", {}, {"VQ Drivers\\a\\f.dll", "Other\\x.txt"}},
      {"absolute", u"\\Windows", {}, {"VQ Drivers\\a\\f.dll", "Other\\x.txt"}},
      {"the folder itself by .", u".", {}, {"VQ Drivers\\a\\f.dll", "Other\\x.txt"}},
  };
  // The table writes paths with backslashes as Windows does; the host's file system is addressed
  // with forward slashes.
  auto host = [&](const std::string &rel) {
    std::string p = rel;
    std::replace(p.begin(), p.end(), '\\', '/');
    return pf / p;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Laid out again for each case, because the cases before it delete parts of the tree.
    for (const char *f : {"VQ Drivers/a/f.dll", "Maker/VQ Drivers/g.dll", "Other/x.txt", "Other/VQ/h.dll"}) {
      std::filesystem::create_directories((pf / f).parent_path());
      std::ofstream(pf / f) << "x";
    }
    // A folder outside Program Files that must survive; "..\Windows" and "C:\Windows" would reach
    // its parent.
    std::filesystem::create_directories(windows);
    // The result is 1 for refused names as well, so the file checks below are what tells a removal
    // from a refusal.
    EXPECT_EQ(RemoveInstallFolder(c.install_dir), 1);
    for (const std::string &g : c.gone) EXPECT_FALSE(std::filesystem::exists(host(g))) << g;
    for (const std::string &k : c.kept) EXPECT_TRUE(std::filesystem::exists(host(k))) << k;
    EXPECT_TRUE(std::filesystem::exists(pf));
    EXPECT_TRUE(std::filesystem::exists(windows));
  }
}

}  // namespace restarttest
