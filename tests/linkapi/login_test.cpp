// Logins with what the user entered: the block's credentials deciphered and converted, the middle server's
// answers as login items, the connect exports against the simulator, the fetches, and the authentication state
// the model and a device-option block give.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

#include "auth_state.h"
#include "auth_store.h"
#include "device_link.h"
#include "device_overlay_list.h"
#include "device_refresh.h"
#include "message_texts.h"
#include "sheet_device_state.h"
#include "user_key.h"
#include "cipher_settings.h"
#include "key_config.h"
#include "library_generation_scope.h"
#include "linkapi_session.h"
#include "password_cipher.h"
#include "plugin_records.h"
#include "qv/ui_test.h"
#include "qvtest.h"
#include "session_login.h"
#include "session_open.h"
#include "sim_device.h"
#include "demo_cipher.h"
#include "interim_record.h"
#include "../settings/test_printers.h"

using namespace qv::devlink;
using ::testing::HasSubstr;
using ::testing::Not;

// Follows a login from the user's settings to what a simulated device logs, and back to the
// status, texts and keys the callers get. The first tests check conversions without a device.
// LinkApiLogins starts the device and builds credential blocks, and PrintStart adds a printer, a
// session cache and device options for the print-start exports and list refreshes. The demo cipher
// must be set before a block or an answers record is built, as both are enciphered with it.
// Sessions must be cleaned up, because TearDown expects the library's reference count to be zero.
extern "C" void *LAPI_StartupAndConnect(HWND, HANDLE, const OEMDEV *, const char *, BOOL, BOOL *);
extern "C" void *LAPI_Hidden_StartupAndConnect(HANDLE, const OEMDEV *, const char *, BOOL, BOOL);
extern "C" void LAPI_Cleanup(void *);

namespace {

using simdev::Answer;
using simdev::InterimRecord;
using simdev::UseDemoCipher;

// The account the fixture's block logs in with: every field the record carries must match.
constexpr const char *kBlockLogin =
    R"({"user": "u", "password": "pw", "department": "D1", "department_password": "dp", "server": 3})";

TEST(InterimLoginItems, DateTexts) {
  // The fields are year, month, day, hour, minute, zone hours and zone minutes. Form 1 prints the
  // first five, form 2 the date, form 3 the time and form 4 all seven, each keeping six commas;
  // other forms give an empty text. Parts are padded to two digits, so "3" becomes "03". A
  // negative zone puts its minus on non-zero minutes too: "-5" and "30" become "-05,-30", and "-0"
  // leaves the minus on the minutes alone.
  struct Case {
    int form;
    std::vector<const char *> fields;
    const char *text;
  } cases[] = {
      {1, {"2024", "3", "7", "9", "5", "", ""}, "2024,03,07,09,05,,"},
      {2, {"2024", "3", "7", "9", "5", "", ""}, "2024,03,07,,,,"},
      {3, {"2024", "3", "7", "9", "5", "", ""}, ",,,09,05,,"},
      {1, {"", "3", "", "9", "", "", ""}, ",03,,09,,,"},  // an empty field prints nothing
      {4, {"2024", "3", "7", "9", "5", "-5", "30"}, "2024,03,07,09,05,-05,-30"},
      {4, {"2024", "3", "7", "9", "5", "-11", "0"}, "2024,03,07,09,05,-11,00"},
      {4, {"2024", "3", "7", "9", "5", "-0", "30"}, "2024,03,07,09,05,00,-30"},
      {4, {"2024", "3", "7", "9", "5", "0", "30"}, "2024,03,07,09,05,00,30"},
      {4, {"2024", "3", "7", "9", "5", "9", "0"}, "2024,03,07,09,05,09,00"},
      {4, {"2024", "3", "7", "9", "5", "", ""}, "2024,03,07,09,05,,"},
      {0, {"2024", "3", "7", "9", "5", "", ""}, ""},
      {5, {"2024", "3", "7", "9", "5", "", ""}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(InterimDateText(c.form, c.fields.data()), c.text);
  }
}

TEST(InterimLoginItems, AnswersDecipheredAndConvertedAtMostTen) {
  // InterimRecord enciphers with the cipher set at that moment, so this has to come first.
  ASSERT_NO_FATAL_FAILURE(UseDemoCipher());
  std::vector<Answer> answers = {{"Name", 1, "Jo"},       {"Count", 2, "0042"},   {"Flag", 3, "0"},
                                 {"On", 3, "5"},          {"When", 4, "4|2024|3|7|9|5|-5|30"},
                                 {"Fixed", 5, "fixed"},   {"Pick", 6, "EntryB"},  {"Kind7", 7, "x"},
                                 {"Long", 9, "long text"}, {"Long2", 10, "more"}};
  // The stored count of 12 is more than the ten slots of the record, so the reader has to stop at
  // ten by itself.
  const std::vector<BYTE> record = InterimRecord("CtlName", "Closing text", answers, 12);
  // The items are the caller's to free, and they are separate from the record they were built
  // from.
  std::unique_ptr<qv::linkapi::InterimLoginItems, void (*)(qv::linkapi::InterimLoginItems *)> items(
      BuildInterimLoginItems(nullptr, record.data()), FreeInterimLoginItems);
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->head.itemCount, 10);
  EXPECT_STREQ(items->head.closingText, "Closing text");
  // Numbers lose leading zeros, so "0042" is sent as "42", and a flag is "false" for "0" and
  // "true" for "5". Kind 7 is listed by name but carries no value.
  const char *want[] = {"Jo", "42", "false", "true", "2024,03,07,09,05,-05,-30", "fixed", "EntryB", nullptr,
                        "long text", "more"};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(answers[i].key);
    const qv::linkapi::InterimLoginItem item = items->items[i];
    EXPECT_STREQ(item.name, answers[i].key);
    if (want[i]) {
      ASSERT_EQ(item.valueCount, 1);
      EXPECT_STREQ(item.values[0], want[i]);
    } else {
      EXPECT_EQ(item.valueCount, 0);
    }
  }
  // The caller's record is left enciphered.
  EXPECT_NE(std::memcmp(&record[40 + 36], "Jo", 2), 0);

  // A stored length past its field sends an empty text rather than what lies beyond.
  std::vector<BYTE> bad = InterimRecord("C", "", {{"Name", 1, "Jo"}});
  // The answer's field holds 401 bytes, so a length of 500 would reach into whatever follows it.
  simdev::PutShort(&bad[40 + 438], 500);
  items.reset(BuildInterimLoginItems(nullptr, bad.data()));
  ASSERT_NE(items, nullptr);
  EXPECT_STREQ(items->items[0].values[0], "");
}

