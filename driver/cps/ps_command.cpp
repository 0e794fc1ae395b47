// What Command writes at the DSC places: the PJL job header at BEGINSTREAM, its end-job command at ENDSTREAM.
// At BEGINSETUP the device commands of the "BeginPage" groups: each group writes its record whose name is the
// option key of the job's current setting, or nothing. A record may name a "Macro" entry (several texts) and
// its text may hold "%s{(key),N}" placeholders for paper sizes, device storage paths and download names.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "builtin_options.h"
#include "layout_geometry.h"
#include "oem_ps_pdev.h"
#include "ps_job_paper.h"
#include "ps_plugin.h"
#include "vmd_quoted_text.h"

namespace qv::ps {
namespace {

// Each limit leaves one byte of its size unused: at most 511 bytes are unescaped and at most 1023
// may result from expansion.
constexpr size_t kUnescapedBytes = 512, kExpandedBytes = 1024;
constexpr size_t kPlaceholderKeyChars = 31, kPlaceholderWidthChars = 3, kDownloadNameBytes = 40;

// A key that fills its whole field has no terminator, so the length is bounded by the field.
std::string KeyText(const char *key, size_t capacity) { return std::string(key, strnlen(key, capacity)); }

// The table ends at the first row with an empty key, and a null table counts as empty. No match
// gives an empty string, which GroupCommandTexts takes as "write nothing"; the other key lookups
// follow the same convention.
template <class Row>
std::string KeyOf(const Row *rows, LONG code) {
  for (const Row *r = rows; r && r->head.szKey[0]; ++r)
    if (r->head.nValue == code) return KeyText(r->head.szKey, sizeof r->head.szKey);
  return {};
}

template <size_t N>
std::string BuiltinKey(const std::array<BuiltinOption, N> &rows, LONG value) {
  for (const BuiltinOption &o : rows)
    if (o.value == value) return o.key;
  return {};
}

// The per-object lists: one column per object type.
enum Obj { kText, kImage, kGraph };
// The row is chosen by value and the column by object type, so one setting value can give a
// different key for text, images and graphics.
template <size_t N>
std::string ProfileKey(const std::array<ProfileOption, N> &rows, Obj obj, LONG value) {
  for (const ProfileOption &o : rows)
    if (o.value == value) {
      const char *k = obj == kText ? o.textKey : obj == kImage ? o.imageKey : o.graphicsKey;
      return k;
    }
  return {};
}

// Two-choice lists headed by their "off" name.
std::string OffOn(const char *off, const char *on, LONG value) { return value == 0 ? off : value == 1 ? on : ""; }

// One object type's settings copied out of the record, so that ObjectGroupKey can treat text,
// images and graphics with the same code.
struct ObjectFields {
  const char *prefix;  // "Text", "Img", "Graph"
  SHORT rgb, dest;
  OEMDevObjectColor colour;
  BYTE edge;
};
ObjectFields FieldsOf(const OEMDEV &b, Obj obj) {
  switch (obj) {
    case kText: return {"Text", b.nCharRGBColor, b.nCharDestColor, b.ColorChar, b.bCharEdgeEnhance};
    case kImage: return {"Img", b.nImageRGBColor, b.nImageDestColor, b.ColorImage, b.bImageEdgeEnhance};
    default: return {"Graph", b.nGraphicsRGBColor, b.nGraphDestColor, b.ColorGraphics, b.bGraphEdgeEnhance};
  }
}

// The group's option key from the colour setting's pairs: text B of the pair whose text A is the group's name.
std::string ByPairs(const ModelTables &t, const std::string &group, const OEMDEV &b) {
  // Color_Auto stays in force when nColorMatch matches no row of kColorSettings.
  const char *setting = "Color_Auto";
  for (const BuiltinOption &o : kColorSettings)
    if (o.value == b.nColorMatch) setting = o.key;
  // The first command with the setting's name decides. If none of its pairs names the group, the
  // key is empty and later commands are not tried.
  for (const ColourCommand &c : t.colour_commands)
    if (c.name == setting) {
      for (const auto &[a, text_b] : c.pairs)
        if (a == group) return text_b;
      return {};
    }
  return {};
}

// The per-object colour groups ("BP_Text_Halftone" ...): nullopt when `group` is not one of them.
std::optional<std::string> ObjectGroupKey(const ModelTables &t, const std::string &group, const OEMDEV &b) {
  static constexpr std::array<std::pair<const char *, Obj>, 3> kObjects = {
      {{"BP_Text_", kText}, {"BP_Img_", kImage}, {"BP_Graph_", kGraph}}};
  // The underscore at the end of each prefix matters: "BP_Graphics" does not start with
  // "BP_Graph_", so it is left for OptionKey to answer.
  for (const auto &[prefix, obj] : kObjects) {
    if (!group.starts_with(prefix)) continue;
    const std::string kind = group.substr(std::strlen(prefix));
    static constexpr const char *kKinds[] = {"RGBProf", "RGBColorMatch", "RGBGray", "Halftone", "DestinationProf",
                                             "Edge"};
    // The remainder must equal a listed kind: "BP_Text_Halftone" leaves "Halftone" and is
    // accepted. Anything else returns nullopt, and OptionKey goes on with its own tests.
    if (std::find_if(std::begin(kKinds), std::end(kKinds), [&](const char *k) { return kind == k; }) ==
        std::end(kKinds))
      return std::nullopt;
    // An empty string, not nullopt: the group is recognised but writes nothing. This comes before
    // the colour setting test, so the pairs are not consulted either.
    if (kind == "RGBProf" && t.model->ColorAdjustIccProf) return std::string();
    // With any setting but 8 the key comes from the setting's pairs; the object's own fields below
    // count for 8 alone.
    if (b.nColorMatch != 8) return ByPairs(t, group, b);
    const ObjectFields f = FieldsOf(b, obj);
    const std::string p = f.prefix;
    // Values above 255 mean a downloaded profile and bypass the table: 256 for text gives
    // "Text_RGBProfDL", while 255 is still looked up.
    if (kind == "RGBProf") return f.rgb > 255 ? p + "_RGBProfDL" : ProfileKey(kRgbSourceProfiles, obj, f.rgb);
    if (kind == "RGBColorMatch") return ProfileKey(kColorMatchProfiles, obj, f.colour.nColorChg);
    if (kind == "RGBGray") return ProfileKey(kGrayProfiles, obj, f.colour.nMkBlack);
    if (kind == "Halftone") return ProfileKey(kHalftoneProfiles, obj, f.colour.nScreen);
    // Above 127 is a downloaded profile and 0 is automatic; 1 to 127 and negative values give no
    // key, so no command.
    if (kind == "DestinationProf") return f.dest > 127 ? p + "_DestProfDL" : f.dest == 0 ? p + "_DestAuto" : "";
    return OffOn((p + "_EdgeOFF").c_str(), (p + "_EdgeON").c_str(), f.edge);
  }
  return std::nullopt;
}

// Collation as the public part asks: c = 1 for collated copies of more than one.
LONG CollateChoice(const OEMDEV &b, const DEVMODEW *pub) {
  if (!pub) return 0;
  // The private setting counts when the public field is 0: dmCollate 0, bCollate 1 and three
  // copies give 1, while a single copy gives 0.
  const bool asked = pub->dmCollate == 1 || (pub->dmCollate == 0 && b.bCollate == 1);
  return asked && pub->dmCopies != 1 ? 1 : 0;
}

std::string BindingEdgeKey(const ModelInfo *m, const OEMDEV &b) {
  if (!m->BindingEdge) {  // one family of edges: right, top or left
    const LONG at = GetBindingPosition(m, b.nOrientation, b);
    return at == 1 || at == 5 || at == 16 ? "RightBinding" : at == 2 || at == 6 || at == 17 ? "TopBinding"
                                                                                             : "LeftBinding";
  }
  // Booklet duplex overrides the chosen edge, except in the rotated case on a model without
  // BookletPrint, where nBinding is still looked up in the landscape list.
  const bool booklet = IsBookletDuplex(b);
  auto edge = [&](const auto &list) { return BuiltinKey(list.options, b.nBinding); };
  if (GetNupRotation(b, true) == 1)
    return booklet && m->BookletPrint ? "ShortEdgeLeft" : edge(kBindingEdgeLandscape);
  return booklet ? "ShortEdgeTop" : edge(kBindingEdgePortrait);
}

// Maps a group name to the option key of the current setting; the key must equal a record name in
// that group for a command to be written. The value nup affects BP_PclOrientation alone.
std::string OptionKey(const ModelTables &t, const std::string &group, const OEMDEV &b, const DEVMODEW *pub,
                      int32_t nup) {
  const ModelInfo *m = t.model;
  // An engaged but empty result ends the search here, so a recognised group with nothing to write
  // cannot fall into the tests below.
  if (std::optional<std::string> k = ObjectGroupKey(t, group, b)) return *k;
  if (group == "BP_SelectColor") return KeyOf(m->pSelectColor, b.nColorMode);
  if (group == "BP_Resolution") return KeyOf(m->pResolution, b.byResolution);
  if (group == "BP_InTray") return KeyOf(m->pInTray, b.nDefaultSource);
  if (group == "BP_DoubleSides") return KeyOf(m->pDoubleSides, b.nDuplex);
  // Models with MediaTypeDetail take the type from the selected tray, the others from the job's
  // own field.
  if (group == "BP_MediaType")
    return KeyOf(m->pMediaType, m->MediaTypeDetail ? GetTrayMediaType(m, kSelectedTray, b) : b.nMediaType);
  if (group == "BP_OutPaperSize") {
    const PaperSizeItem *paper = GetJobPaperEntry(m, b);
    return paper ? KeyText(paper->head.szKey, sizeof paper->head.szKey) : std::string();
  }
  if (group == "BP_BindingEdge") return BindingEdgeKey(m, b);
  // Falls back to "StapleOFF" both when stapling is off and when the mode has no row, so this
  // group gets a key in each case.
  if (group == "BP_Staple") {
    std::string k = b.bStaple ? KeyOf(m->pStaple, b.nStapleMode) : std::string();
    return k.empty() ? "StapleOFF" : k;
  }
  if (group == "BP_Collate") return KeyOf(m->pCollate, CollateChoice(b, pub));
  if (group == "BP_PclOrientation")
    return GetPclOrientationKind(m, b.nOrientation, b, nup) == 1 ? "PclOrientationPort" : "PclOrientationLand";
  // Setting 8 has no key of its own here, because the per-object and profile groups then supply
  // the commands from their own fields.
  if (group == "BP_ColorSetting") return b.nColorMatch == 8 ? std::string() : BuiltinKey(kColorSettings, b.nColorMatch);
  if (group == "BP_SimulationProf") {
    if (m->ColorAdjustIccProf) return {};
    if (b.nColorMatch != 8) return ByPairs(t, group, b);
    // Modes 0 to 7 are looked up in the table; 8 and above select the downloaded simulation
    // profile.
    return b.nSimProfileMode > 7 ? "Simu_SimProfDL" : BuiltinKey(kSimulationProfiles.options, b.nSimProfileMode);
  }
  if (group == "BP_DestinationProf") {
    if (b.nColorMatch != 8) return ByPairs(t, group, b);
    return b.nDestProfileMode > 1 ? "DestProfDL" : BuiltinKey(kDestinationProfiles, b.nDestProfileMode);
  }
  if (group == "BP_Graphics")
    return b.nColorMatch == 8 ? OffOn("Graph_MatchText", "Graph_MatchImage", b.nColorGraphics) : ByPairs(t, group, b);
  if (group == "BP_SimulationMatchPaperColor")
    return b.nColorMatch == 8 ? OffOn("MatchPaperColorOFF", "MatchPaperColorON", b.bMatchPaperColor) : "";
  if (group == "BP_SimulationCMYKGray")
    return b.nColorMatch == 8 ? BuiltinKey(kSimulationGray, b.nSimCMYKGray) : std::string();
  if (group == "BP_ColorSeparation") return OffOn("ColorSeparationOFF", "ColorSeparationON", b.bColorSeparation);
  if (group == "BP_JobOffset") return b.bJobOffset ? "JobOffsetON" : "JobOffsetOFF";
  if (group == "BP_OutBin") return KeyOf(m->pOutputTray, b.nOutBin);
  if (group == "BP_PaperOption1")
    return m->PaperOption1 ? (b.bPaperOption1 ? "PaperOption1ON" : "PaperOption1OFF") : "";
  if (group == "BP_TonerSave") return b.bTonerSave ? "TonerSaveON" : "TonerSaveOFF";
  // The bEdgeType switch is tested before the table: when it is 0 the key is "EdgeA" whatever
  // nEdgeType holds.
  if (group == "BP_EdgeType_op")
    return !m->EdgeType_op ? std::string() : b.bEdgeType == 0 ? "EdgeA" : BuiltinKey(kEdgeTypes, b.nEdgeType);
  // Only these six steps have a key of their own; 0 and any value between the steps, such as 7,
  // give "Brightness_PM0".
  if (group == "BP_Brightness") {
    switch (b.nMonoBrightness) {
      case 5: return "Brightness_P5";
      case 10: return "Brightness_P10";
      case 15: return "Brightness_P15";
      case -5: return "Brightness_M5";
      case -10: return "Brightness_M10";
      case -15: return "Brightness_M15";
      default: return "Brightness_PM0";
    }
  }
  if (group == "BP_GlossyMode") return b.bGlossyMode ? "GlossyModeON" : "GlossyModeOFF";
  if (group == "BP_DeferredMediaSelection")
    return b.nOutPaperSize == 356 ? "DeferredMediaSelectionOFF" : "DeferredMediaSelectionON";
  // A model without the feature gets no command at all, which differs from an explicit OFF. Colour
  // mode 1 forces OFF even when the option is set.
  if (group == "BP_AutoTrapping")
    return !m->AutoTrapping ? "" : b.bAutoTrapping && b.nColorMode != 1 ? "AutoTrappingON" : "AutoTrappingOFF";
  if (group == "BP_BlackOverPrint") {
    if (!m->BlackOverPrint || !m->BlackOverPrint_op) return {};
    if (!b.bBlackOverPrint || b.nColorMode == 1) return "BlackOverPrintOFF";
    // The index is limited to 0 or 1, so an unexpected stored value picks the first option instead
    // of reading past the list.
    return kBlackOverPrint.options[b.nBlackOverPrint == 1 ? 1 : 0].key;
  }
  // A group name unknown to this function yields no key, and so no command.
  return {};
}

// ---- Placeholders ---------------------------------------------------------------------------------------------

// A download name as it may stand inside a PostScript string: nothing that climbs out of the storage folder,
// and the string's own specials escaped. Nullopt refuses the command.
std::optional<std::string> DownloadName(const WCHAR *packed, size_t chars, size_t width) {
  // The extra zero element ends a name that fills its field; the conversion below is given length
  // -1 and reads up to a terminator.
  std::vector<WCHAR> wide(chars + 1, 0);
  std::memcpy(wide.data(), packed, chars * sizeof(WCHAR));  // the field may lie at an odd address
  // The zeroed buffer is passed with its last byte held back, so the bytes stay terminated. An
  // empty name skips the conversion and is kept as empty, while a failed conversion refuses the
  // command.
  char narrow[4 * 41 + 1] = {};
  if (wide[0] && WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, narrow, sizeof narrow - 1, nullptr, nullptr) == 0)
    return std::nullopt;
  std::string name(narrow, strnlen(narrow, kDownloadNameBytes));
  // Tested on the converted bytes, because the ANSI conversion may map another character to a
  // plain '/'.
  if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) return std::nullopt;
  // The cut comes before the escaping, so the width counts bytes of the name itself and cannot
  // split an escape such as \351.
  if (width < name.size()) name.resize(width);
  return PsStringText(name);
}

