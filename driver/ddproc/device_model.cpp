// The model load of the device-data library, in its fixed order. The 2012 build reads its own model file and
// builds its default block without the font data library (QV_GEN_2012).
#include "device_model.h"

#include <cstring>
#include <string>

#include "color_lists.h"
#include "default_oemdev.h"
#include "model_text.h"
#include "oemdev_block.h"
#include "sibling_path.h"
#include "table_fillers.h"

namespace ddproc {

namespace {

#if QV_GEN_2012
// Builds the library's view of the printer model in two stages. The reset gives the tables their
// ids and keys and sets the template block, then the load lays the model file's contents over
// them, so a missing or unusable file leaves the built-in state in place. The reset therefore has
// to run before a load. Only the model info and the media lists are released at the end; the other
// members are plain storage inside the model.
constexpr char16_t kModelFile[] = u"QVPDRA1D.VMD";
#else
constexpr char16_t kModelFile[] = u"QVPDRJ1D.VMD";
#endif

// The id goes into the first slot of a row's anControlId; the key is the name under which the row
// is known.
struct RowSpec {
  LONG id;
  const char *key;
};

// Both sizes are deduced from the arrays, so a list that has outgrown its table stops the build.
template <size_t N, size_t M>
void SetRows(DisplayStringRow (&table)[N], const RowSpec (&rows)[M]) {
  static_assert(M < N, "the table keeps an ending row");
  // Clearing everything first drops texts left from an earlier load and leaves the rows past M
  // zeroed.
  std::memset(table, 0, sizeof table);
  for (size_t i = 0; i < M; ++i) {
    table[i].anControlId[0] = rows[i].id;
    CopyField(table[i].szKey, sizeof table[i].szKey, rows[i].key);
  }
}

// Ids repeat here (six rows share 1130), so only the key tells rows apart.
constexpr RowSpec kProperty0[] = {
    {1130, "ViewPrinter"}, {1130, "ViewPaper"}, {1130, "ViewCover"},      {1130, "ViewOverlay"},
    {1130, "ViewWatermark"}, {1130, "ViewQuality"}, {1201, "PrinterInfoBT"}, {1131, "EasySet"},
    {-1, "EasySetDefaults"}, {-1, "EasySetUntitled"}, {1133, "SaveEasySet"}, {1134, "EditEasySet"},
    {1, "OK"},             {2, "Cancel"},          {1032, "Default"},       {9, "Help"},
};

// The seven MediaTypeList_ keys appear again in SetColumnTitles; a renamed key has to change in
// both places.
constexpr RowSpec kPaperSourceTray[] = {
    {155, "Dlg_PaperSourceTraySetting"}, {1845, "MediaType_Info"},   {-1, "MediaTypeList_Tray"},
    {-1, "MediaTypeList_Size"},          {-1, "MediaTypeList_Orient"}, {-1, "MediaTypeList_Type"},
    {-1, "MediaTypeList_Weight"},        {-1, "MediaTypeList_Color"},  {-1, "MediaTypeList_Hole"},
    {1859, "MediaType_Size"},            {1861, "MediaType_Orientation"}, {1005, "MediaType_Paper"},
    {1084, "MediaType_Weight"},          {1089, "MediaType_Color"},    {1097, "MediaType_Hole"},
};

// The colour dialogs' rows: the caption row names every member template.
void SetColorSettingRows(DisplayStringRow (&table)[34]) {
  static constexpr RowSpec kRows[] = {
      {122, "Dlg_ColorSetting"},      {1632, "RGBProf"},          {1506, "Text"},
      {1507, "Text_RGBProf"},         {1465, "Text_RGBColorMatch"}, {1466, "Text_RGBGray"},
      {1467, "Text_Halftone"},        {1589, "Text_Destination"}, {1501, "Image"},
      {1502, "Img_RGBProf"},          {1468, "Img_RGBColorMatch"}, {1469, "Img_RGBGray"},
      {1471, "Img_Halftone"},         {1597, "Img_Destination"},  {1473, "Graphics"},
      {1475, "Graph_MatchText"},      {1477, "Graph_MatchImage"}, {1511, "Graph_RGBProf"},
      {1514, "Graph_RGBColorMatch"},  {1517, "Graph_RGBGray"},    {1520, "Graph_Halftone"},
      {1582, "Graph_Destination"},    {1523, "PSProfile"},        {1398, "SimulationProf"},
      {1526, "MatchPaperColor"},      {1625, "Simu_CMYKGray"},    {1630, "PSProfile2"},
      {1408, "DestinationProf"},      {1393, "Profile_Download"}, {1528, "ManageProfile"},
      {2510, "Text_Edge"},            {2509, "Img_Edge"},         {2511, "Graph_Edge"},
  };
  // SetRows would accept a shorter list, so this also catches a dropped row: 33 rows plus the
  // ending one fill the 34.
  static_assert(std::size(kRows) == 33);
  SetRows(table, kRows);
  // Must follow SetRows, which clears the id slots. Slot 0 gets 122 again and slots 1 to 12 the
  // remaining ids, so anControlId needs room for at least 13.
  static constexpr LONG kCaptions[] = {122, 123, 124, 125, 128, 2505, 2506, 2507, 2508, 2529, 2530, 2589, 2590};
  for (size_t i = 0; i < std::size(kCaptions); ++i) table[0].anControlId[i] = kCaptions[i];
}

void SetColumnTitles(MediaListColumnTitle (&titles)[kMediaListColumns + 1]) {
  static constexpr struct {
    const char *key;
    const char16_t *title;
  } kTitles[kMediaListColumns] = {{"MediaTypeList_Tray", u"Tray"},     {"MediaTypeList_Size", u"Size"},
                                  {"MediaTypeList_Orient", u"Orientation"}, {"MediaTypeList_Type", u"Type"},
                                  {"MediaTypeList_Weight", u"Weight"}, {"MediaTypeList_Color", u"Color"},
                                  {"MediaTypeList_Hole", u"Hole"}};
  std::memset(titles, 0, sizeof titles);
  for (size_t i = 0; i < kMediaListColumns; ++i) {
    CopyField(titles[i].szKey, sizeof titles[i].szKey, kTitles[i].key);
    // The limit counts characters (48), not bytes as for the key above.
    CopyWideField(titles[i].szTitle, std::size(titles[i].szTitle), kTitles[i].title);
  }
}

// An item of the tray dialog's section that names a column title exactly (case and all) and has a text gives
// the title its text; the table's rows match ignoring case, so the section is read once more here.
void ApplyColumnTitles(VmdFile *file, DeviceDataModel &m) {
  // The return statements leave only the callback for the current item. An item with an empty text
  // keeps the title already there.
  ForEachItem(file, "Dlg_PaperSourceTraySetting", [&](const SectionItem &item) {
    if (!item.text[0]) return;
    // Ends at the zeroed row that SetColumnTitles leaves after the seven titles.
    for (MediaListColumnTitle *t = m.columnTitles; t->szKey[0]; ++t)
      if (std::strcmp(t->szKey, item.key) == 0) {
        CopyWideField(t->szTitle, std::size(t->szTitle), item.text);
        return;
      }
  });
}

}  // namespace

// The two pointers are overwritten, not freed, so a loaded model has to go through
// FreeDeviceDataModel first, as ReleaseDeviceData does.
void ResetDeviceDataModel(DeviceDataModel &m) {
  m.info = nullptr;
  m.mediaLists = nullptr;
  m.defaultBlock = GetOEMDevTemplate();
  SetRows(m.property0, kProperty0);
  SetColorSettingRows(m.colorSetting);
  SetRows(m.paperSourceTray, kPaperSourceTray);
  SetColumnTitles(m.columnTitles);
  ResetColourLists();
}

// The caller keeps ownership of the file and closes it.
void LoadDeviceDataModelFrom(VmdFile *file, LPCWSTR ownModulePath, DeviceDataModel &m) {
  if (!file) return;
  // Comes first because the default block and the media lists are built from this info; without it
  // nothing else is read.
  m.info = BuildModelInfo(file);
  if (!m.info) return;
#if QV_GEN_2012
  (void)ownModulePath;
  BuildDefaultOEMDev(file, m.info, &m.defaultBlock, 0, nullptr, nullptr, nullptr);
#else
  BuildDefaultOEMDev(file, m.info, &m.defaultBlock, 1, nullptr, ownModulePath, ownModulePath ? u"QVPDRJ1F.DLL" : nullptr);
#endif
  VmdLoadDisplayStrings(file, "Property_0", m.property0);
  VmdLoadDisplayStrings(file, "Dlg_ColorSetting", m.colorSetting);
  VmdLoadColourLists(file);
  VmdLoadDisplayStrings(file, "Dlg_PaperSourceTraySetting", m.paperSourceTray);
  ApplyColumnTitles(file, m);
  m.mediaLists = BuildMediaTypeLists(file, m.info);
  for (int objectType : {1, 2, 4}) VmdLoadDestinationProfiles(file, objectType);
}

void LoadDeviceDataModel(HMODULE self, DeviceDataModel &m) {
  const std::u16string path = ModuleSiblingPath(self, kModelFile);
  if (path.empty()) return;
  VmdFile *file = VmdOpenFile(path.c_str());
  if (!file) return;
  // Returns no result, so the file is closed below whether or not the model info could be built; a
  // null m.info marks the failed load.
  LoadDeviceDataModelFrom(file, path.c_str(), m);
  VmdCloseFile(file);
}

std::u16string DeviceModelPath(HMODULE self) { return ModuleSiblingPath(self, kModelFile); }

// Media lists go before the info they were built from. After a failed load both pointers are null,
// so both free functions are called with null.
void FreeDeviceDataModel(DeviceDataModel &m) {
  FreeMediaTypeLists(m.mediaLists);
  m.mediaLists = nullptr;
  FreeModelInfo(m.info);
  m.info = nullptr;
}

}  // namespace ddproc
