// The peer-to-peer monitor's files copied into the system and Windows folders (lists with blanks, empty names
// and sub-folders, read-only targets kept, the update through a temporary copy), its registration and removal,
// and the TCP/IP monitor's setup program run with its filled-in template: quoted values refused, a program
// still running at the bound terminated and reported as a failure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <windows.h>
#include <winspool.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/os_type.h"
#include "os_version.h"
#include "qv/paths.h"
#include "qv/text.h"
#include "qvtest.h"
#include "read_file.h"
#include "setuplib/lt_add_port.h"
#include "setuplib/lt_p2p_monitor.h"
#include "setuplib/lt_run.h"

namespace p2p_monitor_test {

namespace fs = std::filesystem;

std::string host(const std::string &win_path) { return *qv::host_path(qv::to_utf16(win_path)); }

void write_file(const std::string &win_path, const std::string &bytes) {
  fs::create_directories(fs::path(host(win_path)).parent_path());
  std::ofstream(host(win_path), std::ios::binary) << bytes;
}

std::string read_file(const std::string &win_path) {
  return qvtest::read_file(host(win_path));
}

bool exists(const std::string &win_path) {
  std::error_code ec;
  return fs::exists(host(win_path), ec);
}

std::string folder(UINT (*get)(LPSTR, UINT)) {
  char buf[MAX_PATH] = {};
  get(buf, MAX_PATH);
  return buf;
}

constexpr const char *kMonitor = "VELDRA QUORSEN Peer to Peer Port";

class P2PMonitor : public testing::Test {
 protected:
  void SetUp() override {
    SetWindowsVersion(4, 10, 1);
    system_ = folder(GetSystemDirectoryA);
    windows_ = folder(GetWindowsDirectoryA);
    for (const char *f : {"VQP-P2P.DLL", "VQP-P2P.INI", "VQP2PSETUP.HLP", "VQP2PSETUP.CNT"})
      write_file(std::string("C:\\media\\p2p\\") + f, std::string("media ") + f);
    write_file("C:\\media\\p2p\\sub\\extra.dll", "extra");
  }
  void TearDown() override { SetWindowsVersion(5, 1); }
  std::string system_, windows_;
};

TEST_F(P2PMonitor, ListsCopyLastComponentsAndSkipEmptyNames) {
  ASSERT_EQ(installVeQuP2PMonitor_OEM("C:\\media\\p2p", " ,VQP-P2P.DLL, ,,sub\\extra.dll", "VQP-P2P.INI", kMonitor,
                                      "VQP-P2P.DLL", nullptr, FALSE, FALSE),
            1);
  EXPECT_EQ(read_file(system_ + "\\VQP-P2P.DLL"), "media VQP-P2P.DLL");
  EXPECT_EQ(read_file(system_ + "\\extra.dll"), "extra");
  EXPECT_FALSE(exists(system_ + "\\sub"));
  EXPECT_EQ(read_file(windows_ + "\\VQP-P2P.INI"), "media VQP-P2P.INI");
  EXPECT_TRUE(EnumMonitors(kMonitor));
  EXPECT_TRUE(EnumMonitorsByDLL("VQP-P2P.DLL"));
  // A second run finds the files and the monitor there: both count as done.
  EXPECT_EQ(installVeQuP2Pmonitor("C:\\media\\p2p", FALSE), 1);
}

TEST_F(P2PMonitor, ExistingReadOnlyTargetIsKeptAndMadeWritable) {
  write_file(windows_ + "\\VQP-P2P.INI", "the user's ports");
  ASSERT_TRUE(SetFileAttributesA((windows_ + "\\VQP-P2P.INI").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_EQ(CopyFileNoOverwrite(windows_.c_str(), "C:\\media\\p2p", "VQP-P2P.INI"), 1);
  EXPECT_EQ(read_file(windows_ + "\\VQP-P2P.INI"), "the user's ports");
  EXPECT_EQ(GetFileAttributesA((windows_ + "\\VQP-P2P.INI").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(CopyFileNoOverwrite(windows_.c_str(), "C:\\media\\p2p", "MISSING.DLL"), 0);
}

TEST_F(P2PMonitor, UpdateReplacesThroughTheNextFreeTemporaryName) {
  write_file(system_ + "\\VQP-P2P.DLL", "old monitor");
  write_file("C:\\work\\VQP-P2P.DLL.tmp", "someone's temporary file");
  ASSERT_EQ(installVeQuP2PMonitor_OEM("C:\\media\\p2p", "VQP-P2P.DLL", "VQP-P2P.INI", kMonitor, "VQP-P2P.DLL",
                                      "C:\\work", TRUE, TRUE),
            1);
  EXPECT_EQ(read_file(system_ + "\\VQP-P2P.DLL"), "media VQP-P2P.DLL");
  EXPECT_EQ(read_file("C:\\work\\VQP-P2P.DLL.tmp"), "someone's temporary file");
  EXPECT_FALSE(exists(system_ + "\\VQP-P2P.DLL.tmp(0)"));
  // The already-installed flag copies without registering.
  EXPECT_FALSE(EnumMonitors(kMonitor));
  // Every temporary name taken: the update fails and the target stays.
  write_file(system_ + "\\VQP-P2P.DLL", "old monitor");
  for (int i = 0; i < 10; ++i) write_file(system_ + "\\VQP-P2P.DLL.tmp(" + std::to_string(i) + ")", "taken");
  EXPECT_EQ(UpdateP2PFile(system_.c_str(), "C:\\media\\p2p", "VQP-P2P.DLL", "C:\\work"), 0);
  EXPECT_EQ(read_file(system_ + "\\VQP-P2P.DLL"), "old monitor");
}

TEST_F(P2PMonitor, FailuresStopAtTheirStep) {
  // A missing file stops before the Windows folder and the registration.
  EXPECT_EQ(installVeQuP2PMonitor_OEM("C:\\media\\p2p", "VQP-P2P.DLL,NONE.DLL", "VQP-P2P.INI", kMonitor,
                                      "VQP-P2P.DLL", nullptr, FALSE, FALSE),
            0);
  EXPECT_TRUE(exists(system_ + "\\VQP-P2P.DLL"));
  EXPECT_FALSE(exists(windows_ + "\\VQP-P2P.INI"));
  EXPECT_FALSE(EnumMonitors(kMonitor));
  EXPECT_EQ(installVeQuP2PMonitor_OEM(nullptr, "VQP-P2P.DLL", "", kMonitor, "VQP-P2P.DLL", nullptr, FALSE, FALSE), 0);
  // Only the 9x family has this monitor.
  SetWindowsVersion(5, 1);
  EXPECT_EQ(installVeQuP2Pmonitor("C:\\media\\p2p", FALSE), 0);
  EXPECT_FALSE(exists(windows_ + "\\VQP-P2P.INI"));
  EXPECT_EQ(deleteVeQuP2PMonitor(nullptr, nullptr, nullptr), 0);
}

TEST_F(P2PMonitor, RemovalUndoesTheDefaultInstallation) {
  ASSERT_EQ(installVeQuP2Pmonitor("C:\\media\\p2p", FALSE), 1);
  // A mix of given and missing names does nothing.
  EXPECT_EQ(deleteVeQuP2PMonitor(nullptr, nullptr, kMonitor), 0);
  EXPECT_TRUE(EnumMonitors(kMonitor));
  EXPECT_TRUE(exists(system_ + "\\VQP-P2P.DLL"));
  // A file already gone makes the result 0, the rest still goes.
  ASSERT_TRUE(DeleteFileA((windows_ + "\\VQP2PSETUP.HLP").c_str()));
  EXPECT_EQ(deleteVeQuP2PMonitor(nullptr, nullptr, nullptr), 0);
  EXPECT_FALSE(EnumMonitors(kMonitor));
  for (const char *f : {"VQP-P2P.INI", "VQP2PSETUP.CNT"}) EXPECT_FALSE(exists(windows_ + "\\" + f)) << f;
  EXPECT_FALSE(exists(system_ + "\\VQP-P2P.DLL"));
  ASSERT_EQ(installVeQuP2Pmonitor("C:\\media\\p2p", FALSE), 1);
  EXPECT_EQ(deleteVeQuP2PMonitor("VQP-P2P.DLL", "VQP-P2P.INI,VQP2PSETUP.HLP,VQP2PSETUP.CNT", kMonitor), 1);
}

TEST(VexelLanguage, NamesByIdentifier) {
  struct Case {
    LANGID id;
    const char *name;
  } cases[] = {{0x0407, "GERMAN"},      {0x0C04, "CHINESE_PRC"}, {0x0404, "CHINESE_TAIWAN"},
               {0x0C1A, "ENGLISH"},     {0x0809, "ENGLISH"},     {0x080A, "SPANISH"},
               {0x041B, "SLOVAK"},      {0x0000, "ENGLISH"}};
  for (auto &c : cases) EXPECT_STREQ(VexelLanguageName(c.id), c.name) << std::hex << c.id;
}

// A setup program that writes its arguments, one a line, beside itself.
class VexelSetup : public testing::Test {
 protected:
  void SetUp() override {
    SetWindowsVersion(4, 10, 1);
    write_file(kProgram, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n");
    chmod(host(kProgram).c_str(), 0755);
    write_file(kSlow, "#!/bin/sh\nexec sleep 30\n");
    chmod(host(kSlow).c_str(), 0755);
    ASSERT_TRUE(CreateDirectoryA("C:\\Temp", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\Temp\\P2P", nullptr));
  }
  void TearDown() override { SetWindowsVersion(5, 1); }
  std::string args() { return read_file("C:\\Program Files\\Vexel\\args.txt"); }
  static constexpr const char *kProgram = "C:\\Program Files\\Vexel\\setup.sh";
  static constexpr const char *kSlow = "C:\\Program Files\\Vexel\\slow.sh";
};

TEST_F(VexelSetup, TemplateGetsTheFolderAndLanguage) {
  ASSERT_EQ(installVexelP2PMonitor(kProgram, "/T %TEMPDIR%\\setup.ini /L %LANGNAME%", "C:\\Temp\\P2P", 0x0407,
                                   nullptr),
            1);
  EXPECT_EQ(args(), "/T\nC:\\Temp\\P2P\\setup.ini\n/L\nGERMAN\n");
  // A given language name wins; a folder with its backslash gets no second one.
  ASSERT_EQ(installVexelP2PMonitor(kProgram, "%TEMPDIR%x %LANGNAME%", "C:\\Temp\\P2P\\", 0x0407, "KLINGON"), 1);
  EXPECT_EQ(args(), "C:\\Temp\\P2P\\x\nKLINGON\n");
  // Without a template or a folder the program gets no arguments.
  ASSERT_EQ(installVexelP2PMonitor(kProgram, "/L %LANGNAME%", nullptr, 0x0407, nullptr), 1);
  EXPECT_EQ(args(), "");
  // NT 4.0 runs it too.
  SetWindowsVersion(4, 0, 2);
  EXPECT_EQ(installVexelP2PMonitor(kProgram, nullptr, nullptr, 0x0409, nullptr), 1);
}

TEST_F(VexelSetup, RefusedOrFailedRunsReportFailure) {
  struct Case {
    const char *what, *program, *arg_template, *temp, *lang;
  } cases[] = {
      {"quote in the template", kProgram, "/T \"%TEMPDIR%\" /X", "C:\\Temp\\P2P", nullptr},
      {"quote in the language", kProgram, "/L %LANGNAME%", "C:\\Temp\\P2P", "EN\" /Q \""},
      {"quote in the folder", kProgram, "/T %TEMPDIR%", "C:\\Temp\\\"P2P", nullptr},
      {"quote in the program", "C:\\Program Files\\Vexel\\setup.sh\" /evil", nullptr, nullptr, nullptr},
      {"missing program", "C:\\Program Files\\Vexel\\none.sh", nullptr, nullptr, nullptr},
      {"missing folder", kProgram, "/T %TEMPDIR%", "C:\\Temp\\None", nullptr},
  };
  for (auto &c : cases) {
    EXPECT_EQ(installVexelP2PMonitor(c.program, c.arg_template, c.temp, 0x0409, c.lang), 0) << c.what;
    EXPECT_FALSE(exists("C:\\Program Files\\Vexel\\args.txt")) << c.what;
  }
  // Not on Windows 2000 and later.
  SetWindowsVersion(5, 0);
  EXPECT_EQ(installVexelP2PMonitor(kProgram, nullptr, nullptr, 0x0409, nullptr), 0);
  EXPECT_FALSE(exists("C:\\Program Files\\Vexel\\args.txt"));
}

TEST_F(VexelSetup, ProgramStillRunningAtTheBoundIsTerminatedAndFails) {
  EXPECT_EQ(LTrunAndWait((std::string("\"") + kSlow + "\"").c_str(), 200), LTRunOutcome::Killed);
  EXPECT_EQ(installVexelP2PMonitorWithin(kSlow, nullptr, nullptr, 0x0409, nullptr, 200), 0);
  EXPECT_EQ(installVexelP2PMonitorWithin(kProgram, nullptr, nullptr, 0x0409, nullptr, 30000), 1);
}

}  // namespace p2p_monitor_test