// The value of one placeholder key, or nullopt when the command must not be written.
std::optional<std::string> PlaceholderValue(const ModelInfo *m, const OEMDEV &b, std::string_view key, size_t width) {
  // The width is a maximum: longer values lose their tail, shorter ones are not padded, and 0
  // gives an empty value.
  auto cut = [&](std::string v) {
    if (width < v.size()) v.resize(width);
    return v;
  };
  const bool points = key.ends_with('I'), in_mm = key.ends_with('M');
  // An empty key, as in "%s{(),5}", gives an empty side rather than a length that wraps below
  // zero.
  const std::string_view side = key.substr(0, key.size() ? key.size() - 1 : 0);
  if ((points || in_mm) && (side == "CustomPaperWidth" || side == "CustomPaperHeight")) {
    LONG size[2], margins[4];
    if (!GetJobPaperSize(m, b, size, margins)) return std::nullopt;
    const bool width_side = side == "CustomPaperWidth";
    LONG v = size[width_side ? 0 : 1];
    LONG lo = width_side ? m->nUserPaperMinWidth : m->nUserPaperMinLength;
    LONG hi = width_side ? m->nUserPaperMaxWidth : m->nUserPaperMaxLength;
    // 254 tenths of a millimetre make 72 points, and adding 127 rounds to the nearest: 2970
    // becomes 213967 / 254 = 842.
    auto pt = [](LONG tenths) { return (tenths * 72 + 127) / 254; };
    // The limits are converted together with the value, so the clamp below compares like units.
    if (points) v = pt(v), lo = pt(lo), hi = pt(hi);
    // std::clamp requires lo <= hi, so a model whose limits are reversed leaves the value
    // unclamped.
    if (hi >= lo) v = std::clamp(v, lo, hi);
    return cut(std::to_string(static_cast<unsigned long>(std::max<LONG>(v, 0))));
  }
  struct Profile {
    const char *name;
    const OEMDevProfile OEMDEV::*field;
  };
  static constexpr Profile kProfiles[] = {
      {"Text_RGBProf", &OEMDEV::CharRGBSc},   {"Img_RGBProf", &OEMDEV::ImageRGBSc},
      {"Graph_RGBProf", &OEMDEV::GraphRGBSc}, {"SimuProf", &OEMDEV::SimProfile},
      {"DestProf", &OEMDEV::DestProfile},     {"Text_DestProf", &OEMDEV::CharDestSc},
      {"Img_DestProf", &OEMDEV::ImageDestSc}, {"Graph_DestProf", &OEMDEV::GraphDestSc}};
  // Keys are compared whole, so "Text_DestProfDLName" cannot be taken for "DestProfDLName" and the
  // order of the table does not matter.
  for (const Profile &p : kProfiles) {
    const std::string name = p.name;
    const OEMDevProfile &profile = b.*p.field;  // alignment 1: the record is packed throughout
    if (key == name + "Location") {
      LONG type;
      // Copied bytewise because the packed field may not be aligned for a LONG.
      std::memcpy(&type, &profile.dwSrcType, sizeof type);
      const char *at = GetProfileLocation(type);
      // A source type without a known folder refuses the whole command rather than writing a path
      // with a gap in it.
      return at ? std::optional(cut(at)) : std::nullopt;
    }
    if (key == name + "DLName") return DownloadName(profile.szDownloadName, std::size(profile.szDownloadName), width);
  }
  if (key == "OverlayLocation") {
    const char *at = GetOverlayLocation(b.dwOvlSrcType);
    return at ? std::optional(cut(at)) : std::nullopt;
  }
  if (key == "OverlayDLName") return DownloadName(b.szOvlFname_PS, std::size(b.szOvlFname_PS), width);
  // An unknown key also refuses the command, so no placeholder reaches the device unexpanded.
  return std::nullopt;
}

