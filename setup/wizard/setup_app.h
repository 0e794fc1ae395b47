// The installer program's application object: its command line, the one running instance, the uninstaller
// hand-over, the run mode and the message-box caption.
#pragma once
#include <string>
#include <string_view>

#include "engine/settings_transfer.h"
#include "windows.h"

// The switches and the setup INI parameter of one command line.
struct CPrnSetupAppCmdLine {
  std::u16string setup_ini;  // the file-name part of the setup INI parameter; empty when none was taken
  LANGID lang = 0;           // forced user-interface language, 0 = none
  int fix_lang = 0, restart = 0, uninst = 0, uins_exec = 0;
  bool ini_seen = false;     // a setup INI parameter was taken

  void ParseParam(const std::u16string &param, bool is_switch, bool is_last);
};
CPrnSetupAppCmdLine ParseSetupCommandLine(std::u16string_view command_line);

// The setup INI name a parameter gives: the part after its last "\", when that is a plain file name (no
// drive, '/', ':', '"' or ".."; it lands in the uninstaller's command line). Empty when it is not.
std::u16string SetupIniNameOf(std::u16string_view param);

// The command line without the program: after the closing quote when it begins with one, else after the
// first blank; the whole line when there is no blank. Leading blanks of the rest are dropped.
std::u16string CommandLineArguments(std::u16string_view command_line);

// Copies the uninstaller `name` from <folder>[\<sub_dir>] to the temporary folder: 1 on success, with the
// copy's path. A copy refused for sharing counts only when the file already there has the media's bytes.
int CopyUinsExec(LPCWSTR folder, LPCWSTR name, LPCWSTR sub_dir, std::u16string *copied);

// The string resource naming the socket start-up failure.
constexpr UINT kIdsSocketFail = 103;
constexpr UINT kIdsVersionMenu = 101;
// Marks the frame's window (GWLP_USERDATA) for a second instance to find.
constexpr LONG_PTR kFrameMarker = 0x51565354;  // "QVST"
inline constexpr WCHAR kInstanceMutex[] = u"PrnSetupClass";

class CPrnSetupApp {
 public:
  CPrnSetupApp();
  ~CPrnSetupApp();
  CPrnSetupApp(const CPrnSetupApp &) = delete;
  CPrnSetupApp &operator=(const CPrnSetupApp &) = delete;

  // The program's start with its own command line; always FALSE (the program ends after it).
  BOOL InitInstance();
  BOOL InitInstance(std::u16string_view command_line);
  int ExitInstance();
  // Starts the program again with its command line (and " /Restart") and ends the wizard.
  void RestartSelf();
  void SetMessageTitle(LPCWSTR text);
  LPCWSTR GetAppName() const { return app_name_.c_str(); }

  int exit_code = 0;
  int fix_lang = 0;
  int post_reboot = 0;
  int uninstall = 0;
  int from_uninstaller = 0;
  int install_chosen = 0;
  HWND main_window = nullptr;
  // The folder the program runs from (its media); the module's folder unless a caller set one.
  std::u16string program_dir;
  // The command line InitInstance read.
  std::u16string command_line;
  CPrnSetupAppCmdLine cmd;
  // What the last InitInstance did, for its callers: 0 went through the wizard, 1 gave way to a running
  // instance, 2 failed the socket start-up, 3 handed over to the uninstaller.
  int last_start = 0;

 private:
  int HandOverUninstall();
  std::u16string app_name_, first_name_;
  bool com_ = false;
};

CPrnSetupApp &TheApp();


// The frame dialog's modal run (the wizard); its dialog result.
INT_PTR RunSetupFrame();
