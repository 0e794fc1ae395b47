// The UI driver's job id and date in real jobs: the whole demo driver (graphics entry, render core, settings and
// device-data libraries) prints into a file, and the PJL header carries the id the UI driver made. The outside
// notification library is optional: with a recording stand-in it hears the job's id, without it the job is the
// same.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>

#include "pclxl_decode.h"
#include "qv/platform.h"
#include "qv/text.h"
#include "ui_fixture.h"
#include "read_file.h"

namespace fs = std::filesystem;

namespace {

// The text between `start` and the next double quote, or "<none>".
std::string Quoted(const std::string &job, const std::string &start) {
  size_t at = job.find(start);
  if (at == std::string::npos) return "<none>";
  at += start.size();
  return job.substr(at, job.find('"', at) - at);
}

// The job without the lines that differ from job to job by design (the job id).
std::string WithoutJobId(std::string job) {
  size_t at = job.find("@PJL SET JOBID=");
  if (at != std::string::npos) job.erase(at, job.find('\n', at) + 1 - at);
  return job;
}

bool UpperHex(const std::string &s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(c) || (c >= 'A' && c <= 'F'); });
}

class DemoJobId : public UiDriverTest {
 protected:
  void SetUp() override {
    UiDriverTest::SetUp();
    InstallDemoDriver();
    fs::create_directories(qvtest::root() / "drive_c" / "jobs");
  }
  // Prints a page of text into C:\jobs\<file>; the job's bytes.
  std::string Print(const std::string &file) {
    HDC dc = CreateDCW(nullptr, name(), nullptr, nullptr);
    EXPECT_NE(dc, nullptr);
    if (!dc) return {};
    std::u16string output = u"C:\\jobs\\" + qv::to_utf16(file);
    DOCINFOW doc{sizeof doc, u"job id", output.c_str(), nullptr, 0};
    EXPECT_GT(StartDocW(dc, &doc), 0);
    EXPECT_GT(StartPage(dc), 0);
    EXPECT_TRUE(TextOutW(dc, 300, 300, u"Job id", 6));
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    return qvtest::read_file(qvtest::root() / "drive_c" / "jobs" / file);
  }
  fs::path DriverFolder() const { return qvtest::root() / "drive_c/Windows/System32/spool/drivers/x64/3"; }
  // A job that decodes whole as PJL and PCL XL with one page.
  static testing::AssertionResult Decodes(const std::string &job) {
    auto decoded = qv::pclxl::decode_job(std::span(reinterpret_cast<const uint8_t *>(job.data()), job.size()));
    if (!decoded) return testing::AssertionFailure() << "at " << decoded.error.offset << ": " << decoded.error.message;
    int pages = 0;
    for (const auto &op : decoded.job->operations) pages += std::string(op.name()) == "EndPage";
    if (pages != 1) return testing::AssertionFailure() << pages << " pages";
    return testing::AssertionSuccess();
  }
};

TEST_F(DemoJobId, TheHeaderCarriesTheIdTheUiDriverMade) {
  // With netapi32 loaded in the process the adapter part is the fallback's.
  HMODULE netapi = LoadLibraryW(u"netapi32.dll");
  SYSTEMTIME before{};
  GetSystemTime(&before);
  std::string job = Print("first.prn");
  FreeLibrary(netapi);
  ASSERT_TRUE(Decodes(job));
  std::string id = Quoted(job, "@PJL SET JOBID=\"");
  ASSERT_EQ(id.size(), 26u) << id;
  EXPECT_EQ(id.substr(0, 6), "ACDE48");
  EXPECT_TRUE(UpperHex(id)) << id;
  char day[16];
  std::snprintf(day, sizeof day, "%02X%02X", before.wMonth, before.wDay);
  EXPECT_EQ(id.substr(12, 4), day);  // the time stamp: UTC month and day first
  // A second job has an id of its own.
  std::string second = Quoted(Print("second.prn"), "@PJL SET JOBID=\"");
  EXPECT_EQ(second.size(), 26u);
  EXPECT_NE(second, id);
}

