// Whole jobs through the render core's function table, as the engine drives a printer DC: the bytes that
// reach the port are read back with the project's PCL XL decoder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pclxl_decode.h"
#include "qv/spooler.h"
#include "render_fixture.h"
#include "render_pdev.h"

namespace {

namespace xl {
constexpr uint8_t kBeginSession = 0x41, kEndSession = 0x42, kBeginPage = 0x43, kEndPage = 0x44;
constexpr uint8_t kOpenDataSource = 0x48, kCloseDataSource = 0x49;
constexpr uint16_t kMediaSource = 38, kOrientation = 40, kCustomMediaSize = 47, kPageCopies = 49;
constexpr uint16_t kUnitsPerMeasure = 137;
}  // namespace xl

class PrintJobTest : public rtest::RenderFixture {
 protected:
  // StartDoc, the pages, EndDoc; the spooler job ends after the driver's EndDoc, as EndDoc(hdc) does.
  struct Result {
    bool start_doc = false, pages = true, end_doc = false, spooler_end = false;
  };
  Result Print(Device &d, int pages, FLONG end_flags = 0) {
    Result r;
    std::u16string doc = u"Render job", type = u"RAW";
    DOC_INFO_1W di{doc.data(), nullptr, type.data()};
    DWORD job = StartDocPrinterW(printer(), 1, reinterpret_cast<LPBYTE>(&di));
    EXPECT_NE(job, 0u) << GetLastError();
    r.start_doc = entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(d.so, doc.data(), job);
    for (int i = 0; i < pages; ++i) {
      r.pages = entry<PFN_DrvStartPage>(INDEX_DrvStartPage)(d.so) && r.pages;
      r.pages = entry<PFN_DrvSendPage>(INDEX_DrvSendPage)(d.so) && r.pages;
    }
    r.end_doc = entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(d.so, end_flags);
    r.spooler_end = EndDocPrinter(printer());
    return r;
  }

  static std::vector<uint8_t> Bytes(const std::string &s) { return {s.begin(), s.end()}; }
};

std::vector<uint8_t> OpCodes(const qv::pclxl::Job &job) {
  std::vector<uint8_t> ops;
  for (const auto &op : job.operations) ops.push_back(op.op);
  return ops;
}

}  // namespace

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
  std::vector<uint8_t> frame;
  for (uint8_t op : OpCodes(job)) {
    if (op == xl::kBeginSession || op == xl::kOpenDataSource || op == xl::kBeginPage || op == xl::kEndPage ||
        op == xl::kCloseDataSource || op == xl::kEndSession) {
      frame.push_back(op);
    }
  }
  EXPECT_EQ(frame, (std::vector<uint8_t>{xl::kBeginSession, xl::kOpenDataSource, xl::kBeginPage, xl::kEndPage,
                                         xl::kBeginPage, xl::kEndPage, xl::kCloseDataSource, xl::kEndSession}));
  EXPECT_EQ(job.operations.back().op, xl::kEndSession);

  const auto *session = job.all(xl::kBeginSession).front();
  ASSERT_NE(session->find(xl::kUnitsPerMeasure), nullptr);
  EXPECT_EQ(session->find(xl::kUnitsPerMeasure)->value.numbers, (std::vector<double>{600, 600}));

  auto pages = job.all(xl::kBeginPage);
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_NE(pages[0]->find(xl::kMediaSource), nullptr);  // the tray once, at the first page
  EXPECT_EQ(pages[1]->find(xl::kMediaSource), nullptr);
  for (const auto *page : pages) {
    ASSERT_NE(page->find(xl::kOrientation), nullptr);
    EXPECT_EQ(page->find(xl::kOrientation)->value.number(), 0);  // portrait
    ASSERT_NE(page->find(xl::kCustomMediaSize), nullptr);
    EXPECT_EQ(page->find(xl::kCustomMediaSize)->value.numbers, (std::vector<double>{2100, 2970}));  // A4
  }
  for (const auto *end : job.all(xl::kEndPage)) {
    ASSERT_NE(end->find(xl::kPageCopies), nullptr);
    EXPECT_EQ(end->find(xl::kPageCopies)->value.number(), 1);
  }
}