TEST(LinkApiLanguage, CodesAsTheDeviceSpellsThem) {
  // Names in the table get the device's own spelling, and others pass unchanged: "EN-US" does not
  // fall back to "En". The last row shows the limit, 36 characters cut to 31.
  struct Case {
    const char16_t *name;
    const char *code;
  } cases[] = {{u"JA", "Ja"},       {u"ZH-TW", "Zh_Tw"}, {u"ZH-CN", "Zh_Cn"}, {u"EN", "En"},  {u"HE", "he"},
               {u"OTHER", "Other"}, {u"EN-US", "EN-US"}, {u"", ""},
               {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"}};
  for (const Case &c : cases) EXPECT_EQ(LinkApiLanguageCode(c.name), c.code) << c.code;
}

// A device-option list with the authentication options, and a model whose switches a test sets.
struct OptionFixture {
  // The option list points into these vectors, so they must not grow once the constructor has
  // taken their data pointers.
  std::vector<OptionItem> hdd, user, account;
  DeviceOptionFeature list[4] = {};
  ModelInfo model{};
  OptionFixture() {
    auto items = [](std::vector<OptionItem> &v, std::initializer_list<const char *> keys) {
      for (const char *k : keys) {
        OptionItem o{};
        std::strcpy(o.head.szKey, k);
        v.push_back(o);
      }
      // An empty item closes each list of values.
      v.push_back(OptionItem{});
    };
    items(hdd, {"DisOpHDD", "EnaOpHDD"});
    // The position of a key is its selection index: 0 off, 1 the device itself, 2 a server, 3 the
    // middle server. The numbers in the tests below depend on this order.
    items(user, {"DevUserAuthentic_Dis", "DevUserAuthentic_Engin", "DevUserAuthentic_GeneralSV",
                 "DevUserAuthentic_InterSV"});
    items(account, {"DevAccountTrack_Dis", "DevAccountTrack_Ena"});
    const char *keys[] = {"OpHDD", "DevUserAuthentication", "DevAccountTrack"};
    std::vector<OptionItem> *values[] = {&hdd, &user, &account};
    for (int i = 0; i < 3; ++i) {
      std::strcpy(list[i].szKey, keys[i]);
      // The index is also the feature's place in a selection or option array: 0 for the hard disk,
      // 1 for user authentication, 2 for account track.
      list[i].nIndex = i;
      list[i].pValues = values[i]->data();
    }
    AuthModel m{&model, list};
    SetAuthModel(&m);
  }
  // The library holds one authentication model for the whole process. Clearing it keeps later
  // tests from reaching into this fixture's members after they are gone.
  ~OptionFixture() { SetAuthModel(nullptr); }
};

TEST(AuthenticationState, ModelSwitchesAndDeviceOptions) {
  OptionFixture f;
  // A feature is on only if the model has it and the device's selection is not 0. The last row
  // selects the middle server, index 3, on a model without one: user authentication then counts as
  // off, while account track is judged by itself and stays on.
  struct Case {
    LONG userSwitch, trackSwitch, interimSwitch;
    LONG user, account;  // selected indexes
    BOOL userOn, trackOn, interim;
  } cases[] = {
      {1, 1, 1, 1, 1, TRUE, TRUE, FALSE},   // device authentication, account track on
      {1, 1, 1, 0, 0, FALSE, FALSE, FALSE}, // both off on the device
      {0, 0, 1, 1, 1, FALSE, FALSE, FALSE}, // the model has neither
      {1, 1, 1, 3, 1, TRUE, TRUE, TRUE},    // middle server
      {1, 1, 0, 3, 1, FALSE, TRUE, FALSE},  // middle server on a model without one
  };
  for (const Case &c : cases) {
    f.model.UserAuthentication = c.userSwitch;
    f.model.AccountTrackSetting = c.trackSwitch;
    f.model.InterimAuthenticSetting = c.interimSwitch;
    DeviceOptionSelections s{};
    s.nCount = 3;
    s.anSelection[1] = c.user;
    s.anSelection[2] = c.account;
    SCOPED_TRACE(testing::Message() << c.user << "/" << c.account << " switches " << c.userSwitch << c.trackSwitch
                                    << c.interimSwitch);
    EXPECT_EQ(IsUserAuthenticationOn(&s), c.userOn);
    EXPECT_EQ(IsAccountTrackOn(&s), c.trackOn);
    EXPECT_EQ(IsInterimServerAuth(&s), c.interim);
  }
  // The whole text has to match, but its case does not matter: "userdefined" gives 2 and
  // "UserDefinedX" gives 0. A null text is accepted and gives 0 as well.
  struct Kind {
    const char *text;
    int16_t kind;
  } kinds[] = {{"FactoryDefault", 1}, {"userdefined", 2}, {"Unidentified", 3}, {"", 0}, {"UserDefinedX", 0}, {nullptr, 0}};
  for (const Kind &k : kinds) EXPECT_EQ(GetPassphraseKind(k.text), k.kind) << (k.text ? k.text : "null");
}

TEST(AuthenticationState, CapabilitySetsTheDeviceOptions) {
  OptionFixture f;
  // The type sets Option[1] and the mode sets Option[2]. A middle server on a model without one
  // maps to 0, so user authentication goes off. Unlike the passphrase kinds, these texts are
  // matched with their case: "server" and "none" are both unknown, the call returns FALSE and the
  // options stay as they were.
  struct Case {
    const char *type, *mode;
    LONG interimSwitch;
    DWORD userBefore, accountBefore;
    BOOL result, changed;
    DWORD userAfter, accountAfter;
  } cases[] = {
      {"Server", "None", 1, 0, 1, TRUE, TRUE, 2, 0},
      {"Server", "None", 1, 2, 0, TRUE, FALSE, 2, 0},  // already so: no change reported
      {"MiddleServer", "Password", 0, 1, 0, TRUE, TRUE, 0, 1},
      {"MiddleServer", "", 1, 0, 0, TRUE, TRUE, 3, 0},
      {"Device", "Other", 1, 0, 1, TRUE, TRUE, 1, 1},  // an unknown mode leaves account track
      {"server", "none", 1, 0, 1, FALSE, FALSE, 0, 1},  // neither text known
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.type) + "/" + c.mode);
    f.model.InterimAuthenticSetting = c.interimSwitch;
    LinkApiSession s;
    // The two texts sit at fixed offsets in the raw capability bytes, the authentication type at
    // 16 and the account mode at 730.
    std::strcpy(reinterpret_cast<char *>(s.capability + 16), c.type);
    std::strcpy(reinterpret_cast<char *>(s.capability + 730), c.mode);
    DeviceOptionBlock block{};
    block.OptionCount = 3;
    block.Option[1] = c.userBefore;
    block.Option[2] = c.accountBefore;
    // 7 is neither TRUE nor FALSE, so a call that succeeds without setting the flag is noticed.
    BOOL changed = 7;
    EXPECT_EQ(MapAuthTypeToDeviceOptions(&s, &block, &changed), c.result);
    if (c.result) {
      EXPECT_EQ(changed, c.changed);
    }
    EXPECT_EQ(DWORD{block.Option[1]}, c.userAfter);
    EXPECT_EQ(DWORD{block.Option[2]}, c.accountAfter);
  }
}

// Holds the simulated device and a recorder for debug output. A test calls Start before anything
// else, then connects with a block from Block and reads the device's log to see what really
// arrived.
class LinkApiLogins : public ::testing::Test {
 protected:
  // No stored value and no debug line holds the password, in any of its forms.
  void ExpectNowhereInTheClear(const std::u16string &password) {
    EXPECT_EQ(simdev::WhereInTheClear(password, debug_.Text()), "");
  }
  // An ASSERT in here only leaves this function, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well. Setting the cipher here lets a test build
  // its blocks right afterwards.
  void Start(const std::string &scenario) {
    ASSERT_NO_FATAL_FAILURE(UseDemoCipher());
    ASSERT_TRUE(simdev::StartTrustedDevice(device_, scenario));
    SetLinkApiLibraryPath(u"C:\\lapi\\QVPDRJ1O.DLL");
  }
  // A count above zero means that a session was opened and not given back.
  void TearDown() override { EXPECT_EQ(LinkApiReferenceCount(), 0); }
  // Refused logins are in the device's log too, so the result holds every attempt that reached it,
  // in the order of arrival.
  std::vector<std::string> Logins() const {
    std::vector<std::string> out;
    for (const auto &l : device_.Log())
      if (l.find(R"("op": "login")") != std::string::npos) out.push_back(l);
    return out;
  }
  // A block with a recorded user whose password is 1252 text, both passwords enciphered.
  static std::unique_ptr<OEMDEV> Block(int userType, const std::u16string &user, const std::string &password) {
    auto b = std::make_unique<OEMDEV>();
    // The zeroed block supplies the terminators of the names copied in below, which are copied
    // without one.
    std::memset(b.get(), 0, sizeof(OEMDEV));
    b->nUserType = static_cast<BYTE>(userType);
    std::memcpy(reinterpret_cast<BYTE *>(b.get()) + offsetof(OEMDEV, szUserName), user.data(), user.size() * 2);
    const std::u16string dept = u"D1";
    std::memcpy(reinterpret_cast<BYTE *>(b.get()) + offsetof(OEMDEV, szDepartmentName), dept.data(), dept.size() * 2);
    // The buffers have the size of the block's password fields, and their zeroed rest is
    // enciphered along with the text.
    BYTE pass[81] = {}, dpass[73] = {};
    std::memcpy(pass, password.data(), password.size());
    // Enciphering happens in place and returns the length of the result, not of the password. That
    // length has to be stored with the bytes, since deciphering needs it.
    b->nUserPassLen = static_cast<SHORT>(EncryptPassword(qv::cipher::UiCipherSettings(), nullptr, pass, sizeof pass));
    std::memcpy(reinterpret_cast<BYTE *>(b.get()) + offsetof(OEMDEV, UserPass), pass, sizeof pass);
    std::memcpy(dpass, "dp", 2);
    b->nDepartmentPassLen = static_cast<SHORT>(EncryptPassword(qv::cipher::UiCipherSettings(), nullptr, dpass, sizeof dpass));
    std::memcpy(reinterpret_cast<BYTE *>(b.get()) + offsetof(OEMDEV, DepartmentPass), dpass, sizeof dpass);
    // The simulator compares this number as well: kBlockLogin asks for server 3.
    b->nServerSetting = 3;
    return b;
  }
  simdev::Device device_;
  simdev::DebugOutputRecorder debug_;
};

