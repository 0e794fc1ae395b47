// The group rules of the job header. Each rule reads the job's settings and the device facts and names the
// commands of its group; the writer looks each name up in the group and expands it. Group and command names
// are the model's and compare exactly.
#include "pjl_header.h"

#include <array>
#include <cstring>
#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace qv::render {
namespace {

using Steps = std::vector<PjlCommandStep>;
using Rule = void (*)(PjlJob &, const OEMDEV &, Steps &);

// A row ties one exact group name to the rule that appends its steps. Rule is a plain function
// pointer, so the lambdas in the tables below must stay captureless; what they need comes in
// through the job and the settings.
struct GroupRule {
  std::string_view group;
  Rule rule;
};

// A control of -1 marks a step that belongs to no interim control, and WritePjlJobHeader then
// leaves job.current_control as it is. The name comes in as a view, so callers pass literals,
// strings owned by the job or model, or names kept by Named, never a temporary.
void Add(Steps &out, std::string_view name, int control = -1) { out.push_back({name, control}); }
void OnOff(Steps &out, bool on, std::string_view yes, std::string_view no) { Add(out, on ? yes : no); }

// A job without a model reads as a value-initialised ModelInfo, so rules can test model fields
// without a null check. Code that walks a model list, as the Staple rule does, still tests
// job.model itself.
const ModelInfo &Model(const PjlJob &job) {
  static const ModelInfo kNone{};
  return job.model ? *job.model : kNone;
}

// The model picks who decides: with HeaderFooterNumber_HeaderFooter at 1 the job's bHeadFooter
// does, otherwise the model's HeaderFooterNumber_Number must be 1 and the job's setting is not
// read. The DateStamp and Numbering rules write their "None" command when this is false.
bool HeaderFooterTest(const PjlJob &job, const OEMDEV &s) {
  const ModelInfo &m = Model(job);
  return m.HeaderFooterNumber_HeaderFooter == 1 ? s.bHeadFooter != 0 : m.HeaderFooterNumber_Number == 1;
}

// The copy protect switch counts only together with at least one item to print. With bCopyProtect
// on and all five items off this is false, so the CopyProtect group writes CopyProtectOFF.
bool CopyProtectTest(const OEMDEV &s) {
  return s.bCopyProtect && (s.bStamp || s.bTimeDate || s.bSerialNo || s.bDistributionNumber || s.bJobNumber);
}

// The InterSV kind also counts as off when the model's InterimAuthenticSetting is 0. Any other
// value of the fact, even an unknown one, counts as on.
bool DeviceAuthenticationOff(const PjlJob &job) {
  const std::string &v = job.facts.user_authentication;
  return v == "DevUserAuthentic_Dis" || (v == "DevUserAuthentic_InterSV" && Model(job).InterimAuthenticSetting == 0);
}

// Writes the interim login as a framed list: selection type and count first, then the steps of
// each control, then the screen id. Every per-control step carries its index, which the writer
// makes current before it expands the text.
void InterimControls(PjlJob &job, Steps &out) {
  Add(out, "Interim_SelectType_Flex");
  Add(out, "Interim_ControlCount");
  // The loop is bounded by three limits: the stated count, ten, and the entries really held. A
  // count of 12 with 4 entries gives 4, and a negative count gives no round at all.
  LONG count = std::min<LONG>(std::min<LONG>(job.interim_control_count, 10),
                              static_cast<LONG>(job.interim_controls.size()));
  for (int i = 0; i < count; ++i) {
    const PjlInterimControl &c = job.interim_controls[static_cast<size_t>(i)];
    Add(out, "Interim_ControlID", i);
    Add(out, "Interim_ControlType", i);
    // The type chooses which value command follows the id and type. A type with no case still
    // sends those two but no value.
    switch (c.type) {
      case 1: case 5: case 9: case 10: Add(out, "Interim_String", i); break;
      case 2: Add(out, "Interim_Numeric", i); break;
      case 3: Add(out, "Interim_Toggle", i); break;
      case 6: Add(out, "Interim_Select", i); break;
      case 4: {
        // Kind 1 is date and time, 2 date only, 3 time only, and 4 date, time and time zone. Kind
        // 4 therefore adds seven steps, from year to time zone minute, while a kind outside 1 to 4
        // adds none.
        bool date = c.datetime_kind == 1 || c.datetime_kind == 2 || c.datetime_kind == 4;
        bool time = c.datetime_kind == 1 || c.datetime_kind == 3 || c.datetime_kind == 4;
        if (date) {
          Add(out, "Interim_Year", i);
          Add(out, "Interim_Month", i);
          Add(out, "Interim_Day", i);
        }
        if (time) {
          Add(out, "Interim_Hour", i);
          Add(out, "Interim_Minute", i);
        }
        if (c.datetime_kind == 4) {
          Add(out, "Interim_TimeZoneHour", i);
          Add(out, "Interim_TimeZoneMinute", i);
        }
        break;
      }
      default: break;
    }
  }
  Add(out, "Interim_ScreenID");
}

// Ends in one of three ways: authentication off, a public user, or a recipient user whose further
// commands depend on the kind the device reports.
void UserAuthentication(PjlJob &job, const OEMDEV &s, Steps &out) {
  // Without model support, or with authentication off on the device, the only possible command is
  // UserAuthenticationOFF. Output methods 3, 9 and 10 leave even that out, so the group is then
  // empty.
  if (Model(job).UserAuthentication_M != 1 || DeviceAuthenticationOff(job)) {
    if (s.nOutputMethod != 3 && s.nOutputMethod != 9 && s.nOutputMethod != 10) Add(out, "UserAuthenticationOFF");
    return;
  }
  // The user type of the job's stored values when it has them; the account track reads the block's.
  BYTE user_type = job.stored_auth ? job.stored_auth->nUserType : s.nUserType;
  // Every user type but 1 is sent as a public user, whatever kind the device reports. The return
  // keeps the recipient and server commands out of such a job.
  if (user_type != 1) {
    Add(out, "PublicUser");
    Add(out, "PublicUserPassword");
    Add(out, "UserAuthSVType_None");
    return;
  }
  const std::string &kind = job.facts.user_authentication;
  Add(out, "RecipientUser");
  // The name and password need has_storage. The InterSV kind never gets them here, since its login
  // is written by InterimControls below.
  if (kind != "DevUserAuthentic_InterSV" && job.facts.has_storage) {
    Add(out, "RecipientUserName");
    Add(out, "RecipientPassword");
  }
  // The kinds compare exactly. A kind that matches none of the three leaves the group with the
  // recipient commands added above and no server type.
  if (kind == "DevUserAuthentic_Engin") {
    Add(out, "UserAuthSVType_None");
  } else if (kind == "DevUserAuthentic_GeneralSV") {
    Add(out, "UserAuthSVType_Numb");
    Add(out, "ServerSetting");
  } else if (kind == "DevUserAuthentic_InterSV") {
    InterimControls(job, out);
  }
}

// There is no "off" command in this group: when the model lacks account track, or the device has
// it disabled, nothing is written.
void AccountTrack(PjlJob &job, const OEMDEV &s, Steps &out) {
  if (Model(job).AccountTrackSetting_M != 1 || job.facts.account_track == "DevAccountTrack_Dis") return;
  // Both commands need has_storage, and the user must be of type 1 unless user authentication is
  // disabled. Only the plain "Dis" value lifts the user type condition; the InterSV case of
  // DeviceAuthenticationOff does not.
  if (job.facts.has_storage && (job.facts.user_authentication == "DevUserAuthentic_Dis" || s.nUserType == 1)) {
    Add(out, "DepartmentName");
    Add(out, "DepartmentPassword");
  }
}

// Has three outcomes: CollateON, CollateOFF, or no command at all. It also changes the job, so
// asking for this group's commands is not a pure query.
void Collate(PjlJob &job, const OEMDEV &s, Steps &out) {
  bool asked = job.public_collate || s.bCollate != 0;
  // Either the public setting or the driver's own may ask for collating, but the model and
  // has_storage must both allow it. If one of them fails, the group falls through to CollateOFF.
  if (Model(job).Collate != 0 && asked && job.facts.has_storage) {
    // With separator pages on, capability[5] at 1 and separator mode 1, the rule leaves without a
    // command, and device_copies keeps its earlier value.
    if (job.facts.separator_pages_on && job.facts.capability[5] == 1 && s.CoverPrinter.nSeparatorMode == 1) return;
    Add(out, "CollateON");
    // The copy count goes to the device only together with CollateON: nCopies 3 makes
    // device_copies 3. On the other paths of this rule the field is not touched.
    job.device_copies = s.nCopies;
    return;
  }
  Add(out, "CollateOFF");
}

// The first row with the key wins, and an unlisted key gives the fallback, so callers choose what
// an out-of-range setting means. The row list is a temporary, but the views returned point at the
// literals passed in and stay valid.
std::string_view Pick(int v, std::initializer_list<std::pair<int, std::string_view>> rows, std::string_view other) {
  for (const auto &[key, name] : rows)
    if (key == v) return name;
  return other;
}

// Declared ahead because the NonUI2 rule calls it, while its definition has to follow the
// kLanguages table.
void Language(PjlJob &job, Steps &out);

// The position is the nColorMatch value, so the order must not change. Other code relies on the
// same numbers: ColorGroupCommands tests 8 for "Color_Custom", and ColorMatching and
// ChooseColorPreset test 9 for "Color_Disable".
constexpr std::array<std::string_view, 10> kColorMatchCommands = {
    "Color_Auto", "Color_Doc", "Color_Photo", "Color_Presen", "Color_DTP",
    "Color_Web",  "Color_CAD", "Color_ICM",   "Color_Custom", "Color_Disable"};
static_assert(kColorMatchCommands.size() == 10);

// The colour groups: with "Color_Custom" (8) each follows its own field, else the preset's choice.
struct ColorGroup {
  // Compared exactly with the model's group name; the first row that matches ends the search.
  std::string_view group;
  // Used when nColorMatch is 8. The plugin flag matters only to the halftone rows, which pass it
  // on to Screen.
  std::function<std::string_view(const OEMDEV &, bool plugin)> custom;
  // Gives the name when there is no preset pair for the group, and for the 2012 devices even when
  // there is one.
  std::function<std::string_view(const OEMDEV &)> without_preset;  // null: nothing
};

// Value 0 gives the first name and 1 the second; every other value falls to the black-only name,
// so an odd setting still yields a command.
std::string_view Gray(int mk, std::string_view four, std::string_view bg, std::string_view black) {
  return mk == 0 ? four : mk == 1 ? bg : black;
}
// The 2012 devices have no ultra-fine screen.
std::string_view Screen(int screen, bool plugin, std::string_view detail, std::string_view ultra, std::string_view smooth) {
  // Value 1 is detail and 0 is ultra, but for the 2012 devices 0 drops through to smooth. For
  // images, screen 0 gives "Img_UltraDetail" from the driver and "Img_Smooth" from the plugin, and
  // 2 gives "Img_Smooth" from both.
  return screen == 1 ? detail : screen == 0 && !plugin ? ultra : smooth;
}

// Built once on the first call and shared by all jobs, so the rows must hold no job state. Only
// the edge groups have a second function. Without a preset the image edge is off, while the text
// and graphics edges follow bTonerSave.
const std::vector<ColorGroup> &ColorGroups() {
  static const std::vector<ColorGroup> groups = {
      {"Img_RGBProf", [](const OEMDEV &s, bool) { return s.nImageRGBColor == 0 ? "Img_DeviceRGB" : "Img_sRGB"; }, nullptr},
      {"Img_RGBColorMatch", [](const OEMDEV &s, bool) { return s.ColorImage.nColorChg == 0 ? "Img_Vivid" : "Img_Photographic"; }, nullptr},
      {"Img_RGBGray", [](const OEMDEV &s, bool) { return Gray(s.ColorImage.nMkBlack, "Img_4Color", "Img_BandG", "Img_BlackOnly"); }, nullptr},
      {"Img_Halftone", [](const OEMDEV &s, bool plugin) { return Screen(s.ColorImage.nScreen, plugin, "Img_Detail", "Img_UltraDetail", "Img_Smooth"); }, nullptr},
      {"Text_RGBProf", [](const OEMDEV &s, bool) { return s.nCharRGBColor == 0 ? "Text_DeviceRGB" : "Text_sRGB"; }, nullptr},
      {"Text_RGBColorMatch", [](const OEMDEV &s, bool) { return s.ColorChar.nColorChg == 0 ? "Text_Vivid" : "Text_Photographic"; }, nullptr},
      {"Text_RGBGray", [](const OEMDEV &s, bool) { return Gray(s.ColorChar.nMkBlack, "Text_4Color", "Text_BandG", "Text_BlackOnly"); }, nullptr},
      {"Text_Halftone", [](const OEMDEV &s, bool plugin) { return Screen(s.ColorChar.nScreen, plugin, "Text_Detail", "Text_UltraDetail", "Text_Smooth"); }, nullptr},
      {"Graphics", [](const OEMDEV &s, bool) { return s.nColorGraphics == 0 ? "Graph_MatchText" : "Graph_MatchImage"; }, nullptr},
      {"Graph_RGBProf", [](const OEMDEV &s, bool) { return s.nGraphicsRGBColor == 0 ? "Graph_DeviceRGB" : "Graph_sRGB"; }, nullptr},
      {"Graph_RGBColorMatch", [](const OEMDEV &s, bool) { return s.ColorGraphics.nColorChg == 0 ? "Graph_Vivid" : "Graph_Photographic"; }, nullptr},
      {"Graph_RGBGray", [](const OEMDEV &s, bool) { return Gray(s.ColorGraphics.nMkBlack, "Graph_4Color", "Graph_BandG", "Graph_BlackOnly"); }, nullptr},
      {"Graph_Halftone", [](const OEMDEV &s, bool plugin) { return Screen(s.ColorGraphics.nScreen, plugin, "Graph_Detail", "Graph_UltraDetail", "Graph_Smooth"); }, nullptr},
      {"HPProfile", [](const OEMDEV &s, bool) { return s.nCommonRGBColor == 0 ? "HPProfile_None" : "HPProfile_sRGB"; }, nullptr},
      {"Img_Edge", [](const OEMDEV &s, bool) { return s.bImageEdgeEnhance ? "Img_EdgeON" : "Img_EdgeOFF"; },
       [](const OEMDEV &) { return "Img_EdgeOFF"; }},
      {"Text_Edge", [](const OEMDEV &s, bool) { return s.bCharEdgeEnhance ? "Text_EdgeON" : "Text_EdgeOFF"; },
       [](const OEMDEV &s) { return s.bTonerSave ? "Text_EdgeON" : "Text_EdgeOFF"; }},
      {"Graph_Edge", [](const OEMDEV &s, bool) { return s.bGraphEdgeEnhance ? "Graph_EdgeON" : "Graph_EdgeOFF"; },
       [](const OEMDEV &s) { return s.bTonerSave ? "Graph_EdgeON" : "Graph_EdgeOFF"; }},
  };
  return groups;
}

// The result says whether the group is a colour group, not whether a step was added. A known group
// with no preset pair and no fallback adds nothing and still returns true, which keeps
// PjlGroupCommands from searching the other tables.
bool ColorGroupCommands(PjlJob &job, const OEMDEV &s, std::string_view group, Steps &out) {
  for (const ColorGroup &g : ColorGroups()) {
    if (g.group != group) continue;
    bool plugin = job.generation == PjlGeneration::kPlugin2012;
    // The custom setting is tested first, so for both generations it wins over the preset and over
    // the edge fallback.
    if (s.nColorMatch == 8) {
      Add(out, g.custom(s, plugin));
    } else if (plugin && g.without_preset) {
      Add(out, g.without_preset(s));  // the 2012 edge groups never follow the preset
    } else if (const ColorCommandPair *p = FindNameIndex64(job.color_preset, group)) {
      // The value is a fixed-size field, and the length is bounded by that size, so a value that
      // fills it needs no terminator.
      Add(out, std::string_view(p->szValue, strnlen(p->szValue, sizeof p->szValue)));
    } else if (g.without_preset) {
      Add(out, g.without_preset(s));
    }
    // The group was recognised, whatever was written for it.
    return true;
  }
  return false;
}

// The full driver table, which also serves the 2012 plugin for groups that PluginRules does not
// name. The first row with the group's name is used, and a rule that adds no step simply leaves
// the group out of the header.
const std::vector<GroupRule> &GroupRules() {
  static const std::vector<GroupRule> rules = {
      {"NonUI1", [](PjlJob &, const OEMDEV &, Steps &o) {
         for (std::string_view c : {"StartJob", "Comment", "UserName", "VQCOE", "DriverJobId", "StringCodeSet", "DateStamp"})
           Add(o, c);
       }},
      {"JobName", [](PjlJob &, const OEMDEV &s, Steps &o) { OnOff(o, s.nJobNameMode == 1, "JobNameCustom", "JobNameAuto"); }},
      {"JobRetention", [](PjlJob &, const OEMDEV &s, Steps &o) {
         // Values 0 to 6 index the seven names, so 3 gives SecurePrint, and the test keeps larger
         // values out of the array. The OutputMethod group reads the same field with other
         // numbers: SaveBox is 5 here and 7 there.
         if (s.nOutputMethod <= 6)
           Add(o, std::array<std::string_view, 7>{"NormalPrint", "StoreJob", "PrintHold", "SecurePrint", "ProofPrint",
                                                  "SaveBox", "SaveBoxAndPrint"}[s.nOutputMethod]);
       }},
      {"OutputMethod", [](PjlJob &, const OEMDEV &s, Steps &o) {
         // Method 3 needs its id and password right after the command. Methods without a case,
         // such as 1 or 4, write nothing.
         switch (s.nOutputMethod) {
           case 0: Add(o, "NormalPrint"); break;
           case 3: Add(o, "SecurePrint"); Add(o, "SecurePrintId"); Add(o, "SecPassword"); break;
           case 7: Add(o, "SaveBox"); break;
           case 8: Add(o, "SaveBoxAndPrint"); break;
           case 9: Add(o, "WaitMode"); break;
           case 10: Add(o, "ProofAndPrint"); break;
           case 11: Add(o, "TouchAndPrint"); break;
           default: break;
         }
       }},
      {"BoxHold", [](PjlJob &, const OEMDEV &s, Steps &o) {
         // The box number and file name belong to the two box methods, the same 7 and 8 that
         // select SaveBox and SaveBoxAndPrint in OutputMethod.
         if (s.nOutputMethod == 7 || s.nOutputMethod == 8) { Add(o, "BoxNum"); Add(o, "BoxFileName"); }
       }},
      {"HostName", [](PjlJob &, const OEMDEV &, Steps &o) { Add(o, "HostName"); }},
      {"EmailNotify", [](PjlJob &, const OEMDEV &s, Steps &o) { OnOff(o, s.bEmailNotify, "EmailNotifyON", "EmailNotifyOFF"); }},
      {"AccessNumber", [](PjlJob &, const OEMDEV &, Steps &o) { Add(o, "AccessNumber"); }},
      {"Collate", Collate},
      {"SelectColor", [](PjlJob &, const OEMDEV &s, Steps &o) {
         // Two-colour mode 2 and forced colour 3 count as colour here; the finer choice is made
         // only in the SelectColorMFP group.
         OnOff(o, s.nColorMode == 0 || s.nColorMode == 2 || s.nColorMode == 3, "FullColor", "GrayScale");
       }},
      {"SelectColorMFP", [](PjlJob &, const OEMDEV &s, Steps &o) {
         Add(o, Pick(s.nColorMode, {{2, "2Color"}, {3, "ForcedFullColor"}, {0, "FullColor"}}, "GrayScale"));
       }},
      {"TwoColors", [](PjlJob &, const OEMDEV &s, Steps &o) {
         // The colour pair is written only in two-colour mode. Values outside 1 to 5, including 0,
         // give BlackRed.
         if (s.nColorMode == 2)
           Add(o, Pick(s.nSelectTwoColors, {{1, "BlackGreen"}, {2, "BlackBlue"}, {3, "BlackCyan"}, {4, "BlackMagenta"},
                                            {5, "BlackYellow"}}, "BlackRed"));
       }},
      {"Resolution", [](PjlJob &j, const OEMDEV &, Steps &o) { if (!j.facts.resolution_key.empty()) Add(o, j.facts.resolution_key); }},
      {"MediaType_cb", [](PjlJob &j, const OEMDEV &, Steps &o) { if (!j.facts.media_type_key.empty()) Add(o, j.facts.media_type_key); }},
      {"ColorSeparation", [](PjlJob &, const OEMDEV &s, Steps &o) { OnOff(o, s.bColorSeparation, "ColorSeparationON", "ColorSeparationOFF"); }},
      {"TonerSave", [](PjlJob &, const OEMDEV &s, Steps &o) {
         // Toner save outranks draft print: with both on, only TonerSaveON is written.
         Add(o, s.bTonerSave ? "TonerSaveON" : s.bDraftPrint ? "DraftPrintON" : "TonerSaveOFF");
       }},
      {"Point4Character", [](PjlJob &, const OEMDEV &s, Steps &o) { OnOff(o, s.bPoint4Char, "Point4CharacterON", "Point4CharacterOFF"); }},
      {"DiminBarcode", [](PjlJob &, const OEMDEV &s, Steps &o) { OnOff(o, s.bDiminBarcode, "DiminBarcodeON", "DiminBarcodeOFF"); }},
      {"ColorSetting", [](PjlJob &, const OEMDEV &s, Steps &o) {
         // The bound keeps the index inside the ten names; a value of 10 or more leaves the group
         // empty rather than picking a default.
         if (s.nColorMatch < kColorMatchCommands.size()) Add(o, kColorMatchCommands[s.nColorMatch]);
       }},
      {"EdgeType_op", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         if (!Model(j).EdgeType_op) return;
         // With bEdgeType off the result is EdgeA and nEdgeType is not read. With it on, 1 gives
         // EdgeC, 2 gives EdgeD and anything else, 0 included, gives EdgeB.
         Add(o, !s.bEdgeType ? "EdgeA" : Pick(s.nEdgeType, {{1, "EdgeC"}, {2, "EdgeD"}}, "EdgeB"));
       }},
      {"PaperOption1", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         if (Model(j).PaperOption1) OnOff(o, s.bPaperOption1, "PaperOption1ON", "PaperOption1OFF");
       }},
      {"WithHeaderPage", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         // Capability[5] at 1 silences this group altogether; neither the on nor the off command
         // is sent.
         if (j.facts.capability[5] == 1) return;
         OnOff(o, s.CoverPrinter.bSeparator && s.CoverPrinter.nSeparatorMode == 1, "WithHeaderPageON", "WithHeaderPageOFF");
       }},
      {"TrayChain", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         // Tray chaining is allowed only when the source is the automatic tray; a job sent to a
         // named tray gets TrayChainNO.
         OnOff(o, s.nDefaultSource == j.facts.automatic_tray, "TrayChainYES", "TrayChainNO");
       }},
      {"TrayMapping", [](PjlJob &, const OEMDEV &, Steps &o) { Add(o, "TrayMappingOFF"); }},
      {"ColorMatching", [](PjlJob &, const OEMDEV &s, Steps &o) { OnOff(o, s.nColorMatch != 9, "ColorMatchingYES", "ColorMatchingNO"); }},
      {"Orientation", [](PjlJob &, const OEMDEV &s, Steps &o) { OnOff(o, s.nOrientation == 2, "Landscape", "Portrait"); }},
      {"OutPaperSize", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         // With no known printed paper there is no size to state, so the group stays empty.
         if (!j.facts.printed_paper_known) return;
         // Custom paper takes two commands, the size and then its unit, where unit 0 gives the "M"
         // form and any other the "I" form. Standard paper needs the one command.
         if (j.facts.printed_paper_custom) {
           Add(o, "OutPaperCustomXYI");
           OnOff(o, s.byUnitInUserDefPaper == 0, "OutPaperCustomM", "OutPaperCustomI");
         } else {
           Add(o, "OutPaperSize");
         }
       }},
      {"PrintPositionSetting", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         // Both the model and the job's facts must allow a print position. Values other than 1 and
         // 2 then give the top edge.
         if (Model(j).PrintPosition && j.facts.print_position_allowed)
           Add(o, Pick(s.nPrintPosition, {{1, "PrnPos_Center"}, {2, "PrnPos_BackEdge"}}, "PrnPos_TopEdge"));
       }},
      {"InTray", [](PjlJob &, const OEMDEV &, Steps &o) { Add(o, "InTray"); }},
      {"MediaType", [](PjlJob &, const OEMDEV &, Steps &o) { Add(o, "MediaType"); }},
      {"MediaWeight", [](PjlJob &, const OEMDEV &, Steps &o) { Add(o, "MediaWeight"); }},
      {"MediaColor", [](PjlJob &, const OEMDEV &, Steps &o) { Add(o, "MediaColor"); }},
      {"OutputTray", [](PjlJob &, const OEMDEV &, Steps &o) { Add(o, "OutputTray"); }},
      {"PaperArrangement", [](PjlJob &j, const OEMDEV &, Steps &o) { if (Model(j).PaperArrangement) Add(o, "PaperArrangement"); }},
      {"MediaPrepunched", [](PjlJob &j, const OEMDEV &, Steps &o) {
         if (Model(j).MediaTypeDetail) OnOff(o, j.facts.source_tray_prepunched, "Punch_ON", "Punch_OFF");
       }},
      {"Nup", [](PjlJob &, const OEMDEV &s, Steps &o) {
         // Modes 7, 8 and 9 are treated as if N-up were off: no command is written.
         if (!s.bNup || s.nNup == 7 || s.nNup == 8 || s.nNup == 9) return;
         // nNup is a code, not a page count: 3 gives "6up" and 5 gives "16up". An unlisted code
         // picks the empty name, which the next line keeps out of the steps.
         std::string_view c = Pick(s.nNup, {{1, "2up"}, {2, "4up"}, {3, "6up"}, {4, "9up"}, {5, "16up"}}, "");
         if (!c.empty()) Add(o, c);
       }},
      {"BindingEdge", [](PjlJob &j, const OEMDEV &, Steps &o) {
         // Several binding codes share a side: 1, 5 and 16 bind right, 2, 6 and 17 bind at the
         // top, and all the rest bind left.
         Add(o, Pick(j.facts.binding, {{1, "RightBinding"}, {5, "RightBinding"}, {16, "RightBinding"}, {2, "TopBinding"},
                                       {6, "TopBinding"}, {17, "TopBinding"}}, "LeftBinding"));
       }},
      {"Duplex", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         // Value 1 is the only plain "off". Values 3 and 4 depend on capability[0]: at 1 they give
         // DuplexON, otherwise DuplexOFF. The remaining values give DuplexON.
         if (s.nDuplex == 1) Add(o, "DuplexOFF");
         else if (s.nDuplex == 3 || s.nDuplex == 4) OnOff(o, j.facts.capability[0] == 1, "DuplexON", "DuplexOFF");
         else Add(o, "DuplexON");
       }},
      {"Staple", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         // The command name is the key of the model's own staple row whose value equals
         // nStapleMode. The list ends at an empty key. No stapling, no model or no matching row
         // all end in StapleOFF.
         if (s.bStaple && j.model)
           for (const FinishingOptionItem *r = j.model->pStaple; r && r->head.szKey[0]; ++r)
             if (r->head.nValue == s.nStapleMode) return Add(o, r->head.szKey);
         Add(o, "StapleOFF");
       }},
      {"Finish", [](PjlJob &, const OEMDEV &s, Steps &o) {
         // The centre staple and fold setting is looked at only when ordinary stapling is off.
         if (!s.bStaple) return OnOff(o, s.bCenterStapleFold, "CenterStaple", "FinishNone");
         int m = s.nStapleMode;
         // Modes 5, 6 and 7 share the two-point command, and mode 8 gives the same CenterStaple as
         // the branch above. A mode outside 3 to 8 gives FinishNone although stapling is on.
         Add(o, m == 3 ? "FinishLeft1Point" : m == 4 ? "FinishRight1Point" : (m >= 5 && m <= 7) ? "FinishAny2Point"
                : m == 8 ? "CenterStaple" : "FinishNone");
       }},
      {"HolePunch", [](PjlJob &, const OEMDEV &s, Steps &o) {
         int n = s.nPunchNum;
         if (!s.bPunch) return Add(o, "HolePunchOFF");
         // Each hole count has a short code and a range of three: 1 and 4 to 6 mean two holes, 2
         // and 7 to 9 three, 3 and 10 to 12 four. So 8 gives ThreeHoles, while 0 or 13 gives
         // HolePunchOFF.
         Add(o, (n == 1 || (n >= 4 && n <= 6)) ? "TwoHoles" : (n == 2 || (n >= 7 && n <= 9)) ? "ThreeHoles"
                : (n == 3 || (n >= 10 && n <= 12)) ? "FourHoles" : "HolePunchOFF");
       }},
      {"Trim", [](PjlJob &, const OEMDEV &s, Steps &o) { OnOff(o, s.bTrim, "TrimON", "TrimOFF"); }},
      {"PileMode", [](PjlJob &, const OEMDEV &s, Steps &o) { OnOff(o, s.bPileMode, "PileModeON", "PileModeOFF"); }},
      {"JobOffset", [](PjlJob &, const OEMDEV &s, Steps &o) { OnOff(o, s.bJobOffset, "JobOffsetON", "JobOffsetOFF"); }},
      {"OutputOrder", [](PjlJob &, const OEMDEV &s, Steps &o) {
         // Value 0 and every unlisted value give FaceDownOneN, so an order is always stated.
         Add(o, Pick(s.nOutputMode, {{1, "FaceDownNOne"}, {2, "FaceUpNOne"}, {3, "FaceUpOneN"}}, "FaceDownOneN"));
       }},
      {"CenterErase", [](PjlJob &, const OEMDEV &s, Steps &o) { OnOff(o, s.bCenterErase == 1, "CenterEraseON", "CenterEraseOFF"); }},
      {"GlossyMode", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         if (Model(j).GlossyMode) OnOff(o, s.bGlossyMode, "GlossyModeON", "GlossyModeOFF");
       }},
      {"Folding", [](PjlJob &, const OEMDEV &s, Steps &o) {
         // With folding off, the centre staple and fold setting still asks for a fold, by the same
         // command that folding mode 3 gives.
         if (!s.bFolding) return OnOff(o, s.bCenterStapleFold, "FoldCntrFoldIn", "FoldingOFF");
         // The position is the nFoldingMode value, so the order of the names must stay as it is.
         static constexpr std::array<std::string_view, 16> kFolds = {
             "HalfFoldIn", "Z_Fold2", "Z_Fold1", "FoldCntrFoldIn", "HalfFoldOut", "LetterFoldIn", "LetterFoldOut",
             "ZigzagFoldIn", "ZigzagFoldOut", "DParallelFoldIn", "DParallelFoldOut", "GateFoldIn", "GateFoldOut",
             "MLetterFoldIn", "MLetterFoldOut", "MHalfFold"};
         // Modes 0 to 15 index the table; a higher mode falls back to HalfFoldIn instead of
         // reading past the end.
         Add(o, s.nFoldingMode < kFolds.size() ? kFolds[s.nFoldingMode] : kFolds[0]);
       }},
      {"FrontCover", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         // Capability[2] at 1 forces the off command even when the user asked for a front cover.
         if (!s.bFrontCover || j.facts.capability[2] == 1) return Add(o, "FrontCoverOFF");
         // Only modes 4 and 5 have a cover command here; any other mode also ends in
         // FrontCoverOFF.
         Add(o, Pick(s.nFrontCoverMode, {{4, "Blank_Fcover_PJL"}, {5, "Print_Fcover_PJL"}}, "FrontCoverOFF"));
       }},
      {"BackCover", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         // Works as the front cover rule does, but with its own switch, mode field and
         // capability[3].
         if (!s.bBackCover || j.facts.capability[3] == 1) return Add(o, "BackCoverOFF");
         Add(o, Pick(s.nBackCoverMode, {{4, "Blank_Bcover_PJL"}, {5, "Print_Bcover_PJL"}}, "BackCoverOFF"));
       }},
      {"PIFrontCover", [](PjlJob &, const OEMDEV &, Steps &o) { Add(o, "PIFrontCoverOFF"); }},
      {"PIBackCover", [](PjlJob &, const OEMDEV &, Steps &o) { Add(o, "PIBackCoverOFF"); }},
      {"OHP_Interleave", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         // Capability[4] at 1 overrides the user's setting. Otherwise only modes 1 and 2 insert
         // sheets, and other values give the off command.
         if (!s.bOHP || j.facts.capability[4] == 1) return Add(o, "OHP_InterleaveOFF");
         Add(o, Pick(s.nOHPMode, {{1, "Blank_OHPInt"}, {2, "Duplicate_OHPInt"}}, "OHP_InterleaveOFF"));
       }},
      {"Layout", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         // An explicit layout wins over both the booklet and the bMusenToji test below, because
         // each branch returns.
         if (s.bLayout)
           return Add(o, Pick(s.nLayoutMode, {{1, "LayoutRpt2in1"}, {2, "TwoRepeatR_L"}, {3, "TwoRepeatR_R"},
                                              {4, "TwoRepeatR_U"}, {5, "TwoRepeatR_D"}}, "LayoutNormal2in1"));
         // The booklet layout is asked of the device only when capability[0] is 0. The Duplex rule
         // tests the same field for 1, so the two groups answer a booklet job together.
         if ((s.nDuplex == 3 || s.nDuplex == 4) && j.facts.capability[0] == 0) return Add(o, "LayoutBooklet4in1");
         OnOff(o, s.bMusenToji, "LayoutAdhesive", "LayoutNormal");
       }},
      {"Chapter", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         // The mode alone is not enough: with an empty chapter page string the group writes
         // ChapterOFF and leaves the job's chapter fields alone.
         if (s.bChapterMode && s.szChapterPage[0]) {
           // The chapter data is taken from the inter-sheet entries, so those must be filled
           // before this group is processed. The copy happens before any text of the group is
           // expanded.
           j.chapter_entries = j.inter_sheet_entries;
           j.chapter_count = j.inter_sheet_count;
           j.chapter_set = true;
           return Add(o, "ChapterON");
         }
         Add(o, "ChapterOFF");
       }},
      {"UserAuthentication", UserAuthentication},
      {"AccountTrack", AccountTrack},
      {"Tandem", [](PjlJob &, const OEMDEV &s, Steps &o) { OnOff(o, s.bTandem, "TandemON", "TandemOFF"); }},
      {"DateStamp", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         // The date stamp needs both the header and footer test and its own switch; if either
         // fails, the "None" command is sent rather than nothing.
         if (!HeaderFooterTest(j, s) || !s.DateTimePageNo.bDateTime) return Add(o, "DateStampNone");
         OnOff(o, s.DateTimePageNo.nDT_PagetoPrint == 2, "DateStampFrntCvr", "DateStampAllPages");
       }},
      {"PageStamp", [](PjlJob &, const OEMDEV &s, Steps &o) {
         // With the stamp off this table writes nothing, unlike the 2012 rule, which can send
         // PageStampNone.
         if (s.bHeadFooter && s.bPageStamp)
           Add(o, Pick(s.nPageStampMode, {{1, "PageStampNoFrntCvr"}, {2, "PageStampNoCvr"}}, "PageStampAllPages"));
       }},
      {"DPE_PageNumSkipPages", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         if (Model(j).DateTimePage_DlgType == 2 && s.DateTimePageNo.bPageNo)
           Add(o, Pick(s.DateTimePageNo.nPN_PrintCover, {{1, "DPE_PageNumSkip1st"}, {2, "DPE_PageNumSkip1stLast"}},
                       "DPE_PageNumSkipNoPages"));
       }},
      {"DPE_PageNumber", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         if (Model(j).DateTimePage_DlgType != 1 || !s.DateTimePageNo.bPageNo) return;
         // Without bPN_PrintCoverCK the number stays off the covers and nPN_PrintCover is not
         // read.
         if (!s.DateTimePageNo.bPN_PrintCoverCK) return Add(o, "DPE_PageNumPrintNotCover");
         OnOff(o, s.DateTimePageNo.nPN_PrintCover == 2, "DPE_PageNumPrintBCover", "DPE_PageNumPrintFBCover");
       }},
      {"DPE_PN_PageNumFormat", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         // In spite of its prefix bPN_PageNumFormat is a number here: 1 to 4 choose a format, and
         // any other value gives the "Pn" form.
         if (Model(j).PageNumberType == 2 && s.DateTimePageNo.bPageNo)
           Add(o, Pick(s.DateTimePageNo.bPN_PageNumFormat, {{1, "DPE_PN_PageNum_n_n"}, {2, "DPE_PN_PageNum_n"},
                                                            {3, "DPE_PN_PageNum_-n-"}, {4, "DPE_PN_PageNum_n-n"}},
                       "DPE_PN_PageNum_Pn"));
       }},
      {"DPE_PN_ChapterNum", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         if (Model(j).PageNumberType == 2 && s.DateTimePageNo.bPageNo) Add(o, "DPE_PN_ChapterNum");
       }},
      {"Numbering", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         // The tests run from general to special: the whole feature, then the type, then the
         // pages. A type other than 0 gives WatermarkNumber whatever nNumberingMode says.
         if (!HeaderFooterTest(j, s) || !s.bNumbering) return Add(o, "NumberingNone");
         if (s.nNumberingType != 0) return Add(o, "WatermarkNumber");
         OnOff(o, s.nNumberingMode == 1, "NumberingFrntCvr", "NumberingAllPages");
       }},
      {"DivideFinish", [](PjlJob &, const OEMDEV &s, Steps &o) { if (s.bPageLoop) Add(o, "DivideFinish"); }},
      {"LowDensity", [](PjlJob &, const OEMDEV &s, Steps &o) {
         // The level is the density plus 6: -5 gives level 1, -3 level 3 and 1 level 7. Density 0
         // has no row because the fallback is its level 6, which values outside -5 to 1 also get.
         Add(o, Pick(s.nMonoDensity, {{-5, "LowDensityLevel1"}, {-4, "LowDensityLevel2"}, {-3, "LowDensityLevel3"},
                                      {-2, "LowDensityLevel4"}, {-1, "LowDensityLevel5"}, {1, "LowDensityLevel7"}},
                     "LowDensityLevel6"));
       }},
      {"Smoothing", [](PjlJob &, const OEMDEV &s, Steps &o) {
         // A smoothing type outside 1 to 3 counts as off even when the switch is on.
         Add(o, s.bSmoothing ? Pick(s.nSmoothing, {{1, "SmoothingType1"}, {2, "SmoothingType2"}, {3, "SmoothingType3"}},
                                    "SmoothingOFF")
                             : "SmoothingOFF");
       }},
      {"CopyProtect", [](PjlJob &, const OEMDEV &s, Steps &o) { OnOff(o, CopyProtectTest(s), "CopyProtectON", "CopyProtectOFF"); }},
      {"CP_Pattern", [](PjlJob &, const OEMDEV &, Steps &o) { Add(o, "CP_PatternON"); }},
      {"CP_PatternIndex", [](PjlJob &, const OEMDEV &, Steps &o) { Add(o, "CP_PatternIndex"); }},
      {"CP_DateTime", [](PjlJob &, const OEMDEV &s, Steps &o) {
         // Tests its own two settings, not CopyProtectTest, so a job protected only by a stamp
         // still gets CP_DateTimeOFF.
         OnOff(o, s.bCopyProtect && s.bTimeDate, "CP_DateTimeON", "CP_DateTimeOFF");
       }},
      {"CP_StampText", [](PjlJob &, const OEMDEV &s, Steps &o) { OnOff(o, CopyProtectTest(s), "CP_StampTextON", "CP_StampTextOFF"); }},
      {"CopyProtect_op", [](PjlJob &, const OEMDEV &s, Steps &o) {
         // Without an active copy protection there is no off command here; the group stays empty.
         // Values other than 2, 3 and 4 give CP_CopyGuard.
         if (CopyProtectTest(s))
           Add(o, Pick(s.nCSE_CopyProtectOp, {{2, "CP_PasswordCopy"}, {3, "CP_CopyProtect"}, {4, "CP_RepeatableStamp"}},
                       "CP_CopyGuard"));
       }},
      {"CSE_Password", [](PjlJob &, const OEMDEV &s, Steps &o) {
         // The password goes out only for operation 2, the one for which the CopyProtect_op rule
         // names CP_PasswordCopy.
         if (CopyProtectTest(s) && s.nCSE_CopyProtectOp == 2) Add(o, "CSE_Password");
       }},
      {"HFE_HeaderPosition", [](PjlJob &, const OEMDEV &s, Steps &o) {
         if (s.bHeadFooter) Add(o, Pick(s.nHFE_HeaderPos, {{2, "HFE_HeaderCenter"}, {3, "HFE_HeaderRight"}}, "HFE_HeaderLeft"));
       }},
      {"HFE_FooterPosition", [](PjlJob &, const OEMDEV &s, Steps &o) {
         if (s.bHeadFooter) Add(o, Pick(s.nHFE_FooterPos, {{2, "HFE_FooterCenter"}, {3, "HFE_FooterRight"}}, "HFE_FooterLeft"));
       }},
      {"PerfectBindMode", [](PjlJob &, const OEMDEV &s, Steps &o) {
         // Binding on still splits by cover mode: 3 and 4 give PBMode_ON, and the others
         // PBMode_ExceptNin1.
         if (!s.bPerfectBinding) return Add(o, "PBMode_OFF");
         OnOff(o, s.nCoverMode == 3 || s.nCoverMode == 4, "PBMode_ON", "PBMode_ExceptNin1");
       }},
      {"TABImageShift", [](PjlJob &, const OEMDEV &s, Steps &o) { OnOff(o, s.bTABImageShift, "TABImageShift_ON", "TABImageShift_OFF"); }},
      {"RectOutMode", [](PjlJob &, const OEMDEV &s, Steps &o) { OnOff(o, s.bRectOutMode, "RectOutModeON", "RectOutModeOFF"); }},
      {"NonUI2", [](PjlJob &j, const OEMDEV &, Steps &o) {
         Add(o, "OsType64bit");
         Add(o, "DrvVersion");
         // Adds at most one command, and none for a country code outside the table; EnterLang
         // follows in either case.
         Language(j, o);
         Add(o, "EnterLang");
       }},
      {"ColAdj_Brightness", [](PjlJob &, const OEMDEV &, Steps &o) { Add(o, "ColAdj_Brightness"); }},
      {"ColAdj_Contrast", [](PjlJob &, const OEMDEV &, Steps &o) { Add(o, "ColAdj_Contrast"); }},
  };
  return rules;
}