// The returned byte count sets the length, because the unescaper adds no terminator; a NUL byte
// produced by an escape is therefore kept.
std::string Unescaped(const std::string &stored) {
  char buffer[kUnescapedBytes];
  return std::string(buffer, VmdUnescapeQuotedText(stored, buffer, sizeof buffer - 1));
}

}  // namespace

// A write counts as done only when the call succeeds and reports every byte taken; a short write
// is a failure. The cast is there because the driver call takes a non-const pointer.
bool WriteSpool(PDEVOBJ obj, IPrintOemDriverPS *driver, std::string_view text) {
  DWORD done = 0;
  return SUCCEEDED(driver->DrvWriteSpoolBuf(obj, const_cast<char *>(text.data()), static_cast<DWORD>(text.size()),
                                            &done)) && done == text.size();
}

std::string PsStringText(std::string_view text) {
  std::string out;
  // Bytes are taken as unsigned, so 0xE9 prints as \351; a signed char would be widened to a
  // negative number and overrun the three octal digits.
  for (unsigned char c : text) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char oct[5];
      std::snprintf(oct, sizeof oct, "\\%03o", c);
      out += oct;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Returns null for a type outside 0 to 3, on which PlaceholderValue refuses the command. The bound
// must follow the number of entries in kPlaces.
const char *GetOverlayLocation(LONG type) {
  static constexpr const char *kPlaces[] = {"%disk1%Overlay/", "%disk2%Overlay/", "/tffs0/user/ps/",
                                            "%disk0%Overlay/"};
  return type >= 0 && type < 4 ? kPlaces[type] : nullptr;
}

const char *GetProfileLocation(LONG type) {
  return type == 0 ? "/ata1a/data/USfiles/Profiles/" : type == 3 ? "/ataCf1a/data/USfiles/Profiles/" : nullptr;
}

// Orientation 1 swaps with 2, and any other value counts as 2. A booklet on a BookletPrint model
// is turned whatever the nup code says. For example, orientation 1 with nup 1 gives 2, which
// OptionKey writes as "PclOrientationLand".
LONG GetPclOrientationKind(const ModelInfo *model, BYTE orientation, const OEMDEV &b, int32_t nup) {
  const LONG turned = orientation == 1 ? 2 : 1, kept = orientation == 1 ? 1 : 2;
  if (IsBookletDuplex(b) && model && model->BookletPrint) return turned;
  if (nup == 1 || nup == 3) return turned;
  if (nup == 0 || nup == 2 || nup == 4 || nup == 5) return kept;
  // A nup code outside 0 to 5 passes the orientation through unchanged.
  return orientation;
}

// Copies literal text and replaces each "%s{(key),N}" by its value; one malformed or refused
// placeholder gives nullopt for the whole text, so half a command is not sent. In
// "%s{(DestProfDLName),40}" the key has 14 characters and the value is cut to 40 bytes.
std::optional<std::string> ExpandDeviceCommand(const ModelInfo *model, const OEMDEV &b, std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const size_t at = text.find("%s{");
    out += text.substr(0, at);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 3);
    const size_t open = text.find('('), close = text.find(')');
    // The key must open right after the brace. With '(' at 0 the ')' lies at 1 or later, so close
    // - 1 cannot wrap.
    if (open != 0 || close == std::string_view::npos || close - 1 > kPlaceholderKeyChars) return std::nullopt;
    const std::string_view key = text.substr(1, close - 1);
    if (close + 1 >= text.size() || text[close + 1] != ',') return std::nullopt;
    const size_t end = text.find('}', close + 2);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view digits = text.substr(close + 2, end - close - 2);
    // At most three digits pass, so the conversion below can neither throw nor exceed 999.
    if (digits.empty() || digits.size() > kPlaceholderWidthChars ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    std::optional<std::string> value = PlaceholderValue(model, b, key, std::stoul(std::string(digits)));
    if (!value) return std::nullopt;
    out += *value;
    if (out.size() > kExpandedBytes - 1) return std::nullopt;
    // Parsing resumes after the closing brace, and values go straight to the output, so a "%s{"
    // inside a value is not expanded again.
    text.remove_prefix(end + 1);
  }
  // Repeats the length check for the literal text after the last placeholder, which leaves the
  // loop before the check inside it.
  if (out.size() > kExpandedBytes - 1) return std::nullopt;
  return out;
}

