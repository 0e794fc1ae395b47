// Whole jobs through the render core's function table, as the engine drives a printer DC: the bytes that
// reach the port are read back with the project's PCL XL decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "devmode.h"
#include "oemdev_block.h"
#include "outline_text.h"
#include "pclxl_decode.h"
#include "pclxl_figures.h"
#include "qv/spooler.h"
#include "render_fixture.h"
#include "render_pdev.h"

namespace {

namespace xl {
// The first two rows are operators, compared with an operation's op and passed to all(); the rows
// after them are attribute ids, passed to an operation's find().
constexpr uint8_t kBeginSession = 0x41, kEndSession = 0x42, kBeginPage = 0x43, kEndPage = 0x44;
constexpr uint8_t kOpenDataSource = 0x48, kCloseDataSource = 0x49;
constexpr uint16_t kMediaSize = 37, kMediaSource = 38, kOrientation = 40, kPageCopies = 49;
constexpr uint16_t kSimplexPageMode = 52, kDuplexPageMode = 53;
constexpr uint16_t kUnitsPerMeasure = 137;
}  // namespace xl

// Both helpers call the driver through entry(), so a test sees what the engine would. Print runs a
// job to its end, while StartJobWithOnePage leaves both the driver's document and the spooler job
// open, and the test has to end them itself.
class PrintJobTest : public rtest::RenderFixture {
 protected:
  // StartDoc, the pages, EndDoc; the spooler job ends after the driver's EndDoc, as EndDoc(hdc) does.
  struct Result {
    // pages starts true because each page's results are ANDed into it; the other three stay false
    // until their call reports success.
    bool start_doc = false, pages = true, end_doc = false, spooler_end = false;
  };
  // Runs every step even after one has failed, so a test can see how a failure early in the job
  // shows in the later calls. d.so must be a locked surface. The page count may be 0, which leaves
  // pages true.
  Result Print(Device &d, int pages, FLONG end_flags = 0) {
    Result r;
    std::u16string doc = u"Render job", type = u"RAW";
    DOC_INFO_1W di{doc.data(), nullptr, type.data()};
    DWORD job = StartDocPrinterW(printer(), 1, reinterpret_cast<LPBYTE>(&di));
    EXPECT_NE(job, 0u) << GetLastError();
    r.start_doc = entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(d.so, doc.data(), job);
    for (int i = 0; i < pages; ++i) {
      // The driver call stands left of the && so that it still runs when an earlier page has
      // already failed.
      r.pages = entry<PFN_DrvStartPage>(INDEX_DrvStartPage)(d.so) && r.pages;
      r.pages = entry<PFN_DrvSendPage>(INDEX_DrvSendPage)(d.so) && r.pages;
    }
    r.end_doc = entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(d.so, end_flags);
    // The driver writes the end of the session and the PJL trailer from DrvEndDoc, so the spooler
    // job has to be still open at that point.
    r.spooler_end = EndDocPrinter(printer());
    return r;
  }

  // StartDoc and one page sent: a job a reset can continue.
  bool StartJobWithOnePage(Device &d) {
    std::u16string doc = u"Reset job", type = u"RAW";
    DOC_INFO_1W di{doc.data(), nullptr, type.data()};
    DWORD job = StartDocPrinterW(printer(), 1, reinterpret_cast<LPBYTE>(&di));
    // The chain stops at the first failure, so a page is sent only in a document and on a page
    // that really started.
    return entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(d.so, doc.data(), job) &&
           entry<PFN_DrvStartPage>(INDEX_DrvStartPage)(d.so) && entry<PFN_DrvSendPage>(INDEX_DrvSendPage)(d.so);
  }

  // String iterators do not convert to uint8_t, so the braces pick the range constructor, which
  // copies all the bytes, zeros included.
  static std::vector<uint8_t> Bytes(const std::string &s) { return {s.begin(), s.end()}; }
};

std::vector<uint8_t> OpCodes(const qv::pclxl::Job &job) {
  std::vector<uint8_t> ops;
  for (const auto &op : job.operations) ops.push_back(op.op);
  return ops;
}

}  // namespace