// The record of a group whose name is a prefix and the setting's word ("DPE_DateTime" + "Red"); the names
// live as long as the process, as the model's names do.
std::string_view Named(std::string_view prefix, std::string_view word) {
  // Guards the shared set, since jobs on different threads may add names at the same moment.
  static std::mutex lock;
  // A set keeps each string in its own node, and nothing is erased, so views handed out earlier
  // survive later inserts. The words come from short fixed lists, which keeps the set small.
  static std::set<std::string, std::less<>> names;
  std::string name = std::string(prefix) + std::string(word);
  std::lock_guard guard(lock);
  // Inserting a name already present returns the stored one, so repeated calls give a view of the
  // same string. The view must refer to the set's string, because the local one ends with the
  // call.
  return *names.insert(std::move(name)).first;
}

// Value 1 and every unlisted value give Black. The word must match the ending of the model's
// command name exactly.
std::string_view ColourWord(int v) {
  return Pick(v, {{2, "Red"}, {3, "Green"}, {4, "Blue"}, {5, "Yellow"}, {6, "Magenta"}, {7, "Cyan"}}, "Black");
}
// The numbers run row by row from the top left: 1 is TopLeft, 5 Center and 9 BottomRight. Unlisted
// values also give TopLeft.
std::string_view PositionWord(int v) {
  return Pick(v, {{2, "Top"}, {3, "TopRight"}, {4, "Left"}, {5, "Center"}, {6, "Right"}, {7, "BottomLeft"},
                  {8, "Bottom"}, {9, "BottomRight"}}, "TopLeft");
}

