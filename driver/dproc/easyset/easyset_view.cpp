/*
 * Turns an Easy Set into read-only rows of a list view, one tab at a time. BuildEasySetViewRecord
 * unpacks an entry, EsView_Show finds the selected tab, and EsView_Fill has EsView_Rows build the
 * rows and inserts them. The tab functions collect rows in a Rows object, which takes labels from
 * the loaded label table and option texts from model file sections cached per path. The 2012
 * generation gets its own Quality rows and no Other tab. The columns have to be inserted before
 * filling, because the values go into subitems.
 */
#include "easyset_view.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "devmode.h"
#include "form_store.h"
#include "layout_geometry.h"
#include "message_display.h"
#include "model_generation.h"
#include "oemdev_bytes.h"
#include "number_texts.h"
#include "page_frame.h"
#include "paper_geometry.h"
#include "preview.h"
#include "section_items.h"
#include "settings_helpers.h"
#include "sibling_path.h"
#include "vmd_file.h"
#include "watermark_store.h"

namespace {

// The longest text a cell takes; with the terminator it fills the 260-character buffers used here.
constexpr size_t kCellChars = 259;

template <size_t N>
std::u16string FieldText(const WCHAR (&field)[N]) {
  return OEMDevFieldText(field);
}
// The copy is one byte longer than the field and zeroed, so a field filled to its last byte
// without a terminator still ends. The bytes are read in the system's ANSI code page.
template <size_t N>
std::u16string AnsiText(const CHAR (&field)[N]) {
  CHAR text[N + 1] = {};
  std::memcpy(text, field, sizeof field);
  WCHAR wide[N + 1] = {};
  if (text[0]) MultiByteToWideChar(CP_ACP, 0, text, -1, wide, int(N + 1));
  return wide;
}
// Counts UTF-16 units, not visible characters. The default limit is a cell's; form names pass 64.
std::u16string Cut(std::u16string s, size_t n = kCellChars) {
  if (s.size() > n) s.resize(n);
  return s;
}
// The digits and the minus sign are ASCII, so widening each char is enough.
std::u16string Number(long long v) {
  std::u16string s;
  for (char c : std::to_string(v)) s += char16_t(c);
  return s;
}
// printf over UTF-16 arguments: "%s" takes the next text, "%d" the next number, "%%" a percent sign.
std::u16string Format(std::u16string_view format, std::initializer_list<std::u16string> texts,
                      std::initializer_list<long long> numbers = {}) {
  std::u16string out;
  auto t = texts.begin();
  auto n = numbers.begin();
  // Arguments are inserted without being scanned again, so a percent sign inside a file or profile
  // name stays as it is. "%d%%" with 75 gives "75%".
  for (size_t i = 0; i < format.size(); ++i) {
    // A percent sign at the very end has no letter after it and is copied as text.
    if (format[i] != u'%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    // When the arguments run out, the place stays empty instead of reading past the list. An
    // unknown letter is kept together with its percent sign.
    const char16_t c = format[++i];
    if (c == u's') out += t != texts.end() ? *t++ : u"";
    else if (c == u'd' || c == u'u') out += n != numbers.end() ? Number(*n++) : u"";
    else if (c == u'%') out += u'%';
    else (out += u'%') += c;
  }
  return out;
}

// ---- Model texts ----

// The texts of every section the view names, read once per model file: section -> lower-case key -> text.
using SectionTexts = std::map<std::string, std::map<std::string, std::u16string>>;

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters: std::tolower is undefined for negative values, which a plain char can hold.
  for (char &c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

const SectionTexts &TextsOf(const std::u16string &path) {
  static std::mutex lock;
  static std::map<std::u16string, std::unique_ptr<SectionTexts>> cache;
  // Held through the file reading too, so two threads asking for the same path read it once.
  std::lock_guard<std::mutex> hold(lock);
  auto &slot = cache[path];
  // Slots are never removed or refilled, and the unique_ptr keeps each table at one address, so
  // the reference stays good after the lock is gone.
  if (slot) return *slot;
  slot = std::make_unique<SectionTexts>();
  VmdFile *file = path.empty() ? nullptr : VmdOpenFile(reinterpret_cast<LPCWSTR>(path.c_str()));
  // The empty table stays in the cache: a file that could not be opened is not tried again for
  // this path, and its lookups give empty texts.
  if (!file) return *slot;
  // Only these sections are read. A table below whose section is not listed here shows no model
  // text, even when the model file has it, so a new table needs its section added.
  static constexpr const char *kSections[] = {
      "Nup", "NupStyle", "BorderLine", "BookletBinding_Port", "BookletBinding_Land", "BindingEdge_PRN_Portrait",
      "BindingEdge_PRN_Landscape", "FrontCover", "BackCover", "SeparatePage", "WM_Style", "WM_Color", "WM_Box",
      "Overlay_Switch", "Ovl_Pages", "Ovl_Placement", "DevOvlSurfaceSelColor", "DevOvlBackSelColor",
      "DevOvlSurfaceSelPlacement", "DevOvlBackSelPlacement", "DevOvlPages", "ColorSetting", "TwoColors",
      "PrintWithBlack_op", "RGBProf", "Img_RGBProf", "Text_RGBProf", "Graph_RGBProf", "Img_RGBColorMatch",
      "Text_RGBColorMatch", "Graph_RGBColorMatch", "Img_RGBGray", "Text_RGBGray", "Graph_RGBGray", "Img_Halftone",
      "Text_Halftone", "Graph_Halftone", "Graph_Destination", "Pattern", "EdgeType_op", "ImageCompression",
      "FontDownload", "ChkBlankRatio_op", "SimulationProf", "Simu_CMYKGray", "DestinationProf", "Img_Destination",
      "Text_Destination", "BlackOverPrint_op", "Property_1", "Property_2", "Property_3", "Property_4", "Property_6",
      "Property_Other", "Dlg_EditEasySet"};
  for (const char *section : kSections) {
    auto &texts = (*slot)[section];
    ForEachSectionItem(file, VmdFindSection(file, section), false, [&](const char *key, const WCHAR *text) {
      // emplace keeps the first text when a key occurs twice; keys that differ only in case count
      // as the same.
      texts.emplace(Lower(key), std::u16string(text));
    });
  }
  VmdCloseFile(file);
  return *slot;
}

// The section must match in case, the key need not. A missing file, section or key gives an empty
// text, the same as a key whose text is empty; SectionHasKey tells those apart.
std::u16string SectionText(const std::u16string &path, const char *section, const char *key) {
  const SectionTexts &all = TextsOf(path);
  auto s = all.find(section);
  if (s == all.end()) return {};
  auto t = s->second.find(Lower(key));
  return t == s->second.end() ? std::u16string() : t->second;
}

bool SectionHasKey(const std::u16string &path, const char *section, const char *key) {
  const SectionTexts &all = TextsOf(path);
  auto s = all.find(section);
  return s != all.end() && s->second.count(Lower(key)) != 0;
}

// A section's rows as a display-string table (ended by an empty row).
std::vector<DisplayStringRow> SectionRows(const std::u16string &path, const char *section) {
  // The rows come out in the order of their lower-case keys, not of the file, so they suit lookups
  // by key. The closing empty row is added even for a missing section, which lets callers walk
  // data() without a check.
  std::vector<DisplayStringRow> rows;
  const SectionTexts &all = TextsOf(path);
  if (auto s = all.find(section); s != all.end())
    for (const auto &[key, text] : s->second) rows.push_back(MakeDisplayRow(-1, text.c_str(), key.c_str()));
  rows.push_back(DisplayStringRow{});
  return rows;
}

// ---- Built-in option tables ----

struct ViewOption {
  // The tables hold plain pointers: keys that are put together at run time need storage that
  // outlives the table.
  const char *key;
  LONG value;
  const char16_t *text = nullptr;  // shown when the model's section lacks the key
};
struct ViewTable {
  const char *section;
  std::vector<ViewOption> rows;
};

// Values 7 to 9 are the ones IsPoster recognises. There is no row for 6, so that value shows no
// text. This table and kNupStyle are the ones that carry built-in texts.
const ViewTable kNup{"Nup",
                     {{"2up", 1, u"2 in 1"}, {"4up", 2, u"4 in 1"}, {"6up", 3, u"6 in 1"}, {"9up", 4, u"9 in 1"},
                      {"16up", 5, u"16 in 1"}, {"2x2", 7, u"Poster 2 x 2"}, {"3x3", 8, u"Poster 3 x 3"},
                      {"4x4", 9, u"Poster 4 x 4"}}};
const ViewTable kNupStyle{"NupStyle",
                          {{"LeftToRight", 0, u"Left to Right"}, {"RightToLeft", 1, u"Right to Left"},
                           {"TopToBottom", 2, u"Top to Bottom"}, {"BottomToTop", 3, u"Bottom to Top"},
                           {"UpperLeft_Rows", 4, u"Upper Left, Rows"}, {"UpperLeft_Colum", 5, u"Upper Left, Columns"},
                           {"UpperRight_Rows", 6, u"Upper Right, Rows"}, {"UpperRight_Colum", 7, u"Upper Right, Columns"}}};
const ViewTable kBorderLine{"BorderLine", {{"BorderLine_Frame", 1}, {"BorderLine_Line", 2}}};
const ViewTable kBookletPort{"BookletBinding_Port", {{"BookletLeft", 1}, {"BookletRight", 2}}};
const ViewTable kBookletLand{"BookletBinding_Land", {{"BookletTop", 3}, {"BookletBottom", 4}}};
// Both orientations share one range of values: 0, 1, 6 and 7 belong here, 2 to 5 to the landscape
// table. A value looked up in the other orientation's table finds no row and shows no text.
const ViewTable kBindPortrait{"BindingEdge_PRN_Portrait",
                              {{"LongEdgeLeft", 0}, {"LongEdgeRight", 1}, {"ShortEdgeTop", 6}, {"ShortEdgeBottom", 7}}};
const ViewTable kBindLandscape{"BindingEdge_PRN_Landscape",
                               {{"LongEdgeTop", 2}, {"LongEdgeBottom", 3}, {"ShortEdgeLeft", 4}, {"ShortEdgeRight", 5}}};
// Driver covers use modes 1 to 3 and device covers 4 and 5. CoverPage picks the table by the
// model, so a mode of the other kind gives an empty text.
const ViewTable kFrontDriver{"FrontCover", {{"Blank_FCover", 1}, {"Print_S_FCover", 2}, {"Print_D_FCover", 3}}};
const ViewTable kFrontDevice{"FrontCover", {{"Blank_FCover_PJL", 4}, {"Print_FCover_PJL", 5}}};
const ViewTable kBackDriver{"BackCover", {{"Blank_BCover", 1}, {"Print_S_BCover", 2}, {"Print_D_BCover", 3}}};
const ViewTable kBackDevice{"BackCover", {{"Blank_BCover_PJL", 4}, {"Print_BCover_PJL", 5}}};
const ViewTable kSeparate{"SeparatePage", {{"HeaderEachJob", 1}, {"HeaderEachCopy", 2}, {"TrailerEachCopy", 3}}};
const ViewTable kWmStyle{"WM_Style", {{"WM_Style_R", 1}, {"WM_Style_I", 2}, {"WM_Style_B", 3}, {"WM_Style_BI", 4}}};
// The values are COLORREFs with red in the low byte, so 0x0000FF is red and 0xFF0000 blue. The
// match is exact: a colour between these rows shows no text.
const ViewTable kWmColor{"WM_Color",
                         {{"WM_Red", 0x0000FF}, {"WM_Yellow", 0x00FFFF}, {"WM_Blue", 0xFF0000}, {"WM_Green", 0x00FF00},
                          {"WM_Magenta", 0xFF00FF}, {"WM_Cyan", 0xFFFF00}, {"WM_Black", 0}, {"WM_ColorSetting", -1}}};
const ViewTable kWmBox{"WM_Box", {{"WM_NoBox", 1}, {"WM_Circle", 2}, {"WM_Square", 3}}};
const ViewTable kOvlSwitch{"Overlay_Switch",
                           {{"Ovl_Nosetting", 0}, {"Ovl_Host_Create", 1}, {"Ovl_Host_Print", 2}, {"Ovl_Device_Print", 3}}};
const ViewTable kOvlPages{"Ovl_Pages",
                          {{"Ovl_AllPage", 2}, {"Ovl_FirstPage", 3}, {"Ovl_EvenPage", 4}, {"Ovl_OddPage", 5},
                           {"Ovl_FirstPageOnly", 0}}};
const ViewTable kOvlPlacement{"Ovl_Placement", {{"Ovl_Back", 0}, {"Ovl_Front", 1}}};
ViewTable DeviceOverlayColors(const char *section, const char *prefix) {
  static const char *kNames[] = {"DevSetting", "Full", "Black", "Red", "Green", "Blue", "Yellow", "Magenta", "Cyan"};
  static std::vector<std::string> keys[2];
  // The seventh character tells the two prefixes apart: "DevOvlSurface" has S there and
  // "DevOvlBack" has B. A new prefix would need its own slot.
  auto &k = keys[prefix[6] == 'B' ? 1 : 0];
  // The key strings are static because the table rows point into them. The vector is filled
  // completely before a pointer is taken, so its growth cannot move a string that is already in
  // use.
  if (k.empty())
    for (const char *n : kNames) k.push_back(std::string(prefix) + n);
  ViewTable t{section, {}};
  // The position in kNames is the stored value: index 2 with the prefix "DevOvlBack" gives the key
  // "DevOvlBackBlack" for value 2.
  for (LONG i = 0; i < 9; ++i) t.rows.push_back({k[size_t(i)].c_str(), i});
  return t;
}
const ViewTable kSurfaceColor = DeviceOverlayColors("DevOvlSurfaceSelColor", "DevOvlSurface");
const ViewTable kBackColor = DeviceOverlayColors("DevOvlBackSelColor", "DevOvlBack");
const ViewTable kSurfacePlacement{"DevOvlSurfaceSelPlacement",
                                  {{"DevOvlSurfacePlacement", 0}, {"DevOvlSurfaceBack", 1}, {"DevOvlSurfaceFront", 2}}};
const ViewTable kBackPlacement{"DevOvlBackSelPlacement",
                               {{"DevOvlBackPlacement", 0}, {"DevOvlBackBack", 1}, {"DevOvlBackFront", 2}}};
const ViewTable kDevOvlPages{"DevOvlPages", {{"DevOvlAllPage", 0}, {"DevOvlFirstPage", 1}}};
const ViewTable kColorSetting{"ColorSetting",
                              {{"Color_Auto", 0}, {"Color_Doc", 1}, {"Color_Photo", 2}, {"Color_Presen", 3}, {"Color_DTP", 4},
                               {"Color_Web", 5}, {"Color_CAD", 6}, {"Color_ICM", 7}, {"Color_Custom", 8}}};
const ViewTable kTwoColors{"TwoColors",
                           {{"BlackRed", 0}, {"BlackGreen", 1}, {"BlackBlue", 2}, {"BlackCyan", 3}, {"BlackMagenta", 4},
                            {"BlackYellow", 5}}};
const ViewTable kPrintWithBlack{"PrintWithBlack_op", {{"PrnBk_Text", 2}, {"PrnBk_TextAndGraphics", 0}, {"PrnBk_All", 1}}};
const ViewTable kRgbProf{"RGBProf", {{"DeviceRGB", 0}, {"sRGB", 1}}};
const ViewTable kGraphDestination{"Graph_Destination", {{"Graph_DestAuto", 0}}};
const ViewTable kPattern{"Pattern", {{"Pattern_Fine", 0}, {"Pattern_Coarse", 1}}};
const ViewTable kEdgeType{"EdgeType_op", {{"EdgeB", 0}, {"EdgeC", 1}, {"EdgeD", 2}}};
const ViewTable kCompression{"ImageCompression", {{"Comp_DeltaRow", 3}, {"Comp_JPEG", 4}}};
const ViewTable kFontDownload{"FontDownload",
                              {{"FontDownloadAuto", 0}, {"OutlineDownload", 1}, {"BitmapDownload", 2}, {"NativeTTDownload", 3}}};
const ViewTable kBlankRatio{"ChkBlankRatio_op", {{"ChkBlankRatio_75", 75}, {"ChkBlankRatio_50", 50}}};

// The object tables of the custom colour setting, by object prefix ("Img_", "Text_", "Graph_").
struct ObjectTables {
  ViewTable profile, match, gray, halftone;
};
ObjectTables MakeObjectTables(const char *prefix) {
  // Each string has its own allocation, so growth of the vector moves only the owners and the
  // c_str() pointers in the tables stay valid.
  static std::vector<std::unique_ptr<std::string>> keep;
  auto key = [&](const char *name) {
    keep.push_back(std::make_unique<std::string>(std::string(prefix) + name));
    return keep.back()->c_str();
  };
  auto section = [&](const char *name) { return key(name); };
  // The prefix goes before section and key names alike: "Img_" gives section "Img_RGBProf" with
  // the key "Img_sRGB" for value 1.
  ObjectTables t{{section("RGBProf"), {{key("DeviceRGB"), 0}, {key("sRGB"), 1}}},
                 {section("RGBColorMatch"), {{key("Vivid"), 0}, {key("Photographic"), 1}, {key("Proof"), 2}, {key("Match"), 3}}},
                 {section("RGBGray"), {{key("4Color"), 0}, {key("BandG"), 1}, {key("BlackOnly"), 2}}},
                 {section("Halftone"), {{key("UltraDetail"), 0}, {key("Detail"), 1}, {key("Smooth"), 2}}}};
  // Graphics have two halftone choices more than images and text, values 3 and 4.
  if (std::strcmp(prefix, "Graph_") == 0) {
    t.halftone.rows.push_back({"Graph_HalftoneText", 3});
    t.halftone.rows.push_back({"Graph_HalftoneImage", 4});
  }
  return t;
}
const ObjectTables &ImageTables() {
  static const ObjectTables t = MakeObjectTables("Img_");
  return t;
}
const ObjectTables &TextTables() {
  static const ObjectTables t = MakeObjectTables("Text_");
  return t;
}
const ObjectTables &GraphTables() {
  static const ObjectTables t = MakeObjectTables("Graph_");
  return t;
}

// Returns the first row with that value, or null for a value the table does not know, for instance
// one stored in a damaged Easy Set.
const ViewOption *RowOf(const ViewTable &table, LONG value) {
  for (const ViewOption &o : table.rows)
    if (o.value == value) return &o;
  return nullptr;
}
const char *KeyOf(const ViewTable &table, LONG value) {
  const ViewOption *o = RowOf(table, value);
  return o ? o->key : nullptr;
}

// ---- Model lists ----

template <class Item>
std::u16string ListText(const Item *list, LONG value) {
  // Model lists end with an item whose key is empty. A null list or a value that is not in the
  // list gives an empty text, so the row still appears with its label.
  for (const Item *i = list; i && i->head.szKey[0]; ++i)
    if (i->head.nValue == value) return FieldText(i->szText);
  return {};
}

// ---- The row builder ----

class Rows {
 public:
  // Only a reference is kept, so the source has to outlive this object.
  Rows(const EsViewSource &s) : s_(s) {}
  std::vector<EsViewRow> rows;

  std::u16string Label(const char *key) const {
    WCHAR text[260];
    GetEasySetLabel(s_.labels, key, text);
    return text;
  }
  // Goes from the value to the key and from the key to the text; an unknown value ends as an empty
  // text.
  std::u16string Text(const ViewTable &table, LONG value) const {
    const char *key = KeyOf(table, value);
    return key ? TextOfKey(table, key) : std::u16string();
  }
  // The model file's text wins, and the built-in one steps in when the model has none or an empty
  // one.
  std::u16string TextOfKey(const ViewTable &table, const char *key) const {
    std::u16string text = SectionText(s_.modelPath, table.section, key);
    if (text.empty())
      for (const ViewOption &o : table.rows)
        if (o.text && std::strcmp(o.key, key) == 0) text = o.text;
    return text;
  }
  // A null key leaves the label empty for the caller to fill in. The reference returned points
  // into the vector, so it may be used only until the next row is added. The values are cut here;
  // a label set afterwards is cut by the caller.
  EsViewRow &Add(const char *key, int indent, std::u16string v1 = {}, std::u16string v2 = {}) {
    EsViewRow r;
    r.label = key ? Label(key) : std::u16string();
    r.indent = indent;
    r.value1 = Cut(std::move(v1));
    r.value2 = Cut(std::move(v2));
    rows.push_back(std::move(r));
    return rows.back();
  }
  EsViewRow &Switch(const char *key, int indent, LONG on, std::u16string v1 = {}) {
    EsViewRow &r = Add(key, indent, std::move(v1));
    // The state becomes the item's image index in EsView_AddRow: 2 shows the switch as on, 1 as
    // off.
    r.state = on ? 2 : 1;
    return r;
  }
  // Adds no text of its own; EsView_DrawSeparators finds the row in the list and fills in the
  // dashes.
  void Separator() {
    EsViewRow r;
    r.separator = true;
    rows.push_back(r);
  }

 private:
  const EsViewSource &s_;
};

bool IsPoster(LONG nup) { return nup == 7 || nup == 8 || nup == 9; }
bool Is2012() { return LibraryGeneration() == ModelGeneration::k2012; }

// The paper-type record the block's tray uses, or null.
const OEMDevPaperType *PaperTypeRecord(const ModelInfo &m, const OEMDEV &b, OEMDevPaperType *copy) {
  // Tray 7 has its own record; the others are searched by value in ten records. The caller must go
  // by the pointer returned, because the copy holds the last record looked at even when none
  // matched.
  if (b.nDefaultSource == 7) {
    if (!m.MediaTypeDetail) return nullptr;
    std::memcpy(copy, &b.PTInfoAuto, sizeof *copy);
    return copy;
  }
  if (!m.PaperSourceTraySetting) return nullptr;
  for (int i = 0; i < 10; ++i) {
    std::memcpy(copy, &b.PTInfoEach[i], sizeof *copy);
    if (copy->nValue == b.nDefaultSource) return copy;
  }
  return nullptr;
}

void Basic(Rows &r, const EsViewSource &s, const ModelInfo &m, const OEMDEV &b) {
  r.Add("ES_Orientation", 0, r.Label(b.nOrientation == 1 ? "ES_Portrait" : "ES_Landscape"));
  WCHAR paper[260] = {}, output[260] = {};
  // The two texts depend on the sheet's DEVMODE; without a sheet context both stay empty and the
  // rows show only their labels.
  GetEasySetPaperTexts(s.ctx, &m, b, paper, output);
  r.Add("ES_PaperSize", 0, paper);
  r.Add("ES_OutPaperSize", 0, output);
  EsViewRow &zoom = r.Add(nullptr, 0, r.Label(b.bScaleAuto ? "ES_ZoomAuto" : "ES_ZoomManual"),
                          Format(u"%d%%", {}, {b.nScale}));
  // The label text is itself a format that takes the model's lowest and highest zoom: a text like
  // "Zoom (%d-%d)" with 25 and 400 would show "Zoom (25-400)".
  zoom.label = Cut(Format(r.Label("ES_Zoom"), {}, {m.zoom.nMinimum, m.zoom.nMaximum}));
  r.Add("ES_InTray", 0, ListText(m.pInTray, b.nDefaultSource));
  OEMDevPaperType copy{};
  const OEMDevPaperType *type = PaperTypeRecord(m, b, &copy);
  // Without a record for the tray the media type comes from the block itself. Weight, colour and
  // punching are read from the record alone, so their rows are left out then.
  r.Add("ES_MediaType", 0, ListText(m.pMediaType, type ? type->nPaperType2 : b.nMediaType));
  if (type && m.MediaWeight) r.Add("ES_MediaWeight", 0, ListText(m.pMediaWeight, type->nPaperWeight));
  if (type && m.MediaColor) r.Add("ES_MediaColor", 0, ListText(m.pMediaColor, type->nPaperColor));
  if (type && m.MediaPrePunched) r.Add("ES_MediaPrePunched", 0, ListText(m.pMediaPrePunched, type->nPaperPrePunched));
  r.Add("ES_Copies", 0, Number(b.nCopies));
  if (m.Collate) r.Switch("ES_Collate", 0, b.bCollate);
  if (m.JobOffset) r.Switch("ES_JobOffset", 0, b.bJobOffset);
  if (m.PaperOption1) r.Switch("ES_PaperOption1", 0, b.bPaperOption1);
  if (m.PaperOption2) r.Switch("ES_PaperOption2", 0, b.bPaperOption2);
}

std::u16string Tenths(LONG v) {
  WCHAR t[64];
  FormatTenths(v, t, 64);
  return t;
}
std::u16string Hundredths(LONG v) {
  WCHAR t[64];
  FormatHundredths(v, t, 64);
  return t;
}

void Layout(Rows &r, const ModelInfo &m, const OEMDEV &b) {
  const bool poster = IsPoster(b.nNup);
  // The poster rows are choices only where the model offers posters.
  const char *nupKey = m.Poster || !poster ? KeyOf(kNup, b.nNup) : nullptr;
  r.Switch("ES_Nup", 0, b.bNup, nupKey ? r.TextOfKey(kNup, nupKey) : std::u16string());
  // Page order and border lines belong to several pages on one sheet, the margin line to a poster,
  // so the two sets of rows exclude each other.
  if (!poster) {
    r.Add("ES_NupStyle", 1, r.Text(kNupStyle, b.nPageLayout));
    r.Switch("ES_BorderLine", 1, b.bNupBorder_ui, r.Text(kBorderLine, b.bPageBorder));
  } else {
    r.Switch("ES_PosterMarginLine", 1, b.nPosterMarginLine);
  }
  if (m.Engine2in1) r.Switch("ES_Combination", 0, b.bLayout, ListText(m.pCombination, b.nLayoutMode));
  r.Switch("ES_Rotate180", 0, b.bRotate180);
  if (!Is2012()) r.Switch("ES_SaveBlankPaper", 0, b.bStopBlankPaper);
  if (m.Chapter) {
    r.Switch("ES_Chapter", 0, b.bChapterMode);
    const std::u16string pages = FieldText(b.szChapterPage);
    r.Add("ES_ChapterText", 1, pages.substr(0, kCellChars));
    // A long page list runs on in a second row without a label: 300 characters show as 259 and 41.
    // Add cuts that second piece at 259 as well.
    if (pages.size() > kCellChars) r.Add(nullptr, 1, pages.substr(kCellChars));
  }
  r.Add("ES_DoubleSides", 0, ListText(m.pDoubleSides, b.nDuplex));
  if (m.AdhesiveBind) r.Switch("ES_AdhesiveBind", 0, b.bMusenToji);
  // Duplex modes 3 and 4 are the ones that carry booklet settings; any other mode leaves these
  // rows out.
  if (m.BookletPrint && (b.nDuplex == 3 || b.nDuplex == 4)) {
    r.Add("ES_BookletBinding", 1, r.Text(b.nOrientation == 1 ? kBookletPort : kBookletLand, b.nBookletOrder));
    r.Switch("ES_BookletBorder", 1, b.bBookletBorder);
  }
  if (m.BindingEdge) {
    // The rotation picks the table: 0 the portrait edges, 1 the landscape edges. Any other result
    // adds no row at all.
    const LONG rotation = GetNupRotation(b);
    if (rotation == 0 || rotation == 1) r.Add("ES_BindingEdge", 0, r.Text(rotation ? kBindLandscape : kBindPortrait, b.nBinding));
  } else {
    r.Add("ES_BindingEdge", 0, ListText(m.pBindingEdgeMfp, b.nBinding));
  }
  if (m.BindingShift) {
    // Inches and millimetres are kept in separate fields, so nothing is converted here; the unit
    // byte only selects which pair is shown.
    const bool inch = b.byBindingUnit != 0;
    r.Switch("ES_BindingShift", 0, b.bBinding);
    r.Add("ES_BindShift_Mode", 1, r.Label(b.nBindingMode ? "ES_BindShift_Auto" : "ES_BindShift_Parallel"));
    r.Add("ES_BindShift_Unit", 1, r.Label(inch ? "ES_BindShift_Inch" : "ES_BindShift_MM"));
    r.Add("ES_BindShift_Front", 1, inch ? Hundredths(b.nBindingUp_Inch) : Number(b.nBindingUp));
    r.Add("ES_BindShift_Back", 1, inch ? Hundredths(b.nBindingDown_Inch) : Number(b.nBindingDown));
    r.Switch("ES_BindShift_Same", 1, b.bBindingSame);
  }
  if (m.ImageShift) {
    const bool inch = b.byImageShiftUnit != 0;
    // Unlike the binding shift, whose millimetres are whole numbers, the millimetre values here go
    // through Tenths.
    auto shift = [&](SHORT mm, SHORT in) { return inch ? Hundredths(in) : Tenths(mm); };
    r.Switch("ES_ImageShift", 0, b.bImgShift);
    r.Add("ES_ImgShiftPrn_Unit", 1, r.Label(inch ? "ES_ImgShiftPrn_Inch" : "ES_ImgShiftPrn_MM"));
    // A heading without a value; the two rows after it are indented one step further to belong to
    // it.
    r.Add("ES_ImgShiftPrn_Front", 1);
    r.Add("ES_ImgShiftPrn_FrontH", 2, shift(b.nFrontImgShiftX, b.nFrontImgShiftX_Inch));
    r.Add("ES_ImgShiftPrn_FrontV", 2, shift(b.nFrontImgShiftY, b.nFrontImgShiftY_Inch));
    r.Add("ES_ImgShiftPrn_Back", 1);
    r.Add("ES_ImgShiftPrn_BackH", 2, shift(b.nBackImgShiftX, b.nBackImgShiftX_Inch));
    r.Add("ES_ImgShiftPrn_BackV", 2, shift(b.nBackImgShiftY, b.nBackImgShiftY_Inch));
  }
  if (m.TABImageShift) {
    r.Switch("ES_TABImageShift", 0, b.bTABImageShift);
    r.Add("ES_TABImageShiftValue", 1, Tenths(b.nTABWidth_mm));
  }
  if (m.PrintPosition) {
    static constexpr const char *kPositions[] = {"ES_PrnPos_TopEdge", "ES_PrnPos_Center", "ES_PrnPos_BackEdge"};
    // The check keeps a stored position of 3 or more from reading past the three names; such a
    // value shows an empty text.
    r.Add("ES_PrintPositionSetting", 0, b.nPrintPosition < 3 ? r.Label(kPositions[b.nPrintPosition]) : std::u16string());
  }
}

void Finisher(Rows &r, const ModelInfo &m, const OEMDEV &b) {
  if (m.Staple) r.Switch("ES_Staple", 0, b.bStaple, ListText(m.pStaple, b.nStapleMode));
  if (m.HolePunch) r.Switch("ES_HolePunch", 0, b.bPunch, ListText(m.pHolePunch, b.nPunchNum));
  if (m.CenterStaple) r.Switch("ES_CenterStaple", 0, b.bCenterStapleFold);
  if (m.CenterErase) r.Switch("ES_CenterErase", 0, b.bCenterErase);
  if (m.OutputTray) r.Add("ES_OutputTray", 0, ListText(m.pOutputTray, b.nOutBin));
  if (m.OutputOrder) r.Add("ES_OutputOrder", 0, ListText(m.pOutputOrder, b.nOutputMode));
}

void CoverPage(Rows &r, const ModelInfo &m, const OEMDEV &b) {
  // The 2012 pages offer neither printed covers nor a header page per job: those modes show no text.
  const bool gen2012 = Is2012();
  auto cover = [&](const ViewTable &table, LONG mode) {
    // An empty text affects only the value: the switch in front of it still shows whether the
    // cover is on.
    return gen2012 && (mode == 2 || mode == 3) ? std::u16string() : r.Text(table, mode);
  };
  // The model decides whether driver or device covers are named: with FCoverPrint set, a stored
  // mode 4 finds no row in the driver table and shows no text.
  r.Switch("ES_FrontCover", 0, b.bFrontCover, cover(m.FCoverPrint ? kFrontDriver : kFrontDevice, b.nFrontCoverMode));
  r.Add("ES_FCoverTray", 1, ListText(m.apTrayFeature[kTrayFCover], b.nFrontCoverTray));
  r.Switch("ES_BackCover", 0, b.bBackCover, cover(m.BCoverPrint ? kBackDriver : kBackDevice, b.nBackCoverMode));
  r.Add("ES_BCoverTray", 1, ListText(m.apTrayFeature[kTrayBCover], b.nBackCoverTray));
  const OEMDevSeparator sep = b.CoverPrinter;
  r.Switch("ES_SeparatePage", 0, sep.bSeparator,
           gen2012 && sep.nSeparatorMode == 1 ? std::u16string() : r.Text(kSeparate, sep.nSeparatorMode));
  r.Add("ES_SeparatePageTray", 1, ListText(m.apTrayFeature[kTraySeparatePage], sep.nSeparatorTray));
  if (m.OHP_Interleave) {
    r.Switch("ES_OHP_Interleave", 0, b.bOHP, ListText(m.pOHPInterleave, b.nOHPMode));
    r.Add("ES_OHPIntTray", 1, ListText(m.apTrayFeature[kTrayOHPInt], b.nOHPTray));
  }
}

// The file name and extension of a form path.
std::u16string FileNameOf(const std::u16string &path) {
  // Both kinds of slash count, and a path without one is returned whole: "forms\a.frm" gives
  // "a.frm".
  const size_t at = path.find_last_of(u"\\/");
  return at == std::u16string::npos ? path : path.substr(at + 1);
}
std::u16string FormOverlayName(const std::u16string &path) {
  qv::stores::FormFileHeader header{};
  // Opens the form file each time it is called. A file that is missing or cannot be read gives an
  // empty name, and the overlay row then shows the file name alone.
  if (path.empty() || !qv::stores::ReadFormFileHeader(reinterpret_cast<LPCWSTR>(path.c_str()), &header)) return {};
  return Cut(qv::stores::FormHeaderName(header), 64);
}

// The overlay kind the rows follow: 0 printer overlays, 1 host overlays the driver makes, 2 the overlay switch.
int OverlayKind(const ModelInfo &m) { return m.Overlay_DlgType == 0 || m.Overlay_DlgType == 2 ? int(m.Overlay_DlgType) : 1; }

void OverlayRows(Rows &r, const ModelInfo &m, const OEMDEV &b, const EasySetRecord &rec) {
  const int kind = OverlayKind(m);
  const bool twoPages = m.SoftOverlay_DlgType == 2;
  auto pagesAndPlacement = [&] {
    const char *key = KeyOf(kOvlPages, b.nOverlay);
    // With the two-page overlay type, value 3 is shown under the key for "first page only",
    // because the other pages then have a switch of their own.
    if (key && twoPages && std::strcmp(key, "Ovl_FirstPage") == 0) key = "Ovl_FirstPageOnly";
    r.Add("ES_Ovl_Pages", 1, key ? r.TextOfKey(kOvlPages, key) : std::u16string());
    r.Add("ES_Ovl_Placement", 1, r.Text(kOvlPlacement, b.nFormLaying));
    if (twoPages) r.Switch("ES_Ovl_OtherPages", 1, b.bEnable2p);
  };
  auto overlay = [&] {
    std::u16string v;
    const LONG at = b.nFormListPos;
    // The position comes from the stored block and is checked at both ends against the forms in
    // this record before it is used as an index; with 3 forms, 0 to 2 pass.
    if (b.bOverlay && at >= 0 && DWORD(at) < rec.formCount && rec.forms) {
      const EasySetForm &f = rec.forms[at];
      if (kind == 1) {
        const std::u16string path = FieldText(f.szPath), name = FormOverlayName(path);
        // The file name comes first and the form's own name follows in parentheses when its header
        // could be read.
        v = name.empty() ? FileNameOf(path) : Format(u"%s (%s)", {FileNameOf(path), name});
      } else if (kind == 0) {
        // Printer overlays are described by the ANSI names and the source stored in the record, so
        // no form file is opened for them.
        const std::u16string location = ListText(m.pOvlFormLocation, f.dwSrcType), comment = AnsiText(f.szFormName);
        v = comment.empty() ? Format(u"%s %s", {AnsiText(f.szFname), location})
                            : Format(u"%s (%s) %s", {AnsiText(f.szFname), comment, location});
      }
    }
    r.Switch("ES_Overlay", 0, b.bOverlay, v);
  };
  if (kind == 1) {
    r.Switch("ES_Ovl_Create", 0, b.bCreateForm);
    overlay();
    pagesAndPlacement();
  } else if (kind == 0) {
    overlay();
  } else {
    r.Add("ES_Overlay_Switch", 0, r.Text(kOvlSwitch, b.nOverlay_Switch_op));
    // Value 3 is overlay printing by the device, which has its own colours, densities and
    // placement; the other values show the pages and placement rows.
    if (b.nOverlay_Switch_op == 3) {
      const OEMDevDeviceOverlay d = b.DevOvlInfo;
      r.Switch("ES_DevOvlSurfacePrint", 1, d.bDevOvlSurfacePrint);
      r.Add("ES_DevOvlSurfaceSelColor", 2, r.Text(kSurfaceColor, d.DevOvlSurface.nDevOvlColor));
      r.Add("ES_DevOvlSurfaceSelDensity", 2, Number(d.DevOvlSurface.nDevOvlDensity));
      r.Add("ES_DevOvlSurfaceSelPlacement", 2, r.Text(kSurfacePlacement, d.DevOvlSurface.nDevOvlPlacement));
      r.Switch("ES_DevOvlbackPrint", 1, d.bDevOvlBackPrint);
      r.Add("ES_DevOvlbackSelColor", 2, r.Text(kBackColor, d.DevOvlBack.nDevOvlColor));
      r.Add("ES_DevOvlbackSelDensity", 2, Number(d.DevOvlBack.nDevOvlDensity));
      r.Add("ES_DevOvlbackSelPlacement", 2, r.Text(kBackPlacement, d.DevOvlBack.nDevOvlPlacement));
      r.Add("ES_DevOvlPages", 1, r.Text(kDevOvlPages, d.nDevOvlPages));
    } else {
      pagesAndPlacement();
    }
  }
}

std::u16string OrderRowString(const EasySetRecord &rec, const qv::stores::WatermarkOrderEntry &row) {
  // The order row only refers to a watermark. Its flag says which of the two lists to search, and
  // FindKeyInList decides on the match; when nothing matches, the string stays empty while the row
  // keeps its name.
  const bool pub = row.bPublic != 0;
  const qv::stores::WatermarkRecord *list = pub ? rec.publicWatermarks : rec.privateWatermarks;
  const DWORD n = pub ? rec.publicCount : rec.privateCount;
  for (DWORD i = 0; list && i < n; ++i) {
    qv::stores::WatermarkRecord w;
    std::memcpy(&w, &list[i], sizeof w);
    if (qv::stores::FindKeyInList(row, w)) return FieldText(w.szWmkStr);
  }
  return {};
}

void WatermarksForms(Rows &r, const ModelInfo &m, const OEMDEV &b, const EasySetRecord &rec) {
  const WatermarkRecord w = b.WmkInfo;
  std::u16string title;
  if (b.bWmk) {
    title = FieldText(w.szWmkTitle);
  } else if (b.wWmkListPos < rec.orderCount && rec.watermarkOrder) {
    qv::stores::WatermarkOrderEntry row;
    std::memcpy(&row, &rec.watermarkOrder[b.wWmkListPos], sizeof row);
    title = qv::stores::OrderEntryName(row);
  }
  r.Switch("ES_Watermark", 0, b.bWmk, title);
  // The details are shown only while the watermark is on.
  if (b.bWmk) {
    r.Add("ES_WM_String", 1, FieldText(w.szWmkStr));
    r.Add("ES_WM_Font", 1, FieldText(w.szFontName));
    r.Add("ES_WM_Style", 1, r.Text(kWmStyle, w.nStyle));
    r.Add("ES_WM_Color", 1, r.Text(kWmColor, w.crColor));
    r.Add("ES_WM_Size", 1, Number(w.wSize));
    r.Add("ES_WM_Box", 1, r.Text(kWmBox, w.wFrame));
    r.Add("ES_WM_Position", 1);
    r.Add("ES_WM_Pos_X", 2, Number(w.ptWmkPos.x));
    r.Add("ES_WM_Pos_Y", 2, Number(w.ptWmkPos.y));
    r.Add("ES_WM_Angle", 1, Number(w.nAngle));
    r.Switch("ES_WM_Transparent", 1, w.bBkGrnd);
    r.Switch("ES_WM_FirstPage", 1, w.bFstPg);
    r.Switch("ES_WM_Repeat", 1, w.bMultiStamp);
  }
  if (m.Overlay) OverlayRows(r, m, b, rec);
  r.Separator();
  r.Add("ES_WMList", 0);
  for (DWORD i = 0; rec.watermarkOrder && i < rec.orderCount; ++i) {
    qv::stores::WatermarkOrderEntry row;
    std::memcpy(&row, &rec.watermarkOrder[i], sizeof row);
    EsViewRow &e = r.Add(nullptr, 1, OrderRowString(rec, row), row.bPublic ? r.Label("ES_WM_Sharing") : std::u16string());
    // Replaces the empty label with the stored watermark name, before another row is added and the
    // reference could go stale.
    e.label = Cut(qv::stores::OrderEntryName(row));
  }
  r.Separator();
  r.Add("ES_OvlList", 0);
  const int kind = OverlayKind(m);
  for (DWORD i = 0; rec.forms && i < rec.formCount; ++i) {
    const EasySetForm &f = rec.forms[i];
    EsViewRow &e = r.Add(nullptr, 1);
    // Printer overlays have stored names and a source; for the other kinds the path gives the file
    // name, and the name inside the form file is the value.
    if (kind == 0) {
      e.label = Cut(AnsiText(f.szFname));
      e.value1 = Cut(AnsiText(f.szFormName));
      e.value2 = Cut(ListText(m.pOvlFormLocation, f.dwSrcType));
    } else {
      const std::u16string path = FieldText(f.szPath);
      e.label = Cut(FileNameOf(path));
      e.value1 = FormOverlayName(path);
    }
  }
}

// One object block row: its label and the table text of the value.
struct ObjectRow {
  const char *key;
  const ViewTable *table;
  LONG value;
};

// The rows both generations open the Quality tab with: colour mode, adjustment, colour setting and ICM.
void QualityHead(Rows &r, const EsViewSource &s, const ModelInfo &m, const OEMDEV &b) {
  if (m.SelectColorUI) {
    r.Add("ES_SelectColor", 0, ListText(m.pSelectColor, b.nColorMode));
    if (m.TwoColor) r.Add("ES_TwoColors", 1, r.Text(kTwoColors, b.nSelectTwoColors));
  } else {
    // Without the model's colour list only modes 0, 1 and 3 have a label; mode 2 shows an empty
    // value.
    const char *key = b.nColorMode == 0 ? "ES_FullColor" : b.nColorMode == 1 ? "ES_Grayscale" : b.nColorMode == 3 ? "ES_ForcedFullColor" : nullptr;
    r.Add("ES_SelectColor", 0, key ? r.Label(key) : std::u16string());
  }
  if (m.PrintWithBlack && !Is2012()) r.Switch("ES_PrintWithBlack", 1, b.bPrintBlack, r.Text(kPrintWithBlack, b.nPrintBlack));
  if (m.Dlg_ColorAdjust) {
    r.Add("ES_ColorAdjustment", 0);
    if (m.Dlg_ColorAdjustType != 1) r.Add("ES_Dnst_Density", 1, Number(b.nMonoDensity));
    r.Add("ES_ColAdj_Brightness", 1, Number(b.nMonoBrightness));
    // Contrast needs a sheet whose host is not the plug-in host; without a sheet context the row
    // is left out.
    if (s.ctx && !IsPluginHost(s.ctx)) r.Add("ES_ColAdj_Contrast", 1, Number(b.nMonoContrast));
  }
  r.Add("ES_ColorSetting", 0, r.Text(kColorSetting, b.nColorMatch));
  // Setting 7 is the ICM one in kColorSetting, and only it has a method and an intent. Methods 1
  // and 2 share the host's label.
  if (b.nColorMatch == 7) {
    const OEMDevColorICM icm = b.ColorICM;
    const char *method = icm.nMethod == 1 || icm.nMethod == 2 ? "ES_ICM_Host"
                         : icm.nMethod == 3                   ? "ES_ICM_Printer"
                         : icm.nMethod == 4                   ? "ES_ICM_PrinterCalib"
                                                              : nullptr;
    static constexpr const char *kIntents[] = {"ES_ICM_Graphics", "ES_ICM_Pictures", "ES_ICM_Proof", "ES_ICM_Match"};
    r.Add("ES_ICM_Method", 1, method ? r.Label(method) : std::u16string());
    // The stored intent counts from 1, so 3 reads index 2, "ES_ICM_Proof"; values outside 1 to 4
    // give an empty text.
    r.Add("ES_ICM_Intent", 1, icm.nIntent >= 1 && icm.nIntent <= 4 ? r.Label(kIntents[icm.nIntent - 1]) : std::u16string());
  }
}

void GraphicsMatchRow(Rows &r, const OEMDEV &b) {
  r.Add("ES_Graphics", 1, b.nColorGraphics == 0   ? r.Label("ES_Graph_MatchText")
                          : b.nColorGraphics == 1 ? r.Label("ES_Graph_MatchImage")
                                                  : std::u16string());
}

// The model's print switches both generations list after the resolution.
void QualitySwitches(Rows &r, const ModelInfo &m, const OEMDEV &b) {
  if (m.GlossyMode) r.Switch("ES_GlossyMode", 0, b.bGlossyMode);
  if (m.ColorSeparation) r.Switch("ES_ColorSeparation", 0, b.bColorSeparation);
  if (m.TonerSave) r.Switch("ES_TonerSave", 0, b.bTonerSave);
  if (m.Point4Character) r.Switch("ES_Point4Character", 0, b.bPoint4Char);
  if (m.DiminBarcode) r.Switch("ES_DiminBarcode", 0, b.bDiminBarcode);
  if (m.EdgeType) r.Switch("ES_EdgeType", 0, b.bEdgeType, m.EdgeType_op ? r.Text(kEdgeType, b.nEdgeType) : std::u16string());
}

bool HasSeveralResolutions(const ModelInfo &m) {
  // The first key is tested before the second item is read, because an empty first key already
  // ends the list. A single resolution is no choice and gets no row.
  return m.pResolution && m.pResolution[0].head.szKey[0] && m.pResolution[1].head.szKey[0];
}

void Quality(Rows &r, const EsViewSource &s, const ModelInfo &m, const OEMDEV &b) {
  QualityHead(r, s, m, b);
  const ObjectTables &I = ImageTables(), &T = TextTables(), &G = GraphTables();
  // The three object records are copied out of the block, and the row descriptions below take
  // their values from these copies.
  const OEMDevObjectColor ci = b.ColorImage, ct = b.ColorChar, cg = b.ColorGraphics;
  const ObjectRow iProf{"ES_Img_RGBProf", &I.profile, b.nImageRGBColor}, iMatch{"ES_Img_RGBColorMatch", &I.match, ci.nColorChg},
      iGray{"ES_Img_RGBGray", &I.gray, ci.nMkBlack}, iHalf{"ES_Img_Halftone", &I.halftone, ci.nScreen};
  const ObjectRow tProf{"ES_Text_RGBProf", &T.profile, b.nCharRGBColor}, tMatch{"ES_Text_RGBColorMatch", &T.match, ct.nColorChg},
      tGray{"ES_Text_RGBGray", &T.gray, ct.nMkBlack}, tHalf{"ES_Text_Halftone", &T.halftone, ct.nScreen};
  const ObjectRow gProf{"ES_Graph_RGBProf", &G.profile, b.nGraphicsRGBColor},
      gMatch{"ES_Graph_RGBColorMatch", &G.match, cg.nColorChg}, gGray{"ES_Graph_RGBGray", &G.gray, cg.nMkBlack},
      gHalf{"ES_Graph_Halftone", &G.halftone, cg.nScreen};
  // Adds the given rows at indent 2, below the object's heading at indent 1.
  auto rows = [&](std::initializer_list<ObjectRow> list) {
    for (const ObjectRow &o : list) r.Add(o.key, 2, r.Text(*o.table, o.value));
  };
  auto common = [&] { r.Add("ES_RGBProf", 1, r.Text(kRgbProf, b.nCommonRGBColor)); };
  auto graphicsMatch = [&] { GraphicsMatchRow(r, b); };
  const LONG type = m.Dlg_ColorSetting;
  // Setting 8 is the custom one; the model's dialog type then decides which object rows exist.
  // Type 7 is handled after this block because it shows its rows for any colour setting.
  if (b.nColorMatch == 8) {
    switch (type) {
      case 1:
      case 3:
      case 5:
        // Types 1, 3 and 5 differ only in this row.
        if (type == 5) common();
        r.Add("ES_Image", 1), rows({iProf, iMatch, iGray, iHalf});
        r.Add("ES_Text", 1), rows({tProf, tMatch, tGray, tHalf});
        graphicsMatch();
        break;
      case 2:
        common();
        r.Add("ES_Image", 1), rows({iMatch, iHalf});
        r.Add("ES_Text", 1), rows({tMatch, tGray, tHalf});
        graphicsMatch();
        break;
      case 4: {
        r.Add("ES_Image", 1), rows({iProf, iMatch, iGray, iHalf});
        r.Switch("ES_Img_Edge", 2, b.bImageEdgeEnhance);
        r.Add("ES_Text", 1), rows({tProf, tMatch, tGray, tHalf});
        r.Switch("ES_Text_Edge", 2, b.bCharEdgeEnhance);
        r.Add("ES_Graphics", 1), rows({gProf, gMatch, gGray});
        std::u16string dest;
        // Below 128 the value is a table row, and only 0 has one. From 128 on the profile embedded
        // in the block is named instead, with its location behind it.
        if (b.nGraphDestColor < 128) {
          dest = r.Text(kGraphDestination, b.nGraphDestColor);
        } else {
          const OEMDevProfile p = b.GraphDestSc;
          const std::u16string location = ListText(m.pProfLocation, p.dwSrcType), name = FieldText(p.szProfileName);
          dest = name.empty() ? Format(u"%s %s", {FieldText(p.szDownloadName), location})
                              : Format(u"%s (%s) %s", {FieldText(p.szDownloadName), name, location});
        }
        r.Add("ES_Graph_Destination", 2, dest);
        // Graphics halftone comes after the destination here, which is why it is not in the list
        // of rows above.
        rows({gHalf});
        r.Switch("ES_Text_Edge", 2, b.bGraphEdgeEnhance);
        break;
      }
      case 6:
        r.Add("ES_Image", 1), rows({iHalf});
        r.Add("ES_Text", 1), rows({tHalf});
        r.Add("ES_Graphics", 1), rows({gHalf});
        break;
    }
  }
  if (type == 7) {
    common();
    r.Add("ES_Image", 1), rows({iMatch, iGray, iHalf});
    r.Add("ES_Text", 1), rows({tMatch, tGray, tHalf});
    r.Add("ES_Graphics", 1), rows({gMatch, gGray, gHalf});
  }
  if (HasSeveralResolutions(m)) r.Add("ES_Resolution", 0, ListText(m.pResolution, b.byResolution));
  if (m.PatternQuality) r.Add("ES_Pattern", 0, r.Text(kPattern, b.nColorPattern));
  if (m.ImageCompression) r.Add("ES_ImageCompression", 0, r.Text(kCompression, b.nCompressMode));
  QualitySwitches(r, m, b);
  r.Add("ES_FontSetting", 0);
  r.Add("ES_FontDownload", 1, r.Text(kFontDownload, b.nFontDownLoad));
  // The stored value is the reverse of the switch: 0 means that fonts are substituted.
  r.Switch("ES_FontSubstitute", 1, b.nTTFont == 0);
  r.Add("ES_FontSubTable", 1);
  // The count comes from the stored block, so no more than 27 pairs are read however large it is.
  const int subs = std::min<int>(b.SubFontEntryNum, 27);
  for (int i = 0; i < subs; ++i) {
    EsViewRow &e = r.Add(nullptr, 2, AnsiText(b.SubPrnFontName[i]));
    e.label = Cut(AnsiText(b.SubTTFontName[i]));
  }
}

void Other(Rows &r, const ModelInfo &m, const OEMDEV &b) {
  r.Switch("ES_OverlayForPPT", 0, b.bPPTRmvWhiteBkg);
  if (m.RectOutMode) r.Switch("ES_RectOutMode", 0, b.bRectOutMode);
  if (m.ChkBlankRatio) r.Switch("ES_ChkBlankRatio", 0, b.bChkBlankRatio, r.Text(kBlankRatio, b.nChkBlankRatio));
}

// ---- The 2012 Quality tab: the PostScript colour settings ----

// The RGB source profiles of one object ("Img_", "Text_", "Graph_"): the two device choices and the named
// profiles from 128 on.
ViewTable RgbSource2012(const char *prefix) {
  static constexpr std::pair<const char *, LONG> kNames[] = {
      {"DeviceRGB", 0},      {"sRGB", 1},        {"AdobeRGB1998", 128}, {"AppleRGB", 129},      {"CIERGB", 130},
      {"ColorMatchRGB", 131}, {"NTSC1953", 132}, {"PAL", 133},          {"SMPTE_C", 134},       {"sRGB_MS", 135},
      {"WideGamutRGB", 136}, {"SMPTE_240M", 137}, {"EFIRGB", 138},      {"sRGB_Standard", 139}, {"ProPhotoRGB", 140},
      {"BlueAdjust", 141}};
  static std::vector<std::unique_ptr<std::string>> keep;
  keep.push_back(std::make_unique<std::string>(std::string(prefix) + "RGBProf"));
  ViewTable t{keep.back()->c_str(), {}};
  for (const auto &[name, value] : kNames) {
    keep.push_back(std::make_unique<std::string>(std::string(prefix) + name));
    t.rows.push_back({keep.back()->c_str(), value});
  }
  return t;
}
const ViewTable kImgRgb2012 = RgbSource2012("Img_"), kTextRgb2012 = RgbSource2012("Text_"),
                kGraphRgb2012 = RgbSource2012("Graph_");
const ViewTable kSimulation{"SimulationProf",
                            {{"Simu_None", 0}, {"Simu_SWOP", 1}, {"Simu_Euroscale", 2}, {"Simu_CommercialPress", 3},
                             {"Simu_TOYO", 4}, {"Simu_DIC", 5}, {"Simu_JapanColor", 6}}};
const ViewTable kSimuGray{"Simu_CMYKGray", {{"Simu_4Color", 0}, {"Simu_BandG", 1}, {"Simu_BlackOnly", 2}}};
// The destination tables have only the automatic choice 0: selectors 1 to 127 show no text, and
// higher ones name the embedded profile.
const ViewTable kDestination{"DestinationProf", {{"Dest_Auto", 0}}};
const ViewTable kImgDestination{"Img_Destination", {{"Img_DestAuto", 0}}};
const ViewTable kTextDestination{"Text_Destination", {{"Text_DestAuto", 0}}};
const ViewTable kBlackOverPrint{"BlackOverPrint_op", {{"BlackOverPrintText", 0}, {"BlackOverPrintTextAndGraphics", 1}}};

// A profile as the lists name it: download name, profile name in parentheses when there is one, location. Each
// name is read inside its own 41 characters, whatever a favourite's file put there.
std::u16string ProfileDisplayName(const ModelInfo &m, const OEMDevProfile &p) {
  const std::u16string download = FieldText(p.szDownloadName), name = FieldText(p.szProfileName),
                       location = ListText(m.pProfLocation, p.dwSrcType);
  return Cut(name.empty() ? Format(u"%s %s", {download, location}) : Format(u"%s (%s) %s", {download, name, location}));
}

// A selector above `threshold` names the embedded profile, else a row of the option table.
std::u16string SelectorText(const Rows &r, const ModelInfo &m, const ViewTable &table, LONG selector, LONG threshold,
                            const OEMDevProfile &embedded) {
  // The RGB sources pass 255 because their named profiles run up to 141: 130 gives the text for
  // "CIERGB", while 256 names the embedded profile. The other selectors pass 127.
  return selector > threshold ? ProfileDisplayName(m, embedded) : r.Text(table, selector);
}

// The rows of one printer-resident profile list: download name, profile name, location.
void ProfileListRows(Rows &r, const ModelInfo &m, const EasySetProfile *list, DWORD count) {
  for (DWORD i = 0; list && i < count; ++i) {
    OEMDevProfile p;
    // The record holds raw bytes; should the two sizes ever differ, the build stops here instead
    // of the copy running over.
    static_assert(sizeof p == sizeof list[i].bytes);
    std::memcpy(&p, list[i].bytes, sizeof p);
    EsViewRow &e = r.Add(nullptr, 2, FieldText(p.szProfileName), ListText(m.pProfLocation, p.dwSrcType));
    e.label = Cut(FieldText(p.szDownloadName));
  }
}

// The names ObjectRows2012 puts in order and ObjectRow2012 draws. A new one needs a case there, or
// it adds no row.
enum class Row2012 {
  Image, ImgRGB, ImgCM, ImgGray, ImgDest, ImgHT, ImgEdge,
  Text, TextRGB, TextCM, TextGray, TextDest, TextHT, TextEdge,
  GraphMatch, Graphics, GraphRGB, GraphCM, GraphGray, GraphDest, GraphHT, GraphEdge,
  PS, Sim, Paper, Gray, PS2, Dest,
};

// The object rows of each colour-dialog type, in order.
const std::vector<Row2012> &ObjectRows2012(LONG type) {
  using R = Row2012;
  // The index is the model's colour-dialog type. Headings are entries like the others, so an
  // object's rows have to follow its heading to appear under it.
  static const std::vector<Row2012> kTypes[8] = {
      {},
      {R::Image, R::ImgRGB, R::ImgCM, R::ImgGray, R::ImgHT, R::Text, R::TextRGB, R::TextCM, R::TextGray, R::TextHT,
       R::GraphMatch, R::PS, R::Sim, R::Paper, R::Gray, R::PS2, R::Dest},
      {R::Image, R::ImgRGB, R::ImgCM, R::ImgHT, R::Text, R::TextRGB, R::TextCM, R::TextGray, R::TextHT, R::GraphMatch,
       R::PS, R::Sim, R::Paper, R::Gray},
      {R::Image, R::ImgRGB, R::ImgCM, R::ImgGray, R::ImgDest, R::ImgHT, R::Text, R::TextRGB, R::TextCM, R::TextGray,
       R::TextDest, R::TextHT, R::Graphics, R::GraphRGB, R::GraphCM, R::GraphGray, R::GraphDest, R::GraphHT, R::PS,
       R::Sim, R::Paper, R::Gray},
      {R::Image, R::ImgRGB, R::ImgCM, R::ImgGray, R::ImgDest, R::ImgHT, R::ImgEdge, R::Text, R::TextRGB, R::TextCM,
       R::TextGray, R::TextDest, R::TextHT, R::TextEdge, R::Graphics, R::GraphRGB, R::GraphCM, R::GraphGray,
       R::GraphDest, R::GraphHT, R::GraphEdge, R::PS, R::Sim, R::Paper, R::Gray},
      {R::Image, R::ImgRGB, R::ImgCM, R::ImgGray, R::ImgHT, R::Text, R::TextRGB, R::TextCM, R::TextGray, R::TextHT,
       R::GraphMatch, R::PS, R::Sim, R::Paper, R::Gray},
      {R::Image, R::ImgHT, R::Text, R::TextHT, R::Graphics, R::GraphHT},
      {R::Image, R::ImgRGB, R::ImgCM, R::ImgGray, R::ImgHT, R::Text, R::TextRGB, R::TextCM, R::TextGray, R::TextHT,
       R::Graphics, R::GraphRGB, R::GraphCM, R::GraphGray, R::GraphHT, R::PS, R::Sim, R::Paper, R::Gray},
  };
  // A type outside 1 to 7 takes the empty list at 0, so an unknown model value adds no object rows
  // and never indexes past the table.
  return kTypes[type >= 1 && type <= 7 ? type : 0];
}

void ObjectRow2012(Rows &r, const ModelInfo &m, const OEMDEV &b, Row2012 row) {
  using R = Row2012;
  const ObjectTables &I = ImageTables(), &T = TextTables(), &G = GraphTables();
  const OEMDevObjectColor ci = b.ColorImage, ct = b.ColorChar, cg = b.ColorGraphics;
  switch (row) {
    case R::Image: r.Add("ES_Image", 1); break;
    // Above 255 the image's embedded source profile is named; destinations and the simulation
    // switch over at 128.
    case R::ImgRGB: r.Add("ES_Img_RGBProf", 2, SelectorText(r, m, kImgRgb2012, b.nImageRGBColor, 255, b.ImageRGBSc)); break;
    case R::ImgCM: r.Add("ES_Img_RGBColorMatch", 2, r.Text(I.match, ci.nColorChg)); break;
    case R::ImgGray: r.Add("ES_Img_RGBGray", 2, r.Text(I.gray, ci.nMkBlack)); break;
    case R::ImgDest: r.Add("ES_Img_Destination", 2, SelectorText(r, m, kImgDestination, b.nImageDestColor, 127, b.ImageDestSc)); break;
    case R::ImgHT: r.Add("ES_Img_Halftone", 2, r.Text(I.halftone, ci.nScreen)); break;
    case R::ImgEdge: r.Switch("ES_Img_Edge", 2, b.bImageEdgeEnhance); break;
    case R::Text: r.Add("ES_Text", 1); break;
    case R::TextRGB: r.Add("ES_Text_RGBProf", 2, SelectorText(r, m, kTextRgb2012, b.nCharRGBColor, 255, b.CharRGBSc)); break;
    case R::TextCM: r.Add("ES_Text_RGBColorMatch", 2, r.Text(T.match, ct.nColorChg)); break;
    case R::TextGray: r.Add("ES_Text_RGBGray", 2, r.Text(T.gray, ct.nMkBlack)); break;
    case R::TextDest: r.Add("ES_Text_Destination", 2, SelectorText(r, m, kTextDestination, b.nCharDestColor, 127, b.CharDestSc)); break;
    case R::TextHT: r.Add("ES_Text_Halftone", 2, r.Text(T.halftone, ct.nScreen)); break;
    case R::TextEdge: r.Switch("ES_Text_Edge", 2, b.bCharEdgeEnhance); break;
    case R::GraphMatch: GraphicsMatchRow(r, b); break;
    case R::Graphics: r.Add("ES_Graphics", 1); break;
    case R::GraphRGB: r.Add("ES_Graph_RGBProf", 2, SelectorText(r, m, kGraphRgb2012, b.nGraphicsRGBColor, 255, b.GraphRGBSc)); break;
    case R::GraphCM: r.Add("ES_Graph_RGBColorMatch", 2, r.Text(G.match, cg.nColorChg)); break;
    case R::GraphGray: r.Add("ES_Graph_RGBGray", 2, r.Text(G.gray, cg.nMkBlack)); break;
    case R::GraphDest: r.Add("ES_Graph_Destination", 2, SelectorText(r, m, kGraphDestination, b.nGraphDestColor, 127, b.GraphDestSc)); break;
    case R::GraphHT: r.Add("ES_Graph_Halftone", 2, r.Text(G.halftone, cg.nScreen)); break;
    // There is no graphics edge label: the text edge's names the row.
    case R::GraphEdge: r.Switch("ES_Text_Edge", 2, b.bGraphEdgeEnhance); break;
    case R::PS: r.Add("ES_PSProfile", 1); break;
    case R::Sim: r.Add("ES_SimulationProf", 2, SelectorText(r, m, kSimulation, b.nSimProfileMode, 127, b.SimProfile)); break;
    case R::Paper: r.Switch("ES_MatchPaperColor", 2, b.bMatchPaperColor); break;
    case R::Gray: r.Add("ES_Simu_CMYKGray", 2, r.Text(kSimuGray, b.nSimCMYKGray)); break;
    case R::PS2: r.Add("ES_PSProfile2", 1); break;
    case R::Dest: r.Add("ES_DestinationProf", 2, SelectorText(r, m, kDestination, b.nDestProfileMode, 127, b.DestProfile)); break;
  }
}

void Quality2012(Rows &r, const EsViewSource &s, const ModelInfo &m, const OEMDEV &b, const EasySetRecord &rec) {
  QualityHead(r, s, m, b);
  const LONG type = m.Dlg_ColorSetting;
  // Type 7 lists its rows whatever the colour setting; the others only for the custom setting.
  if (type == 7 || (b.nColorMatch == 8 && type != 7))
    for (Row2012 row : ObjectRows2012(type)) ObjectRow2012(r, m, b, row);
  if (HasSeveralResolutions(m)) r.Add("ES_Resolution", 0, ListText(m.pResolution, b.byResolution));
  if (m.AutoTrapping) r.Switch("ES_AutoTrapping", 0, b.bAutoTrapping);
  if (m.BlackOverPrint)
    r.Switch("ES_BlackOverPrint", 0, b.bBlackOverPrint,
             m.BlackOverPrint_op ? r.Text(kBlackOverPrint, b.nBlackOverPrint) : std::u16string());
  QualitySwitches(r, m, b);
  r.Add("ES_FontSetting", 0);
  r.Add("ES_FontDownload", 1, r.Text(kFontDownload, b.nFontDownLoad));
  r.Switch("ES_FontSubstitute", 1, b.nTTFont == 0);
  // The profile lists need both the model's flag and a custom colour setting in its file, since
  // they are of use only to a custom setting.
  if (m.ColorSetting_MngProf && SectionHasKey(s.modelPath, "ColorSetting", "Color_Custom")) {
    r.Separator();
    r.Add("ES_ProfList", 0);
    r.Add("ES_Prof_RGBColor", 1);
    ProfileListRows(r, m, rec.rgbSourceProfiles, rec.rgbSourceCount);
    r.Add("ES_Prof_Simulation", 1);
    ProfileListRows(r, m, rec.simulationProfiles, rec.simulationCount);
    r.Add("ES_Prof_Destination", 1);
    ProfileListRows(r, m, rec.destinationProfiles, rec.destinationCount);
  }
}

void SetRedraw(HWND list, bool on) { SendMessageW(list, WM_SETREDRAW, on ? TRUE : FALSE, 0); }

std::u16string ItemText(HWND list, int item, int column) {
  // Longer cells arrive cut to 259 characters, which is enough for the separators' test for an
  // empty cell.
  WCHAR text[kCellChars + 1] = {};
  LVITEMW lv{};
  lv.iSubItem = column;
  lv.pszText = text;
  lv.cchTextMax = int(std::size(text));
  SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(item), reinterpret_cast<LPARAM>(&lv));
  return text;
}

}  // namespace

// ---- Labels ----

std::u16string EsView_ModelPath() { return ModuleSiblingPath(LinkedModule(), LibraryModelFileName()); }

EasySetLabelTable *EsView_LoadLabels() { return EsView_LoadLabelsFrom(EsView_ModelPath()); }

EasySetLabelTable *EsView_LoadLabelsFrom(const std::u16string &modelPath) {
  auto *table = new (std::nothrow) EasySetLabelTable;
  // Null means there was no memory. A model file that cannot be opened gives an empty table
  // instead, so the view still works but its labels are empty. The caller releases the table with
  // EsView_FreeLabels.
  if (!table) return nullptr;
  VmdFile *file = modelPath.empty() ? nullptr : VmdOpenFile(reinterpret_cast<LPCWSTR>(modelPath.c_str()));
  if (!file) return table;
  // Adding a row may run out of memory. Catching it here lets the file be closed below and keeps
  // the labels read so far.
  try {
    ForEachSectionItem(file, VmdFindSection(file, "Easy_ShowSetting"), false, [&](const char *key, const WCHAR *text) {
      // The row starts zeroed and at most 259 characters are copied, so the label keeps its
      // terminator.
      EasySetLabelRow row{};
      const size_t n = std::min(std::strlen(key), kCellChars);
      std::memcpy(row.key, key, n);
      std::u16string_view t(text);
      std::copy_n(t.begin(), std::min(t.size(), kCellChars), row.label);
      table->rows.push_back(row);
    });
  } catch (const std::bad_alloc &) {
    // The rows read so far stay.
  }
  VmdCloseFile(file);
  return table;
}

void EsView_FreeLabels(EasySetLabelTable *table) { delete table; }

void GetEasySetLabel(const EasySetLabelTable *table, const char *key, WCHAR *out260) {
  if (!out260) return;
  // The buffer is emptied before anything can fail, so callers may use it without checking. The
  // key is matched without regard to case and the first match counts.
  out260[0] = 0;
  if (!table || !key || !key[0]) return;
  for (const EasySetLabelRow &row : table->rows)
    if (_stricmp(row.key, key) == 0) {
      lstrcpynW(out260, row.label, int(kCellChars + 1));
      return;
    }
}

void GetDispStringByKey(const DisplayStringRow *rows, const char *key, WCHAR *out260) {
  if (!out260) return;
  out260[0] = 0;
  if (!rows || !key) return;
  // The table has no length; the walk relies on the closing row that SectionRows adds.
  for (const DisplayStringRow *r = rows; !EndsDisplayStringTable(*r); ++r) {
    if (_stricmp(r->szKey, key) != 0) continue;
    size_t n = 0;
    for (size_t i = 0; i < kDisplayStringChars && r->szText[i] && n < kCellChars; ++i) {
      // Drops the mark of a keyboard shortcut and keeps the character after it: "&Basic" becomes
      // "Basic" and "A && B" becomes "A & B". A single mark at the end of the text is kept.
      if (r->szText[i] == u'&' && i + 1 < kDisplayStringChars && r->szText[i + 1]) ++i;
      out260[n++] = r->szText[i];
    }
    out260[n] = 0;
    return;
  }
}

// ---- The strip and the columns ----

void EsView_InitTabs(HWND tabs, const std::u16string &modelPath) {
  struct Tab {
    const char *section, *key;
    int value;
  };
  static constexpr Tab kTabs[] = {{"Property_1", "Prop_Basic", kEsViewBasic},
                                  {"Property_2", "Prop_Layout", kEsViewLayout},
                                  {"Property_3", "Prop_CoverPage", kEsViewCoverPage},
                                  {"Property_4", "Prop_WatermarksForms", kEsViewWatermarksForms},
                                  {"Property_6", "Prop_Quality", kEsViewQuality},
                                  {"Property_Other", "Prop_Other", kEsViewOther}};
  int at = 0;
  for (const Tab &t : kTabs) {
    if (t.value == kEsViewOther && Is2012()) continue;  // the 2012 pages have no Other tab
    WCHAR text[260];
    // The temporary rows live until the end of this statement, and the text has been copied into
    // the buffer by then.
    GetDispStringByKey(SectionRows(modelPath, t.section).data(), t.key, text);
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = text;
    // EsView_Show reads the tab's value from here, so the choice of rows does not depend on a
    // tab's position in the strip.
    item.lParam = t.value;
    SendMessageW(tabs, TCM_INSERTITEMW, WPARAM(at++), reinterpret_cast<LPARAM>(&item));
  }
}

void EsView_InitColumns(HWND list, const std::u16string &modelPath) {
  const auto rows = SectionRows(modelPath, "Dlg_EditEasySet");
  RECT client{};
  GetClientRect(list, &client);
  // The third column takes what the first two leave: 400 pixels give it 150, and a list narrower
  // than 250 gives it 0.
  const int widths[] = {150, 100, std::max<int>(0, client.right - client.left - 250)};
  static constexpr const char *kKeys[] = {"EditEasy_Control", "EditEasy_Value1", "EditEasy_Value2"};
  for (int i = 0; i < 3; ++i) {
    WCHAR text[260];
    GetDispStringByKey(rows.data(), kKeys[i], text);
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    c.cx = widths[i];
    c.pszText = text;
    c.iSubItem = i;
    SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&c));
  }
  // The list destroys its image list with itself (no LVS_SHAREIMAGELISTS).
  if (HIMAGELIST old = reinterpret_cast<HIMAGELIST>(SendMessageW(
          list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(qv::stores::BuildStopIconStrip(GetImgResInst())))))
    ImageList_Destroy(old);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
}

