// The UI driver at print time: the escapes each document event sends, checked with the recording graphics
// driver (which answers the job block from a fixture and keeps every escape's input), the test settings
// library's canned dialogs, the per-user values and form list left behind, and the printer events.
#include <winddiui.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "auth_store.h"
#include "qv/platform.h"
#include "qv/spooler.h"
#include "renderpdev.h"
#include "ui_fixture.h"
#include "vmdc.h"
#include "read_file.h"

namespace fs = std::filesystem;
using qv::render::RenderPDEV;

namespace {

class PrintEvents : public UiDriverTest {
 protected:
  void SetUp() override {
    UiDriverTest::SetUp();
    Install(true, QV_RECORDING_DRIVER);
    std::ofstream(qvtest::root() / "ddi-driver.cfg") << "escapes 1\n";
    std::vector<BYTE> dm = DriverDefault();
    job_ = std::make_unique<RenderPDEV>();
    job_->wCheck = job_->wCheck2 = qv::render::kPdevCheckWord;
    job_->dwSize = qv::render::kPdevSize;
    std::memcpy(&job_->fullDevMode.devmode, dm.data(), sizeof(DriverDevMode));
    job_->referenceGeometry.printableWidthPx = 4800;
    job_->referenceGeometry.printableHeightPx = 6800;
    job_->dwJobId = 77;
  }
  OEMDEV &Block() { return job_->fullDevMode.devmode.block; }
  void Answer(const std::string &code, const void *bytes, size_t size) {
    std::ofstream(qvtest::root() / ("answer-" + code + ".bin"), std::ios::binary)
        .write(static_cast<const char *>(bytes), std::streamsize(size));
  }
  void Canned(const char *name, LONG value) {
    auto fn = reinterpret_cast<void(WINAPI *)(const char *, LONG)>(
        reinterpret_cast<void (*)()>(GetProcAddress(Settings(), "QvCanned")));
    ASSERT_NE(fn, nullptr);
    fn(name, value);
  }
  void CannedText(const char *name, const WCHAR *text) {
    auto fn = reinterpret_cast<void(WINAPI *)(const char *, const WCHAR *)>(
        reinterpret_cast<void (*)()>(GetProcAddress(Settings(), "QvCannedText")));
    ASSERT_NE(fn, nullptr);
    fn(name, text);
  }
  // Prints one page with the job block as the fixture holds it now; a cancelled job fails at its end.
  void PrintOnePage(bool cancelled = false) {
    Answer("10001", job_.get(), sizeof(RenderPDEV));
    HDC dc = CreateDCW(nullptr, name(), nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{sizeof doc, u"print events", nullptr, nullptr, 0};
    EXPECT_GT(StartDocW(dc, &doc), 0);
    EXPECT_GT(StartPage(dc), 0);
    EXPECT_GT(EndPage(dc), 0);
    if (cancelled) EXPECT_LE(EndDoc(dc), 0);
    else EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
  }
  // The escapes the graphics driver received since the log was last cleared, "code in out" a line, with the
  // call numbers that name their kept inputs.
  std::vector<std::string> Escapes(std::vector<int> *calls = nullptr) {
    std::vector<std::string> out;
    std::ifstream in(qvtest::root() / "ddi-driver.log");
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("DrvEscape ", 0) != 0) continue;
      size_t hash = line.rfind(" #");
      out.push_back(line.substr(10, hash - 10));
      if (calls) calls->push_back(std::atoi(line.c_str() + hash + 2));
    }
    return out;
  }
  std::string Input(const std::string &code, int call) {
    return qvtest::read_file(qvtest::root() / ("escape-" + code + "-" + std::to_string(call) + ".bin"));
  }
  // The call number of the n-th escape `code` (1 based) since the log was cleared; 0 when there is none.
  int CallOf(const std::string &code, int n = 1) {
    std::vector<int> calls;
    std::vector<std::string> e = Escapes(&calls);
    for (size_t i = 0; i < e.size(); ++i)
      if (e[i].rfind("0x" + code + " ", 0) == 0 && --n == 0) return calls[i];
    return 0;
  }
  void ClearLog() {
    fs::remove(qvtest::root() / "ddi-driver.log");
    for (const auto &f : fs::directory_iterator(qvtest::root()))
      if (f.path().filename().string().rfind("answer-60001", 0) == 0) fs::remove(f.path());
  }
  HKEY UserKey(const std::u16string &sub = {}) {
    std::u16string path = u"Software\\VELDRA QUORSEN\\RXT410 PCL\\" + name_ + (sub.empty() ? u"" : u"\\" + sub);
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    return key;
  }
  std::string Value(HKEY key, const WCHAR *value) {
    BYTE buffer[8192];
    DWORD size = sizeof buffer, type = 0;
    if (RegQueryValueExW(key, value, nullptr, &type, buffer, &size) != ERROR_SUCCESS) return "<none>";
    return std::string(reinterpret_cast<char *>(buffer), size);
  }
  DWORD Dword(HKEY key, const WCHAR *value) {
    std::string v = Value(key, value);
    DWORD d = 0xDEADBEEF;
    if (v.size() == 4) std::memcpy(&d, v.data(), 4);
    return d;
  }
  std::unique_ptr<RenderPDEV> job_;
};