TEST_F(PrintJobTest, TheApplicationsPaperOrientationAndCopiesReachTheStream) {
  qv::render::FullDevModeLayout dm = enabled_devmode();
  dm.dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
  dm.dm.dmOrientation = DMORIENT_LANDSCAPE;
  dm.dm.dmPaperSize = 8;  // A3
  dm.dm.dmCopies = 3;
  Device d = enable(&dm.dm);
  ASSERT_NE(d.so, nullptr);
  Result r = Print(d, 2);
  EXPECT_TRUE(r.pages && r.end_doc);
  disable(d);

  auto decoded = qv::pclxl::decode_job(Bytes(delivered()));
  ASSERT_TRUE(decoded) << decoded.error.offset << ": " << decoded.error.message;
  for (const auto *page : decoded.job->all(xl::kBeginPage)) {
    EXPECT_EQ(page->find(xl::kOrientation)->value.number(), 1);  // landscape
    EXPECT_EQ(page->find(xl::kCustomMediaSize)->value.numbers, (std::vector<double>{2970, 4200}));
  }
  auto ends = decoded.job->all(xl::kEndPage);
  ASSERT_EQ(ends.size(), 2u);
  for (const auto *end : ends) EXPECT_EQ(end->find(xl::kPageCopies)->value.number(), 3);
}

TEST_F(PrintJobTest, AFailedSpoolerWriteFailsTheCallThatHitIt) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  qv::spooler::limit_job_bytes(rtest::kPrinter, 16);  // less than the stream header and the session
  Result r = Print(d, 2);
  EXPECT_FALSE(r.pages);
  EXPECT_FALSE(r.end_doc);
  qv::spooler::limit_job_bytes(rtest::kPrinter, -1);
  disable(d);
}

TEST_F(PrintJobTest, AbortedDocumentSendsNothingAfterTheAbort) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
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
  std::u16string doc = u"Reset job", type = u"RAW";
  DOC_INFO_1W di{doc.data(), nullptr, type.data()};
  DWORD job = StartDocPrinterW(printer(), 1, reinterpret_cast<LPBYTE>(&di));
  ASSERT_TRUE(entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(first.so, doc.data(), job));
  ASSERT_TRUE(entry<PFN_DrvStartPage>(INDEX_DrvStartPage)(first.so));
  ASSERT_TRUE(entry<PFN_DrvSendPage>(INDEX_DrvSendPage)(first.so));

  Device second = enable();
  ASSERT_NE(second.so, nullptr);
  using Reset = BOOL(WINAPI *)(DHPDEV, DHPDEV);
  ASSERT_TRUE(entry<Reset>(INDEX_DrvResetPDEV)(first.pdev, second.pdev));
  disable(first);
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
  EXPECT_EQ(out.find(") HP-PCL XL;"), out.rfind(") HP-PCL XL;"));
}

TEST_F(PrintJobTest, DocumentNameJobIdsAndPageCounters) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  auto *pdev = reinterpret_cast<qv::render::RenderPDEV *>(d.pdev);
  auto start_doc = entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc);
  struct Case {
    std::u16string given, kept;
  };
  const Case cases[] = {
      {u"Report\nsecond line", u"Report"},
      {std::u16string(600, u'x'), std::u16string(518, u'x')},
      {u"Plain", u"Plain"},
  };
  for (const Case &c : cases) {
    std::u16string name = c.given;
    ASSERT_TRUE(start_doc(d.so, name.data(), 0));
    EXPECT_EQ(std::u16string(pdev->szDocName), c.kept);
  }
  ASSERT_TRUE(start_doc(d.so, nullptr, 41));
  EXPECT_EQ(std::u16string(pdev->szDocName), u"Plain");  // no name: the last one stays
  EXPECT_EQ(pdev->dwFallbackJobId, 41u);
  ASSERT_TRUE(start_doc(d.so, nullptr, 0));
  EXPECT_EQ(pdev->dwJobId, 0u);
  EXPECT_EQ(pdev->dwFallbackJobId, 41u);  // job id 0 keeps the previous fallback

  Result r = Print(d, 2);
  EXPECT_TRUE(r.end_doc);
  EXPECT_EQ(pdev->nDocPage, 0);
  EXPECT_EQ(pdev->nPhysicalPage, 0);
  EXPECT_EQ(pdev->nPageCount3, 2);  // never reset
  EXPECT_EQ(pdev->dwOutputState, 0u);
  disable(d);
}
