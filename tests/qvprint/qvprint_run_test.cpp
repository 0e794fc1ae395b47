// The qvprint program end to end: the sample file through the recording test driver (the engine's calls in
// Windows' order, the job bytes in the output file), the demo printer made from the driver folder, and bad
// input that stops before any job and leaves the output file alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "shell_quote.h"
#include "qvtest.h"
#include "read_file.h"
#include "windows.h"
#include "winspool.h"

namespace {
namespace fs = std::filesystem;

using qvtest::quote;

// Runs the program under the test root and returns its exit code. The arguments are joined as
// plain text, so callers quote each path themselves; pass output to get the program's messages for
// matching or for a failure report.
int qvprint(const std::string &args, std::string *output = nullptr) {
  return qvtest::run(quote(QV_QVPRINT) + " --root " + quote(qvtest::root()) + " " + args, output);
}

// The trailing space lets callers append the next argument directly.
std::string recording() { return "--driver " + quote(QV_TEST_GRAPHICS_DRIVER) + " "; }
fs::path sample() { return qvtest::source_dir() / "samples" / "sample.qvp"; }

// A log that doesn't exist gives an empty list, just as an empty log does; the bad input test
// relies on this to show that the driver was never called.
std::vector<std::string> driver_log() {
  std::ifstream in(qvtest::root() / "ddi-driver.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The engine's document and device calls; drawing calls are left out.
bool is_document_call(const std::string &line) {
  // These are prefixes, not whole lines: "DrvDisable" covers DrvDisableSurface, DrvDisablePDEV and
  // DrvDisableDriver, and "event " matches whatever its number.
  static const char *const kCalls[] = {"event ",          "DrvQueryDriverInfo", "DrvEnableDriver", "DrvEnablePDEV",
                                       "DrvCompletePDEV", "DrvEnableSurface",   "DrvStartDoc",     "DrvStartPage",
                                       "DrvSendPage",     "DrvResetPDEV",       "DrvDisable",      "DrvEndDoc"};
  return std::any_of(std::begin(kCalls), std::end(kCalls), [&](const char *c) { return line.rfind(c, 0) == 0; });
}

TEST(Qvprint, TheSamplePrintsThroughTheRecordingDriver) {
  fs::path out = qvtest::root() / "job.prn";
  std::string messages;
  ASSERT_EQ(qvprint(recording() + "--copies 2 " + quote(sample()) + " -o " + quote(out), &messages), 0) << messages;
  // Two pages, not four: the copy count reaches the driver as copies=2 in the log and doesn't
  // repeat pages in the job bytes.
  EXPECT_EQ(qvtest::read_file(out), "<doc><page></page><page></page></doc>");

  std::vector<std::string> log = driver_log(), calls;
  std::copy_if(log.begin(), log.end(), std::back_inserter(calls), is_document_call);
  // Compared as a whole, so an extra, missing or reordered call fails. At the page change the new
  // PDEV is enabled and completed before the old surface and PDEV are disabled, and only then does
  // the new PDEV get its surface.
  const std::vector<std::string> expected = {
      "event 14 no-dc",
      "event 1 no-dc WINSPOOL QVTSTGD1 Printer",
      "DrvQueryDriverInfo 1",
      "DrvEnableDriver 131072",
      "DrvEnablePDEV QVTSTGD1 Printer copies=2 caps=320 devinfo=312",
      "DrvCompletePDEV",
      "DrvEnableSurface associated=yes",
      "event 2 dc",
      "event 5 dc sample.qvp",
      "DrvStartDoc sample.qvp job=1",
      "event 13 dc job=1",
      "event 6 dc",
      "DrvStartPage",
      "event 7 dc",
      "DrvSendPage",
      // the second page is Letter, landscape
      "event 3 dc copies=2",
      "DrvEnablePDEV QVTSTGD1 Printer copies=2 caps=320 devinfo=312",
      "DrvCompletePDEV",
      "DrvResetPDEV copies 2 to 2",
      "DrvDisableSurface",
      "DrvDisablePDEV",
      "DrvEnableSurface associated=yes",
      "event 4 dc copies=2",
      "event 6 dc",
      "DrvStartPage",
      "event 7 dc",
      "DrvSendPage",
      "event 8 dc",
      "DrvEndDoc 0",
      "event 12 dc",
      "event 10 dc",
      "DrvDisableSurface",
      "DrvDisablePDEV",
      "DrvDisableDriver",
  };
  EXPECT_EQ(calls, expected);
  // Whatever the drawing becomes, it happens inside a page.
  bool in_page = false;
  // The flag is cleared at DrvSendPage, so a drawing call between two pages fails as well as one
  // before the first or after the last.
  for (const std::string &line : log) {
    if (line == "DrvStartPage") in_page = true;
    if (line == "DrvSendPage") in_page = false;
    if (!is_document_call(line)) {
      EXPECT_TRUE(in_page) << line;
    }
  }

  // The printer stays: a second run prints at once, into another file.
  fs::path again = qvtest::root() / "again.prn";
  ASSERT_EQ(qvprint(recording() + quote(sample()) + " -o " + quote(again), &messages), 0) << messages;
  EXPECT_EQ(qvtest::read_file(again), "<doc><page></page><page></page></doc>");
}

TEST(Qvprint, ABadFileStopsBeforeAnyJobAndKeepsTheOutput) {
  fs::path bad = qvtest::root() / "bad.qvp", out = qvtest::root() / "keep.prn";
  std::ofstream(bad) << "qvprint 1\npage A4\nrect 10 10 ten 20\n";
  std::ofstream(out) << "precious";
  std::string messages;
  EXPECT_EQ(qvprint(recording() + quote(bad) + " -o " + quote(out), &messages), 1);
  EXPECT_NE(messages.find("bad.qvp: line 3: width is not a number: ten"), std::string::npos) << messages;
  EXPECT_EQ(qvtest::read_file(out), "precious");
  EXPECT_TRUE(driver_log().empty());

  // A copy count of zero is refused with the same exit code as a bad file, and the output again
  // stays as it was.
  EXPECT_EQ(qvprint("--copies 0 " + quote(sample()) + " -o " + quote(out), &messages), 1);
  EXPECT_EQ(qvtest::read_file(out), "precious");

  // a driver without a model file has no private block to set
  EXPECT_EQ(qvprint(recording() + "--set nColorMode=1 " + quote(sample()) + " -o " + quote(out), &messages), 1);
  EXPECT_NE(messages.find("--set needs a printer whose driver has a model file"), std::string::npos) << messages;
  EXPECT_EQ(qvtest::read_file(out), "precious");
}

TEST(Qvprint, TheDemoPrinterIsMadeFromTheDriverFolder) {
  fs::path out = qvtest::root() / "demo.prn", empty = qvtest::root() / "empty-folder";
  fs::create_directories(empty);
  std::string messages;
  // A folder without the driver gives exit code 2, unlike the 1 for bad input.
  EXPECT_EQ(qvprint("--driver-folder " + quote(empty) + " " + quote(sample()) + " -o " + quote(out), &messages), 2);
  EXPECT_NE(messages.find("has no QVPDRJ1G.DLL"), std::string::npos) << messages;

  EXPECT_EQ(qvprint("--driver-folder " + quote(qvtest::driver_dir()) + " " + quote(sample()) + " -o " + quote(out),
                    &messages),
            0)
      << messages;
  EXPECT_GT(fs::file_size(out), 0u);
  HANDLE printer = nullptr;
  std::u16string name = u"QV RXT410";
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr)) << messages;
  DWORD needed = 0;
  // The first call has no buffer and is expected to fail; it is made only to learn the size, so
  // its result is ignored.
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed));
  ClosePrinter(printer);
  // The strings that di points to lie in buffer too, so they remain readable after ClosePrinter
  // but only while buffer lives.
  auto *di = reinterpret_cast<DRIVER_INFO_3W *>(buffer.data());
  // A null string counts as empty. The size check comes first because the unsigned subtraction
  // would wrap for a string shorter than the tail.
  auto ends_with = [](const char16_t *s, std::u16string_view tail) {
    std::u16string_view v(s ? s : u"");
    return v.size() >= tail.size() && v.substr(v.size() - tail.size()) == tail;
  };
  EXPECT_TRUE(ends_with(di->pDriverPath, u"\\QVPDRJ1G.DLL"));
  EXPECT_TRUE(ends_with(di->pConfigFile, u"\\QVPDRJ1C.DLL"));
  EXPECT_TRUE(ends_with(di->pDataFile, u"\\QVPDRJ1D.VMD"));
  std::vector<std::u16string> dependent;
  // The list is a run of null-terminated strings closed by an empty one. For "A.DLL", "B.DLL" each
  // step moves p by 5 + 1 characters, and the loop stops at the empty string; a null list gives no
  // entries.
  for (const char16_t *p = di->pDependentFiles; p && *p; p += std::u16string_view(p).size() + 1)
    dependent.emplace_back(p);
  EXPECT_TRUE(std::any_of(dependent.begin(), dependent.end(), [&](const std::u16string &f) {
    return ends_with(f.c_str(), u"\\QVPDRJ1X.DLL");
  }));
}

}  // namespace
