// The web update against loopback HTTP and FTP peers: the newer-Driver.ini check by DriverDate, a downloaded
// set whose paths leave its folder, the list of newer components, the work copy of the media overlaid by
// signed packages with their progress, the packages refused (missing, cut short, unsigned, altered, another
// publisher, expired, with osslsigncode's own verdict beside ours), the download run with its page, and the
// signature checks with libcrypto loaded only by the first of them, refusing where it is missing.
#include "engine/web_update.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <tuple>

#include "../../support/peers/ftp_peer.h"
#include "../../support/mapped_libraries.h"
#include "../../support/peers/http_peer.h"
#include "engine/drv_mang.h"
#include "engine/file_utils.h"
#include "engine/newest_driver.h"
#include "engine/setup_mang.h"
#include "media.h"
#include "qv/host_libraries.h"
#include "qv/paths.h"
#include "qv/text.h"
#include "qv/ui_test.h"
#include "qvtest.h"
#include "qvtest_driver.h"
#include "read_file.h"
#include "wintrust.h"
#include "winspool.h"

namespace {

namespace fs = std::filesystem;

std::string Host(const std::u16string &win) { return *qv::host_path(win); }

void Write(const std::string &host, const std::string &text) {
  fs::create_directories(fs::path(host).parent_path());
  std::ofstream(host, std::ios::binary) << text;
}

// A Driver.ini with one driver component for every system, its description file beside its INF.
std::string DriverIni(const std::string &date, const std::string &comp_date, const std::string &comp_url,
                      const std::string &inf_path = "Drivers\\VS64",
                      const std::string &set_url = "http://127.0.0.1:1/none", const std::string &codes = "0409",
                      const std::string &comp_ver = "1.0") {
  return "[Common]\r\nPrinterName=QV Page Printer\r\nURL=" + set_url + "\r\nDriverDate=" + date +
         "\r\nComponentNum=1\r\nCompDefault=1\r\nDriverCodes=" + codes +
         "\r\nSearchUSBID=04B8,0005\r\nSearchSNMPID=1.3.6.1.4.1.57013.1.1\r\n[Comp.1]\r\nName=PCL XL driver\r\nType=inf\r\n"
         "DriverName=QV PCL XL\r\nInfPath=" + inf_path + "\r\nSrcDir=Drivers\\VS64\r\nUninstInfo=QVPCLXL.unf\r\n"
         "CompDate=" + comp_date + "\r\nCompVer=" + comp_ver + "\r\nCompURL=" + comp_url + "\r\n";
}

// The driver's description file with its date (month/day/year) and version.
std::string Unf(const std::string &date, const std::string &version) {
  return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nDriverVer=" + date + "," + version +
         "\r\n[DriverInfo]\r\nDriverName=QV PCL XL\r\nDriverCode=0409\r\n";
}
// The media's copy of the driver.
constexpr const char *kMediaDriverDate = "11/20/2026", *kMediaDriverVersion = "1.0.0";

// The packages: their content is a newer INF and a file the media lack. The run's process makes them once, in
// a new folder outside the tests' roots (each test gets a fresh one), and names it in the environment; a death
// test's child runs the suite's set-up again and takes that folder instead of making its own, which it could
// not remove (it leaves by std::exit). Folders named by the pid and left by children made a later process
// that got the same pid fail: the signing tool does not overwrite a package.
constexpr const char *kPackagesVariable = "QV_TEST_WEB_UPDATE_PACKAGES";

struct Packages {
  std::string dir;
  std::string base;  // the folder this process made and removes; empty in a child
  bool made = false;
  Packages() {
    if (const char *inherited = std::getenv(kPackagesVariable)) {
      dir = inherited;
      made = fs::exists(dir + "/publisher.cab");
      // A child's gtest output is not shown; its stderr is.
      if (!made) std::fprintf(stderr, "the packages folder %s has no publisher.cab\n", dir.c_str());
      return;
    }
    std::string folder = (fs::temp_directory_path() / "qv-packages-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
      ADD_FAILURE() << "no folder for the packages: " << std::strerror(errno);
      return;
    }
    base = folder;
    dir = base + "/packages";
    const std::string content = base + "/content";
    Write(content + "/Drivers/VS64/QVPCLXL.inf", "newer inf\n");
    Write(content + "/Drivers/VS64/QVNEW.DLL", "new library\n");
    Write(content + "/Drivers/VS64/QVPCLXL.unf", Unf("12/01/2026", "1.1.0"));
    // Packages of the same publisher whose driver is not newer than the media's, and one newer by its version
    // alone; each brings the same library as the newer one.
    std::string others;
    for (const auto &[name, date, version] : {std::tuple{"older", "10/01/2026", "1.2.0"},
                                              std::tuple{"same", kMediaDriverDate, kMediaDriverVersion},
                                              std::tuple{"laterversion", kMediaDriverDate, "1.0.1"}}) {
      const std::string folder = base + "/" + name;
      Write(folder + "/Drivers/VS64/QVNEW.DLL", "new library\n");
      Write(folder + "/Drivers/VS64/QVPCLXL.unf", Unf(date, version));
      others += std::string(" ") + name + "=" + folder;
    }
    const std::string script = (qvtest::source_dir() / "tests/setup/engine/make_packages.sh").string();
    std::string out;
    made = qvtest::run("sh " + script + " " + dir + " " + content + others, &out) == 0;
    EXPECT_TRUE(made) << out;
    if (made) setenv(kPackagesVariable, dir.c_str(), 1);
  }
  ~Packages() {
    if (base.empty()) return;
    unsetenv(kPackagesVariable);
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  bool OsslsigncodeAccepts(const std::string &name) const {
    std::string out;
    qvtest::run("osslsigncode verify -CAfile " + dir + "/root.pem " + dir + "/" + name + " 2>&1", &out);
    return out.find("Signature verification: ok") != std::string::npos;
  }
};

class WebUpdate : public testing::Test {
 protected:
  static void SetUpTestSuite() { packages_ = new Packages; }
  static void TearDownTestSuite() {
    delete packages_;
    packages_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(packages_ && packages_->made) << "the packages could not be made";
    SetupMang &setup = TheSetupMang();
    setup.driver_dir = u"C:\\media\\Driver";
    setup.latest_driver_dir = u"C:\\work\\LatestDriver";
    setup.latest_tool_dir = u"C:\\work\\LatestTool";
    SetupMang::SetProgramLocation(u"C:\\media", u"Setup.exe");
    fs::create_directories(Host(u"C:\\work\\LatestDriver"));
    fs::create_directories(Host(u"C:\\work\\LatestTool"));
    Write(Host(u"C:\\media\\Driver\\Drivers\\VS64\\QVPCLXL.inf"), "media inf\n");
    Write(Host(u"C:\\media\\Driver\\Drivers\\VS64\\QVPCLXL.unf"), Unf(kMediaDriverDate, kMediaDriverVersion));
    Write(Host(u"C:\\media\\Driver\\Drivers\\VS64\\QVMEDIA.DAT"), "media only\n");
    Write(Host(u"C:\\media\\Driver\\Drivers\\X86\\QVPCLXL.unf"), "x86 unf\n");
    // The machine trusts the test authority; the media name their publisher.
    fs::create_directories(Host(u"C:\\Windows\\System32\\CertStore\\Root"));
    fs::copy_file(packages_->dir + "/Root.cer", Host(u"C:\\Windows\\System32\\CertStore\\Root\\test.cer"),
                  fs::copy_options::overwrite_existing);
    fs::copy_file(packages_->dir + "/Publisher.cer", Host(u"C:\\media\\Driver\\Publisher.cer"),
                  fs::copy_options::overwrite_existing);
    DrvMang &m = TheDrvMang();
    m.downloaded_current = 0;
    ResetComponentSet(m.media_set);
    ResetComponentSet(m.downloaded_set);
    progress_.clear();
  }
  void TearDown() override {
    qv::ui_test::reset();
    TheDrvMang().downloaded_current = 0;
    fs::remove_all(Host(u"C:\\work"));
    fs::remove_all(Host(u"C:\\media"));
  }
  // The media's Driver.ini and the one the site offers, loaded as the check and the user's "yes" would.
  void MediaAndSite(const peers::HttpPeer &http, const std::string &site_ini) {
    Write(Host(u"C:\\media\\Driver\\Driver.ini"),
          DriverIni("20261120-3", "20261120-1", "http://127.0.0.1:1/old.cab", "Drivers\\VS64",
                    qv::to_utf8(http.url("/files/Driver.ini"))));
    Write(served_ + "/Driver.ini", site_ini);
    ASSERT_EQ(LoadDriverIniSet(TheDrvMang().media_set, u"C:\\media\\Driver\\Driver.ini", 0x0409), 1);
    int not_obtained = -1;
    ASSERT_EQ(GetNewestDriverInfo(&TheDrvMang().media_set, u"C:\\work\\LatestDriver", &not_obtained, 1), 1);
    ASSERT_EQ(not_obtained, 0);
    ASSERT_EQ(TheDrvMang().LoadComponentSets(), 1);
  }
  // The driver as installed for this system, its description file in the driver's folder.
  void InstallDriver(const std::string &description) {
    WCHAR dir[MAX_PATH] = {};
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed));
    installed_unf_ = Host(std::u16string(dir) + u"\\3\\QVPCLXL.unf");
    Write(installed_unf_, description);
    for (const char16_t *file : {u"QVPCLXLG.DLL", u"QVPCLXLC.DLL", u"QVPCLXL.VMD"})
      Write(Host(std::u16string(u"C:\\drv\\") + file), "driver file");
    ASSERT_EQ(qvtest::add_printer_driver(u"QV PCL XL", u"C:\\drv\\QVPCLXLG.DLL", u"C:\\drv\\QVPCLXL.VMD",
                                         u"C:\\drv\\QVPCLXLC.DLL", {}, APD_COPY_NEW_FILES),
              0u);
  }
  void RemoveDriver() {
    EXPECT_TRUE(DeletePrinterDriverExW(nullptr, nullptr, const_cast<LPWSTR>(u"QV PCL XL"), 0, 0));
    fs::remove(installed_unf_);
  }
  std::string installed_unf_;
  static int Record(void *context, unsigned percent) {
    auto *self = static_cast<WebUpdate *>(context);
    std::lock_guard lock(self->lock_);
    self->progress_.push_back(percent);
    return 0;
  }
  static Packages *packages_;
  // The site serves the packages and the newer Driver.ini from one folder.
  std::string served_ = packages_ ? packages_->dir : std::string();
  std::mutex lock_;
  std::vector<unsigned> progress_;
};
Packages *WebUpdate::packages_ = nullptr;