TEST_F(LinkApiLogins, ConnectSendsTheDecipheredCredentialsAsUtf8) {
  // "p\xe4ss" is code page 1252 for "päss".
  ASSERT_NO_FATAL_FAILURE(Start(R"({"capability": {"auth_type": "Device"},
    "logins": [{"user": "ユーザー", "password": "päss", "department": "D1", "department_password": "dp", "server": 3}]})"));
  // The user name is UTF-16 in the block and the password is code page 1252, so the two reach
  // UTF-8 by different conversions.
  auto block = Block(1, u"ユーザー", "p\xe4ss");
  BOOL failed = FALSE;
  void *s = LAPI_StartupAndConnect(nullptr, nullptr, block.get(), "127.0.0.1", FALSE, &failed);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(failed);
  EXPECT_EQ(static_cast<LinkApiSession *>(s)->loggedIn, 1u);
  LAPI_Cleanup(s);
  std::vector<std::string> logins = Logins();
  ASSERT_EQ(logins.size(), 2u);  // the department try first, then the user
  // The first attempt leaves user and password empty and names just the department. It does not
  // match the scenario's only login, so the connect must go on to the second attempt instead of
  // giving up.
  EXPECT_THAT(logins[0], HasSubstr(R"("kind": 0, "server": 3, "user": "", "password": "", "department": "D1")"));
  EXPECT_THAT(logins[1], HasSubstr(R"("user": "\u30e6\u30fc\u30b6\u30fc", "password": "p\u00e4ss")"));

  // A refused login: message 441, the failed flag, no session.
  qv::ui_test::answer_message_box(IDOK);
  auto wrong = Block(1, u"ユーザー", "nope");
  void *none = LAPI_StartupAndConnect(nullptr, nullptr, wrong.get(), "127.0.0.1", FALSE, &failed);
  EXPECT_EQ(none, nullptr);
  EXPECT_TRUE(failed);
  // Just one box appears although the connect makes more than one attempt.
  EXPECT_EQ(qv::ui_test::message_boxes().size(), 1u);
  ExpectNowhereInTheClear(u"p\u00e4ss");
}

TEST_F(LinkApiLogins, HiddenConnectKeepsTheSessionAndTheRefusal) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"capability": {"auth_type": "Server", "department_only": 1},
    "logins": [{"user": "u"}], "login_refusal": "AuthIllegalPassword"})"));
  auto block = Block(0, u"x", "pw");
  auto *s = static_cast<LinkApiSession *>(LAPI_Hidden_StartupAndConnect(nullptr, block.get(), "127.0.0.1", FALSE, FALSE));
  ASSERT_NE(s, nullptr);
  // Where LAPI_StartupAndConnect returns null for a refusal, the hidden variant returns the
  // session, not logged in but with the device's status and text for its caller to read. Such a
  // session has to be cleaned up like any other.
  EXPECT_EQ(s->loggedIn, 0u);
  EXPECT_EQ(s->status, 4);
  EXPECT_EQ(s->errorText, "AuthIllegalPassword");
  LAPI_Cleanup(s);
  // Department only on a device that takes it without credentials: no record at all.
  s = static_cast<LinkApiSession *>(LAPI_Hidden_StartupAndConnect(nullptr, block.get(), "127.0.0.1", FALSE, TRUE));
  ASSERT_NE(s, nullptr);
  LAPI_Cleanup(s);
  std::vector<std::string> logins = Logins();
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_THAT(logins[0], HasSubstr(R"("kind": 2, "server": 3, "user": "x", "password": "pw")"));  // type 0 on "Server"
  // The last argument asks for the department only, and the capability says that this device takes
  // it without credentials. The login is still sent, but the block's user and password stay out of
  // it.
  EXPECT_THAT(logins[1], Not(HasSubstr("record")));
}

TEST_F(LinkApiLogins, InterimAnswersFromTheStoreAndNoPasswordStoredInTheClear) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"capability": {"auth_type": "MiddleServer"}, "interim_logins": [{"name": "CtlInfo",
    "closing": "Thanks", "items": [{"name": "Project", "values": ["Apollo"]}, {"name": "Pin", "values": ["7"]}]}]})"));
  settingstest::AddLocalPort(u"C:\\il.prn");
  HANDLE printer = settingstest::AddPrinterOn(u"Interim Printer", u"C:\\il.prn", u"Interim Driver");
  ASSERT_NE(printer, nullptr);
  auto block = Block(1, u"u", "Secr3tPass");
  BOOL failed = FALSE;
  qv::ui_test::answer_message_box(IDOK);
  // The fifth argument asks for the middle server's answers instead of the block's credentials.
  // Nothing has been stored for this new printer yet.
  EXPECT_EQ(LAPI_StartupAndConnect(nullptr, printer, block.get(), "127.0.0.1", TRUE, &failed), nullptr);
  EXPECT_TRUE(failed);  // no stored answers: the login fails without asking the device

  const std::vector<BYTE> record =
      InterimRecord("CtlInfo", "Thanks", {{"Project", 1, "Apollo"}, {"Pin", 2, "007"}});
  // The store takes an array of fixed size, so the record is copied out of its vector first.
  BYTE stored[qv::auth::kInterimRecordSize];
  std::memcpy(stored, record.data(), sizeof stored);
  ASSERT_TRUE(qv::auth::WriteInterimUITmp(qv::auth::LibraryPlace(printer), stored));
  failed = FALSE;
  void *s = LAPI_StartupAndConnect(nullptr, printer, block.get(), "127.0.0.1", TRUE, &failed);
  ASSERT_NE(s, nullptr);
  LAPI_Cleanup(s);
  const std::vector<std::string> logins = Logins();
  // Two connects but one login in the log: the first ended before anything was sent to the device.
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_THAT(logins[0], HasSubstr(R"("interim": {"name": "CtlInfo", "closing": "Thanks", "items": [)"
                                   R"({"name": "Project", "values": ["Apollo"]}, {"name": "Pin", "values": ["7"]}]})"));
  // The block's account is left out when answers are sent, even though the caller passed the
  // block.
  EXPECT_THAT(logins[0], Not(HasSubstr("record")));
  ClosePrinter(printer);
  ExpectNowhereInTheClear(u"Secr3tPass");
  ExpectNowhereInTheClear(u"Apollo");
}

TEST_F(LinkApiLogins, FetchesAskTheDeviceOnceEach) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"capability": {"auth_type": "Device"}, "logins": [{"user": "u"}],
    "encryption": {"kind": "UserDefined", "passphrase": "k"}, "refuse": {"fileinfo": [4, "NoFiles"]}})"));
  LinkApiSession *s = OpenSession(nullptr, "127.0.0.1", nullptr, kUpdateModeNone);
  ASSERT_NE(s, nullptr);
  // The fetches below run on this session, so it has to be logged in first.
  ASSERT_TRUE(LinkApiLogin(s, FALSE, 1, "u", "", "", "", 0, nullptr, nullptr));
  qv::linkapi::EncryptionSetting setting{};
  EXPECT_TRUE(LinkApiGetEncryptionSetting(s, &setting));
  EXPECT_EQ(GetPassphraseKind(setting.kind), 2);
  std::vector<BYTE> list(qv::linkapi::kHeaderFooterListSize);
  EXPECT_TRUE(LinkApiGetHeaderFooterList(s, list.data()));
  std::vector<BYTE> overlays(qv::linkapi::kOverlayListSize), copyProtect(qv::linkapi::kCopyProtectListSize);
  // The scenario refuses file information, and both the overlay and the copy-protect list are
  // asked for that way, so both fail. The refusal's text stays in the session, which remains
  // usable for the next fetch.
  EXPECT_FALSE(LinkApiGetOverlayList(s, overlays.data()));
  EXPECT_EQ(s->errorText, "NoFiles");
  EXPECT_FALSE(LinkApiGetCopyProtectList(s, copyProtect.data()));
  std::vector<BYTE> middle(qv::linkapi::kMiddleServerSettingSize);
  EXPECT_TRUE(LinkApiGetMiddleServerSetting(s, middle.data()));
  LAPI_Cleanup(s);
  const std::string log = device_.LogText();
  // The header/footer list travels as a permanent setting of kind 5, the overlay list as file
  // information of kind 9 and the copy-protect list as kind 6.
  EXPECT_THAT(log, HasSubstr(R"("op": "permanent", "flag": 0, "version": 1, "kind": 5)"));
  EXPECT_THAT(log, HasSubstr(R"("kind": 9, "request": [0, 1, 100, 0, 0, 0])"));
  EXPECT_THAT(log, HasSubstr(R"("kind": 6, "request": [0, 1, 8, 0, 0, 0])"));
  EXPECT_THAT(log, HasSubstr(R"("op": "middleserver")"));
}

}  // namespace

