// The main job end to end: the sample printed by qvprint through the demo printer with the real driver
// (graphics entry stub, render core, model files from the driver folder) decodes whole as one PJL + PCL XL job
// that carries the paper, copies and duplex asked for on the command line.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "shell_quote.h"
#include "job_attributes.h"
#include "outline_text.h"
#include "pclxl_decode.h"
#include "pclxl_figures.h"
#include "qvtest.h"
#include "read_file.h"

namespace {
namespace fs = std::filesystem;
using qv::pclxl::Job;
using qv::pclxl::Operation;

using qvtest::quote;

// Prints `page_file` on the demo printer with `options`; the decoded job, or a failure naming what went wrong.
testing::AssertionResult print_demo(const fs::path &page_file, const std::string &options, Job *job,
                                    const fs::path &driver_folder = qvtest::driver_dir(),
                                    std::string *messages_out = nullptr) {
  fs::path out = qvtest::root() / "demo-job.prn";
  std::string own_messages;
  std::string &messages = messages_out ? *messages_out : own_messages;
  int rc = qvtest::run(quote(QV_QVPRINT) + " --root " + quote(qvtest::root()) + " --driver-folder " +
                           quote(driver_folder) + " " + options + " " + quote(page_file) + " -o " + quote(out),
                       &messages);
  if (rc != 0) return testing::AssertionFailure() << "qvprint exit " << rc << ": " << messages;
  std::vector<uint8_t> bytes = qvtest::read_file<std::vector<uint8_t>>(out);
  auto decoded = qv::pclxl::decode_job(bytes);
  if (!decoded)
    return testing::AssertionFailure() << "at " << decoded.error.offset << ": " << decoded.error.message;
  *job = *decoded.job;
  return testing::AssertionSuccess();
}

using qvprint_test::named;

std::vector<std::string> operator_names(const Job &job) {
  std::vector<std::string> names;
  for (const Operation &op : job.operations) names.emplace_back(op.name());
  return names;
}

TEST(DemoJob, TheSampleIsOneSessionWithAPagePerPage) {
  Job job;
  ASSERT_TRUE(print_demo(qvtest::source_dir() / "samples" / "sample.qvp", "--title Sample", &job));
  EXPECT_EQ(job.prefix.rfind("\x1b%-12345X@PJL", 0), 0u) << job.prefix;
  EXPECT_NE(job.prefix.find("@PJL JOB NAME=\"Sample\""), std::string::npos) << job.prefix;
  EXPECT_NE(job.prefix.find("@PJL ENTER LANGUAGE=PCLXL"), std::string::npos) << job.prefix;
  // The demo's device options default to authentication off: no user is sent to the device.
  EXPECT_NE(job.prefix.find("@PJL SET USERAUTH=OFF"), std::string::npos) << job.prefix;
  EXPECT_EQ(job.prefix.find("AUTHUSER"), std::string::npos) << job.prefix;
  EXPECT_EQ(job.header, ") HP-PCL XL;3;0;");
  EXPECT_NE(job.suffix.find("@PJL EOJ"), std::string::npos) << job.suffix;

  std::vector<std::string> frame;
  for (const std::string &name : operator_names(job))
    if (name == "BeginSession" || name == "OpenDataSource" || name == "BeginPage" || name == "EndPage" ||
        name == "CloseDataSource" || name == "EndSession")
      frame.push_back(name);
  EXPECT_EQ(frame, (std::vector<std::string>{"BeginSession", "OpenDataSource", "BeginPage", "EndPage", "BeginPage",
                                             "EndPage", "CloseDataSource", "EndSession"}));
  // The sample's pages name their own paper and orientation: A4 portrait, then Letter landscape.
  auto pages = job.all(0x43);
  ASSERT_EQ(pages.size(), 2u);
  const struct {
    double size, orientation;
  } expected[] = {{2, 0}, {0, 1}};
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(named(*pages[i], "MediaSize"), nullptr);
    EXPECT_EQ(named(*pages[i], "MediaSize")->value.number(), expected[i].size);
    ASSERT_NE(named(*pages[i], "Orientation"), nullptr);
    EXPECT_EQ(named(*pages[i], "Orientation")->value.number(), expected[i].orientation);
  }
}

// The sample's shapes as painted figures at their places: millimetres of the page file at the job's 600 dpi,
// within a pixel, with their pen widths and colours.
struct Shape {
  const char *name;
  int page;
  bool rect;                  // x, y, width, height; else the points as written
  std::vector<double> mm;
  int pen = -1;               // 0xRRGGBB, -1 none
  double pen_mm = 0;
  int fill = -1;
};

double Px(double mm) { return std::round(mm * 600 / 25.4); }

bool SameColour(const qv::pclxl::Source &s, int rgb) {
  return s.kind == qv::pclxl::Source::Kind::Rgb && s.rgb[0] == (rgb >> 16 & 0xFF) && s.rgb[1] == (rgb >> 8 & 0xFF) &&
         s.rgb[2] == (rgb & 0xFF);
}

void ExpectShape(const qv::pclxl::Figure &f, const Shape &s) {
  SCOPED_TRACE(std::string(s.name) + ": " + f.describe());
  EXPECT_EQ(f.page, s.page);
  if (s.rect) {
    EXPECT_NEAR(f.box.left, Px(s.mm[0]), 1);
    EXPECT_NEAR(f.box.top, Px(s.mm[1]), 1);
    // GDI's rectangle ends a pixel before its right and bottom coordinates.
    EXPECT_NEAR(f.box.right, Px(s.mm[0] + s.mm[2]) - 1, 1);
    EXPECT_NEAR(f.box.bottom, Px(s.mm[1] + s.mm[3]) - 1, 1);
  } else {
    auto points = f.points();
    ASSERT_EQ(points.size() * 2, s.mm.size());
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_NEAR(points[i].x, Px(s.mm[2 * i]), 1) << i;
      EXPECT_NEAR(points[i].y, Px(s.mm[2 * i + 1]), 1) << i;
    }
  }
  EXPECT_EQ(f.stroked, s.pen >= 0);
  if (s.pen >= 0) {
    EXPECT_TRUE(SameColour(f.pen, s.pen)) << f.pen.describe();
    EXPECT_NEAR(f.pen_width, Px(s.pen_mm), 1);
  }
  EXPECT_EQ(f.filled, s.fill >= 0);
  if (s.fill >= 0) {
    EXPECT_TRUE(SameColour(f.brush, s.fill)) << f.brush.describe();
  }
}

TEST(DemoJob, TheSampleShapesArePaintedAtTheirPlaces) {
  Job job;
  ASSERT_TRUE(print_demo(qvtest::source_dir() / "samples" / "sample.qvp", "", &job));
  auto painted = qv::pclxl::painted_figures(job);
  ASSERT_TRUE(painted) << painted.error;
  const Shape shapes[] = {
      {"line", 1, false, {20, 52, 190, 52}, 0x000000, 0.5},
      {"polyline", 1, false, {20, 60, 60, 80, 100, 60, 140, 80}, 0xC0392B, 1},
      {"filled rectangle", 1, true, {20, 90, 50, 30}, 0x000000, 0.3, 0xF1C40F},
      {"outlined rectangle", 1, true, {80, 90, 50, 30}, 0x000000, 0.3},
      {"polygon", 1, false, {150, 90, 180, 120, 120, 120}, 0x27AE60, 0.4, 0xA9DFBF},
      {"Bézier", 1, false, {20, 150, 50, 130, 80, 170, 110, 150, 140, 130, 170, 170, 190, 150}, 0x8E44AD, 0.8},
      {"filled Bézier", 1, false, {20, 190, 40, 160, 80, 160, 100, 190}, -1, 0, 0x5DADE2},
      {"page 2's rectangle", 2, true, {20, 35, 200, 120}, 0x000000, 0.25, 0xEEEEEE},
  };
  ASSERT_EQ(painted.figures.size(), std::size(shapes));
  for (size_t i = 0; i < std::size(shapes); ++i) ExpectShape(painted.figures[i], shapes[i]);
}

