// The uninstall steps walked in the running wizard, started as the uninstaller starts it (/UnInst /UinsExec):
// the installed drivers to tick, the printers that go with them, the progress page over the uninstall thread's
// reports, and the clean-up with its messages and exit code.
#include <gtest/gtest.h>
#include <windows.h>

#include "commctrl.h"
#include "engine/drv_mang.h"
#include "engine/file_utils.h"
#include "engine/printer_entry.h"
#include "engine/setup_mang.h"
#include "engine/shell_utils.h"
#include "engine/unf_mang.h"
#include "engine/uninstall.h"
#include "qv/window_capture.h"
#include "wizard/page_mang.h"
#include "wizard/progress_pages.h"
#include "wizard/setup_frame.h"
#include "wizard/setup_ids.h"
#include "../../platform/spooler/spooler_fixture.h"
#include "wizard/uninstall_pages.h"
#include "wizard/update_pages.h"
#include "engine/component_set.h"
#include "setuplib/lt_printers.h"
#include "qv/text.h"
#include "list_view_rows.h"
#include "wizard_fixture.h"
#include "read_file.h"

namespace uninstalltest {

using qv::ui_test::click_item;

std::u16string Media() {
  const std::u16string media = wiztest::MakeMedia();
  const std::u16string lang = media + u"\\Lang\\0409\\Lang.ini";
  const std::tuple<const char16_t *, const char16_t *, const char16_t *> texts[] = {
      {u"UI.UninstallableList", u"LDriverName", u"Driver"},
      {u"UI.UninstallableList", u"LCurVersion", u"Version"},
      {u"UI.UninstallableList", u"Next", u"Delete"},
      {u"UI.UninstPrinterConfirm", u"LPrinterName", u"Printer"},
      {u"UI.UninstPrinterConfirm", u"SDesc", u"These printers go."},
      {u"UI.UninstPrinterConfirm", u"SDescNone", u"No printer goes."},
      {u"UI.UninstPrinterConfirm", u"MNoPrtLeftWarning", u"No printer is left."},
      {u"UI.UninstPrinterConfirm", u"MRmoveComplete", u"Removed."},
      {u"UI.UninstPrinterConfirm", u"MRebootWarning", u"Restart now?"},
      {u"UI.Uninstalling", u"Title", u"Uninstalling"},
      {u"UI.Updating", u"Title", u"Updating"},
      {u"PrgMang", u"RegName", u"QV Printer Drivers"},
      {u"StartMenu", u"MajorCategory", u"Veldra"},
      {u"StartMenu", u"MinorCategory", u"QV Drivers"},
  };
  // Each call replaces or adds a single key, so whatever else the copied Lang.ini holds stays in
  // place.
  for (const auto &[section, key, text] : texts) WritePrivateProfileStringW(section, key, text, lang.c_str());
  // The install put the uninstaller into the program menu (from Windows 8 only when Setup.ini says so).
  WritePrivateProfileStringW(u"Version", u"EnableRegisterUninstall_W8", u"1", (media + u"\\Setup.ini").c_str());
  return media;
}

// Puts a slot into the state of a loaded, installed driver without reading any installation: what
// it held is released first, then it gets a name, zeroed records and one entry per printer, all on
// LPT1: with an empty location. It does not touch UnfSlotCount(), so the caller sets that count
// after filling its slots.
void FillSlot(int i, const char16_t *driver, std::vector<const char16_t *> printers) {
  UnfMang &s = *GetUnfSlot(i);
  s.ReleasePrinters();
  s.ReleaseInstalled();
  s.loaded = 1;
  // copy writes no terminating zero, so the next line puts one right behind the name. That line
  // uses the full length as its index, so a driver name passed here must not be longer than the
  // 255 characters copied.
  std::u16string(driver).copy(s.driver_name, 255);
  s.driver_name[std::u16string(driver).size()] = 0;
  std::u16string(u"1.0.0").copy(s.installed_version, 254);
  // The braces zero the records, so a test only sets the fields it cares about. They come from
  // new[], and a test that swaps an array must release the old one with delete[].
  s.installed = new UnfRecord[1]{};
  s.installed_others = new UnfRecord[1]{};
  for (const char16_t *p : printers) {
    // The three arrays run in parallel and printer_count is the next free index, so it goes up
    // only after name, port and location are in place. With Office and Lab, entries 0 and 1 are
    // filled and the count ends at 2.
    s.printer_names[s.printer_count] = DupText(p);
    s.port_names[s.printer_count] = DupText(u"LPT1:");
    s.locations[s.printer_count] = DupText(u"");
    ++s.printer_count;
  }
  s.remove = 0;
}

using wiztest::Rows;
// Reads the first column of each row in display order, so a comparison checks both the texts and
// their order. The buffer is zeroed anew for each row, and a text is cut at 255 characters.
std::vector<std::u16string> Names(HWND list) {
  std::vector<std::u16string> out;
  for (int r = 0; r < Rows(list); ++r) {
    WCHAR text[256] = {};
    LVITEMW item{};
    item.pszText = text;
    item.cchTextMax = 256;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&item));
    out.push_back(text);
  }
  return out;
}

