// The page-file reader: what each command makes, and the errors (with their line numbers) for bad files.
#include "page_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "qvtest.h"
#include "windows.h"

namespace {
using namespace qvprint;

// Parses text that must be valid, with the samples folder as the base for image names. An error is
// recorded with EXPECT, which does not stop the test, and an empty Document comes back, so a test
// that indexes pages relies on the parse having worked.
Document parse(const std::string &text) {
  auto doc = parse_page_file(text, qvtest::source_dir() / "samples");
  EXPECT_TRUE(doc.ok()) << doc.error();
  return doc ? doc.value() : Document{};
}

TEST(PageFile, TheSampleHasEveryElementOnTwoPages) {
  auto doc = read_page_file(qvtest::source_dir() / "samples" / "sample.qvp");
  ASSERT_TRUE(doc.ok()) << doc.error();
  // ASSERT and not EXPECT, because the lines below index pages 0 and 1.
  ASSERT_EQ(doc->pages.size(), 2u);
  EXPECT_EQ(doc->pages[0].paper, std::optional<short>(DMPAPER_A4));
  EXPECT_EQ(doc->pages[1].paper, std::optional<short>(DMPAPER_LETTER));
  EXPECT_EQ(doc->pages[1].orientation, std::optional<Orientation>(Orientation::landscape));
  // One flag for each alternative of the shape variant, set through its index, so the order and
  // number of elements do not matter. The six must follow the variant: a seventh alternative would
  // have index 6, outside the vector.
  std::vector<bool> seen(6);
  for (const Element &e : doc->pages[0].elements) seen[e.shape.index()] = true;
  EXPECT_EQ(seen, std::vector<bool>(6, true));
}

TEST(PageFile, CommandsCarryTheStyleInForce) {
  Document doc = parse(
      "qvprint 1\n"
      "page\n"
      "font \"Times New Roman\" 9.5 bold angle -22.5 italic charset 128\n"
      "pen #102030 0.7\n"
      "fill #A0B0C0\n"
      "textcolour none\n"
      "  # an indented comment\n"
      "text 1.5 -2 \"say \\\"hi\\\" \\\\ Grüße\"\n"
      "pen none\n"
      "rect 1 2 3 4\n");
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_FALSE(doc.pages[0].paper);
  // Only text and rect make elements; the style commands and the indented comment add none. Each
  // element keeps the style as it stood at its own line, so the later "pen none" must not reach
  // back to the text.
  ASSERT_EQ(doc.pages[0].elements.size(), 2u);
  const Element &text = doc.pages[0].elements[0];
  const auto &t = std::get<Text>(text.shape);
  // After the C++ escapes the file holds \" and \\, which the reader turns into a plain quote and
  // a single backslash. The result is compared as UTF-16.
  EXPECT_EQ(t.text, u"say \"hi\" \\ Grüße");
  EXPECT_DOUBLE_EQ(t.at.x, 1.5);
  EXPECT_DOUBLE_EQ(t.at.y, -2);
  EXPECT_EQ(text.style.font.face, u"Times New Roman");
  EXPECT_DOUBLE_EQ(text.style.font.size_pt, 9.5);
  // The angle and its number stand between bold and italic, so the styles after the size must be
  // read one by one and not as a fixed sequence.
  EXPECT_TRUE(text.style.font.bold && text.style.font.italic);
  EXPECT_DOUBLE_EQ(text.style.font.angle_deg, -22.5);
  EXPECT_EQ(text.style.font.char_set, 128);
  EXPECT_EQ(text.style.pen.colour, Colour(0x302010));  // COLORREF order: 0x00BBGGRR
  EXPECT_DOUBLE_EQ(text.style.pen.width_mm, 0.7);
  // Worked through for #A0B0C0: red A0 goes to the low byte and blue C0 to the high one, giving
  // 0xC0B0A0.
  EXPECT_EQ(text.style.fill, Colour(0xC0B0A0));
  // "none" leaves the optional empty; a colour of 0 would be black.
  EXPECT_FALSE(text.style.text_colour);
  const Element &rect = doc.pages[0].elements[1];
  EXPECT_FALSE(rect.style.pen.colour);
  // The fill set before the text is still in force here, as "pen none" changes the pen alone.
  EXPECT_EQ(rect.style.fill, Colour(0xC0B0A0));
}

TEST(PageFile, ImagesAreReadWithTheFile) {
  Document doc = parse("qvprint 1\npage\nimage 10 20 30 40 \"logo.png\"\n");
  const auto &p = std::get<Picture>(doc.pages[0].elements.at(0).shape);
  // 32 x 24 are the pixels of logo.png itself, while the 30 and 40 in the command are its size on
  // the page.
  EXPECT_EQ(p.image.width, 32);
  EXPECT_EQ(p.image.height, 24);
  EXPECT_DOUBLE_EQ(p.place.height, 40);
}

TEST(PageFile, BadFilesNameTheLineAndTheFault) {
  struct Case {
    const char *text;
    const char *error;
  };
  const Case cases[] = {
      {"", "the file is empty: it must begin with the line \"qvprint 1\""},
      {"qvprint 2\n", "line 1: the file must begin with the line \"qvprint 1\""},
      {"qvprint 1\n", "the file has no page"},
      {"qvprint 1\nrect 1 2 3 4\n", "line 2: drawing before the first page"},
      {"qvprint 1\n\n# c\npage A6\n", "line 4: unknown paper or orientation A6"},
      {"qvprint 1\npage\ncircle 1 2 3\n", "line 3: unknown command circle"},
      {"qvprint 1\npage\ntext 1 2 \"open\n", "line 3: text without its closing quote"},
      {"qvprint 1\npage\ntext 1 2 plain\n", "line 3: missing text in double quotes"},
      {"qvprint 1\npage\nrect 1 2 x 4\n", "line 3: width is not a number: x"},
      {"qvprint 1\npage\nrect 1 2 3 4 5\n", "line 3: unexpected 5"},
      {"qvprint 1\npage\nrect 1 2 3\n", "line 3: missing height"},
      {"qvprint 1\npage\nline 1 2 3e9 4\n", "line 3: x 3e9 is outside -5000 to 5000"},
      {"qvprint 1\npage\nline 1 2 nan 4\n", "line 3: x is not a number: nan"},
      {"qvprint 1\npage\nline 1 2\n", "line 3: line needs 2 points or more"},
      {"qvprint 1\npage\npolygon 1 2 3 4 5\n", "line 3: coordinates come in x y pairs"},
      {"qvprint 1\npage\nbezier 0 0 1 1 2 2 3 3 4 4\n",
       "line 3: bezier needs 4 points and then 3 for each further segment"},
      {"qvprint 1\npage\npen #12345 1\n", "line 3: colour #12345 is not #RRGGBB or none"},
      {"qvprint 1\npage\npen red 1\n", "line 3: colour red is not #RRGGBB or none"},
      {"qvprint 1\npage\npen #000000 51\n", "line 3: pen width 51 is outside 0 to 50"},
      {"qvprint 1\npage\nfont \"\" 10\n", "line 3: font name must have 1 to 31 characters"},
      {"qvprint 1\npage\nfont \"Arial\" 0\n", "line 3: font size 0 is outside 1 to 1000"},
      {"qvprint 1\npage\nfont \"Arial\" 10 wide\n", "line 3: unknown font style wide"},
      {"qvprint 1\npage\nfont \"Arial\" 10 angle 400\n", "line 3: text angle 400 is outside -360 to 360"},
      {"qvprint 1\npage\n\"text\" 1 2\n", "line 3: a line must begin with a command"},
      {"qvprint 1\npage\nimage 1 2 3 4 \"missing.png\"\n", "cannot be opened"},
      {"qvprint 1\npage\nimage 1 2 3 4 \"sample.qvp\"\n", "is not a PNG file"},
  };
  for (const Case &c : cases) {
    auto doc = parse_page_file(c.text, qvtest::source_dir() / "samples");
    ASSERT_FALSE(doc.ok()) << c.text;
    // A substring is enough, so the two image cases at the end of the table need not spell out the
    // path that depends on the source folder.
    EXPECT_NE(doc.error().find(c.error), std::string::npos) << c.text << "\n  got: " << doc.error();
  }
}

TEST(PageFile, TooManyPointsAreRefused) {
  std::string text = "qvprint 1\npage\npolygon";
  // Each round adds one x y pair, so this makes 10001 points from 20002 numbers, one point over
  // the limit.
  for (int i = 0; i < 10001; ++i) text += " 1 2";
  auto doc = parse_page_file(text, ".");
  ASSERT_FALSE(doc.ok());
  EXPECT_EQ(doc.error(), "line 3: polygon with more than 10000 points");
}

TEST(PageFile, AMissingFileIsNamed) {
  auto doc = read_page_file(qvtest::root() / "none.qvp");
  ASSERT_FALSE(doc.ok());
  EXPECT_NE(doc.error().find("none.qvp: cannot be read"), std::string::npos);
}

}  // namespace