namespace {

// The settings library in the driver folder carries the session layer: the exports its siblings bind, and a
// device the folder's client cannot verify gets nothing.
TEST_F(LinkApiLogins, SettingsLibraryExportsTheSessionLayer) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"capability": {"auth_type": "Device"}})"));
  // Both libraries must offer the same exports, so each is loaded and checked by itself.
  for (const char *name : {"QVPDRJ1U.DLL", "QVPDRA1U.DLL"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path file = qvtest::driver_dir() / name;
    std::u16string path = u"Z:";
    // The driver folder is a path with forward slashes, seen through drive Z:. LoadLibraryW looks
    // for a file name with a path only where backslashes are used, so each slash is turned.
    for (char c : file.string()) path += c == '/' ? u'\\' : char16_t(c);
    HMODULE lib = LoadLibraryW(path.c_str());
    ASSERT_NE(lib, nullptr);
    for (const char *e : {"LAPI_StartupAndGetAuth", "LAPI_StartupAndConnect", "LAPI_Hidden_StartupAndConnect",
                          "LAPI_Cleanup", "LAPI_GetAuthType", "LAPI_AccessWarmUp", "LAPICom_Create", "LAPICom_Delete",
                          "GetAuthErrorMessage", "GetAuthMessageById", "Bidi_DocumentPropertySheets_Init",
                          "Bidi_DevicePropertySheets_Init", "WarnIfAuthenticationNotSet", "Prc_DocInitializeProc"})
      EXPECT_NE(GetProcAddress(lib, e), nullptr) << e;
    // GCC and Clang treat void (*)() as a neutral function type, so the cast through it does not
    // raise their warning about incompatible function casts.
    auto size = reinterpret_cast<DWORD (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(lib, "LAPI_Sizeof_OverlayList")));
    ASSERT_NE(size, nullptr);
    // A literal instead of the library's constant, so a change to the record's layout is noticed
    // here.
    EXPECT_EQ(size(), 18404u);
    auto open = reinterpret_cast<void *(*)(HANDLE, const char *)>(
        reinterpret_cast<void (*)()>(GetProcAddress(lib, "LAPI_StartupAndGetAuth")));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open(nullptr, "127.0.0.1"), nullptr);  // the folder's client trusts no certificate here
    FreeLibrary(lib);
  }
  // The failed opens left no trace in the log, so no request got through to the device.
  EXPECT_EQ(device_.LogText(), "");
}

}  // namespace

