/*
 * Runs the wizard's frame dialog, from the startup checks to passing control notifications on to
 * the pages. DoModal picks the dialog template and font and publishes the frame through
 * TheFrame(). OnInitDialog then calls RunStartupChecks, whose results (mirroring, pictures, title
 * colour) feed BindPictures, and afterwards lays out the controls and calls the init_pages hook,
 * which must be set by then. Later, WindowProc forwards a WM_COMMAND to the page that subscribed
 * to it, and Cancel goes through a hook when one is set. The about box, opened from the system
 * menu, shows the version and media date.
 */
#include "wizard/setup_frame.h"

#include <cstdio>
#include <vector>

#include "dialog_template.h"
#include "engine/drv_mang.h"
#include "engine/ini_keys.h"
#include "engine/os_type.h"
#include "engine/setup_mang.h"
#include "setuplib/lt_add_port.h"
#include "setuplib/lt_remove.h"
#include "shlwapi.h"
#include "wizard/page_core.h"
#include "wizard/setup_app.h"
#include "wizard/setup_ids.h"

namespace {

constexpr int kClientWidth = 594, kClientHeight = 414;
// Windows uses the low four bits of a system command internally, so the identifier must have them
// clear: 16 is 0x10 and survives the 0xFFF0 mask in WindowProc. It also has to stay below 0xF000,
// where the system's own commands begin.
constexpr UINT kVersionCommand = 16;

// Set only while DoModal runs, so TheFrame() gives null before and after the wizard.
CPrnSetupDlg *g_frame = nullptr;

// A Lang.ini text of the current language, or the default (which may be null: then empty and false).
bool LangText(int key, std::u16string *out, LPCWSTR fallback = nullptr, DWORD size = 1024) {
  std::u16string buffer(size, u'\0');
  const int found = GetLangText(TheSetupMang().GetLangIniPath(), key, buffer.data(), size, fallback);
  // Cuts the buffer at the first NUL; otherwise the string would keep its full 1024 characters and
  // anything appended would land behind the padding.
  buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
  *out = buffer;
  return found != 0;
}

int ShowLangBox(int key, LPCWSTR fallback, UINT type) {
  std::u16string text;
  LangText(key, &text, fallback);
  return ShowMessageBoxText(text.c_str(), type);
}

// The Setup.ini support flag of the running system (index into SetupMang::supported_os); -1 when the
// system has none and counts as supported.
int SupportFlagIndex(DWORD os) {
  // The 9x family is tested as a bit mask and has to come before the switch, which compares whole
  // codes.
  if (os & kOsFamily9x) return 0;
  switch (os) {
    case kOsNt3:
    case kOsNt4: return 1;
    case kOsWin2000: return 2;
    case kOsWinXP: return 3;
    case kOsVista: return 4;
    case kOsServer2003: return 5;
    case kOsWinXPx64: return 6;
    case kOsVistaX64: return 7;
    case kOsServer2003x64: return 8;
    default: return -1;
  }
}

bool HasAvailableComponent(const ComponentSet &set) {
  // Bounded by both the stated count and the array size, so a count larger than the array cannot
  // read past it.
  for (int i = 0; i < set.component_count && i < kMaxComponents; ++i)
    if (set.components[i] && set.components[i]->valid) return true;
  return false;
}

bool FileExists(const std::u16string &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A control the dialog does not have is skipped. No repaint is asked for, as the layout is done
// during WM_INITDIALOG, before the dialog is shown.
void MoveItem(HWND dialog, int id, int x, int y, int cx, int cy) {
  if (HWND item = GetDlgItem(dialog, id)) MoveWindow(item, x, y, cx, cy, FALSE);
}

}  // namespace

// Looks for the built-in Administrators and Power Users groups in the token. Any failure on the
// way leaves both rights false, so an unreadable token counts as an ordinary user.
UserRights CurrentUserRights() {
  UserRights rights;
  HANDLE token = nullptr;
  // OpenThreadToken fails when the thread is not impersonating anyone, which is the usual case;
  // the process token is used then.
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
      !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return rights;
  DWORD needed = 0;
  // The first call only asks for the size, which the second call needs for its buffer.
  GetTokenInformation(token, TokenGroups, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed ? needed : 1);
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr, power_users = nullptr;
  if (needed && GetTokenInformation(token, TokenGroups, buffer.data(), needed, &needed) &&
      AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                               &admins) &&
      AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_POWER_USERS, 0, 0, 0, 0, 0, 0,
                               &power_users)) {
    const auto *groups = reinterpret_cast<const TOKEN_GROUPS *>(buffer.data());
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
      const SID_AND_ATTRIBUTES g = groups->Groups[i];
      // A group held for deny only (a filtered administrator) grants nothing.
      if (!(g.Attributes & SE_GROUP_ENABLED) || (g.Attributes & SE_GROUP_USE_FOR_DENY_ONLY)) continue;
      if (EqualSid(g.Sid, admins)) rights.admin = true;
      if (EqualSid(g.Sid, power_users)) rights.power_user = true;
    }
  }
  // Both pointers start as null, so this also frees the first SID when allocating the second one
  // failed.
  if (admins) FreeSid(admins);
  if (power_users) FreeSid(power_users);
  CloseHandle(token);
  return rights;
}

