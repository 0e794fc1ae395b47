// The device commands BEGINSETUP writes: which record each "BeginPage" group picks for the job's settings, the
// "Macro" indirection, and the placeholders with their refusals (download names that would leave their
// PostScript string or the storage folder).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "demo_tables.h"
#include "ps_plugin.h"
#include "qv/paths.h"
#include "qvtest.h"

namespace {

using namespace qv::ps;
using qv::render::ModelCommandGroup;
using qv::render::PjlCommandGroup;

// Stored texts are quoted as in the command file.
std::string Quoted(const std::string &text) { return "\"" + text + "\""; }

// The fixture keeps its own copies of the tables, the model and the settings block, because the
// demo tables are loaded once for the suite and a test that changed them would change them for the
// tests after it.
class DeviceCommands : public DemoModelTables {
 protected:
  // The case table calls this again before each case, so it has to rebuild tables, model and block
  // from the loaded defaults. In pub_ it resets only dmSize and dmCopies; a case that depends on
  // another field, such as dmCollate, sets it itself.
  void SetUp() override {
    // The collation list of the fixture: its codes are what BP_Collate looks up.
    static CollateItem collate[3] = {};
    // The list entry's szKey is the record name expected of the collate group, so value 1 leads to
    // "Collate1". The array is static because the model keeps a plain pointer to it.
    collate[0].head.nValue = 0, collate[1].head.nValue = 1;
    std::strcpy(collate[0].head.szKey, "Collate0"), std::strcpy(collate[1].head.szKey, "Collate1");
    tables_ = Tables();  // the demo model's lists; the command groups are the test's own
    tables_.commands = {};
    model_ = *Tables().model;
    model_.pCollate = collate;
    // The copied tables still point at the shared model here. Without this line a case's change to
    // model_ would never reach the command writer.
    tables_.model = &model_;
    block_ = Tables().defaults;
    pub_.dmSize = sizeof pub_;
    pub_.dmCopies = 1;
  }
  // One group whose records are named by `names`, each writing "<group>:<name>".
  void Group(const std::string &group, const std::vector<std::string> &names) {
    // The text repeats group and record name, so the output alone shows which record was picked:
    // "StapleOFF" in BP_Staple is stored as "BP_Staple:StapleOFF" in quotes.
    ModelCommandGroup g{group, {}};
    for (const std::string &n : names) g.records.push_back({n, Quoted(group + ":" + n)});
    tables_.commands.begin_page.push_back(g);
  }
  // Joins the texts in the order they are returned, with nothing between them, so line ends in an
  // expected string come from the writer itself. nup is the layout code and not a page count: the
  // cases use 1 for 2-up and 2 for 4-up.
  std::string Written(int32_t nup = 0) {
    std::string all;
    for (const std::string &t : FeatureCommandTexts(tables_, block_, &pub_, nup)) all += t;
    return all;
  }

