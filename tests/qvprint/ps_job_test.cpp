// The 2012 printer end to end: qvprint through the platform's PostScript driver gives a DSC job that
// Ghostscript renders without error, with the shapes where the page file put them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "device_options.h"
#include "devmode.h"
#include "model_generation.h"
#include "model_info.h"
#include "qv/paths.h"
#include "shell_quote.h"
#include "qv/text.h"
#include "qvtest.h"
#include "read_file.h"
#include "sim_device.h"
#include "vmd_file.h"
#include "watermark_store.h"

namespace {
namespace fs = std::filesystem;

using qvtest::quote;

testing::AssertionResult print_ps(const std::string &page_text, const fs::path &out,
                                  const std::string &options = {}) {
  fs::path page = qvtest::root() / "page.qvp";
  std::ofstream(page) << page_text;
  std::string messages;
  int rc = qvtest::run(quote(QV_QVPRINT) + " --root " + quote(qvtest::root()) + " --driver-folder " +
                           quote(qvtest::driver_dir()) + " --printer 'QV RXT410 PS' " + options + " " +
                           quote(page) + " -o " + quote(out),
                       &messages);
  if (rc != 0) return testing::AssertionFailure() << "qvprint exit " << rc << ": " << messages;
  return testing::AssertionSuccess();
}

TEST(PostScriptJob, TheSampleIsDscThatGhostscriptRenders) {
  fs::path out = qvtest::root() / "job.ps";
  std::string messages;
  ASSERT_EQ(qvtest::run(quote(QV_QVPRINT) + " --root " + quote(qvtest::root()) + " --driver-folder " +
                            quote(qvtest::driver_dir()) + " --printer 'QV RXT410 PS' " +
                            quote(qvtest::source_dir() / "samples" / "sample.qvp") + " -o " + quote(out),
                        &messages),
            0)
      << messages;
  std::string job = qvtest::read_file(out);
  // The PostScript follows the plug-in's PJL job header.
  ASSERT_EQ(job.rfind("\x1B%-12345X@PJL\r\n", 0), 0u);
  ASSERT_NE(job.find("@PJL ENTER LANGUAGE=POSTSCRIPT\r\n%!PS-Adobe-3.0\n"), std::string::npos);
  EXPECT_NE(job.find("%%Page: 2 2\n"), std::string::npos);
  EXPECT_NE(job.find("(%%[Page: 1]%%) = flush"), std::string::npos);
  EXPECT_NE(job.find("%%EOF\n"), std::string::npos);
  // The rendering plug-in's device commands, in the setup, from the demo model's command file.
  const size_t setup = job.find("%%BeginSetup\n"), colour = job.find("%%BeginFeature: *ColorModel CMYK\n");
  EXPECT_NE(colour, std::string::npos);
  EXPECT_LT(setup, colour);
  EXPECT_LT(colour, job.find("%%EndSetup\n"));
  int rc = qvtest::run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r50 -sOutputFile=" +
                           quote(qvtest::root() / "page-%d.png") + " " + quote(out) + " 2>&1",
                       &messages);
  EXPECT_EQ(rc, 0) << messages;
  EXPECT_EQ(messages.find("Error"), std::string::npos) << messages;
  EXPECT_TRUE(fs::exists(qvtest::root() / "page-2.png"));
}

// A PGM image Ghostscript wrote: its size and grey pixels.
struct Grey {
  int w = 0, h = 0, channels = 1;  // 3 for a PPM: red, green, blue
  std::string img;
  size_t pos = 0;
  int at(int x, int y, int k = 0) const {
    return static_cast<unsigned char>(img[pos + (static_cast<size_t>(y) * w + x) * channels + k]);
  }
};

testing::AssertionResult read_pgm(const fs::path &pgm, Grey &g) {
  g.img = qvtest::read_file(pgm);
  // "P5", width, height, 255, each on a line (Ghostscript adds a comment line), then the rows.
  std::vector<std::string> head;
  while (head.size() < 3 && g.pos < g.img.size()) {
    size_t end = g.img.find('\n', g.pos);
    if (end == std::string::npos) break;
    std::string line = g.img.substr(g.pos, end - g.pos);
    g.pos = end + 1;
    if (!line.empty() && line[0] != '#') head.push_back(line);
  }
  if (head.size() != 3 || std::sscanf(head[1].c_str(), "%d %d", &g.w, &g.h) != 2)
    return testing::AssertionFailure() << pgm << " has no PGM header";
  g.channels = head[0] == "P6" ? 3 : 1;
  if (g.img.size() < g.pos + static_cast<size_t>(g.w) * g.h * g.channels)
    return testing::AssertionFailure() << pgm << " is short";
  return testing::AssertionSuccess();
}

// A page that changes size and orientation on the way (ResetDC) carries its own page size: Ghostscript renders
// it on the wide Letter sheet with its shape where the page file put it, and the next page is back on A4.
TEST(PostScriptJob, EachPageCarriesItsOwnSizeAndOrientation) {
  fs::path out = qvtest::root() / "sizes.ps";
  ASSERT_TRUE(print_ps("qvprint 1\npage A4\npen none\nfill #000000\nrect 10 10 20 20\n"
                       "page Letter landscape\npen none\nfill #000000\nrect 50 50 100 60\n"
                       "page A4\npen none\nfill #000000\nrect 10 10 20 20\n",
                       out));
  std::string job = qvtest::read_file(out);
  // The size comes in the page's setup, after what the plug-in inserts at its start.
  auto in_setup = [&](const std::string &head, const std::string &size) {
    const size_t at = job.find(head + "%%BeginPageSetup\n");
    return at != std::string::npos && job.find(size, at) < job.find("%%EndPageSetup\n", at);
  };
  EXPECT_TRUE(in_setup("%%Page: 2 2\n%%PageBoundingBox: 0 0 792 612\n%%PageOrientation: Landscape\n",
                       "<< /PageSize [792.00 612.00] >> setpagedevice\nsv\n"))
      << job.substr(0, 4000);
  EXPECT_TRUE(in_setup("%%Page: 3 3\n%%PageBoundingBox: 0 0 595 842\n%%PageOrientation: Portrait\n",
                       "<< /PageSize [595"));
  EXPECT_NE(job.find("%%BoundingBox: (atend)\n"), std::string::npos);
  EXPECT_NE(job.find("%%BoundingBox: 0 0 792 842\n"), std::string::npos);
  std::string messages;
  // 254 dpi: one pixel a tenth of a millimetre.
  ASSERT_EQ(qvtest::run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r254 -sOutputFile=" +
                            quote(qvtest::root() / "sizes-%d.pgm") + " " + quote(out) + " 2>&1",
                        &messages),
            0)
      << messages;
  Grey g;
  ASSERT_TRUE(read_pgm(qvtest::root() / "sizes-2.pgm", g));
  EXPECT_EQ(g.w, 2794);  // Letter landscape: 279.4 by 215.9 mm
  EXPECT_EQ(g.h, 2159);
  EXPECT_LT(g.at(1000, 800), 64);  // inside: 50..150 mm across, 50..110 mm down
  EXPECT_LT(g.at(510, 510), 64);
  EXPECT_LT(g.at(1490, 1090), 64);
  EXPECT_GT(g.at(480, 800), 192);   // left of it
  EXPECT_GT(g.at(1000, 1130), 192); // below it
  EXPECT_GT(g.at(1520, 800), 192);  // right of it
  EXPECT_GT(g.at(1000, 470), 192);  // above it
  Grey a4;
  ASSERT_TRUE(read_pgm(qvtest::root() / "sizes-3.pgm", a4));
  EXPECT_EQ(a4.w, 2100);
  EXPECT_EQ(a4.h, 2970);
  EXPECT_LT(a4.at(200, 200), 64);
  EXPECT_GT(a4.at(400, 200), 192);
}

