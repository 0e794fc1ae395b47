// Captured streams and tab pages through their escapes on the real render core; the job at the port is
// decoded with the project's decoder.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "escape_fixture.h"
#include "pclxl_decode.h"
#include "qv/ddi.h"
#include "render_job.h"

namespace {

using esctest::EscapeTest;
using qv::render::JobOf;

constexpr uint8_t kBeginPage = 0x43, kEndPage = 0x44, kPopGS = 0x60, kPushGS = 0x61;
constexpr uint8_t kBeginStream = 0x5B, kReadStream = 0x5C, kExecStream = 0x5E, kRemoveStream = 0x5F;

std::string NameOf(const qv::pclxl::Operation &op) {
  return op.attributes.empty() ? std::string() : op.attributes.front().value.text();
}

class TabPageTest : public EscapeTest {
 protected:
  // A filled rectangle with a rectangle clip, as an application's drawing reaches the core.
  void Paint(Device &d, LONG x = 100) {
    qv::ddi::ClipObject clip({RECTL{x, 100, x + 50, 150}});
    qv::ddi::BrushObject brush = qv::ddi::BrushObject::solid(0, 0);
    using PaintFn = BOOL(WINAPI *)(SURFOBJ *, CLIPOBJ *, BRUSHOBJ *, POINTL *, MIX);
    ASSERT_TRUE(entry<PaintFn>(INDEX_DrvPaint)(d.so, &clip, &brush, nullptr, 0x0D0D));
  }
  ULONG Name(Device &d, ULONG code, const std::string &name) { return Esc(d, code, name.c_str(), static_cast<ULONG>(name.size() + 1)); }
  ULONG Flag(Device &d, ULONG code, DWORD value) { return EscIn(d, code, value); }
  // In the page being drawn: `name` defined from a drawn rectangle.
  void Capture(Device &d, const std::string &name) {
    ASSERT_EQ(Esc(d, 0x30004, "x", 1), 1u);
    Paint(d, 300);
    ASSERT_EQ(Name(d, 0x30005, name), 1u);
  }
  // Pages and graphics states open and close in order.
  static void ExpectBalanced(const qv::pclxl::Job &job) {
    int pages = 0, states = 0;
    for (const auto &op : job.operations) {
      pages += op.op == kBeginPage ? 1 : op.op == kEndPage ? -1 : 0;
      states += op.op == kPushGS ? 1 : op.op == kPopGS ? -1 : 0;
      ASSERT_TRUE(pages >= 0 && pages <= 1 && states >= 0) << "at " << op.offset;
    }
    EXPECT_EQ(pages, 0);
    EXPECT_EQ(states, 0);
  }
  // The operators of each page, in order.
  static std::vector<std::vector<const qv::pclxl::Operation *>> Pages(const qv::pclxl::Job &job) {
    std::vector<std::vector<const qv::pclxl::Operation *>> pages;
    bool in_page = false;
    for (const auto &op : job.operations) {
      if (op.op == kBeginPage) {
        pages.emplace_back();
        in_page = true;
      }
      if (in_page) pages.back().push_back(&op);
      if (op.op == kEndPage) in_page = false;
    }
    return pages;
  }
  static int Count(const std::vector<const qv::pclxl::Operation *> &ops, std::string_view name) {
    int n = 0;
    for (const auto *op : ops) n += op->name() == name ? 1 : 0;
    return n;
  }
  static qv::render::TabPageState &Tabs(Device &d) { return JobOf(Pdev(d)).escapes.tabs; }
};

TEST_F(TabPageTest, ACapturedStreamIsDefinedWhereItWasDrawnBetweenPushGSAndPopGS) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  StartDoc(d);
  StartPage(d);
  Paint(d);
  Capture(d, "Logo");
  Paint(d, 200);
  SendPage(d);
  EndDoc(d);
  qv::pclxl::Job job = Decoded();
  ExpectBalanced(job);
  auto pages = Pages(job);
  ASSERT_EQ(pages.size(), 1u);
  const auto &ops = pages[0];
  // The captured rectangle is inside the stream only: the page draws the two others.
  EXPECT_EQ(Count(ops, "Rectangle"), 2);
  size_t begin = 0;
  while (begin < ops.size() && ops[begin]->op != kBeginStream) ++begin;
  ASSERT_LT(begin + 3, ops.size());
  EXPECT_EQ(NameOf(*ops[begin]), "Logo");
  EXPECT_EQ(ops[begin - 1]->op, kPushGS);
  ASSERT_EQ(ops[begin + 1]->op, kReadStream);
  EXPECT_EQ(ops[begin + 2]->name(), "EndStream");
  EXPECT_EQ(ops[begin + 3]->op, kPopGS);
  ASSERT_TRUE(ops[begin + 1]->data.has_value());
  auto body = qv::pclxl::decode_job(*ops[begin + 1]->data, true);
  ASSERT_TRUE(body) << body.error.message;
  int painted = 0;
  for (const auto &op : body.job->operations) painted += op.name() == "Rectangle" ? 1 : 0;
  EXPECT_EQ(painted, 1);
  disable(d);
}

