// The settings library's session layer: the binding shared by threads, sessions against the simulator, the
// cache, logins and the stored control information at a print start.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "auth_store.h"
#include "linkapi_session.h"
#include "qv/paths.h"
#include "qvtest.h"
#include "session_open.h"
#include "sim_device.h"
#include "../settings/test_printers.h"

using namespace qv::devlink;
using ::testing::HasSubstr;
using ::testing::Not;

// Loads fake client libraries to count how often the binding attaches and detaches, then opens
// sessions against a simulated device whose answers come from a JSON scenario. Results are read
// from the return values, the session's fields and the device's own log, which shows what was
// really asked. Sessions hold a reference on the bound library, so a test has to close what it
// opened before the fixture's final count. The last test also plants registry values for a printer
// and looks at what an open leaves of them.
extern "C" void *LAPICom_Create();
extern "C" BOOL LAPICom_Delete(void *);
extern "C" void *LAPI_StartupAndGetAuth(HANDLE, const char *);
extern "C" void LAPI_Cleanup(void *);
extern "C" SHORT LAPI_GetAuthType(void *);

namespace {


// A file that does not exist gives an empty string, so a comparison with the expected log text
// then fails instead of stopping the test.
std::string ReadText(const std::filesystem::path &p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The search moves on by one character after a hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(LinkApiBinding, SixteenThreadsLoadOnceAndTheLastFrees) {
  const std::filesystem::path log = qvtest::root() / "attach.log";
  // This has to be set before the first bind, since the fake library writes its "attach" line
  // while it is being loaded.
  setenv("QV_FAKE_LINKAPI_LOG", log.c_str(), 1);
  SetLinkApiLibraryPath(qv::windows_path((std::filesystem::path(QV_FAKE_LINKAPI_DIR) / "slow" / "QVPDRJ1O.DLL").string()));
  std::vector<std::thread> threads;
  std::vector<HMODULE> got(16);
  // The vector has its full size beforehand and a thread writes only its own element, so no lock
  // is needed. The index is captured by value because the loop goes on changing it.
  for (int i = 0; i < 16; ++i) threads.emplace_back([&got, i] { got[i] = LinkApiBind(); });
  for (auto &t : threads) t.join();
  for (HMODULE m : got) EXPECT_EQ(m, got[0]);
  // Sixteen null handles would also be equal to each other, so the loop above proves nothing
  // without this check.
  ASSERT_NE(got[0], nullptr);
  EXPECT_EQ(LinkApiReferenceCount(), 16);
  EXPECT_EQ(ReadText(log), "attach\n");
  // Sixteen binds took sixteen references; after fifteen releases one is left and the library must
  // still be loaded. The next release brings the count to 0 and writes the "detach" line.
  for (int i = 0; i < 15; ++i) LinkApiRelease();
  EXPECT_EQ(ReadText(log), "attach\n");
  LinkApiRelease();
  EXPECT_EQ(LinkApiReferenceCount(), 0);
  EXPECT_EQ(ReadText(log), "attach\ndetach\n");
  LinkApiRelease();  // one too many is ignored
  EXPECT_EQ(LinkApiReferenceCount(), 0);
}

TEST(LinkApiBinding, AMissingEntryPointBindsNothing) {
  // Binding is all or nothing: a library that loads but lacks an entry point gives no handle and
  // no session, and leaves the count at 0, so a failed bind needs no release.
  SetLinkApiLibraryPath(qv::windows_path((std::filesystem::path(QV_FAKE_LINKAPI_DIR) / "partial" / "QVPDRJ1O.DLL").string()));
  EXPECT_EQ(LinkApiBind(), nullptr);
  EXPECT_EQ(LinkApiSessionCreate(), nullptr);
  EXPECT_EQ(LinkApiReferenceCount(), 0);
  SetLinkApiLibraryPath(u"C:\\nowhere\\QVPDRJ1O.DLL");
  EXPECT_EQ(LinkApiBind(), nullptr);
}

// Gives a test one simulated device and the path of the client library that talks to it. The
// device starts only when the test calls Start, because the scenario differs from test to test.
class LinkApiSessions : public ::testing::Test {
 protected:
  // An ASSERT in here returns only from this helper. Callers therefore wrap the call in
  // ASSERT_NO_FATAL_FAILURE, or they would run on without a device.
  void Start(const std::string &scenario) {
    ASSERT_TRUE(simdev::StartTrustedDevice(device_, scenario));
    SetLinkApiLibraryPath(u"C:\\lapi\\QVPDRJ1O.DLL");
  }
  // A session left open in a test body shows up here as a count above 0.
  void TearDown() override { EXPECT_EQ(LinkApiReferenceCount(), 0); }
  simdev::Device device_;
};

TEST_F(LinkApiSessions, CachedSecondOpenAsksNothing) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"capability": {"auth_type": "Server", "account_mode": "AccountPassword"}})"));
  auto *cache = static_cast<LinkApiCache *>(LAPICom_Create());
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->size, 804u);
  // This open finds the cache empty, asks the device for its configuration and capability, and
  // fills the cache with the answers.
  LinkApiSession *first = OpenSession(nullptr, "127.0.0.1", cache, kUpdateModeNone);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(LAPI_GetAuthType(first), 2);
  EXPECT_EQ(LinkApiGetAccountMode(first), 2);
  LAPI_Cleanup(first);
  // Taken after the first session is cleaned up, so whatever its closing adds to the log is
  // already in. The comparison further down then covers the second session alone, from open to
  // cleanup.
  const std::string before = device_.LogText();
  LinkApiSession *second = OpenSession(nullptr, "127.0.0.1", cache, kUpdateModeNone);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->access, nullptr);  // nothing needed a connection
  // With no request made, the port can only come from the cache.
  EXPECT_EQ(second->port, device_.accessPort());
  EXPECT_EQ(LAPI_GetAuthType(second), 2);
  LAPI_Cleanup(second);
  EXPECT_EQ(device_.LogText(), before);
  EXPECT_EQ(Count(before, R"("op": "configuration")"), 1u);
  EXPECT_EQ(Count(before, R"("op": "capability")"), 1u);
  // The cache belongs to the caller and outlives both sessions, so it is deleted last.
  EXPECT_TRUE(LAPICom_Delete(cache));
  EXPECT_FALSE(LAPICom_Delete(nullptr));
}

