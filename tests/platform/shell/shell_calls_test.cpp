// ShellExecuteW, HtmlHelpW and WinHelpW start nothing: each call is recorded with its arguments, and
// ShellExecuteW answers as the shell does for a URL, an existing file and a missing one.
#include <gtest/gtest.h>

#include <fstream>

#include "qv/paths.h"
#include "qv/shell_calls.h"
#include "win/htmlhelp.h"
#include "win/shellapi.h"
#include "windows.h"

namespace {

// ShellExecuteW returns a number dressed as a handle: above 32 means success, and 32 or less is an
// error code such as SE_ERR_FNF. The cast lets the tests compare it as a plain integer.
INT_PTR Open(const char16_t *file) {
  return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, u"open", file, nullptr, u"C:\\work", SW_SHOW));
}

TEST(ShellExecuteW, AnswersForUrlsAndFilesAndRecordsTheCall) {
  // Starts from an empty record, because the checks below count entries and index them from the
  // first call.
  qv::shell::clear_recorded_calls();
  std::ofstream(*qv::host_path(u"C:\\readme.txt")) << "text";
  EXPECT_GT(Open(u"http://printer.example/"), 32);
  EXPECT_GT(Open(u"C:\\readme.txt"), 32);
  EXPECT_EQ(Open(u"C:\\missing.txt"), SE_ERR_FNF);
  // An empty file name gets the same answer as a file that does not exist.
  EXPECT_EQ(Open(u""), SE_ERR_FNF);
  auto calls = qv::shell::recorded_calls();
  // Two of the four calls failed, yet they are recorded as well.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].api, "ShellExecuteW");
  EXPECT_EQ(calls[0].file, u"http://printer.example/");
  EXPECT_EQ(calls[0].verb, u"open");
  EXPECT_EQ(calls[0].directory, u"C:\\work");
  EXPECT_EQ(calls[0].command, static_cast<UINT>(SW_SHOW));
  qv::shell::clear_recorded_calls();
  EXPECT_TRUE(qv::shell::recorded_calls().empty());
}

TEST(HelpCalls, AreRecordedWithCommandAndData) {
  qv::shell::clear_recorded_calls();
  // A made-up handle value that belongs to no window; it is only compared with what the record
  // holds.
  HWND window = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(HtmlHelpW(window, u"C:\\help\\a.chm", HH_HELP_CONTEXT, 4711), nullptr);
  EXPECT_TRUE(WinHelpW(window, u"C:\\help\\a.hlp", HELP_CONTEXTMENU, 99));
  auto calls = qv::shell::recorded_calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].api, "HtmlHelpW");
  EXPECT_EQ(calls[0].window, window);
  EXPECT_EQ(calls[0].file, u"C:\\help\\a.chm");
  EXPECT_EQ(calls[0].command, static_cast<UINT>(HH_HELP_CONTEXT));
  EXPECT_EQ(calls[0].data, 4711u);
  EXPECT_EQ(calls[1].api, "WinHelpW");
  EXPECT_EQ(calls[1].command, static_cast<UINT>(HELP_CONTEXTMENU));
  EXPECT_EQ(calls[1].data, 99u);
}

}  // namespace