std::vector<std::string> FeatureCommandTexts(const ModelTables &t, const OEMDEV &b, const DEVMODEW *pub,
                                             int32_t nup) {
  std::vector<std::string> texts;
  if (!t.model) return texts;
  // Texts keep the order of the begin_page groups, which becomes the order in which the device
  // receives them.
  for (const qv::render::ModelCommandGroup &g : t.commands.begin_page) {
    const std::vector<std::string> group = GroupCommandTexts(t, g, OptionKey(t, g.name, b, pub, nup), b);
    texts.insert(texts.end(), group.begin(), group.end());
  }
  return texts;
}

std::vector<std::string> GroupCommandTexts(const ModelTables &t, const qv::render::ModelCommandGroup &g,
                                           const std::string &key, const OEMDEV &b) {
  std::vector<std::string> texts;
  if (!t.model || key.empty()) return texts;
  // Takes a stored text and unescapes it itself. A refused expansion drops that one text; the
  // others of a macro are still written.
  auto emit = [&](const std::string &stored) {
    // The command goes out on a line of its own.
    if (std::optional<std::string> text = ExpandDeviceCommand(t.model, b, Unescaped(stored))) texts.push_back(*text + '\n');
  };
  for (const qv::render::PageCommandRecord &r : g.records) {
    // A matching record with an empty text is passed over, so a later record of the same name can
    // still serve.
    if (r.name != key || r.text.empty()) continue;
    const std::string text = Unescaped(r.text);
    if (!text.starts_with("Macro")) {
      // The stored form is passed, not the unescaped one, because a second unescaping would
      // consume backslashes meant for the device.
      emit(r.text);
      break;
    }
    for (const qv::render::PjlCommandGroup &macro : t.commands.macro) {
      // The entry must have records, since record 0 is read next for the count.
      if (macro.name != text || macro.records.empty()) continue;
      const std::string count = Unescaped(macro.records[0].text);
      // Record 0 holds the number of texts that follow; anything but plain digits counts as 0 and
      // writes nothing.
      const unsigned long n = !count.empty() && std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; })
                                  ? std::strtoul(count.c_str(), nullptr, 10) : 0;
      // The count is also bounded by the records present: a count of 3 with three records in all
      // writes records 1 and 2.
      for (size_t i = 1; i <= n && i < macro.records.size(); ++i) emit(macro.records[i].text);
      break;
    }
    break;
  }
  return texts;
}