TEST_F(DemoJobId, TheNotificationLibraryIsOptional) {
  ASSERT_FALSE(fs::exists(DriverFolder() / "QVPDRJ1N.DLL"));
  std::string without = Print("without.prn");
  ASSERT_TRUE(Decodes(without));
  EXPECT_FALSE(fs::exists(qvtest::root() / "notify.log"));

  fs::copy_file(QV_NOTIFY_STAND_IN, DriverFolder() / "QVPDRJ1N.DLL");
  std::string with = Print("with.prn");
  ASSERT_TRUE(Decodes(with));
  std::string id = Quoted(with, "@PJL SET JOBID=\"");
  EXPECT_EQ(qvtest::read_file(qvtest::root() / "notify.log"), id + " " + qv::to_utf8(name_) + "\n");
  // The notification changes nothing of the job.
  EXPECT_EQ(WithoutJobId(with), WithoutJobId(without));
}

// In a network namespace of its own (root only) the job id begins with the hardware address of the first
// adapter: the test runs again as a child in a namespace with a veth pair at chosen addresses.
TEST_F(DemoJobId, TheIdBeginsWithTheFirstAdaptersAddress) {
  if (const char *child = std::getenv("QV_NETNS_CHILD")) {
    // The address of the adapter the platform numbers first (the lowest interface index), as the parent saw it.
    std::string expected = child;
    expected.erase(std::remove(expected.begin(), expected.end(), ':'), expected.end());
    for (char &c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_EQ(expected.size(), 12u) << child;
    std::string id = Quoted(Print("netns.prn"), "@PJL SET JOBID=\"");
    EXPECT_EQ(id.substr(0, 12), expected) << id;
    return;
  }
  if (geteuid() != 0) GTEST_SKIP() << "needs root to create a network namespace";
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::string command =
      "unshare -n sh -c 'ip link add qvnb0 type veth peer name qvnb1 && ip link set qvnb0 address 02:1a:2b:3c:4d:5e"
      " && ip link set qvnb1 address 02:1a:2b:3c:4d:5f || exit 77;"
      " mac=$(ip -o link show | sed -n \"s/.*link\\/ether \\([0-9a-f:]*\\).*/\\1/p\" | head -n 1);"
      " QV_NETNS_CHILD=$mac exec \"$0\" "
      "--gtest_filter=DemoJobId.TheIdBeginsWithTheFirstAdaptersAddress' '" + std::string(self) + "' 2>&1";
  std::string output;
  int rc = qvtest::run(command, &output);
  if (rc == 77 || output.find("Operation not permitted") != std::string::npos)
    GTEST_SKIP() << "no network namespace or veth pair here: " << output;
  EXPECT_EQ(rc, 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// A new demo printer's DC made without a DEVMODE prints on the locale's paper: the printer's defaults come from the
// UI driver's reset of the model's block.
class DemoLocaleJob : public DemoJobId, public testing::WithParamInterface<std::pair<LCID, double>> {
 protected:
  void SetUp() override {
    qv::platform::Settings settings = qv::platform::settings();
    settings.locale = GetParam().first;
    qv::platform::save_settings(settings);
    qv::platform::reset();
    DemoJobId::SetUp();
  }
};

TEST_P(DemoLocaleJob, ADcWithoutADevModePrintsOnTheLocalesPaper) {
  std::string bytes = Print("locale.prn");
  auto decoded = qv::pclxl::decode_job(std::span(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
  ASSERT_TRUE(decoded) << decoded.error.message;
  auto begin = decoded.job->all(0x43);  // BeginPage
  ASSERT_EQ(begin.size(), 1u);
  const qv::pclxl::Attribute *size = nullptr;
  for (const auto &a : begin[0]->attributes)
    if (qv::pclxl::attribute_name(a.id) == std::string("MediaSize")) size = &a;
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->value.number(), GetParam().second);
}

// eLetterPaper 0 for a US locale, eA4Paper 2 for a German one.
INSTANTIATE_TEST_SUITE_P(Locales, DemoLocaleJob,
                         testing::Values(std::make_pair(LCID(0x0409), 0.0), std::make_pair(LCID(0x0407), 2.0)));

}  // namespace
