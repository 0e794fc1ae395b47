// The one header walk with the job's generation as a parameter: the groups whose 2012 rules differ from the
// 2016 driver's, the older (PJL version 1) and newer stamp command sets, and groups ruled alike giving the
// same commands through both generations.
#include <algorithm>
#include <functional>
#include <optional>

#include "pjl_fixture.h"

namespace {

using qv::render::PjlGeneration;

// Puts the generation on the job, where it stays after the call, then joins the names of the
// commands the walk picks for one group. A blank follows each name, so two commands read "A B "
// and a group that writes nothing reads "". Expected strings need that trailing blank.
std::string Names(pjltest::Job &j, PjlGeneration generation, const char *group) {
  j.job.generation = generation;
  std::string all;
  for (const auto &step : qv::render::PjlGroupCommands(j.job, group)) all += std::string(step.name) + " ";
  return all;
}

// One group checked under one job set-up. The set-up runs once and both generations are then asked
// about the same job, so a difference between the two answers comes from the generation alone.
struct GenerationCase {
  const char *name;
  std::function<void(pjltest::Job &)> setup;
  const char *group;
  // Null and "" mean different things here: null skips the 2016 check, while "" demands that the
  // 2016 rule writes nothing.
  const char *driver;  // null: the 2016 rule is not the point of the case
  // Compared in each case, so it must not be null; "" stands for a group that writes nothing.
  const char *plugin;
};

// The cases use 1 for the older stamp records and 2 for the later ones. The number sits on the
// model, not in the settings, so it is independent of the generation asked.
void Version(pjltest::Job &j, int v) { j.model->VQPJLVer = v; }

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid while the test walks it.
const std::vector<GenerationCase> &GenerationCases() {
  // Pairs of a group and the command it gets, closed by an empty pair because the job receives a
  // bare pointer without a length. It is static so that the captureless set-ups below can name it
  // and the pointer they store stays valid.
  static const ColorCommandPair photo[] = {{"Img_Halftone", "Img_Detail"}, {"Img_Edge", "Img_EdgeON"}, {}};
  static const std::vector<GenerationCase> cases = {
      {"VqDriver after version 1", [](pjltest::Job &j) { Version(j, 2); }, "VqDriver", "", "VqDriver "},
      {"VqDriver at version 1", [](pjltest::Job &j) { Version(j, 1); }, "VqDriver", "", ""},
      {"forced full colour", [](pjltest::Job &j) { j.settings.nColorMode = 3; }, "SelectColorMFP", "ForcedFullColor ",
       "FullColor "},
      {"two colours, MFP", [](pjltest::Job &j) { j.settings.nColorMode = 2; }, "SelectColorMFP", "2Color ", "2Color "},
      {"two colours, select", [](pjltest::Job &j) { j.settings.nColorMode = 2; }, "SelectColor", "FullColor ", "FullColor "},
      {"two colours, pair", [](pjltest::Job &j) { j.settings.nColorMode = 2; }, "TwoColors", "BlackRed ", "BlackRed "},
      {"custom screen 0",
       [](pjltest::Job &j) {
         // Colour matching 8 makes the block's own ColorImage values count. The same screen 0 then
         // reads differently: ultra detail in 2016, smooth in 2012.
         j.settings.nColorMatch = 8;
         j.settings.ColorImage.nScreen = 0;
       },
       "Img_Halftone", "Img_UltraDetail ", "Img_Smooth "},
      {"custom black only",
       [](pjltest::Job &j) {
         // With custom matching, black code 2 means black only in both generations. Further cases
         // below pair code 0 with four colours and code 1 with black and grey.
         j.settings.nColorMatch = 8;
         j.settings.ColorImage.nMkBlack = 2;
       },
       "Img_RGBGray", "Img_BlackOnly ", "Img_BlackOnly "},
      {"photo preset, halftone",
       [](pjltest::Job &j) {
         // Colour matching 2 takes the answer from the preset. The pair for Img_Halftone names
         // Img_Detail, and both generations are expected to follow it.
         j.settings.nColorMatch = 2;
         j.settings.ColorImage.nScreen = 2;
         j.job.color_preset = photo;
       },
       "Img_Halftone", "Img_Detail ", "Img_Detail "},
      {"photo preset, edge",
       [](pjltest::Job &j) {
         // The preset has a pair for Img_Edge too, but the generations part here: 2016 writes the
         // pair's Img_EdgeON, while 2012 passes over it and writes Img_EdgeOFF.
         j.settings.nColorMatch = 2;
         j.job.color_preset = photo;
       },
       "Img_Edge", "Img_EdgeON ", "Img_EdgeOFF "},
      {"no preset, edge", [](pjltest::Job &) {}, "Img_Edge", "Img_EdgeOFF ", "Img_EdgeOFF "},
      {"no preset, text", [](pjltest::Job &) {}, "Text_RGBGray", "", ""},
      {"collate, driver separator page",
       [](pjltest::Job &j) {
         // When the driver itself prints the separator page, the 2012 rule leaves Collate out
         // altogether although collating is on. It does not write an OFF command instead.
         j.settings.bCollate = 1;
         j.settings.CoverPrinter.nSeparatorMode = 1;
         j.model->SeparatePagePrint = 1;
         j.model->SeparatePagePrintByDriver = 1;
       },
       "Collate", nullptr, ""},
      {"collate, device separator page",
       [](pjltest::Job &j) {
         // Same job as the case above except for the last flag. With the device printing the
         // separator page, collating goes back to CollateON.
         j.settings.bCollate = 1;
         j.settings.CoverPrinter.nSeparatorMode = 1;
         j.model->SeparatePagePrint = 1;
         j.model->SeparatePagePrintByDriver = 0;
       },
       "Collate", nullptr, "CollateON "},
      {"header page by the device",
       [](pjltest::Job &j) {
         // Needs the separator mode, the model's support and a device that prints the page itself.
         // 2012 then switches the header page on, while 2016 answers OFF for the same job.
         j.settings.CoverPrinter.nSeparatorMode = 1;
         j.model->SeparatePagePrint = 1;
         j.model->SeparatePagePrintByDriver = 0;
       },
       "WithHeaderPage", "WithHeaderPageOFF ", "WithHeaderPageON "},
      {"header page by the driver",
       [](pjltest::Job &j) {
         // The separator mode is left untouched. The group is silent in 2012 because the driver is
         // in charge of the page, which differs from writing WithHeaderPageOFF.
         j.model->SeparatePagePrint = 1;
         j.model->SeparatePagePrintByDriver = 1;
       },
       "WithHeaderPage", nullptr, ""},
      {"2-up portrait",
       [](pjltest::Job &j) {
         // N-up code 1 is 2-up. Two portrait pages side by side fill a landscape sheet, so 2012
         // reports Landscape, while 2016 keeps the orientation of the document.
         j.settings.bNup = 1;
         j.settings.nNup = 1;
       },
       "Orientation", "Portrait ", "Landscape "},
      {"4-up portrait",
       [](pjltest::Job &j) {
         // N-up code 2 is 4-up, a two by two grid that keeps the sheet's orientation, so both
         // generations report Portrait. Code 3, 6-up, turns the sheet again in a later table.
         j.settings.bNup = 1;
         j.settings.nNup = 2;
       },
       "Orientation", "Portrait ", "Portrait "},
      {"driver booklet, landscape document",
       [](pjltest::Job &j) {
         // Orientation 2 is landscape, duplex 3 is booklet, and capability[0] says that the driver
         // composes the booklet. 2012 then reports the turned sheet as Portrait; 2016 still
         // reports the document's Landscape.
         j.settings.nOrientation = 2;
         j.settings.nDuplex = 3;
         j.job.facts.capability[0] = 1;
       },
       "Orientation", "Landscape ", "Portrait "},
      {"layout 6", [](pjltest::Job &j) { j.settings.bLayout = 1; j.settings.nLayoutMode = 6; }, "Layout",
       "LayoutNormal2in1 ", "LayoutAdhesive "},
      {"staple of the 2016 driver only", [](pjltest::Job &j) { j.settings.bStaple = 1; j.settings.nStapleMode = 9; }, "Staple", "StapleOFF ", ""},
      {"colour setting of the 2016 driver only", [](pjltest::Job &) {}, "ColorSetting", "Color_Auto ", ""},
      // The stamp sets: version 1 takes the older records, later versions the DPE_, HFE_ and CPE_ ones.
      {"V1 date stamp on the front cover",
       [](pjltest::Job &j) {
         // The older record depends on the model too: numbering is offered and header/footer is
         // not. Page code 2 picks the front cover, and both generations agree on the result.
         Version(j, 1);
         j.model->HeaderFooterNumber_HeaderFooter = 0;
         j.model->HeaderFooterNumber_Number = 1;
         j.settings.DateTimePageNo.bDateTime = 1;
         j.settings.DateTimePageNo.nDT_PagetoPrint = 2;
       },
       "DateStamp", "DateStampFrntCvr ", "DateStampFrntCvr "},
      {"V1 has no DPE_ date",
       [](pjltest::Job &j) {
         // The date stamp is on, yet the DPE_ group stays silent: at version 1 the version decides
         // before the setting is looked at.
         Version(j, 1);
         j.settings.DateTimePageNo.bDateTime = 1;
       },
       "DPE_DateTime", "", ""},
      {"later version, no date stamp", [](pjltest::Job &j) { Version(j, 2); }, "DPE_DateTime", "", "DPE_DateTimeOFF "},
      {"later version, no date: its date group", [](pjltest::Job &j) { Version(j, 2); }, "DPE_DateTimeDate", "", ""},
      {"later version, date stamp: no old record",
       [](pjltest::Job &j) {
         // The mirror of the version 1 case: from version 2 on the 2012 rules no longer use the
         // DateStamp record, even with the date switched on, since the DPE_ groups carry it.
         Version(j, 2);
         j.settings.DateTimePageNo.bDateTime = 1;
       },
       "DateStamp", nullptr, ""},
      {"date colour 8",
       [](pjltest::Job &j) {
         // 2016 is expected to write nothing for the DPE_ groups in this table that check it, so
         // the colour shows in the 2012 column alone, where code 8 gives black.
         Version(j, 2);
         j.settings.DateTimePageNo.bDateTime = 1;
         j.settings.DateTimePageNo.nDT_Color = 8;
       },
       "DPE_DateTimeColor", "", "DPE_DateTimeBlack "},
      {"date position 9",
       [](pjltest::Job &j) {
         // Position code 9 is the bottom right corner for the date. The next case shows the other
         // end for page numbers, where code 1 is the top left.
         Version(j, 2);
         j.settings.DateTimePageNo.bDateTime = 1;
         j.settings.DateTimePageNo.nDT_Position = 9;
       },
       "DPE_DateTimePosition", "", "DPE_DateTimeBottomRight "},
      {"page number position 1",
       [](pjltest::Job &j) {
         Version(j, 2);
         j.settings.DateTimePageNo.bPageNo = 1;
         j.settings.DateTimePageNo.nPN_PrintNumPos = 1;
       },
       "DPE_PageNumPosition", "", "DPE_PageNumTopLeft "},
      {"page numbers off, type 1",
       [](pjltest::Job &j) {
         // Nothing is numbered, but the 2012 rule still says so explicitly with DPE_PageNumberOFF
         // instead of leaving the group out.
         Version(j, 2);
         j.model->PageNumberType = 1;
       },
       "DPE_PageNumber", nullptr, "DPE_PageNumberOFF "},
      {"page stamp off after version 1", [](pjltest::Job &j) { Version(j, 2); }, "PageStamp", "", "PageStampNone "},
      {"page stamp off at version 1", [](pjltest::Job &j) { Version(j, 1); }, "PageStamp", "", ""},
      {"copy protect without an item",
       [](pjltest::Job &j) { j.settings.bCopyProtect = 1; }, "CopyProtect", "CopyProtectOFF ", "CopyProtectOFF "},
      {"copy protect without an item: no operation",
       [](pjltest::Job &j) { j.settings.bCopyProtect = 1; }, "CopyProtect_op", "", ""},
      {"V1 pattern without an item",
       [](pjltest::Job &j) {
         // Copy protection is switched on but none of its items is. The version 1 rule looks at
         // the switch alone and writes the pattern command.
         Version(j, 1);
         j.settings.bCopyProtect = 1;
       },
       "CP_Pattern", "CP_PatternON ", "CP_PatternON "},
      {"later pattern without an item",
       [](pjltest::Job &j) {
         // The same settings under version 2: 2012 now wants an item as well and writes no
         // pattern, while 2016 still answers CP_PatternON.
         Version(j, 2);
         j.settings.bCopyProtect = 1;
       },
       "CP_Pattern", "CP_PatternON ", ""},
      {"job number only: active, no start number",
       [](pjltest::Job &j) {
         // A job number is an item of copy protection but has no start number of its own, so
         // StartNumber stays silent. The distribution number in the next case does write one.
         Version(j, 2);
         j.settings.bCopyProtect = 1;
         j.settings.bJobNumber = 1;
       },
       "StartNumber", "", ""},
      {"distribution number with digits",
       [](pjltest::Job &j) {
         // bDigit picks the form of the start number, here StartNumberRequireDigit. Three switches
         // must be on together: copy protection, the distribution number and the digits.
         Version(j, 2);
         j.settings.bCopyProtect = 1;
         j.settings.bDistributionNumber = 1;
         j.settings.bDigit = 1;
       },
       "StartNumber", "", "StartNumberRequireDigit "},
      {"back pattern 9",
       [](pjltest::Job &j) {
         // Pattern 9 does not produce a command numbered 9 but ends up as CPE_CP_Pattern1. Compare
         // the next case, where 5 keeps its own number.
         Version(j, 2);
         j.settings.bCopyProtect = 1;
         j.settings.bStamp = 1;
         j.settings.bCompositeMethod = 1;
         j.settings.nBackPattern = 9;
       },
       "CPE_CP_Pattern", "", "CPE_CP_Pattern1 "},
      {"back pattern 5",
       [](pjltest::Job &j) {
         Version(j, 2);
         j.settings.bCopyProtect = 1;
         j.settings.bStamp = 1;
         j.settings.bCompositeMethod = 1;
         j.settings.nBackPattern = 5;
       },
       "CPE_CP_Pattern", "", "CPE_CP_Pattern5 "},
      {"stamp side",
       [](pjltest::Job &j) {
         // The stamp is on and bCompositeMethod is left untouched, which gives the plain CPE_Stamp
         // as the composite method.
         Version(j, 2);
         j.settings.bCopyProtect = 1;
         j.settings.bStamp = 1;
       },
       "CPE_CompositeMethod", "", "CPE_Stamp "},
      {"V1 header and footer", [](pjltest::Job &j) { Version(j, 1); j.settings.bHeadFooter = 1; }, "HeaderFooter", "", ""},
      {"V1 header position",
       [](pjltest::Job &j) {
         // Unlike the HeaderFooter group in the case above, which writes nothing at version 1, the
         // position group answers there. With the position left untouched, both generations say
         // left.
         Version(j, 1);
         j.settings.bHeadFooter = 1;
       },
       "HFE_HeaderPosition", "HFE_HeaderLeft ", "HFE_HeaderLeft "},
      {"later header with digits",
       [](pjltest::Job &j) {
         // Three levels of switches: the header/footer feature, its header half, and the digit
         // form of the distribution number, which picks the NumOnly command.
         Version(j, 2);
         j.settings.bHeadFooter = 1;
         j.settings.bHFE_PrintHeader = 1;
         j.settings.bHFE_Digit = 1;
       },
       "HFE_HeadDistNum", "", "HFE_HeadDistNumNumOnly "},
      {"later footer off",
       [](pjltest::Job &j) {
         // Header and footer are on as a feature, but nothing asks for the footer's distribution
         // number, so the group writes its OFF command rather than staying silent.
         Version(j, 2);
         j.settings.bHeadFooter = 1;
       },
       "HFE_FootDistNum", "", "HFE_FootDistNumOFF "},
      {"header text colour 6",
       [](pjltest::Job &j) {
         Version(j, 2);
         j.settings.bHeadFooter = 1;
         j.settings.nHFE_TextColor = 6;
       },
       "HFE_TextColor", "", "HFE_TextColorMagenta "},
  };
  return cases;
}

TEST(PjlHeaderGeneration, GroupsByGeneration) {
  for (const GenerationCase &c : GenerationCases()) {
    // A new job for each case keeps settings from leaking into the next one. The cases may
    // therefore run in any order and can be added or removed freely.
    pjltest::Job j;
    c.setup(j);
    if (c.driver) {
      EXPECT_EQ(Names(j, PjlGeneration::kDriver2016, c.group), c.driver) << c.name;
    }
    EXPECT_EQ(Names(j, PjlGeneration::kPlugin2012, c.group), c.plugin) << c.name;
  }
}

// Groups ruled alike: one block gives the same commands, so the same bytes, through both generations.
TEST(PjlHeaderGeneration, GroupsRuledAlikeAgree) {
  // Groups whose rules differ, such as Collate, Layout or Staple, have to stay out of this list.
  // The last entry ends in a blank on purpose and is a different name from Orientation, which
  // differs between the generations and is tested above.
  const char *groups[] = {"NonUI1", "NonUI2", "JobName", "JobRetention", "OutputMethod", "BoxHold", "HostName",
                          "EmailNotify", "SelectColor", "TwoColors", "TonerSave", "ColorMatching", "TrayChain",
                          "Nup", "Duplex", "Finish", "HolePunch", "Trim", "PileMode", "JobOffset", "OutputOrder",
                          "Folding", "FrontCover", "BackCover", "OHP_Interleave", "Chapter", "Tandem", "LowDensity",
                          "Smoothing", "CopyProtect", "CopyProtect_op", "HFE_HeaderPosition", "HFE_FooterPosition",
                          "UserAuthentication", "AccountTrack", "Embeded_3", "Orientation "};
  // Three settings blocks: one untouched, and two that switch on many features at once so that the
  // groups have something to write.
  const std::function<void(OEMDEV &)> blocks[] = {
      [](OEMDEV &) {},
      [](OEMDEV &s) {
        // Secure print with centre staple (mode 8), two holes (punch 5), duplex, grey scale and
        // toner save.
        s.nOutputMethod = 3;
        s.bStaple = 1;
        s.nStapleMode = 8;
        s.bPunch = 1;
        s.nPunchNum = 5;
        s.nDuplex = 2;
        s.nColorMode = 1;
        s.bTonerSave = 1;
      },
      [](OEMDEV &s) {
        // Output method 12 is one for which the 2012 rules write neither JobRetention nor
        // OutputMethod. N-up code 8 is the poster, which writes no Nup command, so these values
        // exercise the silent paths as well.
        s.nOutputMethod = 12;
        s.bNup = 1;
        s.nNup = 8;
        s.bFolding = 1;
        s.nFoldingMode = 11;
        s.nMonoDensity = -3;
        s.bCopyProtect = 1;
        s.bSerialNo = 1;
        s.nCSE_CopyProtectOp = 2;
        s.bHeadFooter = 1;
        s.nHFE_FooterPos = 3;
      },
  };
  // Crosses the blocks with the groups. Each pair gets its own job, on which Names runs twice with
  // just the generation changed.
  for (const auto &fill : blocks)
    for (const char *group : groups) {
      pjltest::Job j;
      fill(j.settings);
      EXPECT_EQ(Names(j, PjlGeneration::kDriver2016, group), Names(j, PjlGeneration::kPlugin2012, group)) << group;
    }
  // And the same bytes: the demo command file's groups of that list written through each generation.
  for (const auto &fill : blocks) {
    // Index 0 holds the 2016 bytes and index 1 the 2012 bytes; the comparison used as an index
    // further down yields exactly these two values.
    std::string bytes[2];
    for (auto generation : {PjlGeneration::kDriver2016, PjlGeneration::kPlugin2012}) {
      pjltest::Job j;
      fill(j.settings);
      // Drops the groups that are not in the list and keeps the rest in the file's order.
      // Otherwise groups with differing rules would make the two headers unequal.
      std::erase_if(j.tables.pjl_start, [&](const qv::render::PjlCommandGroup &g) {
        return std::find(std::begin(groups), std::end(groups), g.name) == std::end(groups);
      });
      // Guards against a hollow pass: if the filter matched almost nothing, two nearly empty
      // headers would compare equal. A failure here leaves the test at once.
      ASSERT_GE(j.tables.pjl_start.size(), 8u);
      j.job.generation = generation;
      qv::render::WritePjlJobHeader(j.job);
      // The comparison is false for 2016 and true for 2012, so it converts to index 0 or 1.
      bytes[generation == PjlGeneration::kPlugin2012] = j.out();
    }
    // Equality alone would also hold for two empty strings, so one side must have content. The
    // next check then covers the other.
    EXPECT_FALSE(bytes[0].empty());
    EXPECT_EQ(bytes[0], bytes[1]);
  }
}

// The 2012 job header over fixture macro files: every record writes "<name>", so the bytes show which
// records of which groups went out, in the file's order.
std::string Records(const std::vector<const char *> &groups) {
  // The records offered for a group, not the ones expected. More are offered than a rule should
  // pick, for instance two languages and three retention kinds, so a wrong choice shows in the
  // bytes. Groups not named here offer "Any", which would appear as <Any> if a rule matched them
  // by mistake.
  auto records = [](std::string_view group) -> std::vector<const char *> {
    if (group == "NonUI1") return {"StartJob", "Comment", "UserName", "VQCOE", "DriverJobId", "StringCodeSet", "DateStamp"};
    if (group == "NonUI2") return {"OsType64bit", "DrvVersion", "DrvLanguageGerman", "DrvLanguageNorwegian", "EnterLang"};
    if (group == "JobRetention") return {"NormalPrint", "SecurePrint", "SaveBox"};
    if (group == "OutputMethod") return {"NormalPrint", "SecurePrint", "SecurePrintId", "SecPassword", "SaveBox"};
    if (group == "VqDriver") return {"VqDriver"};
    return {"Any"};
  };
  // Builds the macro source as text: a section line, then for each group an @group line followed
  // by its records. For VqDriver the record line is VqDriver '"<VqDriver>"', which writes
  // <VqDriver>.
  std::string source = "[PJL_StartCommand] commands\n";
  for (const char *g : groups) {
    source += std::string("@group ") + g + "\n";
    for (const char *r : records(g)) source += std::string(r) + " '\"<" + r + ">\"'\n";
  }
  return source;
}

// Covers the path from macro source to output bytes: source text, compiled fixture, loaded tables,
// job header. Names sees which commands are chosen; here the order and the completeness of what is
// written count too.
TEST(PjlHeaderGeneration, PluginHeaderOnFixtureMacroFiles) {
  // The seven NonUI1 records in their order. DateStamp goes out among them although these cases
  // switch no date stamp on.
  const std::string first = "<StartJob><Comment><UserName><VQCOE><DriverJobId><StringCodeSet><DateStamp>";
  // The written text is the whole output of the job, so a case also fails when something extra is
  // written before, between or after its groups.
  struct Case {
    const char *name;
    std::vector<const char *> groups;
    std::function<void(pjltest::Job &)> setup;
    std::string written;
  };
  // SecurePrint appears twice in the first case because JobRetention and OutputMethod both offer
  // it and both rules pick it. Swapping the groups swaps the blocks but not the order of the
  // records inside them, which shows that the file and not the code decides the order.
  const Case cases[] = {
      {"secure print in the file's order", {"NonUI1", "JobRetention", "OutputMethod"},
       [](pjltest::Job &j) { j.settings.nOutputMethod = 3; },
       first + "<SecurePrint><SecurePrint><SecurePrintId><SecPassword>"},
      {"the same groups the other way round", {"OutputMethod", "JobRetention", "NonUI1"},
       [](pjltest::Job &j) { j.settings.nOutputMethod = 3; },
       "<SecurePrint><SecurePrintId><SecPassword><SecurePrint>" + first},
      {"output method 12 writes neither group", {"JobRetention", "OutputMethod"},
       [](pjltest::Job &j) { j.settings.nOutputMethod = 12; }, ""},
      {"box storage (7) is an OutputMethod record only", {"JobRetention", "OutputMethod"},
       [](pjltest::Job &j) { j.settings.nOutputMethod = 7; }, "<SaveBox>"},
      {"Embeded_ groups and a name with a trailing blank match no rule", {"Embeded_3", "Orientation ", "Embeded"},
       [](pjltest::Job &) {}, ""},
      {"country 4 has no language record", {"NonUI2"}, [](pjltest::Job &j) { j.job.facts.country_code = 4; },
       "<OsType64bit><DrvVersion><EnterLang>"},
      {"country 7 is German here", {"NonUI2"}, [](pjltest::Job &j) { j.job.facts.country_code = 7; },
       "<OsType64bit><DrvVersion><DrvLanguageGerman><EnterLang>"},
      {"country 20 is Norwegian", {"NonUI2"}, [](pjltest::Job &j) { j.job.facts.country_code = 20; },
       "<OsType64bit><DrvVersion><DrvLanguageNorwegian><EnterLang>"},
      {"PJL version 1 without VqDriver", {"VqDriver"}, [](pjltest::Job &j) { Version(j, 1); }, ""},
      {"PJL version 2 with VqDriver", {"VqDriver"}, [](pjltest::Job &j) { Version(j, 2); }, "<VqDriver>"},
  };
  for (const Case &c : cases) {
    // The job is built over the compiled fixture's tables instead of the demo command file, so the
    // groups of the case are the ones the walk finds.
    pjltest::Job j(pjltest::LoadTables(qv::vmdc::CompileFixture(Records(c.groups), qv::vmdc::FileKind::Command)));
    j.job.generation = PjlGeneration::kPlugin2012;
    c.setup(j);
    qv::render::WritePjlJobHeader(j.job);
    EXPECT_EQ(j.out(), c.written) << c.name;
  }
}

}  // namespace