TEST_F(WebUpdate, NewerDriverIniByItsDate) {
  peers::HttpPeer http(false, served_);
  struct Case {
    std::string media_date, site_date;
    int newer;
  } cases[] = {
      {"10-3", "10-12", 1}, {"10-99", "11", 1}, {"10-12", "10-12", 0}, {"11", "10-99", 0}, {"9", "10", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.media_date + " / " + c.site_date);
    Write(served_ + "/Driver.ini", DriverIni(c.site_date, "1", "http://x/p.cab"));
    Write(Host(u"C:\\media\\Driver\\Driver.ini"),
          DriverIni(c.media_date, "1", "http://x/p.cab", "Drivers\\VS64",
                    qv::to_utf8(http.url("/files/Driver.ini"))));
    ComponentSet media;
    ASSERT_EQ(LoadDriverIniSet(media, u"C:\\media\\Driver\\Driver.ini", 0x0409), 1);
    int not_obtained = -1;
    EXPECT_EQ(GetNewestDriverInfo(&media, u"C:\\work\\LatestDriver", &not_obtained, 1), c.newer);
    EXPECT_EQ(not_obtained, 0);
    EXPECT_TRUE(fs::exists(Host(u"C:\\work\\LatestDriver\\Driver.ini")));
  }
  // Addresses that give nothing, and a file whose paths leave the folder it came to.
  struct Refused {
    const char *name;
    std::string url;
    std::string served;
  } refused[] = {
      {"https", qv::to_utf8(http.url("/files/Driver.ini", true)), DriverIni("99", "1", "http://x/p.cab")},
      {"file", "file:///etc/hostname", DriverIni("99", "1", "http://x/p.cab")},
      {"404", qv::to_utf8(http.url("/missing")), DriverIni("99", "1", "http://x/p.cab")},
      {"cut short", qv::to_utf8(http.url("/short")), DriverIni("99", "1", "http://x/p.cab")},
      {"outside", qv::to_utf8(http.url("/files/Driver.ini")), DriverIni("99", "1", "http://x/p.cab", "..\\..\\Windows\\x.inf")},
  };
  for (const auto &r : refused) {
    SCOPED_TRACE(r.name);
    Write(served_ + "/Driver.ini", r.served);
    ComponentSet media;
    Write(Host(u"C:\\media\\Driver\\Driver.ini"),
          DriverIni("1", "1", "http://x/p.cab", "Drivers\\VS64", r.url));
    ASSERT_EQ(LoadDriverIniSet(media, u"C:\\media\\Driver\\Driver.ini", 0x0409), 1);
    int not_obtained = -1;
    EXPECT_EQ(GetNewestDriverInfo(&media, u"C:\\work\\LatestDriver", &not_obtained, 1), 0);
    EXPECT_EQ(not_obtained, 1);
  }
  int flag = 0;
  EXPECT_EQ(GetNewestDriverInfo(nullptr, u"C:\\work\\LatestDriver", &flag, 1), 0);
  EXPECT_EQ(flag, 0) << "no set: the flag is not touched";
}

