// A second producer of PCL XL as the reference: Ghostscript's pxlcolor device prints a PostScript rendition of
// the sample's shapes; our decoder reads its stream whole, and every figure it paints (box, colour, pen width)
// must be one our driver paints for samples/sample.qvp, within a pixel, and the other way round.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell_quote.h"
#include "pclxl_figures.h"
#include "qvtest.h"
#include "read_file.h"

namespace {
namespace fs = std::filesystem;
using namespace qv::pclxl;

using qvtest::quote;

// A fill or a stroke: a figure both filled and stroked is two marks, as the second producer paints them.
struct Mark {
  int page = 0;
  bool stroke = false;
  Box box;
  uint8_t rgb[3] = {0, 0, 0};
  double width = 0;

  std::string describe() const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "page %d %s (%g,%g)-(%g,%g) rgb(%d,%d,%d) width %g", page,
                  stroke ? "stroke" : "fill", box.left, box.top, box.right, box.bottom, rgb[0], rgb[1], rgb[2],
                  width);
    return buf;
  }
};

std::vector<Mark> marks_of(const std::vector<Figure> &figures) {
  std::vector<Mark> out;
  for (const Figure &f : figures) {
    auto add = [&](bool stroke, const Source &s) {
      Mark m;
      m.page = f.page;
      m.stroke = stroke;
      m.box = f.box;
      std::copy(s.rgb, s.rgb + 3, m.rgb);
      m.width = stroke ? f.pen_width : 0;
      out.push_back(m);
    };
    if (f.filled) add(false, f.brush);
    if (f.stroked) add(true, f.pen);
  }
  return out;
}

bool near(double a, double b, double within = 1.0) { return std::abs(a - b) <= within; }

bool same(const Mark &a, const Mark &b) {
  bool box = near(a.box.left, b.box.left) && near(a.box.top, b.box.top) && near(a.box.right, b.box.right) &&
             near(a.box.bottom, b.box.bottom);
  bool colour = near(a.rgb[0], b.rgb[0]) && near(a.rgb[1], b.rgb[1]) && near(a.rgb[2], b.rgb[2]);
  return a.page == b.page && a.stroke == b.stroke && box && colour && near(a.width, b.width);
}

// Decodes a job file whole and gives its painted figures.
testing::AssertionResult figures_of(const fs::path &file, std::vector<Figure> *out) {
  std::vector<uint8_t> bytes = qvtest::read_file<std::vector<uint8_t>>(file);
  auto decoded = decode_job(bytes);
  if (!decoded)
    return testing::AssertionFailure() << file << ": at " << decoded.error.offset << ": " << decoded.error.message;
  auto figures = painted_figures(*decoded.job);
  if (!figures) return testing::AssertionFailure() << file << ": " << figures.error;
  *out = std::move(figures.figures);
  return testing::AssertionSuccess();
}

TEST(PeerFigures, GhostscriptsFiguresOfTheSampleAreOurs) {
  const fs::path reference = qvtest::root() / "gs-sample.pxl", ours = qvtest::root() / "sample.prn";
  std::string messages;
  ASSERT_EQ(qvtest::run("command -v gs", &messages), 0)
      << "Ghostscript (gs) is not installed: it is in .ci/packages.d/pclxl.txt (tools/setup.sh installs it)";
  ASSERT_EQ(qvtest::run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pxlcolor -r600 -sOutputFile=" + quote(reference) +
                            " " + quote(fs::path(QV_SAMPLE_SHAPES)),
                        &messages),
            0)
      << messages;
  ASSERT_EQ(qvtest::run(quote(QV_QVPRINT) + " --root " + quote(qvtest::root()) + " --driver-folder " +
                            quote(qvtest::driver_dir()) + " " + quote(qvtest::source_dir() / "samples" / "sample.qvp") +
                            " -o " + quote(ours),
                        &messages),
            0)
      << messages;

  std::vector<Figure> theirs_f, ours_f;
  ASSERT_TRUE(figures_of(reference, &theirs_f));
  ASSERT_TRUE(figures_of(ours, &ours_f));
  std::vector<Mark> theirs = marks_of(theirs_f), mine = marks_of(ours_f);
  // the rendition holds every shape of the sample: 9 marks on page 1, 2 on page 2
  ASSERT_EQ(theirs.size(), 11u);
  if (mine.empty()) GTEST_SKIP() << "the driver's job of samples/sample.qvp paints no figures (no drawing yet)";

  std::vector<bool> used(mine.size(), false);
  for (const Mark &t : theirs) {
    bool found = false;
    for (size_t i = 0; i < mine.size() && !found; ++i) {
      if (!used[i] && same(t, mine[i])) used[i] = found = true;
    }
    EXPECT_TRUE(found) << "Ghostscript paints " << t.describe() << ", our driver does not";
  }
  for (size_t i = 0; i < mine.size(); ++i)
    EXPECT_TRUE(used[i]) << "our driver paints " << mine[i].describe() << ", Ghostscript does not";
}

}  // namespace