TEST_F(PrintEvents, EachEventSendsItsEscapesInOrder) {
  PrintOnePage();
  const std::vector<std::string> expected = {
      // STARTDOC: form-creation test, job id, date, the user's values, authentication, the job's values.
      "0x10001 in=0 out=30648", "0x30007 in=27 out=0", "0x30011 in=9 out=0", "0x10001 in=0 out=30648",
      "0x2000f in=602 out=0",
      "0x10001 in=0 out=30648", "0x40004 in=7400 out=0", "0x40020 in=972 out=0", "0x10001 in=0 out=30648",
      // STARTDOCPOST, STARTPAGE, ENDPAGE (no watermark), ENDDOC (no blank-page check).
      "0x40003 in=0 out=4", "0x10001 in=0 out=30648", "0x10001 in=0 out=30648", "0x10001 in=0 out=30648",
      "0x10001 in=0 out=30648"};
  EXPECT_EQ(Escapes(), expected);
  EXPECT_NE(SettingsLog().find("encryption key"), std::string::npos) << SettingsLog();
}

TEST_F(PrintEvents, JobIdAndDate) {
  // With netapi32 loaded in the process the adapter part is the fallback's.
  HMODULE netapi = LoadLibraryW(u"netapi32.dll");
  SYSTEMTIME before{};
  GetLocalTime(&before);
  PrintOnePage();
  FreeLibrary(netapi);
  std::string id = Input("30007", CallOf("30007"));
  ASSERT_EQ(id.size(), 27u);
  EXPECT_EQ(id.substr(0, 6), "ACDE48");
  EXPECT_EQ(id[26], '\0');
  for (int i = 0; i < 26; ++i) EXPECT_TRUE(std::isdigit(id[i]) || (id[i] >= 'A' && id[i] <= 'F')) << id;
  char date[16];
  std::snprintf(date, sizeof date, "%04d%02d%02d", before.wYear, before.wMonth, before.wDay);
  EXPECT_EQ(Input("30011", CallOf("30011")), std::string(date, 9));
  // The job's own id is what the user's printer key keeps for the job header.
  HKEY key = UserKey();
  EXPECT_EQ(Value(key, u"DriverJobId"), id);
  EXPECT_EQ(Dword(key, u"DevOptAuthType"), 0u);  // the job's DevUserAuthentication value: "DevUserAuthentic_Dis"
  EXPECT_EQ(Dword(key, u"UserAuthSet"), 1u);
  EXPECT_EQ(Value(key, u"UserAuth").size(), sizeof(qv::auth::JobUserAuthRecord));
  EXPECT_EQ(Value(key, u"UserAuth_MiddleServer").size(), qv::auth::kInterimRecordSize);
  RegCloseKey(key);
}