// The job's stored authentication values stay beside its block: the user type and credentials come from them
// when the job has them, while the account track still reads the block's user type.
namespace {

// The block and the stored values disagree on purpose in user type, name and server, so each
// result tells which of the two was read.
TEST(PjlHeaderStoredAuthentication, StoredValuesOverTheBlocks) {
  pjltest::Job j;
  // The general server together with storage is the combination that writes name, password and
  // server for a registered user, so a change of user type becomes visible in the list of
  // commands.
  j.model->UserAuthentication_M = 1;
  j.model->AccountTrackSetting_M = 1;
  j.job.facts.user_authentication = "DevUserAuthentic_GeneralSV";
  j.job.facts.has_storage = true;
  // The block says public user, bob, server 1. The stored values below say registered user, carol,
  // server 4.
  j.settings.nUserType = 0;
  PJL_SET_WIDE(j.settings, szUserName, u"bob");
  j.settings.nServerSetting = 1;
  // Zeroed first, so fields not filled below are 0 and the rest of the name buffer is empty.
  UserAuthValues stored{};
  stored.nUserType = 1;
  const char16_t carol[] = u"carol";
  // Copies the raw bytes to the field's offset, which asks nothing of the field's declared type or
  // alignment. sizeof includes the terminator: five letters and a zero make six units of 16 bits,
  // 12 bytes.
  std::memcpy(reinterpret_cast<BYTE *>(&stored) + offsetof(UserAuthValues, szUserName), carol, sizeof carol);
  // Kept in a SHORT so that two bytes are copied. Using a plain int as the source would copy four
  // and could run over into the neighbouring field.
  const SHORT server = 4;
  std::memcpy(reinterpret_cast<BYTE *>(&stored) + offsetof(UserAuthValues, nServerSetting), &server, sizeof server);

  for (auto generation : {PjlGeneration::kDriver2016, PjlGeneration::kPlugin2012}) {
    // Reset at the top of the loop because the pass before it left the pointer set; without this
    // the second generation would not test the block's own values.
    j.job.stored_auth = nullptr;
    EXPECT_EQ(Names(j, generation, "UserAuthentication"), "PublicUser PublicUserPassword UserAuthSVType_None ");
    // The job holds the address and not a copy, so the stored values must outlive the calls that
    // read them.
    j.job.stored_auth = &stored;
    EXPECT_EQ(Names(j, generation, "UserAuthentication"),
              "RecipientUser RecipientUserName RecipientPassword UserAuthSVType_Numb ServerSetting ");
    EXPECT_EQ(Names(j, generation, "AccountTrack"), "");  // the block's user type is the public one
  }
  // The commands chosen above are half of it; the values filled into them must come from the same
  // source. The result is asserted before the text is read, so a placeholder that fails to resolve
  // ends the test instead of comparing leftover text.
  qv::render::PjlValue value;
  j.job.stored_auth = &stored;
  ASSERT_EQ(qv::render::ResolvePjlPlaceholder(j.job, "%s{(RecipientUserName),64,UTF8,0}", value), 1);
  EXPECT_EQ(value.text, "carol");
  ASSERT_EQ(qv::render::ResolvePjlPlaceholder(j.job, "%s{(ServerSetting),3,ANSI,0}", value), 1);
  EXPECT_EQ(value.text, "4");
  // Without stored values the same two placeholders fall back to the block: carol becomes bob and
  // server 4 becomes server 1.
  j.job.stored_auth = nullptr;
  ASSERT_EQ(qv::render::ResolvePjlPlaceholder(j.job, "%s{(RecipientUserName),64,UTF8,0}", value), 1);
  EXPECT_EQ(value.text, "bob");
  ASSERT_EQ(qv::render::ResolvePjlPlaceholder(j.job, "%s{(ServerSetting),3,ANSI,0}", value), 1);
  EXPECT_EQ(value.text, "1");
}

}  // namespace

