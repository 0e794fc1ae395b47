// The application object: its switches and setup INI parameter reaching the setup data, the one running
// instance, the uninstaller hand-over from a temporary copy, and the relaunch.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <windows.h>

#include <fstream>
#include <sstream>

#include "wizard/setup_app.h"
#include "wizard_fixture.h"

namespace {

using wiztest::BoxTexts;
using wiztest::HostPath;

// Runs setup starts from whole command lines and checks what they leave behind: the setup data,
// the object's flags, the message boxes and last_start, which is 0 when the start went on to the
// frame, 1 when it gave way to a running instance and 3 when a temporary copy took over. ResetApp
// and any message box answer come before InitInstance, since the boxes open inside it. Where a
// program is really started, a fixture writes its command line and folder to the file named in
// QV_UINSEXEC_OUT, and WaitForFixture polls for that file.
struct SwitchCase {
  const char16_t *line;
  const char16_t *ini;  // the setup INI name the setup data ends with
  LANGID lang;
  int fix_lang, restart, uninst, uins_exec;
};

// Each command line parsed alone, then run through the program's start with an empty program folder: the
// setup data and the flags hold what the line said, and the frame says only that Setup.ini is missing.
TEST(SetupApp, SwitchesAndTheIniParameterReachTheSetupData) {
  // The language switch counts only in capitals and is read as hex, so /LANG:0411 gives 0x411
  // while /lang: and -Lang: leave 0; the other switches match in mixed case. The first usable .ini
  // argument wins and is cut to what follows its last backslash, so x\..\..\evil.ini becomes
  // evil.ini. A name with a slash, a quote or a bare drive prefix is passed over, and Setup.ini
  // stays when nothing else is left.
  const SwitchCase cases[] = {
      {u"Setup.exe", u"Setup.ini", 0, 0, 0, 0, 0},
      {u"\"C:\\my media\\Setup.exe\" /LANG:0411", u"Setup.ini", 0x411, 0, 0, 0, 0},
      {u"Setup.exe /lang:0411 -Lang:0401", u"Setup.ini", 0, 0, 0, 0, 0},
      {u"Setup.exe -LANG:401 /fixlang", u"Setup.ini", 0x401, 1, 0, 0, 0},
      {u"Setup.exe /FixLang /RESTART -uninst /UINSEXEC", u"Setup.ini", 0, 1, 1, 1, 1},
      {u"Setup.exe D:\\media\\other.ini", u"other.ini", 0, 0, 0, 0, 0},
      {u"Setup.exe tool.Exe first.ini second.ini", u"first.ini", 0, 0, 0, 0, 0},
      {u"Setup.exe \"C:other.ini\" good.ini", u"good.ini", 0, 0, 0, 0, 0},
      {u"Setup.exe ..", u"Setup.ini", 0, 0, 0, 0, 0},
      {u"Setup.exe x\\..\\..\\evil.ini", u"evil.ini", 0, 0, 0, 0, 0},
      {u"Setup.exe a/b.ini", u"Setup.ini", 0, 0, 0, 0, 0},
      {u"Setup.exe \"bad\\\"name.ini\"", u"Setup.ini", 0, 0, 0, 0, 0},
      {u"Setup.exe /UnInst /UinsExec", u"Setup.ini", 0, 0, 0, 1, 1},
  };
  const std::u16string empty = wiztest::MakeMedia(false);
  for (const SwitchCase &c : cases) {
    SCOPED_TRACE(qv::to_utf8(c.line));
    // Parsing is checked alone first, so a failure below it points at the hand-on to the setup
    // data and not at the parser.
    const CPrnSetupAppCmdLine cmd = ParseSetupCommandLine(c.line);
    EXPECT_EQ(cmd.lang, c.lang);
    EXPECT_EQ(cmd.fix_lang, c.fix_lang);
    EXPECT_EQ(cmd.restart, c.restart);
    EXPECT_EQ(cmd.uninst, c.uninst);
    EXPECT_EQ(cmd.uins_exec, c.uins_exec);

    wiztest::ResetApp(empty);
    // InitInstance opens its box before it returns, so the answer has to be in place beforehand.
    qv::ui_test::answer_message_box(IDOK);
    CPrnSetupApp &app = TheApp();
    EXPECT_FALSE(app.InitInstance(c.line));
    EXPECT_EQ(app.last_start, 0);
    EXPECT_EQ(TheSetupMang().setup_ini_name, c.ini);
    EXPECT_EQ(TheSetupMang().languages.cmdline_lang, c.lang);
    EXPECT_EQ(app.fix_lang, c.fix_lang);
    EXPECT_EQ(app.uninstall, c.uninst);
    EXPECT_EQ(app.from_uninstaller, c.uins_exec);
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"Load Setup.INI fail."});
    EXPECT_EQ(std::u16string(app.GetAppName()), u"setup_wizard_test") << "the program's own name again";
  }
}

