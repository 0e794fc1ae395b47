// The LinkAPI client against the device simulator over TLS on loopback: what each call sends and decodes,
// and that an unverified device gets nothing.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "linkapi_records.h"
#include "qvtest.h"
#include "sim_device.h"

using namespace qv::linkapi;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {


// Drives the client DLL through its exported functions, found by name at run time, and compares
// both their results and what the simulated device logged. A test starts the device first, because
// Install hands that device's configuration port to the client, and then loads the DLL. Open asks
// the configuration port for the access port and flag; with the handle it returns, a test logs in,
// makes its queries and finishes with LAPIAccessEnd. Expected names, passphrase, flag and refusals
// come from the scenario text here, so a change to it has to be matched in the tests.
const char *kScenario = R"({
  "capability": {"auth_type": "Server", "account_mode": "Password", "department_only": 1, "control_id": 77,
                 "servers": [[1, "Main"], [2, "Spare"]]},
  "configuration": {"flag": 3},
  "logins": [{"user": "alice", "password": "s3cr\u00e9t", "server": 2}],
  "login_refusal": "AuthIllegalPassword",
  "encryption": {"kind": "UserDefined", "passphrase": "phrase-1"},
  "answers": {"middleserver": "TVNTCg=="},
  "refuse": {"permanent": [4, "NotReady"]}
})";

class LinkApiClient : public ::testing::Test {
 protected:
  void SetUp() override {
    certs_ = qvtest::root() / "certs";
    ASSERT_TRUE(simdev::MakeCertificate(certs_, "127.0.0.1"));
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }

  // The simulator with `scenario` and its certificate for `certified`; the client trusting `trusted`.
  void StartDevice(const std::string &scenario, const std::filesystem::path &certDir) {
    ASSERT_TRUE(device_.Start(qvtest::root() / "device", certDir, scenario));
  }
  // A port of 0 means the running device's configuration port, so StartDevice has to come first; a
  // test passes a port of its own to reach one where nobody listens. The directory under drive_c
  // is what LoadLibraryW sees as C:\lapi.
  void Install(const std::filesystem::path &trusted, uint16_t port = 0) {
    ASSERT_TRUE(simdev::InstallClient(qvtest::root() / "drive_c" / "lapi", port ? port : device_.configurationPort(),
                                      trusted));
    module_ = LoadLibraryW(u"C:\\lapi\\QVPDRJ1O.DLL");
    ASSERT_NE(module_, nullptr);
  }
  // Looks the export up in the current module_ on every call, so it stays right when a test
  // unloads the DLL and loads it again. A pointer kept from before would belong to the former
  // load.
  template <class F>
  F Fn(const char *name) {
    auto f = reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(module_, name)));
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  // Follows the order the device needs: the configuration answer gives the port and flag, and the
  // access port refuses a request with another flag (kScenario has 3). The caller ends the
  // returned handle with LAPIAccessEnd.
  void *Open() {
    LinkApiConfiguration c{};
    EXPECT_EQ(Fn<ConfigurationCheckFn>("LAPIConfigurationCheck")(0.0, 40.09, "127.0.0.1", &c), kStatusOk);
    return Fn<AccessInitFn>("LAPIAccessInit")(0.0, 0, 0, "127.0.0.1", c.port, c.flag);
  }

  std::filesystem::path certs_;
  simdev::Device device_;
  HMODULE module_ = nullptr;
};

TEST_F(LinkApiClient, BindsEveryEntryPoint) {
  // An ASSERT inside a helper returns from the helper alone. The wrapper makes the test stop as
  // well, so nothing below runs with a device that did not start or a DLL that did not load.
  ASSERT_NO_FATAL_FAILURE(StartDevice("{}", certs_));
  ASSERT_NO_FATAL_FAILURE(Install(certs_ / "cert.pem"));
  for (const char *name : {"LAPIConfigurationCheck", "LAPIAccessWarmUp", "LAPIAccessInit", "LAPIAccessEnd",
                           "LAPIGetErrorDetail", "LAPIGetAuthCapability", "LAPILogin", "LAPILogout",
                           "LAPIGetPrinterEncryptionSetting", "LAPIGetDevicePermanentSetting", "LAPIGetFileInfo",
                           "LAPIGetMiddleServerSetting", "LAPIGetDeviceInfo", "LAPIGetDeviceInfoDetail",
                           "LAPIGetAbbrConfiguration", "LAPIGetAbbr"})
    EXPECT_NE(GetProcAddress(module_, name), nullptr) << name;
}