TEST(DemoJob, EachPageStartsWithItsClipAndAMonochromeJobPaintsInGrey) {
  fs::path page = qvtest::root() / "two-pages.qvp";
  std::ofstream(page) << "qvprint 1\npage\npen #0C8643 2\nfill #3264C8\nrect 10 10 50 50\npage\nrect 20 20 10 10\n";
  Job job;
  ASSERT_TRUE(print_demo(page, "--set nColorMode=1", &job));
  // Every BeginPage is followed by the page's clip before anything is drawn.
  int pages = 0;
  for (size_t i = 0; i < job.operations.size(); ++i) {
    if (job.operations[i].op != 0x43) continue;
    ++pages;
    bool clipped = false;
    for (size_t k = i + 1; k < job.operations.size() && job.operations[k].op != 0x85; ++k)
      clipped = clipped || job.operations[k].op == 0x69 || job.operations[k].op == 0x68;
    EXPECT_TRUE(clipped) << "page " << pages;
  }
  EXPECT_EQ(pages, 2);
  auto painted = qv::pclxl::painted_figures(job);
  ASSERT_TRUE(painted) << painted.error;
  ASSERT_EQ(painted.figures.size(), 2u);
  for (const auto &f : painted.figures) {
    SCOPED_TRACE(f.describe());
    ASSERT_EQ(f.brush.kind, qv::pclxl::Source::Kind::Gray);
    EXPECT_EQ(f.brush.gray, (0x32 * 30 + 0x64 * 59 + 0xC8 * 11) / 100);  // R 50, G 100, B 200
    ASSERT_EQ(f.pen.kind, qv::pclxl::Source::Kind::Gray);
    EXPECT_EQ(f.pen.gray, (0x0C * 30 + 0x86 * 59 + 0x43 * 11) / 100);
  }
}

TEST(DemoJob, CopiesDuplexAndPaperFromTheCommandLineReachTheStream) {
  fs::path page = qvtest::root() / "one-page.qvp";
  std::ofstream(page) << "qvprint 1\npage\ntext 20 20 \"One page\"\n";
  Job job;
  ASSERT_TRUE(print_demo(page, "--copies 3 --duplex long --paper A3", &job));
  EXPECT_NE(job.prefix.find("@PJL SET DUPLEX=ON"), std::string::npos) << job.prefix;
  // the model collates by default and the demo printer has no disk: the driver sends the three sets, each on a
  // sheet of its own (an empty back side after each but the last), and the printer prints each side once
  auto begin = job.all(0x43), end = job.all(0x44);
  ASSERT_EQ(begin.size(), 5u);
  ASSERT_EQ(end.size(), 5u);
  for (const Operation *op : begin) {
    ASSERT_NE(named(*op, "MediaSize"), nullptr);
    EXPECT_EQ(named(*op, "MediaSize")->value.number(), 5);  // A3
  }
  EXPECT_NE(named(*begin[0], "DuplexPageMode"), nullptr);
  EXPECT_NE(job.prefix.find("@PJL SET QTY=1"), std::string::npos) << job.prefix;
  for (const Operation *op : end) {
    ASSERT_NE(named(*op, "PageCopies"), nullptr);
    EXPECT_EQ(named(*op, "PageCopies")->value.number(), 1);
  }
  // without collation the stream repeats each page
  ASSERT_TRUE(print_demo(page, "--copies 3 --set bCollate=0", &job));
  ASSERT_EQ(job.all(0x44).size(), 1u);
  EXPECT_EQ(named(*job.all(0x44)[0], "PageCopies")->value.number(), 3);
}

// Every paper of the demo model prints on its own size: the PCL XL media size of the page, as the model's
// command file names it.
TEST(DemoJob, EveryPaperOfTheModelPrintsOnItsOwnSize) {
  fs::path page = qvtest::root() / "one-page.qvp";
  std::ofstream(page) << "qvprint 1\npage\nrect 10 10 50 50\n";
  const struct {
    const char *paper;
    double media_size;  // eLetterPaper 0, eLegalPaper 1, eA4Paper 2, eExecPaper 3, eA3Paper 5, eJB5Paper 11, eA5Paper 16
  } cases[] = {{"A4", 2}, {"Letter", 0}, {"Legal", 1}, {"A3", 5}, {"A5", 16}, {"B5", 11}, {"Executive", 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.paper);
    Job job;
    ASSERT_TRUE(print_demo(page, std::string("--paper ") + c.paper, &job));
    auto begin = job.all(0x43);
    ASSERT_EQ(begin.size(), 1u);
    ASSERT_NE(named(*begin[0], "MediaSize"), nullptr);
    EXPECT_EQ(named(*begin[0], "MediaSize")->value.number(), c.media_size);
  }
}

// A paper or setting the model cannot take stops the command before the job: nothing is written.
TEST(DemoJob, APaperOrSettingTheModelRefusesPrintsNothing) {
  fs::path page = qvtest::root() / "b4.qvp";
  std::ofstream(page) << "qvprint 1\npage\npage B4\n";
  fs::path out = qvtest::root() / "refused.prn";
  std::ofstream(out) << "old";
  const struct {
    std::string options;
    const char *message;
  } cases[] = {
      {"--paper B4", "page 1: the printer QV RXT410 cannot print on B4 (it prints on A4, Letter, A3"},
      {"--paper A4", "page 2: the printer QV RXT410 cannot print on B4"},
      {"--set nColorMode=999", "--set nColorMode: the value must be a whole number from 0 to 255"},
      {"--set nNoSuchKey=1", "--set: unknown settings key nNoSuchKey"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.options);
    std::string messages;
    int rc = qvtest::run(quote(QV_QVPRINT) + " --root " + quote(qvtest::root()) + " --driver-folder " +
                             quote(qvtest::driver_dir()) + " " + c.options + " " + quote(page) + " -o " + quote(out),
                         &messages);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    EXPECT_EQ(qvtest::read_file(out), "old");
  }
}

// --set reaches the render core through the driver's own DEVMODE; a key whose public field the merge would lay
// over it keeps its value.
TEST(DemoJob, SettingsOfThePrivateBlockReachTheJob) {
  fs::path page = qvtest::root() / "one-page.qvp";
  std::ofstream(page) << "qvprint 1\npage\nrect 10 10 50 50\n";
  Job job;
  // the copies are collated sets the driver sends, the demo printer having no disk: one page each
  ASSERT_TRUE(print_demo(page, "--set nColorMode=1 --copies 2 --set nCopies=4", &job));
  EXPECT_NE(job.prefix.find("@PJL SET RENDERMODE=GRAYSCALE"), std::string::npos) << job.prefix;
  EXPECT_EQ(job.all(0x44).size(), 4u);
  ASSERT_TRUE(print_demo(page, "--colour mono", &job));
  EXPECT_NE(job.prefix.find("@PJL SET RENDERMODE=GRAYSCALE"), std::string::npos) << job.prefix;
  ASSERT_TRUE(print_demo(page, "--copies 2", &job));
  EXPECT_EQ(job.prefix.find("RENDERMODE=GRAYSCALE"), std::string::npos) << job.prefix;
  EXPECT_EQ(job.all(0x44).size(), 2u);
}

TEST(DemoJob, ARebuiltDriverFolderReplacesTheInstalledFiles) {
  // The first run installs a driver folder without its render core: the printer is made, the job cannot print.
  fs::path folder = qvtest::root() / "drivers";
  fs::copy(qvtest::driver_dir(), folder, fs::copy_options::recursive);
  fs::rename(folder / "QVPDRJ1X.DLL", qvtest::root() / "QVPDRJ1X.DLL");
  fs::path sample = qvtest::source_dir() / "samples" / "sample.qvp";
  Job job;
  EXPECT_FALSE(print_demo(sample, "", &job, folder));
  // Once the folder is whole again, the next run installs it over the old files and prints.
  fs::rename(qvtest::root() / "QVPDRJ1X.DLL", folder / "QVPDRJ1X.DLL");
  ASSERT_TRUE(print_demo(sample, "", &job, folder));
  EXPECT_EQ(job.all(0x43).size(), 2u);
}

}  // namespace