// A filled rectangle lands where the page file put it: Ghostscript's grey pixels inside it are black and
// outside it white.
TEST(PostScriptJob, AFilledRectangleIsWhereThePageFilePutIt) {
  fs::path out = qvtest::root() / "rect.ps";
  ASSERT_TRUE(print_ps("qvprint 1\npage A4\npen #000000 0.1\nfill #000000\nrect 50 50 100 60\n", out));
  std::string messages;
  fs::path pgm = qvtest::root() / "rect.pgm";
  // 254 dpi: one pixel a tenth of a millimetre.
  ASSERT_EQ(qvtest::run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r254 -sOutputFile=" + quote(pgm) + " " +
                            quote(out) + " 2>&1",
                        &messages),
            0)
      << messages;
  std::string img = qvtest::read_file(pgm);
  // "P5", width, height, 255, each on a line (Ghostscript adds a comment line), then the rows.
  size_t pos = 0;
  std::vector<std::string> head;
  while (head.size() < 3 && pos < img.size()) {
    size_t end = img.find('\n', pos);
    if (end == std::string::npos) break;
    std::string line = img.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line[0] != '#') head.push_back(line);
  }
  ASSERT_EQ(head.size(), 3u);
  int w = 0, h = 0;
  ASSERT_EQ(std::sscanf(head[1].c_str(), "%d %d", &w, &h), 2) << head[1];
  ASSERT_EQ(w, 2100);
  ASSERT_EQ(h, 2970);
  auto at = [&](int x, int y) { return static_cast<unsigned char>(img[pos + static_cast<size_t>(y) * w + x]); };
  EXPECT_LT(at(1000, 800), 64);   // inside: 50..150 mm across, 50..110 mm down
  EXPECT_LT(at(510, 510), 64);
  EXPECT_GT(at(480, 800), 192);   // left of it
  EXPECT_GT(at(1000, 1130), 192); // below it
  EXPECT_GT(at(1520, 800), 192);  // right of it
}

// N-up sheets: each page of the job has a black block on its top-left quarter; Ghostscript renders the sheets
// at 72 dpi (one pixel a point) and the block of each page is looked for in its cell.
struct NupCase {
  const char *name;
  std::string options;
  int pages;
  int sheets;
  // The cells holding a page, sheet by sheet, as (column, row) in a grid of `cols` by `rows`, read from the
  // sheet's top-left; the others stay blank.
  int cols, rows;
  std::vector<std::vector<std::pair<int, int>>> filled;
  // The pages' paper lines in turn ("page" when empty), and the sheets (from 0) that take a Letter landscape
  // page's paper: 792 by 612 pixels, two cells side by side.
  std::vector<std::string> papers = {};
  std::vector<int> wide_sheets = {};
};

// A point of the block of the page in cell (c, r), and one of the cell outside the block.
struct CellPoints {
  int ink_x, ink_y, blank_x, blank_y;
};

// Portrait A4 at 72 dpi is 595 by 842 pixels. A 2-up sheet is read turned: its cells are the top and bottom
// halves, each page's top facing the sheet's right edge, so the page's top-left quarter is the cell's top-right.
// On the wide sheet the turned Letter page's block lies across the cell's upper middle.
CellPoints PointsOf(int cols, int rows, int c, int r, bool wide = false) {
  if (wide) return {c * 396 + 250, 160, c * 396 + 250, 455};
  if (cols == 1 && rows == 2) return {430, 120 + 420 * r, 150, 120 + 420 * r};
  const int cw = 595 / cols, ch = 842 / rows;
  return {c * cw + cw / 4, r * ch + ch / 4, c * cw + 3 * cw / 4, r * ch + 3 * ch / 4};
}

int Darkness(const Grey &g, int x, int y) {
  int sum = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) sum += g.at(x + dx, y + dy);
  return sum / 25;
}

// Ghostscript's pages of a job, by device and resolution, into the test root; a message naming an error fails.
testing::AssertionResult render(const fs::path &job, const std::string &device, const std::string &pages) {
  std::string messages;
  const int rc = qvtest::run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=" + device + " -sOutputFile=" +
                                 quote(qvtest::root() / pages) + " " + quote(job) + " 2>&1",
                             &messages);
  if (rc != 0 || messages.find("Error") != std::string::npos)
    return testing::AssertionFailure() << "gs exit " << rc << ": " << messages;
  return testing::AssertionSuccess();
}

// As render, after removing the pictures an earlier render left under the pattern's name ("nup-%d.pgm": nup-*).
testing::AssertionResult render_afresh(const fs::path &job, const std::string &device, const std::string &pattern) {
  const std::string prefix = pattern.substr(0, pattern.find('%'));
  for (const fs::path &old : fs::directory_iterator(qvtest::root()))
    if (old.filename().string().rfind(prefix, 0) == 0) fs::remove(old);
  return render(job, device, pattern);
}

// A job's `count` sheets rendered afresh as prefix-1.pgm .. prefix-count.pgm, read; no more sheets than those.
testing::AssertionResult render_sheets(const fs::path &job, const std::string &device, const std::string &prefix,
                                       size_t count, std::vector<Grey> &sheets) {
  if (auto rendered = render_afresh(job, device, prefix + "-%d.pgm"); !rendered) return rendered;
  sheets.assign(count, Grey{});
  for (size_t i = 0; i < count; ++i)
    if (auto read = read_pgm(qvtest::root() / (prefix + "-" + std::to_string(i + 1) + ".pgm"), sheets[i]); !read)
      return read;
  if (fs::exists(qvtest::root() / (prefix + "-" + std::to_string(count + 1) + ".pgm")))
    return testing::AssertionFailure() << "more than " << count << " sheets";
  return testing::AssertionSuccess();
}

TEST(PostScriptJob, NupSheetsHoldThePagesInTheLayoutsCellOrder) {
  const std::vector<NupCase> cases = {
      {"2-up", "--nup 2", 3, 2, 1, 2, {{{0, 0}, {0, 1}}, {{0, 0}}}},
      {"4-up rows", "--nup 4", 3, 1, 2, 2, {{{0, 0}, {1, 0}, {0, 1}}}},
      {"4-up right to left", "--nup 4 --set nPageLayout=1", 3, 1, 2, 2, {{{1, 0}, {0, 0}, {1, 1}}}},
      {"4-up columns", "--nup 4 --set nPageLayout=5", 3, 1, 2, 2, {{{0, 0}, {0, 1}, {1, 0}}}},
      {"4-up, 9 pages", "--nup 4", 9, 3, 2, 2,
       {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{0, 0}}}},
      // A page of another paper starts a sheet of its own size, with the pages after it in its cells.
      {"2-up, Letter landscape pages after an A4 page", "--nup 2", 3, 2, 1, 2, {{{0, 0}}, {{1, 0}, {0, 0}}},
       {"page A4", "page Letter landscape", "page Letter landscape"}, {1}},
  };
  for (const NupCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "qvprint 1\n";
    for (int i = 0; i < c.pages; ++i)
      text += (c.papers.empty() ? std::string("page") : c.papers[i % c.papers.size()]) +
              "\npen none\nfill #000000\nrect 10 10 95 138\n";
    fs::path out = qvtest::root() / "nup.ps";
    ASSERT_TRUE(print_ps(text, out, c.options));
    ASSERT_TRUE(render_afresh(out, "pgmraw -r72", "nup-%d.pgm"));
    EXPECT_TRUE(fs::exists(qvtest::root() / ("nup-" + std::to_string(c.sheets) + ".pgm")));
    EXPECT_FALSE(fs::exists(qvtest::root() / ("nup-" + std::to_string(c.sheets + 1) + ".pgm")));
    for (int s = 0; s < c.sheets; ++s) {
      Grey g;
      ASSERT_TRUE(read_pgm(qvtest::root() / ("nup-" + std::to_string(s + 1) + ".pgm"), g));
      const bool wide = std::find(c.wide_sheets.begin(), c.wide_sheets.end(), s) != c.wide_sheets.end();
      ASSERT_EQ(g.w, wide ? 792 : 595);
      ASSERT_EQ(g.h, wide ? 612 : 842);
      const int cols = wide ? 2 : c.cols, rows = wide ? 1 : c.rows;
      for (int r = 0; r < rows; ++r)
        for (int col = 0; col < cols; ++col) {
          const CellPoints p = PointsOf(cols, rows, col, r, wide);
          bool filled = false;
          for (auto cell : c.filled[s]) filled |= cell == std::pair<int, int>(col, r);
          SCOPED_TRACE("sheet " + std::to_string(s + 1) + " cell " + std::to_string(col) + "," + std::to_string(r));
          if (filled) EXPECT_LT(Darkness(g, p.ink_x, p.ink_y), 64);
          else EXPECT_GT(Darkness(g, p.ink_x, p.ink_y), 192);
          EXPECT_GT(Darkness(g, p.blank_x, p.blank_y), 192);  // the page's other quarters stay white
        }
    }
  }
}

