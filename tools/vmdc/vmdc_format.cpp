// The record kinds. Offsets are those the loaders read; a kind's bytes not named by a field are written as
// zero and reported by the dumper when they are not.
#include "vmdc_format.h"

namespace qv::vmdc {

namespace {

using F = FieldDesc;
using T = FieldType;
using P = std::string_view;

// VmdItem: the next offset at +12 is structure, not a field.
constexpr std::array<F, 3> kItem = {{{"key", T::AsciiRef, 0}, {"value", T::I32, 4}, {"text", T::WideRef, 8}}};
constexpr std::array<F, 3> kText = {{{"key", T::AsciiRef, 0}, {"value", T::AsciiRef, 4}, {"text", T::WideRef, 8}}};
constexpr std::array<P, 1> kTextFirst = {"text"};
constexpr std::array<P, 1> kValueFirst = {"value"};

constexpr std::array<F, 2> kPair32 = {{{"key", T::Chars, 0, 32}, {"value", T::Chars, 32, 32}}};
constexpr std::array<F, 2> kPair16 = {{{"key", T::Chars, 0, 16}, {"value", T::Chars, 16, 16}}};
constexpr std::array<F, 2> kPair256 = {{{"key", T::Chars, 0, 32}, {"value", T::Chars, 32, 256}}};

// Option details of most option lists (148 bytes).
constexpr std::array<F, 4> kOption = {{{"key", T::AsciiRef, 0},
                                       {"text", T::WideRef, 8},
                                       {"value", T::I32, 12},
                                       {"command", T::Chars, 16, 128}}};
// Tray and media details (156 bytes).
constexpr std::array<F, 5> kTray = {{{"key", T::AsciiRef, 0},
                                     {"text", T::WideRef, 8},
                                     {"value", T::I32, 12},
                                     {"present", T::I32, 24},
                                     {"command", T::Chars, 28, 128}}};
// Output paper sizes (320 bytes).
constexpr std::array<F, 8> kOutPaper = {{{"key", T::AsciiRef, 0},
                                         {"text", T::WideRef, 8},
                                         {"value", T::I32, 16},
                                         {"width", T::I32, 24},
                                         {"length", T::I32, 28},
                                         {"text2", T::WideRef, 308},
                                         {"value2", T::I32, 312},
                                         {"value3", T::I32, 316}}};
// Resolutions (36 bytes); the loader numbers the items itself.
constexpr std::array<F, 6> kResolution = {{{"key", T::AsciiRef, 0},
                                           {"text", T::WideRef, 8},
                                           {"xres", T::I32, 20},
                                           {"yres", T::I32, 24},
                                           {"third", T::I32, 28},
                                           {"depth", T::I32, 32}}};
// Tab paper sizes (28 bytes).
constexpr std::array<F, 6> kTabPaper = {{{"key", T::AsciiRef, 0},
                                         {"text", T::WideRef, 8},
                                         {"value", T::I32, 12},
                                         {"width", T::I32, 16},
                                         {"length", T::I32, 20},
                                         {"third", T::I32, 24}}};
// Collate (156 bytes): two texts in place of a display text.
constexpr std::array<F, 6> kCollate = {{{"key", T::AsciiRef, 0},
                                        {"text", T::WideRef, 8},
                                        {"value", T::I32, 12},
                                        {"extra", T::I32, 24},
                                        {"texta", T::Chars, 28, 64},
                                        {"textb", T::Chars, 92, 64}}};
// Paper sizes (884 bytes).
constexpr std::array<F, 24> kPaper = {{{"key", T::AsciiRef, 0},
                                       {"text", T::WideRef, 8},
                                       {"value", T::I32, 16},
                                       {"width", T::I32, 24},
                                       {"length", T::I32, 28},
                                       {"maxwidth", T::I32, 32},
                                       {"maxlength", T::I32, 36},
                                       {"group1count", T::I32, 40},
                                       {"group1", T::I32List, 44, 18},
                                       {"group2flag", T::I32, 124},
                                       {"group2", T::I32List, 128, 2},
                                       {"margins", T::I32List, 136, 4},
                                       {"entries", T::I32List, 152, 30},
                                       {"values", T::I32List, 272, 4},
                                       {"given", T::I32List, 288, 3},
                                       {"text2", T::WideRef, 308},
                                       {"command", T::Chars, 312, 128},
                                       {"pair", T::I32List, 440, 2},
                                       {"extraname", T::Chars, 448, 32},
                                       {"extravalues", T::I32List, 480, 3},
                                       {"extratext", T::Chars, 492, 128},
                                       {"group3count", T::I32, 620},
                                       {"group3", T::I32List, 624, 18},
                                       {"countries", T::I32List, 696, 47}}};
// Consumables-shop record (20 bytes): a flag byte at +16.
constexpr std::array<F, 3> kShop = {{{"key", T::AsciiRef, 0}, {"text", T::WideRef, 8}, {"flag", T::U8, 16}}};
// Default watermarks (80 bytes): three texts and the numeric fields of a watermark.
constexpr std::array<F, 14> kWatermark = {{{"key", T::AsciiRef, 0},
                                           {"text", T::WideRef, 8},
                                           {"name", T::WideRef, 20},
                                           {"wmtext", T::WideRef, 32},
                                           {"font", T::WideRef, 44},
                                           {"style", T::I16, 48},
                                           {"size", T::I16, 52},
                                           {"color", T::I32, 56},
                                           {"angle", T::I16, 60},
                                           {"position", T::I32List, 64, 2},
                                           {"frame", T::I16, 72},
                                           {"background", T::U8, 76},
                                           {"firstpage", T::U8, 77},
                                           {"multistamp", T::U8, 78}}};
// Country record: the model's language id first.
constexpr std::array<F, 1> kCountry = {{{"language", T::I32, 0}}};
constexpr std::array<P, 1> kLanguageFirst = {"language"};

// Separator-page block (128 bytes, the section's head record): 8 bytes, then six labels {a word not read,
// key, display text, font face, point size}. The record's own key and text sit in bytes the readers skip.
constexpr std::array<F, 26> kSeparator = {{{"key", T::AsciiRef, 0},
    {"text", T::WideRef, 8},
    {"startkey", T::AsciiRef, 12},
    {"starttext", T::WideRef, 16},
    {"startface", T::AsciiRef, 20},
    {"startsize", T::I32, 24},
    {"endkey", T::AsciiRef, 32},
    {"endtext", T::WideRef, 36},
    {"endface", T::AsciiRef, 40},
    {"endsize", T::I32, 44},
    {"userkey", T::AsciiRef, 52},
    {"usertext", T::WideRef, 56},
    {"userface", T::AsciiRef, 60},
    {"usersize", T::I32, 64},
    {"hostkey", T::AsciiRef, 72},
    {"hosttext", T::WideRef, 76},
    {"hostface", T::AsciiRef, 80},
    {"hostsize", T::I32, 84},
    {"accesskey", T::AsciiRef, 92},
    {"accesstext", T::WideRef, 96},
    {"accessface", T::AsciiRef, 100},
    {"accesssize", T::I32, 104},
    {"sheetkey", T::AsciiRef, 112},
    {"sheettext", T::WideRef, 116},
    {"sheetface", T::AsciiRef, 120},
    {"sheetsize", T::I32, 124}}};

// A named set of pairs (40 bytes): the name in place, then the count and offset of its {key[32], value[32]}
// pairs ("ColorSettingCommand"). The source writes a set as "@set NAME" followed by its "KEY VALUE" lines.
constexpr std::array<F, 3> kPairSet = {{{"name", T::Chars, 0, 32}, {"count", T::I32, 32}, {"pairs", T::I32, 36}}};
// A machine (24 bytes, "MachineInfo"): its name in place, then the count and offset of its {key[16], value[16]}
// pairs; written like a pair set, "@set MACHINE" and "KEY VALUE" lines.
constexpr std::array<F, 3> kMachine = {{{"name", T::Chars, 0, 16}, {"count", T::I32, 16}, {"pairs", T::I32, 20}}};

constexpr std::array<RecordKind, 18> kKinds = {{
    {"items", 1, Shape::Items, 16, kItem, kTextFirst},
    {"texts", 2, Shape::Texts, 16, kText, kValueFirst},
    {"pairs32", 3, Shape::Pairs, 64, kPair32, kValueFirst},
    {"pairs256", 4, Shape::Pairs, 288, kPair256, kValueFirst},
    {"option", 10, Shape::Records, 148, kOption, kTextFirst},
    {"tray", 11, Shape::Records, 156, kTray, kTextFirst},
    {"outpaper", 12, Shape::Records, 320, kOutPaper, kTextFirst},
    {"resolution", 13, Shape::Records, 36, kResolution, kTextFirst},
    {"tabpaper", 14, Shape::Records, 28, kTabPaper, kTextFirst},
    {"collate", 15, Shape::Records, 156, kCollate, kTextFirst},
    {"paper", 16, Shape::Records, 884, kPaper, kTextFirst},
    {"shop", 17, Shape::Records, 20, kShop, kTextFirst},
    {"country", 18, Shape::Records, 16, kCountry, kLanguageFirst},
    {"watermark", 19, Shape::Records, 80, kWatermark, kTextFirst},
    {"separator", 20, Shape::Records, 128, kSeparator, kTextFirst},
    {"pairsets", 21, Shape::Sets, 40, kPairSet, {}, "pairs32"},
    {"pairs16", 22, Shape::Pairs, 32, kPair16, kValueFirst},
    {"machines", 23, Shape::Sets, 24, kMachine, {}, "pairs16"},
}};

}  // namespace

std::span<const RecordKind> AllKinds() { return kKinds; }

const RecordKind *FindKind(std::string_view name) {
  for (const RecordKind &k : kKinds)
    if (k.name == name) return &k;
  return nullptr;
}

const RecordKind *FindKindByCode(uint32_t code) {
  for (const RecordKind &k : kKinds)
    if ((kTagMark | k.code) == code) return &k;
  return nullptr;
}

const FieldDesc *FindFieldDesc(const RecordKind &kind, std::string_view name) {
  for (const FieldDesc &f : kind.fields)
    if (f.name == name) return &f;
  return nullptr;
}

uint32_t FieldBytes(const FieldDesc &f) {
  switch (f.type) {
    case FieldType::AsciiRef:
    case FieldType::WideRef:
    case FieldType::I32: return 4;
    case FieldType::I16: return 2;
    case FieldType::U8: return 1;
    case FieldType::Chars: return f.count;
    case FieldType::I32List: return 4u * f.count;
  }
  return 0;
}

}  // namespace qv::vmdc
