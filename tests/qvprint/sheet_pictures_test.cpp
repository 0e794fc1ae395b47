// qvsheets pictures both sheets of the demo printer: one PNG a page, each read back by ImageMagick's identify
// as a PNG of the sheet's size with more than a few colours (text, frames and marks, not an empty frame).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "shell_quote.h"
#include "qvtest.h"

namespace {
namespace fs = std::filesystem;

using qvtest::quote;

struct Picture {
  fs::path file;
  std::string tab;
};

std::vector<Picture> pictures_listed(const std::string &output) {
  std::vector<Picture> out;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    size_t tab = line.find('\t');
    if (tab != std::string::npos && line.compare(tab - 4, 4, ".png") == 0)
      out.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return out;
}

TEST(SheetPictures, EachPageOfBothSheetsIsAPngOfTheSheet) {
  fs::path folder = qvtest::root() / "sheets";
  std::string output;
  ASSERT_EQ(qvtest::run(quote(QV_QVSHEETS) + " " + quote(folder) + " --root " + quote(qvtest::root()) +
                            " --driver-folder " + quote(qvtest::driver_dir()),
                        &output),
            0)
      << output;
  std::vector<Picture> pictures = pictures_listed(output);
  std::vector<std::string> tabs;
  for (const Picture &p : pictures) tabs.push_back(p.tab);
  // An administrator on a local printer: My Tab and the seven pages, then the printer sheet's two; the titles are
  // the model's.
  EXPECT_EQ(tabs, (std::vector<std::string>{"My Tab", "Basic", "Layout", "Cover Page", "Finish", "Watermarks/Forms",
                                            "Quality", "Other", "Configure", "Settings"}))
      << output;
  for (const Picture &p : pictures) {
    std::string info;
    ASSERT_EQ(qvtest::run("identify -format '%m %w %h %k' " + quote(p.file), &info), 0) << p.file << ": " << info;
    std::istringstream fields(info);
    std::string format;
    int width = 0, height = 0, colours = 0;
    fields >> format >> width >> height >> colours;
    EXPECT_EQ(format, "PNG") << p.file;
    EXPECT_GT(width, 300) << p.file;
    EXPECT_GT(height, 300) << p.file;
    EXPECT_GT(colours, 8) << p.file << ": " << info;
  }
}

}  // namespace
