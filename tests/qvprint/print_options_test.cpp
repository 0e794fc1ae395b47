// The command line and the public DEVMODE it makes for each page.
#include "print_options.h"

#include <cstring>

#include "driver_devmode.h"
#include "oemdev_access.h"
#include "oemdev_block.h"

#include <gtest/gtest.h>

namespace {
using namespace qvprint;

// Puts the program name in front, as argv[0], and parses with a fixed program folder, so that the
// default paths are the same on any machine. A null env_root stands for an unset variable. The
// array has no null after its last entry, so the parser must stop by the count.
Result<Options> parse(std::vector<const char *> args, const char *env_root = nullptr) {
  args.insert(args.begin(), "qvprint");
  return parse_arguments(static_cast<int>(args.size()), args.data(), "/opt/qv/bin", env_root);
}

TEST(PrintOptions, OptionsFillTheDevmodeAndPagesChooseTheirOwnPaper) {
  auto o = parse({"in.qvp", "-o", "out.prn", "--paper", "Letter", "--copies", "3", "--duplex", "short", "--color",
                  "mono", "--printer", "Office"});
  ASSERT_TRUE(o.ok()) << o.error();
  // The plain page leaves paper and orientation unset and so takes the command line's Letter and
  // the portrait default; the other page must win over both with its own A3 landscape.
  Page plain, own;
  own.paper = DMPAPER_A3;
  own.orientation = Orientation::landscape;
  DEVMODEW a = page_devmode(o.value(), plain), b = page_devmode(o.value(), own);
  EXPECT_EQ(a.dmSize, sizeof(DEVMODEW));
  // Only the public part is made here: no private driver bytes follow the structure.
  EXPECT_EQ(a.dmDriverExtra, 0);
  EXPECT_EQ(a.dmSpecVersion, DM_SPECVERSION);
  // Compared as a whole and not bit by bit, so a flag too many fails as well as a missing one.
  EXPECT_EQ(a.dmFields, DWORD(DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DUPLEX | DM_COLOR));
  EXPECT_EQ(std::u16string(a.dmDeviceName), u"Office");
  EXPECT_EQ(a.dmPaperSize, DMPAPER_LETTER);
  EXPECT_EQ(a.dmOrientation, DMORIENT_PORTRAIT);
  EXPECT_EQ(a.dmCopies, 3);
  // Windows names the binding by its direction: turning on the short edge is DMDUP_HORIZONTAL, on
  // the long edge DMDUP_VERTICAL.
  EXPECT_EQ(a.dmDuplex, DMDUP_HORIZONTAL);
  EXPECT_EQ(a.dmColor, DMCOLOR_MONOCHROME);
  EXPECT_EQ(b.dmPaperSize, DMPAPER_A3);
  EXPECT_EQ(b.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(o->title, u"in.qvp");
}

TEST(PrintOptions, DefaultsComeFromTheBuildFolderOrTheEnvironment) {
  auto o = parse({"in.qvp", "-o", "out.prn"});
  ASSERT_TRUE(o.ok());
  // Paths compare element by element, so the ".." must stay in the result; a normalised
  // /opt/qv/qvprint-root would not be equal.
  EXPECT_EQ(o->root, std::filesystem::path("/opt/qv/bin/../qvprint-root"));
  EXPECT_EQ(o->driver_folder, std::filesystem::path("/opt/qv/bin/../driver-folder"));
  EXPECT_EQ(printer_name(o.value()), u"QV RXT410");
  DEVMODEW dm = page_devmode(o.value(), Page{});
  EXPECT_EQ(dm.dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(dm.dmCopies, 1);
  EXPECT_EQ(dm.dmDuplex, DMDUP_SIMPLEX);
  EXPECT_EQ(dm.dmColor, DMCOLOR_COLOR);

  // The environment's root replaces the default beside the program folder. With a driver given and
  // no printer name, the name comes from the file name without its extension: QVTSTGD1.DLL gives
  // "QVTSTGD1 Printer".
  auto e = parse({"in.qvp", "-o", "out.prn", "--driver", "/x/QVTSTGD1.DLL"}, "/state/qv");
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->root, std::filesystem::path("/state/qv"));
  EXPECT_EQ(printer_name(e.value()), u"QVTSTGD1 Printer");
  auto r = parse({"in.qvp", "-o", "out.prn", "--root", "/mine"}, "/state/qv");
  // The option wins over the environment, which in turn wins over the build folder.
  EXPECT_EQ(r->root, std::filesystem::path("/mine"));
}

TEST(PrintOptions, SettingsAreCheckedAgainstTheirFieldsAndKeptInOrder) {
  auto o = parse({"in.qvp", "-o", "x", "--set", "nColorMode=1", "--set", "WmkInfo.szWmkStr=DRAFT=1", "--set",
                  "nColorMode=0", "--colour", "mono"});
  ASSERT_TRUE(o.ok()) << o.error();
  // nColorMode is given twice and both entries stay, in the order of the command line; they are
  // not merged into one.
  ASSERT_EQ(o->settings.size(), 3u);
  EXPECT_EQ(o->settings[1].key, "WmkInfo.szWmkStr");
  EXPECT_EQ(o->settings[1].value, "DRAFT=1");  // the first '=' splits
  EXPECT_TRUE(o->colour_given);
  // Neither key used above stands for a public DEVMODE field, and nColorMode in particular does
  // not count as DM_COLOR.
  EXPECT_EQ(public_fields_set_by(o->settings), 0u);
  EXPECT_EQ(public_fields_set_by({{"nCopies", "2"}, {"nPaperSize", "11"}}), DWORD(DM_COPIES | DM_PAPERSIZE));
}

TEST(PrintOptions, LayoutOptionsBecomeTheirSettings) {
  auto o = parse({"in.qvp", "-o", "x", "--front-cover", "2:2", "--interleave", "blank", "--separator", "end:1",
                  "--poster", "3", "--blank-check", "50:cancel"});
  ASSERT_TRUE(o.ok()) << o.error();
  std::vector<std::pair<std::string, std::string>> got;
  for (const Setting &s : o->settings) got.emplace_back(s.key, s.value);
  // The order counts, as the vectors are compared whole. A tray number after the colon is stored
  // as 256 plus that number: "2:2" gives 258 and "end:1" gives 257. The interleave option names no
  // tray and gets 32767. One option can make several settings, a switch first and its details
  // after it.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"bFrontCover", "1"}, {"nFrontCoverMode", "3"}, {"nFrontCoverTray", "258"},
                     {"bOHP", "1"}, {"nOHPMode", "1"}, {"nOHPTray", "32767"},
                     {"CoverPrinter.bSeparator", "1"}, {"CoverPrinter.nSeparatorMode", "3"},
                     {"CoverPrinter.nSeparatorTray", "257"}, {"bNup", "1"}, {"nNup", "8"},
                     {"bChkBlankRatio", "1"}, {"nChkBlankRatio", "50"}}));
  // The "cancel" of "50:cancel" makes no setting of its own; it shows only in this flag.
  EXPECT_FALSE(o->print_blank_pages);
}

