// What each escape does to the job, and the payloads and moments at which it must do nothing.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "escape_fixture.h"
#include "pjl/pjl_header_user_values.h"
#include "escape/private_escapes.h"
#include "qv/spooler.h"
#include "qvtest.h"
#include "read_file.h"
#include "render_job.h"

#include <commctrl.h>

namespace {

namespace fs = std::filesystem;
using esctest::EscapeTest;
using qv::render::AuthSettingsRecord;

// The search matches at every byte offset, so a value in an unaligned field is found too. With n
// of 0 it reports true for a non-empty hay, so a caller must pass a real length.
bool Contains(const std::vector<BYTE> &hay, const void *needle, size_t n) {
  const BYTE *b = static_cast<const BYTE *>(needle);
  return std::search(hay.begin(), hay.end(), b, b + n) != hay.end();
}

// The three passwords start with the same seven bytes, so one search for "SECRET-" covers them
// all. Each is 14 bytes copied without a terminator, and its length field says where it ends. The
// user name relies on the zeroed record for its terminator.
AuthSettingsRecord SecretRecord() {
  AuthSettingsRecord r{};
  r.nUserType = 1;
  std::u16string user = u"bob";
  std::memcpy(r.szUserName, user.data(), user.size() * 2);
  std::memcpy(r.UserPass, "SECRET-USER-PW", 14);
  r.nUserPassLen = 14;
  std::memcpy(r.DepartmentPass, "SECRET-DEPT-PW", 14);
  r.nDepartmentPassLen = 14;
  std::memcpy(r.SecurePrintPass, "SECRET-HOLD-PW", 14);
  r.nSecurePrintPassLen = 14;
  r.nServerSetting = 1;
  r.nOutputMethod = 3;
  return r;
}

// ---- Decision 5: the copies hand out no pointer, handle, password or interim record ----

TEST_F(EscapeTest, TheJobCopyHoldsNoPointerHandleOrPasswordAndTheJobKeepsItsPasswords) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  AuthSettingsRecord r = SecretRecord();
  ASSERT_EQ(EscIn(d, 0x2000f, r), 1u);
  // A single repeated byte makes the record easy to spot: any 64 of its bytes in a row look the
  // same, so a part of it left in a copy shows up as well.
  std::vector<BYTE> interim(4472, 0x77);
  ASSERT_EQ(Esc(d, 0x40005, interim.data(), 4472), 1u);
  qv::render::RenderPDEV *pdev = Pdev(d);
  // The 3 comes from the authentication record, which shows that the record reached the job's
  // block before the copies are examined.
  EXPECT_EQ(Block(d).nOutputMethod, 3);

  for (ULONG code : {0x10001u, 0x10005u}) {
    std::vector<BYTE> copy = Copy(d, code);
    for (const void *p : {static_cast<const void *>(pdev), static_cast<const void *>(pdev->pJob),
                          static_cast<const void *>(pdev->pDevMode), static_cast<const void *>(pdev->hPrinter),
                          static_cast<const void *>(pdev->hFontModule)}) {
      // p holds the pointer's value, so &p searches for the bytes of the pointer itself and not
      // for what it points to. A null member would match any pointer-sized run of zero bytes, so
      // the five values have to be non-null for this check to mean anything.
      EXPECT_FALSE(Contains(copy, &p, sizeof p)) << code << ": a pointer of the job is in the copy";
    }
    EXPECT_FALSE(Contains(copy, "SECRET-", 7)) << code;
    EXPECT_FALSE(Contains(copy, interim.data(), 64)) << code;
    OEMDEV b = BlockOf(copy);
    EXPECT_EQ(b.nUserPassLen, 0);
    EXPECT_EQ(b.nSecurePrintPassLen, 0);
    // Taking the passwords out must still leave a block that passes the block check against the
    // job's own, because the UI driver sends this same block back.
    EXPECT_EQ(CheckOEMDev(std::span(reinterpret_cast<const BYTE *>(&b), sizeof b), Block(d)), OEMDevFault::None);
    HANDLE form;
    // No form file was handed over in this job, so the slot reads INVALID_HANDLE_VALUE. The form
    // file test reads the same offset after a form was taken and finds 1.
    std::memcpy(&form, copy.data() + 23712, sizeof form);
    EXPECT_EQ(form, INVALID_HANDLE_VALUE);
    // The offsets the UI driver reads hold the job's values.
    EXPECT_EQ(std::memcmp(copy.data() + 8 + 220 + 4, &Block(d), 200), 0);
  }

