// The job header of the demo model for a few settings sets, line by line. Every expected line is the text of
// the command the group rule picks in models/RXT410/QVPDRJ1M.src.
#include <functional>

#include "pclxl_decode.h"
#include "pjl_fixture.h"
#include "xl_encoder.h"

namespace {

// The lines every job of the demo model starts and ends its header with.
const std::vector<std::string> kStart = {
    "\x1B%-12345X@PJL",
    "@PJL COMMENT \"RXT410 PCL XL\"",
    "@PJL SET USERNAME=\"alice\"",
    "@PJL SET STRINGCODESET=UTF8",
    "@PJL SET JOBDATE=20261215",
};
// Header() puts these last in each expected list. ENTER LANGUAGE has to close the header, because
// after it the printer reads the bytes as PCL XL and no longer as PJL.
const std::vector<std::string> kEnd = {
    "@PJL SET OSTYPE=WIN64",
    "@PJL SET DRIVERVERSION=\"1.0\"",
    "@PJL SET DRIVERLANGUAGE=ENGLISH",
    "@PJL ENTER LANGUAGE=PCLXL",
};

// Puts a case's own lines between the fixed start and end, so a case lists only what its settings
// can change. With the five start lines, the first middle line is at index 5.
std::vector<std::string> Header(std::vector<std::string> middle) {
  std::vector<std::string> all = kStart;
  all.insert(all.end(), middle.begin(), middle.end());
  all.insert(all.end(), kEnd.begin(), kEnd.end());
  return all;
}

// One row: setup changes a fresh job, and lines is the whole header expected from it, start and
// end included but without the CR LF that pjltest::Lines takes off.
struct HeaderCase {
  const char *name;
  std::function<void(pjltest::Job &)> setup;
  std::vector<std::string> lines;
};

// Login needs the model's flags, the device's report and the user type together.
// AuthenticationForThePublicUser calls this first and then changes the type alone, so bob, his
// password and Sales are still in the settings there.
void EnableDeviceAuthentication(pjltest::Job &j) {
  j.model->UserAuthentication_M = 1;
  j.model->AccountTrackSetting_M = 1;
  j.job.facts.user_authentication = "DevUserAuthentic_Engin";
  j.job.facts.has_storage = true;
  j.settings.nUserType = 1;
  PJL_SET_WIDE(j.settings, szUserName, u"bob");
  // The six bytes go in without a terminator. The settings start zeroed, so TestDecrypt, which
  // measures with strnlen, still finds the end of the password.
  std::memcpy(j.settings.UserPass, "s3cret", 6);
  j.settings.nUserPassLen = 6;
  PJL_SET_WIDE(j.settings, szDepartmentName, u"Sales");
}

// The table is built once, at the first call, and handed out by reference. Each setup is only
// stored here and runs later on the job of its own row.
const std::vector<HeaderCase> &HeaderCases() {
  static const std::vector<HeaderCase> cases = {
      {"PlainJob", [](pjltest::Job &) {},
       Header({"@PJL JOB NAME=\"Report\"", "@PJL SET HOLD=OFF", "@PJL SET NOTIFY=OFF", "@PJL SET QTY=1",
               "@PJL SET RENDERMODE=COLOR", "@PJL SET COLORMODE=AUTO", "@PJL SET TEXTEDGE=OFF",
               "@PJL SET ORIENTATION=PORTRAIT", "@PJL SET DUPLEX=OFF", "@PJL SET STAPLE=OFF", "@PJL SET PUNCH=OFF",
               "@PJL SET USERAUTH=OFF"})},
      // A custom job name, a host name and secure print: "SecurePrintId" refuses, so only its command is left
      // out; without a password "SecPassword" is left out too, and with authentication off under secure print
      // the authentication group writes nothing.
      {"SecurePrintWithCustomName",
       [](pjltest::Job &j) {
         // Mode 1 takes the name from szJobName, so the JOB line says Payroll and not the
         // fixture's document name Report.
         j.settings.nJobNameMode = 1;
         PJL_SET_WIDE(j.settings, szJobName, u"Payroll");
         j.job.host_name = u"PC-17";
         // Output method 3 is secure print: HOLD turns ON and HOLDTYPE=PRIVATE follows it. In the
         // other rows the method stays 0 and a single HOLD=OFF is written.
         j.settings.nOutputMethod = 3;
         j.settings.bEmailNotify = 1;
         PJL_SET_WIDE(j.settings, szEmailAddress, u"a@b.example");
         // Orientation 2 gives LANDSCAPE. The rows that leave the field at 0 expect PORTRAIT.
         j.settings.nOrientation = 2;
       },
       Header({"@PJL JOB NAME=\"Payroll\"", "@PJL SET HOLD=ON", "@PJL SET HOLDTYPE=PRIVATE", "@PJL SET HOSTNAME=\"PC-17\"",
               "@PJL SET NOTIFY=ON", "@PJL SET NOTIFYADDRESS=\"a@b.example\"", "@PJL SET QTY=1",
               "@PJL SET RENDERMODE=COLOR", "@PJL SET COLORMODE=AUTO", "@PJL SET TEXTEDGE=OFF",
               "@PJL SET ORIENTATION=LANDSCAPE", "@PJL SET DUPLEX=OFF", "@PJL SET STAPLE=OFF", "@PJL SET PUNCH=OFF"})},
      {"AuthenticationOnAtTheDevice", EnableDeviceAuthentication,
       Header({"@PJL JOB NAME=\"Report\"", "@PJL SET HOLD=OFF", "@PJL SET NOTIFY=OFF", "@PJL SET QTY=1",
               "@PJL SET RENDERMODE=COLOR", "@PJL SET COLORMODE=AUTO", "@PJL SET TEXTEDGE=OFF",
               "@PJL SET ORIENTATION=PORTRAIT", "@PJL SET DUPLEX=OFF", "@PJL SET STAPLE=OFF", "@PJL SET PUNCH=OFF",
               "@PJL SET USERAUTH=ON", "@PJL SET AUTHUSER=\"bob\"", "@PJL SET AUTHPASSWORD=\"s3cret\"",
               "@PJL SET AUTHSERVER=NONE", "@PJL SET DEPARTMENT=\"Sales\""})},  // no department password: left out
      {"AuthenticationForThePublicUser",
       [](pjltest::Job &j) {
         // This call must come before the next line: it sets nUserType to 1 itself and would
         // overwrite the 2, which would turn the row into bob's login again.
         EnableDeviceAuthentication(j);
         // Type 2 logs in as Public with an empty password. The department line goes too, although
         // szDepartmentName still holds Sales.
         j.settings.nUserType = 2;
       },
       Header({"@PJL JOB NAME=\"Report\"", "@PJL SET HOLD=OFF", "@PJL SET NOTIFY=OFF", "@PJL SET QTY=1",
               "@PJL SET RENDERMODE=COLOR", "@PJL SET COLORMODE=AUTO", "@PJL SET TEXTEDGE=OFF",
               "@PJL SET ORIENTATION=PORTRAIT", "@PJL SET DUPLEX=OFF", "@PJL SET STAPLE=OFF", "@PJL SET PUNCH=OFF",
               "@PJL SET USERAUTH=ON", "@PJL SET AUTHUSER=\"Public\"", "@PJL SET AUTHPASSWORD=\"\"",
               "@PJL SET AUTHSERVER=NONE"})},
      {"FinishingAndCollatedCopies",
       [](pjltest::Job &j) {
         // The expected lines hold no collation line, so the count shows only as QTY=12. Which
         // collate command is picked, and that it needs has_storage, is checked in
         // CollateRecordsTheDeviceCopyCount.
         j.settings.nCopies = 12;
         j.settings.bCollate = 1;
         j.job.facts.has_storage = true;
         // The fixture starts with nDuplex 1, which gives DUPLEX=OFF and no binding line. With 2
         // the header says ON and adds BINDING, here TOP from the binding fact 2.
         j.settings.nDuplex = 2;
         j.job.facts.binding = 2;
         j.settings.bStaple = 1;
         // Mode 3 is the left staple. A mode the model has no option for falls back to STAPLE=OFF,
         // as GroupRuleEdgeCases shows with 9.
         j.settings.nStapleMode = 3;
         j.settings.bPunch = 1;
         // nPunchNum is a code and not a number of holes: 8 comes out as PUNCH=3, and in the
         // placeholder tests 1 comes out as 2.
         j.settings.nPunchNum = 8;
       },
       Header({"@PJL JOB NAME=\"Report\"", "@PJL SET HOLD=OFF", "@PJL SET NOTIFY=OFF", "@PJL SET QTY=12",
               "@PJL SET RENDERMODE=COLOR", "@PJL SET COLORMODE=AUTO", "@PJL SET TEXTEDGE=OFF",
               "@PJL SET ORIENTATION=PORTRAIT", "@PJL SET DUPLEX=ON", "@PJL SET BINDING=TOP", "@PJL SET STAPLE=LEFT",
               "@PJL SET PUNCH=3", "@PJL SET USERAUTH=OFF"})},
      {"GreyScale", [](pjltest::Job &j) { j.settings.nColorMode = 1; j.settings.bTonerSave = 1; },
       Header({"@PJL JOB NAME=\"Report\"", "@PJL SET HOLD=OFF", "@PJL SET NOTIFY=OFF", "@PJL SET QTY=1",
               "@PJL SET RENDERMODE=GRAYSCALE", "@PJL SET COLORMODE=AUTO", "@PJL SET TEXTEDGE=ON",
               "@PJL SET ORIENTATION=PORTRAIT", "@PJL SET DUPLEX=OFF", "@PJL SET STAPLE=OFF", "@PJL SET PUNCH=OFF",
               "@PJL SET USERAUTH=OFF"})},
      {"CustomColour",
       [](pjltest::Job &j) {
         // Colour setting 8 is CUSTOM. It brings in the IMAGESCREEN line, filled from
         // ColorImage.nScreen, where 1 is DETAIL; the rows with automatic colour have no such
         // line.
         j.settings.nColorMatch = 8;
         j.settings.ColorImage.nScreen = 1;
         j.settings.bCharEdgeEnhance = 1;
       },
       Header({"@PJL JOB NAME=\"Report\"", "@PJL SET HOLD=OFF", "@PJL SET NOTIFY=OFF", "@PJL SET QTY=1",
               "@PJL SET RENDERMODE=COLOR", "@PJL SET COLORMODE=CUSTOM", "@PJL SET IMAGESCREEN=DETAIL",
               "@PJL SET TEXTEDGE=ON", "@PJL SET ORIENTATION=PORTRAIT", "@PJL SET DUPLEX=OFF", "@PJL SET STAPLE=OFF",
               "@PJL SET PUNCH=OFF", "@PJL SET USERAUTH=OFF"})},
      {"ColourPreset",
       [](pjltest::Job &j) {
         // The job keeps only a pointer to the pairs, so the array must outlive this lambda and is
         // static. It carries no count; the empty pair marks its end.
         static const ColorCommandPair preset[] = {{"Img_Halftone", "Img_Smooth"}, {}};
         j.job.color_preset = preset;
         // Setting 2 gives COLORMODE=PHOTO. SMOOTH comes from the preset's pair, since ColorImage
         // is left at zero here.
         j.settings.nColorMatch = 2;
       },
       Header({"@PJL JOB NAME=\"Report\"", "@PJL SET HOLD=OFF", "@PJL SET NOTIFY=OFF", "@PJL SET QTY=1",
               "@PJL SET RENDERMODE=COLOR", "@PJL SET COLORMODE=PHOTO", "@PJL SET IMAGESCREEN=SMOOTH",
               "@PJL SET TEXTEDGE=OFF", "@PJL SET ORIENTATION=PORTRAIT", "@PJL SET DUPLEX=OFF", "@PJL SET STAPLE=OFF",
               "@PJL SET PUNCH=OFF", "@PJL SET USERAUTH=OFF"})},
      // Names with line ends, quotes and the escape byte stay inside their own quoted value.
      {"HostileNames",
       [](pjltest::Job &j) {
         // The quote turns into an apostrophe, and the carriage return and the escape byte into
         // one blank each. The rest of the injected text stays readable, but as part of the job
         // name.
         j.job.document_name = u"Q3\"\r@PJL SET HOLD=OFF\x1B%-12345X";
         // TestUserName reads this global when the header is written. CR and LF become a blank
         // each, which is why the expected name has two blanks after eve.
         pjltest::g_user_name = "eve\r\n@PJL ENTER LANGUAGE=PCL\"";
         j.job.host_name = u"h\"\r\n";
       },
       [] {
         // Header() always puts in the line for alice, so this row builds its list in a lambda
         // called on the spot and then replaces that line.
         std::vector<std::string> lines = Header(
             {"@PJL JOB NAME=\"Q3' @PJL SET HOLD=OFF %-12345X\"", "@PJL SET HOLD=OFF", "@PJL SET HOSTNAME=\"h'  \"",
              "@PJL SET NOTIFY=OFF", "@PJL SET QTY=1", "@PJL SET RENDERMODE=COLOR", "@PJL SET COLORMODE=AUTO",
              "@PJL SET TEXTEDGE=OFF", "@PJL SET ORIENTATION=PORTRAIT", "@PJL SET DUPLEX=OFF", "@PJL SET STAPLE=OFF",
              "@PJL SET PUNCH=OFF", "@PJL SET USERAUTH=OFF"});
         // Index 2 is the USERNAME line of kStart. A line added before it there has to move this
         // index too.
         lines[2] = "@PJL SET USERNAME=\"eve  @PJL ENTER LANGUAGE=PCL'\"";
         return lines;
       }()},
  };
  return cases;
}

TEST(PjlJobHeader, DemoModelHeadersLineByLine) {
  for (const HeaderCase &c : HeaderCases()) {
    pjltest::Job job;
    c.setup(job);
    qv::render::WritePjlJobHeader(job.job);
    std::string out = job.out();
    // The name is put back before the first ASSERT, which leaves the test on failure and would
    // otherwise hand the hostile name to the tests that run after this one.
    pjltest::g_user_name = "alice";
    EXPECT_TRUE(pjltest::SameLines(pjltest::Lines(out), c.lines)) << c.name;
    // Guards the substr below: with fewer than two bytes, size() - 2 would wrap around and substr
    // would throw.
    ASSERT_GE(out.size(), 2u);
    // Lines() gives the same elements whether or not the last line has its CR LF, so the end of
    // the output needs a check of its own.
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n") << c.name;
    // The document name of HostileNames brings an escape byte too; if it got through, the count
    // would be 2.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\x1B'), 1) << c.name;  // the one UEL of the header
  }
}

TEST(PjlJobHeader, DecoderAcceptsHeaderStreamAndTrailer) {
  pjltest::Job job;
  qv::render::WritePjlJobHeader(job.job);
  std::string header = job.out();
  qv::render::XLWriterState xl;
  // The session writer appends to the sink that already holds the header, so the decoder gets one
  // stream in the order a printer would.
  xl.sink = &job.sink;
  qv::render::XLOpenJobSession(xl);
  qv::render::XLCloseJobSession(xl);
  // out() returns everything written so far; this size is where the trailer starts.
  size_t before_trailer = job.sink.bytes().size();
  qv::render::WritePjlJobTrailer(job.job);
  std::string trailer = job.out().substr(before_trailer);
  EXPECT_EQ(trailer, "\x1B%-12345X@PJL EOJ\r\n\x1B%-12345X");

  qv::pclxl::DecodeResult decoded = qv::pclxl::decode_job(job.sink.bytes());
  ASSERT_TRUE(decoded) << decoded.error.offset << ": " << decoded.error.message;
  // The decoder has to split exactly where PCL XL begins: a byte lost or added at the seam would
  // make the prefix differ from the header.
  EXPECT_EQ(decoded.job->prefix, header);
  EXPECT_EQ(decoded.job->protocol_class, 2);
  EXPECT_FALSE(decoded.job->all(0x41).empty());  // BeginSession
}

TEST(PjlJobHeader, GroupsFollowFileOrder) {
  const char *forward = "[PJL_StartCommand] commands\n@group NonUI1\nStartJob '\"S\"'\n@group JobName\nJobNameAuto '\"J\"'\n";
  const char *reverse = "[PJL_StartCommand] commands\n@group JobName\nJobNameAuto '\"J\"'\n@group NonUI1\nStartJob '\"S\"'\n";
  for (auto [source, expected] : {std::pair{forward, "SJ"}, std::pair{reverse, "JS"}}) {
    // Passing tables replaces the demo model's commands, while the model itself stays. Each
    // command writes one letter without a line end, so the output spells the order of the groups.
    pjltest::Job job(pjltest::LoadTables(qv::vmdc::CompileFixture(source, qv::vmdc::FileKind::Command)));
    qv::render::WritePjlJobHeader(job.job);
    EXPECT_EQ(job.out(), expected);
  }
}

// The rules the reference cases single out, on the command names a group picks.
TEST(PjlJobHeader, GroupRuleEdgeCases) {
  // Each name is followed by a blank, so an empty string means that the group picked no command at
  // all.
  auto names = [](pjltest::Job &j, const char *group) {
    std::string all;
    for (const auto &step : qv::render::PjlGroupCommands(j.job, group)) all += std::string(step.name) + " ";
    return all;
  };
  // One job serves the whole test, so every expectation rests on the settings made above it and
  // the blocks cannot be reordered freely.
  pjltest::Job j;
  j.settings.nOutputMethod = 3;
  // Picking and writing are separate steps: SecurePrintId is in the list although its placeholder
  // later refuses and drops the command.
  EXPECT_EQ(names(j, "OutputMethod"), "SecurePrint SecurePrintId SecPassword ");
  EXPECT_EQ(names(j, "JobRetention"), "SecurePrint ");
  j.job.facts.user_authentication = "DevUserAuthentic_Dis";
  EXPECT_EQ(names(j, "UserAuthentication"), "");
  j.settings.nOutputMethod = 0;
  EXPECT_EQ(names(j, "UserAuthentication"), "UserAuthenticationOFF ");
  j.settings.nOutputMethod = 5;
  EXPECT_EQ(names(j, "JobRetention"), "SaveBox ");
  EXPECT_EQ(names(j, "OutputMethod"), "");
  j.settings.bStaple = 1;
  j.settings.nStapleMode = 9;  // no staple option of the model has this value
  EXPECT_EQ(names(j, "Staple"), "StapleOFF ");
  EXPECT_EQ(names(j, "Img_Edge"), "Img_EdgeOFF ");
  EXPECT_EQ(names(j, "Graph_RGBGray"), "");
  EXPECT_EQ(names(j, "Embeded_3"), "");

  j.model->UserAuthentication_M = 1;
  j.job.facts.user_authentication = "DevUserAuthentic_InterSV";
  j.model->InterimAuthenticSetting = 1;
  j.settings.nUserType = 1;
  // The count is set directly, without ReadInterimRecord and its limit, so the cap of ten seen
  // below is the group rule's own.
  j.job.interim_controls.resize(12);
  for (auto &c : j.job.interim_controls) c.type = 2;
  j.job.interim_control_count = 12;
  auto steps = qv::render::PjlGroupCommands(j.job, "UserAuthentication");
  EXPECT_EQ(std::count_if(steps.begin(), steps.end(), [](const auto &s) { return s.name == "Interim_Numeric"; }), 10);
  EXPECT_EQ(steps.back().name, "Interim_ScreenID");
}

TEST(PjlJobHeader, ColourPresetByColourSetting) {
  ColorCommandPair automatic[] = {{"Img_Halftone", "Img_Smooth"}, {}};
  ColorCommandPair photo[] = {{"Img_Halftone", "Img_Detail"}, {}};
  // A list with nothing but its end mark is still a preset, with its own address. That keeps it
  // apart from nullptr, which means that no preset was found.
  ColorCommandPair disabled[] = {{}};
  ColorModeCommands sets[] = {{"Color_Auto", automatic}, {"Color_Photo", photo}, {"Color_Disable", disabled}, {}};
  struct Case {
    int color_match;
    const ColorCommandPair *pairs;
    const ColorCommandPair *plugin_pairs;  // the 2012 plug-in has no "Color_Disable" preset
  };
  // 0 and 7 both lead to the automatic set. 9 finds the disabled one, for which the plug-in falls
  // back to automatic, and 3 finds none.
  for (Case c : {Case{2, photo, photo}, Case{0, automatic, automatic}, Case{7, automatic, automatic},
                 Case{9, disabled, automatic}, Case{3, nullptr, nullptr}}) {
    EXPECT_EQ(qv::render::ChooseColorPreset(sets, c.color_match), c.pairs) << c.color_match;
    EXPECT_EQ(qv::render::ChooseColorPreset(sets, c.color_match, qv::render::PjlGeneration::kPlugin2012),
              c.plugin_pairs)
        << c.color_match;
  }
  EXPECT_EQ(qv::render::ChooseColorPreset(nullptr, 2), nullptr);
}

TEST(PjlJobHeader, CollateRecordsTheDeviceCopyCount) {
  pjltest::Job j;
  j.settings.nCopies = 7;
  j.settings.bCollate = 1;
  j.job.facts.has_storage = true;
  auto steps = qv::render::PjlGroupCommands(j.job, "Collate");
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].name, "CollateON");
  // The call that picks the commands also writes into the job: it stores the seven copies here, so
  // this can be read only after PjlGroupCommands.
  EXPECT_EQ(j.job.device_copies, 7);

  pjltest::Job by_public_field;  // the public DEVMODE's collation alone asks for it too
  by_public_field.job.public_collate = true;
  by_public_field.job.facts.has_storage = true;
  EXPECT_EQ(qv::render::PjlGroupCommands(by_public_field.job, "Collate").at(0).name, "CollateON");
  by_public_field.job.facts.has_storage = false;  // nowhere to keep the pages
  EXPECT_EQ(qv::render::PjlGroupCommands(by_public_field.job, "Collate").at(0).name, "CollateOFF");
}

}  // namespace
