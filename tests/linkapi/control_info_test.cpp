// The middle server's control information cached per user and printer: the stored form as a python reader and
// openssl see it, what a round trip keeps, damaged values, and the refresh while a session opens.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "auth_state.h"
#include "auth_store.h"
#include "cipher_primitives.h"
#include "cipher_settings.h"
#include "control_info.h"
#include "key_config.h"
#include "linkapi_session.h"
#include "qvtest.h"
#include "session_login.h"
#include "session_open.h"
#include "sim_device.h"
#include "../settings/cipher/cipher_fixture.h"
#include "../settings/test_printers.h"

using namespace qv::devlink;
using qv::linkapi::InterimItemDefinition;
using qv::linkapi::MiddleServerSettingRecord;
using ::testing::HasSubstr;
using ::testing::Not;

// The tests check the cached control information as it lies in the registry key of a printer they
// add themselves. ControlInfoStore supplies cipher keys, the printer and a sample record, and
// calls WriteControlInfo and ReadControlInfo directly, while Stored and Plant reach the raw bytes
// behind them. ControlInfoRefreshing serves the same record from a simulated device and drives the
// refresh through OpenSession, judging it by the values left in the registry and the fetches in
// the device's log. Start has to run before Open there, since it sets the model, the device's
// scenario and the library path.
extern "C" void LAPI_Cleanup(void *);

namespace {

// The test keys, the AES form of key 2 for model 3, and a printer whose middle-server key the functions open.
class ControlInfoStore : public ::testing::Test {
 protected:
  // The key configuration and the cipher settings are shared by the whole process, so they are set
  // before anything is written and TearDown puts both back for the tests that follow.
  void SetUp() override {
    keys_ = TestKeys();
    qv::cipher::SetKeyConfig(keys_);
    qv::cipher::UiCipherSettings() = qv::cipher::CipherSettings{qv::cipher::kCipherAes, 2, 3};
    settingstest::AddLocalPort(u"C:\\ci.prn");
    printer_ = settingstest::AddPrinterOn(u"Middle Printer", u"C:\\ci.prn", u"Middle Driver");
    ASSERT_NE(printer_, nullptr);
    // Value-initialised, so whatever FillRecord leaves unset is zero and the strings it copies in
    // start from cleared buffers.
    record_.reset(new MiddleServerSettingRecord{});
  }
  // Runs even when an assertion in SetUp failed, which is why the printer handle may still be null
  // here.
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    qv::cipher::UiCipherSettings() = qv::cipher::CipherSettings{};
    qv::cipher::SetKeyConfig(std::nullopt);
  }
  // Asks the registry for the size first and then for the data. A value that does not exist gives
  // an empty vector, so callers compare the size before they look at bytes.
  std::vector<BYTE> Stored(const char16_t *name) {
    HKEY key = qv::auth::OpenMiddleServerKey(qv::auth::LibraryPlace(printer_));
    DWORD size = 0;
    std::vector<BYTE> out;
    if (RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
      out.resize(size);
      RegQueryValueExW(key, name, nullptr, nullptr, out.data(), &size);
    }
    RegCloseKey(key);
    return out;
  }
  // Writes the bytes as they are, with no enciphering or size check, so a test can store a form
  // WriteControlInfo would not produce. A failed assertion leaves only this function; the calling
  // test goes on.
  void Plant(const char16_t *name, const std::vector<BYTE> &bytes) {
    HKEY key = qv::auth::OpenMiddleServerKey(qv::auth::LibraryPlace(printer_));
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size())), 0);
    RegCloseKey(key);
  }
  // A definition of each kind the cache keeps, twelve in all.
  void FillRecord() {
    MiddleServerSettingRecord &r = *record_;
    std::strcpy(r.name, "Control-7");
    // Two more than the ten definitions the cache keeps: the count is expected back as 12 while
    // items 10 and 11 come back empty.
    r.count = 12;
    std::memset(r.controlText, 'c', 40);
    // The kind decides which member of the definition carries its value, so the assignments after
    // the loop must match this order: index 5 is kind 6 and fills the list, index 7 is kind 9 and
    // fills the long text. The last three only repeat earlier kinds to get past ten.
    const uint8_t kinds[12] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 2, 1, 1};
    for (int i = 0; i < 12; ++i) {
      InterimItemDefinition &d = r.items[i];
      d.kind = kinds[i];
      // A different value for each definition, 0x40 for the first and 0x49 for the tenth, so a
      // definition restored to the wrong slot shows up.
      d.lead = static_cast<uint8_t>(0x40 + i);
      d.displayState = 1;
      d.inputAttribute = 3;
      std::snprintf(d.label, sizeof d.label, "Label %d", i);
      std::snprintf(d.secondText, sizeof d.secondText, "Second %d", i);
      std::memset(d.key, 'k', 32);  // 32 characters, no terminator: 31 come back
      std::strcpy(d.shortText, "short");
    }
    std::strcpy(r.items[0].text.text, "Default text");
    r.items[0].text.tail[2] = 5;
    r.items[1].number.value = -5;
    r.items[1].number.lower = -100;
    r.items[1].number.upper = 100;
    // Neither 0 nor 1 on purpose: the round trip turns it into 1.
    r.items[2].onOff.value = 2;
    std::strcpy(r.items[2].onOff.first, "Yes");
    std::strcpy(r.items[2].onOff.second, "No");
    r.items[3].date.year = 2026;
    std::strcpy(r.items[3].date.fields[4], "-0");
    r.items[3].date.format = 4;
    std::strcpy(r.items[4].fixedText, "Fixed");
    auto &list = r.items[5].list;
    std::strcpy(list.defaultKey, "EntryB");
    list.count = 25;  // more than the list holds
    for (int e = 0; e < 20; ++e) std::snprintf(list.entries[e].key, 32, "Entry%d", e);
    // 130 characters, of which 127 come back.
    std::memset(list.entries[3].text, 't', 130);
    auto &table = r.items[6].table;
    std::strcpy(table.texts[19], "Last column");
    table.count = 1;
    std::strcpy(table.entries[0].key, "Row");
    // Exactly 16 characters; the last one is lost on the way back, leaving "sixteen-chars-x".
    std::strcpy(r.items[7].longText[0].text16, "sixteen-chars-xx");
    std::strcpy(r.items[8].longText[1].text, "Long ten");
    r.items[8].longText[1].tail[1] = 8;
  }
  qv::cipher::KeyConfig keys_;
  HANDLE printer_ = nullptr;
  std::unique_ptr<MiddleServerSettingRecord> record_;
};