// ---- Records ----

EasySetRecord *BuildEasySetViewRecord(const SheetContext *ctx, const EasySetEntry *entry, OEMDEV *buffer) {
  if (!entry || !buffer) return nullptr;
  EasySetEntryHead head = entry->head;
  // The flags are set in a copy of the head, so the view asks for all parts of the Easy Set while
  // the entry keeps its own flags. The copy still points to the entry's text, so the entry must
  // stay alive during the call.
  std::fill(std::begin(head.header.restoreFlags), std::end(head.header.restoreFlags), BYTE(1));
  HANDLE printer = ctx ? GetSheetPrinter(ctx) : nullptr;
  // A sheet may hold either null or INVALID_HANDLE_VALUE for no printer; both are passed on as
  // null.
  if (printer == INVALID_HANDLE_VALUE) printer = nullptr;
  return EasySetFromText(printer, &head, buffer);
}

// ---- Rows ----

std::vector<EsViewRow> EsView_Rows(int tab, const EsViewSource &source, const EasySetRecord &record) {
  Rows r(source);
  // Without a settings block or a model there is nothing to describe, and the list stays empty.
  if (!record.block || !source.model) return {};
  // A copy of the whole block, so building the rows leaves the record as it is.
  const OEMDEV b = *record.block;
  const ModelInfo &m = *source.model;
  switch (tab) {
    case kEsViewBasic: Basic(r, source, m, b); break;
    case kEsViewLayout: Layout(r, m, b); break;
    case kEsViewFinisher: Finisher(r, m, b); break;
    case kEsViewCoverPage: CoverPage(r, m, b); break;
    case kEsViewWatermarksForms: WatermarksForms(r, m, b, record); break;
    case kEsViewQuality:
      if (Is2012()) Quality2012(r, source, m, b, record);
      else Quality(r, source, m, b);
      break;
    case kEsViewOther:
      if (!Is2012()) Other(r, m, b);
      break;
  }
  // rows is a member and not a local variable, so it would be copied without the explicit move.
  return std::move(r.rows);
}

