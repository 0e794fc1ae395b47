// The one header walk with the job's generation as a parameter: the groups whose 2012 rules differ from the
// 2016 driver's, the older (PJL version 1) and newer stamp command sets, and groups ruled alike giving the
// same commands through both generations.
#include <functional>

#include "pjl_fixture.h"

namespace {

using qv::render::PjlGeneration;

std::string Names(pjltest::Job &j, PjlGeneration generation, const char *group) {
  j.job.generation = generation;
  std::string all;
  for (const auto &step : qv::render::PjlGroupCommands(j.job, group)) all += std::string(step.name) + " ";
  return all;
}

struct Case {
  const char *name;
  std::function<void(pjltest::Job &)> setup;
  const char *group;
  const char *driver;  // null: the 2016 rule is not the point of the case
  const char *plugin;
};

void Version(pjltest::Job &j, int v) { j.model->VQPJLVer = v; }

const std::vector<Case> &Cases() {
  static const ColorCommandPair photo[] = {{"Img_Halftone", "Img_Detail"}, {"Img_Edge", "Img_EdgeON"}, {}};
  static const std::vector<Case> cases = {
      {"VqDriver after version 1", [](pjltest::Job &j) { Version(j, 2); }, "VqDriver", "", "VqDriver "},
      {"VqDriver at version 1", [](pjltest::Job &j) { Version(j, 1); }, "VqDriver", "", ""},
      {"forced full colour", [](pjltest::Job &j) { j.settings.nColorMode = 3; }, "SelectColorMFP", "ForcedFullColor ",
       "FullColor "},
      {"two colours, MFP", [](pjltest::Job &j) { j.settings.nColorMode = 2; }, "SelectColorMFP", "2Color ", "2Color "},
      {"two colours, select", [](pjltest::Job &j) { j.settings.nColorMode = 2; }, "SelectColor", "FullColor ", "FullColor "},
      {"two colours, pair", [](pjltest::Job &j) { j.settings.nColorMode = 2; }, "TwoColors", "BlackRed ", "BlackRed "},
      {"custom screen 0",
       [](pjltest::Job &j) {
         j.settings.nColorMatch = 8;
         j.settings.ColorImage.nScreen = 0;
       },
       "Img_Halftone", "Img_UltraDetail ", "Img_Smooth "},
      {"custom black only",
       [](pjltest::Job &j) {
         j.settings.nColorMatch = 8;
         j.settings.ColorImage.nMkBlack = 2;
       },
       "Img_RGBGray", "Img_BlackOnly ", "Img_BlackOnly "},
      {"photo preset, halftone",
       [](pjltest::Job &j) {
         j.settings.nColorMatch = 2;
         j.settings.ColorImage.nScreen = 2;
         j.job.color_preset = photo;
       },
       "Img_Halftone", "Img_Detail ", "Img_Detail "},
      {"photo preset, edge",
       [](pjltest::Job &j) {
         j.settings.nColorMatch = 2;
         j.job.color_preset = photo;
       },
       "Img_Edge", "Img_EdgeON ", "Img_EdgeOFF "},
      {"no preset, edge", [](pjltest::Job &) {}, "Img_Edge", "Img_EdgeOFF ", "Img_EdgeOFF "},
      {"no preset, text", [](pjltest::Job &) {}, "Text_RGBGray", "", ""},
      {"collate, driver separator page",
       [](pjltest::Job &j) {
         j.settings.bCollate = 1;
         j.settings.CoverPrinter.nSeparatorMode = 1;
         j.model->SeparatePagePrint = 1;
         j.model->SeparatePagePrintByDriver = 1;
       },
       "Collate", nullptr, ""},
      {"collate, device separator page",
       [](pjltest::Job &j) {
         j.settings.bCollate = 1;
         j.settings.CoverPrinter.nSeparatorMode = 1;
         j.model->SeparatePagePrint = 1;
         j.model->SeparatePagePrintByDriver = 0;
       },
       "Collate", nullptr, "CollateON "},
      {"header page by the device",
       [](pjltest::Job &j) {
         j.settings.CoverPrinter.nSeparatorMode = 1;
         j.model->SeparatePagePrint = 1;
         j.model->SeparatePagePrintByDriver = 0;
       },
       "WithHeaderPage", "WithHeaderPageOFF ", "WithHeaderPageON "},
      {"header page by the driver",
       [](pjltest::Job &j) {
         j.model->SeparatePagePrint = 1;
         j.model->SeparatePagePrintByDriver = 1;
       },
       "WithHeaderPage", nullptr, ""},
      {"2-up portrait",
       [](pjltest::Job &j) {
         j.settings.bNup = 1;
         j.settings.nNup = 1;
       },
       "Orientation", "Portrait ", "Landscape "},
      {"4-up portrait",
       [](pjltest::Job &j) {
         j.settings.bNup = 1;
         j.settings.nNup = 2;
       },
       "Orientation", "Portrait ", "Portrait "},
      {"driver booklet, landscape document",
       [](pjltest::Job &j) {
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
         Version(j, 1);
         j.model->HeaderFooterNumber_HeaderFooter = 0;
         j.model->HeaderFooterNumber_Number = 1;
         j.settings.DateTimePageNo.bDateTime = 1;
         j.settings.DateTimePageNo.nDT_PagetoPrint = 2;
       },
       "DateStamp", "DateStampFrntCvr ", "DateStampFrntCvr "},
      {"V1 has no DPE_ date",
       [](pjltest::Job &j) {
         Version(j, 1);
         j.settings.DateTimePageNo.bDateTime = 1;
       },
       "DPE_DateTime", "", ""},
      {"later version, no date stamp", [](pjltest::Job &j) { Version(j, 2); }, "DPE_DateTime", "", "DPE_DateTimeOFF "},
      {"later version, no date: its date group", [](pjltest::Job &j) { Version(j, 2); }, "DPE_DateTimeDate", "", ""},
      {"later version, date stamp: no old record",
       [](pjltest::Job &j) {
         Version(j, 2);
         j.settings.DateTimePageNo.bDateTime = 1;
       },
       "DateStamp", nullptr, ""},
      {"date colour 8",
       [](pjltest::Job &j) {
         Version(j, 2);
         j.settings.DateTimePageNo.bDateTime = 1;
         j.settings.DateTimePageNo.nDT_Color = 8;
       },
       "DPE_DateTimeColor", "", "DPE_DateTimeBlack "},
      {"date position 9",
       [](pjltest::Job &j) {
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
         Version(j, 1);
         j.settings.bCopyProtect = 1;
       },
       "CP_Pattern", "CP_PatternON ", "CP_PatternON "},
      {"later pattern without an item",
       [](pjltest::Job &j) {
         Version(j, 2);
         j.settings.bCopyProtect = 1;
       },
       "CP_Pattern", "CP_PatternON ", ""},
      {"job number only: active, no start number",
       [](pjltest::Job &j) {
         Version(j, 2);
         j.settings.bCopyProtect = 1;
         j.settings.bJobNumber = 1;
       },
       "StartNumber", "", ""},
      {"distribution number with digits",
       [](pjltest::Job &j) {
         Version(j, 2);
         j.settings.bCopyProtect = 1;
         j.settings.bDistributionNumber = 1;
         j.settings.bDigit = 1;
       },
       "StartNumber", "", "StartNumberRequireDigit "},
      {"back pattern 9",
       [](pjltest::Job &j) {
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
         Version(j, 2);
         j.settings.bCopyProtect = 1;
         j.settings.bStamp = 1;
       },
       "CPE_CompositeMethod", "", "CPE_Stamp "},
      {"V1 header and footer", [](pjltest::Job &j) { Version(j, 1); j.settings.bHeadFooter = 1; }, "HeaderFooter", "", ""},
      {"V1 header position",
       [](pjltest::Job &j) {
         Version(j, 1);
         j.settings.bHeadFooter = 1;
       },
       "HFE_HeaderPosition", "HFE_HeaderLeft ", "HFE_HeaderLeft "},
      {"later header with digits",
       [](pjltest::Job &j) {
         Version(j, 2);
         j.settings.bHeadFooter = 1;
         j.settings.bHFE_PrintHeader = 1;
         j.settings.bHFE_Digit = 1;
       },
       "HFE_HeadDistNum", "", "HFE_HeadDistNumNumOnly "},
      {"later footer off",
       [](pjltest::Job &j) {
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
  for (const Case &c : Cases()) {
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
  const char *groups[] = {"NonUI1", "NonUI2", "JobName", "JobRetention", "OutputMethod", "BoxHold", "HostName",
                          "EmailNotify", "SelectColor", "TwoColors", "TonerSave", "ColorMatching", "TrayChain",
                          "Nup", "Duplex", "Finish", "HolePunch", "Trim", "PileMode", "JobOffset", "OutputOrder",
                          "Folding", "FrontCover", "BackCover", "OHP_Interleave", "Chapter", "Tandem", "LowDensity",
                          "Smoothing", "CopyProtect", "CopyProtect_op", "HFE_HeaderPosition", "HFE_FooterPosition",
                          "UserAuthentication", "AccountTrack", "Embeded_3", "Orientation "};
  const std::function<void(OEMDEV &)> blocks[] = {
      [](OEMDEV &) {},
      [](OEMDEV &s) {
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
  for (const auto &fill : blocks)
    for (const char *group : groups) {
      pjltest::Job j;
      fill(j.settings);
      EXPECT_EQ(Names(j, PjlGeneration::kDriver2016, group), Names(j, PjlGeneration::kPlugin2012, group)) << group;
    }
}

// The 2012 job header over fixture macro files: every record writes "<name>", so the bytes show which
// records of which groups went out, in the file's order.
std::string Records(const std::vector<const char *> &groups) {
  auto records = [](std::string_view group) -> std::vector<const char *> {
    if (group == "NonUI1") return {"StartJob", "Comment", "UserName", "VQCOE", "DriverJobId", "StringCodeSet", "DateStamp"};
    if (group == "NonUI2") return {"OsType64bit", "DrvVersion", "DrvLanguageGerman", "DrvLanguageNorwegian", "EnterLang"};
    if (group == "JobRetention") return {"NormalPrint", "SecurePrint", "SaveBox"};
    if (group == "OutputMethod") return {"NormalPrint", "SecurePrint", "SecurePrintId", "SecPassword", "SaveBox"};
    if (group == "VqDriver") return {"VqDriver"};
    return {"Any"};
  };
  std::string source = "[PJL_StartCommand] commands\n";
  for (const char *g : groups) {
    source += std::string("@group ") + g + "\n";
    for (const char *r : records(g)) source += std::string(r) + " '\"<" + r + ">\"'\n";
  }
  return source;
}

TEST(PjlHeaderGeneration, PluginHeaderOnFixtureMacroFiles) {
  const std::string first = "<StartJob><Comment><UserName><VQCOE><DriverJobId><StringCodeSet><DateStamp>";
  struct Case {
    const char *name;
    std::vector<const char *> groups;
    std::function<void(pjltest::Job &)> setup;
    std::string written;
  };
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

TEST(PjlHeaderStoredAuthentication, StoredValuesOverTheBlocks) {
  pjltest::Job j;
  j.model->UserAuthentication_M = 1;
  j.model->AccountTrackSetting_M = 1;
  j.job.facts.user_authentication = "DevUserAuthentic_GeneralSV";
  j.job.facts.has_storage = true;
  j.settings.nUserType = 0;
  PJL_SET_WIDE(j.settings, szUserName, u"bob");
  j.settings.nServerSetting = 1;
  UserAuthValues stored{};
  stored.nUserType = 1;
  const char16_t carol[] = u"carol";
  std::memcpy(reinterpret_cast<BYTE *>(&stored) + offsetof(UserAuthValues, szUserName), carol, sizeof carol);
  const SHORT server = 4;
  std::memcpy(reinterpret_cast<BYTE *>(&stored) + offsetof(UserAuthValues, nServerSetting), &server, sizeof server);

  for (auto generation : {PjlGeneration::kDriver2016, PjlGeneration::kPlugin2012}) {
    j.job.stored_auth = nullptr;
    EXPECT_EQ(Names(j, generation, "UserAuthentication"), "PublicUser PublicUserPassword UserAuthSVType_None ");
    j.job.stored_auth = &stored;
    EXPECT_EQ(Names(j, generation, "UserAuthentication"),
              "RecipientUser RecipientUserName RecipientPassword UserAuthSVType_Numb ServerSetting ");
    EXPECT_EQ(Names(j, generation, "AccountTrack"), "");  // the block's user type is the public one
  }
  qv::render::PjlValue value;
  j.job.stored_auth = &stored;
  ASSERT_EQ(qv::render::ResolvePjlPlaceholder(j.job, "%s{(RecipientUserName),64,UTF8,0}", value), 1);
  EXPECT_EQ(value.text, "carol");
  ASSERT_EQ(qv::render::ResolvePjlPlaceholder(j.job, "%s{(ServerSetting),3,ANSI,0}", value), 1);
  EXPECT_EQ(value.text, "4");
  j.job.stored_auth = nullptr;
  ASSERT_EQ(qv::render::ResolvePjlPlaceholder(j.job, "%s{(RecipientUserName),64,UTF8,0}", value), 1);
  EXPECT_EQ(value.text, "bob");
  ASSERT_EQ(qv::render::ResolvePjlPlaceholder(j.job, "%s{(ServerSetting),3,ANSI,0}", value), 1);
  EXPECT_EQ(value.text, "1");
}

}  // namespace