TEST_F(LinkApiClient, ConfigurationCapabilityAndLists) {
  ASSERT_NO_FATAL_FAILURE(StartDevice(kScenario, certs_));
  ASSERT_NO_FATAL_FAILURE(Install(certs_ / "cert.pem"));
  LinkApiConfiguration c{};
  ASSERT_EQ(Fn<ConfigurationCheckFn>("LAPIConfigurationCheck")(0.0, 40.09, "127.0.0.1", &c), kStatusOk);
  EXPECT_EQ(c.port, device_.accessPort());
  EXPECT_EQ(c.flag, 3);
  EXPECT_EQ(c.refusal, 0);
  void *access = Fn<AccessInitFn>("LAPIAccessInit")(0.0, 0, 0, "127.0.0.1", c.port, c.flag);
  ASSERT_NE(access, nullptr);

  AuthCapability cap{};
  ASSERT_EQ(Fn<CapabilityFn>("LAPIGetAuthCapability")(access, &cap), kStatusOk);
  EXPECT_STREQ(cap.authType, "Server");
  EXPECT_STREQ(cap.accountMode, "Password");
  EXPECT_EQ(cap.departmentOnly, 1);
  EXPECT_EQ(uint32_t{cap.controlInfoId}, 77u);
  ASSERT_EQ(uint16_t{cap.serverCount}, 2);
  CapabilityServer second;
  // Copied into a local, which is aligned for its type whatever offset the entry has in the
  // record.
  std::memcpy(&second, &cap.servers[1], sizeof second);
  EXPECT_EQ(second.number, 2);
  EXPECT_STREQ(second.name, "Spare");

  // The lists and the key are a logged-in user's; the middle server's items are asked before any login.
  std::vector<uint8_t> big(kMiddleServerSettingSize, 0xEE);
  // The buffer starts full of 0xEE and the scenario's answer is four bytes, MSS and a newline, so
  // byte 4 tells whether the client touches more than it received.
  ASSERT_EQ(Fn<MiddleServerFn>("LAPIGetMiddleServerSetting")(access, "Zh_Tw", big.data()), kStatusOk);
  EXPECT_EQ(std::memcmp(big.data(), "MSS\n", 4), 0);
  EXPECT_EQ(big[4], 0xEE);  // what the device did not send stays as the caller had it
  const LoginRecord alice{0, {}, "alice", "s3cr\xc3\xa9t", "", "", 2, {}, ""};
  ASSERT_EQ(Fn<LoginFn>("LAPILogin")(access, &alice, nullptr, nullptr), kStatusOk);

  EncryptionSetting enc{};
  ASSERT_EQ(Fn<EncryptionFn>("LAPIGetPrinterEncryptionSetting")(access, &enc), kStatusOk);
  EXPECT_STREQ(enc.kind, "UserDefined");
  EXPECT_STREQ(enc.passphrase, "phrase-1");

  FileInfoRequest request{{0, 1, 100, 0, 0, 0}};
  std::vector<uint8_t> overlays(kOverlayListSize);
  EXPECT_EQ(Fn<FileInfoFn>("LAPIGetFileInfo")(access, kFileKindOverlay, &request, overlays.data()), kStatusOk);
  EXPECT_EQ(Fn<FileInfoFn>("LAPIGetFileInfo")(access, 7, &request, overlays.data()), kStatusArgument);

  std::vector<uint8_t> hf(kHeaderFooterListSize);
  // The status says just that the device refused; the reason is a text fetched through the same
  // handle, so it has to be read before LAPIAccessEnd.
  EXPECT_EQ(Fn<PermanentFn>("LAPIGetDevicePermanentSetting")(access, 5, hf.data()), kStatusDeviceError);
  EXPECT_STREQ(Fn<ErrorDetailFn>("LAPIGetErrorDetail")(access), "NotReady");
  Fn<AccessEndFn>("LAPIAccessEnd")(access);

  // Flag 0 goes with the configuration question, as no flag is known by then; later requests carry
  // the 3 it answered.
  const std::string log = device_.LogText();
  EXPECT_THAT(log, HasSubstr(R"("port": "configuration", "op": "configuration", "flag": 0, "version": 1, "asked": [0.0, 40.09])"));
  EXPECT_THAT(log, HasSubstr(R"("port": "access", "op": "capability", "flag": 3)"));
  EXPECT_THAT(log, HasSubstr(R"("op": "middleserver", "flag": 3, "version": 1, "language": "Zh_Tw")"));
  EXPECT_THAT(log, HasSubstr(R"("op": "fileinfo", "flag": 3, "version": 1, "kind": 9, "request": [0, 1, 100, 0, 0, 0])"));
  EXPECT_THAT(log, Not(HasSubstr(R"("kind": 7)")));  // an unknown kind is refused before anything is sent
}

