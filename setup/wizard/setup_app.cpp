/*
 * Starts the setup program and decides which way a run goes. InitInstance parses the command line,
 * gives way to a running instance, starts the socket library, copies the options into the
 * application and the engine, and then either hands over to a copied uninstaller or runs the modal
 * frame. The frame and the message boxes reach this state through TheApp(), so the folder and mode
 * flags have to be set before RunSetupFrame. Both relaunch paths, HandOverUninstall and
 * RestartSelf, build on the saved command_line and go through StartDetached.
 */
#include "wizard/setup_app.h"

#include "commctrl.h"

#include <fstream>
#include <iterator>

#include "engine/ini_keys.h"
#include "engine/ini_nt4.h"
#include "engine/os_type.h"
#include "engine/setup_mang.h"
#include "qv/paths.h"
#include "qv/text.h"
#include "win/objbase.h"
#include "setuplib/lt_state.h"
#include "wizard/wiz_dialog.h"
#include "winsock2.h"

namespace {

constexpr int kSetupIniRunOnceExec = 19;
constexpr int kSetupIniSubDir = 43;

// An empty folder becomes a lone "\", which means the root of the current drive.
std::u16string WithSlash(std::u16string folder) {
  if (folder.empty() || folder.back() != u'\\') folder += u'\\';
  return folder;
}

// The bytes of a file, or nothing when it cannot be read.
std::optional<std::string> FileBytes(const std::u16string &path) {
  auto host = qv::host_path(path);
  if (!host) return std::nullopt;
  std::ifstream in(*host, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The result has no trailing backslash: "D:\Setup\a.exe" gives "D:\Setup". Callers add one through
// WithSlash.
std::u16string ModuleDir() {
  WCHAR module[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::u16string path = module;
  const size_t cut = path.rfind(u'\\');
  return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut);
}

std::u16string ModuleBaseName() {
  WCHAR module[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::u16string name = module;
  // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
  name = name.substr(name.rfind(u'\\') + 1);
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos ? name : name.substr(0, dot);
}

// Returning FALSE stops EnumWindows at the first marked window; `found` carries the address of the
// caller's HWND, which stays null when no window matches.
BOOL CALLBACK FindMarkedFrame(HWND window, LPARAM found) {
  if (GetWindowLongPtrW(window, GWLP_USERDATA) != kFrameMarker) return TRUE;
  *reinterpret_cast<HWND *>(found) = window;
  return FALSE;
}

// The line is taken by value because CreateProcessW may write into its command-line buffer. Both
// handles are closed at once, which leaves the new process running; a failed start is not reported
// to the caller.
void StartDetached(std::u16string line, LPCWSTR folder) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &startup, &info)) {
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
}

}  // namespace

// "D:\x\My.ini" gives "My.ini", while "C:My.ini" has no backslash to cut at, keeps its colon and
// is refused.
std::u16string SetupIniNameOf(std::u16string_view param) {
  const size_t cut = param.rfind(u'\\');
  std::u16string_view name = cut == std::u16string_view::npos ? param : param.substr(cut + 1);
  if (name.empty() || name.find(u"..") != std::u16string_view::npos) return {};
  if (name.find_first_of(u"/:\"") != std::u16string_view::npos) return {};
  return std::u16string(name);
}

void CPrnSetupAppCmdLine::ParseParam(const std::u16string &param, bool is_switch, bool) {
  if (!is_switch) {
    if (ini_seen) return;
    // A name ending in .EXE is passed over without setting ini_seen, so a program path does not
    // use up the one setup file slot: in "Setup.exe My.ini" the name still comes from the second
    // parameter.
    if (param.size() >= 4 && qv::iequals(std::u16string_view(param).substr(param.size() - 4), u".EXE")) return;
    // A name that is not a plain file name is ignored as if it had not been given.
    setup_ini = SetupIniNameOf(param);
    // A refused name leaves ini_seen false, so a later parameter can still supply the file; after
    // the first accepted one the rest are ignored.
    ini_seen = !setup_ini.empty();
    return;
  }
  if (param.compare(0, 5, u"LANG:") == 0) {
    lang = ParseLangIdHex(param.c_str() + 5);
  } else if (qv::iequals(param, u"FIXLANG")) {
    fix_lang = 1;
  } else if (qv::iequals(param, u"Restart")) {
    restart = 1;
  } else if (qv::iequals(param, u"UnInst")) {
    uninst = 1;
  } else if (qv::iequals(param, u"UinsExec")) {
    uins_exec = 1;
  }
}

CPrnSetupAppCmdLine ParseSetupCommandLine(std::u16string_view command_line) {
  CPrnSetupAppCmdLine cmd;
  wiz::ParseCommandLine(command_line, [&](const std::u16string &p, bool sw, bool last) {
    cmd.ParseParam(p, sw, last);
  });
  return cmd;
}

std::u16string CommandLineArguments(std::u16string_view line) {
  size_t start;
  if (!line.empty() && line[0] == u'"') {
    const size_t close = line.find(u'"', 1);
    // An opening quote without a closing one makes the whole line the program, leaving no
    // arguments.
    start = close == std::u16string_view::npos ? line.size() : close + 1;
  } else {
    const size_t blank = line.find(u' ');
    if (blank == std::u16string_view::npos) return std::u16string(line);
    start = blank;
  }
  while (start < line.size() && (line[start] == u' ' || line[start] == u'\t')) ++start;
  return std::u16string(line.substr(start));
}

int CopyUinsExec(LPCWSTR folder, LPCWSTR name, LPCWSTR sub_dir, std::u16string *copied) {
  if (!folder || !name || !*name) return 0;
  std::u16string source = WithSlash(folder);
  if (sub_dir && *sub_dir) source += WithSlash(sub_dir);
  source += name;
  WCHAR temp[MAX_PATH] = {};
  if (!GetTempPathW(MAX_PATH, temp)) return 0;
  const std::u16string target = WithSlash(temp) + name;
  // Set before the copy is tried, so the caller gets the path even when the result is 0.
  if (copied) *copied = target;
  if (CopyFileW(source.c_str(), target.c_str(), FALSE)) return 1;
  if (GetLastError() != ERROR_SHARING_VIOLATION) return 0;
  // The copy there is in use: it is the uninstaller only when it is the media's.
  auto have = FileBytes(target), want = FileBytes(source);
  return have && want && *have == *want ? 1 : 0;
}

CPrnSetupApp::CPrnSetupApp() : program_dir(ModuleDir()), first_name_(ModuleBaseName()) {
  app_name_ = first_name_;
  // Remembered so that the destructor calls CoUninitialize only for a successful CoInitialize.
  com_ = SUCCEEDED(CoInitialize(nullptr));
  // The engine's boxes and the wizard's own: one caption (the message title) over the frame.
  SetMessageBoxHost({[]() -> HWND {
                       HWND frame = TheApp().main_window;
                       return frame && IsWindow(frame) ? frame : nullptr;
                     },
                     []() -> LPCWSTR { return TheApp().GetAppName(); }});
}

CPrnSetupApp::~CPrnSetupApp() {
  if (com_) CoUninitialize();
}

CPrnSetupApp &TheApp() {
  static CPrnSetupApp *the = new CPrnSetupApp;
  return *the;
}

// A null text gives an empty caption, not the module's name.
void CPrnSetupApp::SetMessageTitle(LPCWSTR text) { app_name_ = text ? text : u""; }

BOOL CPrnSetupApp::InitInstance() { return InitInstance(qv::wview(GetCommandLineW())); }

BOOL CPrnSetupApp::InitInstance(std::u16string_view line) {
  InitCommonControls();  // the pages' progress bars and tooltips
  GetOsType();
  command_line = std::u16string(line);
  cmd = ParseSetupCommandLine(line);

  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, kInstanceMutex);
  // A start with /Restart skips this branch, because the copy that launched it may still be open
  // and it would otherwise give way to that copy.
  if (mutex && !cmd.restart) {
    HWND running = nullptr;
    EnumWindows(&FindMarkedFrame, reinterpret_cast<LPARAM>(&running));
    if (running) {
      if (GetWindowLongW(running, GWL_STYLE) & WS_VISIBLE) ShowWindow(running, SW_SHOWNORMAL);
      SetForegroundWindow(running);
    }
    CloseHandle(mutex);
    // Reported even when no marked frame was found, for instance while the other instance is still
    // in its startup checks and has not marked its window yet.
    last_start = 1;
    return FALSE;
  }
  if (mutex)
    WaitForSingleObject(mutex, INFINITE);
  else
    mutex = CreateMutexW(nullptr, FALSE, kInstanceMutex);

