// Built-in contents and refill of the colour choice lists. The name tables that give the refill its ids are
// the settings core's own (builtin_options.h).
#include "color_lists.h"

#include <cstring>
#include <functional>
#include <span>

#include "model_records.h"
#include "model_sections.h"
#include "model_text.h"

namespace ddproc {

namespace {

constexpr ObjectType kObjects[kObjectCount] = {ObjectType::kText, ObjectType::kImage, ObjectType::kGraphics};
constexpr const char *kPrefix[kObjectCount] = {"Text_", "Img_", "Graph_"};
// The simulation profiles; an entry's id is its place here.
constexpr const char *kSimulations[] = {"Simu_None", "Simu_SWOP",  "Simu_Euroscale", "Simu_CommercialPress",
                                        "Simu_TOYO", "Simu_DIC", "Simu_JapanColor"};

void SetEntry(ProfileChoiceEntry &e, const char *key, LONG id, const WCHAR *text = nullptr) {
  std::memset(&e, 0, sizeof e);
  e.head.dwSize = sizeof e;
  CopyField(e.head.szKey, sizeof e.head.szKey, key);
  e.head.nValue = id;
  e.head.wIconId = kOptionIconId;
  if (text) CopyWideField(e.szText, std::size(e.szText), text);
}

void Clear(std::span<ProfileChoiceEntry> list) { std::memset(list.data(), 0, list.size_bytes()); }

const char *Column(const ProfileOption &row, size_t object) {
  return object == 0 ? row.textKey : object == 1 ? row.imageKey : row.graphicsKey;
}

// Every row of a name table with its key in the object's column.
template <size_t N>
void FillFromNames(std::span<ProfileChoiceEntry> list, const std::array<ProfileOption, N> &names, size_t object,
                   size_t limit) {
  Clear(list);
  size_t i = 0;
  for (const ProfileOption &row : names)
    if (Column(row, object)[0] && i < limit) SetEntry(list[i++], Column(row, object), row.value);
}

}  // namespace

void ForEachItem(VmdFile *file, const char *section, const std::function<void(const SectionItem &)> &each) {
  DWORD entryAt = 0, count = 0;
  if (!VmdSectionCount(file, section, &entryAt, &count)) return;
  VmdWalk walk = {};
  VmdBeginIndexed(file, entryAt, &walk);
  DWORD at = 0;
  for (DWORD i = 0; i < count && VmdNextItem(&walk, &at); ++i) {
    const auto record = ReadRecord<VmdItem>(file, at);
    SectionItem item{};
    ReadKeyField(file, record.dwKey, item.key, sizeof item.key);
    ReadTextField(file, record.dwText, item.text, std::size(item.text));
    each(item);
  }
}

namespace {

// The first `limit` items in order; `id` gives each item's id from its position and key.
void Refill(VmdFile *file, const char *section, std::span<ProfileChoiceEntry> list, size_t limit,
            const std::function<LONG(size_t, const char *)> &id) {
  if (!VmdFindSection(file, section)) return;
  Clear(list);
  size_t i = 0;
  ForEachItem(file, section, [&](const SectionItem &item) {
    if (i < limit) SetEntry(list[i], item.key, id(i, item.key), item.text), ++i;
  });
}

std::string Section(size_t object, const char *suffix) { return std::string(kPrefix[object]) + suffix; }

}  // namespace

void ResetColorChoiceLists(ColorChoiceLists &l) {
  std::memset(&l, 0, sizeof l);
  SetEntry(l.rgbProf[0], "DeviceRGB", 0);
  SetEntry(l.rgbProf[1], "sRGB", 1);
  for (size_t o = 0; o < kObjectCount; ++o) {
    FillFromNames(l.rgbShort[o], kRgbSourceProfiles, o, kShortProfileRows);
    FillFromNames(l.rgbLong[o], kRgbSourceProfiles, o, kLongProfileRows);
    FillFromNames(l.colorMatch[o], kColorMatchProfiles, o, 4);
    FillFromNames(l.gray[o], kGrayProfiles, o, 3);
    SetEntry(l.destination[o][0], (std::string(kPrefix[o]) + "DestAuto").c_str(), 0);
  }
  FillFromNames(l.halftone[0], kHalftoneProfiles, 0, 3);
  FillFromNames(l.halftone[1], kHalftoneProfiles, 1, 3);
  ProfileChoiceEntry *g = l.halftone[2];
  SetEntry(g[0], "Graph_HalftoneText", 3, u"Same as Text Setting");
  SetEntry(g[1], "Graph_HalftoneImage", 4, u"Same as Image Setting");
  SetEntry(g[2], "Graph_UltraDetail", 0, u"UltraDetail");
  SetEntry(g[3], "Graph_Detail", 1, u"Detail");
  SetEntry(g[4], "Graph_Smooth", 2, u"Smooth");
  for (size_t i = 0; i < std::size(kSimulations); ++i) SetEntry(l.simulation[i], kSimulations[i], LONG(i));
  SetEntry(l.destinationProf[0], "Dest_Auto", 0);
  SetEntry(l.simuGray[0], "Simu_4Color", 0);
  SetEntry(l.simuGray[1], "Simu_BandG", 1);
  SetEntry(l.simuGray[2], "Simu_BlackOnly", 2);
}

ColorChoiceLists &ColorLists() {
  static ColorChoiceLists *lists = [] {
    static ColorChoiceLists built;
    ResetColorChoiceLists(built);
    return &built;
  }();
  return *lists;
}

void RefillColorChoiceLists(VmdFile *file, ColorChoiceLists &l) {
  const auto byPosition = [](size_t i, const char *) { return LONG(i); };
  const auto refillRgb = [&](size_t o) {
    const std::string section = Section(o, "RGBProf");
    if (!VmdFindSection(file, section.c_str())) {
      // Only the graphics lists depend on their section being there.
      if (o == 2) Clear(l.rgbShort[o]), Clear(l.rgbLong[o]);
      return;
    }
    const auto id = [&](size_t, const char *key) { return LookupProfile(kRgbSourceProfiles, kObjects[o], key); };
    Refill(file, section.c_str(), l.rgbShort[o], kShortProfileRows, id);
    Refill(file, section.c_str(), l.rgbLong[o], kLongProfileRows, id);
  };
  const auto refillObject = [&](size_t o, const char *suffix, std::span<ProfileChoiceEntry> list, size_t limit,
                                auto const &names) {
    Refill(file, Section(o, suffix).c_str(), list, limit,
           [&](size_t, const char *key) { return LookupProfile(names, kObjects[o], key); });
  };
  Refill(file, "RGBProf", l.rgbProf, 2, byPosition);
  for (size_t o = 0; o < kObjectCount; ++o) {
    refillRgb(o);
    refillObject(o, "RGBColorMatch", l.colorMatch[o], 4, kColorMatchProfiles);
    refillObject(o, "RGBGray", l.gray[o], 3, kGrayProfiles);
    refillObject(o, "Halftone", l.halftone[o], o == 2 ? 5 : 3, kHalftoneProfiles);
  }
  // Only the seven known simulations, each with its own id, in the section's order.
  if (VmdFindSection(file, "SimulationProf")) Clear(l.simulation);
  size_t next = 0;
  ForEachItem(file, "SimulationProf", [&](const SectionItem &item) {
    for (size_t k = 0; k < std::size(kSimulations) && next < 7; ++k)
      if (KeyEquals(item.key, kSimulations[k])) {
        SetEntry(l.simulation[next++], item.key, LONG(k), item.text);
        break;
      }
  });
  Refill(file, "DestinationProf", l.destinationProf, 1, byPosition);
  Refill(file, "Simu_CMYKGray", l.simuGray, 3, byPosition);
}

void RefillDestinationLists(VmdFile *file, ColorChoiceLists &l) {
  for (size_t o = 0; o < kObjectCount; ++o) {
    const std::string section = Section(o, "Destination"), key = Section(o, "DestAuto");
    if (!VmdFindSection(file, section.c_str())) continue;
    Clear(l.destination[o]);
    bool first = true;
    ForEachItem(file, section.c_str(), [&](const SectionItem &item) {
      if (first && KeyEquals(item.key, key.c_str())) SetEntry(l.destination[o][0], key.c_str(), 0, item.text);
      first = false;
    });
  }
}

}  // namespace ddproc