// Sets up and takes down the process-wide state one wizard run needs: the constructor starts from
// reset application data and a new page table, Run drives a script inside the open frame, and the
// destructor puts back the hooks, the thread starter and the slots so that the next test or table
// case does not inherit them.
struct Wizard {
  UninstallPages pages;
  PageMang &m = ThePageMang();
  Wizard() {
    wiztest::ResetApp(Media());
    // m refers to the global page manager, so this assignment clears that object itself. It has to
    // come before the pages are attached, or it would throw their registration away.
    m = PageMang();
    AttachUninstallPages(m, pages);
    AttachPageMangToFrame();
  }
  ~Wizard() {
    TheFramePageHooks() = FramePageHooks();
    // ScriptProgress replaces the starter with one that starts nothing. Without this line a later
    // test would get that replacement in place of the real uninstall thread.
    UninstallThreadStarter() = [](HWND window) { return StartUninstallThread(TheDrvMang(), window); };
    for (int i = 0; i < kUnfSlots; ++i) {
      GetUnfSlot(i)->ReleasePrinters();
      GetUnfSlot(i)->ReleaseInstalled();
      GetUnfSlot(i)->loaded = GetUnfSlot(i)->remove = 0;
    }
    UnfSlotCount() = 0;
  }
  // Registers the script for the setup frame and then starts the application, which opens the
  // frame and so runs the script. The callback holds references to script and ran, which is fine
  // because InitInstance is called before this function returns.
  void Run(const std::function<void(HWND frame)> &script) {
    int ran = 0;
    qv::ui_test::on_dialog(IDD_SETUP_FRAME, [&](HWND frame) {
      script(frame);
      ++ran;
      // The script may have closed the frame already by finishing the uninstall. If it has not,
      // the frame must be ended here, or its dialog loop would keep InitInstance from returning.
      if (IsWindow(frame)) EndDialog(frame, IDCANCEL);
    });
    TheApp().InitInstance(u"Setup.exe /UnInst /UinsExec");
    // If the frame never opened, none of the script's expectations would have run and the test
    // would pass without checking anything; the count catches that.
    EXPECT_EQ(ran, 1);
  }
};

// One message of the uninstall thread as the script replays it: the kind, and the number it
// carries in WPARAM.
struct Report {
  DrvMangMessage which;
  WPARAM value;
};

// The progress page answers the reports the script sends: the bar's positions and the two stage icons.
void ScriptProgress(const std::vector<Report> &reports, std::vector<LRESULT> *positions, std::u16string *caption) {
  // No thread is started, yet 1 is returned as for a started one, so the page sees only the
  // scripted reports. Call this before the click that opens the progress page. The dialog callback
  // copies the reports, since callers pass a temporary list, but it keeps the two pointers, so
  // positions and caption must outlive the dialog.
  UninstallThreadStarter() = [](HWND) { return 1; };
  qv::ui_test::on_dialog(IDD_UNINSTALLING, [=](HWND d) {
    *caption = qv::ui_test::text(d);
    for (const Report &r : reports) {
      // SendMessageW returns only once the page has handled the report, so the position read below
      // already reflects it.
      SendMessageW(d, DrvMangMessageId(r.which), r.value, 0);
      // The final report can close the page, so the bar is not asked again and nothing is recorded
      // for it: ten reports ending in kMsgInstallF give nine positions.
      if (r.which == kMsgInstallF) break;
      positions->push_back(SendDlgItemMessageW(d, IDC_UNINSTALL_PROGRESS, PBM_GETPOS, 0, 0));
      // In the middle of the second stage both icons must be showing, the printer stage's as well
      // as the driver stage's, so this is the moment for the picture.
      if (r.which == kMsgInstall2 && r.value == 50) {
        const std::filesystem::path out = qvtest::binary_dir() / "setup_wizard_pictures";
        std::filesystem::create_directories(out);
        EXPECT_TRUE(qv::user::write_window_png(d, out / "uninstalling.png"));
        EXPECT_NE(SendDlgItemMessageW(d, IDC_UNINSTALL_PRINTER_ICON, STM_GETICON, 0, 0), 0);
        EXPECT_NE(SendDlgItemMessageW(d, IDC_UNINSTALL_DRIVER_ICON, STM_GETICON, 0, 0), 0);
      }
    }
  });
}

