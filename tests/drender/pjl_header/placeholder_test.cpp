// Placeholder keys, forms, widths and the value formatters, as a table of cases on one job.
#include <functional>

#include "pjl_fixture.h"

namespace {

using qv::render::PjlValue;
using qv::render::ResolvePjlPlaceholder;

// One row of a key table. The text has the form %s{(Key),width,charset,cipher}, or
// %s{API(Key),...} for keys that want the marker. Width is the most bytes to keep, charset is ANSI
// or UTF8, and the last field is 0 or the name of a cipher.
struct Case {
  const char *name;
  const char *text;
  std::function<void(pjltest::Job &)> setup;
  // Only compared as zero or not. Zero means the placeholder refuses, and EmitCommandText then
  // leaves out the whole command; nonzero with an empty value keeps the command and writes nothing
  // in the placeholder's place.
  int result;
  // Checked for refusals as well: each row with result 0 expects the text to be empty.
  std::string value;
};

// For rows that need nothing beyond the fixture: zeroed settings with one copy, the document
// Report, the user alice and the date 15 December 2026, which DateStamp writes as 20261215.
void None(pjltest::Job &) {}

// The first rows fix the parser's limits. A key of 31 characters is read and, being unknown, gives
// an empty value, while 32 are malformed and refuse. A width has at most three characters, so 1000
// refuses but " +2" is read as 2. Width -1 means no cut and 0 keeps nothing: 120 copies at width 2
// give 12, and 9999 at width -1 stays whole.
const std::vector<Case> &Cases() {
  // Worked values: paper sizes are in tenths of a millimetre, so 2100 is 210 mm or 8.268 inches,
  // written in thousandths as 8268; a size of 10 is raised to the least, 900. Brightness is scaled
  // down and cut toward zero, with a sign unless the result is 0: 12 gives +2, 4 gives 0.
  static const std::vector<Case> cases = {
      {"NotAPlaceholder", "%d plain", None, 1, ""},
      {"UserNameNeedsApi", "%s{(UserName),32,ANSI,0}", None, 0, ""},
      {"UserNameWithApi", "%s{API(UserName),32,ANSI,0}", None, 1, "alice"},
      {"ApiMarkerAnyCase", "%s{api(UserName),32,ANSI,0}", None, 1, "alice"},
      {"CopiesWidth3", "%s{(Copies),3,ANSI,0}", [](pjltest::Job &j) { j.settings.nCopies = 5; }, 1, "5"},
      {"CopiesCutToWidth", "%s{(Copies),2,ANSI,0}", [](pjltest::Job &j) { j.settings.nCopies = 120; }, 1, "12"},
      {"CopiesWidthWithBlanksAndSign", "%s{(Copies), +2,ANSI,0}", [](pjltest::Job &j) { j.settings.nCopies = 120; }, 1, "12"},
      {"WidthMinusOneDoesNotCut", "%s{(Copies),-1,ANSI,0}", [](pjltest::Job &j) { j.settings.nCopies = 9999; }, 1, "9999"},
      {"WidthZeroIsEmpty", "%s{(Copies),0,ANSI,0}", [](pjltest::Job &j) { j.settings.nCopies = 7; }, 1, ""},
      {"KeyOf32CharsIsMalformed", "%s{(ABCDEFGHIJKLMNOPQRSTUVWXYZ012345),3,ANSI,0}", None, 0, ""},
      {"KeyOf31CharsIsUnknown", "%s{(ABCDEFGHIJKLMNOPQRSTUVWXYZ01234),3,ANSI,0}", None, 1, ""},
      {"WidthOf4CharsIsMalformed", "%s{(Copies),1000,ANSI,0}", None, 0, ""},
      {"NoClosingBraceIsMalformed", "%s{(Copies),3,ANSI,0", None, 0, ""},
      {"NoCommaAfterKeyIsMalformed", "%s{(Copies)3,ANSI,0}", None, 0, ""},
      {"UnknownKeyIsEmpty", "%s{(NoSuchKey),3,ANSI,0}", None, 1, ""},
      {"BrightnessPositive", "%s{(ColAdj_Brightness),4,ANSI,0}", [](pjltest::Job &j) { j.settings.nMonoBrightness = 12; }, 1, "+2"},
      {"BrightnessNegative", "%s{(ColAdj_Brightness),4,ANSI,0}", [](pjltest::Job &j) { j.settings.nMonoBrightness = -12; }, 1, "-2"},
      {"BrightnessSmallIsZero", "%s{(ColAdj_Brightness),4,ANSI,0}", [](pjltest::Job &j) { j.settings.nMonoBrightness = 4; }, 1, "0"},
      {"CustomWidthInch", "%s{(CustomPaperWidthI),8,ANSI,0}", [](pjltest::Job &j) { j.job.facts.paper_width = 2100; }, 1, "8268"},
      {"CustomWidthMmClamped", "%s{(CustomPaperWidthM),8,ANSI,0}", [](pjltest::Job &j) { j.job.facts.paper_width = 10; }, 1, "900"},
      {"HolePunchFourIsOffHere", "%s{(HolePunch),3,ANSI,0}",
       [](pjltest::Job &j) { j.settings.bPunch = 1; j.settings.nPunchNum = 4; }, 1, "OFF"},
      {"HolePunchTwo", "%s{(HolePunch),3,ANSI,0}", [](pjltest::Job &j) { j.settings.bPunch = 1; j.settings.nPunchNum = 1; }, 1, "2"},
      {"StapleCenterWithoutStaple", "%s{(Staple),12,ANSI,0}", [](pjltest::Job &j) { j.settings.bCenterStapleFold = 1; }, 1, "CENTER"},
      {"StapleAny2Point", "%s{(Staple),12,ANSI,0}", [](pjltest::Job &j) { j.settings.bStaple = 1; j.settings.nStapleMode = 6; }, 1, "ANY2POINT"},
      {"BindingTop", "%s{(Binding),6,ANSI,0}", [](pjltest::Job &j) { j.job.facts.binding = 17; }, 1, "TOP"},
      {"DuplexBookletByDevice", "%s{(Duplex),3,ANSI,0}", [](pjltest::Job &j) { j.settings.nDuplex = 3; }, 1, "OFF"},
      {"DuplexBookletByDriver", "%s{(Duplex),3,ANSI,0}",
       [](pjltest::Job &j) { j.settings.nDuplex = 3; j.job.facts.capability[0] = 1; }, 1, "ON"},
      {"SecurePrintIdAlwaysRefuses", "%s{(SecurePrintId),8,ANSI,0}", None, 0, ""},
      {"BoxNumRefusesInAnyForm", "%s{API(BoxNum),8,ANSI,0}", None, 0, ""},
      {"PPSParam2AlwaysEmpty", "%s{API(PPSParam2),8,ANSI,0}", None, 1, ""},
      {"OutPaperSizeWrongFormIsEmpty", "%s{API(OutPaperSize),8,ANSI,0}",
       [](pjltest::Job &j) { j.job.facts.printed_paper_command = "A4"; }, 1, ""},
      {"CopiesWrongFormRefuses", "%s{API(Copies),8,ANSI,0}", None, 0, ""},
      {"ModelTextBackslashPairsBecomeLineEnds", "%s{(OutPaperSize),16,ANSI,0}",
       [](pjltest::Job &j) { j.job.facts.printed_paper_command = "A4\\\\X"; }, 1, "A4\r\nX"},
      {"PBModeNeedsPerfectBinding", "%s{(PBMode),8,ANSI,0}", [](pjltest::Job &j) { j.settings.nCoverMode = 3; }, 1, ""},
      {"PBModeTwoInOne", "%s{(PBMode),8,ANSI,0}",
       [](pjltest::Job &j) { j.settings.bPerfectBinding = 1; j.settings.nCoverMode = 3; }, 1, "2IN1"},
      {"BindingTrayPaperInsert", "%s{(PBTray),40,ANSI,0}", [](pjltest::Job &j) { j.settings.bPerfectBinding = 1; j.settings.nCoverTray = 10; }, 1,
       "PITRAY2,NOSET,NOSET,NOSET"},
      {"StampItemsArbitraryDateTime", "%s{(CP_Pattern),80,ANSI,0}",
       [](pjltest::Job &j) {
         // The value is a list of eight places, filled from the left and padded with OFF. Stamp
         // type 1 gives ARBITRARY, bTimeDate gives DATE, nTimeFormat 1 adds TIME and the serial
         // number follows, which leaves four places OFF.
         j.settings.bStamp = 1; j.settings.nStampType = 1; j.settings.bTimeDate = 1; j.settings.nTimeFormat = 1;
         j.settings.bSerialNo = 1;
       }, 1, "ARBITRARY,DATE,TIME,SERIALNUMBER,OFF,OFF,OFF,OFF"},
      {"StampItems2JobIdAfterSerial", "%s{(CP_Pattern2),80,ANSI,0}",
       [](pjltest::Job &j) { j.settings.bSerialNo = 1; j.settings.bJobNumber = 1; }, 1,
       "SERIALNUMBER,JOBID,OFF,OFF,OFF,OFF,OFF,OFF"},
      {"StampValueFixed", "%s{(CP_PatIdx),40,ANSI,0}",
       [](pjltest::Job &j) { j.settings.bCopyProtect = 1; j.settings.bStamp = 1; j.settings.nFixedStamp = 4; }, 1,
       "4,0,0,0,0,0,0,0"},
      {"DateFormatNeedsDateTime", "%s{(DPE_DateTimeDate),8,ANSI,0}", None, 1, ""},
      {"AngleZeroIsTheDiagonal", "%s{(CP_Angle),4,ANSI,0}", [](pjltest::Job &j) { j.settings.nAngle = 0; }, 1, "45"},
      {"PageProgramParametersEmptyWithoutEntries", "%s{(PPSParam),8,ANSI,0}", None, 1, ""},
      {"DateFormatThree", "%s{(DPE_DateTimeDate),8,ANSI,0}",
       [](pjltest::Job &j) { j.settings.DateTimePageNo.bDateTime = 1; j.settings.DPE_DateTime.wDateFormat = 2; }, 1, "DATE3"},
      {"CopyProtectContrastOnlyWithComposite", "%s{(CP_Contrast),12,ANSI,0}",
       [](pjltest::Job &j) { j.settings.nCPE_CP_Contrast = 2; }, 1, "CONTRASTN"},
      {"DateStampFromJobDate", "%s{API(DateStamp),8,ANSI,0}", None, 1, "20261215"},
      {"JobNameCutAtLineFeed", "%s{API(JobName),80,ANSI,0}", [](pjltest::Job &j) { j.job.document_name = u"Q3\nrest"; }, 1, "Q3"},
      {"InterimControlCountCapped", "%s{(InpControlCount),3,ANSI,0}", [](pjltest::Job &j) { j.job.interim_control_count = 12; }, 1, "10"},
      {"ControlTypeOfMissingControlRefuses", "%s{(InpControlType),16,ANSI,0}", None, 0, ""},
  };
  return cases;
}

TEST(PjlPlaceholder, KeysFormsAndWidths) {
  for (const Case &c : Cases()) {
    // Each row gets a new job, so no setup can leak into the next row.
    pjltest::Job job;
    c.setup(job);
    PjlValue value;
    int result = ResolvePjlPlaceholder(job.job, c.text, value);
    // Both sides are reduced to zero or not, so a row fixes whether the command survives and not
    // which nonzero number comes back.
    EXPECT_EQ(result != 0, c.result != 0) << c.name;
    EXPECT_EQ(value.text, c.value) << c.name;
  }
}

// Keys of the 2012 plug-in's header where the generation matters, and some it shares with the 2016 driver.
TEST(PjlPlaceholder, PluginKeysOfTheJob) {
  // Returns the setup for one brightness. The value is captured by copy because the returned
  // lambda runs long after this call has ended.
  auto brightness = [](SHORT v) { return [v](pjltest::Job &j) { j.settings.nMonoBrightness = v; }; };
  // The current interim item of a date-and-time kind with its zone (the fixture's cipher keeps texts as they are).
  auto zone = [](std::string hour, std::string minute = "") {
    // Copies both texts into the setup for the same reason. Only the minute rows pass a minute; in
    // the others that field has length 0.
    return [hour, minute](pjltest::Job &j) {
      auto field = [](const std::string &text) {
        qv::render::PjlCipherField f;
        f.bytes.assign(text.begin(), text.end());
        // The field always has 17 bytes with zeros after the text, while length keeps the real
        // size: "-5" is two characters, fifteen zeros and length 2.
        f.bytes.resize(17, 0);
        f.length = static_cast<uint16_t>(text.size());
        return f;
      };
      qv::render::PjlInterimControl c;
      // Type 4 with kind 4 is an item that has a time zone. The hour is written with two digits
      // and its sign, so -5 gives -05 and -0 gives 00. The minute takes its sign from the hour's
      // text, so 30 minutes in zone -0 still give -30.
      c.type = 4, c.datetime_kind = 4;
      c.tz_hour = field(hour), c.tz_minute = field(minute);
      j.job.interim_controls = {c};
      // The keys look at the current item only, so the list and the index must both be set.
      // Without an item the zone hour is an empty value, as a row below shows.
      j.job.current_control = 0;
    };
  };
  // These rows run as the 2012 plug-in. The number after PPSIndex is the value itself: a missing
  // number and 0 both give 1, and the number is held in 16 bits, so 65539 becomes 65539 - 65536 =
  // 3. The angle is coded differently from the driver, too: here 0 stays 0 and 1 is the 45 degree
  // diagonal, whereas Cases() expects 45 for 0.
  const Case cases[] = {
      {"PPSIndex3", "%s{(PPSIndex3),5,ANSI,0}", None, 1, "3"},
      {"PPSIndex12", "%s{(PPSIndex12),5,ANSI,0}", None, 1, "12"},
      {"PPSIndex alone", "%s{(PPSIndex),5,ANSI,0}", None, 1, "1"},
      {"PPSIndex0", "%s{(PPSIndex0),5,ANSI,0}", None, 1, "1"},
      {"PPSIndex beyond 16 bits", "%s{(PPSIndex65539),5,ANSI,0}", None, 1, "3"},
      {"brightness 12", "%s{(ColAdj_Brightness),4,ANSI,0}", brightness(12), 1, "+2"},
      {"brightness -7", "%s{(ColAdj_Brightness),4,ANSI,0}", brightness(-7), 1, "-1"},
      {"brightness 4", "%s{(ColAdj_Brightness),4,ANSI,0}", brightness(4), 1, "0"},
      {"user name cut to its width", "%s{API(UserName),5,ANSI,0}",
       [](pjltest::Job &) { pjltest::g_user_name = "abcdefghijklm"; }, 1, "abcde"},
      // Time zones of an interim date-and-time item.
      {"time zone -5", "%s{(InpDateTimeTZHour),4,ANSI,0}", zone("-5"), 1, "-05"},
      {"time zone -0", "%s{(InpDateTimeTZHour),4,ANSI,0}", zone("-0"), 1, "00"},
      {"time zone 9", "%s{(InpDateTimeTZHour),4,ANSI,0}", zone("9"), 1, "09"},
      {"time zone minute west", "%s{(InpDateTimeTZMinute),4,ANSI,0}", zone("-5", "30"), 1, "-30"},
      {"time zone minute of zone -0", "%s{(InpDateTimeTZMinute),4,ANSI,0}", zone("-0", "30"), 1, "-30"},
      {"time zone minute east", "%s{(InpDateTimeTZMinute),4,ANSI,0}", zone("9", "30"), 1, "30"},
      {"control type of a date item's unknown sub-kind", "%s{(InpControlType),16,ANSI,0}",
       [](pjltest::Job &j) {
         j.job.interim_controls.resize(1);
         // Kind 7 is not a known date sub-kind. The type key refuses in that case, so the command
         // is dropped instead of being sent with an empty type.
         j.job.interim_controls[0].type = 4, j.job.interim_controls[0].datetime_kind = 7;
         j.job.current_control = 0;
       }, 0, ""},
      {"interim count below 0", "%s{(InpControlCount),3,ANSI,0}", [](pjltest::Job &j) { j.job.interim_control_count = -3; },
       1, "0"},
      {"an interim key without an item", "%s{(InpDateTimeTZHour),4,ANSI,0}", None, 1, ""},
      // Stamps, numbering and copy protection.
      {"stamp items, nothing chosen", "%s{(CP_Pattern2),80,ANSI,0}", None, 1, "OFF,OFF,OFF,OFF,OFF,OFF,OFF,OFF"},
      {"stamp items, a fixed stamp without copy protection", "%s{(CP_Pattern2),80,ANSI,0}",
       [](pjltest::Job &j) { j.settings.bStamp = 1, j.settings.nStampType = 2, j.settings.bTimeDate = 1; }, 1,
       "OFF,DATE,OFF,OFF,OFF,OFF,OFF,OFF"},
      {"stamp items with time and job id", "%s{(CP_Pattern2),80,ANSI,0}",
       [](pjltest::Job &j) {
         // The row before shows the places without a time: a fixed stamp without copy protection
         // leaves the first place OFF, and DATE still follows in the second.
         j.settings.bStamp = 1, j.settings.nStampType = 1, j.settings.bTimeDate = 1;
         // The time place appears here through CP_DateTime.bTimeFormat, where the CP_Pattern row
         // of Cases() uses nTimeFormat. No serial number is set, so JOBID moves up directly behind
         // TIME and leaves no gap.
         j.settings.CP_DateTime.bTimeFormat = 1, j.settings.bJobNumber = 1;
       }, 1, "ARBITRARY,DATE,TIME,JOBID,OFF,OFF,OFF,OFF"},
      {"page stamp date while the stamp is off", "%s{(DPE_DateTimeDate),8,ANSI,0}", None, 0, ""},
      {"copy-protect time while its date and time are off", "%s{(CP_Time2),8,ANSI,0}", None, 0, ""},
      {"copy-protect date", "%s{(CP_Date),8,ANSI,0}",
       [](pjltest::Job &j) { j.settings.bTimeDate = 1, j.settings.nDateFormat = 4; }, 1, "DATE5"},
      {"page stamp time off by its switch", "%s{(DPE_DateTimeTime),8,ANSI,0}",
       [](pjltest::Job &j) {
         // The page stamp is on but its time switch is off, so the value is OFF even though
         // wTimeFormat names a format. With the whole stamp off, the date key refuses instead, as
         // a row above shows.
         j.settings.DateTimePageNo.bDateTime = 1, j.settings.DPE_DateTime.bTimeFormat = 0;
         j.settings.DPE_DateTime.wTimeFormat = 2;
       }, 1, "OFF"},
      {"stamp side density -1", "%s{(CP_Density),12,ANSI,0}",
       [](pjltest::Job &j) { j.settings.bCompositeMethod = 0, j.settings.nCPE_SS_Density = -1; }, 1, "DENSITYL1"},
      {"stamp side contrast", "%s{(CP_Contrast),12,ANSI,0}",
       [](pjltest::Job &j) { j.settings.bCompositeMethod = 0, j.settings.nCPE_CP_Contrast = -2; }, 1, "CONTRASTN"},
      {"copy-protect side contrast", "%s{(CP_Contrast),12,ANSI,0}",
       [](pjltest::Job &j) { j.settings.bCompositeMethod = 1, j.settings.nCPE_CP_Contrast = -2; }, 1, "CONTRASTM2"},
      {"angle 0", "%s{(CP_Angle),4,ANSI,0}", [](pjltest::Job &j) { j.settings.nAngle = 0; }, 1, "0"},
      {"angle 1", "%s{(CP_Angle),4,ANSI,0}", [](pjltest::Job &j) { j.settings.nAngle = 1; }, 1, "45"},
      {"angle 2", "%s{(CP_Angle),4,ANSI,0}", [](pjltest::Job &j) { j.settings.nAngle = 2; }, 1, "315"},
      {"numbering in blue", "%s{(NumberingColor),8,ANSI,0}", [](pjltest::Job &j) { j.settings.nNumberingColor = 2; }, 1,
       "BLUE"},
      // Paper, trays and finishing.
      {"punch count beyond the list", "%s{(HolePunch),3,ANSI,0}",
       [](pjltest::Job &j) { j.settings.bPunch = 1, j.settings.nPunchNum = 5; }, 1, "OFF"},
      {"custom width in millimetres raised to the least", "%s{(CustomPaperWidthM),8,ANSI,0}",
       [](pjltest::Job &j) { j.job.facts.paper_width = 10; }, 1, "900"},
      {"custom width in thousandths of an inch", "%s{(CustomPaperWidthI),8,ANSI,0}",
       [](pjltest::Job &j) { j.job.facts.paper_width = 2100; }, 1, "8268"},
      {"automatic binding of a portrait A4 job", "%s{(Binding),6,ANSI,0}",
       [](pjltest::Job &j) {
         // Binding 14 leaves the edge to the driver. Both the sheet and the output paper are A4
         // here, and orientation 1 puts the binding on the left.
         j.settings.nBinding = 14, j.settings.nOrientation = 1, j.settings.nPaperSize = 9, j.settings.nOutPaperSize = 9;
         // The binding key reads the job's facts and not the settings, so the facts must be filled
         // after the settings are made. Called earlier, this would miss the automatic binding and
         // the orientation.
         qv::render::FillPjlModelFacts(j.job.facts, j.settings, j.model.get());
       }, 1, "LEFT"},
      {"automatic binding of a landscape A4 job", "%s{(Binding),6,ANSI,0}",
       [](pjltest::Job &j) {
         // Only the orientation differs from the row before: 2 is landscape, and the same
         // automatic binding moves to the top.
         j.settings.nBinding = 14, j.settings.nOrientation = 2, j.settings.nPaperSize = 9, j.settings.nOutPaperSize = 9;
         qv::render::FillPjlModelFacts(j.job.facts, j.settings, j.model.get());
       }, 1, "TOP"},
      {"page program insert pages", "%s{(PPSInsertPages),8,ANSI,0}", None, 0, ""},
      {"page program parameters", "%s{(PPSParam),8,ANSI,0}", None, 0, ""},
  };
  for (const Case &c : cases) {
    pjltest::Job job;
    // The generation is chosen before the setup runs, and none of the setups here changes it.
    job.job.generation = qv::render::PjlGeneration::kPlugin2012;
    c.setup(job);
    PjlValue value;
    EXPECT_EQ(ResolvePjlPlaceholder(job.job, c.text, value) != 0, c.result != 0) << c.name;
    EXPECT_EQ(value.text, c.value) << c.name;
  }
  // The row that cuts a long user name leaves it in the global. No later row of this table reads
  // it, so one reset after the loop is enough to keep it from other tests.
  pjltest::g_user_name = "alice";
}

// Where the two generations' key tables part: each 2012 key has one form (any other drops the command), the
// 2012 plug-in drops a cover tray the tray table lacks and an input tray without the model's list, and the keys
// of the 2016 driver's devices are unknown to it (empty value).
TEST(PjlPlaceholder, TheGenerationsPartWhereTheirKeyTablesDo) {
  // Hides the Case of the enclosing namespace within this test. Each row has one text and one
  // setup but two expectations, so a difference between the generations stands in a single line.
  struct Case {
    const char *name;
    const char *text;
    std::function<void(pjltest::Job &)> setup;
    int driver_result;
    std::string driver_value;
    int plugin_result;
    std::string plugin_value;
  };
  // Cover mode 3 gives 2IN1 in the driver. The plug-in does not know the key, and an unknown key
  // is an empty value with a nonzero result, not a refusal.
  auto perfect_binding = [](pjltest::Job &j) { j.settings.bPerfectBinding = 1, j.settings.nCoverMode = 3; };
  // Date formats count from 0 in the settings and from 1 in the command, so 2 is written as DATE3.
  auto date_stamp = [](pjltest::Job &j) { j.settings.DateTimePageNo.bDateTime = 1, j.settings.DPE_DateTime.wDateFormat = 2; };
  // Tray 0x7FFF means the same tray as the body: the lookup goes on with nDefaultSource, and 257
  // gives TRAY1. 999 is in no table, whether set directly or reached through the body's tray; the
  // driver then keeps the command with an empty value and the plug-in drops it. Secure-print id
  // and box number go the other way: the driver refuses them, and to the plug-in they are unknown
  // keys and therefore empty.
  const Case cases[] = {
      {"front cover tray of the body", "%s{(FrontCoverTray),32,ANSI,0}",
       [](pjltest::Job &j) { j.settings.nFrontCoverTray = 0x7FFF, j.settings.nDefaultSource = 257; }, 1,
       "@PJL SET MEDIASOURCE=TRAY1", 1, "@PJL SET MEDIASOURCE=TRAY1"},
      {"transparency tray of the model's feeder", "%s{(OHPOpTray),32,ANSI,0}",
       [](pjltest::Job &j) { j.settings.nOHPTray = 1005; }, 1, "@PJL SET MEDIASOURCE=LCT", 1,
       "@PJL SET MEDIASOURCE=LCT"},
      {"front cover tray the table lacks", "%s{(FrontCoverTray),32,ANSI,0}",
       [](pjltest::Job &j) { j.settings.nFrontCoverTray = 999; }, 1, "", 0, ""},
      {"back cover tray the table lacks", "%s{(BackCoverTray),32,ANSI,0}",
       [](pjltest::Job &j) { j.settings.nBackCoverTray = 999; }, 1, "", 0, ""},
      {"transparency tray the table lacks", "%s{(OHPOpTray),32,ANSI,0}",
       [](pjltest::Job &j) { j.settings.nOHPTray = 999; }, 1, "", 0, ""},
      {"same tray as the body, the body tray not in the table", "%s{(FrontCoverTray),32,ANSI,0}",
       [](pjltest::Job &j) { j.settings.nFrontCoverTray = 0x7FFF, j.settings.nDefaultSource = 999; }, 1, "", 0, ""},
      {"front cover tray in the API form", "%s{API(FrontCoverTray),32,ANSI,0}", None, 1, "", 0, ""},
      {"paper name in the API form", "%s{API(OutPaperSize),8,ANSI,0}",
       [](pjltest::Job &j) { j.job.facts.printed_paper_command = "A4"; }, 1, "", 0, ""},
      {"date format in the API form", "%s{API(DPE_DateTimeDate),8,ANSI,0}", date_stamp, 1, "", 0, ""},
      {"date format in the plain form", "%s{(DPE_DateTimeDate),8,ANSI,0}", date_stamp, 1, "DATE3", 1, "DATE3"},
      {"page-program parameter 2 in the API form", "%s{API(PPSParam2),8,ANSI,0}", None, 1, "", 0, ""},
      {"page-program parameter 2", "%s{(PPSParam2),8,ANSI,0}", None, 1, "", 1, ""},
      {"pre-printed media of a page program", "%s{(PPSMediaPrePrinted),8,ANSI,0}", None, 1, "", 1, ""},
      {"inserted pages in the API form", "%s{API(PPSInsertPages),8,ANSI,0}", None, 1, "", 0, ""},
      {"secure-print id", "%s{(SecurePrintId),8,ANSI,0}", None, 0, "", 1, ""},
      {"box number", "%s{(BoxNum),8,ANSI,0}", None, 0, "", 1, ""},
      {"box file name", "%s{(BoxFileName),8,ANSI,0}", None, 0, "", 1, ""},
      {"perfect binding mode", "%s{(PBMode),8,ANSI,0}", perfect_binding, 1, "2IN1", 1, ""},
      {"perfect binding spine", "%s{(PBSpin),8,ANSI,0}",
       [](pjltest::Job &j) { j.settings.bPerfectBinding = 1, j.settings.nSpinWidth_mm = 12; }, 1, "12", 1, ""},
      {"tab image shift", "%s{(TISInfo),8,ANSI,0}",
       [](pjltest::Job &j) { j.settings.bTABImageShift = 1, j.settings.nTABWidth_mm = 7; }, 1, "7", 1, ""},
      {"copies in the API form", "%s{API(Copies),8,ANSI,0}", None, 0, "", 0, ""},
      {"user name in the plain form", "%s{(UserName),8,ANSI,0}", None, 0, "", 0, ""},
  };
  for (const Case &c : cases)
    for (auto generation : {qv::render::PjlGeneration::kDriver2016, qv::render::PjlGeneration::kPlugin2012}) {
      const bool plugin = generation == qv::render::PjlGeneration::kPlugin2012;
      // The job is built inside the inner loop, so the second generation does not see what the
      // setup did for the first.
      pjltest::Job job;
      job.job.generation = generation;
      c.setup(job);
      PjlValue value;
      // The generation picks the column to compare with, and the label added to the message tells
      // which of the two runs failed.
      EXPECT_EQ(ResolvePjlPlaceholder(job.job, c.text, value) != 0, (plugin ? c.plugin_result : c.driver_result) != 0)
          << c.name << (plugin ? " (2012)" : " (2016)");
      EXPECT_EQ(value.text, plugin ? c.plugin_value : c.driver_value) << c.name << (plugin ? " (2012)" : " (2016)");
    }
}

// A model without input trays: the 2012 plug-in drops the tray's command, the 2016 driver writes it empty.
TEST(PjlPlaceholder, AnInputTrayWithoutTheModelsListDropsThe2012Command) {
  for (auto generation : {qv::render::PjlGeneration::kDriver2016, qv::render::PjlGeneration::kPlugin2012}) {
    pjltest::Job job;
    job.job.generation = generation;
    PjlValue value;
    // Shows first that the key works in both generations with the list in place, so the later
    // refusal can only come from taking the list away. An ASSERT is fine here because the model
    // has not been touched yet.
    ASSERT_EQ(ResolvePjlPlaceholder(job.job, "%s{(InTray),32,ANSI,0}", value), 1);  // the demo model's list
    auto *trays = job.model->pInTray;
    // Only the pointer is taken out; the list itself stays allocated and is held in trays.
    job.model->pInTray = nullptr;
    const int result = ResolvePjlPlaceholder(job.job, "%s{(InTray),32,ANSI,0}", value);
    // Put back before the checks, so that the model reaches its deleter in the state
    // BuildModelInfo left it, whatever the checks find.
    job.model->pInTray = trays;
    EXPECT_EQ(result, generation == qv::render::PjlGeneration::kPlugin2012 ? 0 : 1);
    // The same value object held the tray of the first call, so this also shows that resolving
    // clears old text.
    EXPECT_EQ(value.text, "");
  }
}

// Values from users, documents and devices can neither end the PJL line nor close its quoted value.
TEST(PjlPlaceholder, OutsideValuesCannotLeaveTheirLine) {
  // There is no expected value here: the rows share one rule, which bytes must never appear, and
  // leave open what replaces them.
  struct Hostile {
    const char *text;
    std::function<void(pjltest::Job &)> setup;
  };
  // Holds each thing that could break out of a line: CR LF with a command after it, a quote, the
  // escape byte and a pair of backslashes. The pair matters because text from the model turns it
  // into a line end, as A4 and X show in Cases(); outside text must not be treated that way.
  const std::u16string evil = u"x\r\n@PJL SET HOLD=OFF\"\x1B%-12345X\\\\y";
  // Every row has width -1, so nothing is cut and a bad byte cannot vanish just because the value
  // was too long.
  const std::vector<Hostile> cases = {
      {"%s{API(JobName),-1,UTF8,0}", [&](pjltest::Job &j) { j.job.document_name = u"a\"\r\x1B%-12345X\\\\b"; }},
      {"%s{(JobNameCustom),-1,UTF8,0}", [&](pjltest::Job &j) { PJL_SET_WIDE(j.settings, szJobName, evil); }},
      {"%s{(RecipientUserName),-1,UTF8,0}", [&](pjltest::Job &j) { PJL_SET_WIDE(j.settings, szUserName, evil); }},
      {"%s{(EmailAddress),-1,ANSI,0}", [&](pjltest::Job &j) { PJL_SET_WIDE(j.settings, szEmailAddress, evil); }},
      {"%s{(HostName),-1,ANSI,0}", [&](pjltest::Job &j) { j.job.host_name = u"h\r\n\"x"; }},
      {"%s{(AccessNumber),-1,ANSI,0}", [&](pjltest::Job &j) { j.job.access_number = "12\\\\\r\n34\""; }},
      {"%s{(DriverJobId),-1,ANSI,0}", [&](pjltest::Job &j) { j.job.driver_job_id = "id\n\x1B"; }},
      {"%s{API(UserName),-1,ANSI,0}", [&](pjltest::Job &) { pjltest::g_user_name = "bob\r\n@PJL\"\x1B"; }},
      {"%s{(RecipientPassword),-1,ANSI,0}",
       [&](pjltest::Job &j) { std::memcpy(j.settings.UserPass, "pw\"\r\n", 5); j.settings.nUserPassLen = 5; }},
  };
  for (const Hostile &c : cases) {
    pjltest::Job job;
    c.setup(job);
    PjlValue value;
    ASSERT_NE(ResolvePjlPlaceholder(job.job, c.text, value), 0) << c.text;
    // Without this an emptied value would pass, since the loop below would have no characters to
    // look at.
    EXPECT_FALSE(value.text.empty()) << c.text;
    // Goes through every byte left in the value. A CR or LF would end the line, a quote would
    // close the value, and an escape byte could start the sequence that leaves the current
    // language.
    for (char ch : value.text) {
      EXPECT_NE(ch, '\r') << c.text;
      EXPECT_NE(ch, '\n') << c.text;
      EXPECT_NE(ch, '"') << c.text;
      EXPECT_NE(ch, '\x1B') << c.text;
    }
    // Reset in every round, since one of the rows changes the global name.
    pjltest::g_user_name = "alice";
  }
}

TEST(PjlPlaceholder, CipheredValueBecomesUpperCaseHexOfTheCipherText) {
  pjltest::Job job;
  // Encryption has to be switched on for the job as well as named in the placeholder; the test
  // without a device cipher names AES too and gets plain text.
  job.job.machine_encryption = 1;
  std::memcpy(job.settings.UserPass, "secret", 6);
  job.settings.nUserPassLen = 6;
  PjlValue value;
  ASSERT_EQ(ResolvePjlPlaceholder(job.job, "%s{(RecipientPassword),160,ANSI,AES}", value), 1);
  // TestEncrypt returns 16 bytes: the length of the value, 6 for secret, and then fifteen times
  // A5. In hex that is 06 followed by thirty characters, 32 in all and well within the width of
  // 160.
  std::string expected = "06";
  for (int i = 0; i < 15; ++i) expected += "A5";
  EXPECT_EQ(value.text, expected);
  // The flag goes back to the caller with the value, separately from its text; this job and its
  // AES field give 2.
  EXPECT_EQ(value.cipher_flag, 2);
}

TEST(PjlPlaceholder, CipheredValueIsNeverSentInTheClear) {
  pjltest::Job job;
  job.job.machine_encryption = 2;
  // The job still asks for encryption but has no function to do it, which is the case where
  // falling back to the plain password would be tempting.
  job.job.services.encrypt_pjl_value = nullptr;  // no cipher available
  std::memcpy(job.settings.UserPass, "secret", 6);
  PjlValue value;
  // The result stays 1, so the command is still written, but with an empty value: the password is
  // left out and not sent readable.
  EXPECT_EQ(ResolvePjlPlaceholder(job.job, "%s{(RecipientPassword),160,ANSI,DES}", value), 1);
  EXPECT_EQ(value.text, "");
}

TEST(PjlPlaceholder, WithoutDeviceCipherTheCipherFieldHasNoEffect) {
  pjltest::Job job;
  std::memcpy(job.settings.UserPass, "secret", 6);
  PjlValue value;
  // The job is left without encryption, so the AES in the placeholder changes nothing and the text
  // is neither ciphered nor turned into hex.
  EXPECT_EQ(ResolvePjlPlaceholder(job.job, "%s{(RecipientPassword),160,ANSI,AES}", value), 1);
  EXPECT_EQ(value.text, "secret");
}

TEST(PjlPlaceholder, Utf8ValueIsCutInBytes) {
  pjltest::Job job;
  job.job.document_name = u"\u00e9t\u00e9";  // 5 bytes in UTF-8
  PjlValue value;
  // Width 3 counts bytes after the conversion: the first letter takes two and the t takes one, so
  // the last letter falls away. A cut by characters would have kept all three.
  ASSERT_EQ(ResolvePjlPlaceholder(job.job, "%s{API(JobName),3,UTF8,0}", value), 1);
  EXPECT_EQ(value.text, "\xC3\xA9t");
}

}  // namespace