// Two pages are the smallest job that shows both what is sent once, such as the tray, and what
// each page repeats, such as orientation and media size.
TEST_F(PrintJobTest, TwoPagesFrameOneSessionThatDecodesWhole) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr) << GetLastError();
  Result r = Print(d, 2);
  EXPECT_TRUE(r.start_doc && r.pages && r.end_doc && r.spooler_end);
  disable(d);

  std::string out = delivered();
  auto decoded = qv::pclxl::decode_job(Bytes(out));
  ASSERT_TRUE(decoded) << decoded.error.offset << ": " << decoded.error.message;
  const qv::pclxl::Job &job = *decoded.job;
  EXPECT_EQ(job.header, ") HP-PCL XL;3;0;");  // the model's PDLType 3.0
  // The model's job header before the stream, its trailer after it.
  EXPECT_EQ(job.prefix.rfind("\x1B%-12345X@PJL\r\n", 0), 0u) << job.prefix;
  // The name is the one Print hands to DrvStartDoc.
  EXPECT_NE(job.prefix.find("@PJL JOB NAME=\"Render job\"\r\n"), std::string::npos) << job.prefix;
  EXPECT_TRUE(job.prefix.ends_with("@PJL ENTER LANGUAGE=PCLXL\r\n")) << job.prefix;
  EXPECT_NE(job.suffix.find("@PJL EOJ"), std::string::npos) << job.suffix;
  std::vector<uint8_t> frame;
  // Only the framing operators are kept, so whatever the driver sends inside a page cannot disturb
  // the comparison. One session and one data source must enclose two pairs of begin and end page.
  for (uint8_t op : OpCodes(job)) {
    if (op == xl::kBeginSession || op == xl::kOpenDataSource || op == xl::kBeginPage || op == xl::kEndPage ||
        op == xl::kCloseDataSource || op == xl::kEndSession) {
      frame.push_back(op);
    }
  }
  EXPECT_EQ(frame, (std::vector<uint8_t>{xl::kBeginSession, xl::kOpenDataSource, xl::kBeginPage, xl::kEndPage,
                                         xl::kBeginPage, xl::kEndPage, xl::kCloseDataSource, xl::kEndSession}));
  // The filtered frame would not show an operator of another kind after the session's end; this
  // check does.
  EXPECT_EQ(job.operations.back().op, xl::kEndSession);

  const auto *session = job.all(xl::kBeginSession).front();
  // find() gives null for an attribute the operator does not carry, so each lookup is asserted
  // before its value is read.
  ASSERT_NE(session->find(xl::kUnitsPerMeasure), nullptr);
  EXPECT_EQ(session->find(xl::kUnitsPerMeasure)->value.numbers, (std::vector<double>{600, 600}));

  auto pages = job.all(xl::kBeginPage);
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_NE(pages[0]->find(xl::kMediaSource), nullptr);  // the tray once, at the first page
  EXPECT_EQ(pages[0]->find(xl::kMediaSource)->value.number(), 1);  // automatic selection
  EXPECT_EQ(pages[1]->find(xl::kMediaSource), nullptr);
  ASSERT_NE(pages[0]->find(xl::kSimplexPageMode), nullptr);
  for (const auto *page : pages) {
    ASSERT_NE(page->find(xl::kOrientation), nullptr);
    EXPECT_EQ(page->find(xl::kOrientation)->value.number(), 0);  // portrait
    ASSERT_NE(page->find(xl::kMediaSize), nullptr);
    EXPECT_EQ(page->find(xl::kMediaSize)->value.number(), 2);  // eA4Paper
  }
  for (const auto *end : job.all(xl::kEndPage)) {
    ASSERT_NE(end->find(xl::kPageCopies), nullptr);
    EXPECT_EQ(end->find(xl::kPageCopies)->value.number(), 1);
  }
}