// Which page lands in which cell: 9 pages 4-up, each page's block in a grey of its own, on the 3 sheets of each
// page layout code. Cells are (column, row) from the sheet's top-left, in the order the pages fill them.
TEST(PostScriptJob, NupPagesFillTheCellsInTheirLayoutsOrder) {
  using Cell = std::pair<int, int>;
  const std::vector<Cell> rows = {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, right_to_left = {{1, 0}, {0, 0}, {1, 1}, {0, 1}},
                          columns = {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, columns_right_to_left = {{1, 0}, {1, 1}, {0, 0}, {0, 1}};
  const struct {
    int layout;
    const std::vector<Cell> &order;
  } cases[] = {{1, right_to_left}, {3, right_to_left}, {5, columns}, {6, right_to_left}, {7, columns_right_to_left},
               {0, rows}, {2, rows}};
  auto grey = [](int page) { return 10 + 25 * (page - 1); };  // page 1 to 9: 10 to 210
  std::string text = "qvprint 1\n";
  for (int page = 1; page <= 9; ++page) {
    char fill[16];
    std::snprintf(fill, sizeof fill, "#%02X%02X%02X", grey(page), grey(page), grey(page));
    text += std::string("page\npen none\nfill ") + fill + "\nrect 10 10 95 138\n";
  }
  const fs::path out = qvtest::root() / "nup-order.ps";
  for (const auto &c : cases) {
    SCOPED_TRACE("page layout " + std::to_string(c.layout));
    ASSERT_TRUE(print_ps(text, out, "--nup 4 --set nPageLayout=" + std::to_string(c.layout)));
    ASSERT_TRUE(render_afresh(out, "pgmraw -r72", "order-%d.pgm"));
    EXPECT_FALSE(fs::exists(qvtest::root() / "order-4.pgm"));
    for (int sheet = 0; sheet < 3; ++sheet) {
      Grey g;
      ASSERT_TRUE(read_pgm(qvtest::root() / ("order-" + std::to_string(sheet + 1) + ".pgm"), g));
      for (int i = 0; i < 4; ++i) {
        const int page = sheet * 4 + i + 1;
        const CellPoints p = PointsOf(2, 2, c.order[i].first, c.order[i].second);
        SCOPED_TRACE("sheet " + std::to_string(sheet + 1) + " cell " + std::to_string(i + 1));
        if (page <= 9) EXPECT_NEAR(Darkness(g, p.ink_x, p.ink_y), grey(page), 8) << "page " << page;
        else EXPECT_GT(Darkness(g, p.ink_x, p.ink_y), 240);
      }
    }
  }
}

// The lines that drive the sheets, page by page, for 9 pages 4-up: a page inside a sheet ends the previous
// page's cell, a sheet start shows the finished sheet and starts the next one, and the trailer closes the last.
TEST(PostScriptJob, NupLinesEndCellsAndSheetsAtTheirPages) {
  std::string text = "qvprint 1\n";
  for (int i = 0; i < 9; ++i) text += "page\npen none\nfill #000000\nrect 10 10 20 20\n";
  fs::path out = qvtest::root() / "nup9.ps";
  ASSERT_TRUE(print_ps(text, out, "--nup 4"));
  const std::string job = qvtest::read_file(out);
  const std::string cell_end = "/definenup where {pop end end} if\n",
                    sheet_end = "/finalpage where {pop finalpage} if\n/definenup where {pop end end} if\n",
                    parameters = "/definenup where {pop 0 0 ";  // the first cell: top left
  EXPECT_NE(job.find("%%BeginResource: file Pscript_Nup 5.0 0\r\n"), std::string::npos);
  EXPECT_LT(job.find("%%EndResource\r\n"), job.find("%%EndProlog\n"));
  for (int page = 1; page <= 9; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const size_t from = job.find("%%Page: " + std::to_string(page) + " ");
    ASSERT_NE(from, std::string::npos);
    const std::string setup = job.substr(from, job.find("%%EndPageSetup", from) - from);
    const bool sheet_start = page % 4 == 1;
    EXPECT_EQ(setup.find(sheet_end) != std::string::npos, page > 1 && sheet_start);
    EXPECT_EQ(setup.find(parameters) != std::string::npos, sheet_start);
    EXPECT_EQ(setup.find(cell_end) != std::string::npos, page > 1) << setup;
  }
  const size_t trailer = job.find("%%Trailer\n");
  ASSERT_NE(trailer, std::string::npos);
  EXPECT_EQ(job.find(cell_end, trailer), trailer + 10);

  // Sheets leave the dictionary stack as they found it: after three sheets it is as deep as after one.
  auto depth_after = [&](const fs::path &ps) {
    std::string said;
    qvtest::run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage " + quote(ps) + " -c 'countdictstack ==' 2>&1",
                &said);
    return said.substr(said.find_last_of('\n', said.size() - 2) + 1);
  };
  fs::path one = qvtest::root() / "nup4.ps";
  std::string four = "qvprint 1\n";
  for (int i = 0; i < 4; ++i) four += "page\npen none\nfill #000000\nrect 10 10 20 20\n";
  ASSERT_TRUE(print_ps(four, one, "--nup 4"));
  EXPECT_EQ(depth_after(out), depth_after(one));
}

// The watermark of the 2012 job: the printer's list holds a red one on every page and one on the first page
// only; Ghostscript's pages show its ink in its colour (grey 76 when monochrome), across the page centre on
// the rising diagonal, on the pages it names.
TEST(PostScriptJob, TheWatermarkIsFilledInItsColourOnThePagesItNames) {
  const std::string pages = "qvprint 1\npage A4\npen none\nfill #000000\nrect 10 10 20 20\n"
                            "page A4\npen none\nfill #000000\nrect 10 10 20 20\n";
  fs::path out = qvtest::root() / "wm.ps";
  ASSERT_TRUE(print_ps(pages, out));  // the printer, before its list
  auto record = [](const char16_t *key_title, BYTE first_page) {
    WatermarkRecord r{};
    for (int i = 0; key_title[i]; ++i) r.szKey[i] = static_cast<char>(key_title[i]), r.szWmkTitle[i] = key_title[i];
    std::u16string text = u"CONFIDENTIAL", face = u"Arial";
    std::copy(text.begin(), text.end(), r.szWmkStr);
    std::copy(face.begin(), face.end(), r.szFontName);
    r.nStyle = 1, r.wSize = 72, r.crColor = 0x0000FF, r.nAngle = 45, r.bFstPg = first_page;
    return r;
  };
  const WatermarkRecord list[2] = {record(u"Everywhere", 0), record(u"Once", 1)};
  ASSERT_TRUE(qv::stores::WritePublicWatermarks(u"QV RXT410 PS", list, 2));
  struct Case {
    const char *name, *options;
    bool grey, on_second_page;
  };
  const std::vector<Case> cases = {
      {"red", "--set bWmk=1 --set wWmkListPos=0", false, true},
      {"monochrome: grey", "--set bWmk=1 --set wWmkListPos=0 --set nColorMode=1", true, true},
      {"first page only", "--set bWmk=1 --set wWmkListPos=1", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(print_ps(pages, out, c.options));
    ASSERT_TRUE(render(out, "ppmraw -r36", "wm-%d.ppm"));
    for (int page = 1; page <= 2; ++page) {
      SCOPED_TRACE("page " + std::to_string(page));
      Grey g;
      ASSERT_TRUE(read_pgm(qvtest::root() / ("wm-" + std::to_string(page) + ".ppm"), g));
      ASSERT_EQ(g.channels, 3);
      // Ink of the watermark's colour by quarter of the page: 0 top left, 1 top right, 2 bottom left, 3 bottom
      // right; other ink (the black block, anti-aliased edges) is not counted.
      int quarter[4] = {}, other_colour = 0;
      for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
          const int r = g.at(x, y, 0), gr = g.at(x, y, 1), b = g.at(x, y, 2);
          const bool red = r > 200 && gr < 60 && b < 60, grey = std::abs(r - 74) < 12 && r == gr && gr == b;
          if (c.grey ? grey : red) ++quarter[(y >= g.h / 2) * 2 + (x >= g.w / 2)];
          else if (c.grey ? red : grey) ++other_colour;
        }
      const int ink = quarter[0] + quarter[1] + quarter[2] + quarter[3];
      if (page == 2 && !c.on_second_page) {
        EXPECT_EQ(ink, 0);
        continue;
      }
      EXPECT_GT(ink, 500);
      EXPECT_LT(other_colour, ink / 50);
      // Rising at 45 degrees through the centre: the bottom-left and top-right quarters hold it.
      EXPECT_GT(quarter[1] + quarter[2], 4 * (quarter[0] + quarter[3]));
      EXPECT_GT(quarter[1], ink / 4);
      EXPECT_GT(quarter[2], ink / 4);
    }
  }
}

// Separator pages the driver makes: before the job (mode 2) or after it (mode 3), naming the user and the
// printer data's host and access number as written (a lone parenthesis would end their PostScript string),
// the end page also the sheets printed; uncollated copies multiply the sheets.
TEST(PostScriptJob, SeparatorPagesNameTheUserAndHostAndCountTheSheets) {
  const std::string pages = "qvprint 1\npage A4\nrect 10 10 20 20\npage A4\nrect 10 10 20 20\n"
                            "page A4\nrect 10 10 20 20\n";
  fs::path out = qvtest::root() / "sep.ps";
  ASSERT_TRUE(print_ps(pages, out));  // the printer, before its data
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"QV RXT410 PS"), &printer, &access));
  auto set_text = [&](const char16_t *name, const std::u16string &text) {
    EXPECT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_SZ,
                              reinterpret_cast<BYTE *>(const_cast<char16_t *>(text.c_str())),
                              static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
  };
  set_text(u"Host", u"PC17) x");
  set_text(u"ChargeNumber", u"4\\2");
  ClosePrinter(printer);
  WCHAR user[257] = {};
  DWORD n = 257;
  ASSERT_TRUE(GetUserNameW(user, &n));
  const std::string user_name = qv::to_utf8(std::u16string(user));
  struct Case {
    const char *name, *options;
    bool after;
    // Rendered, the separator page included: the start page hands the job's copies back to the device as
    // NumCopies, the job's own copies are the printer's (its job header).
    int sheets;
    const char *printed;   // the end page's sheet count
  };
  const std::vector<Case> cases = {
      {"before, 2 uncollated copies", "--copies 2 --collate off --set CoverPrinter.nSeparatorMode=2", false, 7, nullptr},
      {"after, 2 uncollated copies", "--copies 2 --collate off --set CoverPrinter.nSeparatorMode=3", true, 4, "6"},
      {"after, 2 collated copies", "--copies 2 --collate on --set CoverPrinter.nSeparatorMode=3", true, 4, "3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(print_ps(pages, out, std::string("--set CoverPrinter.bSeparator=1 ") + c.options));
    ASSERT_TRUE(render_afresh(out, "pgmraw -r10", "sep-%d.pgm"));
    EXPECT_TRUE(fs::exists(qvtest::root() / ("sep-" + std::to_string(c.sheets) + ".pgm")));
    EXPECT_FALSE(fs::exists(qvtest::root() / ("sep-" + std::to_string(c.sheets + 1) + ".pgm")));
    // The text device writes one file a page of the job (copies aside): the separator is the first or the last.
    ASSERT_TRUE(render(out, "txtwrite", "sep-%d.txt"));
    const std::string banner = qvtest::read_file(qvtest::root() / (c.after ? "sep-4.txt" : "sep-1.txt"));
    EXPECT_NE(banner.find(c.after ? "SeparatorPage(End)" : "SeparatorPage(Start)"), std::string::npos) << banner;
    EXPECT_NE(banner.find(user_name), std::string::npos) << banner;
    EXPECT_NE(banner.find("PC17) x"), std::string::npos) << banner;
    EXPECT_NE(banner.find("4\\2"), std::string::npos) << banner;
    EXPECT_NE(banner.find("QV RXT410 PS"), std::string::npos) << banner;
    const size_t sheets = banner.find("Sheet Number:");
    if (c.printed) {
      ASSERT_NE(sheets, std::string::npos) << banner;
      const size_t value = banner.find_first_not_of(' ', sheets + 13);
      EXPECT_EQ(banner.substr(value, banner.find_first_of(" \r\n", value) - value), c.printed) << banner;
    } else {
      EXPECT_EQ(sheets, std::string::npos) << banner;
    }
    EXPECT_TRUE(qvtest::read_file(qvtest::root() / "sep-2.txt").find("SeparatorPage") ==
                std::string::npos);
  }
}