// Returns 0 when the rights suffice, else the Lang.ini key of the message to show. Systems outside
// the NT family have no such rights and pass.
int RightsFailureKey(DWORD os, bool need_admin, bool need_power_user, UserRights rights) {
  if (!(os & kOsFamilyNt)) return 0;
  // Relies on the numeric order of the system codes. Up to this one, a power user lacking required
  // administrator rights gets a message of its own, while a plain user gets kKeyNeedAdmin.
  if (os <= kOsWin2000) {
    if (need_admin) {
      if (rights.admin) return 0;
      return rights.power_user ? kKeyNeedAdminOsAddPrinter : kKeyNeedAdmin;
    }
    // Here a power user is enough even when neither flag is set, and a plain user is refused.
    return rights.admin || rights.power_user ? 0 : kKeyNeedPowerUser;
  }
  // On later systems power users pass only when the setup file asks for them and not for
  // administrators. With neither flag set, administrator rights are required.
  if (need_power_user && !need_admin) return rights.admin || rights.power_user ? 0 : kKeyNeedPowerUser;
  return rights.admin ? 0 : kKeyNeedAdmin;
}

// Takes shdocvw.dll's version as the browser's: 4.71 and 5.0 pass, 4.70 does not. A missing
// library, export or answer counts as too old.
bool BrowserRecentEnough() {
  HMODULE shdocvw = LoadLibraryW(u"shdocvw.dll");
  if (!shdocvw) return false;
  bool recent = false;
  if (auto get = reinterpret_cast<DLLGETVERSIONPROC>(reinterpret_cast<void *>(GetProcAddress(shdocvw, "DllGetVersion")))) {
    DLLVERSIONINFO info{};
    info.cbSize = sizeof info;
    if (SUCCEEDED(get(&info)))
      recent = info.dwMajorVersion >= 5 || (info.dwMajorVersion == 4 && info.dwMinorVersion >= 71);
  }
  FreeLibrary(shdocvw);
  return recent;
}

// Gives the space available to the current user, which a quota can make smaller than the drive's
// free space. The result is -1 when it cannot be measured, and the caller then skips the check
// instead of failing it.
long long FreeWindowsDriveKb() {
  WCHAR windows[MAX_PATH] = {};
  if (!GetWindowsDirectoryW(windows, MAX_PATH) || windows[1] != u':') return -1;
  const WCHAR root[4] = {windows[0], u':', u'\\', 0};
  ULARGE_INTEGER available{}, total{}, free{};
  if (!GetDiskFreeSpaceExW(root, &available, &total, &free)) return -1;
  return static_cast<long long>(available.QuadPart / 1024);
}