TEST_F(PrintJobTest, TheApplicationsPaperOrientationCopiesTrayAndDuplexReachTheStream) {
  // Starting from the driver's own record keeps its private part valid; only public fields change,
  // as when an application edits the DEVMODE it was given.
  FullDevMode dm = enabled_devmode();
  // Assigned, not ORed in: these five fields are the only ones the DEVMODE declares as set, so any
  // other public field is not marked as the application's choice.
  dm.devmode.dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_DUPLEX;
  dm.devmode.dm.dmOrientation = DMORIENT_LANDSCAPE;
  dm.devmode.dm.dmPaperSize = 8;  // A3
  dm.devmode.dm.dmCopies = 3;
  // Bins from DMBIN_USER, 256, upwards are numbered by the driver, so 258 has a meaning only to
  // this model; the stream must carry it as media source 5.
  dm.devmode.dm.dmDefaultSource = 258;  // Tray 2
  dm.devmode.dm.dmDuplex = DMDUP_VERTICAL;
  Device d = enable(&dm.devmode.dm);
  ASSERT_NE(d.so, nullptr);
  Result r = Print(d, 2);
  EXPECT_TRUE(r.pages && r.end_doc);
  disable(d);

  auto decoded = qv::pclxl::decode_job(Bytes(delivered()));
  ASSERT_TRUE(decoded) << decoded.error.offset << ": " << decoded.error.message;
  auto pages = decoded.job->all(xl::kBeginPage);
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_NE(pages[0]->find(xl::kMediaSource), nullptr);
  EXPECT_EQ(pages[0]->find(xl::kMediaSource)->value.number(), 5);  // eLowerCassette
  EXPECT_NE(pages[0]->find(xl::kDuplexPageMode), nullptr);
  for (const auto *page : pages) {
    ASSERT_NE(page->find(xl::kOrientation), nullptr);
    EXPECT_EQ(page->find(xl::kOrientation)->value.number(), 1);  // landscape
    ASSERT_NE(page->find(xl::kMediaSize), nullptr);
    EXPECT_EQ(page->find(xl::kMediaSize)->value.number(), 5);  // eA3Paper
  }
  // Duplex and orientation are announced twice, in the PJL lines before the stream and again at
  // the pages, and both places have to agree with the DEVMODE.
  EXPECT_NE(decoded.job->prefix.find("@PJL SET DUPLEX=ON"), std::string::npos) << decoded.job->prefix;
  EXPECT_NE(decoded.job->prefix.find("@PJL SET ORIENTATION=LANDSCAPE"), std::string::npos);
  auto ends = decoded.job->all(xl::kEndPage);
  ASSERT_EQ(ends.size(), 2u);
  for (const auto *end : ends) {
    ASSERT_NE(end->find(xl::kPageCopies), nullptr);
    // The copy count travels with each page's end, so both pages must say 3, not just the last
    // one.
    EXPECT_EQ(end->find(xl::kPageCopies)->value.number(), 3);
  }
}

TEST_F(PrintJobTest, AFailedSpoolerWriteFailsTheCallThatHitIt) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  // Set before the job starts so that its first bytes already count. The PJL line with the job
  // name is 28 bytes with its line end, so 16 cannot even hold that.
  qv::spooler::limit_job_bytes(rtest::kPrinter, 16);  // less than the stream header and the session
  Result r = Print(d, 2);
  EXPECT_FALSE(r.pages);
  EXPECT_FALSE(r.end_doc);
  // The limit is set by printer name and every test of the fixture uses the same name, so it is
  // put back to -1 here and not left for a later job.
  qv::spooler::limit_job_bytes(rtest::kPrinter, -1);
  disable(d);
}

TEST_F(PrintJobTest, AbortedDocumentSendsNothingAfterTheAbort) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  // The flag goes to DrvEndDoc after both pages were sent. Aborting is a normal end for the
  // driver, so the call still reports success.
  Result r = Print(d, 2, ED_ABORTDOC);
  EXPECT_TRUE(r.end_doc);
  disable(d);
  std::string out = delivered();
  // The two pages went out at SendPage; the session's end never does.
  auto decoded = qv::pclxl::decode_job(Bytes(out), /*allow_partial=*/true);
  ASSERT_TRUE(decoded) << decoded.error.offset << ": " << decoded.error.message;
  EXPECT_EQ(decoded.job->all(xl::kEndPage).size(), 2u);
  EXPECT_TRUE(decoded.job->all(xl::kCloseDataSource).empty());
  EXPECT_TRUE(decoded.job->all(xl::kEndSession).empty());
}