namespace {

// These declarations are written out by hand. With C linkage the linker matches names only, so a
// parameter changed in the library has to be changed here too.
extern "C" LONG Bidi_PrintStart_GetAuthCapability(HANDLE, LPCWSTR, void *, DeviceOptionBlock *, CHAR *, DWORD);
extern "C" LONG Bidi_PrintStart_VerifyAndEncryptKey(HANDLE, const CHAR *, void *, OEMDEV *, DeviceOptionBlock *,
                                                    WCHAR *, DWORD, BOOL);
extern "C" BOOL Bidi_PrintStart_IsCommunicate(HANDLE, void *, const CHAR *, LONG *);
extern "C" void *LAPICom_Create();
extern "C" BOOL LAPICom_Delete(void *);

// A demo printer whose device options name the address typed in; the driver folder's device-data library.
class PrintStart : public LinkApiLogins {
 protected:
  void Open(const std::string &scenario) {
    ASSERT_NO_FATAL_FAILURE(Start(scenario));
    // Without these switches the model counts as having neither user authentication nor an
    // encryption key, whatever the device answers.
    options_.model.UserAuthentication = 1;
    options_.model.EncryptionKey = 1;
    std::u16string dd = u"Z:";
    for (char c : (qvtest::driver_dir() / "QVPDRJ1D.DLL").string()) dd += c == '/' ? u'\\' : char16_t(c);
    SetDeviceDataLibraryPath(dd);
    settingstest::AddLocalPort(u"C:\\ps.prn");
    printer_ = settingstest::AddPrinterOn(u"Start Printer", u"C:\\ps.prn", u"Start Driver");
    ASSERT_NE(printer_, nullptr);
    cache_ = LAPICom_Create();
  }
  void TearDown() override {
    // The base class's TearDown expects no session reference to be left, so the cache is deleted
    // before it runs.
    LAPICom_Delete(cache_);
    if (printer_) ClosePrinter(printer_);
    SetDeviceDataLibraryPath(u"");
    LinkApiLogins::TearDown();
  }
  // Builds the block in zeroed memory, which also ends the address. autoAcquisition lets the
  // device's modes be taken into the block; verify only asks the device. The option count of 3
  // matches the list in OptionFixture, so Option[1] is user authentication and Option[2] account
  // track.
  static DeviceOptionBlock Options(const char16_t *address, SHORT autoAcquisition, SHORT verify) {
    DeviceOptionBlock b{};
    b.CustomAcquisition = 2;
    std::memcpy(b.IPAddress, address, std::char_traits<char16_t>::length(address) * 2);
    b.AutoAcquisition = autoAcquisition;
    b.nDeviceWord962 = verify;
    b.OptionCount = 3;
    b.Option[1] = 1;  // the device checks users
    return b;
  }
  // True only if the job's value exists and has exactly the size of the block. After a false
  // return `out` may be partly written, so its content must not be used then.
  bool JobOptionsStored(DeviceOptionBlock *out) {
    HKEY key = nullptr;
    if (qv::stores::OpenUserRegistryKey(u"Software", &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    const std::u16string path = qv::stores::UserKeyPath(u"Start Driver", u"Start Printer");
    if (qv::stores::OpenUserRegistryKey(path.c_str(), &key) != ERROR_SUCCESS) return false;
    // The size goes in as the room in `out` and comes back as the length stored, which is why it
    // is compared afterwards.
    DWORD size = sizeof *out, type = 0;
    const bool there = RegQueryValueExW(key, u"QA521149_HKCU", nullptr, &type, reinterpret_cast<BYTE *>(out),
                                        &size) == ERROR_SUCCESS && size == sizeof *out;
    RegCloseKey(key);
    return there;
  }
  OptionFixture options_;
  HANDLE printer_ = nullptr;
  void *cache_ = nullptr;
};

TEST_F(PrintStart, CapabilityMapsTheDeviceAndTheJobBlockIsKept) {
  ASSERT_NO_FATAL_FAILURE(Open(R"({"capability": {"auth_type": "Server", "account_mode": "Password"}})"));
  // Verification only: the device is asked, the caller's block stays, nothing is stored for the job.
  DeviceOptionBlock verify = Options(u"127.0.0.1", 0, 1);
  // A copy of the whole block, so the comparison below notices a change in any byte and not just
  // in the options.
  const DeviceOptionBlock before = verify;
  char address[16] = {'x'};
  EXPECT_TRUE(Bidi_PrintStart_GetAuthCapability(printer_, u"Start Printer", cache_, &verify, address, sizeof address));
  EXPECT_STREQ(address, "127.0.0.1");
  EXPECT_EQ(std::memcmp(&verify, &before, sizeof verify), 0);
  DeviceOptionBlock stored{};
  EXPECT_FALSE(JobOptionsStored(&stored));
  // Asking for the capability is not a login, so no credentials are involved up to here.
  EXPECT_EQ(device_.LogText().find("login"), std::string::npos);

  // Neither acquisition nor verification: nothing asked at all.
  DeviceOptionBlock idle = Options(u"127.0.0.1", 0, 0);
  // Taken before the call, so an equal log afterwards shows that this call asked nothing.
  const std::string asked = device_.LogText();
  EXPECT_TRUE(Bidi_PrintStart_GetAuthCapability(printer_, u"Start Printer", nullptr, &idle, nullptr, 0));
  EXPECT_EQ(device_.LogText(), asked);

  // With acquisition the caller's block takes the device's modes and is stored for the job.
  DeviceOptionBlock acquire = Options(u"127.0.0.1", 1, 0);
  EXPECT_TRUE(Bidi_PrintStart_GetAuthCapability(printer_, u"Start Printer", cache_, &acquire, nullptr, 0));
  EXPECT_EQ(DWORD{acquire.Option[1]}, 2u);  // "Server": DevUserAuthentic_GeneralSV
  EXPECT_EQ(DWORD{acquire.Option[2]}, 1u);  // "Password": DevAccountTrack_Ena
  ASSERT_TRUE(JobOptionsStored(&stored));
  EXPECT_EQ(std::memcmp(&stored, &acquire, sizeof stored), 0);

  // Unreachable: FALSE, and the job's block is stored as it came.
  DeviceOptionBlock away = Options(u"127.0.0.9", 1, 0);
  // Option[0] and the address differ from the block stored a moment ago, so finding them in the
  // store proves that this call wrote it.
  away.Option[0] = 1;
  const DeviceOptionBlock came = away;
  // A new cache has no session to the device reached before, so the call has to try the other
  // address itself.
  void *fresh = LAPICom_Create();
  EXPECT_FALSE(Bidi_PrintStart_GetAuthCapability(printer_, u"Start Printer", fresh, &away, nullptr, 0));
  LAPICom_Delete(fresh);
  ASSERT_TRUE(JobOptionsStored(&stored));
  EXPECT_EQ(std::memcmp(&stored, &came, sizeof stored), 0);

  LONG type = 0;
  EXPECT_TRUE(Bidi_PrintStart_IsCommunicate(printer_, cache_, "127.0.0.1", &type));
  // "Server" is reported as 2, the same index the acquisition put into Option[1].
  EXPECT_EQ(type, 2);
}

// The job's device options are stored for the 2016 render core only; the 2012 build acquires them all the same.
TEST_F(PrintStart, OnlyThe2016BuildStoresTheJobsDeviceOptions) {
  ASSERT_NO_FATAL_FAILURE(Open(R"({"capability": {"auth_type": "Server", "account_mode": "Password"}})"));
  // The 2012 build has to go first. The other way round, the block stored by the 2016 pass would
  // still be there and the check that nothing is stored would fail.
  for (ModelGeneration generation : {ModelGeneration::k2012, ModelGeneration::k2016}) {
    SCOPED_TRACE(qvtest::GenerationName(generation));
    qvtest::LibraryGenerationScope scope(generation);
    DeviceOptionBlock acquire = Options(u"127.0.0.1", 1, 0);
    EXPECT_TRUE(Bidi_PrintStart_GetAuthCapability(printer_, u"Start Printer", cache_, &acquire, nullptr, 0));
    EXPECT_EQ(DWORD{acquire.Option[1]}, 2u);
    DeviceOptionBlock stored{};
    EXPECT_EQ(JobOptionsStored(&stored), generation == ModelGeneration::k2016);
  }
}

TEST_F(PrintStart, VerifyStoresTheKeyOnlyAfterAnAcceptedLogin) {
  // Both accepted rows keep the device's key, but the use flag is 1 for "UserDefined" alone; for
  // "FactoryDefault" the key is stored with the flag at 0. A refused login leaves both the length
  // and the flag at 0.
  struct Case {
    const char *kind;
    const char *password;
    LONG status;
    const char16_t *text;
    bool key;
    SHORT useKey;
  } cases[] = {
      {"UserDefined", "pw", 0, u"", true, 1},
      {"FactoryDefault", "pw", 0, u"", true, 0},
      {"UserDefined", "bad", 4, u"AuthIllegalPassword", false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.password);
    // The printer serves all cases, so Open runs in the first one only; the device each case talks
    // to is started below.
    if (!printer_) {
      ASSERT_NO_FATAL_FAILURE(Open(R"({})"));
    }
    simdev::Device device;
    const auto certs = qvtest::root() / "certs";
    ASSERT_TRUE(device.Start(qvtest::root() / ("dev" + std::string(c.kind) + c.password), certs,
                             std::string(R"({"capability": {"auth_type": "Device"}, "logins": [)" + std::string(kBlockLogin) + R"(],
                               "encryption": {"kind": ")") + c.kind + R"(", "passphrase": "DeviceKey123"}})"));
    // The client is told the port of the device, so it can be installed only after Start, and
    // again for each new device.
    ASSERT_TRUE(simdev::InstallClient(qvtest::root() / "drive_c" / "lapi", device.configurationPort(), certs / "cert.pem"));
    SetLinkApiLibraryPath(u"C:\\lapi\\QVPDRJ1O.DLL");
    auto block = Block(1, u"u", c.password);
    DeviceOptionBlock options = Options(u"127.0.0.1", 1, 0);
    WCHAR text[8] = {u'x', u'x'};  // shorter than the refusal: cut and terminated
    WCHAR wide[64] = {};
    void *cache = LAPICom_Create();
    const LONG status = Bidi_PrintStart_VerifyAndEncryptKey(printer_, "127.0.0.1", cache, block.get(), &options, wide,
                                                            64, FALSE);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(std::u16string(wide), c.text);
    // The first call may have put a key into its block, so the second call, which checks the short
    // text buffer, gets a new one.
    DeviceOptionBlock again = Options(u"127.0.0.1", 1, 0);
    EXPECT_EQ(Bidi_PrintStart_VerifyAndEncryptKey(printer_, "127.0.0.1", cache, block.get(), &again, text, 8, FALSE),
              c.status);
    // A buffer of 8 holds 7 characters and the terminator, so "AuthIllegalPassword" becomes
    // "AuthIll".
    EXPECT_EQ(std::u16string(text), std::u16string(c.text).substr(0, 7));
    LAPICom_Delete(cache);
    EXPECT_EQ(options.nEncryptionKey, c.useKey);
    const SHORT length = options.nEncryptionPassLen;
    if (c.key) {
      ASSERT_GT(length, 0);
      BYTE key[73] = {};
      // Deciphering works in place, so it is done on a copy and the block keeps its enciphered
      // key. The buffer is zeroed and has the size of the field.
      std::memcpy(key, options.EncryptionPass, sizeof key);
      EXPECT_EQ(std::memcmp(key, "DeviceKey123", 12) != 0, true);  // enciphered
      DecryptPassword(qv::cipher::UiCipherSettings(), printer_, key, static_cast<DWORD>(length), sizeof key);
      EXPECT_STREQ(reinterpret_cast<char *>(key), "DeviceKey123");
    } else {
      EXPECT_EQ(length, 0);
      // The device was not even asked for its key, which is stronger than the key merely not being
      // kept.
      EXPECT_EQ(device.LogText().find("encryption"), std::string::npos);
    }
  }
}

// Every way a check can end without a login the device accepted: the device refused what it got, or nothing
// could be sent. Each is a failure for the Verify button and the print start alike, no key is kept and the
// device hands out none; the accepted rows show the same setup logs in.
TEST_F(PrintStart, ALoginTheDeviceDidNotAcceptIsAFailureAndGetsNoKey) {
  ASSERT_NO_FATAL_FAILURE(Open("{}"));
  enum class Answers { kNone, kMissing, kShort, kWrong, kRight };
  // Status 4 means that the device refused what it was sent, and 1 that nothing could be sent,
  // because there was no block or no complete set of answers.
  struct Case {
    const char *name;
    const char *authType;
    const char *password;  // null: no settings block
    Answers answers;       // what the store holds for the middle server; kNone: not asked for
    LONG status;
  } cases[] = {
      {"record accepted", "Device", "pw", Answers::kNone, 0},
      {"record refused", "Device", "bad", Answers::kNone, 4},
      {"no settings block", "Device", nullptr, Answers::kNone, 1},
      {"record on a middle server", "MiddleServer", "pw", Answers::kNone, 4},
      {"answers missing", "MiddleServer", "pw", Answers::kMissing, 1},
      {"answers short", "MiddleServer", "pw", Answers::kShort, 1},
      {"answers wrong", "MiddleServer", "pw", Answers::kWrong, 4},
      {"answers accepted", "MiddleServer", "pw", Answers::kRight, 0},
  };
  const qv::auth::StorePlace place = qv::auth::LibraryPlace(printer_);
  // One device per kind, each case on sessions of its own; what a case asked is the log's part it added.
  std::unique_ptr<simdev::Device> device;
  std::string kind;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The rows are grouped by authentication type, so a device is started twice in all: once for
    // the first three rows and once for the rest.
    if (kind != c.authType) {
      kind = c.authType;
      // The old device is destroyed before the next is created, so the two never run side by side.
      device.reset();
      device = std::make_unique<simdev::Device>();
      // A middle server takes the answers only; a device checking users itself, the block's account.
      const bool middle = kind == "MiddleServer";
      ASSERT_TRUE(simdev::StartTrustedDevice(*device, R"({"capability": {"auth_type": ")" + kind +
                                                          R"("}, "logins": [)" + (middle ? "" : kBlockLogin) + R"(],
          "interim_logins": [{"name": "CtlInfo", "closing": "Thanks", "items": [{"name": "Project", "values": ["Apollo"]}]}],
          "encryption": {"kind": "UserDefined", "passphrase": "DeviceKey123"}})"));
    }
    // The log goes on across cases. Cutting it at this length leaves what the current case added.
    const size_t logBefore = device->LogText().size();
    const std::vector<BYTE> record =
        InterimRecord("CtlInfo", "Thanks", {{"Project", 1, c.answers == Answers::kWrong ? "Gemini" : "Apollo"}});
    const bool whole = c.answers == Answers::kWrong || c.answers == Answers::kRight;
    // The record is stored whole, one byte short, or not at all. The wrong answers are complete
    // and properly enciphered, so it takes the device to refuse them.
    ASSERT_NO_FATAL_FAILURE(simdev::StoreInterimAnswers(
        place, u"InterimUITmp", record, whole ? record.size() : c.answers == Answers::kShort ? record.size() - 1 : 0));
    const BOOL interim = c.answers != Answers::kNone;
    auto block = c.password ? Block(1, u"u", c.password) : nullptr;
    DeviceOptionBlock options = Options(u"127.0.0.1", 1, 0);
    void *cache = LAPICom_Create();
    WCHAR text[260] = {};
    // The Verify button and the print start get the same cache, options and block one after the
    // other, and both have to return the same status.
    EXPECT_EQ(VerifyDeviceLogin(nullptr, printer_, static_cast<LinkApiCache *>(cache), &options, block.get(), text,
                                interim),
              c.status);
    EXPECT_EQ(Bidi_PrintStart_VerifyAndEncryptKey(printer_, "127.0.0.1", cache, block.get(), &options, text, 260,
                                                  interim),
              c.status);
    LAPICom_Delete(cache);
    const bool accepted = c.status == 0;
    // A key is present exactly if the login was accepted. Both calls share the options block, so
    // neither may have left a key in it after a refusal.
    EXPECT_EQ(options.nEncryptionPassLen > 0, accepted);
    const std::string asked = device->LogText().substr(logBefore);
    EXPECT_EQ(asked.find(R"("op": "encryption")") != std::string::npos, accepted) << asked;
  }
  // An empty record with 0 bytes just clears both stored values, so the last row's answers do not
  // outlive the test.
  ASSERT_NO_FATAL_FAILURE(simdev::StoreInterimAnswers(place, u"InterimUITmp", {}, 0));
}