// What a capture refuses, and a page that ends with a capture open: the stream stays whole.
TEST_F(TabPageTest, CapturesOutOfOrderOrWithBadNamesAreRefusedAndThePageStaysBalanced) {
  struct Case {
    const char *name;
    std::function<void(Device &)> run;
    bool defined;  // a stream is defined in the page
    size_t pages = 1;
  } cases[] = {
      {"begin between pages",
       [this](Device &d) {
         SendPage(d);
         EXPECT_EQ(Esc(d, 0x30004, "x", 1), 0u);
         StartPage(d);
       },
       false, 2},
      {"begin without input", [this](Device &d) { EXPECT_EQ(Esc(d, 0x30004, nullptr, 1), 0u); }, false},
      {"end without a begin", [this](Device &d) { EXPECT_EQ(Name(d, 0x30005, "S"), 0u); }, false},
      {"a second begin",
       [this](Device &d) {
         ASSERT_EQ(Esc(d, 0x30004, "x", 1), 1u);
         EXPECT_EQ(Esc(d, 0x30004, "x", 1), 0u);
         EXPECT_EQ(Name(d, 0x30005, "S"), 1u);
       },
       true},
      {"names unterminated, empty and too long, then a good one",
       [this](Device &d) {
         ASSERT_EQ(Esc(d, 0x30004, "x", 1), 1u);
         Paint(d);
         EXPECT_EQ(Esc(d, 0x30005, "Logo", 4), 0u);
         EXPECT_EQ(Name(d, 0x30005, ""), 0u);
         EXPECT_EQ(Name(d, 0x30005, std::string(256, 'n')), 0u);
         EXPECT_EQ(Name(d, 0x30005, "Logo"), 1u);
       },
       true},
      {"the page ends with the capture open",
       [this](Device &d) {
         ASSERT_EQ(Esc(d, 0x30004, "x", 1), 1u);
         Paint(d);
       },
       false},
      {"a tab page inside a capture",
       [this](Device &d) {
         ASSERT_EQ(Esc(d, 0x30004, "x", 1), 1u);
         Flag(d, 0x20014, 1);
         EXPECT_EQ(Esc(d, 0x30012), 0u);
       },
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Device d = enable();
    ASSERT_NE(d.so, nullptr);
    StartDoc(d);
    StartPage(d);
    c.run(d);
    SendPage(d);
    EndDoc(d);
    qv::pclxl::Job job = Decoded();
    ExpectBalanced(job);
    EXPECT_EQ(job.all(kBeginStream).size(), c.defined ? 1u : 0u);
    EXPECT_EQ(job.all(kBeginPage).size(), c.pages);
    disable(d);
  }
}

TEST_F(TabPageTest, TabProcRunsAtThePageEndOnlyWhenPendingDefinedAndInTheSession) {
  struct Case {
    DWORD pending, defined;
    const char *captured;  // the stream the page defined
    bool runs;
  } cases[] = {{1, 1, "TABPROC", true}, {1, 0, "TABPROC", false}, {0, 1, "TABPROC", false},
               {1, 1, "OTHER", false}};  // flagged, but the printer has no such stream
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.pending) + "/" + std::to_string(c.defined) + " " + c.captured);
    Device d = enable();
    ASSERT_NE(d.so, nullptr);
    StartDoc(d);
    StartPage(d);
    Capture(d, c.captured);
    Flag(d, 0x20011, c.pending);
    Flag(d, 0x20012, c.defined);
    SendPage(d);
    EXPECT_EQ(Tabs(d).proc_pending, c.runs ? 0u : c.pending);
    EXPECT_EQ(Tabs(d).proc_defined, c.runs ? 0u : c.defined);
    EndDoc(d);
    qv::pclxl::Job job = Decoded();
    ExpectBalanced(job);
    auto pages = Pages(job);
    ASSERT_EQ(pages.size(), 1u);
    const auto &ops = pages[0];
    ASSERT_EQ(Count(ops, "ExecStream"), c.runs ? 1 : 0);
    if (c.runs) {
      // ExecStream, RemoveStream, then the page's end.
      ASSERT_GE(ops.size(), 3u);
      EXPECT_EQ(ops[ops.size() - 3]->op, kExecStream);
      EXPECT_EQ(NameOf(*ops[ops.size() - 3]), "TABPROC");
      EXPECT_EQ(ops[ops.size() - 2]->op, kRemoveStream);
      EXPECT_EQ(ops.back()->op, kEndPage);
    }
    disable(d);
  }
}