// Text prints with soft fonts: each font's header and each of its characters go once, SetFont comes only
// when the font changes, and the advances are those of the run.
TEST(DemoJob, TextPrintsWithSoftFontsSentOnce) {
  fs::path page = qvtest::root() / "text.qvp";
  std::ofstream(page) << "qvprint 1\npage\nfont \"Arial\" 12\ntext 20 20 \"abab\"\ntext 20 40 \"baba\"\n"
                         "font \"Times New Roman\" 12 italic\ntext 20 60 \"ab\"\n";
  for (const char *options : {"--set nTTFont=1", "--set nTTFont=1 --set nFontDownLoad=2"}) {
    SCOPED_TRACE(options);
    Job job;
    ASSERT_TRUE(print_demo(page, options, &job));
    auto headers = job.all(0x4F), texts = job.all(0xA8), fonts = job.all(0x6F), chars = job.all(0x53);
    ASSERT_EQ(headers.size(), 2u);  // one soft font per face
    EXPECT_NE(headers[0]->find(168)->value.text(), headers[1]->find(168)->value.text());
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(fonts.size(), 2u);  // the second Arial run keeps the font in force
    size_t letters = 0;
    for (const auto *c : chars) letters += c->find(162)->value.number() != 0xFFFF;
    EXPECT_EQ(letters, 4u);  // a and b, once per face
    const auto *spacing = texts[0]->find(175);
    ASSERT_NE(spacing, nullptr);
    ASSERT_EQ(spacing->value.numbers.size(), 4u);
    EXPECT_GT(spacing->value.numbers[0], 0);
    EXPECT_EQ(spacing->value.numbers[3], 0);
    EXPECT_EQ(texts[0]->find(171)->value.numbers, (std::vector<double>{'a', 'b', 'a', 'b'}));
  }
}

// Pages the driver lays out itself: N-up sheets, booklets, collated sets and blank pages left out.
namespace {

fs::path numbered_pages(int count, int blank_page = 0) {
  fs::path page = qvtest::root() / ("pages-" + std::to_string(count) + "-" + std::to_string(blank_page) + ".qvp");
  std::ofstream out(page);
  out << "qvprint 1\n";
  for (int i = 1; i <= count; ++i) {
    out << "page A4 portrait\n";
    if (i != blank_page) out << "rect 20 20 100 100\ntext 40 60 \"" << i << "\"\n";
  }
  return page;
}

}  // namespace

TEST(DemoJobLayout, TwoUpPutsTwoPagesInTheCellsOfALandscapeSheet) {
  Job job;
  ASSERT_TRUE(print_demo(numbered_pages(5), "--nup 2", &job));
  auto begin = job.all(0x43);
  ASSERT_EQ(begin.size(), 3u);
  ASSERT_NE(named(*begin[0], "Orientation"), nullptr);
  EXPECT_EQ(named(*begin[0], "Orientation")->value.number(), 1);  // landscape
  std::vector<int> origins_x;
  std::vector<double> scales;
  for (const Operation &op : job.operations) {
    if (op.name() == std::string("SetPageOrigin")) origins_x.push_back(static_cast<int>(named(op, "PageOrigin")->value.number(0)));
    if (op.name() == std::string("SetPageScale")) scales.push_back(named(op, "PageScale")->value.number(0));
  }
  ASSERT_EQ(origins_x.size(), 5u);
  EXPECT_LT(origins_x[0], origins_x[1]);  // the first page left, the second right
  EXPECT_EQ(origins_x[0], origins_x[2]);
  ASSERT_EQ(scales.size(), 5u);
  EXPECT_GT(scales[0], 0.6);
  EXPECT_LT(scales[0], 0.75);
}

TEST(DemoJobLayout, BookletCollatedSetsAndBlankPages) {
  Job job;
  ASSERT_TRUE(print_demo(numbered_pages(5), "--booklet on", &job));
  // two sheets, four sides; the blank cells take no page bytes
  EXPECT_EQ(job.all(0x43).size(), 4u);
  EXPECT_EQ(job.all(0x61).size(), 8u);  // PushGS: a cell each

  ASSERT_TRUE(print_demo(numbered_pages(2), "--copies 3 --collate on --set nCopies=3", &job));
  auto end = job.all(0x44);
  ASSERT_GE(end.size(), 2u);
  for (const Operation *op : end) EXPECT_EQ(named(*op, "PageCopies")->value.number(), 1);

  ASSERT_TRUE(print_demo(numbered_pages(3, 2), "--skip-blank-pages on", &job));
  EXPECT_EQ(job.all(0x43).size(), 2u);
  ASSERT_TRUE(print_demo(numbered_pages(3, 2), "", &job));
  EXPECT_EQ(job.all(0x43).size(), 3u);
}

// Operators of one name, with the StreamName of each (empty when it has none).
std::vector<std::string> stream_names(const Job &job, const std::string &op_name) {
  std::vector<std::string> names;
  for (const Operation &op : job.operations)
    if (op.name() == op_name) names.push_back(named(op, "StreamName") ? named(op, "StreamName")->value.text() : "");
  return names;
}

TEST(DemoJobLayout, PosterTilesShowOneEnlargedPageOverFourSheets) {
  Job job;
  ASSERT_TRUE(print_demo(numbered_pages(1), "--poster 2 --set nPosterMarginLine=1", &job));
  EXPECT_EQ(job.all(0x43).size(), 4u);
  EXPECT_EQ(stream_names(job, "BeginStream"), (std::vector<std::string>{"P1"}));
  EXPECT_EQ(stream_names(job, "ExecStream"), (std::vector<std::string>(4, "P1")));
  EXPECT_EQ(stream_names(job, "RemoveStream"), (std::vector<std::string>{"P1"}));
  // The stream holds the page's drawing behind its own header.
  auto reads = job.all(0x5C);
  ASSERT_EQ(reads.size(), 1u);
  ASSERT_TRUE(reads[0]->data.has_value());
  const std::vector<uint8_t> &data = *reads[0]->data;
  EXPECT_EQ(named(*reads[0], "StreamDataLength")->value.number(), static_cast<double>(data.size()));
  ASSERT_GT(data.size(), 16u);
  EXPECT_EQ(std::string(data.begin(), data.begin() + 16), ") HP-PCL XL;2;1\n");
  auto body = qv::pclxl::decode_stream(std::span(data).subspan(16));
  ASSERT_TRUE(body.job.has_value()) << body.error.message;
  EXPECT_FALSE(body.job->all(0x86).empty());  // PaintPath
  EXPECT_TRUE(body.job->all(0x43).empty());   // no page of its own
  // Each tile moves the twice-enlarged page by whole tiles: (0,0), (-w,0), (0,-h), (-w,-h).
  std::vector<std::pair<double, double>> shifts;
  bool scaled = false;
  for (const Operation &op : job.operations) {
    if (op.name() == std::string("BeginPage")) scaled = false;
    if (op.name() == std::string("SetPageScale") && named(op, "PageScale")->value.number(0) == 2) scaled = true;
    if (op.name() == std::string("SetPageOrigin") && scaled) {
      shifts.emplace_back(named(op, "PageOrigin")->value.number(0), named(op, "PageOrigin")->value.number(1));
      scaled = false;
    }
  }
  ASSERT_EQ(shifts.size(), 4u);
  EXPECT_EQ(shifts[0], std::make_pair(0.0, 0.0));
  EXPECT_LT(shifts[1].first, -1000);
  EXPECT_EQ(shifts[1].second, 0);
  EXPECT_EQ(shifts[2].first, 0);
  EXPECT_LT(shifts[2].second, -1000);
  EXPECT_EQ(shifts[3], std::make_pair(shifts[1].first, shifts[2].second));
  EXPECT_EQ(job.all(0x70).size(), 4u);  // a dashed margin line on each tile
}

// Which pages' bytes each sheet holds: the sheets' trays (a BeginPage names its tray when it changes) and, per
// sheet, the page numbers drawn.
struct Sheet {
  double source;
  std::vector<double> pages;
  int streams = 0;  // ExecStream on the sheet
};
std::vector<Sheet> sheets_of(const Job &job) {
  std::vector<Sheet> sheets;
  double source = -1;
  for (const Operation &op : job.operations) {
    if (op.name() == std::string("BeginPage")) {
      if (named(op, "MediaSource")) source = named(op, "MediaSource")->value.number();
      sheets.push_back({source, {}});
    }
    if (op.name() == std::string("Text") && !sheets.empty() && named(op, "TextData"))
      for (double ch : named(op, "TextData")->value.numbers) sheets.back().pages.push_back(ch - '0');
    if (op.name() == std::string("ExecStream") && !sheets.empty()) ++sheets.back().streams;
  }
  return sheets;
}