// The devices of PJL version 1 take the older stamp records; later ones the DPE_, HFE_ and CPE_ sets.
bool V1(const PjlJob &job) { return Model(job).VQPJLVer == 1; }

// The separator page is made by the device: supported, and not by the driver.
bool DeviceSeparatorPage(const PjlJob &job) { return Model(job).SeparatePagePrint && !Model(job).SeparatePagePrintByDriver; }

// The sheet the device prints on: the document's orientation, turned for a booklet the driver imposes and for
// 2-up and 6-up.
bool PrintedSheetLandscape(const PjlJob &job, const OEMDEV &s) {
  bool landscape = s.nOrientation == 2;
  // A leftover nNup must not turn the sheet when N-up is off, so it is read as 0 then.
  int nup = s.bNup ? s.nNup : 0;
  // Codes 1 and 3 are "2up" and "6up". The causes are joined with "or", so a booklet that is also
  // 2-up is turned once, not twice.
  bool turned = ((s.nDuplex == 3 || s.nDuplex == 4) && job.facts.capability[0] == 1) || nup == 1 || nup == 3;
  // Unequal means landscape: a portrait document printed 2-up gives false against true, hence a
  // landscape sheet, and a landscape document printed 2-up comes out portrait.
  return landscape != turned;
}

// Groups the 2016 driver writes and the 2012 devices do not know.
constexpr std::array<std::string_view, 5> kDriverOnlyGroups = {"Staple", "ColorSetting", "PerfectBindMode",
                                                               "TABImageShift", "RectOutMode"};