TEST_F(WebUpdate, LatestDriverHoldsTheMediaOverlaidByThePackage) {
  peers::HttpPeer http(false, packages_->dir);
  peers::FtpPeer ftp(packages_->dir);
  struct Case {
    const char *name;
    std::u16string url;
    bool reports_progress;
  } cases[] = {
      {"http", http.url("/files/publisher.cab"), true},
      {"ftp", ftp.url("/publisher.cab"), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MediaAndSite(http, DriverIni("20261201", "20261201-1", qv::to_utf8(c.url)));
    progress_.clear();
    int error_shown = -1, count = -2;
    EXPECT_EQ(DownloadNewestDriver(TheSetupMang(), TheDrvMang(), nullptr, Record, this, &error_shown, &count), 1);
    EXPECT_EQ(count, 1) << "one URL for every system";
    EXPECT_EQ(error_shown, 0);
    EXPECT_EQ(qvtest::read_file(Host(u"C:\\work\\LatestDriver\\Drivers\\VS64\\QVPCLXL.inf")), "newer inf\n");
    EXPECT_EQ(qvtest::read_file(Host(u"C:\\work\\LatestDriver\\Drivers\\VS64\\QVNEW.DLL")), "new library\n");
    EXPECT_EQ(qvtest::read_file(Host(u"C:\\work\\LatestDriver\\Drivers\\VS64\\QVPCLXL.unf")), Unf("12/01/2026", "1.1.0"));
    EXPECT_EQ(qvtest::read_file(Host(u"C:\\work\\LatestDriver\\Drivers\\VS64\\QVMEDIA.DAT")), "media only\n") << "the media copy";
    EXPECT_TRUE(fs::is_directory(Host(u"C:\\work\\LatestDriver\\Drivers\\X86"))) << "the media's folder tree";
    if (c.reports_progress) {
      ASSERT_FALSE(progress_.empty());
      EXPECT_EQ(progress_.back(), 100u);
      EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
    } else {
      EXPECT_TRUE(progress_.empty()) << "FTP has no length";
    }
    WCHAR temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    for (const auto &entry : fs::directory_iterator(Host(temp)))
      EXPECT_NE(entry.path().filename().string().rfind("PrnSetup", 0), 0u) << "the scratch folder went";
    fs::remove_all(Host(u"C:\\work\\LatestDriver"));
    fs::create_directories(Host(u"C:\\work\\LatestDriver"));
  }
}

TEST_F(WebUpdate, PackagesRefused) {
  peers::HttpPeer http(false, packages_->dir);
  qv::ui_test::answer_message_box(IDOK);
  struct Case {
    const char *name;
    std::u16string url;
    int ossl_accepts;  // -1: not a package osslsigncode looks at
    bool box;          // the transfer broke off: its text is shown
  } cases[] = {
      {"not found", http.url("/missing"), -1, false},
      {"cut short", http.url("/short"), -1, true},
      {"unsigned", http.url("/files/unsigned.cab"), 0, false},
      {"altered", http.url("/files/tampered.cab"), 0, false},
      {"other publisher", http.url("/files/other.cab"), 1, false},
      {"expired", http.url("/files/expired.cab"), 0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MediaAndSite(http, DriverIni("20261201", "20261201-1", qv::to_utf8(c.url)));
    int error_shown = -1, count = 0;
    const size_t boxes = qv::ui_test::message_boxes().size();
    EXPECT_EQ(DownloadNewestDriver(TheSetupMang(), TheDrvMang(), nullptr, nullptr, nullptr, &error_shown, &count), 0);
    EXPECT_EQ(error_shown, c.box ? 1 : 0);
    EXPECT_EQ(qv::ui_test::message_boxes().size() - boxes, c.box ? 1u : 0u);
    EXPECT_FALSE(fs::exists(Host(u"C:\\work\\LatestDriver\\Drivers\\VS64\\QVNEW.DLL"))) << "nothing unpacked";
    if (c.ossl_accepts >= 0) {
      const std::string file = qv::to_utf8(c.url.substr(c.url.rfind(u'/') + 1));
      EXPECT_EQ(packages_->OsslsigncodeAccepts(file), c.ossl_accepts == 1);
    }
  }
  EXPECT_TRUE(packages_->OsslsigncodeAccepts("publisher.cab"));
}

TEST_F(WebUpdate, NewerComponentsListed) {
  peers::HttpPeer site(false, served_);
  // The media's entry: CompDate 20261120-1, CompVer 1.0, driver code 0409.
  struct Case {
    const char *name;
    std::string site_comp_date, site_url;
    int listed;
    std::string codes = "0409", comp_ver = "1.0";
  } cases[] = {
      {"newer", "20261120-2", "http://127.0.0.1:1/new.cab", 1},
      {"same date", "20261120-1", "http://127.0.0.1:1/new.cab", 0},
      {"same date, later version", "20261120-1", "http://127.0.0.1:1/new.cab", 1, "0409", "1.0.1"},
      {"same date, earlier version", "20261120-1", "http://127.0.0.1:1/new.cab", 0, "0409", "0.9"},
      {"older", "20261119", "http://127.0.0.1:1/new.cab", 0},
      // Another driver code is no reason of its own: the manifest could bring back any older package so.
      {"another code, older", "20261119", "http://127.0.0.1:1/new.cab", 0, "0411"},
      {"another code, newer", "20261121", "http://127.0.0.1:1/new.cab", 1, "0411"},
      {"no URL", "20261201", "", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MediaAndSite(site, DriverIni("20261201", c.site_comp_date, c.site_url, "Drivers\\VS64", "http://127.0.0.1:1/none",
                                 c.codes, c.comp_ver));
    UpdateListEntry *list = nullptr;
    const int listed = CheckNewerComponent(&list, TheSetupMang(), TheDrvMang(), nullptr);
    EXPECT_EQ(listed, c.listed);
    if (c.listed && listed > 0) {
      EXPECT_EQ(qv::to_utf8(list[0].url), c.site_url);
    }
    FreeUpdateList(list, 11);
    int count = -1;
    if (!c.listed) {
      EXPECT_EQ(DownloadNewestDriver(TheSetupMang(), TheDrvMang(), nullptr, nullptr, nullptr, nullptr, &count), 1)
          << "nothing newer succeeds";
      EXPECT_EQ(count, 0);
    }
  }
}

// The package's own description, which its signature covers, decides: a package is taken only when its driver
// is newer, by date and then version, than both the media's copy and the driver installed for that system,
// whatever the downloaded manifest claims (here it always claims a newer one).
TEST_F(WebUpdate, OnlyANewerPackageIsTaken) {
  peers::HttpPeer http(false, packages_->dir);
  struct Case {
    const char *name;
    const char *package;
    const char *installed;  // the installed driver's description date, or none
    int taken;
  } cases[] = {
      {"newer", "publisher", nullptr, 1},
      {"older than the media", "older", nullptr, 0},
      {"as new as the media", "same", nullptr, 0},
      {"the media's date, a later version", "laterversion", nullptr, 1},
      {"newer than the media, older than the installed driver", "publisher", "12/15/2026", 0},
      {"newer than both", "publisher", "11/30/2026", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.installed) InstallDriver(Unf(c.installed, "1.0.0"));
    MediaAndSite(http, DriverIni("20261201", "20261201-1", qv::to_utf8(http.url("/files/" + std::string(c.package) + ".cab"))));
    int error_shown = -1, count = -2;
    EXPECT_EQ(DownloadNewestDriver(TheSetupMang(), TheDrvMang(), nullptr, nullptr, nullptr, &error_shown, &count), 1);
    EXPECT_EQ(count, c.taken);
    EXPECT_EQ(error_shown, 0);
    const std::string unf = qvtest::read_file(Host(u"C:\\work\\LatestDriver\\Drivers\\VS64\\QVPCLXL.unf"));
    EXPECT_EQ(fs::exists(Host(u"C:\\work\\LatestDriver\\Drivers\\VS64\\QVNEW.DLL")), c.taken == 1);
    if (!c.taken) {
      EXPECT_EQ(unf, Unf(kMediaDriverDate, kMediaDriverVersion)) << "the media's driver stays";
    }
    if (c.installed) RemoveDriver();
    fs::remove_all(Host(u"C:\\work\\LatestDriver"));
    fs::create_directories(Host(u"C:\\work\\LatestDriver"));
  }
}

TEST(DriverVersions, DateThenVersionNumbers) {
  struct Case {
    LONG date_a;
    const char *version_a;
    LONG date_b;
    const char *version_b;
    int order;
  } cases[] = {
      {20261120, "1.0.0", 20261119, "9.9", 1},  {20261120, "1.0", 20261120, "1.0.0", 0},
      {20261120, "3.1.10", 20261120, "3.1.9", 1}, {20261120, "-", 20261120, "0.0.1", -1},
      {20261120, "2", 20261120, "10", -1},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(CompareDriverVersion(c.date_a, c.version_a, c.date_b, c.version_b), c.order) << c.version_a;
    EXPECT_EQ(CompareDriverVersion(c.date_b, c.version_b, c.date_a, c.version_a), -c.order) << c.version_b;
  }
}

TEST(PackageNames, HashOfFolderAndTick) {
  const std::u16string a = MakeDownloadName(u"C:\\Windows\\Temp\\PrnSetup0001\\");
  EXPECT_EQ(a.size(), 8u);
  EXPECT_EQ(a.find_first_not_of(u"0123456789abcdef"), std::u16string::npos);
}

// The download page stand-in: runs a modal loop until the worker's -1, recording the positions it took.
class RecordingPage : public DownloadPage {
 public:
  INT_PTR RunModal() override {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return done_; });
    return 1;
  }
  void SetDownloadProgress(unsigned value) override {
    std::lock_guard lock(mutex_);
    if (done_) return;
    if (value == 0xFFFFFFFFu) {
      done_ = true;
      ended_.notify_all();
    } else {
      values.push_back(value);
    }
  }
  static inline std::vector<unsigned> values;
  static inline int made = 0;

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
};

int g_restarts = 0;

TEST_F(WebUpdate, DownloadRunTellsAndRestartsWhenNothingCame) {
  SetNewestDriverHost({[]() -> std::unique_ptr<DownloadPage> {
                         ++RecordingPage::made;
                         return std::make_unique<RecordingPage>();
                       },
                       [] { ++g_restarts; }});
  peers::HttpPeer http(false, packages_->dir);
  qv::ui_test::answer_message_box(IDOK);
  struct Case {
    const char *name;
    std::string comp_date;
    std::u16string url;
    int result;
    const char16_t *box;  // null: none
  } cases[] = {
      {"newer component downloaded", "20261201-1", http.url("/files/publisher.cab"), 1, nullptr},
      {"nothing newer", "20261120-1", http.url("/files/publisher.cab"), 0, u"(Newer Driver NOT found.)"},
      {"refused package", "20261201-1", http.url("/files/other.cab"), 0, u"(Newer Driver NOT found.)"},
      {"an older package", "20261201-1", http.url("/files/older.cab"), 0, u"(Newer Driver NOT found.)"},
      {"transfer error already shown", "20261201-1", http.url("/short"), 0, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MediaAndSite(http, DriverIni("20261201", c.comp_date, qv::to_utf8(c.url)));
    g_restarts = 0;
    RecordingPage::values.clear();
    qv::ui_test::reset();
    qv::ui_test::answer_message_box(IDOK);
    EXPECT_EQ(CheckNewestDriver(TheDrvMang(), nullptr), c.result);
    auto boxes = qv::ui_test::message_boxes();
    if (c.box) {
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes.back().text, c.box);
      EXPECT_EQ(g_restarts, 1);
    } else {
      EXPECT_EQ(g_restarts, 0);
      EXPECT_LE(boxes.size(), 1u) << "at most the transfer's own text";
    }
    if (c.result) {
      EXPECT_EQ(RecordingPage::values.back(), 100u);
    }
  }
  SetNewestDriverHost({});
}

TEST(CodeSignature, CabinetFormsAndStores) {
  // A file that is no cabinet, and a missing one.
  mediatest::WriteFile(u"C:\\plain.txt", "not a cabinet");
  WINTRUST_FILE_INFO file{sizeof(WINTRUST_FILE_INFO), u"C:\\plain.txt", nullptr, nullptr};
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, &data), TRUST_E_SUBJECT_FORM_UNKNOWN);
  file.pcwszFilePath = u"C:\\missing.cab";
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, &data), CRYPT_E_FILE_ERROR);
  GUID other{};
  EXPECT_EQ(WinVerifyTrust(nullptr, &other, &data), TRUST_E_ACTION_UNKNOWN);
  const BYTE junk[] = {1, 2, 3};
  EXPECT_FALSE(CertAddEncodedCertificateToSystemStoreW(u"Root", junk, sizeof junk));
  EXPECT_FALSE(CertAddEncodedCertificateToSystemStoreW(u"..\\x", junk, sizeof junk));
}

