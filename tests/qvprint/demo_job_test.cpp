// The main job end to end: the sample printed by qvprint through the demo printer with the real driver
// (graphics entry stub, render core, model files from the driver folder) decodes whole as one PJL + PCL XL job
// that carries the paper, copies and duplex asked for on the command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "pclxl_decode.h"
#include "qvtest.h"

namespace {
namespace fs = std::filesystem;
using qv::pclxl::Job;
using qv::pclxl::Operation;

std::string quote(const fs::path &p) { return "'" + p.string() + "'"; }

// Prints `page_file` on the demo printer with `options`; the decoded job, or a failure naming what went wrong.
testing::AssertionResult print_demo(const fs::path &page_file, const std::string &options, Job *job,
                                    const fs::path &driver_folder = qvtest::driver_dir()) {
  fs::path out = qvtest::root() / "demo-job.prn";
  std::string messages;
  int rc = qvtest::run(quote(QV_QVPRINT) + " --root " + quote(qvtest::root()) + " --driver-folder " +
                           quote(driver_folder) + " " + options + " " + quote(page_file) + " -o " + quote(out),
                       &messages);
  if (rc != 0) return testing::AssertionFailure() << "qvprint exit " << rc << ": " << messages;
  std::ifstream in(out, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto decoded = qv::pclxl::decode_job(bytes);
  if (!decoded)
    return testing::AssertionFailure() << "at " << decoded.error.offset << ": " << decoded.error.message;
  *job = *decoded.job;
  return testing::AssertionSuccess();
}

const qv::pclxl::Attribute *named(const Operation &op, const std::string &name) {
  for (const auto &a : op.attributes)
    if (qv::pclxl::attribute_name(a.id) == name) return &a;
  return nullptr;
}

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

TEST(DemoJob, CopiesDuplexAndPaperFromTheCommandLineReachTheStream) {
  fs::path page = qvtest::root() / "one-page.qvp";
  std::ofstream(page) << "qvprint 1\npage\ntext 20 20 \"One page\"\n";
  Job job;
  ASSERT_TRUE(print_demo(page, "--copies 3 --duplex long --paper A3", &job));
  EXPECT_NE(job.prefix.find("@PJL SET DUPLEX=ON"), std::string::npos) << job.prefix;
  auto begin = job.all(0x43), end = job.all(0x44);
  ASSERT_EQ(begin.size(), 1u);
  ASSERT_EQ(end.size(), 1u);
  ASSERT_NE(named(*begin[0], "MediaSize"), nullptr);
  EXPECT_EQ(named(*begin[0], "MediaSize")->value.number(), 5);  // A3
  EXPECT_NE(named(*begin[0], "DuplexPageMode"), nullptr);
  // the model collates by default: the printer makes the copies (PJL QTY) and each page goes once
  EXPECT_NE(job.prefix.find("@PJL SET QTY=3"), std::string::npos) << job.prefix;
  ASSERT_NE(named(*end[0], "PageCopies"), nullptr);
  EXPECT_EQ(named(*end[0], "PageCopies")->value.number(), 1);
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
    std::ifstream in(out);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "old");
  }
}

// --set reaches the render core through the driver's own DEVMODE; a key whose public field the merge would lay
// over it keeps its value.
TEST(DemoJob, SettingsOfThePrivateBlockReachTheJob) {
  fs::path page = qvtest::root() / "one-page.qvp";
  std::ofstream(page) << "qvprint 1\npage\nrect 10 10 50 50\n";
  Job job;
  ASSERT_TRUE(print_demo(page, "--set nColorMode=1 --copies 2 --set nCopies=4", &job));
  EXPECT_NE(job.prefix.find("@PJL SET RENDERMODE=GRAYSCALE"), std::string::npos) << job.prefix;
  EXPECT_NE(job.prefix.find("@PJL SET QTY=4"), std::string::npos) << job.prefix;
  ASSERT_TRUE(print_demo(page, "--colour mono", &job));
  EXPECT_NE(job.prefix.find("@PJL SET RENDERMODE=GRAYSCALE"), std::string::npos) << job.prefix;
  ASSERT_TRUE(print_demo(page, "--copies 2", &job));
  EXPECT_EQ(job.prefix.find("RENDERMODE=GRAYSCALE"), std::string::npos) << job.prefix;
  EXPECT_NE(job.prefix.find("@PJL SET QTY=2"), std::string::npos) << job.prefix;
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
  for (const char *options : {"", "--set nTTFont=1", "--set nFontDownLoad=2"}) {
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