// The 2012 rules where they differ from the 2016 driver's; every other group follows the one table.
const std::vector<GroupRule> &PluginRules() {
  // Searched before GroupRules for 2012 jobs. A group found here never reaches the shared table,
  // even if its rule adds nothing, so an early return in a rule means the group is left out, not
  // that the driver's rule applies.
  static const std::vector<GroupRule> rules = {
      {"VqDriver", [](PjlJob &j, const OEMDEV &, Steps &o) { if (!V1(j)) Add(o, "VqDriver"); }},
      {"SelectColorMFP", [](PjlJob &, const OEMDEV &s, Steps &o) {
         // Modes 0 and 3 share FullColor; the 2012 rule has no forced colour command.
         Add(o, Pick(s.nColorMode, {{0, "FullColor"}, {3, "FullColor"}, {2, "2Color"}}, "GrayScale"));
       }},
      {"Collate", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         // Reads only the job's own collate flag: the public setting, has_storage and
         // device_copies play no part in the 2012 rule.
         if (!s.bCollate) return Add(o, "CollateOFF");
         // When the separator page is wanted but the device does not make it, neither collate
         // command is sent.
         if (!DeviceSeparatorPage(j) && s.CoverPrinter.nSeparatorMode == 1) return;
         Add(o, "CollateON");
       }},
      {"WithHeaderPage", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         // The group is silent unless the device makes the page itself; bSeparator is not
         // consulted here.
         if (DeviceSeparatorPage(j)) OnOff(o, s.CoverPrinter.nSeparatorMode == 1, "WithHeaderPageON", "WithHeaderPageOFF");
       }},
      {"Orientation", [](PjlJob &j, const OEMDEV &s, Steps &o) { OnOff(o, PrintedSheetLandscape(j, s), "Landscape", "Portrait"); }},
      {"Layout", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         // Differs from the shared rule only in mode 6, which gives LayoutAdhesive here and
         // LayoutNormal2in1 there.
         if (s.bLayout)
           return Add(o, Pick(s.nLayoutMode, {{1, "LayoutRpt2in1"}, {2, "TwoRepeatR_L"}, {3, "TwoRepeatR_R"},
                                              {4, "TwoRepeatR_U"}, {5, "TwoRepeatR_D"}, {6, "LayoutAdhesive"}},
                              "LayoutNormal2in1"));
         if ((s.nDuplex == 3 || s.nDuplex == 4) && j.facts.capability[0] == 0) return Add(o, "LayoutBooklet4in1");
         OnOff(o, s.bMusenToji, "LayoutAdhesive", "LayoutNormal");
       }},
      {"DateStamp", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         // Only version 1 devices use this record; for the others the DPE_DateTime groups below
         // carry the date and time.
         if (!V1(j)) return;
         if (!HeaderFooterTest(j, s) || !s.DateTimePageNo.bDateTime) return Add(o, "DateStampNone");
         OnOff(o, s.DateTimePageNo.nDT_PagetoPrint == 2, "DateStampFrntCvr", "DateStampAllPages");
       }},
      {"DPE_DateTime", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         // Later devices always get an explicit on or off here, while the detail groups that
         // follow write only when the stamp is on.
         if (!V1(j)) OnOff(o, s.DateTimePageNo.bDateTime, "DPE_DateTimeON", "DPE_DateTimeOFF");
       }},
      {"DPE_DateTimeDate", [](PjlJob &j, const OEMDEV &s, Steps &o) { if (!V1(j) && s.DateTimePageNo.bDateTime) Add(o, "DPE_DateTimeDate"); }},
      {"DPE_DateTimeTime", [](PjlJob &j, const OEMDEV &s, Steps &o) { if (!V1(j) && s.DateTimePageNo.bDateTime) Add(o, "DPE_DateTimeTime"); }},
      {"DPE_DateTimePagetoPrint", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         if (!V1(j) && s.DateTimePageNo.bDateTime)
           OnOff(o, s.DateTimePageNo.nDT_PagetoPrint == 2, "DPE_DateTime1stPageOnly", "DPE_DateTimeAllPages");
       }},
      {"DPE_DateTimePosition", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         // Position and colour share one prefix: position 3 gives "DPE_DateTimeTopRight" and
         // colour 2 "DPE_DateTimeRed". The two word lists have no word in common, so the names
         // cannot collide.
         if (!V1(j) && s.DateTimePageNo.bDateTime) Add(o, Named("DPE_DateTime", PositionWord(s.DateTimePageNo.nDT_Position)));
       }},
      {"DPE_DateTimeColor", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         if (!V1(j) && s.DateTimePageNo.bDateTime) Add(o, Named("DPE_DateTime", ColourWord(s.DateTimePageNo.nDT_Color)));
       }},
      {"PageStamp", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         if (s.bHeadFooter && s.bPageStamp)
           return Add(o, Pick(s.nPageStampMode, {{1, "PageStampNoFrntCvr"}, {2, "PageStampNoCvr"}}, "PageStampAllPages"));
         // Version 1 devices get nothing when the stamp is off; later ones are told so explicitly.
         if (!V1(j)) Add(o, "PageStampNone");
       }},
      {"DPE_PageNumSkipPages", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         // The model field tested is PageNumberType, where the shared rule tests
         // DateTimePage_DlgType.
         if (Model(j).PageNumberType == 2 && s.DateTimePageNo.bPageNo)
           Add(o, Pick(s.DateTimePageNo.nPN_PrintCover, {{1, "DPE_PageNumSkip1st"}, {2, "DPE_PageNumSkip1stLast"}},
                       "DPE_PageNumSkipNoPages"));
       }},
      {"DPE_PageNumber", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         if (Model(j).PageNumberType != 1) return;
         if (!s.DateTimePageNo.bPageNo) {
           // With page numbers off, only the later devices receive an off command.
           if (!V1(j)) Add(o, "DPE_PageNumberOFF");
           return;
         }
         if (!s.DateTimePageNo.bPN_PrintCoverCK) return Add(o, "DPE_PageNumPrintNotCover");
         OnOff(o, s.DateTimePageNo.nPN_PrintCover == 2, "DPE_PageNumPrintBCover", "DPE_PageNumPrintFBCover");
       }},
      {"DPE_PageNumPosition", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         if (!V1(j) && s.DateTimePageNo.bPageNo) Add(o, Named("DPE_PageNum", PositionWord(s.DateTimePageNo.nPN_PrintNumPos)));
       }},
      {"DPE_PageNumColor", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         if (!V1(j) && s.DateTimePageNo.bPageNo) Add(o, Named("DPE_PageNum", ColourWord(s.DateTimePageNo.nPN_PrintNumColor)));
       }},
      {"Numbering", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         if (!V1(j)) return;
         if (!HeaderFooterTest(j, s) || !s.bNumbering) return Add(o, "NumberingNone");
         if (s.nNumberingType != 0) return Add(o, "WatermarkNumber");
         OnOff(o, s.nNumberingMode == 1, "NumberingFrntCvr", "NumberingAllPages");
       }},
      {"CPE_CompositeMethod", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         if (!V1(j) && CopyProtectTest(s)) OnOff(o, s.bCompositeMethod, "CPE_CopyProtect", "CPE_Stamp");
       }},
      {"CP_Pattern", [](PjlJob &j, const OEMDEV &s, Steps &o) { if (CopyProtectTest(s) || V1(j)) Add(o, "CP_PatternON"); }},
      {"CP_PatternIndex", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         // Version 1 devices get the index in every job; later ones only when copy protection
         // prints a stamp.
         if ((s.bCopyProtect && s.bStamp) || V1(j)) Add(o, "CP_PatternIndex");
       }},
      {"CP_DateTime", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         if (s.bCopyProtect && s.bTimeDate) return Add(o, "CP_DateTimeON");
         // On later devices a missing command is the only sign that the date is off.
         if (V1(j)) Add(o, "CP_DateTimeOFF");
       }},
      {"StartNumber", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         // Only a distribution number that is printed as part of copy protection needs a start
         // number. A non-zero bDigit gives the "RequireDigit" form, and 0 the fixed eight digits.
         if (!V1(j) && s.bCopyProtect && s.bDistributionNumber)
           OnOff(o, s.bDigit != 0, "StartNumberRequireDigit", "StartNumber8DigitFix");
       }},
      {"CP_StampText", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         if (CopyProtectTest(s)) return Add(o, "CP_StampTextON");
         if (V1(j)) Add(o, "CP_StampTextOFF");
       }},
      {"CPE_CP_Pattern", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         if (V1(j) || !CopyProtectTest(s) || !s.bCompositeMethod) return;
         // Patterns 2 to 8 are kept and all else becomes 1: 8 gives "CPE_CP_Pattern8", while 0 or
         // 9 gives "CPE_CP_Pattern1".
         int n = s.nBackPattern >= 2 && s.nBackPattern <= 8 ? s.nBackPattern : 1;
         // The number's text is a temporary; that is fine because Named joins it into a string of
         // its own before returning.
         Add(o, Named("CPE_CP_Pattern", std::to_string(n)));
       }},
      {"HeaderFooter", [](PjlJob &j, const OEMDEV &s, Steps &o) { if (!V1(j)) OnOff(o, s.bHeadFooter, "HeaderFooterON", "HeaderFooterOFF"); }},
      {"HFE_SelectDevSetting", [](PjlJob &j, const OEMDEV &s, Steps &o) { if (!V1(j) && s.bHeadFooter) Add(o, "HFE_SelectDevSetting"); }},
      {"HFE_HeadDistNum", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         if (V1(j) || !s.bHeadFooter) return;
         // With the header and footer on but no number in the header, the device is told so
         // explicitly, and HFE_HeadStartNum below stays silent.
         if (!s.bHFE_PrintHeader) return Add(o, "HFE_HeadDistNumOFF");
         OnOff(o, s.bHFE_Digit, "HFE_HeadDistNumNumOnly", "HFE_HeadDistNumFixed");
       }},
      {"HFE_HeadStartNum", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         if (!V1(j) && s.bHeadFooter && s.bHFE_PrintHeader) Add(o, "HFE_HeadStartNum");
       }},
      {"HFE_FootDistNum", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         if (V1(j) || !s.bHeadFooter) return;
         if (!s.bHFE_PrintFooter) return Add(o, "HFE_FootDistNumOFF");
         // The footer shares bHFE_Digit with the header, so the two cannot differ in number form.
         OnOff(o, s.bHFE_Digit, "HFE_FootDistNumNumOnly", "HFE_FootDistNumFixed");
       }},
      {"HFE_FootStartNum", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         if (!V1(j) && s.bHeadFooter && s.bHFE_PrintFooter) Add(o, "HFE_FootStartNum");
       }},
      {"HFE_PagetoPrint", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         if (!V1(j) && s.bHeadFooter) OnOff(o, s.nHFE_PagetoPrint == 1, "HFE_PagetoPrintFirstPage", "HFE_PagetoPrintAllPages");
       }},
      {"HFE_TextColor", [](PjlJob &j, const OEMDEV &s, Steps &o) {
         if (!V1(j) && s.bHeadFooter) Add(o, Named("HFE_TextColor", ColourWord(s.nHFE_TextColor)));
       }},
  };
  return rules;
}