TEST(SetupApp, ArgumentsAfterTheProgram) {
  // Blanks between program and arguments are dropped. With no arguments the two forms differ: a
  // quoted program gives an empty text, an unquoted one comes back whole.
  const std::pair<const char16_t *, const char16_t *> cases[] = {
      {u"\"C:\\a b\\Setup.exe\" /UnInst x.ini", u"/UnInst x.ini"},
      {u"\"C:\\a b\\Setup.exe\"", u""},
      {u"Setup.exe   /UnInst", u"/UnInst"},
      {u"Setup.exe", u"Setup.exe"},
  };
  for (const auto &[line, want] : cases) EXPECT_EQ(CommandLineArguments(line), want) << qv::to_utf8(line);
}

// A file that is not there reads as an empty text, which WaitForFixture relies on while it polls.
// Binary mode keeps line ends as they were written.
std::string ReadAll(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Ends in a backslash whatever the system returned, because callers append the file name directly.
std::u16string TempPath() {
  WCHAR temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::u16string t = temp;
  if (t.empty() || t.back() != u'\\') t += u'\\';
  return t;
}

// Replaces an existing file. The stream is a temporary, so it is closed, and the bytes written
// out, by the end of the statement.
void WriteHost(const std::filesystem::path &p, const std::string &bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A copy refused because the file is in use counts only when what is there is the media's program.
TEST(SetupApp, CopyUinsExecAndTheCopyInUse) {
  const std::u16string media = wiztest::MakeMedia(false);
  WriteHost(HostPath(media + u"\\Drivers\\UinsExec.exe"), "media program");
  std::u16string copied;
  ASSERT_EQ(CopyUinsExec(media.c_str(), u"UinsExec.exe", u"Drivers", &copied), 1);
  EXPECT_EQ(copied, TempPath() + u"UinsExec.exe");
  EXPECT_EQ(ReadAll(HostPath(copied)), "media program");
  // An empty subfolder means the media's root, which has no such program. The copy made above
  // still lies in the temporary folder, so the 0 shows that a leftover alone is not enough.
  EXPECT_EQ(CopyUinsExec(media.c_str(), u"UinsExec.exe", u"", &copied), 0) << "not beside the program";

  struct InUse {
    const char *there;
    int result;
  };
  for (const InUse c : {InUse{"media program", 1}, InUse{"someone else's program", 0}}) {
    WriteHost(HostPath(TempPath() + u"UinsExec.exe"), c.there);
    // Share mode 0 refuses other opens while the handle lives, which makes the copy fail as it
    // does when the program is running.
    HANDLE held = CreateFileW((TempPath() + u"UinsExec.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CopyUinsExec(media.c_str(), u"UinsExec.exe", u"Drivers", &copied), c.result) << c.there;
    CloseHandle(held);
    // The refused copy leaves the file's bytes alone, whichever result it gave.
    EXPECT_EQ(ReadAll(HostPath(copied)), c.there);
  }
}

// The started fixture's command line and folder, once it wrote them.
std::string WaitForFixture(const std::filesystem::path &out) {
  // Waits up to 500 times 20 ms, ten seconds, for the file to appear, then up to two more for its
  // content. The content is complete once the first and last newline differ, meaning two lines are
  // there. On a timeout the text so far is returned and the caller's comparison fails on it.
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) Sleep(20);
  std::string text;
  for (int i = 0; i < 100; ++i) {
    text = ReadAll(out);
    if (text.find('\n') != text.rfind('\n')) break;
    Sleep(20);
  }
  return text;
}

void PlaceFixture(const std::filesystem::path &where) {
  std::filesystem::create_directories(where.parent_path());
  std::filesystem::copy_file(QV_UINSEXEC_FIXTURE, where, std::filesystem::copy_options::overwrite_existing);
}

TEST(SetupApp, UninstallHandsOverToATemporaryCopy) {
  const std::u16string media = wiztest::MakeMedia(false);
  WriteHost(HostPath(media + u"\\custom.ini"), "[Dirs]\r\nSubDir=Drivers\r\n[Version]\r\nRunOnceExec=Uins.exe\r\n");
  PlaceFixture(HostPath(media + u"\\Drivers\\Uins.exe"));
  const std::string out = (qvtest::root() / "uinsexec.out").string();
  // The started program inherits the environment, so the variable must be set before InitInstance.
  setenv("QV_UINSEXEC_OUT", out.c_str(), 1);
  wiztest::ResetApp(media);
  CPrnSetupApp &app = TheApp();
  EXPECT_FALSE(app.InitInstance(u"\"C:\\media\\Setup.exe\" /UnInst custom.ini"));
  EXPECT_EQ(app.last_start, 3);
  EXPECT_TRUE(BoxTexts().empty());
  const std::string got = WaitForFixture(out);
  EXPECT_EQ(got, qv::to_utf8(u"\"" + TempPath() + u"Uins.exe\" /UnInst custom.ini /Restart\nC:\\\n"));
  unsetenv("QV_UINSEXEC_OUT");

  // Without the program on the media the hand-over fails and the wizard starts (here: without Setup.ini).
  std::filesystem::remove(HostPath(media + u"\\Drivers\\Uins.exe"));
  wiztest::ResetApp(media);
  qv::ui_test::answer_message_box(IDOK);
  EXPECT_FALSE(app.InitInstance(u"Setup.exe /UnInst custom.ini"));
  EXPECT_EQ(app.last_start, 0);
  // The failed hand-over leaves the switch set, so the wizard goes on as an uninstall.
  EXPECT_EQ(app.uninstall, 1);
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"Load Setup.INI fail."});
}

// The relaunch keeps the whole wide command line and adds /Restart once.
TEST(SetupApp, RestartSelfStartsTheSameLineWithRestart) {
  const std::string out = (qvtest::root() / "uinsexec.out").string();
  setenv("QV_UINSEXEC_OUT", out.c_str(), 1);
  const std::u16string fixture = qv::windows_path(QV_UINSEXEC_FIXTURE);
  // Well beyond MAX_PATH (260), so a line cut to a path-sized buffer would show.
  std::u16string long_tail(1200, u'x');
  struct Case {
    std::u16string line, started;
  };
  // The second row already ends in /restart in small letters and gets nothing added, so the switch
  // is looked for without regard to case.
  const Case cases[] = {
      {u"\"" + fixture + u"\" /LANG:0411 \u65e5\u672c.ini", u"\"" + fixture + u"\" /LANG:0411 \u65e5\u672c.ini /Restart"},
      {u"\"" + fixture + u"\" /restart", u"\"" + fixture + u"\" /restart"},
      {u"\"" + fixture + u"\" " + long_tail, u"\"" + fixture + u"\" " + long_tail + u" /Restart"},
  };
  for (const Case &c : cases) {
    // WaitForFixture takes any finished file, so the previous row's output would pass for this
    // one's.
    std::filesystem::remove(out);
    TheApp().command_line = c.line;
    TheApp().main_window = nullptr;
    TheApp().RestartSelf();
    const std::string got = WaitForFixture(out);
    EXPECT_EQ(got.substr(0, got.find('\n')), qv::to_utf8(c.started));
  }
  unsetenv("QV_UINSEXEC_OUT");
}

// Returns TRUE to keep the enumeration going over all top-level windows; n carries the address of
// the caller's counter.
BOOL CALLBACK CountMarked(HWND w, LPARAM n) {
  if (GetWindowLongPtrW(w, GWLP_USERDATA) == kFrameMarker) ++*reinterpret_cast<int *>(n);
  return TRUE;
}

// A second start while the lock is held brings the marked frame forward and starts nothing; the real program
// gives way the same way, while without the lock it goes on (and here fails for the missing Setup.ini).
TEST(SetupApp, ASecondInstanceGivesWay) {
  wiztest::ResetApp(wiztest::MakeMedia(false));
  // Created without being owned: that the named mutex exists is enough to hold off a second start.
  HANDLE lock = CreateMutexW(nullptr, FALSE, kInstanceMutex);
  ASSERT_NE(lock, nullptr);
  HWND frame = CreateWindowExW(0, u"Static", u"frame", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND other = CreateWindowExW(0, u"Static", u"other", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                               nullptr);
  SetWindowLongPtrW(frame, GWLP_USERDATA, kFrameMarker);
  // Puts the unmarked window in front, so that finding the marked one there later is the start's
  // doing.
  SetForegroundWindow(other);
  CPrnSetupApp &app = TheApp();
  EXPECT_FALSE(app.InitInstance(u"Setup.exe /LANG:0411"));
  EXPECT_EQ(app.last_start, 1);
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(GetForegroundWindow(), frame);
  EXPECT_FALSE(IsWindowVisible(frame)) << "a hidden frame stays hidden";
  EXPECT_EQ(TheSetupMang().languages.cmdline_lang, 0) << "nothing of the line was applied";
  int marked = 0;
  EnumWindows(&CountMarked, reinterpret_cast<LPARAM>(&marked));
  EXPECT_EQ(marked, 1);
  DestroyWindow(other);
  DestroyWindow(frame);

  // Gives the program's exit code, or -1 when it could not be started, which keeps that apart from
  // the 0 of giving way. CreateProcessW may write into the command line, hence the local string's
  // own buffer.
  auto run_setup = [](const std::u16string &args) {
    std::u16string line = u"\"" + qv::windows_path(QV_SETUP_PROGRAM) + u"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
  };
  EXPECT_EQ(run_setup(u"/FIXLANG"), 0) << "gave way to the lock's holder";
  // Closing the last handle removes the mutex, so the same command line now meets no lock.
  CloseHandle(lock);
  EXPECT_NE(run_setup(u"/FIXLANG"), 0) << "went on to the frame, whose message nobody answered";
}

}  // namespace