  // The UI driver sends the block of its copy back: the job keeps its own passwords.
  ASSERT_EQ(SendBlock(d, [](OEMDEV &b) { b.nCopies = 2; }), 1u);
  // The new copy count shows that the block was taken. Without it, the unchanged passwords below
  // could just as well mean that the whole block was refused.
  EXPECT_EQ(Block(d).nCopies, 2);
  EXPECT_EQ(std::memcmp(Block(d).UserPass, "SECRET-USER-PW", 14), 0);
  EXPECT_EQ(Block(d).nUserPassLen, 14);
  EXPECT_EQ(std::memcmp(Block(d).SecurePrintPass, "SECRET-HOLD-PW", 14), 0);
  // A password the UI driver did enter replaces the job's.
  ASSERT_EQ(SendBlock(d, [](OEMDEV &b) {
              std::memcpy(b.UserPass, "NEW", 3);
              b.nUserPassLen = 3;
            }),
            1u);
  // The length decides: the block sent before had length 0 and left the job's password alone,
  // while this one has length 3 and replaces it.
  EXPECT_EQ(Block(d).nUserPassLen, 3);
  EXPECT_EQ(std::memcmp(pdev->interimRecord, interim.data(), 4472), 0);
  disable(d);
}

// The per-user "UserAuth" value is written from the stripped copy: reading it back keeps the job's passwords.
TEST_F(EscapeTest, StoredAuthenticationValuesWithoutPasswordsLeaveTheJobsOwn) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(u"Software\\EscapeTest"), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The stored record is zeroed, so it carries a user type and a name but no password and no job
  // id.
  qv::render::JobUserAuthValues stored{};
  stored.nUserType = 1;
  // Six bytes are the three UTF-16 units of the name; the zeroed record supplies the terminator.
  std::memcpy(stored.szUserName, u"bob", 6);
  DWORD set = 1;
  RegSetValueExW(key, reinterpret_cast<LPCWSTR>(u"UserAuthSet"), 0, REG_DWORD, reinterpret_cast<BYTE *>(&set), 4);
  RegSetValueExW(key, reinterpret_cast<LPCWSTR>(u"UserAuth"), 0, REG_BINARY, reinterpret_cast<BYTE *>(&stored),
                 sizeof stored);
  OEMDEV block{};
  std::memcpy(block.UserPass, "SECRET", 6);
  block.nUserPassLen = 6;
  qv::render::PjlJob job;
  // The job refers to the block by pointer, so what the read changes is checked in the block
  // itself.
  job.settings = &block;
  job.driver_job_id = "FROM-ESCAPE";
  qv::render::ReadJobUserAuthValues(job, key);
  RegCloseKey(key);
  // The type goes from 0 to 1, which shows the stored record was applied. The password kept below
  // is therefore a result of the merge and not of a read that did nothing.
  EXPECT_EQ(block.nUserType, 1);
  EXPECT_EQ(block.nUserPassLen, 6);
  EXPECT_EQ(std::memcmp(block.UserPass, "SECRET", 6), 0);
  EXPECT_EQ(job.driver_job_id, "FROM-ESCAPE");  // no stored id: the job keeps the one it was sent
}

// ---- Decision 2: a private block passes the block check and the ranges, before the first page ----

TEST_F(EscapeTest, APrivateBlockOutsideTheChecksChangesNothing) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  struct Case {
    const char *name;
    std::function<void(OEMDEV &)> change;
    // Only the first case sends a wrong checksum. The others keep it valid, so that their refusal
    // comes from the changed field.
    bool checksum = true;
  } cases[] = {
      {"bad checksum", [](OEMDEV &b) { b.nCopies = 3; }, false},
      {"SubFontEntryNum 200", [](OEMDEV &b) { b.SubFontEntryNum = 200; }},
      {"nNup 40", [](OEMDEV &b) { b.nNup = 40; }},
      {"nScale 0", [](OEMDEV &b) { b.nScale = 0; }},
      {"nScale 401", [](OEMDEV &b) { b.nScale = 401; }},
      {"nCopies 0", [](OEMDEV &b) { b.nCopies = 0; }},
      {"nCopies 10000", [](OEMDEV &b) { b.nCopies = 10000; }},
      {"more device fonts than the table", [](OEMDEV &b) { b.nDeviceFontLimit = 255; }},
      {"another model", [](OEMDEV &b) { std::memcpy(b.szModelId, "RXT999", 7); }},
  };
  // One snapshot serves the whole loop, because each refused block must leave the job's block the
  // same byte for byte. A block applied in part would fail the comparison even if the escape
  // answered 0.
  OEMDEV before = Block(d);
  for (const Case &c : cases) {
    EXPECT_EQ(SendBlock(d, c.change, c.checksum), 0u) << c.name;
    EXPECT_EQ(std::memcmp(&Block(d), &before, sizeof before), 0) << c.name;
  }
  // A scale inside the range goes through by the same path, so the refusals above are not just a
  // send that always fails.
  ASSERT_EQ(SendBlock(d, [](OEMDEV &b) { b.nScale = 25; }), 1u);
  EXPECT_EQ(Block(d).nScale, 25);
  disable(d);
}