  ModelTables tables_;
  ModelInfo model_{};
  OEMDEV block_{};
  DEVMODEW pub_{};
};

// Each case offers one group and compares the whole output, so an extra text fails as surely as a
// wrong one.
TEST_F(DeviceCommands, EachGroupWritesTheRecordOfTheJobsSetting) {
  struct Case {
    const char *what, *group;
    // Receives the block, the model and the public DEVMODE of the fixture, since a choice can hang
    // on more than one: the booklet case needs nDuplex 3 in the block and BookletPrint 1 in the
    // model.
    std::function<void(OEMDEV &, ModelInfo &, DEVMODEW &)> set;
    int32_t nup;
    const char *record;  // "" writes nothing
  };
  // Several cases come in pairs that differ in one value. Portrait with nup 1 gives the Land
  // record and with nup 2 the Port record; profile value 300 is above 255 and picks the download
  // record, while 1 picks Img_sRGB. A brightness of 7 is no step of the scale and falls back to
  // Brightness_PM0, while -10 has its own record.
  const Case cases[] = {
      {"brightness off the scale", "BP_Brightness", [](OEMDEV &b, ModelInfo &, DEVMODEW &) { b.nMonoBrightness = 7; },
       0, "Brightness_PM0"},
      {"brightness -10", "BP_Brightness", [](OEMDEV &b, ModelInfo &, DEVMODEW &) { b.nMonoBrightness = -10; }, 0,
       "Brightness_M10"},
      {"2-up portrait turns", "BP_PclOrientation", [](OEMDEV &b, ModelInfo &, DEVMODEW &) { b.nOrientation = 1; }, 1,
       "PclOrientationLand"},
      {"4-up portrait stays", "BP_PclOrientation", [](OEMDEV &b, ModelInfo &, DEVMODEW &) { b.nOrientation = 1; }, 2,
       "PclOrientationPort"},
      {"driver booklet turns", "BP_PclOrientation",
       [](OEMDEV &b, ModelInfo &m, DEVMODEW &) { b.nOrientation = 1, b.nDuplex = 3, m.BookletPrint = 1; }, 2,
       "PclOrientationLand"},
      {"no staple", "BP_Staple", [](OEMDEV &b, ModelInfo &, DEVMODEW &) { b.bStaple = 0; }, 0, "StapleOFF"},
      {"collated copies", "BP_Collate",
       [](OEMDEV &b, ModelInfo &, DEVMODEW &p) { p.dmCollate = 0, b.bCollate = 1, p.dmCopies = 3; }, 0, "Collate1"},
      {"one copy is never collated", "BP_Collate",
       [](OEMDEV &, ModelInfo &, DEVMODEW &p) { p.dmCollate = 1, p.dmCopies = 1; }, 0, "Collate0"},
      {"per-object profile above 255 downloads", "BP_Text_RGBProf",
       [](OEMDEV &b, ModelInfo &m, DEVMODEW &) { b.nColorMatch = 8, b.nCharRGBColor = 300, m.ColorAdjustIccProf = 0; },
       0, "Text_RGBProfDL"},
      {"per-object profile by value", "BP_Img_RGBProf",
       [](OEMDEV &b, ModelInfo &m, DEVMODEW &) { b.nColorMatch = 8, b.nImageRGBColor = 1, m.ColorAdjustIccProf = 0; },
       0, "Img_sRGB"},
      {"ICC switch leaves profiles to the device", "BP_Text_RGBProf",
       [](OEMDEV &b, ModelInfo &m, DEVMODEW &) { b.nColorMatch = 8, b.nCharRGBColor = 300, m.ColorAdjustIccProf = 1; },
       0, ""},
      {"colour setting by its preset's pair", "BP_Text_RGBColorMatch",
       [](OEMDEV &b, ModelInfo &, DEVMODEW &) { b.nColorMatch = 2; }, 0, "Text_Proof"},
      {"an unknown colour setting takes Auto's pairs", "BP_Text_RGBColorMatch",
       [](OEMDEV &b, ModelInfo &, DEVMODEW &) { b.nColorMatch = 12; }, 0, "Text_Match"},
      {"a preset without the pair writes nothing", "BP_Img_RGBGray",
       [](OEMDEV &b, ModelInfo &, DEVMODEW &) { b.nColorMatch = 2; }, 0, ""},
      {"per-object halftone", "BP_Graph_Halftone",
       [](OEMDEV &b, ModelInfo &, DEVMODEW &) { b.nColorMatch = 8, b.ColorGraphics.nScreen = 3; }, 0,
       "Graph_HalftoneText"},
      {"no colour-setting command for per-object settings", "BP_ColorSetting",
       [](OEMDEV &b, ModelInfo &, DEVMODEW &) { b.nColorMatch = 8; }, 0, ""},
      {"colour-setting command", "BP_ColorSetting", [](OEMDEV &b, ModelInfo &, DEVMODEW &) { b.nColorMatch = 2; }, 0,
       "Color_Photo"},
      {"simulation profile download", "BP_SimulationProf",
       [](OEMDEV &b, ModelInfo &m, DEVMODEW &) { b.nColorMatch = 8, b.nSimProfileMode = 8, m.ColorAdjustIccProf = 0; },
       0, "Simu_SimProfDL"},
      {"document paper as output defers no media", "BP_DeferredMediaSelection",
       [](OEMDEV &b, ModelInfo &, DEVMODEW &) { b.nOutPaperSize = 356; }, 0, "DeferredMediaSelectionOFF"},
      {"black overprint of text and graphics", "BP_BlackOverPrint",
       [](OEMDEV &b, ModelInfo &m, DEVMODEW &) {
         // Both model switches are on and nColorMode is 0, so the job's nBlackOverPrint decides
         // between the overprint records; 1 picks text and graphics.
         m.BlackOverPrint = m.BlackOverPrint_op = 1, b.bBlackOverPrint = 1, b.nBlackOverPrint = 1, b.nColorMode = 0;
       },
       0, "BlackOverPrintTextAndGraphics"},
      {"no overprint in grayscale", "BP_BlackOverPrint",
       [](OEMDEV &b, ModelInfo &m, DEVMODEW &) {
         // Only the colour mode stands in the way here, and the group still writes its OFF record.
         // That differs from the next case, where the model's BlackOverPrint is 0 and no text is
         // expected.
         m.BlackOverPrint = m.BlackOverPrint_op = 1, b.bBlackOverPrint = 1, b.nColorMode = 1;
       },
       0, "BlackOverPrintOFF"},
      {"no overprint group without the switches", "BP_BlackOverPrint",
       [](OEMDEV &b, ModelInfo &m, DEVMODEW &) { m.BlackOverPrint = 0, b.bBlackOverPrint = 1; }, 0, ""},
      {"trapping only in colour", "BP_AutoTrapping",
       [](OEMDEV &b, ModelInfo &m, DEVMODEW &) { m.AutoTrapping = 1, b.bAutoTrapping = 1, b.nColorMode = 1; }, 0,
       "AutoTrappingOFF"},
      {"edge strength", "BP_EdgeType_op",
       [](OEMDEV &b, ModelInfo &m, DEVMODEW &) { m.EdgeType_op = 1, b.bEdgeType = 1, b.nEdgeType = 2; }, 0, "EdgeD"},
      {"right binding on a one-family model", "BP_BindingEdge",
       [](OEMDEV &b, ModelInfo &m, DEVMODEW &) { m.BindingEdge = 0, b.nBinding = 16; }, 0, "RightBinding"},
      {"four edges: a turned layout binds on the long edge", "BP_BindingEdge",
       [](OEMDEV &b, ModelInfo &m, DEVMODEW &) {
         // The 2-up layout is given twice, as bNup and nNup in the block and as the nup argument
         // of 1 below. As in the orientation cases, it turns a portrait page, and the edge is
         // named for the turned sheet.
         m.BindingEdge = 1, b.nOrientation = 1, b.bNup = 1, b.nNup = 1, b.nBinding = 3, b.nDuplex = 2;
       },
       1, "LongEdgeBottom"},
      {"four edges: an upright booklet binds at the top", "BP_BindingEdge",
       [](OEMDEV &b, ModelInfo &m, DEVMODEW &) { m.BindingEdge = 1, b.nOrientation = 1, b.bNup = 0, b.nDuplex = 3; },
       0, "ShortEdgeTop"},
      {"a group the plug-in does not know", "BP_Unknown", [](OEMDEV &, ModelInfo &, DEVMODEW &) {}, 0, ""},
  };
  for (const Case &c : cases) {
    // Drops the previous case's group, settings and model changes. It must come first, because it
    // replaces tables_ and would wipe the colour commands and the group added below.
    SetUp();
    // nColorMatch 2 looks in Color_Photo and finds Text_Proof; 12 is no known setting and falls
    // back to Color_Auto with Text_Match. Neither preset has a pair for BP_Img_RGBGray, which is
    // why that case writes nothing.
    tables_.colour_commands = {
        {"Color_Auto", {{"BP_Text_RGBColorMatch", "Text_Match"}}},
        {"Color_Photo", {{"BP_Text_RGBColorMatch", "Text_Proof"}}},
    };
    // A case without a record still gets a group with two records, so its empty output is not due
    // to an empty group.
    Group(c.group, {c.record[0] ? c.record : "Never", "Other"});
    c.set(block_, model_, pub_);
    const std::string written = Written(c.nup);
    // The stored quotes are gone from the output and a newline is added: the staple case yields
    // BP_Staple:StapleOFF and a line end.
    EXPECT_EQ(written, c.record[0] ? std::string(c.group) + ":" + c.record + "\n" : "") << c.what;
  }
}

// The record's text is the name of a macro, and the macro's entries are written in its place.
// "Count" says how many of the entries after it are used.
TEST_F(DeviceCommands, ARecordNamingAMacroWritesItsTextsInOrder) {
  tables_.commands.begin_page.push_back({"BP_TonerSave", {{"TonerSaveON", Quoted("MacroSave")},
                                                          {"TonerSaveOFF", Quoted("MacroEmpty")}}});
  // This macro is not in the list. The record is picked in both checks below and must add nothing,
  // not even the macro's name.
  tables_.commands.begin_page.push_back({"BP_JobOffset", {{"JobOffsetOFF", Quoted("MacroMissing")}}});
  // With a count of 2, A and B are written and C is left out. MacroEmpty has an entry, but its
  // count of 0 keeps it from being written.
  tables_.commands.macro = {{"MacroSave", {{"Count", Quoted("2")}, {"A", Quoted("first")}, {"B", Quoted("second")},
                                           {"C", Quoted("past the count")}}},
                            {"MacroEmpty", {{"Count", Quoted("0")}, {"A", Quoted("never")}}}};
  block_.bTonerSave = 1, block_.bJobOffset = 0;
  EXPECT_EQ(Written(), "first\nsecond\n");
  // Switches the choice to TonerSaveOFF and so to MacroEmpty.
  block_.bTonerSave = 0;
  EXPECT_EQ(Written(), "");
}

// A placeholder has the form %s{(Key),N}, where N caps the characters inserted: 2159 with a cap of
// 2 becomes 21. One that cannot be filled refuses the whole text, which shows as nullopt and not
// as an empty string.
TEST_F(DeviceCommands, PlaceholdersTakeTheJobsValuesOrRefuseTheCommand) {
  // Letter, 2159 by 2794 tenths of a millimetre, lies inside these limits, and the expected width
  // is the unchanged 2159.
  model_.nUserPaperMinWidth = 900, model_.nUserPaperMaxWidth = 3000;
  model_.nUserPaperMinLength = 1400, model_.nUserPaperMaxLength = 4500;
  // With 356 the output paper is the document's own, so the width comes from nPaperSize. In points
  // it is 2159 / 254 * 72 = 612.
  block_.nOutPaperSize = 356, block_.nPaperSize = 1;  // Letter, 2159 wide
  block_.dwOvlSrcType = 2;
  block_.SimProfile.dwSrcType = 3;
  // Parentheses and backslash have a meaning inside a PostScript string, so each must come out
  // with a backslash before it.
  const std::u16string overlay = u"My (Form)\\1";
  std::memcpy(block_.szOvlFname_PS, overlay.c_str(), (overlay.size() + 1) * sizeof(WCHAR));
  struct Case {
    const char *text;
    std::optional<std::string> expanded;
  };
  // The refused texts cover a missing opening parenthesis, closing brace or comma, a cap of 1000
  // where 99 is accepted, and a key of 33 characters. A percent sign that starts no placeholder
  // passes unchanged.
  const Case cases[] = {
      {"<</W %s{(CustomPaperWidthI),4}>>", "<</W 612>>"},
      {"W=%s{(CustomPaperWidthM),9} cut=%s{(CustomPaperWidthM),2}", "W=2159 cut=21"},
      {"(%s{(OverlayLocation),99}%s{(OverlayDLName),40})", "(/tffs0/user/ps/My \\(Form\\)\\\\1)"},
      {"%s{(SimuProfLocation),99}", "/ataCf1a/data/USfiles/Profiles/"},
      {"%%BeginFeature: 100% plain", "%%BeginFeature: 100% plain"},
      {"%s{(DestProfLocation),99}", std::nullopt},  // a source type without a storage place
      {"%s{(NoSuchKey),4}", std::nullopt},
      {"%s{CustomPaperWidthI),4}", std::nullopt},
      {"%s{(CustomPaperWidthI),4", std::nullopt},
      {"%s{(CustomPaperWidthI)4}", std::nullopt},
      {"%s{(CustomPaperWidthI),1000}", std::nullopt},
      {"%s{(ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456),4}", std::nullopt},
  };
  block_.DestProfile.dwSrcType = 5;  // no storage place for this type
  for (const Case &c : cases) EXPECT_EQ(ExpandDeviceCommand(&model_, block_, c.text), c.expanded) << c.text;

  // From here on the overlay has no storage place; the group check at the end relies on this value
  // too.
  block_.dwOvlSrcType = 5;
  EXPECT_EQ(ExpandDeviceCommand(&model_, block_, "%s{(OverlayLocation),99}"), std::nullopt);
  for (const char16_t *name : {u"../etc", u"a/b", u"x..y"}) {
    // The copy below brings no terminator, so the field is cleared first to end the name and to
    // remove the longer one before it.
    std::memset(block_.szOvlFname_PS, 0, sizeof block_.szOvlFname_PS);
    std::memcpy(block_.szOvlFname_PS, name, std::char_traits<char16_t>::length(name) * sizeof(WCHAR));
    EXPECT_EQ(ExpandDeviceCommand(&model_, block_, "(%s{(OverlayDLName),40})"), std::nullopt);
  }
  std::memset(block_.szOvlFname_PS, 0, sizeof block_.szOvlFname_PS);
  // An empty name is accepted and inserts nothing, unlike the names above with a slash or two dots
  // in a row.
  EXPECT_EQ(ExpandDeviceCommand(&model_, block_, "(%s{(OverlayDLName),40})"), "()");

  // Through the group writer: a refused text writes nothing, the other groups still write.
  tables_.commands.begin_page = {{"BP_TonerSave", {{"TonerSaveOFF", Quoted("(%s{(OverlayLocation),9})")}}},
                                 {"BP_JobOffset", {{"JobOffsetOFF", Quoted("offset")}}}};
  // Both switches off select the OFF records, the only ones these groups hold.
  block_.bTonerSave = block_.bJobOffset = 0;
  EXPECT_EQ(Written(), "offset\n");
}

// A type without a place gives a null pointer, which callers must check; the placeholders above
// turn it into a refusal. Types below zero are covered as well as those past the end.
TEST(DeviceStorage, LocationsByType) {
  EXPECT_STREQ(GetOverlayLocation(0), "%disk1%Overlay/");
  EXPECT_STREQ(GetOverlayLocation(3), "%disk0%Overlay/");
  EXPECT_EQ(GetOverlayLocation(4), nullptr);
  EXPECT_EQ(GetOverlayLocation(-1), nullptr);
  EXPECT_STREQ(GetProfileLocation(0), "/ata1a/data/USfiles/Profiles/");
  // Gaps occur inside the range too: 0 has a folder here and 3 has one in the placeholder test,
  // but 1 has none.
  EXPECT_EQ(GetProfileLocation(1), nullptr);
}

}  // namespace