// A row pairs a country code with its command. The code 0 marks a row that must not match.
struct LanguageRow {
  LONG country;
  std::string_view command;
};
// Codes are compared whole: 9, 1033 and 2057 are three separate rows, and none stands in for
// another. The size is part of the type, so a new row needs the count changed here and in the
// check below.
constexpr std::array<LanguageRow, 50> kLanguages = {{
    {1, "DrvLanguageArabic"},      {2, "DrvLanguageBulgarian"},   {3, "DrvLanguageCatalan"},
    {5, "DrvLanguageCzech"},       {6, "DrvLanguageDanish"},      {7, "DrvLanguageGerman"},
    {8, "DrvLanguageGreek"},       {9, "DrvLanguageUSA"},         {10, "DrvLanguageSpanish"},
    {11, "DrvLanguageFinnish"},    {12, "DrvLanguageFrench"},     {13, "DrvLanguageHebrew"},
    {14, "DrvLanguageHungarian"},  {15, "DrvLanguageIcelandic"},  {16, "DrvLanguageItalian"},
    {17, "DrvLanguageJapanese"},   {18, "DrvLanguageKorean"},     {19, "DrvLanguageDutch"},
    {20, "DrvLanguageNorwegian"},  {21, "DrvLanguagePolish"},     {22, "DrvLanguagePortuguese"},
    {24, "DrvLanguageRomanian"},   {25, "DrvLanguageRussian"},    {26, "DrvLanguageCroatian"},
    {27, "DrvLanguageSlovak"},     {29, "DrvLanguageSwedish"},    {30, "DrvLanguageThai"},
    {31, "DrvLanguageTurkish"},    {32, "DrvLanguageUrdu"},       {33, "DrvLanguageIndonesian"},
    {34, "DrvLanguageUkrainian"},  {35, "DrvLanguageBelarusian"}, {36, "DrvLanguageSlovenian"},
    {37, "DrvLanguageEstonian"},   {38, "DrvLanguageLatvian"},    {39, "DrvLanguageLithuanian"},
    {41, "DrvLanguagePersian"},    {42, "DrvLanguageVietnamese"}, {54, "DrvLanguageAfrikaans"},
    {57, "DrvLanguageHindi"},      {58, "DrvLanguageMaltese"},    {62, "DrvLanguageMalay"},
    {80, "DrvLanguageMongolian"},  {1028, "DrvLanguageChinese_tw"}, {1033, "DrvLanguageEnglishUSA"},
    {1046, "DrvLanguagePortuguese_br"}, {2052, "DrvLanguageChinese"}, {2057, "DrvLanguageEnglishUK"},
    {2070, "DrvLanguagePortuguese_pt"}, {0, ""},
}};
static_assert(kLanguages.size() == 50);

