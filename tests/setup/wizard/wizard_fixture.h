// What the wizard tests share: the media copied under the test's platform root as the program's folder, the
// application state put back between cases, and the message boxes the run showed.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/os_type.h"
#include "engine/setup_mang.h"
#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/text.h"
#include "qv/ui_test.h"
#include "qvtest.h"
#include "wizard/setup_app.h"

namespace wiztest {

// The program's folder: a copy of tests/setup/media at C:\media (or an empty folder).
inline std::u16string MakeMedia(bool with_files = true) {
  const std::u16string dir = u"C:\\media";
  const std::filesystem::path host = *qv::host_path(dir);
  std::filesystem::remove_all(host);
  std::filesystem::create_directories(host);
  if (with_files)
    std::filesystem::copy(qvtest::source_dir() / "tests/setup/media", host, std::filesystem::copy_options::recursive);
  return dir;
}

inline std::filesystem::path HostPath(const std::u16string &win) { return *qv::host_path(win); }

// The application and setup data as a fresh program has them.
inline void ResetApp(const std::u16string &program_dir) {
  CPrnSetupApp &app = TheApp();
  app.exit_code = app.fix_lang = app.post_reboot = app.uninstall = app.from_uninstaller = app.install_chosen = 0;
  app.main_window = nullptr;
  app.program_dir = program_dir;
  app.SetMessageTitle(u"Setup");
  SetupMang &setup = TheSetupMang();
  // What Setup.ini only ever sets or only ever clears, as a new process has it.
  setup.need_admin = setup.need_power_user = 0;
  setup.display_readme = 1;
  setup.supported_os.fill(1);
  setup.finish_actions.fill(1);
  setup.SetSetupIniName(u"Setup.ini");
  setup.SetCmdLineLangId(0);
  ResetOsTypeCache();
  qv::ui_test::reset();
}

// The system the wizard sees: Windows 10 on x64.
inline void UseWindows10x64() {
  auto s = qv::platform::settings();
  s.os_major = 10;
  s.os_minor = 0;
  s.os_platform_id = 2;
  s.processor_architecture = PROCESSOR_ARCHITECTURE_AMD64;
  qv::platform::save_settings(s);
  ResetOsTypeCache();
}

// A platform root of its own below the test's, for one case of a table (spooler, monitors and files apart).
inline void FreshCaseRoot(const std::string &name) {
  const std::filesystem::path dir = qvtest::root() / name;
  std::filesystem::create_directories(dir);
  setenv("QV_PLATFORM_ROOT", dir.c_str(), 1);
  qv::platform::reset();
}
inline void BackToTestRoot() {
  setenv("QV_PLATFORM_ROOT", qvtest::root().c_str(), 1);
  qv::platform::reset();
}

inline std::vector<std::u16string> BoxTexts() {
  std::vector<std::u16string> out;
  for (const auto &b : qv::ui_test::message_boxes()) out.push_back(b.text);
  return out;
}

}  // namespace wiztest