// The TABPROCPOST page, asked for between two duplex pages or left for the job's end: a page of its own that
// runs the stream, and the side counter as it was.
TEST_F(TabPageTest, TheTabProcPostPageRunsOnAPageOfItsOwnAndCountsNoSide) {
  for (bool at_end : {false, true}) {
    SCOPED_TRACE(at_end ? "at the job's end" : "between pages");
    FullDevMode dm = Devmode([](OEMDEV &b) { b.nDuplex = 2; });
    Device d = enable(reinterpret_cast<const DEVMODEW *>(&dm));
    ASSERT_NE(d.so, nullptr);
    StartDoc(d);
    StartPage(d);
    Capture(d, "TABPROCPOST");
    Flag(d, 0x20013, 1);
    SendPage(d);
    uint32_t side = JobOf(Pdev(d)).xl.page.side_counter;
    LONG record_side = Pdev(d)->nSideCounter;
    if (!at_end) {
      EXPECT_EQ(Esc(d, 0x30006), 1u);
      EXPECT_EQ(JobOf(Pdev(d)).xl.page.side_counter, side);
      EXPECT_EQ(Pdev(d)->nSideCounter, record_side);
      EXPECT_EQ(Tabs(d).post_defined, 0u);
      StartPage(d);
      EXPECT_EQ(Esc(d, 0x30006), 0u);  // not in a page
      SendPage(d);
    }
    EndDoc(d);
    qv::pclxl::Job job = Decoded();
    ExpectBalanced(job);
    auto pages = Pages(job);
    ASSERT_EQ(pages.size(), at_end ? 2u : 3u);
    const auto &post = pages[1];
    ASSERT_EQ(Count(post, "ExecStream"), 1);
    EXPECT_EQ(Count(post, "RemoveStream"), 1);
    EXPECT_EQ(Count(post, "Rectangle"), 0);
    for (const auto *op : post) {
      if (op->op == kExecStream) {
        EXPECT_EQ(NameOf(*op), "TABPROCPOST");
      }
    }
    disable(d);
  }
}

TEST_F(TabPageTest, ADirectTabPageIsAPageBetweenPagesThatCountsNoSide) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  StartDoc(d);
  EXPECT_EQ(Esc(d, 0x30012), 0u);  // no job stream yet
  StartPage(d);
  EXPECT_EQ(Esc(d, 0x30012), 0u);  // in a page
  EXPECT_EQ(Esc(d, 0x30013), 0u);  // none begun
  SendPage(d);
  uint32_t side = JobOf(Pdev(d)).xl.page.side_counter;
  ASSERT_EQ(Esc(d, 0x30012), 1u);
  EXPECT_EQ(Esc(d, 0x30012), 0u);  // no nesting
  EXPECT_EQ(Tabs(d).tab_page, 1u);
  EXPECT_EQ(Esc(d, 0x30013), 1u);
  EXPECT_EQ(Tabs(d).tab_page, 0u);
  EXPECT_EQ(JobOf(Pdev(d)).xl.page.side_counter, side);
  // One left open ends before the next page begins.
  ASSERT_EQ(Esc(d, 0x30012), 1u);
  StartPage(d);
  SendPage(d);
  EndDoc(d);
  qv::pclxl::Job job = Decoded();
  ExpectBalanced(job);
  EXPECT_EQ(Pages(job).size(), 4u);
  disable(d);
}