// Fills each field at or beyond its limit, stores the record and restores it into a second one, so
// that a value can only match if it went through the registry.
TEST_F(ControlInfoStore, RoundTripKeepsTenDefinitionsWithinTheirLimits) {
  FillRecord();
  WriteControlInfo(printer_, 7, record_.get());
  EXPECT_EQ(Stored(u"ControlInfo").size(), kControlInfoSize);
  std::unique_ptr<MiddleServerSettingRecord> back(new MiddleServerSettingRecord{});
  std::memset(back->items[11].label, 'x', 10);  // cleared by the restore
  ASSERT_TRUE(ReadControlInfo(printer_, back.get()));
  const MiddleServerSettingRecord &r = *back;
  EXPECT_STREQ(r.name, "Control-7");
  EXPECT_EQ(r.count, 12);
  EXPECT_EQ(std::string(r.controlText), std::string(31, 'c'));
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.items[i].kind, record_->items[i].kind);
    EXPECT_EQ(r.items[i].lead, 0x40 + i);
    EXPECT_EQ(r.items[i].inputAttribute, 3);
    EXPECT_EQ(std::string(r.items[i].label), "Label " + std::to_string(i));
    EXPECT_EQ(std::string(r.items[i].key), std::string(31, 'k'));
    EXPECT_STREQ(r.items[i].shortText, "short");
  }
  for (int i = 10; i < 12; ++i) EXPECT_EQ(r.items[i].kind, 0) << i;
  EXPECT_EQ(r.items[11].label[0], 0);
  EXPECT_STREQ(r.items[0].text.text, "Default text");
  EXPECT_EQ(r.items[0].text.tail[2], 5);
  EXPECT_EQ(r.items[1].number.value, -5);
  EXPECT_EQ(r.items[1].number.lower, -100);
  EXPECT_EQ(r.items[1].number.upper, 100);
  EXPECT_EQ(r.items[2].onOff.value, 1);  // any nonzero default is the first choice
  EXPECT_STREQ(r.items[2].onOff.second, "No");
  EXPECT_EQ(r.items[3].date.year, 2026);
  EXPECT_STREQ(r.items[3].date.fields[4], "-0");
  EXPECT_EQ(r.items[3].date.format, 4);
  EXPECT_STREQ(r.items[4].fixedText, "Fixed");
  EXPECT_STREQ(r.items[5].list.defaultKey, "EntryB");
  // The 25 claimed by FillRecord is cut to the 20 entries the list holds, so a reader looping up
  // to the count stays inside the array.
  EXPECT_EQ(r.items[5].list.count, 20);
  EXPECT_STREQ(r.items[5].list.entries[19].key, "Entry19");
  EXPECT_EQ(std::string(r.items[5].list.entries[3].text), std::string(127, 't'));
  EXPECT_STREQ(r.items[6].table.texts[19], "Last column");
  EXPECT_STREQ(r.items[6].table.entries[0].key, "Row");
  EXPECT_STREQ(r.items[7].longText[0].text16, "sixteen-chars-x");
  EXPECT_STREQ(r.items[8].longText[1].text, "Long ten");
  EXPECT_EQ(r.items[8].longText[1].tail[1], 8);
}

