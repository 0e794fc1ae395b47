/*
 * Starts the child program through CreateProcessW and checks what its parent can observe: exit
 * codes, waiting, termination, the working folder and the command line. start() records the
 * outcome in a Started, whose destructor closes the handles; a test then waits on the process
 * before it looks at results. Text results come back through the file named in QV_CHILD_OUT, which
 * must be set before the child starts, because the child inherits the environment. Splitting a
 * command line is also tested directly, without a process.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "qv/paths.h"
#include "qv/process.h"
#include "qv/text.h"
#include "qvtest.h"

namespace {

std::u16string child() { return qv::windows_path(QV_CHILD); }

// Owns both handles of a successful start and closes them at the end of the scope; after a failed
// start there is nothing to close. A copy would close the same handles twice, so start() fills one
// by reference. Closing the handles does not end the process.
struct Started {
  PROCESS_INFORMATION pi{};
  BOOL ok = FALSE;
  DWORD error = 0;
  ~Started() {
    if (!ok) return;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
};

// Without app, the program is taken from the first word of line; with app, that word is merely the
// child's argv[0]. A null folder leaves the child in the parent's current folder.
void start(Started &s, const std::u16string &line, LPCWSTR app = nullptr, LPCWSTR folder = nullptr) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  // CreateProcessW may write into its command line, so it gets a modifiable copy.
  std::u16string buf = line;
  s.ok = CreateProcessW(app, buf.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, folder, &si, &s.pi);
  // Read at once, before another call can replace it; the value matters only when ok is false.
  s.error = GetLastError();
}

// A file that cannot be opened reads as an empty string. The child must have ended first, or the
// text may be incomplete.
std::string read_out(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CommandLine, SplitsAsWindowsPrograms) {
  using V = std::vector<std::u16string>;
  struct Case {
    std::u16string line;
    V args;
  } cases[] = {
      {u"prog a b", V{u"prog", u"a", u"b"}},
      {u"  prog\t a  ", V{u"prog", u"a"}},
      {u"\"C:\\Program Files\\x.exe\" -s", V{u"C:\\Program Files\\x.exe", u"-s"}},
      {u"C:\\dir\\p.exe \"a b\" c", V{u"C:\\dir\\p.exe", u"a b", u"c"}},
      {u"p a\\\\\\\"b", V{u"p", u"a\\\"b"}},      // 2n+1 backslashes: n and a quote
      {u"p \"a\\\\\" b", V{u"p", u"a\\", u"b"}},  // 2n backslashes before a quote: n, the quote groups
      {u"p a\\\\b", V{u"p", u"a\\\\b"}},          // backslashes not before a quote stay
      {u"p \"say \"\"hi\"\"\"", V{u"p", u"say \"hi\""}},
      {u"p \"\"", V{u"p", u""}},
      {u"p a\"b c\"d", V{u"p", u"ab cd"}},
      {u"C:\\a\\\"b\" x", V{u"C:\\a\\b", u"x"}},  // the program name keeps its backslashes
      {u"", V{}},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(qv::to_utf8(k.line));
    // For example, the line p "say ""hi""" gives say "hi": inside quotes a doubled quote stands
    // for one quote, and the last of the three closes the group.
    EXPECT_EQ(qv::split_command_line(k.line), k.args);
  }
}

TEST(CreateProcess, ExitCodesArriveThroughWaitAndGetExitCode) {
  // 255 is the largest code a POSIX exit status can carry.
  for (int code : {0, 1, 7, 255}) {
    Started s;
    start(s, u"\"" + child() + u"\" exit " + qv::to_utf16(std::to_string(code)));
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_NE(s.pi.dwProcessId, 0u);
    EXPECT_EQ(WaitForSingleObject(s.pi.hProcess, 10000), WAIT_OBJECT_0);
    // The main thread's handle is signalled too once the process has ended, so no waiting time is
    // needed.
    EXPECT_EQ(WaitForSingleObject(s.pi.hThread, 0), WAIT_OBJECT_0);
    DWORD got = 12345;
    ASSERT_TRUE(GetExitCodeProcess(s.pi.hProcess, &got));
    EXPECT_EQ(got, static_cast<DWORD>(code));
  }
}

TEST(CreateProcess, ArgumentsFolderAndApplicationName) {
  std::string out = (qvtest::root() / "child.out").string();
  setenv("QV_CHILD_OUT", out.c_str(), 1);
  {
    Started s;
    // The child receives three backslashes and a quote between back and slash, which become one
    // backslash and a literal quote. The final pair of quotes is an empty argument, seen as an
    // empty line in the output.
    start(s, u"qvchild args \"two words\" back\\\\\\\"slash \"\"", child().c_str());
    ASSERT_TRUE(s.ok) << s.error;
    WaitForSingleObject(s.pi.hProcess, 10000);
    EXPECT_EQ(read_out(out), "two words\nback\\\"slash\n\n");
  }
  {
    CreateDirectoryW(u"C:\\work", nullptr);
    Started s;
    start(s, u"\"" + child() + u"\" cwd", nullptr, u"C:\\work");
    ASSERT_TRUE(s.ok) << s.error;
    WaitForSingleObject(s.pi.hProcess, 10000);
    EXPECT_EQ(read_out(out), "C:\\work");
  }
  unsetenv("QV_CHILD_OUT");
}

// A started program reads back the very line its parent gave; the running test, started from the host, sees
// its own path quoted and its arguments quoted where Windows would need it.
TEST(CommandLine, GetCommandLineAnswersTheLineGiven) {
  std::string out = (qvtest::root() / "child.out").string();
  setenv("QV_CHILD_OUT", out.c_str(), 1);
  // The double spaces, the quotes and the escaped quote would be lost if the line were rebuilt
  // from split arguments.
  for (std::u16string line : {u"qvchild cmdline", u"qvchild  cmdline \"two words\" /Restart  -x:\"a\\\"b\""}) {
    Started s;
    start(s, line, child().c_str());
    ASSERT_TRUE(s.ok) << s.error;
    WaitForSingleObject(s.pi.hProcess, 10000);
    EXPECT_EQ(read_out(out), qv::to_utf8(line));
  }
  unsetenv("QV_CHILD_OUT");

  const std::u16string own(qv::wview(GetCommandLineW()));
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(own[0], u'"');
  auto parts = qv::split_command_line(own);
  ASSERT_FALSE(parts.empty());
  WCHAR module[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  EXPECT_EQ(parts[0], std::u16string(qv::wview(module)));
  EXPECT_EQ(std::string(GetCommandLineA()), qv::to_utf8(own));
}

TEST(CreateProcess, FailuresReportWindowsErrors) {
  Started missing;
  start(missing, u"C:\\nowhere\\none.exe");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, ERROR_FILE_NOT_FOUND);
  Started bad_folder;
  // The program exists here, so the error must name the folder and not a missing file.
  start(bad_folder, u"\"" + child() + u"\" exit 0", nullptr, u"C:\\no\\such");
  EXPECT_FALSE(bad_folder.ok);
  EXPECT_EQ(bad_folder.error, ERROR_DIRECTORY);
  DWORD code;
  EXPECT_FALSE(GetExitCodeProcess(reinterpret_cast<HANDLE>(0x9990), &code));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(CreateProcess, StillActiveUntilTerminated) {
  Started s;
  start(s, u"\"" + child() + u"\" sleep 20000");
  ASSERT_TRUE(s.ok) << s.error;
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(s.pi.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(s.pi.hProcess, 50), WAIT_TIMEOUT);

  // A second handle, found by id, refers to the same process: ending it through this one must be
  // visible through s.pi.hProcess.
  HANDLE opened = OpenProcess(PROCESS_ALL_ACCESS, FALSE, s.pi.dwProcessId);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(GetProcessId(opened), s.pi.dwProcessId);
  auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(TerminateProcess(opened, 42));
  EXPECT_EQ(WaitForSingleObject(s.pi.hProcess, 10000), WAIT_OBJECT_0);
  // The child would sleep for 20 seconds, so finishing within 5 shows that it was terminated.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
  ASSERT_TRUE(GetExitCodeProcess(s.pi.hProcess, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_FALSE(TerminateProcess(opened, 1));  // already ended
  CloseHandle(opened);
}

TEST(OpenProcess, SelfAndUnknownProcesses) {
  HANDLE self = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
  ASSERT_NE(self, nullptr);
  // The running test has not ended, so its own process handle is not signalled.
  EXPECT_EQ(WaitForSingleObject(self, 0), WAIT_TIMEOUT);
  DWORD code;
  ASSERT_TRUE(GetExitCodeProcess(self, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  WCHAR name[MAX_PATH * 4];
  DWORD n = GetModuleFileNameExW(self, nullptr, name, MAX_PATH * 4);
  WCHAR own[MAX_PATH * 4];
  DWORD m = GetModuleFileNameW(nullptr, own, MAX_PATH * 4);
  EXPECT_EQ(std::u16string(name, n), std::u16string(own, m));
  CloseHandle(self);
  // An id that belongs to no process is reported as a bad parameter, not as a bad handle.
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0x7FFFFFF0u), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetProcessId(GetCurrentProcess()), GetCurrentProcessId());
}

}  // namespace