TEST_F(LinkApiClient, LoginRecordInterimItemsAndRefusal) {
  ASSERT_NO_FATAL_FAILURE(StartDevice(kScenario, certs_));
  ASSERT_NO_FATAL_FAILURE(Install(certs_ / "cert.pem"));
  void *access = Open();
  ASSERT_NE(access, nullptr);
  auto login = Fn<LoginFn>("LAPILogin");
  const char *empty = "";
  LoginRecord good{0, {}, "alice", "s3cr\xc3\xa9t", "", "", 2, {}, empty};
  EXPECT_EQ(login(access, &good, nullptr, nullptr), kStatusOk);
  LoginRecord bad = good;
  bad.userPassword = "wrong";
  EXPECT_EQ(login(access, &bad, nullptr, nullptr), kStatusDeviceError);
  EXPECT_STREQ(Fn<ErrorDetailFn>("LAPIGetErrorDetail")(access), "AuthIllegalPassword");

  // Twelve items asked, ten sent; an item without a value sends none.
  InterimLoginItems items{};
  items.head.closingText = "end";
  items.head.itemCount = 12;
  static const char *names[10] = {"i0", "i1", "i2", "i3", "i4", "i5", "i6", "i7", "i8", "i9"};
  for (int i = 0; i < 10; ++i) {
    items.items[i].name = names[i];
    // i1 gets a value below but a count of 0, so its empty list in the log shows that the count
    // decides what is sent, not the pointer.
    items.items[i].valueCount = i == 1 ? 0 : 1;
    items.items[i].values[0] = "42";
  }
  // A null record with a name and items makes this an interim login; its log line has an interim
  // part and no record.
  EXPECT_EQ(login(access, nullptr, "Ctl", &items), kStatusDeviceError);  // the scenario takes no interim login
  // Nothing at all: what a device that takes department logins without credentials accepts.
  EXPECT_EQ(login(access, nullptr, nullptr, nullptr), kStatusOk);
  Fn<LogoutFn>("LAPILogout")(access);
  Fn<AccessEndFn>("LAPIAccessEnd")(access);

  const std::vector<std::string> log = device_.Log();
  std::vector<std::string> logins;
  for (const auto &l : log)
    if (l.find(R"("op": "login")") != std::string::npos) logins.push_back(l);
  // In order: accepted, wrong password, interim, and empty. Refused logins are logged too, so the
  // indexes below count every attempt.
  ASSERT_EQ(logins.size(), 4u);
  EXPECT_THAT(logins[0], HasSubstr(R"("record": {"kind": 0, "server": 2, "user": "alice", "password": "s3cr\u00e9t", "department": "", "department_password": "", "extra": ""})"));
  EXPECT_THAT(logins[2], Not(HasSubstr("record")));
  EXPECT_THAT(logins[2], HasSubstr(R"("interim": {"name": "Ctl", "closing": "end", "items": [{"name": "i0", "values": ["42"]}, {"name": "i1", "values": []})"));
  // The closing brackets directly after i9 show that no eleventh item followed.
  EXPECT_THAT(logins[2], HasSubstr(R"({"name": "i9", "values": ["42"]}]})"));
  EXPECT_THAT(logins[3], Not(HasSubstr("record")));
  EXPECT_THAT(logins[3], Not(HasSubstr("interim")));
  // LAPIAccessEnd came after the logout and left no line of its own.
  EXPECT_THAT(log.back(), HasSubstr(R"("op": "logout")"));
}