// Starts from a valid stored value and spoils one property at a time, the size or the format
// number, so each refusal has a single cause.
TEST_F(ControlInfoStore, DamagedValuesAreNotRead) {
  FillRecord();
  WriteControlInfo(printer_, 7, record_.get());
  const std::vector<BYTE> good = Stored(u"ControlInfo");
  struct Case {
    const char *name;
    size_t size;
    double format;
    bool renewalKept;
  } cases[] = {
      {"one byte short", kControlInfoSize - 1, 40.09, true},
      {"one byte long", kControlInfoSize + 1, 40.09, true},
      {"another format", kControlInfoSize, 40.08, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> bytes = good;
    // Shortening drops the last byte and lengthening appends a zero; everything before that stays
    // valid.
    bytes.resize(c.size);
    // The format number is a double at offset 8, after the four-byte mark and a four-byte zero.
    // The two size cases write back 40.09, the value already there.
    std::memcpy(bytes.data() + 8, &c.format, sizeof c.format);
    Plant(u"ControlInfo", bytes);
    // Stored anew in each pass, because reading another format deletes it and the next case would
    // otherwise start without it.
    WriteRenewalFlag(printer_, 7);
    EXPECT_FALSE(ReadControlInfo(printer_, record_.get()));
    // A wrong size leaves RenewalFlag alone, while a value of the right size in another format
    // takes the flag with it.
    EXPECT_EQ(ReadRenewalFlag(printer_, nullptr), c.renewalKept);
  }
  // Without a record only the value is checked, and a valid one leaves RenewalFlag.
  Plant(u"ControlInfo", good);
  WriteRenewalFlag(printer_, 7);
  EXPECT_TRUE(ReadControlInfo(printer_, nullptr));
  int32_t id = 0;
  EXPECT_TRUE(ReadRenewalFlag(printer_, &id));
  EXPECT_EQ(id, 7);
  DeleteControlInfo(printer_);
  EXPECT_FALSE(ReadControlInfo(printer_, nullptr));
  // Flags only at exactly four bytes.
  Plant(u"ResetFlag", {1, 0, 0});
  EXPECT_FALSE(ReadResetFlag(printer_, nullptr));
  WriteResetFlag(printer_, 1);
  int32_t reset = 0;
  EXPECT_TRUE(ReadResetFlag(printer_, &reset));
  EXPECT_EQ(reset, 1);
}

// A python3 struct reader finds the fields at their places and openssl deciphers the enciphered areas; no
// label travels in the clear.
TEST_F(ControlInfoStore, PythonAndOpensslReadTheStoredForm) {
  FillRecord();
  WriteControlInfo(printer_, 7, record_.get());
  const std::vector<BYTE> blob = Stored(u"ControlInfo");
  ASSERT_EQ(blob.size(), kControlInfoSize);
  // Searches the whole value, so a label left readable anywhere in it fails the test, not just one
  // at the expected place.
  EXPECT_EQ(std::string(blob.begin(), blob.end()).find("Label 1"), std::string::npos);
  const auto file = qvtest::root() / "controlinfo.bin";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(blob.data()), blob.size());
  const auto script = qvtest::root() / "read.py";
  // Definitions start at offset 56 and take 5464 bytes each, so the script looks at the third one,
  // index 2, at 10984. Its kind is 3 and its label "Label 2", the values expected below.
  std::ofstream(script) << R"(import struct, sys
b = open(sys.argv[1], "rb").read()
magic, zero, fmt, cid = struct.unpack_from("<4sIdi", b, 0)
name = b[20:52].split(b"\0")[0].decode()
count, = struct.unpack_from("<h", b, 52)
item = 56 + 5464 * 2
kind = b[item + 435]
label_len, = struct.unpack_from("<h", b, item + 82)
ct_len, = struct.unpack_from("<h", b, 54746)
print(magic.decode(), fmt, cid, name, count, kind, b[item + 434], label_len, ct_len, b[item + 1:item + 1 + label_len].hex())
)";
  std::string out;
  ASSERT_EQ(qvtest::run("python3 '" + script.string() + "' '" + file.string() + "'", &out), 0) << out;
  std::istringstream in(out);
  std::string magic, name, hex;
  double format = 0;
  int id = 0, count = 0, kind = 0, attribute = 0, labelLength = 0, controlLength = 0;
  in >> magic >> format >> id >> name >> count >> kind >> attribute >> labelLength >> controlLength >> hex;
  EXPECT_EQ(magic, "VQCI");
  // An exact comparison works because python prints a double with enough digits to read the same
  // value back.
  EXPECT_EQ(format, 40.09);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(name, "Control-7");
  EXPECT_EQ(count, 12);
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(attribute, 3);
  // The label's 7 characters fill one 16-byte AES block, and the 31 characters kept of the control
  // text fill two, hence 32.
  EXPECT_EQ(labelLength, 16);
  EXPECT_EQ(controlLength, 32);
  std::vector<uint8_t> cipher;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) cipher.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  // The key is derived here step by step instead of by the code that wrote the value: the
  // scrambled material's first 10 bytes are hashed into the 32-byte key, the next 10 into a digest
  // whose first 16 bytes serve as the initialisation vector.
  const qv::cipher::KeyMaterial material =
      qv::cipher::ScrambleKeyMaterial(keys_, qv::cipher::FindAesKeyMaterial(keys_, 2, 3));
  const qv::cipher::Sha256 key = qv::cipher::Sha256Digest(std::span(material.data(), 10));
  const qv::cipher::Sha256 iv = qv::cipher::Sha256Digest(std::span(material.data() + 10, 10));
  const auto plain = OpensslDecrypt("-aes-256-cbc -K " + ToHex(key.data(), 32) + " -iv " +
                                        ToHex(iv.data(), 16),
                                    cipher.data(), cipher.size());
  // The padding is still in the deciphered block, so its size is 16 and only the first 7
  // characters are compared.
  ASSERT_EQ(plain.size(), 16u);
  EXPECT_EQ(std::string(plain.begin(), plain.begin() + 7), "Label 2");
}