CPrnSetupDlg *TheFrame() { return g_frame; }

FramePageHooks &TheFramePageHooks() {
  static FramePageHooks hooks;
  return hooks;
}

CPrnSetupDlg::CPrnSetupDlg() : Dialog(IDD_SETUP_FRAME) {}

CPrnSetupDlg::~CPrnSetupDlg() {
  if (g_frame == this) g_frame = nullptr;
}

INT_PTR CPrnSetupDlg::DoModal() {
  // Any program registering the same string gets the same message number, which is how separate
  // processes agree on it. A failed registration gives 0, which WindowProc guards against.
  search_usb_ = RegisterWindowMessageW(u"RIZORAZAZI-SRCHMSG-USB");
  search_snmp_ = RegisterWindowMessageW(u"RIZORAZAZI-SRCHMSG-SNMP");
  icon_ = LoadIconW(wiz::ResourceModule(), MAKEINTRESOURCEW(IDI_SETUP));
  // Set before the dialog exists, because OnInitDialog and the page hooks already run inside
  // RunModal.
  g_frame = this;
  INT_PTR result;
  LOGFONTW &font = TheSetupFont();
  // Stays all zero when the templates keep their own font, so users of the shared font can tell
  // the two cases apart.
  font = LOGFONTW{};
  const DWORD os = GetOsType();
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  // Before Vista every template takes the system's message font; from Vista on they keep their own.
  if (os != kOsVista && os != kOsVistaX64 && SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    UINT length = 0;
    std::vector<BYTE> copy = CopyDialogTemplate(wiz::ResourceModule(), IDD_SETUP_FRAME, &length);
    if (copy.empty()) {
      g_frame = nullptr;
      return -1;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    font = metrics.lfMessageFont;
    // Dialog templates give the font size in points, while the system metrics give a negative
    // pixel height: -12 at 96 dpi becomes -12 * -72 / 96 = 9 points.
    font.lfHeight = font.lfHeight * -72 / (dpi ? dpi : 96);
    RewriteDialogTemplateFont(copy.data(), length, static_cast<UINT>(copy.size()), font.lfFaceName,
                              static_cast<WORD>(font.lfHeight), static_cast<WORD>(font.lfWeight), font.lfItalic,
                              font.lfCharSet);
    result = RunModal(nullptr, reinterpret_cast<const DLGTEMPLATE *>(copy.data()));
  } else {
    result = RunModal(nullptr);
  }
  g_frame = nullptr;
  return result;
}

// Returns the number of subscriptions so far, so the first caller gets 1. Entries are not removed
// when a page closes; WindowProc passes over those whose window is gone.
int CPrnSetupDlg::Subscribe(HWND page, int code, int id) {
  subscriptions_.push_back({page, code, id});
  return static_cast<int>(subscriptions_.size());
}

// The order matters: Setup.ini supplies the language, the folders and the requirements that the
// later steps read. Failures up to Tool.ini return at once, since nothing after them could work
// without that data; the later ones are collected in go_on so the user sees every problem in one
// run.
bool CPrnSetupDlg::RunStartupChecks() {
  SetupMang &setup = TheSetupMang();
  CPrnSetupApp &app = TheApp();
  const std::u16string ini = app.program_dir + u"\\" + setup.setup_ini_name;
  if (!setup.LoadSetupIni(ini.c_str())) {
    // Shown with fixed text, as the language file cannot be relied on until Setup.ini is loaded.
    MessageBoxW(hwnd_, u"Load Setup.INI fail.", app.GetAppName(), MB_OK);
    return false;
  }
  if (setup.IsRtlLanguage()) {
    SetWindowLongW(hwnd_, GWL_EXSTYLE, GetWindowLongW(hwnd_, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
    mirrored = true;
  }
  std::u16string title;
  if (LangText(kKeyMessageTitle, &title)) app.SetMessageTitle(title.c_str());

  const DWORD os = GetOsType();
  // An index of -1 passes, so a system without a flag of its own is not refused.
  const int support = SupportFlagIndex(os);
  if (support >= 0 && !setup.supported_os[static_cast<size_t>(support)]) {
    ShowLangBox(kKeyUnsupportedOs, u"Unsupported OS", MB_ICONERROR);
    return false;
  }
  DrvMang &engine = TheDrvMang();
  if (!engine.LoadDriverIni(setup.GetDriverDir())) {
    ShowMessageBoxText(u"Load Driver.INI fail.", MB_OK);
    return false;
  }
  if (!HasAvailableComponent(engine.GetCurrentComponentSet())) {
    ShowLangBox(kKeyNoAvailableDriver, u"No available driver exists.", MB_ICONERROR);
    return false;
  }
  if (!engine.LoadToolIni(setup.GetToolDir())) {
    ShowMessageBoxText(u"Load Tool.INI fail.", MB_OK);
    return false;
  }
  // Information only: a missing LPR monitor does not stop the wizard.
  if (!app.uninstall && os == kOsNt4 && setup.p2p_type != 1 && setup.IsProtocolSupported(kProtoLpr) &&
      !EnumMonitors("LPR Port"))
    ShowLangBox(kKeyLprNotInstalledNt4, u"Install LPR Port Monitor on ahead.", MB_ICONINFORMATION);

  // From here a failed check ends the wizard, but the remaining checks still speak.
  bool go_on = true;
  if (int key = RightsFailureKey(os, setup.need_admin, setup.need_power_user, CurrentUserRights())) {
    ShowLangBox(key, u"Execute this program as Administrator.", MB_ICONERROR);
    go_on = false;
  }
  if (os == kOsNt4 && LTGetSystemSPVersion() < 6) {
    ShowLangBox(kKeyNt4WithoutSp6, u"Execute this program with Service Pack 6 or over on NT4.0.", MB_ICONERROR);
    go_on = false;
  }
  if (!BrowserRecentEnough()) {
    ShowLangBox(kKeyUnderIe4, u"Execute this program with Internet Explorer 4.0 or over.", MB_ICONERROR);
    go_on = false;
  }
  HDC screen = GetDC(nullptr);
  // At 8 bits per pixel or fewer the 256-colour pictures are chosen. Without a screen context the
  // full-colour ones are taken.
  const bool few_colours = screen && GetDeviceCaps(screen, BITSPIXEL) <= 8;
  if (screen) ReleaseDC(nullptr, screen);
  banner_resource = few_colours ? 155 : 154;
  picture_resource = few_colours ? 152 : 156;
  // An OEM folder can replace either picture by itself. A missing bitmap leaves its path empty,
  // while the built-in resource number chosen above stays set.
  if (*setup.GetOEMDir()) {
    const std::u16string oem = setup.GetOEMDir();
    const std::u16string head = oem + (few_colours ? u"\\HEAD256.bmp" : u"\\HEAD.bmp");
    const std::u16string logo = oem + (few_colours ? u"\\LOGO256.bmp" : u"\\LOGO.bmp");
    banner_file = FileExists(head) ? head : std::u16string();
    picture_file = FileExists(logo) ? logo : std::u16string();
  }
  // The requirement is compared in kilobytes, and 0 turns the check off. An uninstall needs no
  // space and skips it.
  if (!app.uninstall && setup.need_disk_space) {
    const long long free_kb = FreeWindowsDriveKb();
    if (free_kb >= 0 && free_kb < static_cast<long long>(setup.need_disk_space)) {
      ShowLangBox(kKeyOutOfDiskSpace, u"*Oout of disk space*", MB_ICONINFORMATION);
      go_on = false;
    }
  }
  if (!IsSpoolerRunning()) {
    ShowLangBox(kKeySpoolerNotRun, u"(Spooler is not running)", MB_ICONINFORMATION);
    go_on = false;
  }
  title_color = setup.step_title_color;
  return go_on;
}

// Sizes the window so that its client area is exactly the wanted size, whatever the borders and
// caption take up: a window 600 wide with a client area of 594 has 6 extra, which is added back.
// The page area starts at 56, just under the banner, and ends at 56 + 307 = 363, where the
// separator sits.
void CPrnSetupDlg::PlaceControls() {
  RECT window{}, client{};
  GetWindowRect(hwnd_, &window);
  GetClientRect(hwnd_, &client);
  const int extra_w = (window.right - window.left) - (client.right - client.left);
  const int extra_h = (window.bottom - window.top) - (client.bottom - client.top);
  SetWindowPos(hwnd_, nullptr, 0, 0, kClientWidth + extra_w, kClientHeight + extra_h,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  MoveItem(hwnd_, IDC_PAGE_AREA, 42, 56, 518, 307);
  MoveItem(hwnd_, IDC_SEPARATOR, 14, 363, 560, 2);
  MoveItem(hwnd_, IDC_BUTTON_AREA, 0, 365, 594, 105);
  MoveItem(hwnd_, IDC_SIDE_BMP, 0, 56, 195, 293);
}

// Has to follow RunStartupChecks, which chooses the pictures, the mirroring and the title colour
// copied here.
void CPrnSetupDlg::BindPictures() {
  banner_.resource_id = banner_resource;
  banner_.file_path = banner_file;
  banner_.fallback = RECT{0, 0, 594, 56};
  banner_.mirror = mirrored ? 1 : 0;
  banner_.title_color = title_color;
  banner_.Subclass(hwnd_, IDC_HEADER_BMP);
  side_.resource_id = picture_resource;
  side_.file_path = picture_file;
  side_.fallback = RECT{0, 0, 195, 293};
  side_.mirror = mirrored ? 1 : 0;
  side_.Subclass(hwnd_, IDC_SIDE_BMP);
}

void CPrnSetupDlg::AddVersionMenu() {
  const std::u16string item = wiz::LoadResString(IDS_VERSION_MENU);
  // FALSE gives this window its own copy of the system menu, which can then be changed.
  HMENU menu = GetSystemMenu(hwnd_, FALSE);
  if (!menu || item.empty()) return;
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kVersionCommand, item.c_str());
}

BOOL CPrnSetupDlg::OnInitDialog() {
  // Set before the checks so that their message boxes already have the frame as owner.
  TheApp().main_window = hwnd_;
  if (!RunStartupChecks()) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  BindPictures();
  // A second instance finds the frame by this mark, so it can do so only once the checks have
  // passed.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, kFrameMarker);
  PlaceControls();
  AddVersionMenu();
  if (icon_) {
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  }
  if (auto init = TheFramePageHooks().init_pages)
    init(hwnd_, Item(IDC_PAGE_AREA), Item(IDC_BUTTON_AREA));
  // Comes after init_pages so that the page setup still runs once on the start after a reboot,
  // before the frame closes.
  if (TheApp().post_reboot) EndDialog(IDOK);
  return TRUE;
}

// With a hook set, the frame does not close by itself; whether Cancel ends the wizard is then up
// to the hook.
void CPrnSetupDlg::OnCancel() {
  if (auto cancel = TheFramePageHooks().cancel_current_step)
    cancel();
  else
    EndDialog(IDCANCEL);
}

bool CPrnSetupDlg::WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) {
  // The tests for nonzero matter: after a failed registration the number is 0, which would match
  // WM_NULL.
  if ((search_usb_ && message == search_usb_) || (search_snmp_ && message == search_snmp_)) {
    // A dialog procedure returns a message's value through DWLP_MSGRESULT; its own return value
    // only says that the message was handled.
    SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, 1);
    *result = TRUE;
    return true;
  }
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wparam), code = HIWORD(wparam);
      HWND control = reinterpret_cast<HWND>(lparam);
      // The first matching subscription takes the message. Menu and accelerator commands carry no
      // control window and are left to the default handling.
      for (const FrameSubscription &s : subscriptions_) {
        if (s.id != id || s.code != code || !IsWindow(s.page) || !control) continue;
        // Several pages may use the same control number, so the sender must be this page's own
        // control and not just share its number.
        if (GetDlgItem(s.page, id) != control) continue;
        SendMessageW(s.page, WM_COMMAND, wparam, lparam);
        *result = TRUE;
        return true;
      }
      return false;
    }
    case WM_SYSCOMMAND:
      if ((wparam & 0xFFF0) == kVersionCommand) {
        CAboutDlg about;
        about.DoModal(hwnd_);
        *result = TRUE;
        return true;
      }
      return false;
    case WM_QUERYDRAGICON:
      *result = reinterpret_cast<INT_PTR>(icon_);
      return true;
    case WM_PAINT:
      // Only a minimised frame draws its icon here; otherwise painting is left to the dialog.
      if (IsIconic(hwnd_) && icon_) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        RECT r{};
        GetClientRect(hwnd_, &r);
        // Centres the icon, rounding up an odd remainder: a 32-pixel icon in a width of 37 starts
        // at (37 - 32 + 1) / 2 = 3.
        DrawIcon(dc, (r.right - GetSystemMetrics(SM_CXICON) + 1) / 2, (r.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2,
                 icon_);
        EndPaint(hwnd_, &ps);
        *result = TRUE;
        return true;
      }
      return false;
    default:
      return false;
  }
}

