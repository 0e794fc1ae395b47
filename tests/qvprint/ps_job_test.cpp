// The 2012 printer end to end: qvprint through the platform's PostScript driver gives a DSC job that
// Ghostscript renders without error, with the shapes where the page file put them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "qv/text.h"
#include "qvtest.h"
#include "watermark_store.h"

namespace {
namespace fs = std::filesystem;

std::string quote(const fs::path &p) { return "'" + p.string() + "'"; }

std::string read(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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
  std::string job = read(out);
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
  g.img = read(pgm);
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
  std::string job = read(out);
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
  std::string img = read(pgm);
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
    for (const fs::path &old : fs::directory_iterator(qvtest::root()))
      if (old.filename().string().rfind("nup-", 0) == 0) fs::remove(old);
    ASSERT_TRUE(render(out, "pgmraw -r72", "nup-%d.pgm"));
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

// The lines that drive the sheets, page by page, for 9 pages 4-up: a page inside a sheet ends the previous
// page's cell, a sheet start shows the finished sheet and starts the next one, and the trailer closes the last.
TEST(PostScriptJob, NupLinesEndCellsAndSheetsAtTheirPages) {
  std::string text = "qvprint 1\n";
  for (int i = 0; i < 9; ++i) text += "page\npen none\nfill #000000\nrect 10 10 20 20\n";
  fs::path out = qvtest::root() / "nup9.ps";
  ASSERT_TRUE(print_ps(text, out, "--nup 4"));
  const std::string job = read(out);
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
    for (const fs::path &old : fs::directory_iterator(qvtest::root()))
      if (old.filename().string().rfind("sep-", 0) == 0) fs::remove(old);
    ASSERT_TRUE(render(out, "pgmraw -r10", "sep-%d.pgm"));
    EXPECT_TRUE(fs::exists(qvtest::root() / ("sep-" + std::to_string(c.sheets) + ".pgm")));
    EXPECT_FALSE(fs::exists(qvtest::root() / ("sep-" + std::to_string(c.sheets + 1) + ".pgm")));
    // The text device writes one file a page of the job (copies aside): the separator is the first or the last.
    ASSERT_TRUE(render(out, "txtwrite", "sep-%d.txt"));
    const std::string banner = read(qvtest::root() / (c.after ? "sep-4.txt" : "sep-1.txt"));
    EXPECT_NE(banner.find(c.after ? "SeparatorPage(End)" : "SeparatorPage(Start)"), std::string::npos) << banner;
    EXPECT_NE(banner.find(user_name), std::string::npos) << banner;
    EXPECT_NE(banner.find("PC17) x"), std::string::npos) << banner;
    EXPECT_NE(banner.find("4\\2"), std::string::npos) << banner;
    const size_t sheets = banner.find("Sheet Number:");
    if (c.printed) {
      ASSERT_NE(sheets, std::string::npos) << banner;
      const size_t value = banner.find_first_not_of(' ', sheets + 13);
      EXPECT_EQ(banner.substr(value, banner.find_first_of(" \r\n", value) - value), c.printed) << banner;
    } else {
      EXPECT_EQ(sheets, std::string::npos) << banner;
    }
    EXPECT_TRUE(read(qvtest::root() / "sep-2.txt").find("SeparatorPage") ==
                std::string::npos);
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
    for (const fs::path &old : fs::directory_iterator(qvtest::root()))
      if (old.filename().string().rfind("cover-", 0) == 0) fs::remove(old);
    ASSERT_TRUE(render(out, "pgmraw -r20", "cover-%d.pgm"));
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

}  // namespace