// The date escape carries the local date of the job's clock: a child run of this test under libfaketime.
TEST_F(PrintEvents, TheJobDateIsTheLocalDateOfTheClock) {
  if (!std::getenv("QV_FROZEN_CLOCK_CHILD")) {
    const char *faketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
    if (access(faketime, R_OK) != 0) GTEST_SKIP() << "libfaketime is not installed (Debian package faketime)";
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // The clock starts at noon on 5 March 2026 and runs on, so waits in the print still end.
    std::string command = std::string("QV_FROZEN_CLOCK_CHILD=1 LD_PRELOAD=") + faketime +
                          " FAKETIME='@2026-03-05 12:00:00' FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=UTC"
                          " ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 '" + self +
                          "' --gtest_filter=PrintEvents.TheJobDateIsTheLocalDateOfTheClock 2>&1";
    std::string output;
    EXPECT_EQ(qvtest::run(command, &output), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    return;
  }
  PrintOnePage();
  EXPECT_EQ(Input("30011", CallOf("30011")), std::string("20260305", 9));
  // The time stamp of the job id is the clock's UTC time: 5 March, 12 o'clock.
  EXPECT_EQ(Input("30007", CallOf("30007")).substr(12, 6), "03050C");
}

TEST_F(PrintEvents, UnhandledEventsSendNothing) {
  Answer("10001", job_.get(), sizeof(RenderPDEV));
  HDC dc = CreateDCW(nullptr, name(), nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  size_t before = Escapes().size();
  auto event = Export<PFN_DrvDocumentEvent>("DrvDocumentEvent");
  for (int e : {DOCUMENTEVENT_CREATEDCPRE, DOCUMENTEVENT_CREATEDCPOST, DOCUMENTEVENT_ABORTDOC, DOCUMENTEVENT_DELETEDC,
                DOCUMENTEVENT_ESCAPE, DOCUMENTEVENT_ENDDOCPOST, 99})
    EXPECT_EQ(event(printer(), dc, e, 0, nullptr, 0, nullptr), DOCUMENTEVENT_SUCCESS) << e;
  EXPECT_EQ(Escapes().size(), before);
  DeleteDC(dc);
}

TEST_F(PrintEvents, WatermarkIsDrawnBetweenTheUiDrawingEscapes) {
  Block().bWmk = 1;
  std::memcpy(Block().WmkInfo.szWmkStr, u"CONF", 10);
  std::memset(Block().WmkInfo.szFontName, 0, sizeof Block().WmkInfo.szFontName);
  std::memcpy(Block().WmkInfo.szFontName, u"DejaVu Sans", 24);
  Block().WmkInfo.nStyle = 1;
  Block().WmkInfo.wSize = 36;
  PrintOnePage();
  int first = CallOf("20001", 1), second = CallOf("20001", 2);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, first);
  LONG on = 0, off = 1;
  std::memcpy(&on, Input("20001", first).data(), 4);
  std::memcpy(&off, Input("20001", second).data(), 4);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(off, 0);
  EXPECT_EQ(CallOf("20001", 3), 0);  // drawn: closed once
  std::string log = qvtest::read_file(qvtest::root() / "ddi-driver.log");
  size_t a = log.find("DrvEscape 0x20001"), t = log.find("DrvTextOut", a), b = log.find("DrvEscape 0x20001", a + 1);
  EXPECT_TRUE(t != std::string::npos && t < b) << log;

  // Only the first page gets it when the record says so and the page is not the first.
  ClearLog();
  Block().WmkInfo.bFstPg = 1;
  job_->nSideCounter = 1;
  PrintOnePage();
  EXPECT_EQ(CallOf("20001"), 0);
}

struct PageAnswer {
  float fraction;
  LONG page;
};

TEST_F(PrintEvents, BlankPagesAreListedAndDecliningCancelsTheReplay) {
  Block().bChkBlankRatio = 1;
  Block().nChkBlankRatio = 90;
  job_->nPageRecords = 5;
  // Fractions 0.05 (blank at 90), 0.2 (not), a stored NaN and 1.5 (never blank), then 0.0.
  const PageAnswer pages[5] = {{0.05f, 1}, {0.2f, 2}, {std::nanf(""), 3}, {1.5f, 4}, {0.0f, 5}};
  for (int i = 0; i < 5; ++i) {
    BYTE record[544] = {};
    std::memcpy(record + 4, &pages[i].page, 4);
    std::memcpy(record + 540, &pages[i].fraction, 4);
    Answer("60001-" + std::to_string(i + 1), record, sizeof record);
  }
  Canned("blank", IDNO);
  PrintOnePage();
  EXPECT_NE(SettingsLog().find("blank pages 1,5\n"), std::string::npos) << SettingsLog();
  int cancel = CallOf("60002");
  EXPECT_GT(cancel, CallOf("60001", 5));
  for (int i = 0; i < 5; ++i) {
    SHORT index = -1;
    std::memcpy(&index, Input("60001", CallOf("60001", i + 1)).data(), 2);
    EXPECT_EQ(index, i);
  }

  // EMF spooling on in the device settings: no question at all.
  ClearLog();
  ClearSettingsLog();
  job_->fullDevMode.settings.Options.EMFSpool = 1;
  PrintOnePage();
  EXPECT_EQ(CallOf("60001"), 0);
  EXPECT_EQ(SettingsLog().find("blank pages"), std::string::npos);
}

TEST_F(PrintEvents, AuthenticationCancelledSuppressesTheJob) {
  job_->fullDevMode.settings.Options.nDeviceWord964 = 1;  // prompt at print
  Canned("dialog", 0);
  PrintOnePage();
  EXPECT_GT(CallOf("40002"), 0);
  EXPECT_EQ(CallOf("40004"), 0);
  EXPECT_GT(CallOf("40020"), CallOf("40002") == 0 ? 0 : CallOf("10001", 2));
  EXPECT_NE(SettingsLog().find("user dialog"), std::string::npos);
}

TEST_F(PrintEvents, AuthenticationAcceptedSendsWhatTheDialogEntered) {
  job_->fullDevMode.settings.Options.nDeviceWord964 = 1;
  Canned("dialog", 1);
  PrintOnePage();
  EXPECT_EQ(CallOf("40002"), 0);
  std::string sent = Input("40004", CallOf("40004"));
  ASSERT_EQ(sent.size(), sizeof(OEMDEV));
  OEMDEV block;
  std::memcpy(&block, sent.data(), sizeof block);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(block.DepartmentPass), block.nDepartmentPassLen), "DEPT");
  EXPECT_EQ(std::string(reinterpret_cast<char *>(block.SecurePrintPass), block.nSecurePrintPassLen), "SECURE");
  EXPECT_EQ(std::string(reinterpret_cast<char *>(block.ExpenseCodePass), block.nExpenseCodePassLen), "EXPENSE");
}