  auto release = [&] {
    if (!mutex) return;
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    mutex = nullptr;
  };

  WSADATA wsa{};
  if (WSAStartup(MAKEWORD(1, 1), &wsa) != 0) {
    ShowMessageBoxText(wiz::LoadResString(kIdsSocketFail).c_str(), MB_OK);
    release();
    last_start = 2;
    return FALSE;
  }
  LTStartup();
  SetCurrentDirectoryW(program_dir.c_str());

  SetupMang &setup = TheSetupMang();
  // These options go into the engine before the frame runs, since the frame's startup checks load
  // the setup file by the name set here.
  if (cmd.lang) setup.SetCmdLineLangId(cmd.lang);
  fix_lang = cmd.fix_lang;
  uninstall = cmd.uninst;
  from_uninstaller = cmd.uins_exec;
  if (!cmd.setup_ini.empty()) setup.SetSetupIniName(cmd.setup_ini);

  // With /UinsExec the hand-over is skipped and this process goes through the wizard itself. It
  // also does so when the hand-over fails, so an uninstall is not lost for want of the copy.
  if (uninstall && !from_uninstaller && HandOverUninstall()) {
    WSACleanup();
    release();
    last_start = 3;
    return FALSE;
  }
  // Only the presence of the file counts here; its contents are not read. The frame closes itself
  // with IDOK after its page setup when this is set.
  post_reboot = GetFileAttributesW((WithSlash(program_dir) + u"Restart.dat").c_str()) != INVALID_FILE_ATTRIBUTES;