TEST(DemoJobLayout, CoversAndInterleaveSheets) {
  Job job;
  // Front cover with two pages, back cover with two: three pages give both to the front cover and the last
  // one to the back (the back cover takes one when only one is left), from tray 2.
  ASSERT_TRUE(print_demo(numbered_pages(3), "--front-cover 2:2 --back-cover 2:2", &job));
  auto sheets = sheets_of(job);
  ASSERT_EQ(sheets.size(), 3u);
  for (size_t i = 0; i < sheets.size(); ++i) EXPECT_EQ(sheets[i].pages, (std::vector<double>{double(i + 1)}));
  double tray2 = sheets[0].source;
  EXPECT_EQ(sheets[2].source, tray2);

  // A blank front cover from tray 2 before the body from the pages' own tray; a blank back cover after it.
  ASSERT_TRUE(print_demo(numbered_pages(2), "--front-cover blank:2 --back-cover blank:2", &job));
  sheets = sheets_of(job);
  ASSERT_EQ(sheets.size(), 4u);
  EXPECT_TRUE(sheets[0].pages.empty());
  EXPECT_EQ(sheets[0].source, tray2);
  EXPECT_EQ(sheets[1].pages, std::vector<double>{1});
  EXPECT_NE(sheets[1].source, tray2);
  EXPECT_EQ(sheets[2].pages, std::vector<double>{2});
  EXPECT_TRUE(sheets[3].pages.empty());
  EXPECT_EQ(sheets[3].source, tray2);

  // Duplex with the first page on the cover: the cover's back stays empty, the body starts on a new sheet.
  ASSERT_TRUE(print_demo(numbered_pages(3), "--duplex long --front-cover 1:2", &job));
  sheets = sheets_of(job);
  ASSERT_EQ(sheets.size(), 4u);
  EXPECT_EQ(sheets[0].pages, std::vector<double>{1});
  EXPECT_TRUE(sheets[1].pages.empty());
  EXPECT_EQ(sheets[2].pages, std::vector<double>{2});

  // Two copies of each transparency, each followed by a blank interleave sheet from tray 1: the pages'
  // drawing is a stream run once a copy.
  ASSERT_TRUE(print_demo(numbered_pages(2), "--copies 2 --collate off --set nCopies=2 --interleave blank:1", &job));
  sheets = sheets_of(job);
  ASSERT_EQ(sheets.size(), 8u);
  EXPECT_EQ(stream_names(job, "ExecStream"), (std::vector<std::string>{"P1", "P1", "P2", "P2"}));
  for (size_t i = 0; i < sheets.size(); i += 2) {
    EXPECT_EQ(sheets[i].streams, 1) << i;
    EXPECT_EQ(sheets[i + 1].streams, 0) << i;
    EXPECT_NE(sheets[i + 1].source, sheets[i].source) << i;
  }
  for (const Operation *end : job.all(0x44)) EXPECT_EQ(named(*end, "PageCopies")->value.number(), 1);
  // The printed kind repeats the page on the interleave sheet.
  ASSERT_TRUE(print_demo(numbered_pages(1), "--interleave print:1", &job));
  EXPECT_EQ(stream_names(job, "ExecStream"), (std::vector<std::string>{"P1", "P1"}));
}

TEST(DemoJobLayout, SeparatorPagesCarryTheirTextAsOutlines) {
  Job job;
  ASSERT_TRUE(print_demo(numbered_pages(2), "--separator start", &job));
  auto sheets = sheets_of(job);
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_TRUE(sheets[0].pages.empty());  // no text operator: the title is filled paths
  EXPECT_EQ(sheets[1].pages, std::vector<double>{1});
  // Count the separator's curves: every letter of its title and facts is an outline.
  size_t curves = 0, pages = 0;
  for (const Operation &op : job.operations) {
    if (op.name() == std::string("BeginPage")) ++pages;
    if (pages == 1 && op.name() == std::string("BezierPath")) ++curves;
    if (pages == 1) {
      EXPECT_NE(op.name(), std::string("BeginFontHeader"));
    }
  }
  EXPECT_GT(curves, 40u);

  ASSERT_TRUE(print_demo(numbered_pages(2), "--separator end", &job));
  sheets = sheets_of(job);
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(sheets[0].pages, std::vector<double>{1});
  EXPECT_TRUE(sheets[2].pages.empty());
  EXPECT_GT(job.all(0x93).size() + job.all(0x95).size(), 40u);
}

TEST(DemoJobLayout, AFormIsMadeOfTheFirstPageAndPrintedOnTheSidesItsKindNames) {
  fs::path form = qvtest::root() / "forms" / "letterhead.vfo";
  fs::create_directories(form.parent_path());
  fs::remove(form);
  Job job;
  // Creating the form prints nothing: the job's first page becomes the form's body.
  ASSERT_TRUE(print_demo(numbered_pages(3), "--create-form " + quote(form), &job));
  EXPECT_TRUE(job.all(0x43).empty());
  std::vector<uint8_t> bytes = qvtest::read_file<std::vector<uint8_t>>(form);
  ASSERT_GT(bytes.size(), 224u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "VFO1");
  auto body = qv::pclxl::decode_stream(std::span(bytes).subspan(224));
  ASSERT_TRUE(body) << body.error.message;
  std::vector<double> drawn;
  for (const Operation *text : body.job->all(0xA8))
    if (named(*text, "TextData"))
      for (double ch : named(*text, "TextData")->value.numbers) drawn.push_back(ch - '0');
  EXPECT_EQ(drawn, std::vector<double>{1});
  EXPECT_TRUE(body.job->all(0x43).empty());

  // Duplex behind a blank front cover: the body's first side is side 1, so the even-side form goes on the
  // sides of pages 2 and 4 only, defined once before the sheets.
  ASSERT_TRUE(print_demo(numbered_pages(4), "--duplex long --front-cover blank --form " + quote(form) + ":even", &job));
  EXPECT_EQ(stream_names(job, "BeginStream"), (std::vector<std::string>{"O0"}));
  auto sheets = sheets_of(job);
  ASSERT_EQ(sheets.size(), 6u);
  for (size_t i = 0; i < sheets.size(); ++i) {
    bool even_page = sheets[i].pages == std::vector<double>{2} || sheets[i].pages == std::vector<double>{4};
    EXPECT_EQ(sheets[i].streams, even_page ? 1 : 0) << i;
  }
  // Every side, and over the page's drawing: the form runs after the page's bytes.
  ASSERT_TRUE(print_demo(numbered_pages(2), "--form " + quote(form) + " --form-laying front", &job));
  sheets = sheets_of(job);
  ASSERT_EQ(sheets.size(), 2u);
  for (const Sheet &sheet : sheets) EXPECT_EQ(sheet.streams, 1);
  size_t text_at = 0, exec_at = 0;
  for (size_t i = 0; i < job.operations.size(); ++i) {
    if (job.operations[i].op == 0xA8 && text_at == 0) text_at = i;
    if (job.operations[i].op == 0x5E && exec_at == 0) exec_at = i;
  }
  EXPECT_LT(text_at, exec_at);

  // A form file that is not one is left out: the pages print without it.
  fs::path bad = qvtest::root() / "forms" / "bad.vfo";
  std::ofstream(bad, std::ios::binary) << std::string(bytes.begin(), bytes.begin() + 224) << "\x44";
  ASSERT_TRUE(print_demo(numbered_pages(2), "--form " + quote(bad), &job));
  EXPECT_TRUE(stream_names(job, "BeginStream").empty());
  EXPECT_EQ(job.all(0x43).size(), 2u);
}

// A binding margin moves every page off the bound edge: 20 mm at 600 dpi on the left edge, for pages sent as
// they come, for pages the driver replays and for the cells of an N-up sheet.
TEST(DemoJobLayout, ABindingMarginMovesThePages) {
  auto first_origin_x = [](const Job &job) {
    for (const Operation &op : job.operations)
      if (op.name() == std::string("SetPageOrigin")) return named(op, "PageOrigin")->value.number(0);
    return -1.0;
  };
  for (const std::string &layout :
       {std::string(), std::string("--collate on --copies 2 --set nCopies=2"), std::string("--nup 2")}) {
    SCOPED_TRACE(layout);
    Job plain, bound;
    ASSERT_TRUE(print_demo(numbered_pages(2), layout, &plain));
    ASSERT_TRUE(print_demo(numbered_pages(2), layout + " --set bBinding=1 --set nBinding=0 --set nBindingUp=20", &bound));
    EXPECT_EQ(first_origin_x(bound) - first_origin_x(plain), 473);  // (600 x 200 + 253) / 254
  }
}