// Bad settings do not make enabling fail: the device opens with the printer's block instead. The
// second devmode, with a scale of 50, shows that good settings are taken, so the 100 seen first is
// the fallback.
TEST_F(EscapeTest, AnApplicationsDevmodeOutsideTheRangesIsNotTaken) {
  FullDevMode dm = Devmode([](OEMDEV &b) {
    b.nScale = 0;
    b.nCopies = 2;
  });
  Device d = enable(reinterpret_cast<const DEVMODEW *>(&dm));
  ASSERT_NE(d.so, nullptr);
  EXPECT_EQ(Block(d).nScale, 100);  // the printer's block
  disable(d);
  dm = Devmode([](OEMDEV &b) { b.nScale = 50; });
  d = enable(reinterpret_cast<const DEVMODEW *>(&dm));
  EXPECT_EQ(Block(d).nScale, 50);
  disable(d);
}

TEST_F(EscapeTest, ADeviceOptionBlockOutsideTheRangesIsRefusedAndNeverLowersAuthentication) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  DeviceOptionBlock o = OptionsOf(Copy(d));
  DeviceOptionBlock bad = o;
  bad.OptionCount = 65;
  EXPECT_EQ(EscIn(d, 0x40020, bad), 0u);
  bad = o;
  // Option[0] belongs to the list only when the count is above 0, so with an empty list there is
  // no entry to spoil.
  if (o.OptionCount > 0) {
    bad.Option[0] = 1000;
    EXPECT_EQ(EscIn(d, 0x40020, bad), 0u);
  }
  // Both words are first raised to 1, so that the next block has something it could lower.
  DeviceOptionBlock on = o;
  on.nDeviceWord962 = 1;
  on.nDeviceWord964 = 1;
  ASSERT_EQ(EscIn(d, 0x40020, on), 1u);
  DeviceOptionBlock off = o;
  off.nDeviceWord962 = 0;
  off.nDeviceWord964 = 0;
  // This unrelated field shows the second block was merged and not dropped: the escape answers 1
  // and the 5 arrives, while the two words stay at 1 although the block held 0.
  off.nConfirmFaxNumber = 5;
  ASSERT_EQ(EscIn(d, 0x40020, off), 1u);
  const DeviceOptionBlock &job = Pdev(d)->pDevMode->settings.Options;
  EXPECT_EQ(job.nDeviceWord962, 1);
  EXPECT_EQ(job.nDeviceWord964, 1);
  EXPECT_EQ(job.nConfirmFaxNumber, 5);
  disable(d);
}

// Each payload here is of a kind accepted before the first page: a full-size record, an
// eight-digit date, the job's own option block. The moment of the call is thus the one reason left
// for the refusal.
TEST_F(EscapeTest, DocumentStartValuesAreRefusedOnceTheFirstPageBegan) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  StartDoc(d);
  StartPage(d);
  std::vector<BYTE> copy = Copy(d);
  EXPECT_EQ(SendBlock(d, [](OEMDEV &b) { b.nCopies = 2; }), 0u);
  EXPECT_EQ(Esc(d, 0x40005, std::vector<BYTE>(4472).data(), 4472), 0u);
  EXPECT_EQ(Esc(d, 0x40020, copy.data() + 7780, 972), 0u);
  EXPECT_EQ(Esc(d, 0x30011, "20260101", 9), 0u);
  AuthSettingsRecord r = SecretRecord();
  EXPECT_EQ(EscIn(d, 0x2000f, r), 0u);
  // The refused record carried a length of 14, so a 0 here means that no part of it was applied.
  EXPECT_EQ(Block(d).nUserPassLen, 0);
  SendPage(d);
  EndDoc(d);
  disable(d);
}