// A device that cannot prove it is the address asked gets nothing: not the configuration question, not a login.
TEST_F(LinkApiClient, UnverifiedDeviceIsToldNothing) {
  struct Case {
    const char *what;
    const char *certifiedFor;  // the device's certificate
    bool trustIt;              // its certificate in the trust file
  } cases[] = {
      {"certificate for another address", "127.0.0.2", true},
      {"certificate nobody trusts", "127.0.0.1", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path deviceCerts = qvtest::root() / ("dev-" + std::string(c.certifiedFor) + c.what);
    ASSERT_TRUE(simdev::MakeCertificate(deviceCerts, c.certifiedFor));
    simdev::Device device;
    ASSERT_TRUE(device.Start(qvtest::root() / ("run-" + std::string(c.what)), deviceCerts, kScenario));
    // The DLL is unloaded before its directory is written again and loaded afterwards, so the
    // client starts afresh with this case's port and trust file.
    if (module_) FreeLibrary(module_);
    ASSERT_TRUE(simdev::InstallClient(qvtest::root() / "drive_c" / "lapi", device.configurationPort(),
                                      c.trustIt ? deviceCerts / "cert.pem" : certs_ / "cert.pem"));
    module_ = LoadLibraryW(u"C:\\lapi\\QVPDRJ1O.DLL");
    ASSERT_NE(module_, nullptr);
    LinkApiConfiguration conf{};
    EXPECT_EQ(Fn<ConfigurationCheckFn>("LAPIConfigurationCheck")(0.0, 40.09, "127.0.0.1", &conf), kStatusUnverified);
    // There is no handle yet, so nullptr is passed, which gives the detail of the failed
    // configuration check.
    EXPECT_THAT(Fn<ErrorDetailFn>("LAPIGetErrorDetail")(nullptr), HasSubstr("certificate"));
    // Goes straight to the true access port, past the configuration step, to show that the device
    // is verified there as well.
    EXPECT_EQ(Fn<AccessInitFn>("LAPIAccessInit")(0.0, 0, 0, "127.0.0.1", device.accessPort(), 0), nullptr);
    EXPECT_EQ(device.LogText(), "");
  }
}

TEST_F(LinkApiClient, FailuresWithoutADevice) {
  ASSERT_NO_FATAL_FAILURE(StartDevice(kScenario, certs_));
  // No trust file at all: refused before any connection.
  ASSERT_NO_FATAL_FAILURE(Install({}));
  LinkApiConfiguration c{};
  EXPECT_EQ(Fn<ConfigurationCheckFn>("LAPIConfigurationCheck")(0.0, 40.09, "127.0.0.1", &c), kStatusUnverified);
  FreeLibrary(module_);
  // Cleared so that TearDown does not free the module a second time if the next Install stops
  // before loading.
  module_ = nullptr;
  // Nobody listens on the port asked.
  ASSERT_NO_FATAL_FAILURE(Install(certs_ / "cert.pem", 1));
  // With a trust file in place the result changes from kStatusUnverified to kStatusCommunication:
  // here there is no peer to verify.
  EXPECT_EQ(Fn<ConfigurationCheckFn>("LAPIConfigurationCheck")(0.0, 40.09, "127.0.0.1", &c), kStatusCommunication);
  EXPECT_THAT(Fn<ErrorDetailFn>("LAPIGetErrorDetail")(nullptr), HasSubstr("did not answer"));
  EXPECT_EQ(Fn<CapabilityFn>("LAPIGetAuthCapability")(nullptr, &c), kStatusArgument);
  // The device was running throughout, so the empty log shows that none of these failures sent it
  // a request.
  EXPECT_EQ(device_.LogText(), "");
}

// The simulator refuses what a device refuses, so no client or driver change passes a test by its leniency.
// A connection's key and lists follow an accepted login on that connection, until logout or a refused login;
// the configuration port answers only the configuration question and the access port never; a request of
// another flag or version is refused.
TEST_F(LinkApiClient, TheSimulatorRefusesWhatADeviceRefuses) {
  ASSERT_NO_FATAL_FAILURE(StartDevice(kScenario, certs_));
  ASSERT_NO_FATAL_FAILURE(Install(certs_ / "cert.pem"));
  const LoginRecord alice{0, {}, "alice", "s3cr\xc3\xa9t", "", "", 2, {}, ""};
  const LoginRecord wrong{0, {}, "alice", "guess", "", "", 2, {}, ""};
  const LoginRecord otherServer{0, {}, "alice", "s3cr\xc3\xa9t", "", "", 1, {}, ""};
  // Two handles at once, to show that a login counts for its own connection and not for the client
  // as a whole.
  void *access = Open(), *other = Open();
  ASSERT_NE(access, nullptr);
  ASSERT_NE(other, nullptr);
  // Gives the status paired with the passphrase, or with the refusal's text when the call failed,
  // so one comparison checks both. The text is copied into a string at once, before another call
  // can change it.
  auto key = [&](void *handle) {
    EncryptionSetting enc{};
    const int32_t status = Fn<EncryptionFn>("LAPIGetPrinterEncryptionSetting")(handle, &enc);
    return std::make_pair(status, std::string(status == kStatusOk ? enc.passphrase
                                                                   : Fn<ErrorDetailFn>("LAPIGetErrorDetail")(handle)));
  };
  using Answer = std::pair<int32_t, std::string>;
  const Answer loginFirst{kStatusDeviceError, "LoginRequired"}, theKey{kStatusOk, "phrase-1"};
  EXPECT_EQ(key(access), loginFirst) << "before any login";
  std::vector<uint8_t> hf(kHeaderFooterListSize);
  EXPECT_EQ(Fn<PermanentFn>("LAPIGetDevicePermanentSetting")(access, 5, hf.data()), kStatusDeviceError);
  EXPECT_STREQ(Fn<ErrorDetailFn>("LAPIGetErrorDetail")(access), "LoginRequired");
  EXPECT_EQ(Fn<LoginFn>("LAPILogin")(access, &otherServer, nullptr, nullptr), kStatusDeviceError);
  EXPECT_EQ(key(access), loginFirst) << "a login on another server";
  ASSERT_EQ(Fn<LoginFn>("LAPILogin")(access, &alice, nullptr, nullptr), kStatusOk);
  EXPECT_EQ(key(access), theKey);
  EXPECT_EQ(key(other), loginFirst) << "another connection";
  // This handle could read the key just before; a refused login takes away the accepted one.
  EXPECT_EQ(Fn<LoginFn>("LAPILogin")(access, &wrong, nullptr, nullptr), kStatusDeviceError);
  EXPECT_EQ(key(access), loginFirst) << "after a refused login";
  // Logs in again first. Otherwise the handle would already be without a login, and the check
  // after logout would pass whatever LAPILogout does.
  ASSERT_EQ(Fn<LoginFn>("LAPILogin")(access, &alice, nullptr, nullptr), kStatusOk);
  Fn<LogoutFn>("LAPILogout")(access);
  EXPECT_EQ(key(access), loginFirst) << "after logout";
  Fn<AccessEndFn>("LAPIAccessEnd")(access);
  Fn<AccessEndFn>("LAPIAccessEnd")(other);

  // The configuration port takes no login; the access port wants the configuration's flag.
  void *configuration = Fn<AccessInitFn>("LAPIAccessInit")(0.0, 0, 0, "127.0.0.1", device_.configurationPort(), 0);
  ASSERT_NE(configuration, nullptr);
  // Flag 0 is right for this port, so the refusal comes from the operation and not from the flag.
  EXPECT_EQ(Fn<LoginFn>("LAPILogin")(configuration, &alice, nullptr, nullptr), kStatusDeviceError);
  EXPECT_STREQ(Fn<ErrorDetailFn>("LAPIGetErrorDetail")(configuration), "NotOnConfigurationPort");
  Fn<AccessEndFn>("LAPIAccessEnd")(configuration);
  // The port is right, but the flag is 0 where the configuration gives 3, so the flag is the one
  // thing wrong.
  void *unflagged = Fn<AccessInitFn>("LAPIAccessInit")(0.0, 0, 0, "127.0.0.1", device_.accessPort(), 0);
  ASSERT_NE(unflagged, nullptr);
  AuthCapability cap{};
  EXPECT_EQ(Fn<CapabilityFn>("LAPIGetAuthCapability")(unflagged, &cap), kStatusDeviceError);
  EXPECT_STREQ(Fn<ErrorDetailFn>("LAPIGetErrorDetail")(unflagged), "WrongFlag");
  Fn<AccessEndFn>("LAPIAccessEnd")(unflagged);

  // Frames the client never builds: another version, the configuration question on the access port.
  const std::string asked(16, '\0');
  struct Case {
    const char *name;
    uint16_t port;
    // RequestFrame takes operation, version, flag and body. Operation 1 is the configuration
    // question, whose body is 16 zero bytes here, and 2 is the capability question. The first case
    // is an accepted request that the second repeats with version 2, so the refusal is due to the
    // version alone.
    std::string request;
    // The refused frames break one rule each: the configuration question has flag 3 on the access
    // port, which wants that flag, and again on the configuration port, which wants 0.
    int32_t status;
    const char *text;
  } cases[] = {
      {"capability", device_.accessPort(), simdev::RequestFrame(2, 1, 3), kStatusOk, nullptr},
      {"capability of version 2", device_.accessPort(), simdev::RequestFrame(2, 2, 3), kStatusDeviceError,
       "UnsupportedVersion"},
      {"configuration of version 2", device_.configurationPort(), simdev::RequestFrame(1, 2, 0, asked),
       kStatusDeviceError, "UnsupportedVersion"},
      {"configuration on the access port", device_.accessPort(), simdev::RequestFrame(1, 1, 3, asked),
       kStatusDeviceError, "NotOnAccessPort"},
      {"configuration with a flag", device_.configurationPort(), simdev::RequestFrame(1, 1, 3, asked),
       kStatusDeviceError, "WrongFlag"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<simdev::RawAnswer> answers = simdev::SendFrames(c.port, {c.request});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, c.status);
    if (c.text) {
      EXPECT_EQ(answers[0].text, c.text);
    }
  }
}

// Answers that do not fit what was asked are refused whole, and the caller's buffer is left alone.
TEST_F(LinkApiClient, MalformedAnswers) {
  // Builds a 16-byte header and then the body: the mark QVLR, the operation in 2 bytes, 2 zero
  // bytes, the status in 4 and the length in 4, with numbers in the machine's own byte order.
  // length is separate from bodyBytes, so a header can claim another size than what follows.
  auto frame = [](uint16_t op, int32_t status, uint32_t length, size_t bodyBytes) {
    std::string f("QVLR", 4);
    f.append(reinterpret_cast<const char *>(&op), 2).append(2, '\0');
    f.append(reinterpret_cast<const char *>(&status), 4).append(reinterpret_cast<const char *>(&length), 4);
    return f.append(bodyBytes, 'x');
  };
  auto b64 = [](const std::string &bytes) {
    std::string out;
    qvtest::run("printf '%s' '" + [&] {
      std::string hex;
      char buf[5];
      for (unsigned char ch : bytes) {
        std::snprintf(buf, sizeof buf, "\\%03o", ch);
        hex += buf;
      }
      return hex;
    }() + "' | base64 -w0", &out);
    return out;
  };
  const std::string scenario = R"({"logins": [{"user": "u"}], "raw": {"capability": ")" + b64(frame(2, 0, 769, 769)) +
                               R"(", "encryption": ")" + b64(frame(4, 0, 64, 64)) + R"("}})";
  ASSERT_NO_FATAL_FAILURE(StartDevice(scenario, certs_));
  ASSERT_NO_FATAL_FAILURE(Install(certs_ / "cert.pem"));
  const LoginRecord user{0, {}, "u", "", "", "", 0, {}, ""};
  void *access = Open();
  ASSERT_NE(access, nullptr);
  ASSERT_EQ(Fn<LoginFn>("LAPILogin")(access, &user, nullptr, nullptr), kStatusOk);
  // Filled with 0x5A, so that the comparison below catches even a single byte written from the
  // refused answer.
  std::vector<uint8_t> cap(kCapabilitySize, 0x5A);
  EXPECT_EQ(Fn<CapabilityFn>("LAPIGetAuthCapability")(access, cap.data()), kStatusMalformed);  // too long
  EXPECT_EQ(cap, std::vector<uint8_t>(kCapabilitySize, 0x5A));
  // The rest of that answer is no frame: the connection reads nothing more.
  EncryptionSetting enc{};
  EXPECT_EQ(Fn<EncryptionFn>("LAPIGetPrinterEncryptionSetting")(access, &enc), kStatusCommunication);
  Fn<AccessEndFn>("LAPIAccessEnd")(access);
  // A new handle brings a working connection, and as a login counts for its own connection, the
  // user has to log in again before asking for the key.
  access = Open();
  ASSERT_NE(access, nullptr);
  ASSERT_EQ(Fn<LoginFn>("LAPILogin")(access, &user, nullptr, nullptr), kStatusOk);
  EXPECT_EQ(Fn<EncryptionFn>("LAPIGetPrinterEncryptionSetting")(access, &enc), kStatusMalformed);  // another op
  Fn<AccessEndFn>("LAPIAccessEnd")(access);
}

}  // namespace