struct CryptoCase {
  const char *name;
  const char *soname;  // null: the usual library
  LONG signed_verdict;
  DWORD add_error;  // CertAddEncodedCertificateToSystemStoreW's, 0 when it adds
};

LONG Verify(const char16_t *path) {
  WINTRUST_FILE_INFO file{sizeof(WINTRUST_FILE_INFO), path, nullptr, nullptr};
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  return WinVerifyTrust(nullptr, &action, &data);
}

std::string Hex(LONG value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(static_cast<ULONG>(value)));
  return text;
}

// Runs in a process of its own (the library is looked for once per process): the step that went wrong and
// what it saw, or nothing when every step went as expected.
std::string CheckWithLibrary(const CryptoCase &c, const std::string &packages) {
  if (qvtest::library_mapped("libcrypto")) return "libcrypto was loaded at start, before any signature call";
  if (c.soname && !qv::platform::replace_host_library("crypto", c.soname))
    return std::string("libcrypto could not be replaced by ") + c.soname;
  Write(Host(u"C:\\work\\publisher.cab"), qvtest::read_file(packages + "/publisher.cab"));
  Write(Host(u"C:\\work\\unsigned.cab"), qvtest::read_file(packages + "/unsigned.cab"));
  // Needs no library.
  if (LONG v = Verify(u"C:\\work\\unsigned.cab"); v != TRUST_E_NOSIGNATURE)
    return "the unsigned cabinet checked " + Hex(v) + ", not TRUST_E_NOSIGNATURE";
  // The publisher becomes trusted, then its package checks.
  const std::string cert = qvtest::read_file(packages + "/Publisher.cer");
  SetLastError(0);
  BOOL added = CertAddEncodedCertificateToSystemStoreW(
      u"TrustedPublisher", reinterpret_cast<const BYTE *>(cert.data()), static_cast<DWORD>(cert.size()));
  DWORD add_error = added ? 0 : GetLastError();
  if (added != (c.add_error == 0) || add_error != c.add_error)
    return "adding the publisher's certificate (" + std::to_string(cert.size()) + " bytes) gave " +
           std::to_string(added) + ", error " + std::to_string(add_error) + "; wanted error " +
           std::to_string(c.add_error);
  if (LONG v = Verify(u"C:\\work\\publisher.cab"); v != c.signed_verdict)
    return "the signed cabinet checked " + Hex(v) + ", wanted " + Hex(c.signed_verdict);
  return {};
}

// The death test's child: says on stderr, which its parent shows, which step failed.
[[noreturn]] void ExitNamingTheFailedStep(const std::string &failed_step) {
  if (!failed_step.empty()) std::fprintf(stderr, "step failed: %s\n", failed_step.c_str());
  std::exit(failed_step.empty() ? 0 : 2);
}

TEST_F(WebUpdate, SignaturesCheckedWithCryptoLoadedAtFirstUse) {
  const CryptoCase cases[] = {
      {"usual library", nullptr, 0, 0},
      {"missing library", "libqv-absent-crypto.so.3", TRUST_E_PROVIDER_UNKNOWN, ERROR_MOD_NOT_FOUND},
      {"library without the calls", "libm.so.6", TRUST_E_PROVIDER_UNKNOWN, ERROR_PROC_NOT_FOUND},
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The child runs the suite's set-up again, in this test's root: gtest forwards no test events to it, so
    // the listener gives it no root of its own.
    EXPECT_EXIT(ExitNamingTheFailedStep(CheckWithLibrary(c, packages_->dir)), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