void EsView_AddRow(HWND list, const EsViewRow &row, int index) {
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_INDENT | LVIF_IMAGE | LVIF_PARAM;
  item.iItem = index;
  // The list view structure wants a writable pointer, so the text goes through a local copy; the
  // same holds for the values below.
  std::u16string label = row.label;
  item.pszText = label.data();
  item.iIndent = row.indent;
  item.iImage = row.state;
  // The mark by which EsView_DrawSeparators recognises separator rows; the other rows carry 0.
  item.lParam = row.separator ? 1 : 0;
  // The position the list reports is used for the subitems, as it may differ from the one asked
  // for.
  const LRESULT at = SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  if (at < 0) return;
  const std::u16string *values[] = {&row.value1, &row.value2};
  for (int c = 0; c < 2; ++c) {
    if (values[c]->empty()) continue;
    std::u16string text = *values[c];
    LVITEMW sub{};
    sub.iSubItem = c + 1;
    sub.pszText = text.data();
    SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(at), reinterpret_cast<LPARAM>(&sub));
  }
}

int EsView_CountColumns(HWND list) {
  int n = 0;
  // Asks for one column after another until the list refuses; the number of the first refusal is
  // the count.
  for (;; ++n) {
    LVCOLUMNW c{};
    c.mask = LVCF_WIDTH;
    if (!SendMessageW(list, LVM_GETCOLUMNW, WPARAM(n), reinterpret_cast<LPARAM>(&c))) return n;
  }
}