// Ticks and unticks drive Delete and the removal flags; the confirmation lists the ticked drivers' printers;
// the reports move the bar; with no driver of the package left the registration, the menu folder and the
// install folder go, the last-printer warning and the completion message show, and the exit code is 16.
TEST(UninstallPages, FromTheUninstallerToExitCode16) {
  Wizard w;
  const std::u16string program_files = getProgramFilesDir();
  std::vector<LRESULT> positions;
  std::u16string caption;
  w.Run([&](HWND frame) {
    // An ASSERT inside the script leaves only the lambda. Run then still closes the frame, and the
    // expectations after Run are still checked.
    ASSERT_EQ(w.m.current_step, 24);
    HWND bar = w.pages.list_bar.hwnd(), list = GetDlgItem(w.pages.list.hwnd(), IDC_UINS_DRIVER_LIST);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(bar, 1164))) << "no Back when started by the uninstaller";
    FillSlot(0, u"QV PCL XL", {u"Office", u"Lab"});
    FillSlot(1, u"QV PS", {});
    UnfSlotCount() = 2;
    // The slots are filled while the list page is already open, so the list has to be rebuilt from
    // them by hand.
    w.pages.list.FillUninstallableList();
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"QV PCL XL", u"QV PS"}));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(bar, IDC_UINS_DELETE)));
    wiztest::SetCheck(list, 0, true);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(bar, IDC_UINS_DELETE)));
    EXPECT_EQ(GetUnfSlot(0)->remove, 1);
    wiztest::SetCheck(list, 0, false);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(bar, IDC_UINS_DELETE)));
    EXPECT_EQ(GetUnfSlot(0)->remove, 0);

    // The driver two printers use: both listed.
    wiztest::SetCheck(list, 0, true);
    click_item(bar, IDC_UINS_DELETE);
    ASSERT_EQ(w.m.current_step, 25);
    HWND printers = GetDlgItem(w.pages.confirm.hwnd(), IDC_UINS_PRINTER_LIST);
    EXPECT_EQ(Names(printers), (std::vector<std::u16string>{u"Office", u"Lab"}));
    EXPECT_EQ(qv::ui_test::item_text(w.pages.confirm.hwnd(), IDC_UINS_PRINTER_TEXT), u"These printers go.");
    const std::filesystem::path out = qvtest::binary_dir() / "setup_wizard_pictures";
    EXPECT_TRUE(qv::user::write_window_png(frame, out / "step_uninstall_confirm.png"));

    // Back, the driver without printers instead: an empty list and the other text.
    click_item(w.pages.confirm_bar.hwnd(), 1167);
    ASSERT_EQ(w.m.current_step, 24);
    EXPECT_TRUE(qv::user::write_window_png(frame, out / "step_uninstall_list.png"));
    // In a list view with check boxes, state image 1 is the empty box and 2 the ticked one.
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2))
        << "the tick is kept going back";
    EXPECT_EQ(GetUnfSlot(0)->remove, 1);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(bar, IDC_UINS_DELETE)));
    // The tick moves from slot 0 to slot 1, which has no printers. The printer list from the first
    // visit must therefore be emptied, not added to; the same window handle is read again below.
    wiztest::SetCheck(list, 0, false);
    wiztest::SetCheck(list, 1, true);
    click_item(bar, IDC_UINS_DELETE);
    EXPECT_EQ(Rows(printers), 0);
    EXPECT_EQ(qv::ui_test::item_text(w.pages.confirm.hwnd(), IDC_UINS_PRINTER_TEXT), u"No printer goes.");

    // Everything the install left, then OK.
    HKEY base = nullptr;  // a fresh system root has no uninstall key yet
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &base, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(base);
    // The registration, the menu folder and the install folder are made first, so that finding
    // them gone after the run proves the clean-up removed them. Their names have to match what the
    // clean-up looks for: RegName and the two StartMenu categories written by Media(), and
    // install_dir_name.
    ASSERT_EQ(RegisterUninstallEntry(u"QV Printer Drivers", u"QV", u"FALSE", u"C:\\x", u"x"), 1);
    const std::u16string menu = GetProgramPath(u"Veldra\\QV Drivers");
    ASSERT_FALSE(menu.empty());
    std::filesystem::create_directories(wiztest::HostPath(menu));
    TheSetupMang().install_dir_name = u"VQ Drivers";
    // The Driver subfolder makes the install folder non-empty, so removing it has to take its
    // contents along.
    std::filesystem::create_directories(wiztest::HostPath(program_files + u"\\VQ Drivers\\Driver"));
    // The answer must be in place before the click below, because the message boxes open while
    // that click is being handled.
    qv::ui_test::answer_message_box(IDOK);
    // The first stage runs to 100, drops to 0 and climbs again, and the second starts over at 0.
    // The bar has to follow downwards as well as upwards.
    ScriptProgress({{kMsgInstall1, 20}, {kMsgInstall1, 60}, {kMsgInstall1, 100}, {kMsgInstall1, 0}, {kMsgInstall1, 5},
                    {kMsgInstall1, 15}, {kMsgInstall2, 0}, {kMsgInstall2, 50}, {kMsgInstall2, 100}, {kMsgInstallF, 0}},
                   &positions, &caption);
    click_item(w.pages.confirm_bar.hwnd(), IDC_UINS_OK);
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QV Printer Drivers", 0, KEY_READ,
                            &key),
              ERROR_SUCCESS);
    if (key) RegCloseKey(key);
    EXPECT_FALSE(std::filesystem::exists(wiztest::HostPath(menu)));
    EXPECT_FALSE(std::filesystem::exists(wiztest::HostPath(program_files + u"\\VQ Drivers")));
    // Only the product's own folder may go; its parent, Program Files, has to survive.
    EXPECT_TRUE(std::filesystem::exists(wiztest::HostPath(program_files)));
  });
  EXPECT_EQ(caption, u"Uninstalling");
  // The bar shows each report's value unchanged in both stages, with no scaling of the two into
  // one range.
  EXPECT_EQ(positions, (std::vector<LRESULT>{20, 60, 100, 0, 5, 15, 0, 50, 100}));
  EXPECT_EQ(wiztest::BoxTexts(), (std::vector<std::u16string>{u"No printer is left.", u"Removed."}));
  EXPECT_EQ(TheApp().exit_code, 16);
}