// The refresh while a session opens, against the simulator: a middle-server device with control id 7.
class ControlInfoRefreshing : public ControlInfoStore {
 protected:
  // Serves the record's own bytes, base64-encoded, as the device's answer. The extra text is
  // placed after the closing brace of "answers", so it has to begin with a comma to keep the
  // scenario valid JSON.
  void Start(const std::string &extra = "") {
    model_.InterimAuthenticSetting = 1;
    AuthModel m{&model_, nullptr, nullptr};
    SetAuthModel(&m);
    FillRecord();
    const std::string payload(reinterpret_cast<const char *>(record_.get()), sizeof *record_);
    const std::string scenario = R"({"capability": {"auth_type": "MiddleServer", "control_id": 7}, "answers": {"middleserver": ")" +
                                 simdev::Base64(payload) + "\"}" + extra + "}";
    ASSERT_TRUE(simdev::StartTrustedDevice(device_, scenario));
    SetLinkApiLibraryPath(u"C:\\lapi\\QVPDRJ1O.DLL");
    place_ = qv::auth::LibraryPlace(printer_);
  }
  // Clears the model first, as it refers to a member of this fixture, then calls the base version,
  // which would otherwise not run and would leave the keys set.
  void TearDown() override {
    SetAuthModel(nullptr);
    ControlInfoStore::TearDown();
  }
  // The session is closed at once; the tests look only at what opening it left in the registry and
  // in the device's log.
  void Open(int mode) { LAPI_Cleanup(OpenSession(printer_, "127.0.0.1", nullptr, mode)); }
  // Counts over the device's whole log, so the number is a running total: an open that fetches
  // nothing leaves it as it was.
  size_t Fetches() {
    size_t n = 0;
    for (const std::string &line : device_.Log()) n += line.find(R"("op": "middleserver")") != std::string::npos;
    return n;
  }
  // Puts the same recognisable bytes, 1, 2, 3 and then zeros, into both the stored answers and
  // their temporary copy, since a reset has to replace both.
  void PlantAnswers() {
    BYTE answers[qv::auth::kInterimRecordSize] = {1, 2, 3};
    ASSERT_TRUE(qv::auth::WriteInterimUI(place_, answers));
    ASSERT_TRUE(qv::auth::WriteInterimUITmp(place_, answers));
  }
  // Whether both values still hold the planted answers (a reset replaces them by the items' defaults).
  bool AnswersKept() {
    // Both buffers start zeroed and both reads must succeed, so a missing value counts as not
    // kept.
    BYTE answers[qv::auth::kInterimRecordSize] = {}, kept[qv::auth::kInterimRecordSize] = {};
    return qv::auth::ReadInterimUI(place_, answers) && qv::auth::ReadInterimUITmp(place_, kept) &&
           answers[0] == 1 && answers[1] == 2 && answers[2] == 3 && kept[0] == 1 && kept[1] == 2 && kept[2] == 3;
  }
  // Returns 0xFFFFFFFF when no count is stored, which keeps that apart from a stored 0.
  DWORD UpdateCount() {
    DWORD n = 0;
    return qv::auth::ReadUpdateCount(place_, &n) ? n : 0xFFFFFFFFu;
  }
  ModelInfo model_{};
  simdev::Device device_;
  qv::auth::StorePlace place_{};
};