// ---- Decision 3: the legacy escapes act only for the UI driver's conditions ----

TEST_F(EscapeTest, DisablingDeviceAuthenticationOnALocalPrinterChangesNothing) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  // The authentication options are set up first. Otherwise there would be nothing for the escape
  // to switch off, and the unchanged options would prove nothing.
  SpoolEmfWithAuthentication(d);
  DeviceOptionBlock before = Pdev(d)->pDevMode->settings.Options;
  EXPECT_EQ(Esc(d, 0x30014), 0u);
  EXPECT_EQ(std::memcmp(&Pdev(d)->pDevMode->settings.Options, &before, sizeof before), 0);
  std::vector<BYTE> copy = Copy(d);
  // The block sent is cut unchanged from the job's own copy, at offset 232, so its content gives
  // no ground for a refusal.
  std::vector<BYTE> block(copy.begin() + 232, copy.begin() + 232 + 7400);
  BYTE copy_protect = Block(d).bCopyProtect;
  EXPECT_EQ(Esc(d, 0x30015, block.data(), 7400), 0u);
  EXPECT_EQ(Block(d).bCopyProtect, copy_protect);
  disable(d);
}

// A job a remote client submitted is the UI driver's case too: the printer's authentication is left to it.
TEST_F(EscapeTest, DisablingDeviceAuthenticationActsForAJobFromAnotherMachine) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  DeviceOptionBlock o = SpoolEmfWithAuthentication(d);
  // The client name is in force only around StartDoc and is reset before the escape runs. The
  // escape still acts, so the origin belongs to the job from its start and is not looked up at the
  // time of the call.
  qv::spooler::submit_jobs_from(u"CLIENT7");
  StartDoc(d);
  qv::spooler::submit_jobs_from(u"");
  EXPECT_EQ(Esc(d, 0x30014), 0u);  // its answer is always 0
  // The answer is 0 whether or not the escape acted, so the effect has to be read from the
  // options.
  EXPECT_EQ(Pdev(d)->pDevMode->settings.Options.nDeviceWord964, 0);
  EndDoc(d);
  // The same job from this computer keeps them.
  ASSERT_EQ(EscIn(d, 0x40020, o), 1u);
  // The remote job cleared the option, which is why the block was sent again before this start. No
  // client name is set now, so the job counts as local and the 1 must survive.
  StartDoc(d);
  EXPECT_EQ(Esc(d, 0x30014), 0u);
  EXPECT_EQ(Pdev(d)->pDevMode->settings.Options.nDeviceWord964, 1);
  EndDoc(d);
  disable(d);
}

// ---- Decision 4: the overlay form file ----

class FormFileTest : public EscapeTest {
 protected:
  // Writes a 300-byte file under the test root and opens it as C:\forms\name. The share mode is 0,
  // so nobody else can open it while the handle lives, and the caller has to close it. Without the
  // header the file is all zeros. The name is widened character by character, so it must be plain
  // ASCII.
  HANDLE OpenForm(const char *name, bool header) {
    fs::path dir = qvtest::root() / "drive_c" / "forms";
    fs::create_directories(dir);
    {
      // The inner scope closes the stream before CreateFileW asks for the file without sharing; a
      // stream still open would make that call fail.
      std::ofstream f(dir / name, std::ios::binary);
      std::vector<char> bytes(300, 0);
      if (header) {
        // The literal contains zero bytes, so it is copied by length; a string copy would stop at
        // the first one.
        std::memcpy(bytes.data(), "VFO1\x02\x00\xE0\x00", 8);
      }
      f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::u16string path = u"C:\\forms\\" + std::u16string(name, name + std::strlen(name));
    return CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                       OPEN_EXISTING, 0, nullptr);
  }
};

