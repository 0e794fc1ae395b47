// The setup configuration read from the media fixture and from small Setup.ini variants written for one
// rule each: flags, protocols by system, IP mode, the Windows 8 register rule, P2P.ini and the work folders.
#include "engine/setup_mang.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/drv_mang.h"
#include "engine/file_utils.h"
#include "engine/ini_nt4.h"
#include "engine/ini_keys.h"
#include "engine/os_type.h"
#include "engine/search_threads.h"
#include "media.h"
#include "qv/paths.h"
#include "qv/text.h"

namespace {

using mediatest::MediaPath;
using mediatest::WriteFile;
using mediatest::Exists;

// Call this before a configuration is loaded, because the loaded values depend on the system and
// the user's locale. The system type and the choice of ini reader are remembered between calls, so
// both are reset after the change; otherwise a test could go on with the answers for the system
// before it.
void SetSystem(DWORD major, DWORD minor, WORD arch = PROCESSOR_ARCHITECTURE_INTEL, LCID user = 0x0409) {
  mediatest::SetOs(major, minor, arch);
  auto s = qv::platform::settings();
  s.locale = user;
  qv::platform::save_settings(s);
  ResetOsTypeCache();
  ResetIniProfileChoice();
}

TEST(SetupMang, MediaSetupIni) {
  SetSystem(6, 1, PROCESSOR_ARCHITECTURE_AMD64);
  // Declared outside the block so that the path outlives the SetupMang object, whose destruction
  // is what the last check looks at.
  std::u16string work;
  {
    SetupMang setup;
    ASSERT_EQ(setup.LoadSetupIni(MediaPath("Setup.ini").c_str()), 1);
    const std::u16string media = MediaPath("");
    // The expected folders below are built by adding a backslash and a name, so one trailing
    // backslash is taken off here; otherwise the comparison would contain a double one.
    const std::u16string root = media.back() == u'\\' ? media.substr(0, media.size() - 1) : media;
    EXPECT_EQ(std::u16string(setup.GetSetupIniPath()), MediaPath("Setup.ini"));
    EXPECT_EQ(setup.media_date, u"2026/12/01");
    EXPECT_EQ(std::u16string(setup.GetSubDirPath()), root + u"\\Drivers");
    EXPECT_EQ(std::u16string(setup.GetDriverDir()), root + u"\\Driver");
    EXPECT_EQ(std::u16string(setup.GetToolDir()), root + u"\\Tools");
    EXPECT_EQ(std::u16string(setup.GetPortMonDir()), root + u"\\P2P\\");
    EXPECT_EQ(setup.oem_dir_given, 0);
    EXPECT_EQ(std::u16string(setup.GetInstallDirName()), u"VQ Drivers");  // only backslashes
    EXPECT_EQ(std::u16string(setup.GetUpdateTempDirName()), u"VQUpdateTemp");
    EXPECT_EQ(setup.excluded_files, (std::vector<std::u16string>{u"qvold.dll", u"qvtmp.dll"}));

    EXPECT_EQ(setup.web_update, 1);  // DisableWebupdate=0 keeps it
    EXPECT_EQ(setup.need_admin, 1);
    EXPECT_EQ(setup.need_disk_space, 20480u);
    EXPECT_EQ(setup.step_title_color, RGB(0, 0, 128));
    EXPECT_EQ(setup.ip_mode, 46u);  // an empty IPAddress is not one the table names
    EXPECT_EQ(setup.read_community, "public");  // the marker reads as missing
    EXPECT_EQ(setup.protocols, kProtoUsb | kProtoRaw);
    EXPECT_EQ(setup.supported_os, (std::array<BYTE, 9>{0, 1, 1, 0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(setup.finish_actions, (std::array<BYTE, 5>{0, 0, 1, 1, 1}));  // the XP64 suffix on x64
    EXPECT_EQ(setup.nt4_lpr_port, "LPT9:");

    EXPECT_EQ(setup.GetCurrentLangId(), 0x0409);
    EXPECT_EQ(setup.GetEulaLangId(), 0x0409);
    ASSERT_NE(setup.GetLangIniPath(), nullptr);

    EXPECT_EQ(setup.p2p_type, 0u);
    EXPECT_EQ(setup.p2p_sys_files, "VQP-P2P.DLL");
    EXPECT_EQ(setup.p2p_win_files, "VQP-P2P.INI");  // defaults for what the file leaves out
    EXPECT_EQ(setup.monitor_name, "QV Peer Port");
    EXPECT_EQ(setup.port_prefix, "QVPEERPOR");  // cut to its field

    work = setup.work_dir;
    ASSERT_FALSE(work.empty());
    // Loading alone has already made these four folders; CreateTempDirs is called by hand only
    // afterwards, and must then succeed without choosing a new work folder.
    for (const auto &folder : {work, setup.GetLatestDriverDir(), setup.latest_tool_dir, setup.GetP2PWorkDir()})
      EXPECT_TRUE(Exists(folder)) << qv::to_utf8(folder);
    EXPECT_EQ(setup.GetP2PWorkDir(), work + u"\\P2P");
    EXPECT_EQ(setup.CreateTempDirs(), 1);  // made once
    EXPECT_EQ(setup.work_dir, work);
  }
  EXPECT_FALSE(Exists(work));  // the configuration takes its work folder with it
}

// All rows run on one object, so every call has to replace both lists rather than add to them. The
// last row would show leftovers, since it expects one file in each list after longer ones. For
// 0x00010411 the language's own DLL comes before the common one.
TEST(SetupMang, BuildP2PCopyListsByMonitorLanguage) {
  SetSystem(5, 1);
  SetupMang setup;
  ASSERT_EQ(setup.LoadSetupIni(MediaPath("Setup.ini").c_str()), 1);
  const struct {
    DWORD code;
    const char *sys, *win;
  } rows[] = {
      {0x00010411, "VQP-P2PJ.DLL,VQP-P2P.DLL,VQP2PJ.HLP", "VQP-P2PJ.INI,VQP-P2P.INI"},
      {0x0407, "VQP-P2P.DLL,VQP2PSETUP.HLP,VQP2PSETUP.cnt", "VQP-P2P.INI"},
      {0, "VQP-P2P.DLL", "VQP-P2P.INI"},  // counts as found, and [Install.0000] adds nothing
  };
  for (const auto &row : rows) {
    setup.BuildP2PCopyLists(row.code);
    EXPECT_EQ(setup.sys_copy_list, row.sys) << std::hex << row.code;
    EXPECT_EQ(setup.win_copy_list, row.win) << std::hex << row.code;
  }
}

// The install manager's read of the media's drivers gives the ordinary peer-to-peer monitor its copy lists, for
// the code of the last component read; the brand's own monitor setup program has none.
TEST(SetupMang, TheManagersReadBuildsTheOrdinaryMonitorsCopyLists) {
  SetSystem(5, 1);
  ResetDriverLangCache();
  // LoadDriverIni gets only the driver folder as its argument, so the copy lists can come back
  // only through this shared configuration object.
  SetupMang &setup = TheSetupMang();
  const struct {
    const char *name;
    DWORD p2p_type;
    const char *sys, *win;
  } rows[] = {
      {"ordinary monitor", 0, "VQP-P2P.DLL", "VQP-P2P.INI"},
      {"brand monitor", 1, "", ""},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(setup.LoadSetupIni(MediaPath("Setup.ini").c_str()), 1);
    // Both rows load the same media, whose P2P.ini gives type 0, so the type is set by hand after
    // the load. Setting it earlier would let the load overwrite it.
    setup.p2p_type = row.p2p_type;
    // Emptied here so that whatever is found below was put there by LoadDriverIni and not by the
    // row before.
    setup.sys_copy_list.clear();
    setup.win_copy_list.clear();
    DrvMang manager;
    ASSERT_EQ(manager.LoadDriverIni(setup.GetDriverDir()), 1);
    EXPECT_EQ(setup.sys_copy_list, row.sys);
    EXPECT_EQ(setup.win_copy_list, row.win);
  }
  // The shared object outlives this test, so no destructor puts things back here: the type, the
  // work folders and the cached driver language are reset by hand for the tests that follow.
  setup.p2p_type = 0;
  setup.DeleteTempDirs();
  ResetDriverLangCache();
}

// A Setup.ini of its own under C:\m, with an English language folder.
class SetupVariantTest : public ::testing::Test {
 protected:
  // Two languages are present, so that a choice can go wrong: 0409 is the DefaultLang that Load
  // writes, and 0407 is the alternative.
  void SetUp() override {
    CreateDir(u"C:\\m\\Lang\\0409");
    CreateDir(u"C:\\m\\Lang\\0407");
    WriteFile(u"C:\\m\\Lang\\0409\\Lang.ini", "[Common]\r\nLangCode=0409\r\nLangName=English\r\n");
    WriteFile(u"C:\\m\\Lang\\0407\\Lang.ini", "[Common]\r\nLangCode=0407\r\nLangName=Deutsch\r\n");
  }
  // The caller's lines are pasted in as they stand, so each must end in a line break; without it
  // the [Dirs] heading would run on from the last key. The result is that of LoadSetupIni, and the
  // object stays in setup_ for the checks.
  int Load(const std::string &version_lines, const std::string &dirs_lines = "") {
    WriteFile(u"C:\\m\\Setup.ini", "[Version]\r\nDefaultLang=0409\r\n" + version_lines + "[Dirs]\r\n" + dirs_lines);
    // Each call rewrites the same path, so a reader that remembers files by name would return the
    // text of the previous call unless it is made to forget.
    ResetIniProfileChoice();
    ReleaseIniStringNT4Cache();  // NT 4.0's reader keeps each file it read
    // The assignment destroys the previous object, and its work folder with it, before the new
    // object starts to load.
    setup_ = std::make_unique<SetupMang>();
    return setup_->LoadSetupIni(u"C:\\m\\Setup.ini");
  }
  std::unique_ptr<SetupMang> setup_;
};

TEST_F(SetupVariantTest, RulesOfTheSchema) {
  // One system, one set of extra lines and the expected result of the load. A row that expects the
  // load to fail has a null check, since there are no values worth comparing then.
  struct Row {
    const char *name;
    DWORD major, minor;
    std::string version, dirs;
    int loads;
    std::function<void(const SetupMang &)> check;
  };
  // The protocol rows show that a load needs at least one usable protocol. On NT 4.0 "LPR, ipp" is
  // reduced to LPR and loads, while "ipp ipps" leaves nothing and fails. For IPAddress, a missing
  // key and an unknown value are different cases: on 6.1 the first gives 4 and the second 46,
  // while 6,4 gives 64 there but only 4 on XP.
  const Row rows[] = {
      {"protocols default on XP: lpr dropped", 5, 1, "", "", 1,
       [](const SetupMang &s) { EXPECT_EQ(s.protocols, kProtoUsb | kProtoRaw); }},
      {"lpr kept on NT 4.0", 4, 0, "SupportPrintProtocol=LPR, ipp\r\n", "", 1,
       [](const SetupMang &s) { EXPECT_EQ(s.protocols, kProtoLpr); }},
      {"only ipp and ipps on NT 4.0", 4, 0, "SupportPrintProtocol=ipp ipps\r\n", "", 0, nullptr},
      {"protocol list present but empty", 6, 1, "SupportPrintProtocol=\r\n", "", 0, nullptr},
      {"IPAddress 6,4 on XP", 5, 1, "IPAddress=6,4\r\n", "", 1, [](const SetupMang &s) { EXPECT_EQ(s.ip_mode, 4u); }},
      {"IPAddress 6,4 on 7", 6, 1, "IPAddress=6,4\r\n", "", 1, [](const SetupMang &s) { EXPECT_EQ(s.ip_mode, 64u); }},
      {"IPAddress absent on 7", 6, 1, "", "", 1, [](const SetupMang &s) { EXPECT_EQ(s.ip_mode, 4u); }},
      {"IPAddress unknown on 7", 6, 1, "IPAddress=v6\r\n", "", 1, [](const SetupMang &s) { EXPECT_EQ(s.ip_mode, 46u); }},
      {"web update absent", 6, 1, "", "", 1, [](const SetupMang &s) { EXPECT_EQ(s.web_update, 0); }},
      {"web update disabled", 6, 1, "DisableWebupdate=1\r\n", "", 1,
       [](const SetupMang &s) { EXPECT_EQ(s.web_update, 0); }},
      {"keys without effect", 6, 1,
       "DisableAutoIP=0\r\nDisablePrePrintSetting=0\r\nSupportOSWin9X=1\r\nDisableFinishShare.2K=0\r\n", "", 1,
       [](const SetupMang &s) {
         // Each key in this row asks for the opposite of the value checked, so a zero shows that
         // the key was not applied.
         EXPECT_EQ(s.auto_ip, 0);
         EXPECT_EQ(s.pre_print_setting, 0);
         EXPECT_EQ(s.supported_os[0], 0);
         EXPECT_EQ(s.finish_actions[1], 0);
       }},
      {"ports", 6, 1, "UseExistingPort=no\r\nEnableDeletePort=yes\r\n", "", 1,
       [](const SetupMang &s) {
         // The words are not taken as switches: use_existing_port is 1 in spite of "no", and
         // delete_port is 0 in spite of "yes".
         EXPECT_EQ(s.use_existing_port, 1);
         EXPECT_EQ(s.delete_port, 0);
       }},
      {"communities and colour", 6, 1, "GetCommunity=qvread\r\nSetCommunity=\r\nColorofStepTitle=1,2\r\n", "", 1,
       [](const SetupMang &s) {
         EXPECT_EQ(s.read_community, "qvread");
         // An empty SetCommunity falls back to "private" instead of giving an empty community. The
         // colour needs all three parts, so "1,2" is dropped as a whole and white is used.
         EXPECT_EQ(s.write_community, "private");
         EXPECT_EQ(s.step_title_color, 0xFFFFFFu);
       }},
      {"register flags before Windows 8", 6, 1, "DisableRegisterReadme=1\r\nEnableRegisterUninstall_W8=1\r\n", "", 1,
       [](const SetupMang &s) {
         EXPECT_EQ(s.register_readme, 0);
         EXPECT_EQ(s.register_uninstall, 1);
       }},
      {"register flags on Windows 8", 6, 2, "EnableRegisterReadme_W8=1\r\n", "", 1,
       [](const SetupMang &s) {
         // From 6.2 on a flag needs its own Enable key with the _W8 suffix. Only the readme has
         // one here, so the uninstall flag stays 0; the Windows 10 row is the same rule the other
         // way round.
         EXPECT_EQ(s.register_readme, 1);
         EXPECT_EQ(s.register_uninstall, 0);
       }},
      {"register flags on Windows 10", 10, 0, "EnableRegisterUninstall_W8=1\r\n", "", 1,
       [](const SetupMang &s) {
         EXPECT_EQ(s.register_readme, 0);
         EXPECT_EQ(s.register_uninstall, 1);
       }},
      {"OEM folder and folder defaults", 6, 1, "", "OEMDir=OEM\r\n", 1,
       [](const SetupMang &s) {
         EXPECT_EQ(s.oem_dir_given, 1);
         // Folder names are taken relative to the folder of Setup.ini. Without their keys the
         // driver and tool folders become Drivers and Tool, and the sub-folder path is the media
         // root with no backslash at the end.
         EXPECT_EQ(std::u16string(s.GetOEMDir()), u"C:\\m\\OEM");
         EXPECT_EQ(std::u16string(s.GetDriverDir()), u"C:\\m\\Drivers");
         EXPECT_EQ(std::u16string(s.GetToolDir()), u"C:\\m\\Tool");
         EXPECT_EQ(std::u16string(s.GetSubDirPath()), u"C:\\m");
       }},
      {"update temp folder with a backslash", 6, 1, "", "UpdateTempDir=..\\Windows\r\n", 0, nullptr},
      {"excluded file with a backslash", 6, 1, "", "ExcludeFiles_x86=a.dll,..\\b.dll\r\n", 0, nullptr},
      {"no DefaultLang folder", 6, 1, "", "LangDir=Empty\r\n", 0, nullptr},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    // The system has to be set before Load, because the protocols, the IP mode and the register
    // flags are settled while the file is read.
    SetSystem(row.major, row.minor);
    EXPECT_EQ(Load(row.version, row.dirs), row.loads);
    if (row.check) row.check(*setup_);
  }
}

// The same object loaded twice, as a run that reads its configuration again: the second load reads as a new
// object reading only the second file would, whatever the first file set or cleared and whichever language
// folder has gone since.
TEST_F(SetupVariantTest, ASecondLoadKeepsNothingOfTheFirst) {
  // Every row after the first sets or clears something that the plain second file does not
  // mention, so a value that survives the second load shows up as a difference.
  struct Row {
    const char *name;
    std::string version, dirs;
    const char *p2p;  // the first media's P2P.ini, or null
  } rows[] = {
      {"languages only", "", "", nullptr},
      {"readme and register flags", "DisableDisplayReadme=1\r\nDisableRegisterReadme=1\r\nDisableRegisterUninstall=1\r\n",
       "", nullptr},
      {"rights and systems", "NeedAdmin=1\r\nNeedPoweruser=1\r\nSupportOSWinXP=0\r\nSupportOSWinVSx64=0\r\n", "",
       nullptr},
      {"finish actions", "DisableFinishRename.2K=1\r\nDisableFinishTestpage.2K=1\r\n", "", nullptr},
      {"host, share, communities and the NT 4.0 port",
       "DisableHostName=1\r\nDisableSharePrinter=1\r\nGetCommunity=qvread\r\nSetCommunity=qvwrite\r\n"
       "NT4LPRPort=LPT9:\r\n",
       "", nullptr},
      {"excluded files and the OEM folder", "", "ExcludeFiles_x86=a.dll,b.dll\r\nOEMDir=OEM\r\n", nullptr},
      {"the brand monitor's languages", "", "", "[Install]\r\nType=vexel\r\n[Lang]\r\nCodes=0409\r\n0409=English\r\n"},
  };
  // The codes are printed in decimal and in list order: 1031 is 0x0407 and 1033 is 0x0409. The
  // final space belongs to the expected text.
  auto languages = [](const SetupMang &s) {
    std::string out;
    for (const LanguageEntry *e = s.GetLanguageList(); e; e = e->next) out += std::to_string(e->lang) + " ";
    return out;
  };
  // Puts the fields the rows touch into one text, so that two objects can be compared at once and
  // a failure prints all of them. A new row that changes some other field needs that field added
  // here, or the comparison will not see it.
  auto state = [](const SetupMang &s) {
    std::string out;
    out += "readme " + std::to_string(s.display_readme) + std::to_string(s.register_readme) +
           std::to_string(s.register_uninstall) + "\n";
    out += "rights " + std::to_string(s.need_admin) + std::to_string(s.need_power_user) + "\nsystems ";
    for (BYTE b : s.supported_os) out += std::to_string(b);
    out += "\nfinish ";
    for (BYTE b : s.finish_actions) out += std::to_string(b);
    out += "\nhost " + std::to_string(s.host_name) + " share " + std::to_string(s.share_printer) + " communities " +
           s.read_community + "/" + s.write_community + " lpr " + s.nt4_lpr_port + "\nexcluded";
    for (const auto &f : s.excluded_files) out += " " + qv::to_utf8(f);
    out += "\noem " + qv::to_utf8(s.GetOEMDir()) + "\nmonitor languages " + std::to_string(s.monitor_languages.size());
    return out;
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    SetSystem(6, 1);
    // The previous round removed this folder for its second load, so it is made again before each
    // first load.
    CreateDir(u"C:\\m\\Lang\\0407");
    WriteFile(u"C:\\m\\Lang\\0407\\Lang.ini", "[Common]\r\nLangCode=0407\r\nLangName=Deutsch\r\n");
    if (row.p2p) {
      CreateDir(u"C:\\m\\P2P");
      WriteFile(u"C:\\m\\P2P\\P2P.ini", row.p2p);
    }
    ASSERT_EQ(Load(row.version, row.dirs), 1);
    // Kept as text because the second load overwrites the same object.
    const std::string first = state(*setup_);
    EXPECT_EQ(languages(*setup_), "1031 1033 ") << "both folders";
    // The second media: the plain file, one language folder, the ordinary monitor.
    std::filesystem::remove_all(*qv::host_path(u"C:\\m\\Lang\\0407"));
    std::filesystem::remove_all(*qv::host_path(u"C:\\m\\P2P"));
    // Written directly and not through Load, which would make a new object and so lose the state
    // this test is about. That is also why the reader's cache has to be released by hand before
    // the second load.
    WriteFile(u"C:\\m\\Setup.ini", "[Version]\r\nDefaultLang=0409\r\n[Dirs]\r\n");
    ReleaseIniStringNT4Cache();
    ASSERT_EQ(setup_->LoadSetupIni(u"C:\\m\\Setup.ini"), 1);
    SetupMang fresh;
    ASSERT_EQ(fresh.LoadSetupIni(u"C:\\m\\Setup.ini"), 1);
    // Guards the comparison below: if the first file had changed nothing, equal states would prove
    // nothing. The "languages only" row is left out because its two files have the same settings.
    if (!row.version.empty() || !row.dirs.empty() || row.p2p) {
      EXPECT_NE(first, state(fresh)) << "the first file made a difference";
    }
    EXPECT_EQ(state(*setup_), state(fresh));
    EXPECT_EQ(languages(*setup_), "1033 ");
  }
}

TEST_F(SetupVariantTest, LanguageFromTheUserAndTheLicenceList) {
  CreateDir(u"C:\\m\\Lang\\EULA");
  WriteFile(u"C:\\m\\Lang\\EULA\\EULA.ini",
            "[Common]\r\nNum=2\r\nEULA1=a\r\nFile1=a.txt\r\nEULACode1=0407\r\nEULA2=b\r\nFile2=b.txt\r\nEULACode2=0409\r\n");
  SetSystem(6, 1, PROCESSOR_ARCHITECTURE_INTEL, 0x0c07);  // German (Austria)
  ASSERT_EQ(Load(""), 1);
  // The user's 0x0C07 has no licence of its own, but shares the primary language 0x07 with 0x0407.
  // The German licence therefore wins over DefaultLang 0409, and the interface language follows
  // it.
  EXPECT_EQ(setup_->GetEulaLangId(), 0x0407);
  EXPECT_EQ(setup_->GetCurrentLangId(), 0x0407);
  EXPECT_EQ(setup_->GetUILangId(), 0x0407);

  // Made by hand because the command line language must be set before LoadSetupIni runs, and Load
  // would create and load the object in one step. The files written above are used again.
  setup_ = std::make_unique<SetupMang>();
  setup_->SetCmdLineLangId(0x0411);  // no folder for it: forgotten
  ASSERT_EQ(setup_->LoadSetupIni(u"C:\\m\\Setup.ini"), 1);
  EXPECT_EQ(setup_->GetCurrentLangId(), 0x0407);
  EXPECT_EQ(setup_->GetUILangId(), 0x0407);
  EXPECT_EQ(setup_->SetLanguage(0x0409), 1);
  EXPECT_EQ(setup_->SetLanguage(0x0409), 0);
}

// Type=vexel turns p2p_type to 1, and the monitor is then described by a setup program, its
// arguments and a language list.
TEST_F(SetupVariantTest, BrandMonitorSetupProgram) {
  CreateDir(u"C:\\m\\P2P");
  WriteFile(u"C:\\m\\P2P\\P2P.ini",
            "[Install]\r\nType=vexel\r\nSetupArg=/s\r\n[Lang]\r\nCodes=0409, zz 0411\r\n0409=English\r\n0411=\r\n");
  SetSystem(6, 1);
  ASSERT_EQ(Load(""), 1);
  EXPECT_EQ(setup_->p2p_type, 1u);
  // P2P.ini names no program here, so the path is Setup.exe in the folder of P2P.ini itself.
  EXPECT_EQ(setup_->monitor_setup, "C:\\m\\P2P\\Setup.exe");
  EXPECT_EQ(setup_->monitor_setup_args, "/s");
  ASSERT_EQ(setup_->monitor_languages.size(), 1u);  // "zz" is no code, 0411 has no name
  EXPECT_EQ(setup_->monitor_languages[0].lang, 0x0409);
  EXPECT_EQ(setup_->monitor_languages[0].name, "English");
}

}  // namespace
