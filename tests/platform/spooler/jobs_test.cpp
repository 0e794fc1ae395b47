/*
 * Follows print jobs from StartDocPrinterW to the file behind the port, including cancelled,
 * aborted, limited and undeliverable ones. The fixture sets up a driver, a file port and a printer
 * on that port, and the tests print through its handle. Written bytes are held back until
 * EndDocPrinter, which delivers them and reports whether that worked, so the tests look for the
 * output file both before and after it. A handle carries one open job at a time.
 */
#include <filesystem>

#include "qv/spooler.h"
#include "spooler_fixture.h"

namespace {

using namespace spltest;

class Jobs : public ::testing::Test {
 protected:
  // The order matters: the printer needs its driver and its port, and the handle needs the
  // printer. out_ receives the host path of the port's file, which the tests read directly.
  void SetUp() override {
    add_test_driver();
    port_ = add_file_port(u"C:\\out\\job.prn", &out_);
    add_test_printer(port_);
    h_ = open(kPrinter);
  }
  void TearDown() override { ClosePrinter(h_); }

  // Returns the job id, or 0 if the job was refused. The strings are local copies because
  // DOC_INFO_1W takes non-const pointers; they live until the call is over.
  DWORD start(const char16_t *doc = u"Report") {
    std::u16string name = doc, type = u"RAW";
    DOC_INFO_1W di{name.data(), nullptr, type.data()};
    return StartDocPrinterW(h_, 1, reinterpret_cast<LPBYTE>(&di));
  }
  // Succeeds only if the spooler took every byte, since a failed write can still accept part of
  // the data.
  bool write(const std::string &s) {
    DWORD n = 0;
    BOOL ok = WritePrinter(h_, const_cast<char *>(s.data()), static_cast<DWORD>(s.size()), &n);
    return ok && n == s.size();
  }

  HANDLE h_ = nullptr;
  std::u16string port_;
  std::string out_;
};

TEST_F(Jobs, BytesWrittenInPiecesArriveWholeAtTheFilePort) {
  DWORD id = start();
  ASSERT_NE(id, 0u) << GetLastError();
  ASSERT_TRUE(StartPagePrinter(h_));
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    // The pieces grow from 1000 to 1049 bytes, 51225 in all, and each has its own letter until z
    // is passed, so a lost, repeated or swapped piece would show in the comparison.
    std::string piece(1000 + i, static_cast<char>('a' + i % 26));
    ASSERT_TRUE(write(piece));
    expected += piece;
  }
  ASSERT_TRUE(EndPagePrinter(h_));
  // While it spools the job is listed with what has been written.
  DWORD needed = 0;
  GetJobW(h_, id, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetJobW(h_, id, 2, buf.data(), needed, &needed));
  auto *job = reinterpret_cast<JOB_INFO_2W *>(buf.data());
  EXPECT_EQ(std::u16string(job->pDocument), u"Report");
  EXPECT_TRUE(job->Status & JOB_STATUS_SPOOLING);
  // Nothing is at the port while the job is still open.
  EXPECT_FALSE(std::filesystem::exists(out_));
  ASSERT_TRUE(EndDocPrinter(h_)) << GetLastError();
  EXPECT_EQ(read_file(out_), expected);
  DWORD count = 0;
  // Asking without a buffer succeeds only because no job is left to return.
  ASSERT_TRUE(EnumJobsW(h_, 0, 10, 1, nullptr, 0, &needed, &count));
  EXPECT_EQ(count, 0u);
}

