// The colour defaults of each object type (text, image, graphics): colour matching, halftone, grey
// rendering, RGB source profile and destination, each the section's default key in the built-in table.
#include <algorithm>
#include <iterator>

#include "default_oemdev.h"
#include "model_text.h"

namespace {

const char *ColumnKey(const ProfileOption &row, ObjectType type) {
  switch (type) {
    case ObjectType::kText: return row.textKey;
    case ObjectType::kImage: return row.imageKey;
    case ObjectType::kGraphics: return row.graphicsKey;
  }
  return "";
}

// The row value for the section's default key in the object type's column; FALSE for a key no row carries.
template <size_t N>
BOOL ReadProfileDefault(VmdFile *file, LPCSTR section, const std::array<ProfileOption, N> &table, ObjectType type,
                        LONG *value) {
  char key[32] = {};
  if (!VmdReadDefaultKey(file, section, key)) return FALSE;
  for (const ProfileOption &row : table)
    if (ColumnKey(row, type)[0] && KeyEquals(ColumnKey(row, type), key)) {
      *value = row.value;
      return TRUE;
    }
  return FALSE;
}

struct ObjectSections {
  ObjectType type;
  LPCSTR colorMatch, halftone, gray, rgbProfile, destination;
  OEMDevObjectColor OEMDEV::*color;
  SHORT OEMDEV::*rgb;
  SHORT OEMDEV::*dest;
  OEMDevProfile OEMDEV::*source;
};

constexpr std::array<ObjectSections, 3> kObjects = {{
    {ObjectType::kText, "Text_RGBColorMatch", "Text_Halftone", "Text_RGBGray", "Text_RGBProf", "Text_Destination",
     &OEMDEV::ColorChar, &OEMDEV::nCharRGBColor, &OEMDEV::nCharDestColor, &OEMDEV::CharRGBSc},
    {ObjectType::kImage, "Img_RGBColorMatch", "Img_Halftone", "Img_RGBGray", "Img_RGBProf", "Img_Destination",
     &OEMDEV::ColorImage, &OEMDEV::nImageRGBColor, &OEMDEV::nImageDestColor, &OEMDEV::ImageRGBSc},
    {ObjectType::kGraphics, "Graph_RGBColorMatch", "Graph_Halftone", "Graph_RGBGray", "Graph_RGBProf",
     "Graph_Destination", &OEMDEV::ColorGraphics, &OEMDEV::nGraphicsRGBColor, &OEMDEV::nGraphDestColor,
     &OEMDEV::GraphRGBSc},
}};
static_assert(kObjects.size() == 3);

constexpr size_t kProfileNameChars = 40;

// The RGB source profile the object type's list names as its default: its value and its display text. The
// PostScript form looks among all of the list's items, the PCL XL form among its first two only (the UI driver's
// sheets offer no more).
void ReadRgbProfileDefault(VmdFile *file, const ObjectSections &o, bool allItems, OEMDEV &b) {
  OptionItem table[kLongProfileRows + 1];
  size_t limit = allItems ? kLongProfileRows : kShortProfileRows;
  char key[32] = {};
  if (!VmdLoadProfileTable(file, o.rgbProfile, o.type, limit, table) || !VmdReadDefaultKey(file, o.rgbProfile, key))
    return;
  for (const OptionItem *row = table; row->head.szKey[0]; ++row) {
    if (!KeyEquals(row->head.szKey, key)) continue;
    b.*o.rgb = static_cast<SHORT>(row->head.nValue);
    OEMDevProfile &source = b.*o.source;
    std::fill(std::begin(source.szProfileName), std::end(source.szProfileName), u'\0');
    CopyWideField(source.szProfileName, kProfileNameChars + 1, row->szText);
    return;
  }
}

}  // namespace

void ReadDefaultObjectColours(VmdFile *file, OEMDEV *block, bool postscriptForm) {
  OEMDEV &b = *block;
  LONG v = 0;
  for (const ObjectSections &o : kObjects) {
    OEMDevObjectColor &c = b.*o.color;
    if (ReadProfileDefault(file, o.colorMatch, kColorMatchProfiles, o.type, &v)) c.nColorChg = static_cast<BYTE>(v);
    if (ReadProfileDefault(file, o.halftone, kHalftoneProfiles, o.type, &v)) c.nScreen = static_cast<BYTE>(v);
    if (ReadProfileDefault(file, o.gray, kGrayProfiles, o.type, &v)) c.nMkBlack = static_cast<BYTE>(v);
    ReadRgbProfileDefault(file, o, postscriptForm, b);
    VmdReadDefaultOptionShort(file, o.destination, kDestinationProfiles, &(b.*o.dest), nullptr);
  }
  VmdReadDefaultOptionShort(file, "RGBProf", kCommonRgbProfiles, &b.nCommonRGBColor, nullptr);
}
