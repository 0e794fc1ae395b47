// The wizard over the demo driver, as the tests that install for real share it: the media with the demo
// driver as its one driver, the whole program's pages attached as Setup attaches them, and the walk from the
// licence to a step of the menu.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "../setuplib/demo_media.h"
#include "wizard/first_pages.h"
#include "wizard/page_finish.h"
#include "wizard/page_mang.h"
#include "wizard/page_rebooted.h"
#include "wizard/progress_pages.h"
#include "wizard/selection_pages.h"
#include "wizard/setup_frame.h"
#include "wizard/setup_ids.h"
#include "wizard/uninstall_pages.h"
#include "wizard/update_pages.h"
#include "wizard_fixture.h"
#include "read_file.h"

namespace wiztest {

// The program folder: the test media with the demo driver (found by SNMP as `snmp_id`) as its one driver. Its
// INF folder holds the driver's description file, which the driver lists of the menu, update and uninstall
// read.
inline std::u16string DemoMedia(const char *snmp_id = "1.3.6.1.4.1.57013.1.1") {
  namespace fs = std::filesystem;
  const std::u16string media = MakeMedia();
  const fs::path demo = LayDemoMedia(), drivers = HostPath(media + u"\\Driver\\Drivers\\VS64");
  for (const auto &file : fs::directory_iterator(demo))
    fs::copy_file(file.path(), drivers / file.path().filename(), fs::copy_options::overwrite_existing);
  fs::remove_all(demo);
  // The INF also copies the description file into the driver's folder, where the uninstall reads what to take
  // away: the driver's files, its profile, the file itself and the driver's per-user settings.
  std::string inf = qvtest::read_file(drivers / "QVPCLXL.inf");
  std::string files;
  for (size_t at = inf.find("\nQVPDRJ1"); at != std::string::npos; at = inf.find("\nQVPDRJ1", at + 1))
    files += inf.substr(at + 1, inf.find_first_of("\r\n", at + 1) - at - 1) + "\r\n";
  const std::string copy_line = "CopyFiles=QVFiles,QVProfiles";
  inf.replace(inf.find(copy_line), copy_line.size(), copy_line + ",QVDescription");
  std::ofstream(drivers / "QVPCLXL.inf", std::ios::binary) << inf << "\r\n[QVDescription]\r\nQVRXT410.unf\r\n";
  std::ofstream(drivers / "QVRXT410.unf", std::ios::binary)
      << "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nProvider=\"VELDRA QUORSEN\"\r\nDriverVer=11/20/2026,1.0.0\r\n"
         "[DriverInfo]\r\nDriverName=QV RXT410\r\nDriverCode=0409\r\n"
         "[Uninstall]\r\nDelFiles=QVFiles,QVProfiles\r\nDelReg=QVKeys\r\n"
         "[QVFiles]\r\n"
      << files
      << "QVRXT410.unf\r\n[QVProfiles]\r\nQVRXT410.ICM\r\n"
         "[QVKeys]\r\nHKCU,\"Software\\VELDRA QUORSEN\\QV RXT410\"\r\n"
         "[DestinationDirs]\r\nDefaultDestDir=66000\r\nQVProfiles=66003\r\n";
  std::ofstream(HostPath(media + u"\\Driver\\Driver.ini"), std::ios::binary)
      << "[Common]\r\nPrinterName=QV Page Printer\r\nDriverDate=20261120-3\r\nComponentNum=1\r\nCompDefault=1\r\n"
         "DriverCodes=0409\r\nSearchUSBID=0FE1,0123\r\nSearchSNMPID="
      << snmp_id
      << "\r\n[Comp.1]\r\n"
         "Name=PCL XL driver\r\nType=inf\r\nDriverName=QV RXT410\r\nInfPath=Drivers\\VS64\r\n"
         "SrcDir=Drivers\\VS64\r\nUninstInfo=QVRXT410.unf\r\nCompDate=20261120-1\r\nCompVer=1.0.0\r\n"
         "CompURL=http://127.0.0.1:1/pclxl/\r\nDriverIFPath=QVPDRJ1U.DLL\r\n";
  return media;
}

// Every page of the program, as Setup's start attaches them.
inline void AttachWholeWizard() {
  ThePageMang() = PageMang();
  AttachFirstPages();
  AttachProgressPages();
  AttachPageMangToFrame();
  AttachSelectionPages(ThePageMang());
  AttachRebootedPage(ThePageMang());
  AttachUninstallPages(ThePageMang());
  AttachUpdatePages(ThePageMang());
  AttachFinishPages(ThePageMang());
}

// Runs the program with `command_line`, from its start to its end; the script gets the frame once it shows.
// The number of runs of the script (0 when the frame never showed).
inline int RunWizard(const std::u16string &command_line, const std::function<void(HWND frame)> &script) {
  int ran = 0;
  qv::ui_test::on_dialog(IDD_SETUP_FRAME, [&](HWND frame) {
    ++ran;
    script(frame);
    if (IsWindow(frame)) EndDialog(frame, IDCANCEL);
  });
  TheApp().InitInstance(command_line.c_str());
  TheApp().ExitInstance();
  TheFramePageHooks() = FramePageHooks();
  return ran;
}

// Past the licence (and the readme, when the media has one) to the setup menu, as a user walks.
inline bool WalkToMenu() {
  PageMang &m = ThePageMang();
  m.OnPageCommand(1006);
  if (m.current_step == 32) m.OnPageCommand(1143);
  return m.current_step == 22;
}

}  // namespace wiztest