TEST_F(PrintStart, ADeviceCertifiedForAnotherAddressHearsNoLogin) {
  const auto certs = qvtest::root() / "other";
  ASSERT_TRUE(simdev::MakeCertificate(certs, "127.0.0.2"));
  // Start would set up a device with a matching certificate, so the steps it takes are written out
  // here.
  ASSERT_NO_FATAL_FAILURE(UseDemoCipher());
  ASSERT_TRUE(device_.Start(qvtest::root() / "device", certs, R"({"capability": {"auth_type": "Device"}})"));
  ASSERT_TRUE(simdev::InstallClient(qvtest::root() / "drive_c" / "lapi", device_.configurationPort(), certs / "cert.pem"));
  SetLinkApiLibraryPath(u"C:\\lapi\\QVPDRJ1O.DLL");
  auto block = Block(1, u"u", "pw");
  DeviceOptionBlock options = Options(u"127.0.0.1", 1, 0);
  WCHAR text[64] = {};
  // Status 1, nothing could be sent, and the empty log below confirms it: the connection ends
  // before the account is offered. The call also works without a printer and a cache.
  EXPECT_EQ(Bidi_PrintStart_VerifyAndEncryptKey(nullptr, "127.0.0.1", nullptr, block.get(), &options, text, 64, FALSE), 1);
  EXPECT_EQ(device_.LogText(), "");
}

}  // namespace

namespace {

// A USB printer the machine's device tree names: offline, online, and not asked about.
TEST(DeviceAddress, UsbPrinterOnAPlantedDevice) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                            u"SYSTEM\\CurrentControlSet\\Enum\\USBPRINT\\RXT410\\7&1a2b&0&USB001\\Device Parameters",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Written in lower case and found as "USB001" below, so port names are compared without regard
  // to case.
  const char16_t port[] = u"usb001";
  ASSERT_EQ(RegSetValueExW(key, u"PortName", 0, REG_SZ, reinterpret_cast<const BYTE *>(port), sizeof port), 0);
  RegCloseKey(key);
  EXPECT_TRUE(IsUsbPortName(u"USB001"));
  EXPECT_FALSE(IsUsbPortName(u"USB002"));

  settingstest::AddLocalPort(u"USB001");
  // The port is the same in every row. Working offline and missing two-way support each have a
  // result of their own, and with checkUsb FALSE, as at print start, the port is not looked into
  // and the result is kAddressNone.
  struct Case {
    const char16_t *name;
    DWORD attributes;
    BOOL checkUsb;
    int result;
    BOOL usb;
  } cases[] = {
      {u"Usb Online", PRINTER_ATTRIBUTE_ENABLE_BIDI, TRUE, kAddressFound, TRUE},
      {u"Usb Offline", PRINTER_ATTRIBUTE_ENABLE_BIDI | PRINTER_ATTRIBUTE_WORK_OFFLINE, TRUE, kUsbOffline, FALSE},
      {u"Usb No Bidi", 0, TRUE, kUsbNoBidi, FALSE},
      {u"Usb Print Start", PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE, kAddressNone, FALSE},
  };
  std::u16string dd = u"Z:";
  for (char c : (qvtest::driver_dir() / "QVPDRJ1D.DLL").string()) dd += c == '/' ? u'\\' : char16_t(c);
  HMODULE library = LoadLibraryW(dd.c_str());
  ASSERT_NE(library, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    HANDLE printer = settingstest::AddPrinterOn(c.name, u"USB001", u"Usb Driver", c.attributes);
    ASSERT_NE(printer, nullptr);
    // This looks at the port alone, so it holds for the offline and the one-way printer too.
    EXPECT_EQ(IsUsbPrinterPort(printer), TRUE);
    ClosePrinter(printer);
    DeviceOptionBlock options{};
    // 7 and 'x' are values the call does not give, so a found printer shows that both were
    // written. A USB printer has no network address, hence the empty text.
    BOOL usb = 7;
    char address[64] = {'x'};
    EXPECT_EQ(GetDeviceAddressForPrinter(c.checkUsb, library, c.name, &options, &usb, address), c.result);
    if (c.result == kAddressFound) {
      EXPECT_EQ(usb, c.usb);
      EXPECT_STREQ(address, "");
    }
  }
  DeviceOptionBlock options{};
  // An unknown printer and a missing library have distinct results, and in both cases the two
  // output pointers may be null.
  EXPECT_EQ(GetDeviceAddressForPrinter(TRUE, library, u"Nobody", &options, nullptr, nullptr), kAddressNoPrinter);
  EXPECT_EQ(GetDeviceAddressForPrinter(TRUE, nullptr, u"Usb Online", &options, nullptr, nullptr), kAddressArgument);
  FreeLibrary(library);
}

}  // namespace