// --separator's words mean the same on the PostScript printer, whose plug-in counts the modes its own way (2
// before the job, 3 after it); a separator before each set is not one of its kinds.
TEST(PostScriptJob, SeparatorWordsTakeThePluginsModes) {
  const std::string pages = "qvprint 1\npage A4\nrect 10 10 20 20\n";
  fs::path out = qvtest::root() / "words.ps";
  struct Case {
    const char *word;
    const char *banner;  // the separator page's kind, or null: refused
    bool before;
  };
  const Case cases[] = {{"start", "(JOB) 4 (1)", true}, {"end", "(JOB) 5 (1)", false}, {"each", nullptr, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.word);
    fs::path page = qvtest::root() / "words.qvp";
    std::ofstream(page) << pages;
    std::string messages;
    const int rc = qvtest::run(quote(QV_QVPRINT) + " --root " + quote(qvtest::root()) + " --driver-folder " +
                                   quote(qvtest::driver_dir()) + " --printer 'QV RXT410 PS' --separator " + c.word +
                                   " " + quote(page) + " -o " + quote(out),
                               &messages);
    if (!c.banner) {
      EXPECT_NE(rc, 0);
      EXPECT_NE(messages.find("only at the start or the end"), std::string::npos) << messages;
      continue;
    }
    ASSERT_EQ(rc, 0) << messages;
    const std::string job = qvtest::read_file(out);
    const size_t banner = job.find(c.banner), first = job.find("%%Page: 1 1");
    ASSERT_NE(banner, std::string::npos);
    EXPECT_EQ(banner < first, c.before);
  }
}

// Covers the driver makes are blank sheets added to the job: the front one before the first page, the back one
// after the last; on N-up sheets the front cover is a sheet of its own.
TEST(PostScriptJob, CoversAddTheirBlankSheets) {
  const std::string pages = "qvprint 1\npage A4\nrect 10 10 20 20\npage A4\nrect 10 10 20 20\n"
                            "page A4\nrect 10 10 20 20\n";
  struct Case {
    const char *name, *options;
    int sheets, blank;  // the sheets rendered, and which of them (from 1) is the cover
  };
  const std::vector<Case> cases = {
      {"front", "--set bFrontCover=1 --set nFrontCoverMode=1", 4, 1},
      {"back", "--set bBackCover=1 --set nBackCoverMode=1", 4, 4},
      {"front, 2-up", "--nup 2 --set bFrontCover=1 --set nFrontCoverMode=1", 3, 1},
  };
  fs::path out = qvtest::root() / "cover.ps";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(print_ps(pages, out, c.options));
    ASSERT_TRUE(render_afresh(out, "pgmraw -r20", "cover-%d.pgm"));
    EXPECT_FALSE(fs::exists(qvtest::root() / ("cover-" + std::to_string(c.sheets + 1) + ".pgm")));
    for (int sheet = 1; sheet <= c.sheets; ++sheet) {
      SCOPED_TRACE("sheet " + std::to_string(sheet));
      Grey g;
      ASSERT_TRUE(read_pgm(qvtest::root() / ("cover-" + std::to_string(sheet) + ".pgm"), g));
      int darkest = 255;
      for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) darkest = std::min(darkest, g.at(x, y));
      EXPECT_EQ(darkest == 255, sheet == c.blank) << darkest;
    }
  }
}