TEST_F(FormFileTest, AFormFileIsTakenOncePerJobWhileAFormIsCreatedAndClosedAtTheJobsEnd) {
  HANDLE form = OpenForm("a.vfo", true);
  ASSERT_NE(form, INVALID_HANDLE_VALUE);
  Device plain = enable();
  EXPECT_EQ(EscIn(plain, 0x40001, form), 0u);  // no form is being created
  disable(plain);

  // Only the settings differ from the device above: the same handle that was refused there is
  // taken here once bCreateForm is set.
  FullDevMode dm = Devmode([](OEMDEV &b) { b.bCreateForm = 1; });
  Device d = enable(reinterpret_cast<const DEVMODEW *>(&dm));
  ASSERT_NE(d.so, nullptr);
  HANDLE not_form = OpenForm("b.vfo", false);
  // Position 17 is neither the start nor a place that reading a header from the start would leave,
  // so a check that moved the pointer without restoring it would show.
  SetFilePointer(not_form, 17, nullptr, FILE_BEGIN);
  EXPECT_EQ(EscIn(d, 0x40001, not_form), 0u);
  EXPECT_EQ(SetFilePointer(not_form, 0, nullptr, FILE_CURRENT), 17u);  // its position is left alone
  HANDLE none = INVALID_HANDLE_VALUE;
  EXPECT_EQ(EscIn(d, 0x40001, none), 0u);
  StartDoc(d);
  StartPage(d);
  // The form is taken inside a page, unlike the document-start values. The two refused handles
  // before it did not use up the one form a job may take.
  ASSERT_EQ(EscIn(d, 0x40001, form), 1u);
  EXPECT_EQ(EscIn(d, 0x40001, form), 0u);  // once per job
  HANDLE slot;
  std::vector<BYTE> copy = Copy(d);
  std::memcpy(&slot, copy.data() + 23712, sizeof slot);
  // The copy holds 1 as a mark that a form is present, not the value of the handle.
  EXPECT_EQ(slot, reinterpret_cast<HANDLE>(1));
  // Kept in a local before EndDoc, so that its closing can be tested afterwards.
  HANDLE kept = Pdev(d)->hOverlayForm;
  EXPECT_NE(kept, form);  // the render core's own duplicate
  // A duplicated handle shares its file position with the original, so the move the render core
  // made is visible through the caller's handle.
  EXPECT_EQ(SetFilePointer(form, 0, nullptr, FILE_CURRENT), 224u);
  SendPage(d);
  EndDoc(d);
  // CloseHandle fails on a handle that is already closed, which is the proof here. The caller's
  // own handle is separate and still closes with success on the next line.
  EXPECT_FALSE(CloseHandle(kept));  // closed with the job
  EXPECT_TRUE(CloseHandle(form));
  CloseHandle(not_form);
  disable(d);
}

TEST_F(FormFileTest, APageStoresHandleIsNotAFormFile) {
  // bCreateForm is set so that the refusal cannot come from a job that creates no form. Two pages
  // per sheet make the job record its pages, which gives it a page store with an open file.
  FullDevMode dm = Devmode([](OEMDEV &b) {
    b.bCreateForm = 1;
    b.bNup = 1;
    b.nNup = 2;
  });
  Device d = enable(reinterpret_cast<const DEVMODEW *>(&dm));
  ASSERT_NE(d.so, nullptr);
  StartDoc(d);
  StartPage(d);
  qv::render::RecordingState &rec = qv::render::JobOf(Pdev(d)).recording;
  ASSERT_NE(rec.pages, nullptr);
  ASSERT_NE(rec.pages->file, INVALID_HANDLE_VALUE);
  // This is a valid open handle of the process, so checking that it is open would not be enough to
  // refuse it.
  HANDLE own = rec.pages->file;
  EXPECT_EQ(EscIn(d, 0x40001, own), 0u);
  SendPage(d);
  EndDoc(d);
  disable(d);
}

// ---- Decisions 6 and 7: stream order, job date and copies ----

TEST_F(EscapeTest, PageOperatorsActOnlyInAPageAndTheUiDrawingFlagEndsWithThePage) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  StartDoc(d);
  EXPECT_EQ(Esc(d, 0x30002), 0u);
  EXPECT_EQ(Esc(d, 0x30003), 0u);
  // The four bytes include zeros, so the length is passed explicitly. The same call succeeds once
  // the page has begun, which shows that the payload is acceptable.
  EXPECT_EQ(Esc(d, 0x20009, "\x10\x00\x20\x00", 4), 0u);
  EXPECT_EQ(Esc(d, 0x3000d), 0u);  // no stream yet
  StartPage(d);
  EXPECT_EQ(Esc(d, 0x30002), 1u);
  EXPECT_EQ(Esc(d, 0x30003), 1u);
  EXPECT_EQ(Esc(d, 0x20009, "\x10\x00\x20\x00", 4), 1u);
  DWORD one = 1;
  EXPECT_EQ(EscIn(d, 0x20001, one), 1u);
  EXPECT_EQ(Pdev(d)->bUiDrawing, 1u);
  SendPage(d);
  // No escape cleared the flag: ending the page did, so the next page starts without it.
  EXPECT_EQ(Pdev(d)->bUiDrawing, 0u);
  EXPECT_EQ(Esc(d, 0x30002), 0u);
  EndDoc(d);
  disable(d);
}

