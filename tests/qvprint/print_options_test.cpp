// The command line and the public DEVMODE it makes for each page.
#include "print_options.h"

#include <gtest/gtest.h>

namespace {
using namespace qvprint;

Result<Options> parse(std::vector<const char *> args, const char *env_root = nullptr) {
  args.insert(args.begin(), "qvprint");
  return parse_arguments(static_cast<int>(args.size()), args.data(), "/opt/qv/bin", env_root);
}

TEST(PrintOptions, OptionsFillTheDevmodeAndPagesChooseTheirOwnPaper) {
  auto o = parse({"in.qvp", "-o", "out.prn", "--paper", "Letter", "--copies", "3", "--duplex", "short", "--color",
                  "mono", "--printer", "Office"});
  ASSERT_TRUE(o.ok()) << o.error();
  Page plain, own;
  own.paper = DMPAPER_A3;
  own.orientation = Orientation::landscape;
  DEVMODEW a = page_devmode(o.value(), plain), b = page_devmode(o.value(), own);
  EXPECT_EQ(a.dmSize, sizeof(DEVMODEW));
  EXPECT_EQ(a.dmDriverExtra, 0);
  EXPECT_EQ(a.dmSpecVersion, DM_SPECVERSION);
  EXPECT_EQ(a.dmFields, DWORD(DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DUPLEX | DM_COLOR));
  EXPECT_EQ(std::u16string(a.dmDeviceName), u"Office");
  EXPECT_EQ(a.dmPaperSize, DMPAPER_LETTER);
  EXPECT_EQ(a.dmOrientation, DMORIENT_PORTRAIT);
  EXPECT_EQ(a.dmCopies, 3);
  EXPECT_EQ(a.dmDuplex, DMDUP_HORIZONTAL);
  EXPECT_EQ(a.dmColor, DMCOLOR_MONOCHROME);
  EXPECT_EQ(b.dmPaperSize, DMPAPER_A3);
  EXPECT_EQ(b.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(o->title, u"in.qvp");
}

TEST(PrintOptions, DefaultsComeFromTheBuildFolderOrTheEnvironment) {
  auto o = parse({"in.qvp", "-o", "out.prn"});
  ASSERT_TRUE(o.ok());
  EXPECT_EQ(o->root, std::filesystem::path("/opt/qv/bin/../qvprint-root"));
  EXPECT_EQ(o->driver_folder, std::filesystem::path("/opt/qv/bin/../driver-folder"));
  EXPECT_EQ(printer_name(o.value()), u"QV RXT410");
  DEVMODEW dm = page_devmode(o.value(), Page{});
  EXPECT_EQ(dm.dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(dm.dmCopies, 1);
  EXPECT_EQ(dm.dmDuplex, DMDUP_SIMPLEX);
  EXPECT_EQ(dm.dmColor, DMCOLOR_COLOR);

  auto e = parse({"in.qvp", "-o", "out.prn", "--driver", "/x/QVTSTGD1.DLL"}, "/state/qv");
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->root, std::filesystem::path("/state/qv"));
  EXPECT_EQ(printer_name(e.value()), u"QVTSTGD1 Printer");
  auto r = parse({"in.qvp", "-o", "out.prn", "--root", "/mine"}, "/state/qv");
  EXPECT_EQ(r->root, std::filesystem::path("/mine"));
}

TEST(PrintOptions, BadCommandLinesSayWhatIsWrong) {
  struct Case {
    std::vector<const char *> args;
    const char *error;
  };
  const Case cases[] = {
      {{"-o", "out.prn"}, "no input file"},
      {{"in.qvp"}, "no output file (-o OUTPUT)"},
      {{"in.qvp", "-o"}, "-o needs a value"},
      {{"in.qvp", "more.qvp", "-o", "x"}, "more than one input file: more.qvp"},
      {{"in.qvp", "-o", "x", "--fast"}, "unknown option --fast"},
      {{"in.qvp", "-o", "x", "--copies", "0"}, "--copies must be a number from 1 to 999, not 0"},
      {{"in.qvp", "-o", "x", "--copies", "2x"}, "--copies must be a number from 1 to 999, not 2x"},
      {{"in.qvp", "-o", "x", "--duplex", "both"}, "--duplex must be one of none, long, short, not both"},
      {{"in.qvp", "-o", "x", "--colour", "red"}, "--colour must be one of colour, color, mono, not red"},
      {{"in.qvp", "-o", "x", "--paper", "A9"}, "unknown paper A9"},
      {{"in.qvp", "-o", "x", "--printer", ""}, "the printer name must have 1 to 200 characters"},
  };
  for (const Case &c : cases) {
    auto o = parse(c.args);
    ASSERT_FALSE(o.ok()) << c.error;
    EXPECT_EQ(o.error().rfind(c.error, 0), 0u) << o.error();
  }
}

}  // namespace