bool WriteFeatureCommands(PDEVOBJ obj, IPrintOemDriverPS *driver) {
  const auto *b = static_cast<const OEMDEV *>(obj->pOEMDM);
  if (!Tables().model || !b) return false;
  const OemPsPdev *pdev = PdevOf(obj);
  // The code held in the device data is preferred; without that data it is worked out from the job
  // settings.
  const int32_t nup = pdev ? pdev->nNupCode : OemPsNupCode(b->bNup, b->nNup);
  bool ok = true;
  // WriteSpool stands before ok, so a failed write does not stop the later commands but still
  // makes the result false.
  for (const std::string &text : FeatureCommandTexts(Tables(), *b, obj->pPublicDM, nup))
    ok = WriteSpool(obj, driver, text) && ok;
  return ok;
}

// The page's own save lies inside the wrapped page setup, its restore after the page's marks: a replay gives
// that restore a save of its own, else it would undo the replaying page's save from under the form's.
constexpr const char *kCreationPageOpen = "}if\r\nsave\r\n";

// Each place's inserts in the order the job needs them; a failed write ends the place's inserts. An overlay
// creation job's prolog, setup, page setups and trailer are wrapped in "false{ ... }if": a replay of its form
// draws the first page's marks only.
bool InjectAt(PDEVOBJ obj, IPrintOemDriverPS *driver, DWORD index) {
  if (!obj || !driver) return false;
  const bool wrap = CreationWrap(obj);
  // Outside an overlay creation job this writes nothing and returns true, so the chains below run
  // on unchanged. Each "false{" needs its "}if" at a later place, or the PostScript scanner would
  // read the rest of the job as one procedure.
  auto wrapped = [&](const char *text) { return !wrap || WriteSpool(obj, driver, text); };
  switch (index) {
    case PSINJECT_BEGINSTREAM: WriteJobHeader(obj, driver); return true;
    case PSINJECT_BEGINPROLOG: return wrapped("false{\r\n");
    // The N-up insert precedes the closing, so it stays inside the block opened at BEGINPROLOG.
    case PSINJECT_ENDPROLOG: return WriteNupAt(obj, driver, index) && wrapped("}if\r\n");
    case PSINJECT_BEGINSETUP: return wrapped("false{\r\n") && WriteFeatureCommands(obj, driver);
    case PSINJECT_ENDSETUP:
      // The separator before the job and the front cover follow the watermark matrix and the clip operators.
      return WriteWatermarkAt(obj, driver, index) && WritePlacementAt(obj, driver, index) &&
             WriteSeparatorAt(obj, driver, index) && wrapped(kCreationOverlaySetup);
    // The N-up insert comes before "false{", so it still runs when the form is replayed, while the
    // rest of the page setup is skipped; the block is closed by kCreationPageOpen at ENDPAGESETUP.
    case PSINJECT_BEGINPAGESETUP:
      // The finished cell or sheet, its overlay, the new sheet's overlay matrix, then its turn, fit and cells.
      return WriteNupAt(obj, driver, index) && wrapped("false{\r\n") && WriteOverlayAt(obj, driver, index) &&
             WriteNupSheetEnd(obj, driver) && WriteWatermarkAt(obj, driver, index) &&
             WritePlacementAt(obj, driver, index) && WriteNupSheetStart(obj, driver);
    case PSINJECT_ENDPAGESETUP:
      return WritePlacementAt(obj, driver, index) && WriteNupAt(obj, driver, index) &&
             WriteOverlayAt(obj, driver, index) && WritePageScale(obj, driver) && WritePrinterOverlayCommand(obj, driver) &&
             wrapped(kCreationPageOpen);
    // A creation job skips the watermark, overlay and N-up inserts here. The "%%" has no line end,
    // so what follows it on the line becomes a PostScript comment.
    case PSINJECT_SHOWPAGE:
      // The page's own end goes unseen in a form.
      if (wrap) return WriteSpool(obj, driver, "%%");
      return WriteWatermarkAt(obj, driver, index) && WriteOverlayAt(obj, driver, index) && WriteNupAt(obj, driver, index);
    // The N-up and overlay inserts stay outside the block that opens here; the separator falls
    // inside it, and the block is closed at EOF.
    case PSINJECT_TRAILER:
      return WriteNupAt(obj, driver, index) && WriteOverlayAt(obj, driver, index) && wrapped("false{\r\n") &&
             WriteSeparatorAt(obj, driver, index);
    case PSINJECT_EOF: return WriteSeparatorAt(obj, driver, index) && wrapped("}if\r\n%%");
    case PSINJECT_ENDSTREAM: WriteEndJobCommands(obj, driver); return true;
    // Places without inserts count as success.
    default: return true;
  }
}

}  // namespace qv::ps
