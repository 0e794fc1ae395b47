// The built-in option values of the colour, profile and closed option lists: the model file names which
// options a list holds, these tables give their values. Loaders make writable option rows from them.
#pragma once

#include <windows.h>

#include <array>

#include "option_item.h"
#include "vmd_file.h"

struct BuiltinOption {
  const char *key;
  LONG value;
};

// A closed list: only these keys are taken, at most `limit` of them.
template <size_t N>
struct ClosedOptionList {
  const char *section;
  size_t limit;
  std::array<BuiltinOption, N> options;
};

inline constexpr ClosedOptionList<4> kBindingEdgePortrait = {
    "BindingEdge_PRN_Portrait", 4,
    {{{"LongEdgeLeft", 0}, {"LongEdgeRight", 1}, {"ShortEdgeTop", 6}, {"ShortEdgeBottom", 7}}}};
inline constexpr ClosedOptionList<4> kBindingEdgeLandscape = {
    "BindingEdge_PRN_Landscape", 4,
    {{{"LongEdgeTop", 2}, {"LongEdgeBottom", 3}, {"ShortEdgeLeft", 4}, {"ShortEdgeRight", 5}}}};
inline constexpr ClosedOptionList<4> kOverlaySwitch = {
    "Overlay_Switch", 4,
    {{{"Ovl_Nosetting", 0}, {"Ovl_Host_Create", 1}, {"Ovl_Host_Print", 2}, {"Ovl_Device_Print", 3}}}};
inline constexpr ClosedOptionList<3> kPureBlack = {
    "ColAdj_PureBlack", 3, {{{"OT_Auto", 0}, {"OT_PureBlack_OFF", 1}, {"OT_PureBlack_ON", 2}}}};
inline constexpr ClosedOptionList<3> kPrintWithBlack = {
    "PrintWithBlack_op", 3, {{{"PrnBk_TextAndGraphics", 0}, {"PrnBk_All", 1}, {"PrnBk_Text", 2}}}};
inline constexpr ClosedOptionList<2> kBlackOverPrint = {
    "BlackOverPrint_op", 2, {{{"BlackOverPrintText", 0}, {"BlackOverPrintTextAndGraphics", 1}}}};
inline constexpr ClosedOptionList<2> kBlankRatio = {
    "ChkBlankRatio_op", 2, {{{"ChkBlankRatio_75", 75}, {"ChkBlankRatio_50", 50}}}};
inline constexpr ClosedOptionList<7> kSimulationProfiles = {
    "SimulationProf", 7,
    {{{"Simu_None", 0}, {"Simu_SWOP", 1}, {"Simu_Euroscale", 2}, {"Simu_CommercialPress", 3}, {"Simu_TOYO", 4},
      {"Simu_DIC", 5}, {"Simu_JapanColor", 6}}}};

// Built-in rows of the lists whose value is the item's position.
inline constexpr std::array<BuiltinOption, 2> kCommonRgbProfiles = {{{"DeviceRGB", 0}, {"sRGB", 1}}};
inline constexpr std::array<BuiltinOption, 1> kDestinationProfiles = {{{"Dest_Auto", 0}}};
inline constexpr std::array<BuiltinOption, 3> kSimulationGray = {
    {{"Simu_4Color", 0}, {"Simu_BandG", 1}, {"Simu_BlackOnly", 2}}};

// The pages' edge-strength and copy-guard lists.
inline constexpr std::array<BuiltinOption, 3> kEdgeTypes = {{{"EdgeB", 0}, {"EdgeC", 1}, {"EdgeD", 2}}};
inline constexpr std::array<BuiltinOption, 4> kCopyGuardKinds = {
    {{"CP_CopyGuard", 1}, {"CP_PasswordCopy", 2}, {"CP_CopyProtect", 3}, {"CP_RepeatableStamp", 4}}};

// The copy-protect strings of the pages: eight preset strings (device slot 0) and the eight strings registered
// in the device (device slot 1), both numbered 1 to 8.
struct StampOption {
  const char *key;
  LONG value;
  BYTE deviceSlot;
};
inline constexpr std::array<StampOption, 16> kCopyProtectStrings = {{
    {"CPE_InvalidCopy", 1, 0},     {"CPE_COPY", 2, 0},            {"CPE_Invalid", 3, 0},
    {"CPE_InternalUse", 4, 0},     {"CPE_Confidential", 5, 0},    {"CPE_DRAFT", 6, 0},
    {"CPE_TopSecret", 7, 0},       {"CPE_IllegalCopy", 8, 0},     {"CPE_MachineSetting1", 1, 1},
    {"CPE_MachineSetting2", 2, 1}, {"CPE_MachineSetting3", 3, 1}, {"CPE_MachineSetting4", 4, 1},
    {"CPE_MachineSetting5", 5, 1}, {"CPE_MachineSetting6", 6, 1}, {"CPE_MachineSetting7", 7, 1},
    {"CPE_MachineSetting8", 8, 1},
}};
// The row of `key`, or null.
const StampOption *FindCopyProtectString(const char *key);

// The background patterns of the two copy-protect editors.
inline constexpr std::array<BuiltinOption, 8> kCpePatterns = {{
    {"CPE_CP_Pattern1", 1}, {"CPE_CP_Pattern2", 2}, {"CPE_CP_Pattern3", 3}, {"CPE_CP_Pattern4", 4},
    {"CPE_CP_Pattern5", 5}, {"CPE_CP_Pattern6", 6}, {"CPE_CP_Pattern7", 7}, {"CPE_CP_Pattern8", 8},
}};
inline constexpr std::array<BuiltinOption, 8> kCsePatterns = {{
    {"CSE_CP_Pattern1", 1}, {"CSE_CP_Pattern2", 2}, {"CSE_CP_Pattern3", 3}, {"CSE_CP_Pattern4", 4},
    {"CSE_CP_Pattern5", 5}, {"CSE_CP_Pattern6", 6}, {"CSE_CP_Pattern7", 7}, {"CSE_CP_Pattern8", 8},
}};