TEST_F(TabPageTest, WhileTheTabPageFlagIsSetDrawingWritesNoClip) {
  auto clips = [&](DWORD flag) {
    Device d = enable();
    EXPECT_NE(d.so, nullptr);
    StartDoc(d);
    StartPage(d);
    Flag(d, 0x20002, flag);
    Paint(d, 100);
    Paint(d, 300);
    Flag(d, 0x20002, 0);
    SendPage(d);
    EndDoc(d);
    disable(d);
    qv::pclxl::Job job = Decoded();
    auto pages = Pages(job);
    EXPECT_EQ(pages.size(), 1u);
    return pages.empty() ? -1 : Count(pages[0], "SetClipRectangle");
  };
  EXPECT_EQ(clips(0) - clips(1), 2);
}

// A tab page captured during a job whose pages are recorded waits for the first page begun without
// recording, which gets it on a page of its own before it.
TEST_F(TabPageTest, ACapturedTabPageIsPrintedBeforeTheNextPageBegunWithoutRecording) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  RecordPages(d);
  StartDoc(d);
  StartPage(d);
  Flag(d, 0x20014, 1);
  ASSERT_EQ(Esc(d, 0x30012), 1u);
  Paint(d, 400);
  ASSERT_EQ(Esc(d, 0x30013), 1u);
  Paint(d, 100);
  SendPage(d);
  EndDoc(d);
  qv::pclxl::Job recorded = Decoded();
  ExpectBalanced(recorded);
  for (const auto &page : Pages(recorded)) EXPECT_EQ(Count(page, "Rectangle"), 1);  // no tab page yet
  EXPECT_EQ(Tabs(d).captured_pending, 1u);

  ASSERT_EQ(SendBlock(d, [](OEMDEV &b) {
              b.bCollate = 0;
              b.nCopies = 1;
            }),
            1u);
  StartDoc(d);
  StartPage(d);
  Paint(d, 100);
  SendPage(d);
  StartPage(d);
  SendPage(d);
  EndDoc(d);
  EXPECT_EQ(Tabs(d).captured_pending, 0u);
  qv::pclxl::Job direct = Decoded();
  ExpectBalanced(direct);
  auto pages = Pages(direct);
  ASSERT_EQ(pages.size(), 3u);  // the tab page, then the two pages
  EXPECT_EQ(Count(pages[0], "Rectangle"), 1);
  EXPECT_EQ(Count(pages[1], "Rectangle"), 1);
  EXPECT_EQ(Count(pages[2], "Rectangle"), 0);
  disable(d);
}

// Escape 0x3000e: bytes waiting in the current store go on the end of the last stored page, only where
// they follow it directly.
TEST_F(TabPageTest, PendingBytesJoinTheLastStoredPageOnlyWhereTheyFollowIt) {
  Device d = enable();
  ASSERT_NE(d.so, nullptr);
  RecordPages(d);
  StartDoc(d);
  StartPage(d);
  Paint(d);
  EXPECT_EQ(Esc(d, 0x3000e), 0u);  // in a page
  SendPage(d);
  qv::render::RecordingState &rec = JobOf(Pdev(d)).recording;
  ASSERT_EQ(rec.records.size(), 1u);
  LONG length = rec.records[0].length;
  const char tail[] = "\x61\x60\x61\x60";  // PushGS PopGS twice
  ASSERT_TRUE(qv::render::WritePageStore(rec.current, 0, tail, 4));
  EXPECT_EQ(Esc(d, 0x3000e), 1u);
  EXPECT_EQ(rec.records[0].length, length + 4);
  EXPECT_EQ(rec.current->used, 0u);
  char back[4] = {};
  DWORD got = 0;
  ASSERT_TRUE(qv::render::ReadPageStore(rec.pages, static_cast<DWORD>(rec.records[0].offset + length), back, 4, &got));
  EXPECT_EQ(std::string(back, 4), std::string(tail, 4));
  // A page that does not end where the store does takes nothing.
  ASSERT_TRUE(qv::render::WritePageStore(rec.current, 0, "more", 4));
  rec.records[0].length -= 1;
  EXPECT_EQ(Esc(d, 0x3000e), 1u);
  EXPECT_EQ(rec.records[0].length, length + 3);
  EXPECT_EQ(rec.current->used, 4u);
  rec.records[0].length += 1;
  ResetPageStore(rec.current, TRUE);
  EndDoc(d);
  ExpectBalanced(Decoded());
  disable(d);
}