// The separate blocks of ink on a rendered sheet: pixels darker than mid-grey, joined across their edges.
int ink_blocks(const Grey &g) {
  std::vector<char> seen(static_cast<size_t>(g.w) * g.h, 0);
  int blocks = 0;
  for (int y0 = 0; y0 < g.h; ++y0)
    for (int x0 = 0; x0 < g.w; ++x0) {
      if (seen[static_cast<size_t>(y0) * g.w + x0] || g.at(x0, y0) >= 128) continue;
      ++blocks;
      std::vector<std::pair<int, int>> todo = {{x0, y0}};
      seen[static_cast<size_t>(y0) * g.w + x0] = 1;
      while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= g.w || ny >= g.h) continue;
          char &s = seen[static_cast<size_t>(ny) * g.w + nx];
          if (!s && g.at(nx, ny) < 128) s = 1, todo.push_back({nx, ny});
        }
      }
    }
  return blocks;
}

// Covers on N-up sheets, with separator pages before or after the job: five pages, each a black block, give
// their sheets; a blank cover is a sheet of its own before the first or after the last sheet of pages, the
// start separator comes before everything and the end separator after everything, counting the sheets before
// it. Each sheet's content reads: S the start separator, E the end separator, B blank, a digit the pages on it.
TEST(PostScriptPrinter, CoversAndSeparatorsAreSheetsOfTheirOwnAroundTheNupSheets) {
  std::string five = "qvprint 1\n";
  for (int i = 0; i < 5; ++i) five += "page\npen none\nfill #000000\nrect 10 10 95 138\n";
  const std::string front = " --front-cover blank", back = " --back-cover blank", both = front + back;
  struct Case {
    std::string options;
    const char *sheets;
  };
  const std::vector<Case> cases = {
      {"--nup 1" + front, "B11111"},
      {"--nup 1" + back, "11111B"},
      {"--nup 1 --separator start" + both, "SB11111B"},
      {"--nup 1 --separator end" + both, "B11111BE"},
      {"--nup 2" + front, "B221"},
      {"--nup 2 --separator end" + back, "221BE"},
      {"--nup 2 --separator start" + both, "SB221B"},
      {"--nup 2" + both, "B221B"},
      {"--nup 4 --separator end" + front, "B41E"},
      {"--nup 4" + back, "41B"},
      {"--nup 4 --separator start" + both, "SB41B"},
      {"--nup 4 --separator end" + both, "B41BE"},
      {"--nup 9" + front, "B5"},
      {"--nup 9 --separator start" + back, "S5B"},
      {"--nup 9 --separator end" + both, "B5BE"},
      {"--nup 9" + both, "B5B"},
  };
  const fs::path out = qvtest::root() / "covers.ps";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.options);
    ASSERT_TRUE(print_ps(five, out, c.options));
    ASSERT_TRUE(render_afresh(out, "pgmraw -r10", "covers-%d.pgm"));
    // The separators' words, from the text device's page of each sheet.
    const bool separated = c.options.find("--separator") != std::string::npos;
    if (separated) {
      ASSERT_TRUE(render(out, "txtwrite", "covers-%d.txt"));
    }
    const std::string want = c.sheets;
    std::string got;
    for (size_t sheet = 1; fs::exists(qvtest::root() / ("covers-" + std::to_string(sheet) + ".pgm")); ++sheet) {
      const std::string text =
          separated ? qvtest::read_file(qvtest::root() / ("covers-" + std::to_string(sheet) + ".txt")) : "";
      if (text.find("SeparatorPage(Start)") != std::string::npos) {
        got += 'S';
      } else if (text.find("SeparatorPage(End)") != std::string::npos) {
        got += 'E';
        // The sheets before it: the covers and the sheets of pages.
        const size_t at = text.find("Sheet Number:");
        ASSERT_NE(at, std::string::npos) << text;
        const size_t value = text.find_first_not_of(' ', at + 13);
        EXPECT_EQ(text.substr(value, text.find_first_of(" \r\n", value) - value), std::to_string(sheet - 1)) << text;
      } else {
        Grey g;
        ASSERT_TRUE(read_pgm(qvtest::root() / ("covers-" + std::to_string(sheet) + ".pgm"), g));
        const int blocks = ink_blocks(g);
        got += blocks == 0 ? 'B' : static_cast<char>('0' + std::min(blocks, 9));
      }
    }
    EXPECT_EQ(got, want);
  }
  // A cover with pages printed on it is not one the plug-in makes: refused before anything prints.
  for (const char *printed : {"--front-cover 1", "--back-cover 2", "--front-cover 2:1"}) {
    SCOPED_TRACE(printed);
    fs::remove(out);
    fs::path page = qvtest::root() / "covers.qvp";
    std::ofstream(page) << five;
    std::string messages;
    EXPECT_EQ(qvtest::run(quote(QV_QVPRINT) + " --root " + quote(qvtest::root()) + " --driver-folder " +
                              quote(qvtest::driver_dir()) + " --printer 'QV RXT410 PS' --nup 2 " + printed + " " +
                              quote(page) + " -o " + quote(out),
                          &messages),
              1);
    EXPECT_NE(messages.find("makes blank covers only"), std::string::npos) << messages;
    EXPECT_FALSE(fs::exists(out));
  }
}

// A booklet the driver imposes: the pages reduced two to a side of the folded sheet, both sides of each sheet
// printed, in the order that reads on when the sheets are folded together. Page n carries n black squares in a
// row, so each half of a rendered side names its page by its squares (0: a blank half).
TEST(PostScriptPrinter, BookletSidesHoldThePagesInFoldingOrder) {
  auto pages = [](int count) {
    std::string text = "qvprint 1\n";
    for (int n = 1; n <= count; ++n) {
      text += "page\npen none\nfill #000000\n";
      for (int k = 0; k < n; ++k) text += "rect " + std::to_string(20 + 20 * k) + " 20 12 12\n";
    }
    return text;
  };
  using Side = std::pair<int, int>;  // the first half's page, the second's: left and right, or upper and lower
  struct Case {
    const char *name;
    int pages;
    std::string options;
    bool side_by_side;
    std::vector<Side> sides;
  };
  const std::vector<Case> cases = {
      {"5 pages, bound on the left", 5, "--booklet on", true, {{0, 1}, {2, 0}, {0, 3}, {4, 5}}},
      {"8 pages, bound on the left", 8, "--booklet on", true, {{8, 1}, {2, 7}, {6, 3}, {4, 5}}},
      {"8 pages, bound on the right", 8, "--booklet on --set nBookletOrder=2", true, {{1, 8}, {7, 2}, {3, 6}, {5, 4}}},
      {"5 pages, bound at the top", 5, "--booklet on --set nBookletOrder=3", false, {{0, 1}, {2, 0}, {0, 3}, {4, 5}}},
  };
  const fs::path out = qvtest::root() / "booklet.ps";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(print_ps(pages(c.pages), out, c.options));
    const std::string job = qvtest::read_file(out);
    // Both sides of each sheet, turned over on the fold: the sheet's side, or its top.
    EXPECT_NE(job.find(c.side_by_side ? "<< /PageSize [842 595] /Duplex true /Tumble false >> setpagedevice"
                                      : "<< /PageSize [595 842] /Duplex true /Tumble true >> setpagedevice"),
              std::string::npos);
    std::vector<Grey> sides;
    ASSERT_TRUE(render_sheets(out, "pgmraw -r30", "booklet", c.sides.size(), sides));
    for (size_t side = 0; side < c.sides.size(); ++side) {
      SCOPED_TRACE("side " + std::to_string(side + 1));
      const Grey &g = sides[side];
      EXPECT_EQ(g.w > g.h, c.side_by_side);
      // Each half as a picture of its own.
      Side got;
      for (int half = 0; half < 2; ++half) {
        Grey part = g;
        part.img.clear();
        part.pos = 0;
        const int x0 = c.side_by_side ? half * g.w / 2 : 0, y0 = c.side_by_side ? 0 : half * g.h / 2;
        part.w = c.side_by_side ? g.w / 2 : g.w;
        part.h = c.side_by_side ? g.h : g.h / 2;
        for (int y = 0; y < part.h; ++y)
          for (int x = 0; x < part.w; ++x) part.img += static_cast<char>(g.at(x0 + x, y0 + y));
        (half == 0 ? got.first : got.second) = ink_blocks(part);
      }
      EXPECT_EQ(got, c.sides[side]);
    }
  }
}