// The 2012 group rules, one table per family of groups: each case sets up a job and names the commands one
// group writes for it on the 2012 plug-in.
namespace {

// Like GenerationCase but for 2012 alone. The expected text is a std::string because some cases
// assemble it from pieces.
struct PluginCase {
  const char *name;
  std::function<void(pjltest::Job &)> setup;
  const char *group;
  std::string written;
};

// Runs each case on a new job and goes on after a mismatch, so one run reports all failing rows by
// name.
void RunPluginCases(const std::vector<PluginCase> &cases) {
  for (const PluginCase &c : cases) {
    pjltest::Job j;
    c.setup(j);
    EXPECT_EQ(Names(j, PjlGeneration::kPlugin2012, c.group), c.written) << c.name;
  }
}

// The second argument matters for type 4, the date and time type, where it selects which parts are
// written: 2 gives a date, 3 a time, 4 date and time with the zone. The other types leave it at 0.
qv::render::PjlInterimControl Control(int type, int kind = 0) {
  qv::render::PjlInterimControl c;
  c.type = type, c.datetime_kind = kind;
  return c;
}

// A registered user on a device that authenticates through the interim server, with these items.
std::function<void(pjltest::Job &)> Interim(std::vector<qv::render::PjlInterimControl> controls,
                                            std::optional<LONG> count = std::nullopt) {
  // Captures the items and the count by value, as the set-up runs long after the arguments of this
  // call are gone.
  return [controls, count](pjltest::Job &j) {
    j.model->UserAuthentication_M = 1;
    j.model->InterimAuthenticSetting = 1;
    j.job.facts.user_authentication = "DevUserAuthentic_InterSV";
    j.job.facts.has_storage = true;
    j.settings.nUserType = 1;
    j.job.interim_controls = controls;
    // By default the count matches the list. A given count may contradict it, which is how the
    // case with -3 claims a negative number while one item is present.
    j.job.interim_control_count = count.value_or(static_cast<LONG>(controls.size()));
  };
}

// The commands expected for n items in a row: each writes its ID and type, then its value
// commands. An empty value describes an item that has nothing to write beyond ID and type.
std::string Items(int n, const std::string &value) {
  std::string all;
  for (int i = 0; i < n; ++i) all += "Interim_ControlID Interim_ControlType " + value;
  return all;
}

// Authentication and account track.
TEST(PjlPluginGroups, AuthenticationAccountTrackAndInterimItems) {
  // The common start of the interim cases. A registered user on the interim server gets no name
  // and password commands; the selection type and the item count follow directly, then the items
  // and a closing Interim_ScreenID.
  const std::string flex = "RecipientUser Interim_SelectType_Flex Interim_ControlCount ";
  // Switches on both authentication and account track on the model, so one set-up serves the cases
  // of either group. User type 0 is the public user and 1 a registered one.
  auto device = [](const char *kind, bool storage, int user_type) {
    return [kind, storage, user_type](pjltest::Job &j) {
      j.model->UserAuthentication_M = 1;
      j.model->AccountTrackSetting_M = 1;
      j.job.facts.user_authentication = kind;
      j.job.facts.has_storage = storage;
      j.settings.nUserType = static_cast<BYTE>(user_type);
    };
  };
  // Without storage a registered user loses the name and password commands but keeps the server
  // ones. An unknown device kind does the reverse: name and password, no server type. Interim
  // items stop at ten, so 25 claimed items give ten blocks, and a count of -3 gives none, though
  // the frame around them is still written.
  RunPluginCases({
      {"off on the model, normal print", [](pjltest::Job &j) { j.model->UserAuthentication_M = 0; },
       "UserAuthentication", "UserAuthenticationOFF "},
      {"off on the model, secure print",
       [](pjltest::Job &j) { j.model->UserAuthentication_M = 0, j.settings.nOutputMethod = 3; }, "UserAuthentication", ""},
      {"off on the model, output method 9",
       [](pjltest::Job &j) { j.model->UserAuthentication_M = 0, j.settings.nOutputMethod = 9; }, "UserAuthentication", ""},
      {"off on the device", device("DevUserAuthentic_Dis", true, 1), "UserAuthentication", "UserAuthenticationOFF "},
      {"interim server the model does not set up",
       [&](pjltest::Job &j) {
         // Reuses the complete interim set-up and takes away one condition, the model's. The
         // reference capture of the helper holds because the cases run before this test returns.
         device("DevUserAuthentic_InterSV", true, 1)(j);
         j.model->InterimAuthenticSetting = 0;
       },
       "UserAuthentication", "UserAuthenticationOFF "},
      {"public user", device("DevUserAuthentic_Engin", true, 0), "UserAuthentication",
       "PublicUser PublicUserPassword UserAuthSVType_None "},
      {"registered user at the device engine", device("DevUserAuthentic_Engin", true, 1), "UserAuthentication",
       "RecipientUser RecipientUserName RecipientPassword UserAuthSVType_None "},
      {"registered user, general server, hard disk", device("DevUserAuthentic_GeneralSV", true, 1),
       "UserAuthentication", "RecipientUser RecipientUserName RecipientPassword UserAuthSVType_Numb ServerSetting "},
      {"registered user without storage", device("DevUserAuthentic_GeneralSV", false, 1), "UserAuthentication",
       "RecipientUser UserAuthSVType_Numb ServerSetting "},
      {"a device kind the rules do not name", device("DevUserAuthentic_Other", true, 1), "UserAuthentication",
       "RecipientUser RecipientUserName RecipientPassword "},
      {"interim: text, toggle and a date", Interim({Control(1), Control(3), Control(4, 2)}), "UserAuthentication",
       flex + Items(1, "Interim_String ") + Items(1, "Interim_Toggle ") +
           Items(1, "Interim_Year Interim_Month Interim_Day ") + "Interim_ScreenID "},
      {"interim: the other text kinds, a number and a selection",
       Interim({Control(5), Control(9), Control(10), Control(2), Control(6)}), "UserAuthentication",
       flex + Items(3, "Interim_String ") + Items(1, "Interim_Numeric ") + Items(1, "Interim_Select ") +
           "Interim_ScreenID "},
      {"interim: date and time, time, and with the zone", Interim({Control(4, 1), Control(4, 3), Control(4, 4)}),
       "UserAuthentication",
       flex + Items(1, "Interim_Year Interim_Month Interim_Day Interim_Hour Interim_Minute ") +
           Items(1, "Interim_Hour Interim_Minute ") +
           Items(1, "Interim_Year Interim_Month Interim_Day Interim_Hour Interim_Minute Interim_TimeZoneHour "
                    "Interim_TimeZoneMinute ") +
           "Interim_ScreenID "},
      {"interim: kinds without a value", Interim({Control(7), Control(4, 7), Control(0)}), "UserAuthentication",
       flex + Items(3, "") + "Interim_ScreenID "},
      {"interim: 25 items claimed, 10 written", Interim(std::vector(25, Control(2))), "UserAuthentication",
       flex + Items(10, "Interim_Numeric ") + "Interim_ScreenID "},
      {"interim: a count below 0", Interim({Control(2)}, -3), "UserAuthentication", flex + "Interim_ScreenID "},
      {"interim: no items", Interim({}), "UserAuthentication", flex + "Interim_ScreenID "},
      {"account track, authentication off", device("DevUserAuthentic_Dis", true, 0), "AccountTrack",
       "DepartmentName DepartmentPassword "},
      {"account track, a registered user", device("DevUserAuthentic_Engin", true, 1), "AccountTrack",
       "DepartmentName DepartmentPassword "},
      {"account track, a public user", device("DevUserAuthentic_Engin", true, 0), "AccountTrack", ""},
      {"account track without hard disk or card", device("DevUserAuthentic_Dis", false, 1), "AccountTrack", ""},
      {"account track off on the device",
       [&](pjltest::Job &j) {
         // Authentication off with storage present would write the department commands, as a case
         // above shows. The device's own account track value alone silences the group here.
         device("DevUserAuthentic_Dis", true, 1)(j);
         j.job.facts.account_track = "DevAccountTrack_Dis";
       },
       "AccountTrack", ""},
      {"account track off on the model",
       [&](pjltest::Job &j) {
         // The helper switches the model's account track on, so the override has to come after it;
         // in the other order the helper would undo it.
         device("DevUserAuthentic_Dis", true, 1)(j);
         j.model->AccountTrackSetting_M = 0;
       },
       "AccountTrack", ""},
  });
}

// Paper, trays, finishing and layout.
TEST(PjlPluginGroups, PaperTraysFinishingAndLayout) {
  // Wraps a set-up whose outcome depends on derived facts and not just on the raw settings.
  auto facts = [](std::function<void(pjltest::Job &)> set) {
    return [set](pjltest::Job &j) {
      set(j);
      // Must run after the settings are changed, because it derives the facts from the block and
      // the model as they are at that moment.
      qv::render::FillPjlModelFacts(j.job.facts, j.settings, j.model.get());
    };
  };
  // Duplex 3 asks for a booklet; the first argument says whether the driver composes it. If so,
  // the device gets DuplexON with a normal or adhesive layout. If not, it gets DuplexOFF and
  // LayoutBooklet4in1, and the adhesive flag no longer shows.
  auto booklet = [](int by_driver, bool adhesive) {
    return [by_driver, adhesive](pjltest::Job &j) {
      j.settings.nDuplex = 3;
      j.settings.bMusenToji = adhesive;
      j.job.facts.capability[0] = by_driver;
    };
  };
  // Several rows pin the edges of a code range or a missing switch. Punch 5, 9 and 12 give two,
  // three and four holes, while 13 falls to OFF. A centre staple comes from staple mode 8 or from
  // the centre fold switch, and that fold switch also writes a Folding command.
  RunPluginCases({
      {"booklet by the driver", booklet(1, false), "Duplex", "DuplexON "},
      {"booklet by the driver: layout", booklet(1, false), "Layout", "LayoutNormal "},
      {"booklet by the driver, adhesive binding", booklet(1, true), "Layout", "LayoutAdhesive "},
      {"booklet by the device", booklet(0, false), "Duplex", "DuplexOFF "},
      {"booklet by the device: layout", booklet(0, true), "Layout", "LayoutBooklet4in1 "},
      {"simplex", [](pjltest::Job &j) { j.settings.nDuplex = 1; }, "Duplex", "DuplexOFF "},
      {"centre staple", [](pjltest::Job &j) { j.settings.bStaple = 1, j.settings.nStapleMode = 8; }, "Finish",
       "CenterStaple "},
      {"centre staple by the fold", [](pjltest::Job &j) { j.settings.bCenterStapleFold = 1; }, "Finish", "CenterStaple "},
      {"two points", [](pjltest::Job &j) { j.settings.bStaple = 1, j.settings.nStapleMode = 7; }, "Finish",
       "FinishAny2Point "},
      {"punch 5", [](pjltest::Job &j) { j.settings.bPunch = 1, j.settings.nPunchNum = 5; }, "HolePunch", "TwoHoles "},
      {"punch 9", [](pjltest::Job &j) { j.settings.bPunch = 1, j.settings.nPunchNum = 9; }, "HolePunch", "ThreeHoles "},
      {"punch 12", [](pjltest::Job &j) { j.settings.bPunch = 1, j.settings.nPunchNum = 12; }, "HolePunch", "FourHoles "},
      {"punch 13", [](pjltest::Job &j) { j.settings.bPunch = 1, j.settings.nPunchNum = 13; }, "HolePunch",
       "HolePunchOFF "},
      {"custom paper in inches",
       [](pjltest::Job &j) {
         // Both facts are needed: the paper is known and it is custom. Unit 1 adds the inch
         // command after the common XYI one; with the unit left untouched, the next case gets the
         // millimetre command instead.
         j.job.facts.printed_paper_known = j.job.facts.printed_paper_custom = true;
         j.settings.byUnitInUserDefPaper = 1;
       },
       "OutPaperSize", "OutPaperCustomXYI OutPaperCustomI "},
      {"custom paper in millimetres",
       [](pjltest::Job &j) { j.job.facts.printed_paper_known = j.job.facts.printed_paper_custom = true; },
       "OutPaperSize", "OutPaperCustomXYI OutPaperCustomM "},
      {"a standard paper", [](pjltest::Job &j) { j.job.facts.printed_paper_known = true; }, "OutPaperSize",
       "OutPaperSize "},
      {"media of a tray without its entry",
       facts([](pjltest::Job &j) { j.model->MediaTypeDetail = 1, j.settings.nDefaultSource = 258; }), "MediaType_cb", ""},
      {"pre-punched of a tray without its entry",
       facts([](pjltest::Job &j) { j.model->MediaTypeDetail = 1, j.settings.nDefaultSource = 258; }), "MediaPrepunched",
       "Punch_OFF "},
      {"pre-punched without detailed media", [](pjltest::Job &j) { j.model->MediaTypeDetail = 0; }, "MediaPrepunched",
       ""},
      {"poster counts as no N-up", [](pjltest::Job &j) { j.settings.bNup = 1, j.settings.nNup = 8; }, "Nup", ""},
      {"16-up", [](pjltest::Job &j) { j.settings.bNup = 1, j.settings.nNup = 5; }, "Nup", "16up "},
      {"N-up code without its switch", [](pjltest::Job &j) { j.settings.nNup = 2; }, "Nup", ""},
      {"6-up portrait", [](pjltest::Job &j) { j.settings.bNup = 1, j.settings.nNup = 3; }, "Orientation", "Landscape "},
      {"2-up landscape", [](pjltest::Job &j) { j.settings.bNup = 1, j.settings.nNup = 1, j.settings.nOrientation = 2; },
       "Orientation", "Portrait "},
      {"the automatic tray chains",
       [](pjltest::Job &j) { j.settings.nDefaultSource = j.job.facts.automatic_tray; }, "TrayChain", "TrayChainYES "},
      {"another tray does not", [](pjltest::Job &j) { j.settings.nDefaultSource = 258; }, "TrayChain", "TrayChainNO "},
      {"fold 15", [](pjltest::Job &j) { j.settings.bFolding = 1, j.settings.nFoldingMode = 15; }, "Folding", "MHalfFold "},
      {"fold 16", [](pjltest::Job &j) { j.settings.bFolding = 1, j.settings.nFoldingMode = 16; }, "Folding", "HalfFoldIn "},
      {"no fold, centre staple", [](pjltest::Job &j) { j.settings.bCenterStapleFold = 1; }, "Folding", "FoldCntrFoldIn "},
      {"printed front cover", [](pjltest::Job &j) { j.settings.bFrontCover = 1, j.settings.nFrontCoverMode = 5; },
       "FrontCover", "Print_Fcover_PJL "},
      {"front cover the driver inserts",
       [](pjltest::Job &j) {
         // Mode 5 would write Print_Fcover_PJL, as in the case above. capability[2] says that the
         // driver inserts the cover itself, so the device is told FrontCoverOFF.
         j.settings.bFrontCover = 1, j.settings.nFrontCoverMode = 5;
         j.job.facts.capability[2] = 1;
       },
       "FrontCover", "FrontCoverOFF "},
      {"blank back cover", [](pjltest::Job &j) { j.settings.bBackCover = 1, j.settings.nBackCoverMode = 4; },
       "BackCover", "Blank_Bcover_PJL "},
      {"duplicated transparencies", [](pjltest::Job &j) { j.settings.bOHP = 1, j.settings.nOHPMode = 2; },
       "OHP_Interleave", "Duplicate_OHPInt "},
      {"page-program covers", [](pjltest::Job &) {}, "PIFrontCover", "PIFrontCoverOFF "},
      {"divided finishing", [](pjltest::Job &j) { j.settings.bPageLoop = 1; }, "DivideFinish", "DivideFinish "},
      {"image shift writes nothing", [](pjltest::Job &j) { j.settings.nFrontImgShiftX = 5; }, "ImageShift", ""},
      {"print position without the model's switch", [](pjltest::Job &j) { j.model->PrintPosition = 0; },
       "PrintPositionSetting", ""},
      {"tray mapping", [](pjltest::Job &) {}, "TrayMapping", "TrayMappingOFF "},
      {"face up, 1 to N", [](pjltest::Job &j) { j.settings.nOutputMode = 3; }, "OutputOrder", "FaceUpOneN "},
  });
}

// Colour and quality.
TEST(PjlPluginGroups, ColourAndQuality) {
  // Has pairs for the image screen and the text black, and none for graphics. That gap is used on
  // purpose: under the preset, Graph_RGBGray must write nothing.
  static const ColorCommandPair photo[] = {{"Img_Halftone", "Img_Detail"}, {"Text_RGBGray", "Text_BandG"}, {}};
  auto preset = [](int match) {
    return [match](pjltest::Job &j) {
      j.settings.nColorMatch = static_cast<BYTE>(match);
      j.job.color_preset = photo;
    };
  };
  // Leaves the preset attached while matching 8 selects the block. Graph_RGBGray shows the effect:
  // silent under the preset, it answers Graph_4Color once the block's own value counts.
  auto custom = [](std::function<void(OEMDEV &)> set) {
    return [set](pjltest::Job &j) {
      j.settings.nColorMatch = 8;
      j.job.color_preset = photo;
      set(j.settings);
    };
  };
  // Toner save acts in opposite ways on text edges: with custom colours it turns them off, with a
  // preset it turns them on. The three density rows fit level = density + 6: -5 gives 1, 0 gives 6
  // and 1 gives 7.
  RunPluginCases({
      {"preset over the block's screen", preset(2), "Img_Halftone", "Img_Detail "},
      {"preset pair of a text group", preset(2), "Text_RGBGray", "Text_BandG "},
      {"a group without a pair", preset(2), "Graph_RGBGray", ""},
      {"custom screen 1", custom([](OEMDEV &s) { s.ColorImage.nScreen = 1; }), "Img_Halftone", "Img_Detail "},
      {"custom black and grey", custom([](OEMDEV &s) { s.ColorChar.nMkBlack = 1; }), "Text_RGBGray", "Text_BandG "},
      {"custom four colours", custom([](OEMDEV &s) { s.ColorGraphics.nMkBlack = 0; }), "Graph_RGBGray", "Graph_4Color "},
      {"custom sRGB image", custom([](OEMDEV &s) { s.nImageRGBColor = 1; }), "Img_RGBProf", "Img_sRGB "},
      {"custom graphics match the image", custom([](OEMDEV &s) { s.nColorGraphics = 1; }), "Graphics",
       "Graph_MatchImage "},
      {"custom common profile", custom([](OEMDEV &s) { s.nCommonRGBColor = 0; }), "HPProfile", "HPProfile_None "},
      {"custom image edges", custom([](OEMDEV &s) { s.bImageEdgeEnhance = 1; }), "Img_Edge", "Img_EdgeON "},
      {"custom text edges off", custom([](OEMDEV &s) { s.bTonerSave = 1; }), "Text_Edge", "Text_EdgeOFF "},
      {"preset text edges follow toner save", [](pjltest::Job &j) { j.settings.bTonerSave = 1; }, "Text_Edge",
       "Text_EdgeON "},
      {"preset graphics edges without toner save", [](pjltest::Job &) {}, "Graph_Edge", "Graph_EdgeOFF "},
      {"draft print", [](pjltest::Job &j) { j.settings.bDraftPrint = 1; }, "TonerSave", "DraftPrintON "},
      {"grey scale by mode 4", [](pjltest::Job &j) { j.settings.nColorMode = 4; }, "SelectColor", "GrayScale "},
      {"grey scale on the MFP by mode 1", [](pjltest::Job &j) { j.settings.nColorMode = 1; }, "SelectColorMFP",
       "GrayScale "},
      {"black and yellow", [](pjltest::Job &j) { j.settings.nColorMode = 2, j.settings.nSelectTwoColors = 5; },
       "TwoColors", "BlackYellow "},
      {"two colours only in mode 2", [](pjltest::Job &j) { j.settings.nSelectTwoColors = 5; }, "TwoColors", ""},
      {"a resolution no row carries",
       [](pjltest::Job &j) {
         // Set before the facts are derived again, so that the lookup runs with this value. As no
         // row carries it, the group is left out rather than given a default resolution.
         j.settings.byResolution = 99;
         qv::render::FillPjlModelFacts(j.job.facts, j.settings, j.model.get());
       },
       "Resolution", ""},
      {"edge type without its switch", [](pjltest::Job &j) { j.model->EdgeType_op = 1; }, "EdgeType_op", "EdgeA "},
      {"edge type 2", [](pjltest::Job &j) { j.model->EdgeType_op = 1, j.settings.bEdgeType = 1, j.settings.nEdgeType = 2; },
       "EdgeType_op", "EdgeD "},
      {"edge type without the model's", [](pjltest::Job &j) { j.model->EdgeType_op = 0; }, "EdgeType_op", ""},
      {"colour matching off", [](pjltest::Job &j) { j.settings.nColorMatch = 9; }, "ColorMatching", "ColorMatchingNO "},
      {"density 0", [](pjltest::Job &j) { j.settings.nMonoDensity = 0; }, "LowDensity", "LowDensityLevel6 "},
      {"density -5", [](pjltest::Job &j) { j.settings.nMonoDensity = -5; }, "LowDensity", "LowDensityLevel1 "},
      {"density 1", [](pjltest::Job &j) { j.settings.nMonoDensity = 1; }, "LowDensity", "LowDensityLevel7 "},
      {"smoothing 3", [](pjltest::Job &j) { j.settings.bSmoothing = 1, j.settings.nSmoothing = 3; }, "Smoothing",
       "SmoothingType3 "},
      {"smoothing type without its switch", [](pjltest::Job &j) { j.settings.nSmoothing = 3; }, "Smoothing",
       "SmoothingOFF "},
      {"brightness", [](pjltest::Job &) {}, "ColAdj_Brightness", "ColAdj_Brightness "},
  });
}

}  // namespace