TEST_F(PrintJobTest, AResetBetweenPagesContinuesTheJobWithoutASecondHeader) {
  Device first = enable();
  ASSERT_NE(first.so, nullptr);
  ASSERT_TRUE(StartJobWithOnePage(first));

  // Values only the private escapes give: the new record's DEVMODE does not have them.
  auto *old_record = reinterpret_cast<qv::render::RenderPDEV *>(first.pdev);
  // The DHPDEV is the driver's own record, so the test can write into it directly. The changes
  // come after the first page, when the job has already taken its settings, and can reach the
  // second device only through the reset.
  OEMDEV &old_block = old_record->pDevMode->devmode.block;
  old_record->pDevMode->settings.Options.nDeviceWord964 = 1;  // department management on
  std::u16string dept = u"Accounts1234";
  // Copies the 12 characters without a terminator; the zero that ends the string has to be in the
  // field already.
  std::copy(dept.begin(), dept.end(), old_block.szDepartmentName);
  old_block.szUserName[0] = u'u';
  old_block.bCopyProtect = 1;
  // The counter must be above 0 after a page, otherwise the comparison after the reset would also
  // hold for a new record that had simply started at 0.
  LONG sides = old_record->nSideCounter;
  EXPECT_GT(sides, 0);

  // The second device is enabled while the first is still alive, because the reset takes both
  // records: the old one first, the new one second.
  Device second = enable();
  ASSERT_NE(second.so, nullptr);
  using Reset = BOOL(WINAPI *)(DHPDEV, DHPDEV);
  ASSERT_TRUE(entry<Reset>(INDEX_DrvResetPDEV)(first.pdev, second.pdev));
  auto *new_record = reinterpret_cast<qv::render::RenderPDEV *>(second.pdev);
  const OEMDEV &new_block = new_record->pDevMode->devmode.block;
  EXPECT_EQ(std::u16string(new_block.szDepartmentName), dept);  // all 12 characters and the end
  EXPECT_EQ(new_block.szUserName[0], u'u');
  EXPECT_EQ(new_block.bCopyProtect, 1);
  EXPECT_EQ(new_record->nSideCounter, sides);
  // The old device goes away in the middle of the job. That must neither end the session nor write
  // a trailer, since the second device now carries the job on.
  disable(first);
  // There is no DrvStartDoc for the second device: the document state came over with the reset,
  // and a second start is what would bring a second header.
  ASSERT_TRUE(entry<PFN_DrvStartPage>(INDEX_DrvStartPage)(second.so));
  ASSERT_TRUE(entry<PFN_DrvSendPage>(INDEX_DrvSendPage)(second.so));
  ASSERT_TRUE(entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(second.so, 0));
  ASSERT_TRUE(EndDocPrinter(printer()));
  disable(second);

  std::string out = delivered();
  auto decoded = qv::pclxl::decode_job(Bytes(out));
  ASSERT_TRUE(decoded) << decoded.error.offset << ": " << decoded.error.message;
  EXPECT_EQ(decoded.job->all(xl::kBeginSession).size(), 1u);
  EXPECT_EQ(decoded.job->all(xl::kBeginPage).size(), 2u);
  EXPECT_EQ(decoded.job->all(xl::kEndSession).size(), 1u);
  // The first and the last occurrence lie at the same offset only if the text does not appear
  // twice.
  EXPECT_EQ(out.find(") HP-PCL XL;"), out.rfind(") HP-PCL XL;"));
  EXPECT_EQ(out.find("@PJL JOB NAME"), out.rfind("@PJL JOB NAME"));
  EXPECT_NE(decoded.job->suffix.find("@PJL EOJ"), std::string::npos);
}