void EsView_AutoSizeColumns(HWND list) {
  // This width fits the wider of contents and header, and it stretches the last column over the
  // space that remains.
  for (int c = 0, n = EsView_CountColumns(list); c < n; ++c)
    SendMessageW(list, LVM_SETCOLUMNWIDTH, WPARAM(c), MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));
}

void EsView_DrawSeparators(HWND list) {
  const int items = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  auto separator = [&](int i) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = i;
    // An item that cannot be read counts as an ordinary row.
    return SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) && item.lParam == 1;
  };
  std::vector<int> separators;
  for (int i = 0; i < items; ++i)
    if (separator(i)) separators.push_back(i);
  if (separators.empty()) return;
  std::u16string dashes(60, u'-');
  for (int c = 0, n = EsView_CountColumns(list); c < n; ++c) {
    bool text = false;
    // Stops at the first ordinary row with text in this column. A column without any stays free of
    // dashes, so when no row has a second value the line ends after the first.
    for (int i = 0; i < items && !text; ++i) text = !separator(i) && !ItemText(list, i, c).empty();
    if (!text) continue;
    for (int i : separators) {
      LVITEMW sub{};
      sub.iSubItem = c;
      sub.pszText = dashes.data();
      SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&sub));
    }
  }
}

void EsView_Fill(int tab, HWND list, const EsViewSource &source, const EasySetRecord *record) {
  if (!list) return;
  // Drawing is off while the rows are replaced, so the list does not repaint for each one. It must
  // be switched on again below, and the list is then invalidated to show the result.
  SetRedraw(list, false);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  // Without a record the old rows are still removed, which leaves an empty list.
  if (record) {
    int index = 0;
    for (const EsViewRow &row : EsView_Rows(tab, source, *record)) EsView_AddRow(list, row, index++);
  }
  // The columns are sized before the separators get their dashes, so that 60 dashes do not widen a
  // narrow column. Only the two tabs named below create separators.
  EsView_AutoSizeColumns(list);
  if (tab == kEsViewWatermarksForms || tab == kEsViewQuality) EsView_DrawSeparators(list);
  SetRedraw(list, true);
  InvalidateRect(list, nullptr, TRUE);
}