TEST_F(EscapeTest, TheJobDateTakesEightDigitsAndTheJobIdTwentySixCharacters) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  // This date fails on its last character alone, and the next has the right length but holds
  // dashes, so both the count and the kind of characters matter.
  EXPECT_EQ(Esc(d, 0x30011, "2026121x", 9), 0u);
  EXPECT_EQ(Esc(d, 0x30011, "2026-1-1", 9), 0u);
  EXPECT_EQ(Pdev(d)->szJobDate[0], '\0');
  // The ninth byte is not part of the date. It may be something other than a terminator, and the
  // stored text still ends after eight digits.
  EXPECT_EQ(Esc(d, 0x30011, "20260102Z", 9), 1u);
  EXPECT_STREQ(Pdev(d)->szJobDate, "20260102");
  const char thirty[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  // Thirty characters go in without their terminator; the first 26 are kept, up to Z, and the
  // stored text is terminated. A long id is cut, not refused.
  EXPECT_EQ(Esc(d, 0x30007, thirty, 30), 1u);
  EXPECT_STREQ(Pdev(d)->szDriverJobId, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  disable(d);
}

TEST_F(EscapeTest, SetCopyCountIsClampedToTheModelsRangeAndEchoed) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  struct Case {
    LONG in, kept;
  } cases[] = {{5, 5}, {0, 1}, {-3, 1}, {1000000, 9999}};
  // Values out of range are moved to the nearest limit and the call still succeeds: 0 and -3
  // become 1, and 1000000 becomes 9999. The caller learns the count in force from the output.
  for (const Case &c : cases) {
    LONG out = 0;
    EXPECT_EQ(Esc(d, 17, &c.in, 4, &out, 4), 1u);
    EXPECT_EQ(out, c.kept) << c.in;
    EXPECT_EQ(Pdev(d)->nCopies, c.kept);
  }
  LONG out = 0;
  // With no input the escape reports the current count and changes nothing, so it gives the 9999
  // left by the last case.
  EXPECT_EQ(Esc(d, 17, nullptr, 0, &out, 4), 1u);
  EXPECT_EQ(out, 9999);
  EXPECT_EQ(Block(d).nCopies, 1);  // the job's own copy count stays that of its settings
  disable(d);
}

// ---- Decision 4 (chapter table) and the Part's cases ----

TEST_F(EscapeTest, AChapterTableNeedsItsWholeSizeAndAtMost9999Entries) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  // The filler is nonzero everywhere, so a zero found later in the kept copy was put there by the
  // render core. The entry count sits at offset 34.
  auto table = [](DWORD count, size_t size) {
    std::vector<BYTE> t(size, 0x41);
    std::memcpy(t.data() + 34, &count, 4);
    return t;
  };
  // The starting 9 shows that the 0 was really written by the escape.
  DWORD kept = 9;
  ASSERT_EQ(Esc(d, 0x20010, nullptr, 0, &kept, 4), 1u);
  EXPECT_EQ(kept, 0u);
  // A table needs 82 bytes plus 574 for each entry, so two entries take 82 + 2 * 574 = 1230, and
  // 1229 is one byte short.
  EXPECT_EQ(Esc(d, 0x2000a, table(2, 1229).data(), 1229), 0u);
  // The size is right for 10000 entries, so the count alone causes this refusal.
  EXPECT_EQ(Esc(d, 0x2000a, table(10000, 82 + 10000 * 574).data(), 82 + 10000 * 574), 0u);
  EXPECT_EQ(Esc(d, 0x2000a, table(0xFFFFFFFF, 200).data(), 200), 0u);
  ASSERT_EQ(Esc(d, 0x20010, nullptr, 0, &kept, 4), 1u);
  EXPECT_EQ(kept, 0u);
  EXPECT_EQ(Esc(d, 0x2000a, table(2, 1230).data(), 1230), 1u);
  const qv::render::EscapeJobState &e = qv::render::JobOf(Pdev(d)).escapes;
  EXPECT_EQ(e.chapter_table.size(), 1230u);
  // Texts end inside their fields in the kept copy.
  EXPECT_EQ(e.chapter_table[82 + 64], 0);
  // Both offsets lie in the first entry, which runs from 82 to 655. They held the filler 0x41 when
  // sent.
  EXPECT_EQ(e.chapter_table[82 + 86 + 384], 0);
  ASSERT_EQ(Esc(d, 0x20010, nullptr, 0, &kept, 4), 1u);
  EXPECT_EQ(kept, 1u);
  disable(d);
}