TEST_F(LinkApiSessions, RefusedOrFailedConfigurationOpensNothing) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"configuration": {"refusal": 1, "flag": 7, "port": 4242}})"));
  LinkApiSession *s = LinkApiSessionCreate();
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(LinkApiCheckConfiguration(s, "127.0.0.1"));
  EXPECT_EQ(s->port, 4242);  // taken even when refused
  EXPECT_EQ(s->flag, 7);
  // The failed request puts the port back to 50001 and the flag to 0, so 4242 and 7 from the
  // earlier answer do not linger in the session.
  EXPECT_FALSE(LinkApiCheckConfiguration(s, "127.0.0.9"));  // nobody there
  EXPECT_EQ(s->port, 50001);
  EXPECT_EQ(s->flag, 0);
  LinkApiClose(s);
  auto *cache = static_cast<LinkApiCache *>(LAPICom_Create());
  EXPECT_EQ(OpenSession(nullptr, "127.0.0.1", cache, kUpdateModeNone), nullptr);
  EXPECT_EQ(cache->configurationCached, 0u);  // stays empty: the next open asks again
  EXPECT_EQ(OpenSession(nullptr, "127.0.0.1", cache, kUpdateModeNone), nullptr);
  EXPECT_EQ(Count(device_.LogText(), R"("op": "configuration")"), 3u);
  LAPICom_Delete(cache);
}

TEST_F(LinkApiSessions, AuthTypesMatchExactly) {
  // Names are compared with their case: "MiddleServer" gives 4, but "middleserver" gives 0, the
  // same as an empty name. The known types run from 1, with "Server" as 2 in the cache test above.
  struct Case {
    const char *type, *mode;
    int authType, accountMode;
  } cases[] = {{"None", "None", 1, 1},          {"Device", "Password", 3, 3},
               {"MiddleServer", "OnWithUserAuthentication", 4, 4},
               {"middleserver", "password", 0, 0}, {"", "", 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    // A scenario is fixed when a device starts, so every case gets a device of its own, which goes
    // away at the end of the pass; the fixture's device is not started here.
    simdev::Device device;
    const auto certs = qvtest::root() / "certs";
    // The certificate is made in the first pass and shared by the later ones.
    if (!std::filesystem::exists(certs)) {
      ASSERT_TRUE(simdev::MakeCertificate(certs, "127.0.0.1"));
    }
    ASSERT_TRUE(device.Start(qvtest::root() / ("dev" + std::string(c.type)), certs,
                             std::string(R"({"capability": {"auth_type": ")") + c.type + R"(", "account_mode": ")" +
                                 c.mode + R"("}})"));
    // The client is installed again in each pass because it has to be given the configuration port
    // of the device just started.
    ASSERT_TRUE(simdev::InstallClient(qvtest::root() / "drive_c" / "lapi", device.configurationPort(),
                                      certs / "cert.pem"));
    SetLinkApiLibraryPath(u"C:\\lapi\\QVPDRJ1O.DLL");
    LinkApiSession *s = OpenSession(nullptr, "127.0.0.1", nullptr, kUpdateModeNone);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(LAPI_GetAuthType(s), c.authType);
    EXPECT_EQ(LinkApiGetAccountMode(s), c.accountMode);
    LAPI_Cleanup(s);
  }
}