// Begins with no cache, flag or count, so the first open has to fetch. The later opens then show
// that a current cache causes neither a second fetch nor a second reset.
TEST_F(ControlInfoRefreshing, NewControlInformationIsStoredOnceAndResetsTheAnswers) {
  ASSERT_NO_FATAL_FAILURE(Start());
  PlantAnswers();
  Open(kUpdateModeWhenStale);
  EXPECT_EQ(Fetches(), 1u);
  std::unique_ptr<MiddleServerSettingRecord> back(new MiddleServerSettingRecord{});
  ASSERT_TRUE(ReadControlInfo(printer_, back.get()));
  EXPECT_STREQ(back->name, "Control-7");
  int32_t renewal = 0, reset = 0;
  EXPECT_TRUE(ReadRenewalFlag(printer_, &renewal));
  EXPECT_EQ(renewal, 7);
  // With no count stored before, the first reset starts it at 1.
  EXPECT_EQ(UpdateCount(), 1u);
  EXPECT_FALSE(AnswersKept());
  // The new items' defaults take their place, in both values.
  for (auto read : {&qv::auth::ReadInterimUI, &qv::auth::ReadInterimUITmp}) {
    BYTE stored[qv::auth::kInterimRecordSize] = {};
    ASSERT_TRUE(read(place_, stored));
    // Stored answers are a raw record, so they are turned into login items to read their values;
    // the deleter hands the items back to FreeInterimLoginItems.
    std::unique_ptr<qv::linkapi::InterimLoginItems, void (*)(qv::linkapi::InterimLoginItems *)> items(
        BuildInterimLoginItems(printer_, stored), FreeInterimLoginItems);
    ASSERT_NE(items, nullptr);
    // Ten, although the device's record claims 12: the items are limited to the definitions the
    // cache keeps.
    EXPECT_EQ(items->head.itemCount, 10);
    EXPECT_STREQ(items->items[0].values[0], "Default text");
    EXPECT_STREQ(items->items[1].values[0], "-5");
  }
  EXPECT_TRUE(ReadResetFlag(printer_, &reset));
  EXPECT_EQ(reset, 1);
  // Current now: the next open asks nothing more and keeps what the user answers since.
  PlantAnswers();
  Open(kUpdateModeWhenStale);
  Open(kUpdateModePrintStart);
  EXPECT_EQ(Fetches(), 1u);
  EXPECT_TRUE(AnswersKept());
  EXPECT_TRUE(ReadControlInfo(printer_, nullptr));
  // Mode 0 never refreshes.
  DeleteControlInfo(printer_);
  // The cache was just deleted, so the unchanged total comes from the mode and not from a current
  // cache.
  Open(kUpdateModeNone);
  EXPECT_EQ(Fetches(), 1u);
}