  last_start = 0;
  RunSetupFrame();
  // The dialog is gone by now; clearing the handle keeps message boxes and RestartSelf from using
  // it.
  main_window = nullptr;
  WSACleanup();
  release();
  app_name_ = first_name_;
  return FALSE;
}

// Runs the uninstaller from the temporary folder, passing on this run's own arguments. Returns 0
// if the program name is not plain or the copy fails, and the caller then carries on with the
// wizard; a failed process start still gives 1.
int CPrnSetupApp::HandOverUninstall() {
  const std::u16string ini = WithSlash(program_dir) + (cmd.setup_ini.empty() ? u"Setup.ini" : cmd.setup_ini);
  WCHAR sub_dir[MAX_PATH] = {}, program[MAX_PATH] = {};
  GetSetupIniValue(ini.c_str(), kSetupIniSubDir, sub_dir, MAX_PATH, u"");
  GetSetupIniValue(ini.c_str(), kSetupIniRunOnceExec, program, MAX_PATH, u"UinsExec.exe");
  // The program name lands in a command line and a temporary path: a plain name only.
  if (SetupIniNameOf(program) != program) return 0;
  std::u16string copied;
  if (!CopyUinsExec(program_dir.c_str(), program, sub_dir, &copied)) return 0;
  // For "Setup.exe /UnInst" the line becomes the quoted path of the copy, then /UnInst /Restart.
  std::u16string line = u"\"" + copied + u"\" " + CommandLineArguments(command_line) + u" /Restart";
  // A process keeps its current folder in use, which would block removing the program folder. Both
  // this process and the new one therefore move to the drive's root: "D:\Setup" gives "D:\", and a
  // network path without a drive letter stays with "C:\".
  WCHAR root[4] = u"C:\\";
  if (program_dir.size() >= 2 && program_dir[1] == u':') root[0] = program_dir[0];
  SetCurrentDirectoryW(root);
  StartDetached(line, root);
  return 1;
}

void CPrnSetupApp::RestartSelf() {
  // Parsed again to see whether the switch is there already, so repeated restarts do not pile up
  // /Restart.
  const CPrnSetupAppCmdLine again = ParseSetupCommandLine(command_line);
  std::u16string line = command_line;
  if (!again.restart) line += u" /Restart";
  StartDetached(line, nullptr);
  if (main_window && IsWindow(main_window)) EndDialog(main_window, IDCANCEL);
}

// Meant for the very end of the run: the work folders are deleted here, so nothing may need their
// files afterwards.
int CPrnSetupApp::ExitInstance() {
  ReleaseIniStringNT4Cache();
  // The run's work folder (the downloaded driver among it) goes with the program. The one configuration object
  // outlives the program's end, so it is taken here rather than by its destruction.
  TheSetupMang().DeleteTempDirs();
  return exit_code;
}