// A job names the computer it came from: this one, or the remote client that submitted it.
TEST_F(Jobs, AJobNamesTheMachineThatSubmittedIt) {
  // Reads the machine name at job level 1 or 2, which keep it in different structures. A job that
  // cannot be read and a null name give marker texts, so a failed comparison shows which it was.
  auto machine_of = [&](DWORD id, DWORD level) {
    DWORD needed = 0;
    GetJobW(h_, id, level, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    if (!GetJobW(h_, id, level, buf.data(), needed, &needed)) return std::u16string(u"(none)");
    LPWSTR name = level == 1 ? reinterpret_cast<JOB_INFO_1W *>(buf.data())->pMachineName
                             : reinterpret_cast<JOB_INFO_2W *>(buf.data())->pMachineName;
    return std::u16string(name ? name : u"(null)");
  };
  WCHAR own[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(own, &length));
  DWORD local = start();
  ASSERT_NE(local, 0u);
  EXPECT_EQ(machine_of(local, 1), u"\\\\" + std::u16string(own));
  EXPECT_EQ(machine_of(local, 2), u"\\\\" + std::u16string(own));
  ASSERT_TRUE(EndDocPrinter(h_));

  qv::spooler::submit_jobs_from(u"CLIENT7");
  DWORD remote = start();
  // The empty name switches back to this computer before the job is queried. The job still reports
  // CLIENT7 below, so the name is fixed when the job starts.
  qv::spooler::submit_jobs_from(u"");
  ASSERT_NE(remote, 0u);
  EXPECT_EQ(machine_of(remote, 1), u"\\\\CLIENT7");
  EXPECT_EQ(machine_of(remote, 2), u"\\\\CLIENT7");
  ASSERT_TRUE(EndDocPrinter(h_));
  DWORD again = start();
  EXPECT_EQ(machine_of(again, 1), u"\\\\" + std::u16string(own));
  ASSERT_TRUE(EndDocPrinter(h_));
}

TEST_F(Jobs, ACancelledJobLeavesNothingAtThePort) {
  DWORD id = start();
  ASSERT_TRUE(write("first part"));
  // The cancel comes through a second handle; the handle that prints learns of it at its next
  // write.
  HANDLE other = open(kPrinter);
  ASSERT_TRUE(SetJobW(other, id, 0, nullptr, JOB_CONTROL_CANCEL));
  DWORD n = 0;
  EXPECT_FALSE(WritePrinter(h_, const_cast<char *>("more"), 4, &n));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
  EXPECT_FALSE(EndDocPrinter(h_));
  EXPECT_FALSE(std::filesystem::exists(out_));
  // An aborted job goes nowhere either.
  start();
  ASSERT_TRUE(write("never printed"));
  ASSERT_TRUE(AbortPrinter(h_));
  EXPECT_FALSE(std::filesystem::exists(out_));
  // No half-written temporary file may stay beside the output either.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(out_).parent_path() / "job.prn.tmp"));
  ClosePrinter(other);
}

TEST_F(Jobs, CallsOutOfOrderAreRefused) {
  DWORD n = 0;
  EXPECT_FALSE(WritePrinter(h_, const_cast<char *>("x"), 1, &n));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
  EXPECT_FALSE(EndDocPrinter(h_));
  std::u16string name = u"doc", type = u"EMF";
  DOC_INFO_1W di{name.data(), nullptr, type.data()};
  EXPECT_EQ(StartDocPrinterW(h_, 1, reinterpret_cast<LPBYTE>(&di)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));
  ASSERT_NE(start(), 0u);
  // A second document on a handle with an open job is refused, and the first job can still be
  // ended.
  EXPECT_EQ(start(), 0u);
  ASSERT_TRUE(EndDocPrinter(h_));
}

TEST_F(Jobs, AFailedWriteIsReportedAndTheJobStillEnds) {
  // Only 10 of the 25 bytes fit. The write fails with ERROR_DISK_FULL but reports 10 as written,
  // and those 10 are delivered when the job ends.
  qv::spooler::limit_job_bytes(kPrinter, 10);
  start();
  DWORD n = 0;
  std::string data(25, 'z');
  EXPECT_FALSE(WritePrinter(h_, data.data(), 25, &n));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(n, 10u);
  // -1 lifts the limit again.
  qv::spooler::limit_job_bytes(kPrinter, -1);
  ASSERT_TRUE(EndDocPrinter(h_));
  EXPECT_EQ(read_file(out_), std::string(10, 'z'));
}

TEST_F(Jobs, ADocumentOutputFileTakesThePlaceOfThePort) {
  std::u16string name = u"to file", file = u"C:\\out\\other.prn";
  // The second member is the output file, which overrides the port. The datatype is left null,
  // which is accepted as well.
  DOC_INFO_1W di{name.data(), file.data(), nullptr};
  ASSERT_NE(StartDocPrinterW(h_, 1, reinterpret_cast<LPBYTE>(&di)), 0u);
  ASSERT_TRUE(write("redirected"));
  ASSERT_TRUE(EndDocPrinter(h_));
  EXPECT_EQ(read_file((std::filesystem::path(out_).parent_path() / "other.prn").string()), "redirected");
  EXPECT_FALSE(std::filesystem::exists(out_));
}

TEST_F(Jobs, AJobWhosePortCannotTakeItFailsAtTheEnd) {
  // The port's file is a folder: delivery fails and EndDocPrinter says so.
  std::filesystem::create_directories(out_);
  start();
  ASSERT_TRUE(write("data"));
  // The write before this succeeds because the port is not touched until the job ends.
  EXPECT_FALSE(EndDocPrinter(h_));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

}  // namespace