TEST_F(LinkApiSessions, LoginsAndDepartmentOnly) {
  // The scenario lists one accepted login; a login that does not match is refused with the text
  // AuthIllegalPassword.
  ASSERT_NO_FATAL_FAILURE(Start(R"({"capability": {"auth_type": "Device", "department_only": 1},
    "logins": [{"user": "u1", "password": "p1", "department": "d", "department_password": "dp", "server": 3}],
    "login_refusal": "AuthIllegalPassword"})"));
  LinkApiSession *s = OpenSession(nullptr, "127.0.0.1", nullptr, kUpdateModeNone);
  ASSERT_NE(s, nullptr);
  // The third argument reaches the device translated: 1 is logged as kind 0, and the 0 of the next
  // call as kind 2.
  EXPECT_TRUE(LinkApiLogin(s, FALSE, 1, "u1", "p1", "d", "dp", 3, nullptr, nullptr));
  EXPECT_EQ(s->loggedIn, 1u);
  // A refusal leaves the session usable: the status becomes 4, the device's text is kept, and the
  // next login on the same session succeeds.
  EXPECT_FALSE(LinkApiLogin(s, FALSE, 0, "u1", "bad", "", "", 3, nullptr, nullptr));
  EXPECT_EQ(s->status, 4);
  EXPECT_EQ(s->errorText, "AuthIllegalPassword");
  // "dept" and "dpass" match no login in the scenario, yet the call succeeds, because with TRUE as
  // second argument they are not sent for checking.
  EXPECT_TRUE(LinkApiLogin(s, TRUE, 1, "u1", "p1", "dept", "dpass", 3, nullptr, nullptr));
  // The session is closed before the log is read, since the logout must be its last entry.
  LAPI_Cleanup(s);
  const std::vector<std::string> log = device_.Log();
  std::vector<std::string> logins;
  for (const auto &l : log)
    if (l.find(R"("op": "login")") != std::string::npos) logins.push_back(l);
  ASSERT_EQ(logins.size(), 3u);
  EXPECT_THAT(logins[0], HasSubstr(R"("kind": 0, "server": 3, "user": "u1", "password": "p1", "department": "d")"));
  EXPECT_THAT(logins[1], HasSubstr(R"("kind": 2)"));
  EXPECT_THAT(logins[2], Not(HasSubstr("record")));  // the device takes department logins without credentials
  EXPECT_THAT(logins[2], Not(HasSubstr("dpass")));
  EXPECT_THAT(log.back(), HasSubstr(R"("op": "logout")"));
}

// A print-start open drops the cached control information it cannot confirm; the stored flag is only read.
TEST_F(LinkApiSessions, PrintStartDropsStaleControlInfo) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"capability": {"auth_type": "MiddleServer"}})"));
  settingstest::AddLocalPort(u"C:\\dl.prn");
  HANDLE printer = settingstest::AddPrinterOn(u"Link Printer", u"C:\\dl.prn", u"Link Driver");
  ASSERT_NE(printer, nullptr);
  const qv::auth::StorePlace place = qv::auth::LibraryPlace(printer);
  // Writes a two-byte value; only its presence matters later. ASSERT needs a function returning
  // void, and a failure leaves just this lambda.
  auto plant = [&] {
    HKEY key = qv::auth::OpenMiddleServerKey(place);
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(RegSetValueExW(key, u"ControlInfo", 0, REG_BINARY, reinterpret_cast<const BYTE *>("ci"), 2), 0);
    RegCloseKey(key);
  };
  // Asks for no type, data or size, so the result says only whether the value exists.
  auto present = [&] {
    HKEY key = qv::auth::OpenMiddleServerKey(place);
    const bool there = RegQueryValueExW(key, u"ControlInfo", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return there;
  };
  plant();
  // Both opens look at the same planted value, with nothing written in between: the first must
  // leave it, so its loss after the second is due to the print-start mode.
  LAPI_Cleanup(OpenSession(printer, "127.0.0.1", nullptr, kUpdateModeWhenStale));
  EXPECT_TRUE(present());
  LAPI_Cleanup(OpenSession(printer, "127.0.0.1", nullptr, kUpdateModePrintStart));
  EXPECT_FALSE(present());
  // No flag has been stored yet, so the read must fail; an open that wrote one would be noticed
  // here.
  DWORD flag = 9;
  EXPECT_FALSE(qv::auth::ReadUpdateFlag(place, &flag));  // never written around an open

  // The print-start open removed the value, so it is planted again for the exported entry point.
  plant();
  ASSERT_TRUE(qv::auth::SetUpdateFlag(place, 2));
  // This call takes no update mode. With 2 stored as the flag the control information is dropped,
  // and the flag must still read 2 afterwards.
  void *s = LAPI_StartupAndGetAuth(printer, "127.0.0.1");
  ASSERT_NE(s, nullptr);
  LAPI_Cleanup(s);
  EXPECT_FALSE(present());
  EXPECT_TRUE(qv::auth::ReadUpdateFlag(place, &flag));
  EXPECT_EQ(flag, 2u);
  ClosePrinter(printer);
}

}  // namespace
