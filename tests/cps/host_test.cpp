// The platform's PostScript driver with a recording plug-in in place of QVPDRA1G: the calls arrive in the
// interface's order, every byte of the job passes the plug-in's WritePrinter, and a failing write fails the job.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "shell_quote.h"
#include "qvtest.h"
#include "read_file.h"

namespace {
namespace fs = std::filesystem;

using qvtest::quote;

class Host : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = qvtest::root() / "driver";
    fs::create_directories(folder_);
    fs::copy_file(qvtest::driver_dir() / "QVPDRA1.QPD", folder_ / "QVPDRA1.QPD");
    // The plug-in list names the recording plug-in alone, as the rendering plug-in.
    std::ofstream(folder_ / "QVPDRA1.INI") << "[OEMFiles]\r\nOEMDriverFile1=QVPDRA1G.DLL\r\n";
    fs::copy_file(QV_RECORDING_PLUGIN, folder_ / "QVPDRA1G.DLL");
  }
  int print(const std::string &env, std::string *messages) {
    std::ofstream(qvtest::root() / "page.qvp")
        << "qvprint 1\npage A4\nfill #000000\nrect 50 50 100 60\npage A4\nrect 10 10 20 20\n";
    return qvtest::run(env + " QV_TEST_PS_LOG=" + quote(log_) + " QV_TEST_PS_BYTES=" + quote(bytes_) + " " +
                           quote(QV_QVPRINT) + " --root " + quote(qvtest::root()) + " --driver-folder " +
                           quote(folder_) + " --printer 'QV RXT410 PS' " + quote(qvtest::root() / "page.qvp") +
                           " -o " + quote(job_) + " 2>&1",
                       messages);
  }
  std::vector<std::string> calls() {
    std::istringstream in(qvtest::read_file(log_));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  fs::path folder_, log_ = qvtest::root() / "calls.log", bytes_ = qvtest::root() / "bytes.ps",
                    job_ = qvtest::root() / "job.ps";
};

TEST_F(Host, CallsArriveInTheInterfacesOrderAndEveryByteLeavesThroughWritePrinter) {
  std::string messages;
  ASSERT_EQ(print("", &messages), 0) << messages;
  std::vector<std::string> got = calls();
  // The printing device context, from its first call to the plug-in's last: the job's start comes with its
  // first page.
  const std::vector<std::string> want = {
      "PublishDriverInterface", "EnableDriver", "DevMode 1", "DevMode 2", "EnablePDEV",
      "StartPage", "Command 1", "Command 14", "Command 15", "Command 16", "Command 17", "Command 101", "Command 102", "Command 105",
      "StartPage", "Command 101", "Command 102", "Command 105",
      "Command 18", "Command 19", "Command 20", "DisablePDEV", "DisableDriver", "Release"};
  size_t at = 0;
  for (const std::string &c : got)
    if (at < want.size() && c == want[at]) ++at;
  EXPECT_EQ(at, want.size()) << "stopped before " << (at < want.size() ? want[at] : "") << "\n"
                             << qvtest::read_file(log_);
  const std::string job = qvtest::read_file(job_);
  EXPECT_EQ(qvtest::read_file(bytes_), job);
  EXPECT_EQ(job.rfind("%QVTST 1\n%!PS-Adobe-3.0\n", 0), 0u) << job.substr(0, 200);
  // The page-end insert comes before the page's showpage.
  EXPECT_NE(job.find("rs\n%QVTST 105\nsp\n(%%[Page: 1]%%) = flush\n"), std::string::npos);
}

TEST_F(Host, AFailingWriteFailsTheJob) {
  for (const char *when : {"always", "later"}) {
    SCOPED_TRACE(when);
    fs::remove(job_);
    std::string messages;
    EXPECT_NE(print(std::string("QV_TEST_PS_FAIL_WRITE=") + when, &messages), 0) << messages;
    EXPECT_FALSE(qvtest::read_file(bytes_).empty());
  }
}

}  // namespace