// By default the model's substitution list sends Arial and Times New Roman to the printer's own fonts: no
// soft font, SetFont with the resident face for the weight and slant, code page 1252 bytes.
TEST(DemoJob, ListedFacesPrintWithResidentFonts) {
  fs::path page = qvtest::root() / "resident.qvp";
  std::ofstream(page) << "qvprint 1\npage\nfont \"Arial\" 12\ntext 20 20 \"ab\u00e9\"\n"
                         "font \"Times New Roman\" 12 italic\ntext 20 60 \"ab\"\nfont \"Arial\" 12 bold\n"
                         "text 20 80 \"ab\"\nfont \"Courier\" 12\ntext 20 100 \"ab\"\n";
  Job job;
  ASSERT_TRUE(print_demo(page, "", &job));
  EXPECT_TRUE(job.all(0x4F).empty());
  auto fonts = job.all(0x6F), texts = job.all(0xA8);
  ASSERT_EQ(fonts.size(), 4u);
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(fonts[0]->find(168)->value.text(), "Arial           ");
  EXPECT_EQ(fonts[1]->find(168)->value.text(), "TimesNewRmn   It");
  EXPECT_EQ(fonts[2]->find(168)->value.text(), "Arial         Bd");
  EXPECT_EQ(fonts[3]->find(168)->value.text(), "Courier         ");
  EXPECT_EQ(fonts[0]->find(170)->value.number(), 629);
  EXPECT_GT(fonts[0]->find(166)->value.number(), 40);
  EXPECT_EQ(texts[0]->find(171)->value.numbers, (std::vector<double>{'a', 'b', 0xE9}));
}

// A page's "device" font is the printer's own face: the engine realises it from the driver's metrics, so it
// prints resident whatever the TrueType settings say, at the advances of the face's width table.
TEST(DemoJob, DeviceFacesPrintResidentAtTheirOwnWidths) {
  fs::path page = qvtest::root() / "device.qvp";
  std::ofstream(page) << "qvprint 1\npage\nfont \"Courier\" 12 device\ntext 20 20 \"ab\"\n"
                         "font \"Univers\" 12 bold device\ntext 20 40 \"ab\"\n";
  for (const char *options : {"", "--set nTTFont=1"}) {
    SCOPED_TRACE(options);
    Job job;
    ASSERT_TRUE(print_demo(page, options, &job));
    EXPECT_TRUE(job.all(0x4F).empty());  // no soft font
    auto fonts = job.all(0x6F), texts = job.all(0xA8);
    ASSERT_EQ(fonts.size(), 2u);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(fonts[0]->find(168)->value.text(), "Courier         ");
    EXPECT_EQ(fonts[1]->find(168)->value.text(), "Univers       Bd");
    EXPECT_EQ(fonts[0]->find(166)->value.number(), 100);  // 12 points at 600 dpi
    EXPECT_EQ(fonts[0]->find(170)->value.number(), 629);
    EXPECT_EQ(texts[0]->find(171)->value.numbers, (std::vector<double>{'a', 'b'}));
    // Courier's 600 units of a 1000-unit em at 100 pixels.
    ASSERT_NE(texts[0]->find(175), nullptr);
    EXPECT_EQ(texts[0]->find(175)->value.numbers, (std::vector<double>{60, 0}));
  }
}