namespace {

// The device's header/footer items as the detail dialog's records.
std::vector<BYTE> HeaderFooterList(int count, int inUseEvery) {
  std::vector<BYTE> list(qv::linkapi::kHeaderFooterListSize);
  const int16_t n = static_cast<int16_t>(count);
  // The list starts with a 16-bit count; the items follow at offset 4, each 1000 bytes long.
  std::memcpy(list.data(), &n, sizeof n);
  // The count is written as given, but at most 20 items are laid out, so a caller can build a list
  // that claims more than it holds.
  for (int i = 0; i < count && i < 20; ++i) {
    BYTE *item = list.data() + 4 + 1000 * i;
    // With inUseEvery 1 every item is on, with 2 the first, third and so on. It must not be 0,
    // since it is a divisor.
    std::strcpy(reinterpret_cast<char *>(item), i % inUseEvery == 0 ? "On" : "Off");
    // The two bytes at the end are the letter é in UTF-8, which the record must hold as one UTF-16
    // character.
    std::snprintf(reinterpret_cast<char *>(item + 34), 64, "Setting %d \xc3\xa9", i + 1);
    // The first item has formats with a place in the record, "Date5" as 4 and "Time2" as 2. The
    // others have texts that are not known, which become 0.
    std::strcpy(reinterpret_cast<char *>(item + 360), i == 0 ? "Date5" : "Date9");
    std::strcpy(reinterpret_cast<char *>(item + 392), i == 0 ? "Time2" : "Time");
    std::strcpy(reinterpret_cast<char *>(item + 424), "Header");
    std::strcpy(reinterpret_cast<char *>(item + 584), "On");
    std::strcpy(reinterpret_cast<char *>(item + 616), "ON");   // exactly "On" only
    std::strcpy(reinterpret_cast<char *>(item + 648), "On ");
    std::memset(item + 712, 'f', 159);                          // a footer without terminator
    std::strcpy(reinterpret_cast<char *>(item + 968), "On");
  }
  return list;
}

TEST(DeviceHeaderFooter, ItemsBecomeRecords) {
  std::vector<BYTE> ui(sizeof(SheetUiState), 0);
  auto *state = reinterpret_cast<SheetUiState *>(ui.data());
  // The list claims 25 items and holds 20, so the reader must not follow the count past the end.
  EXPECT_TRUE(FillDeviceHeaderFooterRecords(HeaderFooterList(25, 2).data(), state));
  DeviceHeaderFooterRecord records[kDeviceHeaderFooterRecords];
  // The filler shows that the copy writes the fields itself and does not rely on cleared memory.
  std::memset(records, 0x77, sizeof records);
  CopySheetHeaderFooterRecords(state, records);
  const DeviceHeaderFooterRecord first = records[0];
  EXPECT_EQ(first.inUse, 1);
  EXPECT_EQ(std::u16string(first.name), u"Setting 1 é");
  EXPECT_EQ(first.dateFormat, 4);
  EXPECT_EQ(first.timeFormat, 2);
  EXPECT_EQ(std::u16string(first.headerText), u"Header");
  // The 159 letters have no terminator in the list; the record keeps 127 of them and adds its own.
  EXPECT_EQ(std::u16string(first.footerText), std::u16string(127, u'f'));
  const BYTE headerFlags[4] = {1, 0, 0, 0}, footerFlags[4] = {0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(first.headerFlags, headerFlags, 4), 0);
  EXPECT_EQ(std::memcmp(first.footerFlags, footerFlags, 4), 0);
  EXPECT_EQ(records[1].inUse, 0);  // "Off"
  EXPECT_EQ(records[2].dateFormat, 0);
  EXPECT_EQ(records[2].timeFormat, 0);
  EXPECT_EQ(DeviceStateOf(state)->headerFooterListEmpty, 0);
  // An empty list: nothing to show.
  EXPECT_FALSE(FillDeviceHeaderFooterRecords(HeaderFooterList(0, 1).data(), state));
  EXPECT_EQ(DeviceStateOf(state)->headerFooterListEmpty, 1);
}

// Each sheet keeps its own records, and a list with fewer items than the one before leaves none of its settings
// in use.
TEST(DeviceHeaderFooter, RecordsArePerSheetAndAShorterListLeavesNoneBehind) {
  // Each sheet's state is a zeroed buffer of its own, so anything shared between the two would
  // show up in the other's records.
  std::vector<BYTE> first(sizeof(SheetUiState), 0), second(sizeof(SheetUiState), 0);
  auto *a = reinterpret_cast<SheetUiState *>(first.data());
  auto *b = reinterpret_cast<SheetUiState *>(second.data());
  // One digit per record, so a failed comparison shows at once which of them are in use.
  auto inUse = [](SheetUiState *ui) {
    DeviceHeaderFooterRecord records[kDeviceHeaderFooterRecords];
    CopySheetHeaderFooterRecords(ui, records);
    std::string used;
    for (const DeviceHeaderFooterRecord &r : records) used += r.inUse ? '1' : '0';
    return used;
  };
  const std::string none(kDeviceHeaderFooterRecords, '0');
  struct Case {
    const char *step;
    SheetUiState *sheet;
    int count;
    std::string a, b;  // the records in use afterwards, per sheet
  } cases[] = {
      {"five on the first sheet", a, 5, "11111" + none.substr(5), none},
      {"two on the second", b, 2, "11111" + none.substr(5), "11" + none.substr(2)},
      {"then one on the first", a, 1, "1" + none.substr(1), "11" + none.substr(2)},
      {"then none on the second", b, 0, "1" + none.substr(1), none},
  };
  // The steps build on each other and both sheets are checked after each one. After five items and
  // then one on the first sheet, its records two to five must be off again while the second sheet
  // keeps its two.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.step);
    FillDeviceHeaderFooterRecords(HeaderFooterList(c.count, 1).data(), c.sheet);
    EXPECT_EQ(inUse(a), c.a);
    EXPECT_EQ(inUse(b), c.b);
  }
}

TEST_F(PrintStart, ListRefreshesLogInSilentlyAndSayWhyOnlyWhenAsked) {
  // A refused login is always reported, with message 441. An unreachable device is reported, with
  // message 154, only if the user started the refresh, and a refused fetch shows nothing even
  // then.
  struct Case {
    const char *name;
    const char16_t *address;
    const char *password;
    bool refuseFetch;
    bool userStarted;
    BOOL result;
    int message;  // 0 none
  } cases[] = {
      {"fetched", u"127.0.0.1", "pw", false, false, TRUE, 0},
      {"login refused", u"127.0.0.1", "bad", false, false, FALSE, 441},
      {"fetch refused", u"127.0.0.1", "pw", true, true, FALSE, 0},
      {"unreachable, not asked by the user", u"127.0.0.9", "pw", false, false, FALSE, 0},
      {"unreachable, asked by the user", u"127.0.0.9", "pw", false, true, FALSE, 154},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (!printer_) {
      ASSERT_NO_FATAL_FAILURE(Open("{}"));
    }
    simdev::Device device;
    const auto certs = qvtest::root() / "certs";
    std::string scenario = R"({"capability": {"auth_type": "Device"}, "logins": [)" + std::string(kBlockLogin) + R"(])";
    if (c.refuseFetch) scenario += R"(, "refuse": {"permanent": [4, "NoList"]})";
    ASSERT_TRUE(device.Start(qvtest::root() / ("refresh" + std::string(c.name)), certs, scenario + "}"));
    ASSERT_TRUE(simdev::InstallClient(qvtest::root() / "drive_c" / "lapi", device.configurationPort(), certs / "cert.pem"));
    SetLinkApiLibraryPath(u"C:\\lapi\\QVPDRJ1O.DLL");
    // Drops the boxes of the case before, so the number checked below belongs to this case. The
    // answer has to be waiting before the refresh, which may open a box.
    qv::ui_test::reset();
    qv::ui_test::answer_message_box(IDOK);
    auto block = Block(1, u"u", c.password);
    DeviceOptionBlock options = Options(c.address, 1, 0);
    // 0x55 stands for settings left from an earlier fetch. The sheet's state only points to the
    // buffer, which therefore has to live as long as the state is used.
    std::vector<BYTE> ui(sizeof(SheetUiState), 0), list(qv::linkapi::kHeaderFooterListSize, 0x55);
    auto *state = reinterpret_cast<SheetUiState *>(ui.data());
    state->headerFooterList = list.data();
    state->headerFooterListSize = static_cast<DWORD>(list.size());
    const BOOL result = c.userStarted ? RefreshDeviceHeaderFooterListEx(nullptr, printer_, nullptr, &options, block.get(), state)
                                      : RefreshDeviceHeaderFooterList(nullptr, printer_, nullptr, &options, block.get(), state);
    EXPECT_EQ(result, c.result);
    // The sheet's own flag has to agree with the result, since the list itself cannot tell an
    // empty answer from a failed fetch.
    EXPECT_EQ(DeviceStateOf(state)->headerFooterListValid, c.result);
    const auto boxes = qv::ui_test::message_boxes();
    ASSERT_EQ(boxes.size(), c.message ? 1u : 0u);
    if (c.message) {
      WCHAR text[300] = {};
      // The expected text is looked up by its number, so the check does not depend on the wording.
      qv::stores::GetMessageText(c.message, text, 300);
      EXPECT_EQ(boxes[0].text, std::u16string(text));
    }
    if (c.refuseFetch) {
      EXPECT_EQ(std::count(list.begin(), list.end(), 0), static_cast<long>(list.size()));  // zeroed, not kept
    }
  }
}

