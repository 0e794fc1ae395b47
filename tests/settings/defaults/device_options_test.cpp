// Device options over small compiled models: the values kept, the default selections, the 64-option
// bound, a missing value section; the value and secure-print tests; the fixed-settings name test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_options.h"
#include "vmdc.h"

namespace {

// Builds a device-option list from a model text and holds everything it rests on. The secure-print
// mode is written into the info record before the list is built, because the build drops the fixed
// secure-print option's values according to it. Building also refreshes the process-wide
// DefaultDeviceOptionSelections(), which the tests read next to the list, so those checks must
// follow the construction they belong to. The destructor releases the list, then the info record,
// then the file.
struct Options {
  std::vector<std::byte> bytes;
  VmdFile *file = nullptr;
  ModelInfo *info = nullptr;
  DeviceOptionFeature *list = nullptr;
  Options(const std::string &lines, LONG fixSecurePrintMode = 0) : bytes(qv::vmdc::CompileFixture(lines)) {
    file = VmdOpenMemory(bytes);
    info = BuildModelInfo(file);
    info->FixSecurePrintMode = fixSecurePrintMode;
    list = BuildDeviceOptionList(file, info);
  }
  ~Options() {
    FreeDeviceOptionList(list);
    FreeModelInfo(info);
    VmdCloseFile(file);
  }
};

// Flattens a value list to "key=value" strings. A record with an empty key ends the list, and a
// null list gives an empty result.
std::vector<std::string> Values(const OptionItem *v) {
  std::vector<std::string> out;
  for (; v && v->head.szKey[0]; ++v) out.push_back(std::string(v->head.szKey) + "=" + std::to_string(v->head.nValue));
  return out;
}

// The default names the last of the three values, so its position shifts when the middle one is
// dropped.
const std::string kAuthentication =
    "[DeviceOption] tabpaper\nDevUserAuthentication \"User Authentication\"\n"
    "[DevUserAuthentication] default=DevUserAuthentic_GeneralSV\n"
    "DevUserAuthentic_Dis \"Off\"\nDevUserAuthentic_InterSV \"Interim\"\nDevUserAuthentic_GeneralSV \"Server\"\n";

// Both nValue and the recorded selection are positions among the values kept, not among the lines
// of the section: with the interim value dropped, DevUserAuthentic_GeneralSV moves from 2 to 1 and
// the default selection moves with it.
TEST(DeviceOptions, InterimAuthenticationIsDroppedWithoutTheSwitchAndTheDefaultSelected) {
  struct Case {
    const char *name;
    std::string features;
    std::vector<std::string> values;
    LONG selection;
  };
  const std::vector<Case> cases = {
      {"no interim switch", "", {"DevUserAuthentic_Dis=0", "DevUserAuthentic_GeneralSV=1"}, 1},
      {"interim switch on", "[FeatureSetting] pairs32\nInterimAuthenticSetting Enable\n",
       {"DevUserAuthentic_Dis=0", "DevUserAuthentic_InterSV=1", "DevUserAuthentic_GeneralSV=2"}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Options o(kAuthentication + c.features);
    ASSERT_NE(o.list, nullptr);
    EXPECT_STREQ(o.list[0].szKey, "DevUserAuthentication");
    EXPECT_EQ(std::u16string(o.list[0].szText), u"User Authentication");
    EXPECT_EQ(Values(o.list[0].pValues), c.values);
    EXPECT_EQ(DefaultDeviceOptionSelections().nCount, 1);
    EXPECT_EQ(DefaultDeviceOptionSelections().anSelection[0], c.selection);
    EXPECT_TRUE(IsDeviceOptionValue(&DefaultDeviceOptionSelections(), o.list, "DevUserAuthentication",
                                    "DevUserAuthentic_GeneralSV"));
    // Value and option keys are compared with regard to case, so a lower-case spelling of either
    // one finds nothing.
    EXPECT_FALSE(IsDeviceOptionValue(&DefaultDeviceOptionSelections(), o.list, "DevUserAuthentication",
                                     "devuserauthentic_generalsv"));
    EXPECT_FALSE(IsDeviceOptionValue(&DefaultDeviceOptionSelections(), o.list, "devuserauthentication",
                                     "DevUserAuthentic_GeneralSV"));
  }
}

// The bound applies to the recorded selections, not to the list: all 70 options are listed, but
// only indexes 0 to 63 get a selection. Opt64 therefore tests false even though its section's
// default is Opt64_On.
TEST(DeviceOptions, SeventyOptionsRecordTheFirstSixtyFour) {
  std::string source = "[DeviceOption] tabpaper\n";
  std::string sections;
  for (int i = 0; i < 70; ++i) {
    std::string key = "Opt" + std::to_string(i);
    source += key + " \"" + key + "\"\n";
    // The default is the second value of each section, so a recorded selection is 1 and can't be
    // mistaken for a cleared 0.
    sections += "[" + key + "] default=" + key + "_On\n" + key + "_Off \"Off\"\n" + key + "_On \"On\"\n";
  }
  Options o(source + sections);
  ASSERT_NE(o.list, nullptr);
  EXPECT_STREQ(o.list[69].szKey, "Opt69");
  // The entry behind the last option has an empty key, which marks the end of the list.
  EXPECT_EQ(o.list[70].szKey[0], 0);
  EXPECT_EQ(DefaultDeviceOptionSelections().nCount, 64);
  EXPECT_EQ(DefaultDeviceOptionSelections().anSelection[63], 1);
  EXPECT_TRUE(IsDeviceOptionValue(&DefaultDeviceOptionSelections(), o.list, "Opt63", "Opt63_On"));
  EXPECT_FALSE(IsDeviceOptionValue(&DefaultDeviceOptionSelections(), o.list, "Opt64", "Opt64_On"));
}

// The first source has no option section at all. In the second OpA is complete but OpB has no
// section of values, and that one gap discards the whole list, so OpA's selection isn't counted
// either.
TEST(DeviceOptions, AMissingValueSectionGivesNoListAndNoOptions) {
  for (const std::string &source : {std::string(""), std::string("[DeviceOption] tabpaper\nOpA \"A\"\nOpB \"B\"\n"
                                                                 "[OpA] default=A1\nA1 \"1\"\n")}) {
    Options o(source);
    EXPECT_EQ(o.list, nullptr);
    EXPECT_EQ(DefaultDeviceOptionSelections().nCount, 0);
    EXPECT_EQ(DefaultDeviceOptionSelections().anSelection[0], 0);
  }
}

// Mode 1 follows the flag in the selections, mode 2 is on even with the flag clear, and modes 0
// and 3 are off even with it set. The answer doesn't need the option's values: in mode 1 they are
// dropped from the list, yet the flag still turns the result on.
TEST(DeviceOptions, FixedSecurePrintFollowsTheModelsMode) {
  const std::string source =
      "[DeviceOption] tabpaper\nOpFixSecurePrint \"Forced Secure Print\"\n"
      "[OpFixSecurePrint] default=EnaOpFixSecurePrint\nDisOpFixSecurePrint \"Off\"\nEnaOpFixSecurePrint \"On\"\n";
  struct Case {
    LONG mode;
    SHORT flag;
    bool expected;
  };
  for (const Case c : {Case{0, 1, false}, Case{1, 1, true}, Case{1, 0, false}, Case{2, 0, true}, Case{3, 1, false}}) {
    // Mode and flag are packed into one number for the failure message: mode 2 with flag 0 shows
    // as 20.
    SCOPED_TRACE(c.mode * 10 + c.flag);
    Options o(source, c.mode);
    ProcessDeviceOptionList() = o.list;
    // A copy of the shared defaults, so that the flag set for one case doesn't reach the next.
    DeviceOptionSelections block = DefaultDeviceOptionSelections();
    block.nSecurePrint = c.flag;
    EXPECT_EQ(IsFixSecurePrintEnabled(nullptr, &block, nullptr), c.expected);
    // Cleared before `o` leaves scope and frees the list, which the process-wide pointer would
    // otherwise outlive.
    ProcessDeviceOptionList() = nullptr;
  }
  // Mode other than 2: the option's values are all dropped.
  Options o(source, 1);
  // The option itself stays in the list; only its value list is empty.
  ASSERT_NE(o.list, nullptr);
  EXPECT_TRUE(Values(o.list[0].pValues).empty());
}

// The count of 9 is larger than the four name slots, so the search has to stop at the fourth. That
// slot is filled to its end without a terminator, so the comparison must also stop at the field's
// width and still match a 64-character name.
TEST(FixSettings, NamesMatchCaseBlindWithinTheCountOfAtMostFour) {
  FixSettingData data = {};
  data.dwCount = 9;
  const char *names[4] = {"OutputMethod", "SelectColor", "Duplex", "Staple"};
  for (int i = 0; i < 4; ++i) std::strcpy(data.aszName[i], names[i]);
  std::memset(data.aszName[3], 'x', 64);  // no terminator inside the field
  EXPECT_TRUE(IsNameInList(&data, "selectcolor"));
  // A prefix of a stored name is not a match.
  EXPECT_FALSE(IsNameInList(&data, "Select"));
  EXPECT_TRUE(IsNameInList(&data, std::string(64, 'x').c_str()));
  // With a count of 1 only the first slot is searched: "SelectColor" is still stored in the second
  // but no longer found.
  data.dwCount = 1;
  EXPECT_FALSE(IsNameInList(&data, "SelectColor"));
  EXPECT_FALSE(IsNameInList(nullptr, "OutputMethod"));
  EXPECT_FALSE(IsNameInList(&data, nullptr));
  // A stale count is put in first, to show that a failed read resets it to 0 and leaves no old
  // names in force.
  data.dwCount = 3;
  EXPECT_FALSE(ReadFixSettingData(nullptr, &data));
  EXPECT_EQ(data.dwCount, 0u);
}

}  // namespace

namespace {

TEST(DeviceOptionDefaults, TrayEntriesTakeTheNonZeroDefaultsAndFeaturesTheirSections) {
  DeviceOptionDefaults d = {};
  // Non-zero starting values make it visible when a default of 0 or a missing section leaves a
  // field alone.
  for (auto &t : d.aTray) t = {1, 2, 3, 4, 5};
  d.nEMFSpool = 7;
  auto bytes = qv::vmdc::CompileFixture(
      "[PaperSize] paper default=A4\nA4 \"A4\" value=9\nLetter \"L\" value=1\n"
      "[MediaType] tray default=Thick\nThick \"T\" value=3\n"
      "[MediaColor] option default=Any\nAny \"Any\" value=0\n"
      "[MediaPrePunched] option default=On\nOn \"On\" value=1\n"
      "[EncryptionKey] tabpaper default=Key\nKey \"K\" value=2\n");
  VmdFile *file = VmdOpenMemory(bytes);
  LoadDeviceOptionDefaults(file, "letter", &d);
  // The file can be closed before the checks, since they read only the numbers stored in `d`.
  VmdCloseFile(file);
  for (const auto &t : d.aTray) {
    // Letter's value, from the paper key passed in, and not the 9 of A4, which the section names
    // as its default.
    EXPECT_EQ(+t.nPaperSize, 1);
    EXPECT_EQ(+t.nMediaType, 3);
    EXPECT_EQ(+t.nMediaWeight, 3);  // no section: unchanged
    EXPECT_EQ(+t.nMediaColor, 4);   // default 0: unchanged
    EXPECT_EQ(+t.bPrePunched, 1);
  }
  EXPECT_EQ(+d.nEncryptionKey, 2);
  // The model has no section for this field, so the value set before the load stays.
  EXPECT_EQ(+d.nEMFSpool, 7);
}

}  // namespace
