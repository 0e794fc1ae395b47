// The UI driver's escapes at its document events, sent with ExtEscape on a printer DC of the demo driver
// (the graphics entry stub with the render core beside it); the job that reaches the port is decoded.
#include <filesystem>
#include <string>
#include <vector>

#include "escape_fixture.h"
#include "pclxl_decode.h"
#include "pjl/chapter_pages.h"
#include "escape/private_escapes.h"
#include "qvtest.h"
#include "qvtest_driver.h"

namespace {

namespace fs = std::filesystem;
using qv::render::AuthSettingsRecord;

constexpr const char16_t *kDcPrinter = u"RXT410 DC";

class UiSequenceTest : public esctest::EscapeTest {
 protected:
  void SetUp() override {
    EscapeTest::SetUp();
    fs::path media = qvtest::root() / "drive_c" / "media";
    fs::copy_file(qvtest::driver_dir() / "QVPDRJ1G.DLL", media / "QVPDRJ1G.DLL", fs::copy_options::overwrite_existing);
    std::vector<std::u16string> deps;
    for (const char16_t *f : {u"QVPDRJ1X.DLL", u"QVPDRJ1F.DLL", u"QVPDRJ1U.DLL", u"QVPDRJ1M.VMD", u"QVPDRJ1_.VMD",
                              u"QVPDRJ1C.VMD"})
      deps.push_back(std::u16string(u"C:\\media\\") + f);
    ASSERT_EQ(qvtest::add_printer_driver(u"RXT410 Stub", u"C:\\media\\QVPDRJ1G.DLL", u"C:\\media\\QVPDRJ1D.VMD",
                                         u"C:\\media\\QVPDRJ1U.DLL", deps, APD_COPY_NEW_FILES),
              0u);
    // A fatal assertion inside the helper returns just from the helper; this wrapper stops SetUp
    // too, so no DC is opened for a printer that was not added.
    ASSERT_NO_FATAL_FAILURE(rtest::add_printer(kDcPrinter, u"RXT410 Stub", port_));
    dc_ = CreateDCW(u"WINSPOOL", kDcPrinter, nullptr, nullptr);
    ASSERT_NE(dc_, nullptr) << GetLastError();
  }
  void TearDown() override {
    // dc_ is still null when SetUp stopped early. The DC goes before the base fixture tears down
    // the printer it was opened on.
    if (dc_) DeleteDC(dc_);
    EscapeTest::TearDown();
  }

  int X(int code, const void *in = nullptr, int cjIn = 0, void *out = nullptr, int cjOut = 0) {
    return ExtEscape(dc_, code, cjIn, static_cast<LPCSTR>(in), cjOut, static_cast<LPSTR>(out));
  }
  std::vector<BYTE> JobBlock() {
    // The job block is 30,648 bytes; it is copied out as it stands at the time of the call, so a
    // change sent later needs a new read.
    std::vector<BYTE> copy(30648);
    EXPECT_EQ(X(0x10001, nullptr, 0, copy.data(), 30648), 1);
    return copy;
  }
  int SendBlock(const std::function<void(OEMDEV &)> &change) {
    // Starts from the block in force, so fields that the callback leaves alone keep their values.
    // The checksum is computed after the change, since it has to cover the bytes that are sent.
    OEMDEV b = BlockOf(JobBlock());
    change(b);
    UpdateOEMDevChecksum(&b);
    return X(0x40004, &b, sizeof b);
  }
  void Start() {
    DOCINFOW di{sizeof(di), u"UI sequence", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc_, &di), 0);
  }
  // A page with a filled rectangle of the given size, the watermark drawn between 0x20001 1 and 0.
  void Page(int size) {
    ASSERT_GT(::StartPage(dc_), 0);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc_, brush);
    EXPECT_TRUE(Rectangle(dc_, 100, 100, 100 + size, 100 + size));
    DWORD on = 1, off = 0;
    EXPECT_EQ(X(0x20001, &on, 4), 1);
    EXPECT_TRUE(Rectangle(dc_, 10, 10, 20, 20));
    EXPECT_EQ(X(0x20001, &off, 4), 1);
    // GDI does not delete a brush that is selected into a DC, so the old one goes back first.
    SelectObject(dc_, old);
    DeleteObject(brush);
    ASSERT_GT(::EndPage(dc_), 0);
  }
  static int Pages(const qv::pclxl::Job &job) {
    int n = 0;
    // 0x43 is the PCL XL BeginPage operator, so this counts the pages that were sent.
    for (const auto &op : job.operations) n += op.op == 0x43;
    return n;
  }

  HDC dc_ = nullptr;
};

// An inter-sheet entry: an inserted tab sheet after page 2.
std::vector<BYTE> ChapterTable() {
  // An 82-byte header, then one 574-byte entry. The vector starts zeroed, which also terminates
  // the strings copied in below without their ends.
  std::vector<BYTE> t(82 + 574);
  DWORD count = 1;
  std::memcpy(t.data() + 34, &count, 4);
  std::u16string pages = u"2";
  std::memcpy(t.data() + 82, pages.data(), pages.size() * 2);
  int32_t kind = 4, tab_paper = 1;
  // Field offsets count from the start of the entry: the page list at 0, the kind at 66, the tab
  // paper at 82 and the tab text at 86.
  std::memcpy(t.data() + 82 + 66, &kind, 4);
  std::memcpy(t.data() + 82 + 82, &tab_paper, 4);
  std::u16string tab = u"Part B";
  std::memcpy(t.data() + 82 + 86, tab.data(), tab.size() * 2);
  return t;
}