TEST_F(EscapeTest, PageRecordsAreGivenForRecordedPagesOnlyWithoutTheirStore) {
  FullDevMode dm = Devmode([](OEMDEV &b) {
    b.bNup = 1;
    b.nNup = 2;
  });
  Device d = enable(reinterpret_cast<const DEVMODEW *>(&dm));
  ASSERT_NE(d.so, nullptr);
  StartDoc(d);
  for (int i = 0; i < 2; ++i) {
    StartPage(d);
    SendPage(d);
  }
  std::vector<BYTE> record(544, 0xCC);
  // Two pages were recorded, so the valid indexes are 0 and 1; these values lie just below, just
  // above and far beyond them.
  for (SHORT index : {SHORT{-1}, SHORT{2}, SHORT{0x7FFF}}) {
    EXPECT_EQ(Esc(d, 0x60001, &index, 2, record.data(), 544), 0u) << index;
  }
  SHORT first = 0;
  EXPECT_EQ(Esc(d, 0x60001, &first, 2, record.data(), 520), 0u);
  ASSERT_EQ(Esc(d, 0x60001, &first, 2, record.data(), 544), 1u);
  void *store = reinterpret_cast<void *>(1);
  // The buffer was filled with 0xCC, so null bytes here were written by the escape: the caller
  // gets the record without the pointer to its store.
  std::memcpy(&store, record.data() + 8, sizeof store);
  EXPECT_EQ(store, nullptr);
  LONG kind = 0;
  std::memcpy(&kind, record.data(), 4);
  EXPECT_EQ(kind, 1);
  // A tab mark for a recorded page lands in its settings.
  BYTE mark[5] = {1, 0, 0, 0, 255};
  ASSERT_EQ(Esc(d, 0x2000d, mark, 5), 1u);
  SHORT second = 1;
  ASSERT_EQ(Esc(d, 0x60001, &second, 2, record.data(), 544), 1u);
  // The mark begins with 1 and ends with 255, and the record of index 1 shows the 255 at byte 24 +
  // 515 = 539, inside the 544 bytes returned.
  EXPECT_EQ(record[24 + 515], 255);
  EndDoc(d);
  disable(d);
}

TEST_F(EscapeTest, AShortInterimRecordLeavesTheJobsRecord) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  std::vector<BYTE> record(4472, 0x33);
  ASSERT_EQ(Esc(d, 0x40005, record.data(), 4472), 1u);
  std::vector<BYTE> other(4472, 0x44);
  EXPECT_EQ(Esc(d, 0x40005, other.data(), 100), 0u);
  // Comparing all 4472 bytes also catches a short record copied over just the first 100.
  EXPECT_EQ(std::memcmp(Pdev(d)->interimRecord, record.data(), 4472), 0);
  disable(d);
}

// ---- Decision 1: the settings escapes and the stand-in settings library ----

class SettingEscapeTest : public EscapeTest {
 protected:
  // The base set-up has to come first, since the paths below lie under the test root. The library
  // must already be installed there; if it is not, the fatal assertion keeps the test body from
  // running.
  void SetUp() override {
    EscapeTest::SetUp();
    fs::path folder = fs::path(qvtest::root()) / "drive_c" / "Windows" / "System32" / "spool" / "drivers" / "x64" / "3";
    settings_ = folder / "QVPDRJ1U.DLL";
    ASSERT_TRUE(fs::exists(settings_));
    log_ = (fs::path(qvtest::root()) / "sprinst.log").string();
    setenv("QV_TEST_SPRINST_LOG", log_.c_str(), 1);
  }
  // The overwrite option is needed because the installed library already has this name; without it
  // copy_file would throw.
  void UseStandIn() { fs::copy_file(QV_STANDIN_SETTINGS, settings_, fs::copy_options::overwrite_existing); }
  std::string Log() const {
    return qvtest::read_file(log_);
  }
  // The transfer is two fields of 4096 bytes, the path and then the printer name. Shorter texts
  // are ended by the zero fill. A text of 4096 characters fills its field and leaves no
  // terminator, which the refused cases use.
  static std::vector<BYTE> Transfer(const std::string &path, const std::string &printer) {
    std::vector<BYTE> t(8192);
    std::memcpy(t.data(), path.data(), std::min<size_t>(path.size(), 4096));
    std::memcpy(t.data() + 4096, printer.data(), std::min<size_t>(printer.size(), 4096));
    return t;
  }
  fs::path settings_;
  std::string log_;
};