// Takes the first row with the job's code and stops. A code without a row, such as 4, adds no
// command, and the zero row is skipped so that an unset code of 0 does not add an empty name.
void Language(PjlJob &job, Steps &out) {
  for (const LanguageRow &row : kLanguages)
    if (row.country != 0 && row.country == job.facts.country_code) return Add(out, row.command);
}

// A name the group has no record for is passed over in silence, so a rule may name commands that
// only some models define.
void EmitNamed(PjlJob &job, const PjlCommandGroup &group, std::string_view name) {
  if (const ModelCommandRecord *r = FindCommandRecord(group, name)) EmitCommandText(job, r->text.c_str());
}

}  // namespace

// Tries the colour groups first, then for 2012 jobs the excluded names and the plugin table, and
// last the shared table. An unknown group gives an empty list. Some rules store results in the
// job, so call it for a group that is really going to be written.
std::vector<PjlCommandStep> PjlGroupCommands(PjlJob &job, std::string_view group) {
  Steps out;
  if (!job.settings || group.starts_with("Embeded")) return out;  // the built-in handlers write nothing
  const OEMDEV &s = *job.settings;
  if (ColorGroupCommands(job, s, group, out)) return out;
  if (job.generation == PjlGeneration::kPlugin2012) {
    // This test has to come before the fallback: names such as Staple and ColorSetting do have
    // rules in the shared table and would otherwise be written for a 2012 device.
    if (std::find(kDriverOnlyGroups.begin(), kDriverOnlyGroups.end(), group) != kDriverOnlyGroups.end()) return out;
    for (const GroupRule &r : PluginRules())
      if (r.group == group) {
        // The return after this call matters as much as the call: without it the shared rule would
        // add its steps as well.
        r.rule(job, s, out);
        return out;
      }
  }
  for (const GroupRule &r : GroupRules())
    if (r.group == group) {
      r.rule(job, s, out);
      break;
    }
  return out;
}

