// The frame's start-up checks, run as the program runs them: every case a system, a user and a media, and the
// message boxes they give, in order, with whether the wizard then showed.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <functional>

#include "qv/modules.h"
#include "qv/window_capture.h"
#include "wizard/setup_frame.h"
#include "wizard/setup_ids.h"
#include "wizard_fixture.h"

namespace {

using wiztest::BoxTexts;

// Plays whole setup starts on simulated systems and compares the message boxes, in order, and
// whether the frame opened. Each row of the main table takes a fresh root, saves its system and
// user as platform settings, builds and alters a media folder, resets the application and only
// then calls InitInstance, with box answers and dialog scripts already set. A second table checks
// the rights rule by itself, without any start, and the last test saves pictures of the frame and
// its version box.
struct System {
  DWORD major, minor;
  WORD arch;       // 0 x86, 9 x64
  WORD sp = 0;     // service pack
  DWORD platform = 2;
};
// The NT 4.0 entries differ only in their service pack. kMe spells out each field to reach the
// last one, where 1 is the 9x platform and the default 2 is NT.
const System kWin10x64{10, 0, 9}, kXP{5, 1, 0}, kWin2000{5, 0, 0}, kNt4Sp6{4, 0, 0, 6}, kNt4Sp5{4, 0, 0, 5},
    kVistaX86{6, 0, 0}, kMe{4, 90, 0, 0, 1};

// deny_only is an administrator whose group membership counts only for refusing access, as in a
// filtered token; admin is false beside it.
struct User {
  bool admin = true, power_user = false, deny_only = false;
};
const User kAdmin{}, kStandard{false}, kPowerUser{false, true}, kFilteredAdmin{false, false, true};

// The boxes must match exactly, so an empty list demands a silent start. wizard_shown is kept
// apart from them because a box does not always stop the wizard: the LPR hint is given and the
// frame still opens.
struct StartCase {
  const char *name;
  System system;
  User user;
  std::function<void(const std::u16string &media)> prepare;  // media and machine changes
  const char16_t *line;
  std::vector<std::u16string> boxes;
  bool wizard_shown;
};

// A null value deletes the key, which is how WithoutUpdateKeys takes keys out.
void SetIni(const std::u16string &file, LPCWSTR section, LPCWSTR key, LPCWSTR value) {
  WritePrivateProfileStringW(section, key, value, file.c_str());
}

std::u16string SetupIni(const std::u16string &media) { return media + u"\\Setup.ini"; }

// Needs administrator rights on the simulated system, so it works only from a row's prepare step,
// which runs with them whatever user the row names.
void StopSpooler() {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE spooler = OpenServiceW(manager, u"Spooler", SERVICE_ALL_ACCESS);
  SERVICE_STATUS status{};
  ControlService(spooler, SERVICE_CONTROL_STOP, &status);
  CloseServiceHandle(spooler);
  CloseServiceHandle(manager);
}

// The structure takes pointers to writable text, so the names live in local strings until the call
// returns. The environment is the x86 one, matching the NT 4.0 systems above.
void AddLprMonitor() {
  MONITOR_INFO_2W info{};
  std::u16string name = u"LPR Port", env = u"Windows NT x86", dll = u"lprmon.dll";
  info.pName = name.data();
  info.pEnvironment = env.data();
  info.pDLLName = dll.data();
  AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

// The rights texts of the media's English Lang.ini, so that each case names the key it met.
void WriteRightsTexts(const std::u16string &media) {
  const std::u16string lang = media + u"\\Lang\\0409\\Lang.ini";
  SetIni(lang, u"UI.ALL", u"NeedAdmin", u"Run as an administrator.");
  SetIni(lang, u"UI.ALL", u"NeedPoweruser", u"Run as a power user.");
  SetIni(lang, u"UI.ALL", u"NeedAdminOSAddPrinter", u"Only an administrator adds printers here.");
}

constexpr char16_t kNoSetupIni[] = u"Load Setup.INI fail.";
// These three repeat the texts WriteRightsTexts puts in Lang.ini and must change together with
// them.
constexpr char16_t kAdminText[] = u"Run as an administrator.";
constexpr char16_t kPowerText[] = u"Run as a power user.";
constexpr char16_t kAddPrinterText[] = u"Only an administrator adds printers here.";
constexpr char16_t kLpr[] = u"Install LPR Port Monitor on ahead.";
constexpr char16_t kSp6[] = u"Execute this program with Service Pack 6 or over on NT4.0.";
constexpr char16_t kIe4[] = u"Execute this program with Internet Explorer 4.0 or over.";
constexpr char16_t kDisk[] = u"*Oout of disk space*";
constexpr char16_t kSpooler[] = u"(Spooler is not running)";

void Nothing(const std::u16string &) {}
void NoAdminNeeded(const std::u16string &m) { SetIni(SetupIni(m), u"Version", u"NeedAdmin", u"0"); }
// NeedAdmin has to be switched off as well, because it outranks NeedPoweruser when both are set.
void PowerUserNeeded(const std::u16string &m) {
  SetIni(SetupIni(m), u"Version", u"NeedAdmin", u"0");
  SetIni(SetupIni(m), u"Version", u"NeedPoweruser", u"1");
}
// Driver.ini's drivers without the keys only the web update needs; Setup.ini's switch as given (null: no key,
// which leaves the web update off).
std::function<void(const std::u16string &)> WithoutUpdateKeys(LPCWSTR disable_webupdate) {
  // The pointer is captured, not the text; that holds because the callers pass literals or null.
  return [disable_webupdate](const std::u16string &m) {
    SetIni(SetupIni(m), u"Version", u"DisableWebupdate", disable_webupdate);
    for (LPCWSTR section : {u"Comp.1", u"Comp.2"})
      for (LPCWSTR key : {u"CompDate", u"CompURL"}) SetIni(m + u"\\Driver\\Driver.ini", section, key, nullptr);
  };
}
// The largest 32-bit number, so that no disk meets the need.
void HugeDisk(const std::u16string &m) { SetIni(SetupIni(m), u"Version", u"NeedDiskSpace", u"4294967295"); }

TEST(SetupFrame, StartupChecksGiveTheirBoxesInOrder) {
  // A missing INI or an unsupported system ends the start with its single box, while the later
  // checks each add theirs. Rights depend on the system: with nothing needed, a power user passes
  // on 2000, yet a standard user on 10 is still told to be an administrator. The uninstall rows
  // add /UinsExec because /UnInst alone first tries to hand over to a temporary copy.
  const StartCase cases[] = {
      {"all is well", kWin10x64, kAdmin, Nothing, u"Setup.exe", {}, true},
      {"no Setup.ini", kWin10x64, kAdmin,
       [](const std::u16string &m) { DeleteFileW(SetupIni(m).c_str()); }, u"Setup.exe", {kNoSetupIni}, false},
      {"Setup.ini named on the line is missing", kWin10x64, kAdmin, Nothing, u"Setup.exe other.ini", {kNoSetupIni},
       false},
      {"XP is not supported", kXP, kAdmin, Nothing, u"Setup.exe", {u"Unsupported OS"}, false},
      {"9x is never supported", kMe, kAdmin, Nothing, u"Setup.exe", {u"Unsupported OS"}, false},
      {"a system without a flag counts as supported", kVistaX86, kAdmin, Nothing, u"Setup.exe", {}, true},
      {"no Driver.ini", kWin10x64, kAdmin,
       [](const std::u16string &m) { DeleteFileW((m + u"\\Driver\\Driver.ini").c_str()); }, u"Setup.exe",
       {u"Load Driver.INI fail."}, false},
      {"web update off: drivers need no update keys", kWin10x64, kAdmin, WithoutUpdateKeys(nullptr), u"Setup.exe",
       {}, true},
      {"web update on: drivers need them", kWin10x64, kAdmin, WithoutUpdateKeys(u"0"), u"Setup.exe",
       {u"Load Driver.INI fail."}, false},
      {"standard user on 10, admin needed", kWin10x64, kStandard, Nothing, u"Setup.exe", {kAdminText}, false},
      {"deny-only administrator is no administrator", kWin10x64, kFilteredAdmin, Nothing, u"Setup.exe",
       {kAdminText}, false},
      {"standard user on 10, nothing needed", kWin10x64, kStandard, NoAdminNeeded, u"Setup.exe", {kAdminText},
       false},
      {"power user on 10, power user needed", kWin10x64, kPowerUser, PowerUserNeeded, u"Setup.exe", {}, true},
      {"standard user on 10, power user needed", kWin10x64, kStandard, PowerUserNeeded, u"Setup.exe",
       {kPowerText}, false},
      {"power user on 2000, admin needed", kWin2000, kPowerUser, Nothing, u"Setup.exe", {kAddPrinterText},
       false},
      {"standard user on 2000, admin needed", kWin2000, kStandard, Nothing, u"Setup.exe", {kAdminText}, false},
      {"standard user on 2000, nothing needed", kWin2000, kStandard, NoAdminNeeded, u"Setup.exe", {kPowerText},
       false},
      {"power user on 2000, nothing needed", kWin2000, kPowerUser, NoAdminNeeded, u"Setup.exe", {}, true},
      {"NT 4.0 SP6 without the LPR monitor", kNt4Sp6, kAdmin, Nothing, u"Setup.exe", {kLpr}, true},
      {"NT 4.0 SP6 with the LPR monitor", kNt4Sp6, kAdmin, [](const std::u16string &) { AddLprMonitor(); },
       u"Setup.exe", {}, true},
      {"NT 4.0 uninstall skips the LPR hint", kNt4Sp6, kAdmin, Nothing, u"Setup.exe /UnInst /UinsExec", {}, true},
      {"NT 4.0 SP5", kNt4Sp5, kAdmin, Nothing, u"Setup.exe", {kLpr, kSp6}, false},
      {"no shdocvw", kWin10x64, kAdmin,
       [](const std::u16string &) { qv::hide_system_module(u"shdocvw.dll", true); }, u"Setup.exe", {kIe4}, false},
      {"disk too small", kWin10x64, kAdmin, HugeDisk, u"Setup.exe", {kDisk}, false},
      {"uninstall skips the disk", kWin10x64, kAdmin, HugeDisk, u"Setup.exe /UnInst /UinsExec", {}, true},
      {"stopped spooler", kWin10x64, kAdmin, [](const std::u16string &) { StopSpooler(); }, u"Setup.exe",
       {kSpooler}, false},
      {"every late check speaks", kNt4Sp5, kStandard,
       [](const std::u16string &m) {
         // The row's system brings the old service pack and the missing LPR monitor, and its user
         // the missing rights. These three lines add the disk, the spooler and shdocvw, which
         // makes the six boxes expected.
         HugeDisk(m);
         StopSpooler();
         qv::hide_system_module(u"shdocvw.dll", true);
       },
       u"Setup.exe", {kLpr, kAdminText, kSp6, kIe4, kDisk, kSpooler}, false},
  };
  int row = 0;
  for (const StartCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Rows count on starting clean: the NT 4.0 SP5 row expects the LPR hint although an earlier
    // row added that monitor.
    wiztest::FreshCaseRoot("case" + std::to_string(row++));
    auto s = qv::platform::settings();
    s.os_major = c.system.major;
    s.os_minor = c.system.minor;
    s.processor_architecture = c.system.arch;
    s.os_service_pack_major = c.system.sp;
    s.os_platform_id = c.system.platform;
    s.is_admin = c.user.admin;
    s.is_power_user = c.user.power_user;
    s.admin_deny_only = c.user.deny_only;
    qv::platform::save_settings(s);
    const std::u16string media = wiztest::MakeMedia();
    WriteRightsTexts(media);
    {
      // The spooler and monitors are changed as the administrator who prepares the machine.
      auto admin = s;
      admin.is_admin = true;
      admin.admin_deny_only = false;
      qv::platform::save_settings(admin);
      c.prepare(media);
      // The row's own user must be back before the start, or the rights check would see the
      // preparing administrator.
      qv::platform::save_settings(s);
    }
    wiztest::ResetApp(media);
    // Set once for the whole start, which can bring up to six boxes.
    qv::ui_test::answer_message_box(IDOK);
    bool shown = false;
    auto frame_script = [&](HWND frame) {
      shown = true;
      RECT client{};
      GetClientRect(frame, &client);
      // The client area must come out the same whether the frame runs from its resource or from
      // the copied template, since both ways use this script.
      EXPECT_EQ(client.right, 594);
      EXPECT_EQ(client.bottom, 414);
      EXPECT_EQ(GetWindowLongPtrW(frame, GWLP_USERDATA), kFrameMarker);
      // Cancel closes the frame; without it InitInstance would not return.
      SendMessageW(frame, WM_COMMAND, IDCANCEL, 0);
    };
    // Before Vista the frame runs from a copy of its template that takes the system's message font.
    qv::ui_test::on_dialog(IDD_SETUP_FRAME, frame_script);
    // The copied template is not known by its resource id, so the frame is caught by its caption.
    // Both hooks are set for each row and the row's system decides which one runs.
    qv::ui_test::on_dialog_caption(u"Printer Setup", frame_script);
    TheApp().InitInstance(c.line);
    // Undone after each start, also where nothing was hidden, so that the module is not missing
    // for the next row.
    qv::hide_system_module(u"shdocvw.dll", false);
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_EQ(shown, c.wizard_shown);
  }
  // Later tests in this process expect the common root, not the last row's.
  wiztest::BackToTestRoot();
}

TEST(SetupFrame, RightsRuleTable) {
  // A key of 0 means the rights suffice; otherwise it names the text to show.
  struct Row {
    DWORD os;
    bool need_admin, need_power;
    UserRights rights;
    int key;
  };
  const UserRights none{}, admin{true, false}, power{false, true};
  // On XP a power user passes only when the media asks for one: with neither need the key is
  // kKeyNeedAdmin, and with both needs the administrator wins again. On NT 4.0 a power user facing
  // an administrator's need gets the add-printer text instead, and Me passes with no rights at
  // all.
  const Row rows[] = {
      {kOsWinMe, true, false, none, 0},
      {kOsNt4, true, false, power, kKeyNeedAdminOsAddPrinter},
      {kOsWin2000, true, true, none, kKeyNeedAdmin},
      {kOsWin2000, false, false, none, kKeyNeedPowerUser},
      {kOsWin2000, false, false, power, 0},
      {kOsWinXP, false, false, power, kKeyNeedAdmin},
      {kOsWinXP, false, true, power, 0},
      {kOsWinXP, true, true, power, kKeyNeedAdmin},
      {kOsVistaX64, false, true, none, kKeyNeedPowerUser},
      {kOsVistaX64, true, false, admin, 0},
  };
  for (const Row &r : rows)
    EXPECT_EQ(RightsFailureKey(r.os, r.need_admin, r.need_power, r.rights), r.key)
        << std::hex << r.os << " " << r.need_admin << r.need_power << r.rights.admin << r.rights.power_user;
}

// The frame of a good start, as a person sees it, and its version box from the system menu.
TEST(SetupFrame, FrameAndVersionBoxPictures) {
  const std::u16string media = wiztest::MakeMedia();
  wiztest::ResetApp(media);
  const std::filesystem::path out = qvtest::binary_dir() / "setup_wizard_pictures";
  std::filesystem::create_directories(out);
  std::u16string version_line;
  // Registered before the frame's script, which opens this box. The text is copied out because the
  // box is gone by the time it is compared.
  qv::ui_test::on_dialog(IDD_ABOUT, [&](HWND box) {
    version_line = qv::ui_test::item_text(box, IDC_VER_LINE1);
    EXPECT_TRUE(qv::user::write_window_png(box, out / "version_box.png"));
    // The box is modal, so the frame's script stays inside its SendMessage until this click closes
    // it.
    qv::ui_test::click_item(box, IDC_VER_OK);
  });
  qv::ui_test::on_dialog(IDD_SETUP_FRAME, [&](HWND frame) {
    EXPECT_TRUE(qv::user::write_window_png(frame, out / "frame.png"));
    // 16 is the version entry's command in the system menu. The call returns after the box has
    // closed, and only then is the frame cancelled.
    SendMessageW(frame, WM_SYSCOMMAND, 16, 0);
    SendMessageW(frame, WM_COMMAND, IDCANCEL, 0);
  });
  TheApp().InitInstance(u"Setup.exe");
  // The version box is a dialog of its own and does not count among the message boxes.
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(version_line, u"*PrnSetup Version* 3.40 - 2026/12/01");
}

}  // namespace