// Prompt and verification at print against a device at a manual address.
class VerifiedPrint : public PrintEvents {
 protected:
  void SetUp() override {
    PrintEvents::SetUp();
    DeviceOptionBlock &o = job_->fullDevMode.settings.Options;
    o.nDeviceWord962 = 1;  // verify at print
    o.nDeviceWord964 = 1;  // prompt at print
    o.CustomAcquisition = 2;
    std::memcpy(o.IPAddress, u"127.0.0.1", 20);
    Canned("communicate", 1);
  }
  int Count(const std::string &line) {
    std::string log = SettingsLog();
    int n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  }
};

TEST_F(VerifiedPrint, YesAsksAgain) {
  Canned("verify", 5);
  Canned("errorText", 1);
  Canned("dialog2", 0);  // the user gives up the second time
  qv::ui_test::answer_message_box(IDYES);
  PrintOnePage();
  EXPECT_EQ(Count("user dialog"), 2) << SettingsLog();
  EXPECT_EQ(Count("verify"), 1);
  EXPECT_GT(CallOf("40002"), 0);
  EXPECT_EQ(CallOf("40004"), 0);
  ASSERT_EQ(qv::ui_test::message_boxes().size(), 1u);
  EXPECT_NE(qv::ui_test::message_boxes()[0].text.find(u"Refused by the device"), std::u16string::npos);
}

TEST_F(VerifiedPrint, NoEndsTheJobWithoutOutput) {
  Canned("verify", 5);
  Canned("errorText", 1);
  qv::ui_test::answer_message_box(IDNO);
  PrintOnePage();
  EXPECT_EQ(Count("user dialog"), 1);
  EXPECT_GT(CallOf("40002"), 0);
  EXPECT_EQ(CallOf("40004"), 0);
  EXPECT_EQ(Count("encryption key"), 0);
}

TEST_F(VerifiedPrint, ASuccessfulVerificationSkipsTheKeyFetch) {
  Canned("verify", 0);
  PrintOnePage();
  EXPECT_EQ(Count("user dialog"), 1);
  EXPECT_EQ(Count("verify"), 1);
  EXPECT_EQ(Count("encryption key"), 0);
  EXPECT_GT(CallOf("40004"), 0);
  EXPECT_EQ(CallOf("40002"), 0);
}