// The sheet's sync routines ask the device through the printer's device link, in each build into the lists that
// build keeps: the 2016 build into the host's buffers, the 2012 build into the plug-in's UI state. A device that
// refuses the lists leaves them empty and the routines report it.
TEST_F(PrintStart, SyncRoutinesAskTheDeviceForEachBuildsLists) {
  ASSERT_NO_FATAL_FAILURE(Open(R"({"capability": {"auth_type": "Device"}, "logins": [)" + std::string(kBlockLogin) + R"(]})"));
  for (ModelGeneration g : qvtest::kBothGenerations) {
    // Switches the library to this build for one pass of the loop and back when the pass ends.
    qvtest::LibraryGenerationScope scope(g);
    const bool of2012 = g == ModelGeneration::k2012;
    for (const bool refused : {false, true}) {
      SCOPED_TRACE(std::string(qvtest::GenerationName(g)) + (refused ? " refused" : " answered"));
      simdev::Device device;
      const auto certs = qvtest::root() / "certs";
      std::string scenario = R"({"capability": {"auth_type": "Device"}, "logins": [)" + std::string(kBlockLogin) + R"(])";
      if (refused) scenario += R"(, "refuse": {"fileinfo": [4, "NoFiles"], "permanent": [4, "NoList"]})";
      ASSERT_TRUE(device.Start(qvtest::root() / ("sync" + std::to_string(refused) + qvtest::GenerationName(g)), certs,
                               scenario + "}"));
      ASSERT_TRUE(simdev::InstallClient(qvtest::root() / "drive_c" / "lapi", device.configurationPort(), certs / "cert.pem"));
      SetLinkApiLibraryPath(u"C:\\lapi\\QVPDRJ1O.DLL");
      auto block = Block(1, u"u", "pw");
      // The routines find everything through the page: its lParam leads to this record, the record
      // to the context, and the context to the printer and the credential block. All of them must
      // outlive the calls below.
      auto record = std::make_unique<PluginPageRecord>();
      PluginContext context{};
      context.printer = printer_;
      context.block = block.get();
      record->context = &context;
      record->options = Options(u"127.0.0.1", 1, 0);
      PROPSHEETPAGEW ctx{};
      ctx.dwSize = sizeof ctx;
      ctx.lParam = reinterpret_cast<LPARAM>(record.get());
      SheetUiState *ui = GetSheetUiState(&ctx);
      ASSERT_NE(ui, nullptr);
      // The host's buffers, which only the 2016 build reads; a stale 0x55 shows what was written.
      std::vector<BYTE> overlays(qv::linkapi::kOverlayListSize, 0x55), headerFooter(qv::linkapi::kHeaderFooterListSize, 0x55);
      ui->overlayList = overlays.data(), ui->overlayListSize = DWORD(overlays.size());
      ui->headerFooterList = headerFooter.data(), ui->headerFooterListSize = DWORD(headerFooter.size());
      std::memset(record->uiState.deviceLists.overlayList, 0x55, sizeof record->uiState.deviceLists.overlayList);
      std::memset(record->uiState.deviceLists.headerFooterList, 0x55, sizeof record->uiState.deviceLists.headerFooterList);
      qv::ui_test::reset();
      // The last argument is FALSE, so a refusal is reported by the result alone and the check for
      // message boxes below finds none.
      EXPECT_EQ(SyncDevOverlayList(nullptr, &ctx, FALSE), refused ? 0 : 1);
      EXPECT_EQ(SyncHeaderFooterList(nullptr, &ctx, FALSE), refused ? 0 : 1);
      EXPECT_TRUE(qv::ui_test::message_boxes().empty());
      // The device was asked for both lists.
      const std::string log = device.LogText();
      EXPECT_THAT(log, HasSubstr(R"("kind": 9, "request": [0, 1, 100, 0, 0, 0])"));
      EXPECT_THAT(log, HasSubstr(R"("op": "permanent", "flag": 0, "version": 1, "kind": 5)"));
      // Each fetch cleared the list it keeps before the device wrote into it; the other place stays as it was.
      auto all = [](const BYTE *p, size_t n, BYTE v) { return std::all_of(p, p + n, [v](BYTE b) { return b == v; }); };
      const BYTE *embeddedOverlay = record->uiState.deviceLists.overlayList;
      const BYTE *embeddedHeader = record->uiState.deviceLists.headerFooterList;
      // The first two bytes are the list's count. The place the build uses must read 0, the other
      // still 0x55: the 2012 build writes into the record, the 2016 build into the host's buffers.
      EXPECT_TRUE(all(embeddedOverlay, 2, of2012 ? 0 : 0x55)) << "the embedded overlay count";
      EXPECT_TRUE(all(embeddedHeader, 2, of2012 ? 0 : 0x55)) << "the embedded header/footer count";
      EXPECT_TRUE(all(overlays.data(), 2, of2012 ? 0x55 : 0)) << "the host's overlay count";
      EXPECT_TRUE(all(headerFooter.data(), 2, of2012 ? 0x55 : 0)) << "the host's header/footer count";
      if (of2012) {
        // The count is 0 whether the device answered or refused, so these flags are what tells the
        // two apart.
        EXPECT_EQ(LONG{record->uiState.deviceLists.overlayLoaded}, refused ? 0 : 1);
        EXPECT_EQ(LONG{record->uiState.deviceLists.headerFooterLoaded}, refused ? 0 : 1);
      }
      // Gives up what the sheet holds for the device's overlays while the page and its record
      // still exist.
      ReleaseSheetDeviceOverlays(&ctx);
    }
  }
}

TEST_F(PrintStart, VerifyButtonsGetTheDevicesAnswer) {
  ASSERT_NO_FATAL_FAILURE(Open(R"({"capability": {"auth_type": "Device"}, "logins": [)" + std::string(kBlockLogin) + R"(],
    "login_refusal": "AuthIllegalPassword"})"));
  // A refusal gives status 4 and the device's text. An unreachable device gives status 1 and an
  // empty text, as there is no answer to pass on.
  struct Case {
    const char *password;
    const char16_t *address;
    LONG status;
    const char16_t *text;
  } cases[] = {{"pw", u"127.0.0.1", 0, u""}, {"bad", u"127.0.0.1", 4, u"AuthIllegalPassword"},
               {"pw", u"127.0.0.9", 1, u""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.password);
    auto block = Block(1, u"u", c.password);
    DeviceOptionBlock options = Options(c.address, 1, 0);
    WCHAR text[260] = {u'x'};
    // All three cases use one cache, so the login accepted in the first must not let the wrong
    // password of the second through.
    EXPECT_EQ(VerifyDeviceLogin(nullptr, printer_, static_cast<LinkApiCache *>(cache_), &options, block.get(), text, FALSE),
              c.status);
    EXPECT_EQ(std::u16string(text), c.text);
  }
}

}  // namespace