// Ghostscript's bbox device: each page's box of ink in points, from the bottom-left corner.
struct InkBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
testing::AssertionResult ink_boxes(const fs::path &job, std::vector<InkBox> &boxes) {
  std::string messages;
  const int rc = qvtest::run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox " + quote(job) + " 2>&1", &messages);
  if (rc != 0 || messages.find("Error") != std::string::npos)
    return testing::AssertionFailure() << "gs exit " << rc << ": " << messages;
  boxes.clear();
  for (size_t at = messages.find("%%HiResBoundingBox: "); at != std::string::npos;
       at = messages.find("%%HiResBoundingBox: ", at + 1)) {
    InkBox b;
    if (std::sscanf(messages.c_str() + at + 20, "%lf %lf %lf %lf", &b.x0, &b.y0, &b.x1, &b.y1) == 4) boxes.push_back(b);
  }
  return testing::AssertionSuccess();
}

// The placement the plug-in adds, as Ghostscript sees the ink move: at 600 dpi a pixel is 0.12 points, so a
// 1 mm image shift (24 pixels) moves a page by 2.88 points and a 10 mm binding margin (236 pixels) by 28.32.
TEST(PostScriptJob, PagesMoveByTheirShiftsAndShrinkByTheirZoom) {
  const std::string pages = "qvprint 1\npage A4\nfill #000000\nrect 50 50 100 60\n"
                            "page A4\nfill #000000\nrect 50 50 100 60\n";
  fs::path out = qvtest::root() / "place.ps";
  std::vector<InkBox> plain;
  ASSERT_TRUE(print_ps(pages, out, "--duplex long"));
  ASSERT_TRUE(ink_boxes(out, plain));
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_NEAR(plain[0].x1 - plain[0].x0, 100 * 72 / 25.4, 1.0);
  struct Case {
    const char *name, *options;
    double dx[2], dy[2];  // each page's move, points
    double scale;         // of the ink's width
  };
  const std::vector<Case> cases = {
      {"image shift across: the front's, the back's", "--set bImgShift=1 --set nFrontImgShiftX=10 --set nBackImgShiftX=-20",
       {2.88, -5.64}, {0, 0}, 1},
      // The vertical shift counts upwards.
      {"image shift up", "--set bImgShift=1 --set nFrontImgShiftX=0 --set nBackImgShiftX=0 --set nFrontImgShiftY=10 "
       "--set nBackImgShiftY=-10", {0, 0}, {2.88, -2.88}, 1},
      // Setting the binding edge takes the block's duplex over the public one.
      {"10 mm binding on the left: the back's on its right",
       "--set nDuplex=2 --set bBinding=1 --set nBinding=15 --set nBindingUp=10 --set nBindingDown=10", {28.32, -28.32},
       {0, 0}, 1},
      {"zoom 75", "--set bScaleAuto=0 --set nScale=75", {0, 0}, {0, 0}, 0.75},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<InkBox> boxes;
    ASSERT_TRUE(print_ps(pages, out, std::string("--duplex long ") + c.options));
    ASSERT_TRUE(ink_boxes(out, boxes));
    ASSERT_EQ(boxes.size(), 2u);
    for (int page = 0; page < 2; ++page) {
      SCOPED_TRACE("page " + std::to_string(page + 1));
      EXPECT_NEAR(boxes[page].x1 - boxes[page].x0, c.scale * (plain[page].x1 - plain[page].x0), 0.5);
      if (c.scale != 1) continue;
      EXPECT_NEAR(boxes[page].x0 - plain[page].x0, c.dx[page], 0.3);
      EXPECT_NEAR(boxes[page].y0 - plain[page].y0, c.dy[page], 0.3);
    }
  }
  // A zoomed page is clipped to the printable rectangle: 4762 pixels across at 600 dpi, from its left margin.
  const std::string wide = "qvprint 1\npage A4\nfill #000000\nrect 0 0 210 297\n";
  std::vector<InkBox> boxes;
  ASSERT_TRUE(print_ps(wide, out, "--set bScaleAuto=0 --set nScale=150"));
  ASSERT_TRUE(ink_boxes(out, boxes));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NEAR(boxes[0].x1 - boxes[0].x0, 4762 * 0.12, 1.0);
  // Shrunk to 75 %, drawing far past the page's edges still stops at that rectangle: the clip is the printable
  // rectangle over 0.75 in the page's shrunk units.
  const std::string beyond = "qvprint 1\npage A4\nfill #000000\nrect -200 -200 610 697\n";
  ASSERT_TRUE(print_ps(beyond, out, "--set bScaleAuto=0 --set nScale=75"));
  ASSERT_TRUE(ink_boxes(out, boxes));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NEAR(boxes[0].x1 - boxes[0].x0, 4762 * 0.12, 1.0);
  EXPECT_NEAR(boxes[0].y1 - boxes[0].y0, 6817 * 0.12, 1.0);
}

// A form file of the 2012 kind as an overlay-creation job leaves it: its prolog and setup wrapped so that they
// do nothing when replayed, the setup ending in the lines that put the replay into the replaying job's overlay
// matrix, then its page drawing in device pixels of 600 dpi. Here a black block 50 mm wide and 25 mm high whose top lies `top_mm` down the page.
fs::path write_ps_form(const std::string &name, int top_mm) {
  std::string header(224, '\0');
  std::memcpy(header.data(), "VFO2\x02\x00\xE0\x00", 8);
  std::memcpy(header.data() + 16, name.data(), std::min<size_t>(name.size(), 63));
  const auto px = [](int mm) { return std::to_string(mm * 600 * 10 / 254); };
  // The captured prolog and setup, each wrapped in "false{ ... }if", then the lines that end the setup.
  const std::string body =
      "false{\r\n/NotRunAtReplay 1 def\r\n}if\r\nfalse{\r\n<< /PageSize [595 842] >> setpagedevice\r\n"
      "}if\r\n/ovlsetup where {pop\r\ninitmatrix initclip\r\n/rotate180 where {begin rotate180 end}{false} ifelse {\r\n"
      "currentpagedevice /PageSize get aload pop translate 180 rotate\n} if\r\novlsetup concat\r\n} if\r\n"
      "/ovlimageshift where {begin ovlimageshift end} if\r\n"
      "0 0 0 rg " + px(50) + " " + px(top_mm) + " " + px(50) + " " + px(25) + " rf\n%%sp\n(%%[Page: 1]%%) = flush\n";
  const fs::path path = qvtest::root() / (name + ".vfo");
  std::ofstream(path, std::ios::binary) << header << body;
  return path;
}