TEST_F(PrintEvents, StoredUserValuesReachTheRenderCore) {
  HKEY auth = UserKey(u"Authentication"), track = UserKey(u"AccountTrack"), secure = UserKey(u"SecurePrint");
  DWORD type = 1, server = 3;
  RegSetValueExW(auth, u"UserType", 0, REG_DWORD, reinterpret_cast<BYTE *>(&type), 4);
  RegSetValueExW(auth, u"UserName", 0, REG_SZ, reinterpret_cast<const BYTE *>(u"alice"), 12);
  RegSetValueExW(auth, u"UserPass", 0, REG_BINARY, reinterpret_cast<const BYTE *>("\x01\x02\x03"), 3);
  RegSetValueExW(auth, u"UserServerSetting", 0, REG_DWORD, reinterpret_cast<BYTE *>(&server), 4);
  RegSetValueExW(track, u"DepartmentName", 0, REG_SZ, reinterpret_cast<const BYTE *>(u"sales"), 12);
  // Longer than its 73-byte limit: not read.
  std::string tooLong(74, 'x');
  RegSetValueExW(secure, u"Pass", 0, REG_BINARY, reinterpret_cast<const BYTE *>(tooLong.data()), 74);
  RegCloseKey(auth);
  RegCloseKey(track);
  RegCloseKey(secure);
  PrintOnePage();
  std::string sent = Input("2000f", CallOf("2000f"));
  ASSERT_EQ(sent.size(), sizeof(qv::auth::AuthSettingsRecord));
  qv::auth::AuthSettingsRecord r;
  std::memcpy(&r, sent.data(), sizeof r);
  EXPECT_EQ(r.nUserType, 1);
  EXPECT_EQ(std::u16string(r.szUserName), u"alice");
  EXPECT_EQ(r.nUserPassLen, 3);
  EXPECT_EQ(r.nServerSetting, 3);
  EXPECT_EQ(std::u16string(r.szDepartmentName), u"sales");
  EXPECT_EQ(r.nSecurePrintPassLen, 0);
}

// An interim server whose definition changed since the last print (UpdateCount 7 over 6) resets the user's stored
// type once and takes the count; the next job with the same definition leaves the user's choice.
TEST_F(PrintEvents, AChangedInterimServerResetsTheUserTypeOnce) {
  HKEY auth = UserKey(u"Authentication"), middle = UserKey(u"Middle Server Setting");
  auto set = [](HKEY key, const WCHAR *value, DWORD v) {
    RegSetValueExW(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), sizeof v);
  };
  set(auth, u"AuthType", 4);
  set(auth, u"UserType", 1);
  set(middle, u"UpdateCount", 7);
  set(middle, u"LastUpdateCount", 6);
  DeviceOptionBlock &o = job_->fullDevMode.settings.Options;
  o.OptionCount = 3;
  o.Option[2] = 3;  // DevUserAuthentication: "DevUserAuthentic_InterSV"
  Block().nUserType = 1;
  PrintOnePage();
  EXPECT_EQ(Dword(auth, u"UserType"), 0u);
  EXPECT_EQ(Dword(middle, u"LastUpdateCount"), 7u);
  std::string sent = Input("40004", CallOf("40004"));
  ASSERT_EQ(sent.size(), sizeof(OEMDEV));
  OEMDEV block;
  std::memcpy(&block, sent.data(), sizeof block);
  EXPECT_EQ(block.nUserType, 0);
  HKEY key = UserKey();
  EXPECT_EQ(Dword(key, u"DevOptAuthType"), 3u);
  RegCloseKey(key);

  ClearLog();
  set(auth, u"UserType", 1);
  PrintOnePage();
  EXPECT_EQ(Dword(auth, u"UserType"), 1u);
  EXPECT_EQ(Dword(middle, u"LastUpdateCount"), 7u);
  std::memcpy(&block, Input("40004", CallOf("40004")).data(), sizeof block);
  EXPECT_EQ(block.nUserType, 1);
  RegCloseKey(auth);
  RegCloseKey(middle);
}