// The colour-setting lookup: a "ColorSetting" key's value, 0 for a key it lacks.
inline constexpr std::array<BuiltinOption, 10> kColorSettings = {{
    {"Color_Auto", 0}, {"Color_Doc", 1}, {"Color_Photo", 2}, {"Color_Presen", 3}, {"Color_DTP", 4},
    {"Color_Web", 5}, {"Color_CAD", 6}, {"Color_ICM", 7}, {"Color_Custom", 8}, {"Color_Disable", 9},
}};

// Profile lookups: one key per object type (text, image, graphics); "" where the type has no such option.
struct ProfileOption {
  LONG value;
  const char *textKey;
  const char *imageKey;
  const char *graphicsKey;
};

inline constexpr std::array<ProfileOption, 16> kRgbSourceProfiles = {{
    {0, "Text_DeviceRGB", "Img_DeviceRGB", "Graph_DeviceRGB"},
    {1, "Text_sRGB", "Img_sRGB", "Graph_sRGB"},
    {128, "Text_AdobeRGB1998", "Img_AdobeRGB1998", "Graph_AdobeRGB1998"},
    {129, "Text_AppleRGB", "Img_AppleRGB", "Graph_AppleRGB"},
    {130, "Text_CIERGB", "Img_CIERGB", "Graph_CIERGB"},
    {131, "Text_ColorMatchRGB", "Img_ColorMatchRGB", "Graph_ColorMatchRGB"},
    {132, "Text_NTSC1953", "Img_NTSC1953", "Graph_NTSC1953"},
    {133, "Text_PAL", "Img_PAL", "Graph_PAL"},
    {134, "Text_SMPTE_C", "Img_SMPTE_C", "Graph_SMPTE_C"},
    {135, "Text_sRGB_MS", "Img_sRGB_MS", "Graph_sRGB_MS"},
    {136, "Text_WideGamutRGB", "Img_WideGamutRGB", "Graph_WideGamutRGB"},
    {137, "Text_SMPTE_240M", "Img_SMPTE_240M", "Graph_SMPTE_240M"},
    {138, "Text_EFIRGB", "Img_EFIRGB", "Graph_EFIRGB"},
    {139, "Text_sRGB_Standard", "Img_sRGB_Standard", "Graph_sRGB_Standard"},
    {140, "Text_ProPhotoRGB", "Img_ProPhotoRGB", "Graph_ProPhotoRGB"},
    {141, "Text_BlueAdjust", "Img_BlueAdjust", "Graph_BlueAdjust"},
}};

inline constexpr std::array<ProfileOption, 4> kColorMatchProfiles = {{
    {0, "Text_Vivid", "Img_Vivid", "Graph_Vivid"},
    {1, "Text_Photographic", "Img_Photographic", "Graph_Photographic"},
    {2, "Text_Proof", "Img_Proof", "Graph_Proof"},
    {3, "Text_Match", "Img_Match", "Graph_Match"},
}};

inline constexpr std::array<ProfileOption, 3> kGrayProfiles = {{
    {0, "Text_4Color", "Img_4Color", "Graph_4Color"},
    {1, "Text_BandG", "Img_BandG", "Graph_BandG"},
    {2, "Text_BlackOnly", "Img_BlackOnly", "Graph_BlackOnly"},
}};

inline constexpr std::array<ProfileOption, 5> kHalftoneProfiles = {{
    {0, "Text_UltraDetail", "Img_UltraDetail", "Graph_UltraDetail"},
    {1, "Text_Detail", "Img_Detail", "Graph_Detail"},
    {2, "Text_Smooth", "Img_Smooth", "Graph_Smooth"},
    {3, "", "", "Graph_HalftoneText"},
    {4, "", "", "Graph_HalftoneImage"},
}};

enum class ObjectType { kText, kImage, kGraphics };

// The value of `key` in the object type's column; 0 when the column lacks it (also for an empty key).
template <size_t N>
LONG LookupProfile(const std::array<ProfileOption, N> &table, ObjectType type, const char *key);
LONG LookupProfileValue(const ProfileOption *rows, size_t count, ObjectType type, const char *key);
template <size_t N>
LONG LookupProfile(const std::array<ProfileOption, N> &table, ObjectType type, const char *key) {
  return LookupProfileValue(table.data(), N, type, key);
}

// The per-object RGB source profile lists ("Text_RGBProf", "Img_RGBProf", "Graph_RGBProf") as the pages hold them:
// a short table of the first two items and a long one of up to sixteen.
constexpr size_t kShortProfileRows = 2;
constexpr size_t kLongProfileRows = 16;
// Fills `table` (limit + 1 rows) with the section's first `limit` items: key, the RGB source profile value in the
// object type's column (0 for a key the lookup lacks) and the item's text; the row after the last ends the list.
// FALSE, with `table` cleared, when the section is absent.
BOOL VmdLoadProfileTable(VmdFile *file, LPCSTR section, ObjectType type, size_t limit, OptionItem *table);

// The value of a closed list's key, FALSE when the list does not hold it.
BOOL LookupBuiltinOption(const BuiltinOption *rows, size_t count, const char *key, LONG *value);
template <size_t N>
BOOL LookupBuiltinOption(const std::array<BuiltinOption, N> &rows, const char *key, LONG *value) {
  return LookupBuiltinOption(rows.data(), N, key, value);
}