// Forms the user registered are laid under or over the pages their rule names; Ghostscript's pages show each
// form's block where the form put it.
TEST(PostScriptJob, OverlayFormsLieOnTheSheetsTheirRuleNames) {
  const fs::path first = write_ps_form("first", 150), second = write_ps_form("second", 220);
  const std::string mark = "page A4\nfill #000000\nrect 10 10 20 20\n";
  const std::string three = "qvprint 1\n" + mark + mark + mark;
  std::string five = "qvprint 1\n";
  for (int i = 0; i < 5; ++i) five += mark;
  // A white page hides a form laid under it.
  const std::string white = "qvprint 1\npage A4\npen #FFFFFF 0.1\nfill #FFFFFF\nrect 0 0 210 297\n";
  struct Case {
    const char *name;
    std::string document, options;
    // Per sheet: 1 the first form's block, 2 the second's, 0 neither.
    std::vector<int> sheets;
    bool hidden = false;  // a form the job carries that the page covers
  };
  const std::string one = quote(first), both = quote(first) + "," + quote(second);
  const std::vector<Case> cases = {
      {"every page", three, "--form " + one + ":all", {1, 1, 1}},
      {"the first page", three, "--form " + one + ":first", {1, 0, 0}},
      {"even pages", three, "--form " + one + ":even", {0, 1, 0}},
      {"odd pages", three, "--form " + one + ":odd", {1, 0, 1}},
      {"a second form after the first page", three, "--form " + both + ":all", {1, 2, 2}},
      {"under a white page", white, "--form " + one + ":all --form-laying behind", {0}, true},
      {"over a white page", white, "--form " + one + ":all --form-laying front", {1}},
      // Five pages two a sheet: the even sheet (2) alone, written when sheet 3 starts.
      {"2-up, even sheets, over", five, "--nup 2 --form " + one + ":even --form-laying front", {0, 1, 0}},
  };
  const fs::path out = qvtest::root() / "form.ps";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::path page = qvtest::root() / "forms.qvp";
    std::ofstream(page) << c.document;
    std::string messages;
    ASSERT_EQ(qvtest::run(quote(QV_QVPRINT) + " --root " + quote(qvtest::root()) + " --driver-folder " +
                              quote(qvtest::driver_dir()) + " --printer 'QV RXT410 PS' " + c.options + " " +
                              quote(page) + " -o " + quote(out),
                          &messages),
              0)
        << messages;
    const std::string job = qvtest::read_file(out);
    const bool shown = std::count(c.sheets.begin(), c.sheets.end(), 0) != static_cast<long>(c.sheets.size());
    EXPECT_EQ(job.find("\n%%Start:SoftOverlayForm") != std::string::npos, shown || c.hidden);
    std::vector<Grey> sheets;
    ASSERT_TRUE(render_sheets(out, "pgmraw -r20", "form", c.sheets.size(), sheets));
    for (size_t sheet = 0; sheet < c.sheets.size(); ++sheet) {
      SCOPED_TRACE("sheet " + std::to_string(sheet + 1));
      const Grey &g = sheets[sheet];
      // The blocks' middles at 20 dpi: 75 mm across, 162.5 and 232.5 mm down.
      const int x = 59, first_y = 128, second_y = 183;
      EXPECT_EQ(Darkness(g, x, first_y) < 64, c.sheets[sheet] == 1) << Darkness(g, x, first_y);
      EXPECT_EQ(Darkness(g, x, second_y) < 64, c.sheets[sheet] == 2) << Darkness(g, x, second_y);
    }
  }
}

// A custom paper on the PostScript printer: the page's own PageSize, so that Ghostscript renders it on a sheet of
// that size (at 254 dpi a pixel a tenth of a millimetre) with the page's mark near its far corner; a size beyond
// the model's limits is refused before any job.
TEST(PostScriptPrinter, ACustomPaperPrintsOnItsSizeWithinTheModelsLimits) {
  const fs::path out = qvtest::root() / "custom.ps";
  struct Case {
    const char *paper;
    int width, length;  // tenths of a millimetre; 0: refused
  };
  const Case cases[] = {{"210x148mm", 2100, 1480}, {"4x6in", 1016, 1524}, {"300x500mm", 3000, 5000},
                        {"310x500mm", 0, 0}, {"100x120mm", 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.paper);
    // A 10 mm block 20 mm in from the page's right and bottom edges.
    const std::string page = "qvprint 1\npage\npen none\nfill #000000\nrect " + std::to_string(c.width / 10 - 30) +
                             " " + std::to_string(c.length / 10 - 30) + " 10 10\n";
    fs::remove(out);
    if (!c.width) {
      fs::path file = qvtest::root() / "custom.qvp";
      std::ofstream(file) << page;
      std::string messages;
      EXPECT_EQ(qvtest::run(quote(QV_QVPRINT) + " --root " + quote(qvtest::root()) + " --driver-folder " +
                                quote(qvtest::driver_dir()) + " --printer 'QV RXT410 PS' --paper " + c.paper + " " +
                                quote(file) + " -o " + quote(out),
                            &messages),
                1);
      EXPECT_NE(messages.find("the printer QV RXT410 PS takes custom sizes from 90 to 304.8 mm across and from 127 "
                              "to 1200 mm long"),
                std::string::npos)
          << messages;
      EXPECT_FALSE(fs::exists(out));
      continue;
    }
    ASSERT_TRUE(print_ps(page, out, std::string("--paper ") + c.paper));
    ASSERT_TRUE(render(out, "pgmraw -r254", "custom.pgm"));
    Grey g;
    ASSERT_TRUE(read_pgm(qvtest::root() / "custom.pgm", g));
    EXPECT_NEAR(g.w, c.width, 1);
    EXPECT_NEAR(g.h, c.length, 1);
    EXPECT_LT(Darkness(g, g.w - 250, g.h - 250), 64);   // the block's middle
    EXPECT_GT(Darkness(g, g.w - 150, g.h - 150), 192);  // beyond it, towards the corner
  }
}

// An overlay form made on the PostScript printer: the job's page goes into the form file behind the form's
// header, nothing goes to the printer; printed with it, a page shows the form's block beside its own.
TEST(PostScriptPrinter, AFormMadeOnThePrinterPrintsUnderItsPages) {
  const fs::path form = qvtest::root() / "letterhead.vfo", out = qvtest::root() / "made.ps";
  // The form: a block 50 mm wide and 25 mm high, 50 mm from the left and 150 mm down.
  ASSERT_TRUE(print_ps("qvprint 1\npage\npen none\nfill #000000\nrect 50 150 50 25\n", out,
                       "--create-form " + quote(form)));
  EXPECT_EQ(qvtest::read_file(out).find("%!PS"), std::string::npos);
  const std::string body = qvtest::read_file(form);
  ASSERT_GT(body.size(), 224u);
  EXPECT_EQ(body.substr(0, 4), "VFO2");
  EXPECT_EQ(body.substr(16, 10), std::string("letterhead"));
  EXPECT_NE(body.find("%%[Page: 1]%%", 224), std::string::npos);
  struct Case {
    const char *name, *options;
    bool form_shown;
  };
  const Case cases[] = {{"with the form", "--form", true}, {"without it", nullptr, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(print_ps("qvprint 1\npage\npen none\nfill #000000\nrect 10 10 20 20\n", out,
                         c.options ? std::string(c.options) + " " + quote(form) + ":all" : std::string()));
    std::vector<Grey> sheets;
    ASSERT_TRUE(render_sheets(out, "pgmraw -r20", "made", 1, sheets));
    const Grey &g = sheets[0];
    // At 20 dpi: the page's block around 20 mm, the form's around 75 mm across and 162.5 mm down.
    EXPECT_LT(Darkness(g, 16, 16), 64);
    EXPECT_EQ(Darkness(g, 59, 128) < 64, c.form_shown) << Darkness(g, 59, 128);
  }
  // A form the driver cannot write (its folder is missing) fails the command and says so, never exit 0; on
  // the PCL XL printer as well.
  const fs::path nowhere = qvtest::root() / "no-such-folder" / "lost.vfo";
  fs::path file = qvtest::root() / "form.qvp";
  std::ofstream(file) << "qvprint 1\npage\nrect 10 10 20 20\n";
  for (const char *printer : {"QV RXT410 PS", "QV RXT410"}) {
    SCOPED_TRACE(printer);
    std::string messages;
    EXPECT_EQ(qvtest::run(quote(QV_QVPRINT) + " --root " + quote(qvtest::root()) + " --driver-folder " +
                              quote(qvtest::driver_dir()) + " --printer " + quote(printer) + " --create-form " +
                              quote(nowhere) + " " + quote(file) + " -o " + quote(out),
                          &messages),
              2);
    EXPECT_NE(messages.find("the driver wrote no overlay form file " + nowhere.string()), std::string::npos)
        << messages;
    EXPECT_FALSE(fs::exists(nowhere));
  }
}

// A printer just made has the model's watermarks in its list: the first a mid-grey CONFIDENTIAL, the second a
// light grey DRAFT, each across the page on the rising diagonal.
TEST(PostScriptPrinter, AFreshPrinterHasTheModelsWatermarks) {
  const std::string page = "qvprint 1\npage\npen none\nfill #000000\nrect 10 10 20 20\n";
  const fs::path out = qvtest::root() / "fresh.ps";
  struct Case {
    const char *name, *options;
    int grey;  // of the watermark's ink; 0: none
  };
  const Case cases[] = {{"the first", "--set bWmk=1 --set wWmkListPos=0", 128},
                        {"the second", "--set bWmk=1 --set wWmkListPos=1", 192},
                        {"none", "--set bWmk=0", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(print_ps(page, out, c.options));
    ASSERT_TRUE(render(out, "pgmraw -r36", "fresh.pgm"));
    Grey g;
    ASSERT_TRUE(read_pgm(qvtest::root() / "fresh.pgm", g));
    // Ink of each watermark grey by quarter: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
    int quarter[2][4] = {};
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x) {
        const int v = g.at(x, y), q = (y >= g.h / 2) * 2 + (x >= g.w / 2);
        if (std::abs(v - 128) < 6) ++quarter[0][q];
        if (std::abs(v - 192) < 6) ++quarter[1][q];
      }
    for (int k = 0; k < 2; ++k) {
      const int grey = k ? 192 : 128, *q = quarter[k], ink = q[0] + q[1] + q[2] + q[3];
      SCOPED_TRACE(grey);
      if (grey != c.grey) {
        EXPECT_LT(ink, 50);  // anti-aliased edges of the other ink at most
        continue;
      }
      EXPECT_GT(ink, 300);
      EXPECT_GT(q[1] + q[2], 4 * (q[0] + q[3]));
    }
  }
}

// The installed driver's dependent file of that name, as a host path; empty when it has none.
fs::path installed_driver_file(const char16_t *printer_name, std::u16string_view wanted) {
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printer_name), &printer, nullptr)) return {};
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  fs::path found;
  if (needed && GetPrinterDriverW(printer, nullptr, 3, info.data(), needed, &needed))
    for (const char16_t *f = reinterpret_cast<DRIVER_INFO_3W *>(info.data())->pDependentFiles; f && *f;
         f += std::char_traits<char16_t>::length(f) + 1) {
      const std::u16string_view file(f);
      if (file.size() >= wanted.size() && file.substr(file.size() - wanted.size()) == wanted)
        if (auto host = qv::host_path(file)) found = *host;
    }
  ClosePrinter(printer);
  return found;
}