// The thread's reboot request: the question instead of the completion, and started by the uninstaller the
// answer OK leaves UinsReboot in the temporary folder; a failed thread shows the abort and sets no exit code.
TEST(UninstallPages, RebootRequestAndFailure) {
  // One way for the thread to end: the value its last report carries, and the boxes, marker file
  // and exit code that must follow from it.
  struct Case {
    const char *what;
    WPARAM end;
    std::vector<std::u16string> boxes;
    bool marker;
    int exit_code;
  };
  const Case cases[] = {
      {"reboot requested", 1182, {u"No printer is left.", u"Restart now?"}, true, 16},
      {"failed", 2, {u"*Error Occured*"}, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new Wizard for each case, destroyed before the next begins, so that the exit code, boxes
    // and slots of the first do not reach the second.
    Wizard w;
    WCHAR temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::filesystem::path marker = wiztest::HostPath(std::u16string(temp) + u"UinsReboot");
    // Both cases look in the same temporary folder. Without this removal the failed case would
    // find the file the reboot case left and wrongly see a marker.
    std::filesystem::remove(marker);
    std::vector<LRESULT> positions;
    std::u16string caption;
    w.Run([&](HWND) {
      FillSlot(0, u"QV PCL XL", {});
      UnfSlotCount() = 1;
      w.pages.list.FillUninstallableList();
      wiztest::SetCheck(GetDlgItem(w.pages.list.hwnd(), IDC_UINS_DRIVER_LIST), 0, true);
      click_item(w.pages.list_bar.hwnd(), IDC_UINS_DELETE);
      qv::ui_test::answer_message_box(IDOK);
      // With the final report as the only one, the script stops before reading the bar and
      // positions stays empty.
      ScriptProgress({{kMsgInstallF, c.end}}, &positions, &caption);
      click_item(w.pages.confirm_bar.hwnd(), IDC_UINS_OK);
    });
    EXPECT_EQ(wiztest::BoxTexts(), c.boxes);
    EXPECT_EQ(std::filesystem::exists(marker), c.marker);
    // For the failed case 0 is the value ResetApp stored, which shows that the run left the exit
    // code alone.
    EXPECT_EQ(TheApp().exit_code, c.exit_code);
  }
}

}  // namespace uninstalltest