// A reset in the middle of a job: the job's own settings stay, the new DEVMODE gives the page's.
TEST_F(PrintJobTest, AResetKeepsTheJobsSettingsAndTakesThePagesFromTheNewDevmode) {
  FullDevMode dm = enabled_devmode();
  dm.devmode.dm.dmFields |= DM_DUPLEX | DM_COPIES;
  dm.devmode.dm.dmDuplex = DMDUP_VERTICAL;
  dm.devmode.dm.dmCopies = 2;
  Device first = enable(&dm.devmode.dm);
  ASSERT_NE(first.so, nullptr);
  ASSERT_TRUE(StartJobWithOnePage(first));
  auto *old_record = reinterpret_cast<qv::render::RenderPDEV *>(first.pdev);
  // Written into the live record after the job started, so that it cannot have come to the second
  // device from either DEVMODE.
  old_record->pDevMode->devmode.block.bTonerSave = 1;  // a job-level value the new DEVMODE does not have

  FullDevMode next = enabled_devmode();
  next.devmode.dm.dmFields |= DM_PAPERSIZE | DM_DUPLEX | DM_COPIES;
  next.devmode.dm.dmPaperSize = 8;  // A3
  next.devmode.dm.dmDuplex = DMDUP_VERTICAL;
  // Differs from the first job's 2 on purpose: copies belong to the job, so after the reset the
  // new record must hold the old record's count and not 5, while the paper does change to 8.
  next.devmode.dm.dmCopies = 5;
  Device second = enable(&next.devmode.dm);
  ASSERT_NE(second.so, nullptr);
  using Reset = BOOL(WINAPI *)(DHPDEV, DHPDEV);
  ASSERT_TRUE(entry<Reset>(INDEX_DrvResetPDEV)(first.pdev, second.pdev));
  auto *new_record = reinterpret_cast<qv::render::RenderPDEV *>(second.pdev);
  const OEMDEV &b = new_record->pDevMode->devmode.block;
  EXPECT_EQ(b.nPaperSize, 8);
  EXPECT_EQ(b.bTonerSave, 1);
  // Reads the old record as well, so it has to come before disable(first), which ends that
  // record's life.
  EXPECT_EQ(b.nCopies, old_record->pDevMode->devmode.block.nCopies);
  disable(first);
  ASSERT_TRUE(entry<PFN_DrvStartPage>(INDEX_DrvStartPage)(second.so));
  ASSERT_TRUE(entry<PFN_DrvSendPage>(INDEX_DrvSendPage)(second.so));
  ASSERT_TRUE(entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(second.so, 0));
  ASSERT_TRUE(EndDocPrinter(printer()));
  disable(second);
  auto decoded = qv::pclxl::decode_job(Bytes(delivered()));
  ASSERT_TRUE(decoded) << decoded.error.offset << ": " << decoded.error.message;
  EXPECT_EQ(decoded.job->all(xl::kBeginPage).size(), 2u);
}

TEST_F(PrintJobTest, DocumentNameJobIdsAndPageCounters) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  auto *pdev = reinterpret_cast<qv::render::RenderPDEV *>(d.pdev);
  auto start_doc = entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc);
  struct Case {
    std::u16string given, kept;
  };
  // A name ends at its first line feed and is held to 518 characters, so 600 are cut to 518. The
  // short name comes last to show that nothing of the long one stays behind it.
  const Case cases[] = {
      {u"Report\nsecond line", u"Report"},
      {std::u16string(600, u'x'), std::u16string(518, u'x')},
      {u"Plain", u"Plain"},
  };
  for (const Case &c : cases) {
    std::u16string name = c.given;
    // DrvStartDoc is called several times with no page or EndDoc between; each call has to take
    // the new name all the same.
    ASSERT_TRUE(start_doc(d.so, name.data(), 0));
    EXPECT_EQ(std::u16string(pdev->szDocName), c.kept);
  }
  ASSERT_TRUE(start_doc(d.so, nullptr, 41));
  EXPECT_EQ(std::u16string(pdev->szDocName), u"Plain");  // no name: the last one stays
  EXPECT_EQ(pdev->dwFallbackJobId, 41u);
  ASSERT_TRUE(start_doc(d.so, nullptr, 0));
  EXPECT_EQ(pdev->dwJobId, 0u);
  EXPECT_EQ(pdev->dwFallbackJobId, 41u);  // job id 0 keeps the previous fallback

  // A whole job on the same device, after the bare starts above. The counters are read before
  // disable, while the record still exists: the two per-document ones are back at 0, the third has
  // counted both pages.
  Result r = Print(d, 2);
  EXPECT_TRUE(r.end_doc);
  EXPECT_EQ(pdev->nDocPage, 0);
  EXPECT_EQ(pdev->nPhysicalPage, 0);
  EXPECT_EQ(pdev->nPageCount3, 2);  // never reset
  EXPECT_EQ(pdev->dwOutputState, 0u);
  disable(d);
}