// A job whose pages are recorded runs its tab streams at replay, by the tab mark of each sheet's first page:
// "TABPROC" before the sheet's end, the "TABPROCPOST" page after it; in every set, since each set sends the
// pages' definitions again, and never before a definition was sent.
TEST_F(TabPageTest, ReplayRunsTheTabStreamsByEachSheetsFirstPageInEverySet) {
  struct PageSpec {
    const char *defines;  // the tab stream the page captures, or null
    int mark;             // its tab mark, -1 for none given
  };
  struct Case {
    const char *name;
    bool two_up;
    std::vector<PageSpec> pages;
    // Per set, per sheet of the set: the tab stream run on it ("" none), and whether it is the TABPROCPOST page.
    std::vector<std::string> runs;
  } cases[] = {
      {"TABPROC on page 1, TABPROCPOST after page 2",
       false,
       {{"TABPROC", 1}, {"TABPROCPOST", 0}},
       {"TABPROC", "", "TABPROCPOST"}},
      {"on a 2-up sheet the first page's mark counts", true, {{"TABPROC", 1}, {nullptr, 0}}, {"TABPROC"}},
      // Defined but never run: the next set's definition removes it first.
      {"a mark before the page that defines the stream", false, {{nullptr, 1}, {"TABPROC", -1}}, {"", ""}},
      {"a later page's mark runs a stream an earlier page defined", false, {{"TABPROC", -1}, {nullptr, 1}},
       {"", "TABPROC"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Device d = enable();
    ASSERT_NE(d.so, nullptr);
    ASSERT_EQ(SendBlock(d, [&](OEMDEV &b) {
                b.bCollate = 1;
                b.nCopies = 2;
                // A start separator has the driver make both sets, whatever the printer could collate.
                b.CoverPrinter.bSeparator = 1;
                b.CoverPrinter.nSeparatorMode = 1;
                if (c.two_up) {
                  b.bNup = 1;
                  b.nNup = 1;
                }
              }),
              1u);
    StartDoc(d);
    for (const PageSpec &p : c.pages) {
      StartPage(d);
      Paint(d);
      if (p.defines != nullptr) Capture(d, p.defines);
      if (p.mark >= 0) {
        BYTE mark[5] = {0xFF, 0xFF, 0, 0, static_cast<BYTE>(p.mark)};  // the page being drawn
        ASSERT_EQ(Esc(d, 0x2000d, mark, 5), 1u);
      }
      SendPage(d);
    }
    EndDoc(d);
    qv::pclxl::Job job = Decoded();
    ExpectBalanced(job);
    auto pages = Pages(job);
    ASSERT_FALSE(pages.empty());
    pages.erase(pages.begin());  // the separator
    ASSERT_EQ(pages.size(), 2 * c.runs.size());
    std::vector<std::string> defined;
    for (size_t i = 0; i < pages.size(); ++i) {
      SCOPED_TRACE("sheet " + std::to_string(i));
      const std::string &want = c.runs[i % c.runs.size()];
      std::vector<std::string> ran;
      for (const auto *op : pages[i]) {
        std::string name = NameOf(*op);
        if (op->op == kBeginStream) {
          // A name is defined once at a time: a definition still standing is removed first.
          EXPECT_EQ(std::count(defined.begin(), defined.end(), name), 0) << name;
          defined.push_back(name);
        }
        if (op->op == kRemoveStream) {
          ASSERT_EQ(std::count(defined.begin(), defined.end(), name), 1) << name;
          defined.erase(std::find(defined.begin(), defined.end(), name));
        }
        if (op->op == kExecStream) {
          EXPECT_EQ(std::count(defined.begin(), defined.end(), name), 1) << name;
          ran.push_back(name);
        }
      }
      EXPECT_EQ(ran, want.empty() ? std::vector<std::string>{} : std::vector<std::string>{want});
      // The TABPROCPOST page carries nothing of the document.
      EXPECT_EQ(Count(pages[i], "Rectangle") == 0, want == "TABPROCPOST");
      if (want == "TABPROC") {
        ASSERT_GE(pages[i].size(), 3u);
        EXPECT_EQ(pages[i][pages[i].size() - 3]->op, kExecStream);
      }
    }
    disable(d);
  }
}

}  // namespace