TEST_F(PrintEvents, FormCreationRegistersTheChosenFile) {
  Block().bCreateForm = 1;
  fs::create_directories(qvtest::root() / "drive_c" / "forms");
  CannedText("formPath", u"C:\\forms\\first.vfo");
  CannedText("formName", u"Letterhead");
  Block().nResoH = 600;
  PrintOnePage();
  // STARTDOC skips the authentication of a form job; STARTDOCPOST asks for the file and registers it; STARTPAGE
  // then hands the file to the render core.
  EXPECT_EQ(CallOf("40004"), 0);
  EXPECT_GT(CallOf("40031"), 0);
  EXPECT_GT(CallOf("40001"), CallOf("40031"));
  EXPECT_EQ(Input("40001", CallOf("40001")).size(), 8u);
  HKEY key = UserKey();
  EXPECT_EQ(Dword(key, u"FormCount"), 1u);
  EXPECT_EQ(Dword(key, u"FormLastAccessed"), 1u);
  std::string header = qvtest::read_file(qvtest::root() / "drive_c" / "forms" / "first.vfo");
  ASSERT_GE(header.size(), 224u);
  EXPECT_EQ(header.substr(0, 4), "VFO1");
  EXPECT_EQ(header[4], 2);
  EXPECT_EQ(std::string(header.data() + 16), "Letterhead");
  WORD reso = 0;
  std::memcpy(&reso, header.data() + 92, 2);
  EXPECT_EQ(reso, 600);

  // The same path again keeps its number; a new one with a name outside the ANSI code page is appended.
  PrintOnePage();
  EXPECT_EQ(Dword(key, u"FormCount"), 1u);
  CannedText("formPath", u"C:\\forms\\second.vfo");
  CannedText("formName", u"\u8868\u7d19");
  PrintOnePage();
  EXPECT_EQ(Dword(key, u"FormCount"), 2u);
  EXPECT_EQ(Dword(key, u"FormLastAccessed"), 2u);
  header = qvtest::read_file(qvtest::root() / "drive_c" / "forms" / "second.vfo");
  ASSERT_GE(header.size(), 224u);
  EXPECT_EQ(header.substr(16, 64), std::string(64, '\0'));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(header.data() + 96), 2), u"\u8868\u7d19");

  // No file chosen: the form output is suppressed.
  ClearLog();
  CannedText("formPath", u"");
  PrintOnePage(true);
  EXPECT_GT(CallOf("40030"), 0);
  RegCloseKey(key);
}