// TrueType runs print with the widths GDI laid out: each Text's spacing is the difference of the glyph
// origins the platform gives the run at the printer's resolution, for soft and resident fonts, sizes and
// baselines turned any way.
namespace {

struct LaidOutRun {
  const char16_t *face;
  double points;
  bool bold, italic;
  int escapement;  // tenths of a degree
  std::u16string text;
};

// The origins GDI gives a run from (ox, oy) at 600 dpi: its extents measured on a memory DC in the same font.
std::vector<POINT> gdi_origins(const LaidOutRun &r, double ox, double oy) {
  HDC dc = CreateCompatibleDC(nullptr);
  int height = -static_cast<int>(std::lround(r.points * 600 / 72.0));
  HFONT font = CreateFontW(height, 0, r.escapement, r.escapement, r.bold ? FW_BOLD : FW_NORMAL, r.italic, FALSE,
                           FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                           reinterpret_cast<LPCWSTR>(r.face));
  HGDIOBJ old = SelectObject(dc, font);
  const int n = static_cast<int>(r.text.size());
  std::vector<INT> ends(r.text.size());
  SIZE size{};
  EXPECT_TRUE(GetTextExtentExPointW(dc, reinterpret_cast<LPCWSTR>(r.text.c_str()), n, 0, nullptr, ends.data(),
                                    &size));
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  const double turn = r.escapement / 10.0 * M_PI / 180.0;
  std::vector<POINT> origins;
  for (int i = 0; i < n; ++i) {
    double pen = i == 0 ? 0 : ends[static_cast<size_t>(i) - 1];
    origins.push_back(POINT{static_cast<LONG>(std::lround(ox + pen * std::cos(turn))),
                            static_cast<LONG>(std::lround(oy - pen * std::sin(turn)))});
  }
  return origins;
}

std::string utf8(const std::u16string &s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

TEST(DemoJob, TrueTypeRunsPrintAtTheAdvancesGdiLaidOut) {
  const std::vector<LaidOutRun> runs = {
      {u"Arial", 12, false, false, 0, u"Hello, W\u00f6rld \u00e9t\u00e9"},
      {u"Times New Roman", 17, false, true, 0, u"Typography: AVAWAY fi"},
      {u"Arial", 30, true, false, 900, u"Upwards"},
      {u"Courier New", 9, false, false, 300, u"thirty degrees"},
      {u"Times New Roman", 24, true, true, 1800, u"upside down"},
      {u"Arial", 7.5, false, false, -450, u"iiiiWWWW mm"},
  };
  fs::path page = qvtest::root() / "laid-out.qvp";
  {
    std::ofstream out(page);
    out << "qvprint 1\npage\n";
    int y = 20;
    for (const LaidOutRun &r : runs) {
      out << "font \"" << utf8(r.face) << "\" " << r.points << (r.bold ? " bold" : "") << (r.italic ? " italic" : "")
          << " angle " << r.escapement / 10.0 << "\ntext 100 " << y << " \"" << utf8(r.text) << "\"\n";
      y += 40;
    }
  }
  for (const char *options : {"", "--set nTTFont=1", "--set nTTFont=1 --set nFontDownLoad=2"}) {
    SCOPED_TRACE(options);
    Job job;
    ASSERT_TRUE(print_demo(page, options, &job));
    EXPECT_EQ(job.all(0x4F).empty(), std::string(options).empty());  // resident by default, else soft fonts
    std::vector<const Operation *> texts, cursors;
    std::vector<double> angles;  // the character angle in force at each Text
    double angle = 0;
    for (const Operation &op : job.operations) {
      if (op.op == 0x64) angle = op.find(161)->value.number();
      if (op.op == 0x6B) cursors.push_back(&op);
      if (op.op == 0xA8) {
        texts.push_back(&op);
        angles.push_back(angle);
      }
    }
    ASSERT_EQ(texts.size(), runs.size());
    ASSERT_EQ(cursors.size(), runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE(utf8(runs[i].text));
      const auto *at = named(*cursors[i], "Point");
      ASSERT_NE(at, nullptr);
      std::vector<POINT> origins = gdi_origins(runs[i], at->value.number(0), at->value.number(1));
      const size_t n = runs[i].text.size();
      std::vector<double> dx(n, 0), dy(n, 0);
      for (size_t k = 0; k + 1 < n; ++k) {
        dx[k] = origins[k + 1].x - origins[k].x;
        dy[k] = origins[k + 1].y - origins[k].y;
      }
      const auto *xs = named(*texts[i], "XSpacingData");
      const auto *ys = named(*texts[i], "YSpacingData");
      EXPECT_EQ(xs ? xs->value.numbers : std::vector<double>(n, 0), dx);
      EXPECT_EQ(ys ? ys->value.numbers : std::vector<double>(n, 0), dy);
      EXPECT_EQ(named(*texts[i], "TextData")->value.numbers.size(), n);
      // The glyphs stand on the baseline; bitmap glyphs come turned already.
      const bool bitmaps = std::string(options).find("nFontDownLoad=2") != std::string::npos;
      EXPECT_EQ(angles[i], bitmaps ? 0 : (runs[i].escapement / 10 + 360) % 360);
    }
  }
}

// The model's Japanese entries: a run of MS Gothic or MS Mincho whose characters the printer's Shift-JIS
// fonts all hold prints with the HG face of the list, in Shift-JIS codes (one byte a character when the
// run is ASCII and half-width kana); a character outside that repertoire sends the run as a soft font.
TEST(DemoJob, JapaneseFacesPrintWithTheResidentShiftJisFonts) {
  fs::path page = qvtest::root() / "japanese.qvp";
  std::ofstream(page) << "qvprint 1\npage\n"
                         "font \"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF\" 12 charset 128\ntext 20 20 \"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\"\n"
                         "font \"\uFF2D\uFF33 \u660E\u671D\" 12 charset 128\ntext 20 40 \"\uFF76\uFF80\uFF76\uFF85 ABC\"\n"
                         "font \"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF\" 12 charset 128\ntext 20 60 \"\u3042\uD55C\"\n";
  Job job;
  ASSERT_TRUE(print_demo(page, "", &job));
  auto fonts = job.all(0x6F), texts = job.all(0xA8), headers = job.all(0x4F);
  ASSERT_EQ(texts.size(), 3u);
  ASSERT_EQ(fonts.size(), 3u);
  EXPECT_EQ(fonts[0]->find(168)->value.text(), "HGGothicB       ");
  EXPECT_EQ(fonts[0]->find(170)->value.number(), 619);  // 19K
  EXPECT_EQ(texts[0]->find(171)->value.numbers,
            (std::vector<double>{0x93FA, 0x967B, 0x8CEA, 0x82CC, 0x8365, 0x834C, 0x8358, 0x8367}));
  EXPECT_EQ(fonts[1]->find(168)->value.text(), "HGMinchoL       ");
  EXPECT_EQ(texts[1]->find(171)->value.numbers, (std::vector<double>{0xB6, 0xC0, 0xB6, 0xC5, 0x20, 0x41, 0x42, 0x43}));
  // Hangul is no Shift-JIS character: the PGothic run goes as a soft font of its own.
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(fonts[2]->find(168)->value.text(), headers[0]->find(168)->value.text());
  EXPECT_EQ(texts[2]->find(171)->value.numbers, (std::vector<double>{0x3042, 0xD55C}));
}

// A printer forgets the font at every BeginPage: each page selects its font before its first text, whichever
// way the pages reach the printer.
TEST(DemoJobText, EveryPageSelectsItsFontBeforeItsText) {
  for (const char *options : {"", "--set nTTFont=1", "--copies 2 --collate on", "--nup 2", "--booklet on"}) {
    Job job;
    ASSERT_TRUE(print_demo(numbered_pages(4), options, &job)) << options;
    bool font = false;
    size_t texts = 0;
    for (const Operation &op : job.operations) {
      if (op.op == 0x43) font = false;
      if (op.op == 0x6F) font = true;
      if (op.op == 0xA8) {
        ++texts;
        EXPECT_TRUE(font) << options << ": Text at " << op.offset << " without a font on its page";
      }
    }
    EXPECT_GE(texts, 4u) << options;
  }
}

namespace {

// The number of Text operators on each page (BeginPage 0x43 opens one, Text is 0xA8).
std::vector<int> texts_per_page(const Job &job) {
  std::vector<int> counts;
  for (const Operation &op : job.operations) {
    if (op.op == 0x43) counts.push_back(0);
    if (op.op == 0xA8 && !counts.empty()) ++counts.back();
  }
  return counts;
}

}  // namespace

// The UI driver draws the watermark at each page's end with GDI text in the model's face ("Arial"): it reaches
// the stream as text on the pages the record names.
TEST(DemoJobText, TheWatermarkPrintsOnThePagesItsRecordNames) {
  Job plain, marked, first;
  ASSERT_TRUE(print_demo(numbered_pages(3), "", &plain));
  ASSERT_TRUE(print_demo(numbered_pages(3), "--set bWmk=1", &marked));
  // The job keeps its own record only while its title and text are the stored entry's.
  ASSERT_TRUE(print_demo(numbered_pages(3),
                         "--set bWmk=1 --set WmkInfo.szWmkTitle=Confidential --set WmkInfo.szWmkStr=CONFIDENTIAL "
                         "--set WmkInfo.szFontName=Arial --set WmkInfo.wSize=60 --set WmkInfo.bFstPg=1",
                         &first));
  const auto without = texts_per_page(plain), with = texts_per_page(marked), once = texts_per_page(first);
  ASSERT_EQ(without.size(), 3u);
  ASSERT_EQ(with.size(), 3u);
  ASSERT_EQ(once.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_GT(with[i], without[i]) << "page " << i + 1;
    EXPECT_EQ(once[i] > without[i], i == 0) << "page " << i + 1;
  }
}

// Placement of plain pages, sent as they come and replayed: the first SetPageOrigin and the SetPageScales of
// each sheet.
namespace {

struct Placement {
  double x = -1, y = -1;
  std::vector<double> scales;
  double orientation = -1;
};
std::vector<Placement> placements(const Job &job) {
  std::vector<Placement> sheets;
  for (const Operation &op : job.operations) {
    std::string name(op.name());
    if (name == "BeginPage") {
      sheets.emplace_back();
      if (named(op, "Orientation")) sheets.back().orientation = named(op, "Orientation")->value.number();
    }
    if (sheets.empty()) continue;
    if (name == "SetPageOrigin" && sheets.back().x < 0) {
      sheets.back().x = named(op, "PageOrigin")->value.number(0);
      sheets.back().y = named(op, "PageOrigin")->value.number(1);
    }
    if (name == "SetPageScale") sheets.back().scales.push_back(named(op, "PageScale")->value.number(0));
  }
  return sheets;
}

fs::path pages_in(const std::vector<std::string> &orientations) {
  fs::path page = qvtest::root() / "pages-oriented.qvp";
  std::ofstream out(page);
  out << "qvprint 1\n";
  for (size_t i = 0; i < orientations.size(); ++i)
    out << "page A4 " << orientations[i] << "\nrect 20 20 100 100\ntext 40 60 \"" << i + 1 << "\"\n";
  return page;
}

const std::string kReplayed = "--collate on --copies 2 --set nCopies=2";

}  // namespace

// A4 pages on A3 paper: each page fitted whole to the A3 printable area (the height decides: 9723 / 6817
// pixels) and centred on the sheet; with a zoom it keeps the zoom.
TEST(DemoJobLayout, ASeparateOutputPaperTakesThePageFittedAndCentred) {
  for (const std::string &layout : {std::string(), kReplayed}) {
    SCOPED_TRACE(layout.empty() ? "sent as it comes" : "replayed");
    Job job;
    ASSERT_TRUE(print_demo(numbered_pages(2), layout + " --set nOutPaperSize=8", &job));
    auto sheets = placements(job);
    ASSERT_GE(sheets.size(), 2u);
    for (const Placement &p : sheets) {
      EXPECT_EQ(p.x, 112);  // (7015 - 6791) / 2
      EXPECT_EQ(p.y, 100);
      ASSERT_EQ(p.scales.size(), 1u);
      EXPECT_NEAR(p.scales[0], 1.426287, 1e-6);
    }
    ASSERT_TRUE(print_demo(numbered_pages(1), layout + " --set nOutPaperSize=8 --set bScaleAuto=0 --set nScale=50", &job));
    sheets = placements(job);
    ASSERT_FALSE(sheets.empty());
    ASSERT_EQ(sheets[0].scales.size(), 1u);
    EXPECT_NEAR(sheets[0].scales[0], 0.5, 1e-6);
    // On paper of the page's own size nothing is scaled or moved.
    ASSERT_TRUE(print_demo(numbered_pages(1), layout + " --set nOutPaperSize=9", &job));
    sheets = placements(job);
    ASSERT_FALSE(sheets.empty());
    EXPECT_EQ(sheets[0].x, 99);
    EXPECT_TRUE(sheets[0].scales.empty());
  }
}

// nBindingMode 1: a 20 mm left margin on A4 makes the page smaller by (2016 - 200) / 2016 and puts it beside
// the margin (473 pixels past the printable corner), centred down the sheet.
TEST(DemoJobLayout, ABindingReductionShrinksThePageBesideItsMargin) {
  const std::string binding = " --set bBinding=1 --set nBinding=15 --set nBindingUp=20 --set nBindingMode=1";
  for (const std::string &layout : {std::string(), kReplayed}) {
    SCOPED_TRACE(layout.empty() ? "sent as it comes" : "replayed");
    Job job;
    ASSERT_TRUE(print_demo(numbered_pages(2), layout + binding, &job));
    auto sheets = placements(job);
    ASSERT_GE(sheets.size(), 2u);
    for (const Placement &p : sheets) {
      EXPECT_EQ(p.x, 99 + 473);
      EXPECT_EQ(p.y, 99 + (6817 - 6141) / 2);
      ASSERT_EQ(p.scales.size(), 1u);
      EXPECT_NEAR(p.scales[0], 0.900794, 1e-6);
    }
  }
  // On a 2-up sheet each cell gets the reduction too; this margin still fits beside the smaller pages.
  Job job;
  ASSERT_TRUE(print_demo(numbered_pages(2), "--nup 2" + binding, &job));
  auto sheets = placements(job);
  ASSERT_EQ(sheets.size(), 1u);
  ASSERT_EQ(sheets[0].scales.size(), 4u);  // cell, reduction, cell, reduction
  EXPECT_EQ(sheets[0].scales[1], 1.0);
  EXPECT_EQ(sheets[0].scales[3], 1.0);
}

// Posters and interleaved transparencies print each page on sheets of the page's own orientation: a
// landscape page after a portrait one is not cut to the first page's sheet.
TEST(DemoJobLayout, PostersAndInterleaveSheetsTakeEachPagesOrientation) {
  Job job;
  ASSERT_TRUE(print_demo(pages_in({"portrait", "landscape"}), "--interleave blank:1", &job));
  auto sheets = placements(job);
  ASSERT_EQ(sheets.size(), 4u);
  EXPECT_EQ(sheets[0].orientation, 0);  // portrait
  EXPECT_EQ(sheets[1].orientation, 0);  // its interleave sheet
  EXPECT_EQ(sheets[2].orientation, 1);  // landscape
  EXPECT_EQ(sheets[3].orientation, 1);
  ASSERT_TRUE(print_demo(pages_in({"portrait", "landscape"}), "--poster 2", &job));
  sheets = placements(job);
  ASSERT_EQ(sheets.size(), 8u);
  for (size_t i = 0; i < sheets.size(); ++i) EXPECT_EQ(sheets[i].orientation, i < 4 ? 0 : 1) << i;
}

// The cell borders of N-up and booklet sheets, in colour and in grey: black, 2 pixels wide, drawn over no fill.
// The frame form draws each cell's rectangle, the frames of one sheet tiling its cells with each page inside
// its own; the line form draws only the edges two cells share, those of the frames' that are inside the sheet.
namespace {

struct Edge {
  long x0, y0, x1, y1;  // from the top or left end
  auto operator<=>(const Edge &) const = default;
};

struct BorderSide {
  std::vector<qv::pclxl::Box> frames;
  std::set<Edge> edges;
  std::vector<qv::pclxl::Box> pages;  // the boxes the pages themselves drew
};

Edge edge_of(double x0, double y0, double x1, double y1) {
  Edge e{std::lround(x0), std::lround(y0), std::lround(x1), std::lround(y1)};
  if (std::pair(e.x1, e.y1) < std::pair(e.x0, e.y0)) e = {e.x1, e.y1, e.x0, e.y0};
  return e;
}

// The border figures of each side, checked black at width 2 over no brush, and the pages' own boxes. The
// pages draw their rectangles as closed paths; a frame is a Rectangle, a border line a path of one segment.
std::vector<BorderSide> border_sides(const Job &job, bool grey) {
  auto painted = qv::pclxl::painted_figures(job);
  EXPECT_TRUE(painted) << painted.error;
  std::vector<BorderSide> sides(job.all(0x43).size());
  for (const qv::pclxl::Figure &f : painted.figures) {
    if (f.page < 1 || f.page > static_cast<int>(sides.size())) continue;
    BorderSide &side = sides[static_cast<size_t>(f.page - 1)];
    bool lines = !f.subpaths.empty() && std::ranges::all_of(f.subpaths, [](const qv::pclxl::SubPath &p) {
      return p.segments.size() == 1 && p.segments[0].kind == qv::pclxl::Segment::Kind::Line;
    });
    if (f.op != 0xA0 && !lines) {
      side.pages.push_back(f.box);
      continue;
    }
    SCOPED_TRACE(f.describe());
    EXPECT_EQ(f.rop, 0xF0);
    EXPECT_TRUE(f.stroked);
    EXPECT_FALSE(f.filled);
    EXPECT_EQ(f.pen_width, 2);
    if (grey) {
      EXPECT_EQ(f.pen.kind, qv::pclxl::Source::Kind::Gray);
      EXPECT_EQ(f.pen.gray, 0);
    } else {
      EXPECT_TRUE(SameColour(f.pen, 0x000000)) << f.pen.describe();
    }
    if (f.op == 0xA0) {
      side.frames.push_back(f.box);
      continue;
    }
    for (const qv::pclxl::SubPath &s : f.subpaths)
      side.edges.insert(edge_of(s.start.x, s.start.y, s.segments[0].p[0].x, s.segments[0].p[0].y));
  }
  return sides;
}

bool inside(const qv::pclxl::Box &inner, const qv::pclxl::Box &outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

// The frames' edges that lie inside the sheet's cells, not on their outer bounds.
std::set<Edge> inner_edges(const std::vector<qv::pclxl::Box> &frames) {
  qv::pclxl::Box all = frames.front();
  for (const auto &b : frames) all = {std::min(all.left, b.left), std::min(all.top, b.top),
                                      std::max(all.right, b.right), std::max(all.bottom, b.bottom)};
  std::set<Edge> edges;
  for (const auto &b : frames) {
    if (b.left != all.left) edges.insert(edge_of(b.left, b.top, b.left, b.bottom));
    if (b.right != all.right) edges.insert(edge_of(b.right, b.top, b.right, b.bottom));
    if (b.top != all.top) edges.insert(edge_of(b.left, b.top, b.right, b.top));
    if (b.bottom != all.bottom) edges.insert(edge_of(b.left, b.bottom, b.right, b.bottom));
  }
  return edges;
}

}  // namespace

TEST(DemoJobLayout, CellBordersSitOnTheCellEdgesInColourAndGrey) {
  struct Layout {
    const char *options;
    int pages, sides, cells;  // pages printed, sheet sides, cells a side
  };
  const Layout layouts[] = {{"--nup 2 --set bNupBorder_ui=1", 2, 1, 2},
                            {"--nup 4 --set bNupBorder_ui=1", 4, 1, 4},
                            {"--nup 9 --set bNupBorder_ui=1", 9, 1, 9},
                            {"--booklet on --set bBookletBorder=1", 4, 2, 2}};
  for (const Layout &layout : layouts) {
    for (bool grey : {false, true}) {
      SCOPED_TRACE(std::string(layout.options) + (grey ? ", grey" : ", colour"));
      std::string options = std::string(layout.options) + (grey ? " --colour mono" : " --colour colour");
      Job framed, lined;
      ASSERT_TRUE(print_demo(numbered_pages(layout.pages), options + " --set bPageBorder=1", &framed));
      ASSERT_TRUE(print_demo(numbered_pages(layout.pages), options + " --set bPageBorder=2", &lined));
      auto frames = border_sides(framed, grey), lines = border_sides(lined, grey);
      ASSERT_EQ(frames.size(), static_cast<size_t>(layout.sides));
      ASSERT_EQ(lines.size(), frames.size());
      for (size_t s = 0; s < frames.size(); ++s) {
        const BorderSide &side = frames[s];
        ASSERT_EQ(side.frames.size(), static_cast<size_t>(layout.cells)) << "side " << s;
        EXPECT_TRUE(side.edges.empty());
        double area = 0;
        for (const auto &f : side.frames) {
          EXPECT_EQ(f.width(), side.frames[0].width());
          EXPECT_EQ(f.height(), side.frames[0].height());
          area += f.width() * f.height();
        }
        // The frames tile the cells: nothing between them, no two overlap.
        std::set<Edge> inner = inner_edges(side.frames);
        auto all = side.frames.front();
        for (const auto &b : side.frames) all = {std::min(all.left, b.left), std::min(all.top, b.top),
                                                 std::max(all.right, b.right), std::max(all.bottom, b.bottom)};
        EXPECT_EQ(area, all.width() * all.height());
        // Each page drew inside a frame of its own.
        std::set<size_t> used;
        for (const auto &page : side.pages) {
          size_t k = 0;
          while (k < side.frames.size() && !inside(page, side.frames[k])) ++k;
          ASSERT_LT(k, side.frames.size()) << "a page's box outside every frame";
          used.insert(k);
        }
        EXPECT_EQ(used.size(), side.frames.size());
        // The line form: the same cells' shared edges, and nothing on the sheet's outer bounds.
        EXPECT_TRUE(lines[s].frames.empty());
        EXPECT_EQ(lines[s].edges, inner);
        EXPECT_FALSE(inner.empty());
      }
      if (std::string(layout.options).starts_with("--nup 2")) {
        // A4 landscape at 600 dpi: two cells of (7015 - 2 x 99) / 2 by 4960 - 2 x 99 pixels from the margins.
        std::vector<qv::pclxl::Box> expected = {{99, 99, 99 + 3408, 99 + 4762}, {99 + 3408, 99, 99 + 6816, 99 + 4762}};
        EXPECT_EQ(frames[0].frames, expected);
      }
    }
  }
}

// Collated copies on the demo printer, which has no disk to collate on: the driver sends whole sets in page
// order and the printer prints each sheet once; with a separator before each set, each set gets its own.
TEST(DemoJobLayout, CollatedCopiesComeAsSetsFromThePrinterWithoutADisk) {
  Job job;
  ASSERT_TRUE(print_demo(numbered_pages(4), "--copies 3 --collate on", &job));
  std::vector<double> order;
  for (const Sheet &s : sheets_of(job)) {
    EXPECT_EQ(s.pages.size(), 1u);
    order.insert(order.end(), s.pages.begin(), s.pages.end());
  }
  EXPECT_EQ(order, (std::vector<double>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
  for (const Operation *end : job.all(0x44)) EXPECT_EQ(named(*end, "PageCopies")->value.number(), 1);
  EXPECT_NE(job.prefix.find("@PJL SET QTY=1\r\n"), std::string::npos) << job.prefix;
  EXPECT_EQ(job.prefix.find("QTY=3"), std::string::npos) << job.prefix;

  ASSERT_TRUE(print_demo(numbered_pages(2), "--copies 3 --collate on --separator each", &job));
  auto sheets = sheets_of(job);
  ASSERT_EQ(sheets.size(), 9u);
  for (size_t i = 0; i < sheets.size(); ++i) {
    SCOPED_TRACE(i);
    if (i % 3 == 0) EXPECT_TRUE(sheets[i].pages.empty());  // the set's separator
    else EXPECT_EQ(sheets[i].pages, std::vector<double>{double(i % 3)});
  }
}

// The disk variant of the demo model: the printer collates, so each page goes once and the job header asks
// the printer for the three copies.
TEST(DemoJobLayout, ThePrinterWithADiskCollatesTheCopiesItself) {
  fs::path folder = qvtest::root() / "drivers-hdd";
  fs::copy(qvtest::driver_dir(), folder, fs::copy_options::recursive);
  fs::copy_file(QV_RXT410_HDD_VMD, folder / "QVPDRJ1D.VMD", fs::copy_options::overwrite_existing);
  Job job;
  ASSERT_TRUE(print_demo(numbered_pages(4), "--copies 3 --collate on", &job, folder));
  auto sheets = sheets_of(job);
  ASSERT_EQ(sheets.size(), 4u);
  for (size_t i = 0; i < sheets.size(); ++i) EXPECT_EQ(sheets[i].pages, std::vector<double>{double(i + 1)});
  for (const Operation *end : job.all(0x44)) EXPECT_EQ(named(*end, "PageCopies")->value.number(), 1);
  EXPECT_NE(job.prefix.find("@PJL SET QTY=3\r\n"), std::string::npos) << job.prefix;
}

// A booklet of A4 pages and then A3 pages: a sheet holds one paper, so the A3 pages make a booklet of their
// own on A3 sheets after the A4 ones.
TEST(DemoJobLayout, AMixedPaperBookletStartsANewSheetAtThePaperChange) {
  fs::path page = qvtest::root() / "mixed-paper.qvp";
  std::ofstream(page) << "qvprint 1\n"
                      << "page A4 portrait\ntext 40 60 \"1\"\npage A4 portrait\ntext 40 60 \"2\"\n"
                      << "page A3 portrait\ntext 40 60 \"3\"\npage A3 portrait\ntext 40 60 \"4\"\n";
  Job job;
  ASSERT_TRUE(print_demo(page, "--booklet on", &job));
  auto sheets = sheets_of(job);
  auto begins = job.all(0x43);
  ASSERT_EQ(sheets.size(), begins.size());
  ASSERT_EQ(sheets.size(), 4u);  // two sides of each paper
  std::vector<double> sizes;
  for (size_t i = 0; i < begins.size(); ++i) {
    double size = named(*begins[i], "MediaSize")->value.number();
    sizes.push_back(size);
    for (double p : sheets[i].pages) EXPECT_EQ(size, p <= 2 ? 2 : 5) << "page " << p << " on side " << i;
  }
  EXPECT_EQ(sizes, (std::vector<double>{2, 2, 5, 5}));  // A4, then A3
}

// The blank-page check on its own: the job is held until its end, the settings library's question names the
// threshold and the pages below it, and the answer decides: Yes prints every page, No prints nothing.
TEST(DemoJobLayout, TheBlankPageCheckAsksAboutTheBlankPagesAndTheAnswerDecides) {
  fs::path page = qvtest::root() / "blank-second.qvp";
  std::ofstream(page) << "qvprint 1\npage\nfill #000000\nrect 0 0 210 297\npage\npage\nrect 0 0 210 297\n";
  Job job;
  std::string messages;
  ASSERT_TRUE(print_demo(page, "--blank-check 75", &job, qvtest::driver_dir(), &messages));
  EXPECT_NE(messages.find("These pages print less than 75 % of the sheet: 2 "), std::string::npos) << messages;
  EXPECT_EQ(job.all(0x43).size(), 3u);

  fs::path out = qvtest::root() / "demo-job.prn";
  fs::remove(out);
  messages.clear();
  int rc = qvtest::run(quote(QV_QVPRINT) + " --root " + quote(qvtest::root()) + " --driver-folder " +
                           quote(qvtest::driver_dir()) + " --blank-check 75:cancel " + quote(page) + " -o " + quote(out),
                       &messages);
  EXPECT_NE(messages.find("These pages print less than 75 % of the sheet: 2 "), std::string::npos) << messages;
  EXPECT_FALSE(fs::exists(out) && fs::file_size(out) > 0) << "rc " << rc << ": " << messages;
  EXPECT_EQ(rc, 2);
  EXPECT_NE(messages.find("the job was cancelled at the blank-page question; nothing printed"), std::string::npos)
      << messages;
}

// The separator pages' text, read back from their outlines: the model's titles and labels, the job's user,
// the sheets of the set on the end page, the printer's name at the foot. The demo printer's device settings
// name no host and no access number, so those lines stay empty.
TEST(DemoJobLayout, SeparatorPagesShowTheModelsTextsAndTheJobsFacts) {
  const std::vector<outline_text::Font> fonts = {{u"Times New Roman", MulDiv(48, 600, 72)},
                                                 {u"Arial", MulDiv(10, 600, 72)}};
  for (bool end : {false, true}) {
    SCOPED_TRACE(end ? "end" : "start");
    Job job;
    ASSERT_TRUE(print_demo(numbered_pages(2), end ? "--separator end" : "--separator start", &job));
    auto painted = qv::pclxl::painted_figures(job);
    ASSERT_TRUE(painted) << painted.error;
    int separator = end ? 3 : 1;
    const qv::pclxl::Figure *text = nullptr;
    for (const auto &f : painted.figures)
      if (f.page == separator) text = &f;
    ASSERT_NE(text, nullptr);
    std::vector<std::string> lines;
    for (const auto &l : outline_text::ReadLines(*text, fonts)) lines.push_back(l.text);
    ASSERT_EQ(lines.size(), end ? 4u : 3u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], end ? "End of Job" : "Start of Job");
    EXPECT_TRUE(lines[1].starts_with("User Name :")) << lines[1];
    EXPECT_GT(lines[1].size(), std::string("User Name :").size());
    if (end) {
      EXPECT_EQ(lines[2], "Sheets Used :2");
    }
    EXPECT_EQ(lines.back(), "QV RXT410");
  }
}