void EsView_Show(HWND tabs, HWND list, const EsViewSource &source, const EasySetRecord *record) {
  const LRESULT at = tabs ? SendMessageW(tabs, TCM_GETCURSEL, 0, 0) : -1;
  TCITEMW item{};
  item.mask = TCIF_PARAM;
  // Stays in force when there is no tab control, no selected tab or no readable tab data.
  int tab = kEsViewBasic;
  if (at >= 0 && SendMessageW(tabs, TCM_GETITEMW, WPARAM(at), reinterpret_cast<LPARAM>(&item))) tab = int(item.lParam);
  EsView_Fill(tab, list, source, record);
}

// ---- Paper texts ----

void GetEasySetPaperTexts(const SheetContext *ctx, const ModelInfo *model, const OEMDEV &block, WCHAR *paper260,
                          WCHAR *output260) {
  if (paper260) paper260[0] = 0;
  if (output260) output260[0] = 0;
  const DEVMODEW *sheetDm = ctx ? GetSheetDevMode(ctx) : nullptr;
  // Both buffers are needed: if either is missing, or the sheet has no DEVMODE, the other stays
  // empty.
  if (!paper260 || !output260 || !sheetDm) return;
  // The public paper fields follow the Easy Set's block.
  const size_t dmSize = size_t(sheetDm->dmSize) + sheetDm->dmDriverExtra;
  // Holds the public part and the driver's extra bytes. It is never smaller than a DEVMODEW, and
  // the zeroed rest stands in for fields that a shorter, older structure lacks.
  std::vector<BYTE> dmBytes(std::max(dmSize, sizeof(DEVMODEW)));
  std::memcpy(dmBytes.data(), sheetDm, dmSize);
  auto *dm = reinterpret_cast<DEVMODEW *>(dmBytes.data());
  // The calls below take pointers they may write through, so they work on copies of block and
  // DEVMODE and the sheet's own settings stay as they are.
  OEMDEV b = block;
  WCHAR printerName[260] = {};
  HANDLE printer = GetSheetPrinter(ctx);
  if (printer && printer != INVALID_HANDLE_VALUE) GetPrinterName(printer, printerName, 260);
  Prc_UpdateCmnDModeArea(dm, &b, nullptr, 0, printerName[0] ? printerName : nullptr);
  LONG width = 0, length = 0, left, top, right, bottom;
  GetPaperDimensions(dm, &b, nullptr, 0, b.nPaperSize, 0, &width, &length, &left, &top, &right, &bottom);
  // Starts with the document's size, which also remains when the output follows the document or
  // its size cannot be worked out.
  LONG outWidth = width, outLength = length;
  const bool followsDocument = b.nOutPaperSize == 356 || b.nOutPaperSize == 357;
  // Output size 358 has to be calculated from model and block; other sizes that do not follow the
  // document are looked up by their code.
  if (b.nOutPaperSize == 358) {
    LONG out[2] = {};
    if (GetOutputPaperSize(model, &b, out)) outWidth = out[0], outLength = out[1];
  } else if (!followsDocument) {
    GetPaperDimensions(dm, &b, nullptr, 0, b.nOutPaperSize, 1, &outWidth, &outLength, &left, &top, &right, &bottom);
  }
  const LONG scale = model && model->bMfpFigure ? 1000 : 100;
  auto scaled = [](LONG v, LONG s) {
    WCHAR t[64];
    FormatFixedPoint(v, s, t);
    return std::u16string(t);
  };
  auto named = [&](LONG code, int kind, LONG w, LONG l, OEMDevSize32 userInches) {
    WCHAR name[260] = {};
    BYTE inches = 0;
    GetPaperSizeText(code, ctx, name, kind, &inches);
    std::u16string text = name;
    // Only user-defined size 256, codes with the 0x1000 bit and codes 512 to 522 get their
    // measurements after the name; for the others the name is enough.
    if (code == 256 || (code & 0x1000) || (code >= 512 && code <= 522)) {
      if (inches) {
        // Lengths are in tenths of a millimetre, 254 to the inch, and adding 127 rounds to the
        // nearest: 2100 at scale 100 gives 210127 / 254 = 827, that is 8.27 inches. Size 256 uses
        // the inches stored with it, so rounding cannot change what the user typed.
        const LONG x = code == 256 ? userInches.cx : (w * scale + 127) / 254, y = code == 256 ? userInches.cy : (l * scale + 127) / 254;
        text = Format(u"%s (%sx%s%s)", {text, scaled(x, scale), scaled(y, scale), u"\""});
      } else {
        text = Format(u"%s (%sx%smm)", {text, scaled(w, 10), scaled(l, 10)});
      }
    }
    return Cut(text);
  };
  const std::u16string document = named(b.nPaperSize, 1, width, length, b.sizInUserDefPaperIN);
  lstrcpynW(paper260, reinterpret_cast<LPCWSTR>(document.c_str()), 260);
  std::u16string out;
  if (followsDocument) {
    out = document;
    // When the model's list has a text for this choice, it replaces the document's paper name;
    // otherwise both rows read the same.
    const std::u16string listed = model ? ListText(model->pOutPaperSize, b.nOutPaperSize) : std::u16string();
    if (!listed.empty()) out = listed;
  } else {
    out = named(b.nOutPaperSize, 3, outWidth, outLength, b.sizOutUserDefPaperIN);
  }
  lstrcpynW(output260, reinterpret_cast<LPCWSTR>(out.c_str()), 260);
}