TEST_F(ControlInfoRefreshing, UpdateCountAndResetFlagCases) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // The device's control id is 7 throughout. A renewal id of 6 counts as a change and moves 41 to
  // 42; 0x7FFFFFFE goes to 1 instead of 0x7FFFFFFF. With the same id the count stays at 41, and
  // the answers are reset only if ResetFlag was 0. A missing count is treated like a change even
  // when the id matches.
  struct Case {
    const char *name;
    int32_t renewal;  // -1: none stored
    DWORD count;      // 0xFFFFFFFF: none stored
    int32_t reset;
    DWORD countAfter;
    bool answersKept;
  } cases[] = {
      {"another id", 6, 41, 1, 42, false},
      {"the count wraps", 6, 0x7FFFFFFE, 1, 1, false},
      {"no count yet", 7, 0xFFFFFFFF, 1, 1, false},
      {"same id, answers already reset", 7, 41, 1, 41, true},
      {"same id, answers not yet reset", 7, 41, 0, 41, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DeleteControlInfo(printer_);  // not current: the device is asked
    DeleteRenewalFlag(printer_);
    if (c.renewal >= 0) WriteRenewalFlag(printer_, c.renewal);
    HKEY key = qv::auth::OpenMiddleServerKey(place_);
    // The previous case left a count behind, and the case without one needs it gone.
    RegDeleteValueW(key, u"UpdateCount");
    RegCloseKey(key);
    if (c.count != 0xFFFFFFFFu) {
      ASSERT_TRUE(qv::auth::WriteUpdateCount(place_, c.count));
    }
    WriteResetFlag(printer_, c.reset);
    PlantAnswers();
    Open(kUpdateModeWhenStale);
    EXPECT_EQ(UpdateCount(), c.countAfter);
    EXPECT_EQ(AnswersKept(), c.answersKept);
    int32_t reset = 0;
    EXPECT_TRUE(ReadResetFlag(printer_, &reset));
    // Holds in all five cases: the flag ends at 1 whether this open reset the answers or found
    // them already reset.
    EXPECT_EQ(reset, 1);
  }
}

// The device announces control id 7 but refuses to hand over the information, so the cache stored
// under id 6 can be neither confirmed nor replaced. An ordinary open keeps the old copy; a print
// start deletes it rather than print with it.
TEST_F(ControlInfoRefreshing, APrintStartWithoutCurrentInformationDropsTheCache) {
  ASSERT_NO_FATAL_FAILURE(Start(R"(, "refuse": {"middleserver": [4, "NoSetting"]})"));
  WriteControlInfo(printer_, 6, record_.get());
  WriteRenewalFlag(printer_, 6);
  Open(kUpdateModeWhenStale);
  EXPECT_TRUE(ReadControlInfo(printer_, nullptr));  // kept outside a print start
  Open(kUpdateModePrintStart);
  EXPECT_FALSE(ReadControlInfo(printer_, nullptr));
}

}  // namespace