// ---- the update ----

namespace uninstalltest {

std::string HostFile(const std::u16string &path) {
  return qvtest::read_file(wiztest::HostPath(path));
}

// Reads back one command registered for the next logon; 1 becomes the key name 0001. A missing key
// gives an empty string, and so does a missing value, because the buffer starts out zeroed.
std::string RunOnceCommand(int n) {
  char key[96];
  std::snprintf(key, sizeof key, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx\\%04d", n);
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return {};
  char value[2048] = {};
  DWORD size = sizeof value;
  RegQueryValueExA(h, "RunAfterReboot", nullptr, nullptr, reinterpret_cast<BYTE *>(value), &size);
  RegCloseKey(h);
  return value;
}

// Makes a component that counts as valid and selected, with the same text as its name and its
// driver name. The caller owns it and moves it into the component set.
std::unique_ptr<DRVINI_COMP_INF> Component(const char16_t *driver, DWORD code, const char16_t *folder) {
  auto c = std::make_unique<DRVINI_COMP_INF>();
  c->valid = c->selected = 1;
  c->name = c->driver_name = driver;
  c->driver_code = code;
  c->source_dir = folder;
  return c;
}

// From the setup menu's Update: the outdated drivers listed and ticked (the running system's row and the
// 2000/XP column's), Update saves and removes through the progress page, and the work folder below Program
// Files holds the program, the drivers, Driver.ini and the golden Restart.dat; the three commands are
// registered; a connection printer refuses the update before anything happens.
TEST(UpdatePages, UpdateLeavesTheRecordsAndCommands) {
  const std::u16string media = Media();
  const std::u16string lang = media + u"\\Lang\\0409\\Lang.ini";
  WritePrivateProfileStringW(u"UI.UpdatableList", u"LDriverName", u"Driver", lang.c_str());
  WritePrivateProfileStringW(u"UI.UpdatableList", u"LPrinterName", u"Printers", lang.c_str());
  WritePrivateProfileStringW(u"UI.UpdatableList", u"MCannotUpdateConnPrt", u"Connection printer.", lang.c_str());
  // Any content will do, since the test only checks that the file is copied. The temporary stream
  // closes at the end of the statement, so the file is complete before the run.
  std::ofstream(wiztest::HostPath(media + u"\\UinsExec.exe")) << "uninstaller";
  wiztest::ResetApp(media);
  SetupMang::SetProgramLocation(media, u"Setup.exe");
  UpdatePages pages;
  UninstallPages uninstall;
  PageMang &m = ThePageMang();
  m = PageMang();
  AttachUpdatePages(m, pages);
  // The uninstall pages are attached as well because Update does its removal through their
  // progress page.
  AttachUninstallPages(m, uninstall);
  AttachPageMangToFrame();
  // The end report is posted, not sent, so the starter returns before the page handles it, much as
  // with a real thread. The result is 0 if posting fails.
  UninstallThreadStarter() = [](HWND page) { return PostMessageW(page, DrvMangMessageId(kMsgInstallF), 0, 0) ? 1 : 0; };
  // "Office" is the system's default printer.
  spltest::add_test_driver();
  // These are named, writable strings because PRINTER_INFO_2W holds plain mutable pointers; they
  // have to live until AddPrinterW has returned.
  std::u16string name = u"Office", driver = spltest::kDriver, port = spltest::add_file_port(u"C:\\out\\office.prn"),
                 processor = u"WinPrint";
  PRINTER_INFO_2W info{};
  info.pPrinterName = name.data();
  info.pDriverName = driver.data();
  info.pPortName = port.data();
  info.pPrintProcessor = processor.data();
  HANDLE office = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE *>(&info));
  ASSERT_TRUE(office);
  ClosePrinter(office);
  ASSERT_TRUE(SetDefaultPrinterW(u"Office"));
  std::u16string work;
  int ran = 0;
  qv::ui_test::on_dialog(IDD_SETUP_FRAME, [&](HWND frame) {
    ++ran;
    // The engine's set as the media gives it, with the components the slots describe.
    ComponentSet &set = TheDrvMang().GetCurrentComponentSet();
    ASSERT_FALSE(set.ini_path.empty());
    // What was read from the media is dropped, so that the set holds just the components below and
    // Restart.dat can be compared with a fixed golden file.
    for (auto &c : set.components) c.reset();
    for (auto &l : set.other_os_drivers) l.clear();
    set.components[0] = Component(u"QV Printer PCL XL", 0x50409, u"C:\\media\\Driver\\Drivers\\VS64");
    set.components[1] = Component(u"QV Fax Driver", 0, u"C:\\media\\Driver\\Drivers\\X86");
    set.other_os_drivers[3].push_back(Component(u"QV Printer PCL XL", 0x50409, u"C:\\media\\Driver\\Drivers\\X86"));
    set.component_count = 2;
    // This is the code given to the PCL XL component above, and selected_code_index 0 picks it.
    // The fax driver has code 0 and is not in this list, hence two components but one driver code.
    set.driver_codes[0] = 0x50409;
    set.driver_code_count = 1;
    set.selected_code_index = 0;
    FillSlot(0, u"QV Printer PCL XL", {u"Office", u"Lab copier"});
    FillSlot(1, u"QV Fax Driver", {});
    UnfMang &s0 = *GetUnfSlot(0);
    // The slot owns its texts, so the old one is released before a new copy takes its place.
    FreeText(s0.port_names[0]);
    s0.port_names[0] = DupText(u"IP_10.0.0.7");
    FreeText(s0.locations[0]);
    s0.locations[0] = DupText(u"2nd floor, room 4!B");
    FreeText(s0.port_names[1]);
    s0.port_names[1] = DupText(u"USB002");
    for (int i : {0, 1}) {
      UnfMang &s = *GetUnfSlot(i);
      // The dates compare as plain numbers: 20250101 installed is less than 20261120 on the media,
      // so both drivers count as outdated. OSType ties the record to the running system.
      s.installed[0].DateNumber = 20250101;
      s.media.DateNumber = 20261120;
      s.installed[0].OSType = static_cast<LONG>(GetOsType());
    }
    // Released with delete[] because FillSlot made it with new[]. The new array has a zeroed
    // second record behind the one that is filled in.
    delete[] s0.installed_others;
    s0.installed_others = new UnfRecord[2]{};
    s0.installed_others[0].OSType = kOsWin2000;
    s0.installed_others[0].DateNumber = 20250101;
    // Unlike the installed records, this array belongs to malloc and free, so it is replaced with
    // calloc. Mixing the two allocators would corrupt the heap.
    std::free(s0.other_media);
    s0.other_media = static_cast<UnfRecord *>(std::calloc(kOtherMediaRecords, sizeof(UnfRecord)));
    s0.other_media[0].OSType = kOsWin2000;
    s0.other_media[0].DateNumber = 20261120;
    UnfSlotCount() = 2;
    TheSetupMang().setup_mode = 1;

    // The menu's Update.
    m.table[0].links[2] = {9999, 23};  // the test goes to the step as the menu does
    m.OnPageCommand(9999);
    ASSERT_EQ(m.current_step, 23);
    HWND list = GetDlgItem(pages.list.hwnd(), IDC_UPDATE_LIST);
    // Slot 0 gives two rows, one for the running system and one for its Windows 2000 record, and
    // slot 1 gives one.
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"QV Printer PCL XL", u"QV Printer PCL XL", u"QV Fax Driver"}));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(pages.list.hwnd(), IDC_USE_CURRENT_DRIVERS))) << "hidden in update mode";
    // Nothing was ticked by the test: filling the list sets the removal flags of outdated drivers
    // by itself.
    EXPECT_EQ(s0.remove, 1);
    EXPECT_EQ(s0.other_remove[0], 1);
    const std::filesystem::path out = qvtest::binary_dir() / "setup_wizard_pictures";
    EXPECT_TRUE(qv::user::write_window_png(frame, out / "step_update_list.png"));

    // A connection printer: refused, nothing made.
    FreeText(GetUnfSlot(1)->printer_names[0]);
    GetUnfSlot(1)->printer_names[0] = DupText(u"\\\\server\\queue");
    GetUnfSlot(1)->port_names[0] = DupText(u"");
    GetUnfSlot(1)->locations[0] = DupText(u"");
    GetUnfSlot(1)->printer_count = 1;
    qv::ui_test::answer_message_box(IDOK);
    click_item(pages.bar.hwnd(), IDC_UPDATE);
    EXPECT_EQ(wiztest::BoxTexts(), (std::vector<std::u16string>{u"Connection printer."}));
    EXPECT_FALSE(std::filesystem::exists(wiztest::HostPath(getProgramFilesDir() + u"\\VQUpdateTemp")));
    // Takes the connection printer out again, so that the second click on Update is not refused as
    // well.
    GetUnfSlot(1)->ReleasePrinters();

    // The warning OK, the reboot declined.
    qv::ui_test::answer_message_box_containing(u"reset", IDOK);
    qv::ui_test::answer_message_box(IDCANCEL);
    click_item(pages.bar.hwnd(), IDC_UPDATE);
    work = TheDrvMang().settings_backup_dir;
  });
  TheApp().InitInstance(u"Setup.exe");
  EXPECT_EQ(ran, 1);
  const std::u16string update_dir = getProgramFilesDir() + u"\\VQUpdateTemp";
  std::vector<std::filesystem::path> works;
  // The work folder's name is made during the run, so it is looked up instead of spelled out.
  // Plain files beside it, such as UinsExec.exe, are skipped, and exactly one folder may remain.
  for (const auto &e : std::filesystem::directory_iterator(wiztest::HostPath(update_dir)))
    if (e.is_directory()) works.push_back(e.path());
  ASSERT_EQ(works.size(), 1u);
  const std::string folder = works[0].filename().string();
  // rfind with start 0 can match only at the very beginning, so this is a test for the prefix.
  EXPECT_EQ(folder.rfind("PrnSetup", 0), 0u);
  const std::string want = qvtest::read_file(qvtest::source_dir() / "tests/setup/wizard/golden/Restart.dat");
  EXPECT_EQ(qvtest::read_file(works[0] / "Restart.dat"), want);
  EXPECT_TRUE(std::filesystem::exists(works[0] / "Setup.ini"));
  EXPECT_TRUE(std::filesystem::exists(works[0] / "Driver" / "Driver.ini"));
  EXPECT_TRUE(std::filesystem::exists(works[0] / "Driver" / "Drivers" / "VS64" / "QVPCLXL.inf"));
  EXPECT_TRUE(std::filesystem::exists(wiztest::HostPath(update_dir + u"\\UinsExec.exe")));
  const std::string u = qv::to_utf8(update_dir), h = u + "\\" + folder + "\\";
  // The order of the numbers matters: 0001 runs the setup through UinsExec.exe, 0002 deletes that
  // program, and 0003 removes the folder. rmdir without /S takes only an empty folder, so it
  // cannot come before the delete.
  EXPECT_EQ(RunOnceCommand(1), "\"" + u + "\\UinsExec.exe\" \"" + h + "Setup.exe\" /LANG:0409");
  EXPECT_EQ(RunOnceCommand(2), "cmd /C del \"" + u + "\\UinsExec.exe\"");
  EXPECT_EQ(RunOnceCommand(3), "cmd /C rmdir /Q \"" + u + "\\\"");
  // This test does not use Wizard, so it puts the shared hooks, thread starter and slots back
  // itself.
  TheFramePageHooks() = FramePageHooks();
  UninstallThreadStarter() = [](HWND window) { return StartUninstallThread(TheDrvMang(), window); };
  for (int i = 0; i < kUnfSlots; ++i) {
    GetUnfSlot(i)->ReleasePrinters();
    GetUnfSlot(i)->ReleaseInstalled();
    GetUnfSlot(i)->loaded = GetUnfSlot(i)->remove = 0;
  }
  // The mode is global too, and ResetApp does not reset it.
  TheSetupMang().setup_mode = 0;
}

}  // namespace uninstalltest