TEST_F(UiSequenceTest, TheUiDriversDocumentValuesReachTheJobHeaderAndItsPages) {
  // Document start.
  OEMDEV first = BlockOf(JobBlock());
  EXPECT_FALSE(first.bCreateForm);
  const char id[27] = "00155D0012342026010210300A";
  // 27 is the 26 characters and the terminator; the date below is likewise 8 digits and its
  // terminator.
  ASSERT_EQ(X(0x30007, id, 27), 1);
  ASSERT_EQ(X(0x30011, "20260102", 9), 1);
  AuthSettingsRecord auth{};
  auth.nServerSetting = 1;
  ASSERT_EQ(X(0x2000f, &auth, sizeof auth), 1);
  ASSERT_EQ(SendBlock([](OEMDEV &b) {
              b.bChapterMode = 1;
              std::u16string chapters = u"1,3";
              std::memcpy(b.szChapterPage, chapters.data(), chapters.size() * 2);
              b.bChkBlankRatio = 1;
              b.bStopBlankPaper = 1;
            }),
            1);
  std::vector<BYTE> copy = JobBlock();
  // The options are cut from a block read after SendBlock, so they carry the values just set:
  // bytes 7780 up to 8752, sent back unchanged.
  std::vector<BYTE> options(copy.begin() + 7780, copy.begin() + 7780 + 972);
  ASSERT_EQ(X(0x40020, options.data(), 972), 1);
  std::vector<BYTE> table = ChapterTable();
  ASSERT_EQ(X(0x2000a, table.data(), static_cast<int>(table.size())), 1);
  Start();
  // Preset to 1, so the 0 expected below has to come from the escape.
  DWORD suppressed = 1;
  ASSERT_EQ(X(0x40003, nullptr, 0, &suppressed, 4), 1);
  EXPECT_EQ(suppressed, 0u);

  // The first rectangle has sides ten times the second's, which is what puts the two fractions in
  // order further down.
  Page(2000);
  Page(200);

  // Document end: the blank-page check reads each page's drawn fraction.
  float fractions[2] = {};
  for (SHORT i = 0; i < 2; ++i) {
    std::vector<BYTE> record(544);
    ASSERT_EQ(X(0x60001, &i, 2, record.data(), 544), 1) << i;
    // The fraction is a float in the last four bytes of the record: 24 + 516 = 540, and 540 + 4 =
    // 544.
    std::memcpy(&fractions[i], record.data() + 24 + 516, 4);
  }
  // Pages count from 0, so after two pages index 2 is the first one without a record and the
  // escape returns 0.
  SHORT past = 2;
  std::vector<BYTE> record(544);
  EXPECT_EQ(X(0x60001, &past, 2, record.data(), 544), 0);
  EXPECT_GT(fractions[0], fractions[1]);
  EXPECT_GT(fractions[1], 0.0f);
  ASSERT_GT(::EndDoc(dc_), 0);

  qv::pclxl::Job job = Decoded();
  EXPECT_NE(job.prefix.find("@PJL SET JOBID=\"00155D0012342026010210300A\"\r\n"), std::string::npos) << job.prefix;
  EXPECT_NE(job.prefix.find("@PJL SET JOBDATE=20260102\r\n"), std::string::npos) << job.prefix;
  // The chapter pages move past the sheet the table inserts.
  auto entries = reinterpret_cast<const qv::stores::InterSheetPageEntry *>(table.data() + 82);
  char expected[256] = {};
  FormatNumberListText(entries, 1, reinterpret_cast<const WCHAR *>(u"1,3"), expected, sizeof expected - 1, 0);
  // Shows that the table really changes the list; otherwise the header check below would also pass
  // with the chapters left as they were sent.
  EXPECT_STRNE(expected, "1,3");
  EXPECT_NE(job.prefix.find("@PJL SET CHAPTER=ON\r\n@PJL SET CHAPTERPAGES=\"" + std::string(expected) + "\""),
            std::string::npos)
      << job.prefix;
  // Both pages have ink, so the blank-page check drops neither, and the tab sheet adds no page
  // operator of its own.
  EXPECT_EQ(Pages(job), 2);
}

TEST_F(UiSequenceTest, AfterTheUserDeclinesTheRecordedPagesAreNotSent) {
  ASSERT_EQ(SendBlock([](OEMDEV &b) {
              b.bChkBlankRatio = 1;
              b.bStopBlankPaper = 1;
            }),
            1);
  Start();
  Page(500);
  // Sent after the page is recorded and before EndDoc. The port still gets a stream that decodes,
  // but it holds no page.
  ASSERT_EQ(X(0x60002), 1);
  ASSERT_GT(::EndDoc(dc_), 0);
  qv::pclxl::Job job = Decoded();
  EXPECT_EQ(Pages(job), 0);
}

TEST_F(UiSequenceTest, ASuppressedJobDrawsAndSendsNothing) {
  Start();
  ASSERT_EQ(X(0x40002), 1);
  DWORD suppressed = 0;
  ASSERT_EQ(X(0x40003, nullptr, 0, &suppressed, 4), 1);
  EXPECT_EQ(suppressed, 1u);
  // Page asserts that its calls succeed, so a suppressed job must look normal to the application
  // while nothing reaches the port.
  Page(500);
  Page(500);
  ASSERT_GT(::EndDoc(dc_), 0);
  EXPECT_EQ(delivered(), "");
}

}  // namespace