TEST(PrintOptions, ASettingFitsItsFieldOrIsRefusedUntouched) {
  struct Case {
    const char *key, *value;
    bool ok;
    long long stored;  // integers: what the field reads back; texts: its length
  } cases[] = {
      {"nColorMode", "255", true, 255},          // uint8
      {"nColorMode", "-1", false, 0},
      {"nPaperSize", "-32768", true, -32768},    // int16
      {"nPaperSize", "32768", false, 0},
      {"nCopies", "65535", true, 65535},         // uint16
      {"nCopies", "1.5", false, 0},
      {"nCopies", "", false, 0},
      {"nCopies", "0x10", false, 0},
      {"bPPTRmvWhiteBkg", "-2147483648", true, -2147483648LL},  // int32
      {"bPPTRmvWhiteBkg", "2147483648", false, 0},
      {"WmkInfo.szWmkTitle", "0123456789012345678901234567890", true, 31},  // 32 UTF-16 units with the NUL
      {"WmkInfo.szWmkTitle", "01234567890123456789012345678901", false, 0},
      {"szVQSectionName", "Sales", true, 5},      // 9 bytes with the NUL
      {"szVQSectionName", "Sales-Dept", false, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    // Each case starts from a fresh template, so a value stored by one case cannot hide a fault in
    // the next.
    OEMDEV block = GetOEMDevTemplate();
    const OEMDEV before = block;
    auto r = apply_setting(block, c.key, c.value);
    ASSERT_EQ(r.ok(), c.ok) << (r.ok() ? "" : r.error());
    if (!c.ok) {
      // The whole block is compared, so a refused value may not leave a cut-off number or text in
      // its field, nor change a neighbour.
      EXPECT_EQ(std::memcmp(&block, &before, sizeof block), 0);
      EXPECT_NE(r.error().find(c.key), std::string::npos) << r.error();
      continue;
    }
    auto key = ParseOEMDevKey(c.key);
    ASSERT_TRUE(key);
    // The getters are tried by kind: integer, then wide text, and what is left must be an ANSI
    // text. Integers come back with their sign, so 65535 in the unsigned nCopies must not read as
    // -1, while nPaperSize must keep -32768.
    if (auto v = GetOEMDevInt(block, *key)) {
      EXPECT_EQ(*v, c.stored);
    } else if (auto w = GetOEMDevWide(block, *key)) {
      EXPECT_EQ(static_cast<long long>(w->size()), c.stored);
    } else {
      EXPECT_EQ(static_cast<long long>(GetOEMDevAnsi(block, *key)->size()), c.stored);
    }
  }
}

TEST(PrintOptions, BadCommandLinesSayWhatIsWrong) {
  struct Case {
    std::vector<const char *> args;
    const char *error;
  };
  // The cases cover missing and conflicting options, values outside a range or list, and settings
  // keys that do not exist or whose index is too high, such as PTInfoEach[10].
  const Case cases[] = {
      {{"-o", "out.prn"}, "no input file"},
      {{"in.qvp"}, "no output file (-o OUTPUT)"},
      {{"in.qvp", "-o"}, "-o needs a value"},
      {{"in.qvp", "-o", "x", "--port"}, "-o and --port both say where the job goes"},
      {{"in.qvp", "more.qvp", "-o", "x"}, "more than one input file: more.qvp"},
      {{"in.qvp", "-o", "x", "--fast"}, "unknown option --fast"},
      {{"in.qvp", "-o", "x", "--copies", "0"}, "--copies must be a number from 1 to 999, not 0"},
      {{"in.qvp", "-o", "x", "--copies", "2x"}, "--copies must be a number from 1 to 999, not 2x"},
      {{"in.qvp", "-o", "x", "--duplex", "both"}, "--duplex must be one of none, long, short, not both"},
      {{"in.qvp", "-o", "x", "--colour", "red"}, "--colour must be one of colour, color, mono, not red"},
      {{"in.qvp", "-o", "x", "--paper", "A9"}, "unknown paper A9"},
      {{"in.qvp", "-o", "x", "--printer", ""}, "the printer name must have 1 to 200 characters"},
      {{"in.qvp", "-o", "x", "--set", "nColorMode"}, "--set needs KEY=VALUE, not nColorMode"},
      {{"in.qvp", "-o", "x", "--set", "=1"}, "--set needs KEY=VALUE, not =1"},
      {{"in.qvp", "-o", "x", "--set", "nColourMode=1"}, "--set: unknown settings key nColourMode"},
      // a field the settings documents do not carry is no key either
      {{"in.qvp", "-o", "x", "--set", "szUserName=x"}, "--set: unknown settings key szUserName"},
      {{"in.qvp", "-o", "x", "--set", "PTInfoEach[10].nValue=1"}, "--set: unknown settings key PTInfoEach[10]"},
      {{"in.qvp", "-o", "x", "--set", "nColorMode=256"}, "--set nColorMode: the value must be a whole number from 0 to 255"},
      {{"in.qvp", "-o", "x", "--poster", "5"}, "--poster must be one of off, 2, 3, 4, not 5"},
      {{"in.qvp", "-o", "x", "--front-cover", "3"}, "--front-cover must be one of off, blank, 1, 2, not 3"},
      {{"in.qvp", "-o", "x", "--back-cover", "1:9"}, "--back-cover must be one of same, auto, 1, 2, 3, 4, bypass"},
      {{"in.qvp", "-o", "x", "--separator", "middle"}, "--separator must be one of off, start, each, end"},
      {{"in.qvp", "-o", "x", "--blank-check", "60"}, "--blank-check must be one of off, 50, 75, not 60"},
      {{"in.qvp", "-o", "x", "--blank-check", "75:ask"}, "--blank-check must be one of print, cancel, not ask"},
  };
  for (const Case &c : cases) {
    auto o = parse(c.args);
    ASSERT_FALSE(o.ok()) << c.error;
    // rfind with position 0 looks at the start alone, so this is a prefix test: the message must
    // begin with the expected text but may go on, and several cases give only its first part.
    EXPECT_EQ(o.error().rfind(c.error, 0), 0u) << o.error();
  }
}

}  // namespace