// Only 2, 3 and, for the 2016 driver, 9 have a preset name of their own; all other values use
// "Color_Auto", so 5 does too, and 9 does for the plugin. The result points into the model's list,
// and is null when no set has that name.
const ColorCommandPair *ChooseColorPreset(const ColorModeCommands *sets, int color_match, PjlGeneration generation) {
  const bool driver = generation == PjlGeneration::kDriver2016;
  std::string_view name = color_match == 2             ? "Color_Photo"
                          : color_match == 3           ? "Color_Presen"
                          : color_match == 9 && driver ? "Color_Disable"
                                                       : "Color_Auto";
  // The list ends at a set with an empty name, and a null list is simply not entered.
  for (const ColorModeCommands *set = sets; set && set->szName[0]; ++set)
    if (std::string_view(set->szName, strnlen(set->szName, sizeof set->szName)) == name) return set->pPairs;
  return nullptr;
}

// Expands this one command from the group handed in, without going through the group rules; the
// contrast function below works the same way.
void EmitBrightnessCommand(PjlJob &job, const PjlCommandGroup &group) { EmitNamed(job, group, "ColAdj_Brightness"); }
void EmitContrastCommand(PjlJob &job, const PjlCommandGroup &group) { EmitNamed(job, group, "ColAdj_Contrast"); }

// Walks the model's start groups in their own order, so the model, not the rule tables, sets the
// order of groups in the output.
void WritePjlJobHeader(PjlJob &job) {
  if (!job.commands || !job.settings) return;
  for (const PjlCommandGroup &group : job.commands->pjl_start) {
    // An empty name marks the end of the list; entries after it are not looked at.
    if (group.name.empty()) break;
    // All steps of a group are collected before the first is expanded, so whatever its rule stored
    // in the job, such as device_copies or the chapter fields, is in place for the text.
    for (const PjlCommandStep &step : PjlGroupCommands(job, group.name)) {
      // The index stays set after the last control: with three controls, Interim_ScreenID is
      // expanded while current_control is still 2.
      if (step.control >= 0) job.current_control = step.control;
      EmitNamed(job, group, step.name);
    }
  }
}

// Needs only the command list, not the settings, because the end command depends on no rule.
// Groups with other names are ignored.
void WritePjlJobTrailer(PjlJob &job) {
  if (!job.commands) return;
  for (const PjlCommandGroup &group : job.commands->pjl_end)
    if (group.name == "Trailer") EmitNamed(job, group, "EndJob");
}

}  // namespace qv::render