CAboutDlg::CAboutDlg() { SetPageLink(nullptr, kLinkModal); }

UINT CAboutDlg::GetIDD() const { return IDD_ABOUT; }

BOOL CAboutDlg::OnInitDialog() {
  PageCore::OnInitDialog();
  std::u16string text;
  // Each text is replaced only when the language file has it, so the template's own wording
  // remains as the fallback.
  if (LangText(kKeyVerTitle, &text)) SetWindowTextW(hwnd_, text.c_str());
  if (LangText(kKeyVerOk, &text)) SetDlgItemTextW(hwnd_, IDC_VER_OK, text.c_str());
  if (LangText(kKeyVerInfo2, &text)) SetDlgItemTextW(hwnd_, IDC_VER_LINE2, text.c_str());
  if (LangText(kKeyVerInfo3, &text)) SetDlgItemTextW(hwnd_, IDC_VER_LINE3, text.c_str());
  std::u16string info1;
  LangText(kKeyVerInfo1, &info1, u"*PrnSetup Version*");
  int major = 0, minor = 0;
  WCHAR module[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(module, &handle);
  // At least one byte, so data() points at real storage even when the module has no version block;
  // the version then shows as 0.0.
  std::vector<BYTE> block(size ? size : 1);
  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT length = 0;
  if (size && GetFileVersionInfoW(module, 0, size, block.data()) &&
      VerQueryValueW(block.data(), u"\\", reinterpret_cast<void **>(&fixed), &length) && fixed) {
    // The high word is the major and the low word the minor number: 0x00020005 shows as 2.5.
    major = HIWORD(fixed->dwFileVersionMS);
    minor = LOWORD(fixed->dwFileVersionMS);
  }
  char number[32];
  std::snprintf(number, sizeof number, "%d.%d", major, minor);
  std::u16string line = info1 + u" ";
  // The number holds only ASCII characters, so widening each one gives the right UTF-16 text.
  for (const char *p = number; *p; ++p) line += static_cast<char16_t>(*p);
  line += u" - " + TheSetupMang().media_date;
  SetDlgItemTextW(hwnd_, IDC_VER_LINE1, line.c_str());
  return TRUE;
}

BOOL CAboutDlg::OnCommand(WORD id, WORD code, HWND control) {
  if (id == IDC_VER_OK) return EndDialog(IDOK), TRUE;
  return Dialog::OnCommand(id, code, control);
}

INT_PTR RunSetupFrame() {
  // The frame lives on this stack for the whole modal run, so pointers from TheFrame() must not be
  // kept beyond it.
  CPrnSetupDlg frame;
  return frame.DoModal();
}