TEST_F(SettingEscapeTest, SettingsEscapesReachTheSettingsLibraryForThisPrinterAndALocalPath) {
  UseStandIn();
  setenv("QV_TEST_SPRINST_RESULT", "3", 1);
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  DWORD query = 10001;
  EXPECT_EQ(Esc(d, 8, &query, 4), 1u);
  DWORD result = 0;
  auto t = Transfer("C:\\settings\\office.ini", "RXT410 Test");
  ASSERT_EQ(Esc(d, 10001, t.data(), 8192, &result, 4), 1u);
  // The two results are separate: the escape's 1 says the call was made, and the output carries
  // the library's own answer, set to 3 above.
  EXPECT_EQ(result, 3u);
  EXPECT_EQ(Log(), "Import|RXT410 Test|C:\\settings\\office.ini\n");

  struct Refused {
    const char *name;
    std::vector<BYTE> transfer;
  } refused[] = {
      {"another printer", Transfer("C:\\settings\\office.ini", "Other Printer")},
      {"a relative path", Transfer("settings\\office.ini", "RXT410 Test")},
      {"a share", Transfer("\\\\server\\share\\office.ini", "RXT410 Test")},
      {"an unterminated path", Transfer(std::string(4096, 'C'), "RXT410 Test")},
      {"an unterminated printer name", Transfer("C:\\a.ini", std::string(4096, 'R'))},
  };
  // The output still holds 3 from the import, so these cases go by the escape's answer and, below,
  // by a log that has not grown.
  for (const Refused &r : refused) {
    EXPECT_EQ(Esc(d, 10000, r.transfer.data(), 8192, &result, 4), 0u) << r.name;
  }
  // The transfer is the one accepted before, with its size given one byte short.
  EXPECT_EQ(Esc(d, 10003, t.data(), 8191, &result, 4), 0u);
  EXPECT_EQ(Log(), "Import|RXT410 Test|C:\\settings\\office.ini\n");  // nothing else was called

  DWORD code = 3;
  char text[16];
  ASSERT_EQ(Esc(d, 10004, &code, 4, text, sizeof text), 1u);
  // The message is cut to the 16-byte buffer: 15 characters and a terminator.
  EXPECT_STREQ(text, "The settings fi");
  disable(d);
}

// The settings library is loaded per call, each time under the render core's activation context.
TEST_F(SettingEscapeTest, TheSettingsLibraryLoadsInTheCoresActivationContext) {
  UseStandIn();
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  std::string loads = (fs::path(qvtest::root()) / "loads.log").string();
  setenv("QV_TEST_SPRINST_LOAD_LOG", loads.c_str(), 1);
  DWORD query = 10000, result = 0;
  // Asking whether an escape is supported loads the library too, so this query and the call below
  // give the two lines expected in the log.
  EXPECT_EQ(Esc(d, 8, &query, 4), 1u);
  auto t = Transfer("C:\\a.ini", "RXT410 Test");
  EXPECT_EQ(Esc(d, 10003, t.data(), 8192, &result, 4), 1u);
  unsetenv("QV_TEST_SPRINST_LOAD_LOG");
  std::string seen = qvtest::read_file(loads);
  EXPECT_EQ(seen, "context\ncontext\n");
  // Starts as a non-null value, so that the null checked below must have been written by
  // GetCurrentActCtx.
  HANDLE after = reinterpret_cast<HANDLE>(1);
  ASSERT_TRUE(GetCurrentActCtx(&after));
  EXPECT_EQ(after, nullptr) << "the context stays active after the call";
  disable(d);
}

TEST_F(SettingEscapeTest, WithoutTheSettingsExportsTheSettingsEscapesAnswerZero) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  // The library goes away after the device was enabled, so the device itself does not depend on
  // it. The query, the transfer and the message text then each answer 0.
  fs::remove(settings_);
  DWORD query = 10000, result = 0;
  EXPECT_EQ(Esc(d, 8, &query, 4), 0u);
  auto t = Transfer("C:\\a.ini", "RXT410 Test");
  EXPECT_EQ(Esc(d, 10000, t.data(), 8192, &result, 4), 0u);
  DWORD code = 1;
  char text[8];
  EXPECT_EQ(Esc(d, 10004, &code, 4, text, sizeof text), 0u);
  disable(d);
}

}  // namespace