// The file is replaced only once the form is registered: a list the job cannot extend leaves the form the user
// already has as it was.
TEST_F(PrintEvents, AFailedFormRegistrationKeepsTheOldFile) {
  Block().bCreateForm = 1;
  const fs::path file = qvtest::root() / "drive_c" / "forms" / "kept.vfo";
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << "an older form";
  CannedText("formPath", u"C:\\forms\\kept.vfo");
  CannedText("formName", u"Kept");
  HKEY key = UserKey();
  struct Case {
    const char *name;
    DWORD type;
    std::string count;  // the bytes of "FormCount"
  };
  const DWORD huge = 0xFFFFFFFF;
  const std::vector<Case> cases = {
      {"a count of text", REG_SZ, std::string("3\0\0", 4)},
      {"a count of two bytes", REG_BINARY, std::string("\1\0", 2)},
      {"a count no list holds", REG_DWORD, std::string(reinterpret_cast<const char *>(&huge), 4)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RegSetValueExW(key, u"FormCount", 0, c.type, reinterpret_cast<const BYTE *>(c.count.data()),
                             static_cast<DWORD>(c.count.size())),
              ERROR_SUCCESS);
    PrintOnePage();
    EXPECT_EQ(qvtest::read_file(file), "an older form");
    DWORD type = 0, size = 0;
    EXPECT_NE(RegQueryValueExW(key, u"Form1", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_NE(RegQueryValueExW(key, u"FormLastAccessed", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  }
  // With the list readable again the file is made anew with the form's header.
  RegDeleteValueW(key, u"FormCount");
  PrintOnePage();
  EXPECT_EQ(Dword(key, u"FormCount"), 1u);
  EXPECT_EQ(qvtest::read_file(file).substr(0, 4), "VFO1");
  RegCloseKey(key);
}

TEST_F(PrintEvents, PrinterEvents) {
  auto event = Export<PFN_DrvPrinterEvent>("DrvPrinterEvent");
  ASSERT_NE(event, nullptr);
  EXPECT_TRUE(event(name(), PRINTER_EVENT_INITIALIZE, 0, 0));
  DWORD type = 0, needed = 0, value = 0;
  EXPECT_EQ(GetPrinterDataW(printer(), const_cast<LPWSTR>(u"InitializeData"), &type, reinterpret_cast<BYTE *>(&value),
                            4, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  BYTE chunk[1024];
  EXPECT_EQ(GetPrinterDataW(printer(), const_cast<LPWSTR>(u"Private DevMode01"), &type, chunk, sizeof chunk, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(needed, 1024u);
  EXPECT_EQ(GetPrinterDataW(printer(), const_cast<LPWSTR>(u"Private DevMode02"), &type, chunk, sizeof chunk, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(needed, 224u);
  for (int e : {PRINTER_EVENT_ADD_CONNECTION, PRINTER_EVENT_DELETE_CONNECTION, PRINTER_EVENT_CACHE_REFRESH,
                PRINTER_EVENT_CACHE_DELETE})
    EXPECT_TRUE(event(name(), e, 0, 0)) << e;
  SetLastError(0);
  EXPECT_FALSE(event(name(), PRINTER_EVENT_DELETE, 0, 0));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_FALSE(event(name(), PRINTER_EVENT_CONFIGURATION_CHANGE, 0, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

  auto query = Export<BOOL(WINAPI *)(HANDLE, DEVMODEW *, DWORD *)>("DevQueryPrint");
  DWORD resId = 99;
  DEVMODEW junk{};
  EXPECT_TRUE(query(printer(), &junk, &resId));
  EXPECT_EQ(resId, 0u);
  auto upgrade = Export<BOOL(WINAPI *)(DWORD, LPBYTE)>("DrvUpgradePrinter");
  DRIVER_UPGRADE_INFO_1 info{};
  EXPECT_TRUE(upgrade(1, reinterpret_cast<LPBYTE>(&info)));
  EXPECT_FALSE(upgrade(2, reinterpret_cast<LPBYTE>(&info)));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  auto colour = Export<BOOL(WINAPI *)(HANDLE, PDEVMODEW, ULONG, PVOID, ULONG *, FLONG *)>("DrvQueryColorProfile");
  EXPECT_FALSE(colour(printer(), nullptr, 0, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
}

// Before NT 6 (the settings record at 5.1) the UI driver tells the render core to leave device authentication
// out of jobs it cannot vouch for: on a connection to a shared printer, and for a job another computer sent.
// The settings record at 5.1, on a computer named PRINTHOST.
void PretendLegacySystem() {
  qv::platform::Settings settings = qv::platform::settings();
  settings.os_major = 5;
  settings.os_minor = 1;
  settings.computer_name = u"PRINTHOST";
  qv::platform::save_settings(settings);
  qv::platform::reset();
}

class LegacyPrint : public PrintEvents {
 protected:
  void SetUp() override {
    PretendLegacySystem();
    PrintEvents::SetUp();
  }
  // One page whose job block names the spooler's own job from STARTDOCPOST on; the escapes 0x30014 sent at
  // STARTDOC and at STARTPAGE.
  std::pair<int, int> DisabledAt() {
    ClearLog();
    job_->dwJobId = 0;
    Answer("10001", job_.get(), sizeof(RenderPDEV));
    HDC dc = CreateDCW(nullptr, name(), nullptr, nullptr);
    EXPECT_NE(dc, nullptr);
    DOCINFOW doc{sizeof doc, u"legacy", nullptr, nullptr, 0};
    int id = StartDocW(dc, &doc);
    EXPECT_GT(id, 0);
    int atStartDoc = Count30014();
    job_->dwJobId = DWORD(id);
    Answer("10001", job_.get(), sizeof(RenderPDEV));
    EXPECT_GT(StartPage(dc), 0);
    int atStartPage = Count30014() - atStartDoc;
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    return {atStartDoc, atStartPage};
  }
  int Count30014() {
    int n = 0;
    for (const std::string &e : Escapes()) n += e.rfind("0x30014 ", 0) == 0;
    return n;
  }
};

TEST_F(LegacyPrint, OnlyConnectionsAndOtherComputersJobsLoseDeviceAuthentication) {
  EXPECT_EQ(DisabledAt(), std::make_pair(0, 0)) << "a local printer's own job";

  // A job another computer sent to this shared printer: known from its spooler job on, so at STARTPAGE.
  qv::spooler::submit_jobs_from(u"CLIENTPC");
  EXPECT_EQ(DisabledAt(), std::make_pair(0, 1));
  qv::spooler::submit_jobs_from(u"printhost");  // the same computer in another case
  EXPECT_EQ(DisabledAt(), std::make_pair(0, 0));
  qv::spooler::submit_jobs_from(u"");

  // A connection: the printer has no key of its own under the spooler's printers.
  RemoveLocalPrinterKey();
  EXPECT_EQ(DisabledAt(), std::make_pair(1, 1));
}

TEST_F(PrintEvents, AModernSystemNeverDisablesDeviceAuthentication) {
  qv::spooler::submit_jobs_from(u"CLIENTPC");
  PrintOnePage();
  qv::spooler::submit_jobs_from(u"");
  EXPECT_EQ(CallOf("30014"), 0);
}

}  // namespace

// A model whose copy protection is the TYPE2 kind: before NT 6 a connection's STARTDOC sends the job block back
// with copy protection cleared when the job spools EMF with the second protection mode.
class LegacySettingsFix : public PrintEvents {
 protected:
  void SetUp() override {
    PretendLegacySystem();
    std::string source = qvtest::read_file(QV_DEMO_MODEL_SOURCE);
    size_t at = source.find("\nCopyProtect ");
    ASSERT_NE(at, std::string::npos);
    size_t end = source.find('\n', at + 1);
    source.replace(at, end - at, "\nCopyProtect           TYPE2");
    qv::vmdc::CompileResult compiled = qv::vmdc::Compile(source, "type2.src");
    ASSERT_TRUE(compiled.ok()) << compiled.error_text();
    modelFile_ = qvtest::root() / "type2.vmd";
    std::ofstream(modelFile_, std::ios::binary)
        .write(reinterpret_cast<const char *>(compiled.bytes.data()), std::streamsize(compiled.bytes.size()));
    PrintEvents::SetUp();
    job_->fullDevMode.settings.Options.EMFSpool = 1;
    Block().bCopyProtect = 1;
    Block().nCSE_CopyProtectOp = 2;
    Block().nCopies = 3;
  }
  // The inputs of the 0x30015 escapes one page sent.
  std::vector<std::string> Sent() {
    ClearLog();
    PrintOnePage();
    std::vector<int> calls;
    std::vector<std::string> escapes = Escapes(&calls), inputs;
    for (size_t i = 0; i < escapes.size(); ++i)
      if (escapes[i].rfind("0x30015 ", 0) == 0) {
        EXPECT_EQ(escapes[i], "0x30015 in=7400 out=0");
        inputs.push_back(Input("30015", calls[i]));
      }
    return inputs;
  }
};

TEST_F(LegacySettingsFix, AConnectionsEmfJobLosesTheSecondProtectionMode) {
  EXPECT_TRUE(Sent().empty()) << "a local printer's own job";

  RemoveLocalPrinterKey();
  std::vector<std::string> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  OEMDEV expected = Block();
  expected.bCopyProtect = 0;
  ASSERT_EQ(sent[0].size(), sizeof expected);
  EXPECT_EQ(std::memcmp(sent[0].data(), &expected, sizeof expected), 0) << "only bCopyProtect changes";
  EXPECT_EQ(Block().bCopyProtect, 1) << "the job block itself is the render core's to change";

  struct Case {
    const char *what;
    SHORT emf;
    BYTE protect, mode;
  } cases[] = {{"RAW spooling", 0, 1, 2}, {"copy protection off", 1, 0, 2}, {"another protection mode", 1, 1, 1}};
  for (const Case &c : cases) {
    job_->fullDevMode.settings.Options.EMFSpool = c.emf;
    Block().bCopyProtect = c.protect;
    Block().nCSE_CopyProtectOp = c.mode;
    EXPECT_TRUE(Sent().empty()) << c.what;
  }
}

TEST_F(LegacyPrint, TheDemoModelsCopyProtectionNeedsNoFix) {
  job_->fullDevMode.settings.Options.EMFSpool = 1;
  Block().bCopyProtect = 1;
  Block().nCSE_CopyProtectOp = 2;
  RemoveLocalPrinterKey();
  ClearLog();
  PrintOnePage();
  EXPECT_EQ(CallOf("30015"), 0) << "\"CopyProtect\" is Enable, not TYPE2";
}