// Authentication at print time against the device simulator: the printer names the device by its address and
// asks for the user in the settings library's dialog, whose login the device verifies before the job goes out;
// the job header then names the user. A refused login or a dialog nobody answers prints nothing and says why.
TEST(PostScriptPrinter, APrintTimeLoginIsVerifiedByTheDeviceBeforeTheJobGoesOut) {
  const std::string page = "qvprint 1\npage\nrect 10 10 20 20\n";
  const fs::path out = qvtest::root() / "login.ps";
  ASSERT_TRUE(print_ps(page, out));  // the printer, before its device options
  simdev::Device device;
  ASSERT_TRUE(simdev::StartTrustedDevice(device, R"({"capability": {"auth_type": "Device"},
    "logins": [{"server": 1, "user": "ann", "password": "S3cret"}], "login_refusal": "AuthIllegalPassword"})"));
  // The client beside the printer's settings library trusts the simulator.
  const fs::path settings = installed_driver_file(u"QV RXT410 PS", u"QVPDRA1U.DLL");
  ASSERT_FALSE(settings.empty());
  ASSERT_TRUE(simdev::InstallClient(settings.parent_path(), device.configurationPort(),
                                    qvtest::root() / "certs" / "cert.pem"));
  // Authentication by the device, verified, the user asked for at print time; the device at its address.
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"QV RXT410 PS"), &printer, &access));
  DeviceOptionBlock o{};
  DWORD type = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataW(printer, const_cast<LPWSTR>(u"DevOption"), &type, reinterpret_cast<BYTE *>(&o),
                            sizeof o, &needed), static_cast<DWORD>(ERROR_SUCCESS));
  VmdFile *model = VmdOpenFile(qv::windows_path(installed_driver_file(u"QV RXT410 PS", u"QVPDRA1D.VMD").string()).c_str());
  ASSERT_NE(model, nullptr);
  ModelInfo *info = BuildModelInfo(model, ModelGeneration::k2012);
  DeviceOptionFeature *options = BuildDeviceOptionList(model, info);
  ASSERT_NE(options, nullptr);
  auto choose = [&](const std::string &option, const std::string &value) {
    for (const DeviceOptionFeature *f = options; f->szKey[0]; ++f)
      if (f->szKey == option)
        for (DWORD k = 0; f->pValues[k].head.szKey[0]; ++k)
          if (f->pValues[k].head.szKey == value) {
            o.Option[f->nIndex] = k;
            return true;
          }
    return false;
  };
  // The device's hard disk keeps the user's name and password for the job.
  const bool chosen = choose("DevUserAuthentication", "DevUserAuthentic_Engin") && choose("OpHDD", "EnaOpHDD");
  FreeDeviceOptionList(options);
  FreeModelInfo(info);
  VmdCloseFile(model);
  ASSERT_TRUE(chosen);
  o.nDeviceWord962 = 1;  // verify
  o.nDeviceWord964 = 1;  // ask at print time
  o.AutoAcquisition = 0;
  o.CustomAcquisition = 2;
  std::memset(o.IPAddress, 0, sizeof o.IPAddress);
  std::memcpy(o.IPAddress, u"127.0.0.1", 9 * sizeof(char16_t));
  ASSERT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(u"DevOption"), REG_BINARY, reinterpret_cast<BYTE *>(&o),
                            sizeof o), static_cast<DWORD>(ERROR_SUCCESS));
  ClosePrinter(printer);
  struct Case {
    const char *name, *options;
    bool printed;
    const char *said;  // what the failure names
  };
  const Case cases[] = {
      {"accepted", "--login ann:S3cret", true, nullptr},
      {"refused", "--login ann:Wr0ngPass", false, "the printer's driver said \"Authentication: The password is wrong."},
      {"nobody to answer the dialog", "", false, "asked for a user name and password (--login USER:PASSWORD"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(out);
    const size_t logins_before = device.Log().size();
    fs::path file = qvtest::root() / "login.qvp";
    std::ofstream(file) << page;
    std::string messages;
    const int rc = qvtest::run(quote(QV_QVPRINT) + " --root " + quote(qvtest::root()) + " --driver-folder " +
                                   quote(qvtest::driver_dir()) + " --printer 'QV RXT410 PS' " + c.options + " " +
                                   quote(file) + " -o " + quote(out),
                               &messages);
    const std::string job = fs::exists(out) ? qvtest::read_file(out) : std::string();
    if (c.printed) {
      ASSERT_EQ(rc, 0) << messages;
      EXPECT_NE(job.find("@PJL SET USERAUTH=ON\r\n@PJL SET AUTHUSER=\"ann\"\r\n"), std::string::npos)
          << job.substr(0, 3000);
      EXPECT_EQ(job.find("S3cret"), std::string::npos);  // the password goes out encrypted
      ASSERT_TRUE(render(out, "nullpage", "login-%d"));
    } else {
      EXPECT_EQ(rc, 2) << messages;
      EXPECT_NE(messages.find(c.said), std::string::npos) << messages;
      EXPECT_EQ(job.find("%!PS"), std::string::npos) << job.substr(0, 2000);
    }
    // What was typed went to the device as a login.
    const std::vector<std::string> log = device.Log();
    const std::string typed = std::string(c.options).substr(std::string(c.options).find(':') + 1);
    bool sent = false;
    for (size_t i = logins_before; i < log.size(); ++i)
      sent |= log[i].find("\"user\": \"ann\"") != std::string::npos &&
              log[i].find("\"password\": \"" + typed + "\"") != std::string::npos;
    EXPECT_EQ(sent, *c.options != 0) << device.LogText();
  }
}

}  // namespace