TEST_F(PrintJobTest, DrawingCallsMarkThePageAndKeepTheStreamWhole) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  auto *pdev = reinterpret_cast<qv::render::RenderPDEV *>(d.pdev);
  std::u16string doc = u"Drawn", type = u"RAW";
  DOC_INFO_1W di{doc.data(), nullptr, type.data()};
  DWORD job = StartDocPrinterW(printer(), 1, reinterpret_cast<LPBYTE>(&di));
  ASSERT_TRUE(entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(d.so, doc.data(), job));
  ASSERT_TRUE(entry<PFN_DrvStartPage>(INDEX_DrvStartPage)(d.so));
  EXPECT_EQ(pdev->bPageHasDrawing, 0u);
  using LineTo = BOOL(WINAPI *)(SURFOBJ *, CLIPOBJ *, BRUSHOBJ *, LONG, LONG, LONG, LONG, RECTL *, ULONG);
  // The result is ignored: the mark on the page has to be set by the call itself, whether or not
  // the driver draws the line.
  entry<LineTo>(INDEX_DrvLineTo)(d.so, nullptr, nullptr, 0, 0, 100, 100, nullptr, 13);  // drawn by the engine, if at all
  EXPECT_EQ(pdev->bPageHasDrawing, 1u);
  ASSERT_TRUE(entry<PFN_DrvSendPage>(INDEX_DrvSendPage)(d.so));
  ASSERT_TRUE(entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(d.so, 0));
  ASSERT_TRUE(EndDocPrinter(printer()));
  disable(d);
  auto decoded = qv::pclxl::decode_job(Bytes(delivered()));
  ASSERT_TRUE(decoded) << decoded.error.offset << ": " << decoded.error.message;
  EXPECT_EQ(decoded.job->all(xl::kEndPage).size(), 1u);
}

// The end separator page takes the host name and the access number from the printer's device settings (the
// part stored as printer data, after its device options), each on its own line below the user's, with the
// model's labels; the page's text is read back from its outlines.
TEST_F(PrintJobTest, TheSeparatorPageNamesTheDeviceSettingsHostAndAccessNumber) {
  FullDevMode stored = enabled_devmode();
  // Fields are written by byte offset with memcpy, since 1185 is odd and no place for a char16_t
  // pointer. The 63 bytes up to 1248 are cleared first: the host takes 9 characters, 18 bytes, and
  // the zeros after it end it well before the access number at 1219.
  BYTE *settings = reinterpret_cast<BYTE *>(&stored.settings);
  const std::u16string host = u"PRINTHOST";
  std::memset(settings + 1185, 0, 1248 - 1185);
  std::memcpy(settings + 1185, host.data(), host.size() * sizeof(char16_t));
  // Five bytes are the four digits and their terminator.
  std::memcpy(settings + 1219, "0042", 5);
  OEMDEV &b = stored.devmode.block;
  b.CoverPrinter.bSeparator = 1;
  b.CoverPrinter.nSeparatorMode = 3;  // after the set
  // The checksum covers the block as it now stands, so it comes after the last change to b and
  // before the record is stored.
  UpdateOEMDevChecksum(&b);
  // Has to precede enable, which is handed only the DEVMODE; the device settings reach the driver
  // through the printer data stored here.
  ASSERT_TRUE(store_printer_defaults(stored)) << GetLastError();

  Device d = enable(&stored.devmode.dm);
  ASSERT_NE(d.so, nullptr);
  Result r = Print(d, 2);
  EXPECT_TRUE(r.start_doc && r.pages && r.end_doc && r.spooler_end);
  disable(d);
  auto decoded = qv::pclxl::decode_job(Bytes(delivered()));
  ASSERT_TRUE(decoded) << decoded.error.offset << ": " << decoded.error.message;
  // Two document pages and the separator, which follows them as page 3.
  ASSERT_EQ(decoded.job->all(xl::kBeginPage).size(), 3u);
  auto painted = qv::pclxl::painted_figures(*decoded.job);
  ASSERT_TRUE(painted) << painted.error;
  const qv::pclxl::Figure *text = nullptr;
  for (const auto &f : painted.figures)
    if (f.page == 3) text = &f;
  ASSERT_NE(text, nullptr);
  std::vector<std::string> lines;
  // Text is recognised by comparing outlines with known fonts at the size printed: at 600 units
  // per inch, 48 points are 400 units and 10 points round to 83.
  for (const auto &l : outline_text::ReadLines(*text, {{u"Times New Roman", MulDiv(48, 600, 72)},
                                                      {u"Arial", MulDiv(10, 600, 72)}}))
    lines.push_back(l.text);
  ASSERT_EQ(lines.size(), 6u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "End of Job");
  // The user's name depends on the account that runs the test, so only the label is compared.
  EXPECT_TRUE(lines[1].starts_with("User Name :")) << lines[1];
  EXPECT_EQ(lines[2], "Host Name :PRINTHOST");
  EXPECT_EQ(lines[3], "Access Number :0042");
  // The separator's own sheet is not counted: three pages were sent, but the job used 2.
  EXPECT_EQ(lines[4], "Sheets Used :2");
  EXPECT_EQ(lines[5], "RXT410 Test");
}
