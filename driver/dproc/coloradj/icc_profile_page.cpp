// The ICC profile page (189): per object the RGB source and destination profiles, for the job the simulation
// profile, paper-colour matching and the simulated CMYK's grey; the model's built-in profiles, then on the
// plug-in's sheets the printer's resident ones (index 256 + i for RGB sources, 128 + i otherwise). Every control
// acts only in per-object mode.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "color_page_procs.h"
#include "color_pages.h"
#include "dialog_functions.h"
#include "option_rows.h"
#include "page_common.h"
#include "page_hints.h"
#include "profile_caption.h"

namespace {

// The first three are the profile combos, kPaperColour is a check box and kCmykGrey a combo of
// option rows. Code that maps an id to a kind tests kRgb and kDest and takes what is left as the
// simulation combo, so the other two ids must be handled before it.
constexpr int kRgb = 2268, kDest = 2270, kSim = 2273, kPaperColour = 2274, kCmykGrey = 2276;
// Used as an index into the built-in tables and the iccBuiltIn counts of the sheet, so the order
// must stay the same in both; kKinds is only the array size.
enum Kind { kRgbKind, kDestKind, kSimKind, kKinds };

// Labels, combos, check box and Default button that go grey when the settings may not be edited.
// The 0 ends the list, as DisableAll is given no count.
const int kReadOnly[] = {2267, 2268, 2269, 2270, 2272, 2273, 2274, 2275, 2276, 1032, 0};
const HelpIdPair kHelp[] = {{2267, 6330}, {2268, 6330}, {2269, 6331}, {2270, 6331}, {2272, 6332},
                            {2273, 6332}, {2274, 6333}, {2275, 6334}, {2276, 6334}, {1032, 9510}, {0, 0}};

const SettingDialog &Strings() {
  static const SettingDialog d = PageStringTable(kIccProfileTemplate, "ColAdj_IccProf", [] {
    return std::vector<DisplayStringRow>{
        DialogStringRow(kIccProfileTemplate, "ColAdj_IccProf"), DialogStringRow(2267, "ColAdj_RGBProf"),
        DialogStringRow(2269, "ColAdj_DestinationProf"), DialogStringRow(2272, "ColAdj_SimulationProf"),
        DialogStringRow(2274, "ColAdj_MatchPaperColor"), DialogStringRow(2275, "ColAdj_Simu_CMYKGray")};
  });
  return d;
}

// The built-in rows of a kind; the download slots stay hidden unless the model's section names them.
struct BuiltIn {
  // The longest lists, RGB and simulation, take 6 fixed rows and 10 download slots, 16 in all. The
  // rest stays zeroed, and the empty key of the first unused row is what ends each walk over the
  // rows.
  OptionItem rows[20];
  bool hidden[20];
};
// Builds all three tables on the first call and returns one of them. They are static because the
// combo items keep pointers to the rows as item data, which must stay valid as long as a page is
// open.
const BuiltIn &BuiltIns(Kind kind) {
  static BuiltIn tables[kKinds];
  static const bool loaded = [] {
    // The fixed rows stay below Base(kind), here at most 141 against 256 and 5 against 128.
    // StoreProfile relies on that to tell a built-in row from a resident entry.
    std::vector<OptionRowSpec> rgb = {{"ColAdj_DeviceRGB", 0, u"Device RGB"},
                                      {"ColAdj_sRGB", 1, u"sRGB"},
                                      {"ColAdj_AppleRGB", 129, u"Apple RGB"},
                                      {"ColAdj_AdobeRGB1998", 128, u"Adobe RGB (1998)"},
                                      {"ColAdj_ColorMatchRGB", 131, u"ColorMatch RGB"},
                                      {"ColAdj_BlueAdjust", 141, u"Blue Adjustment"}};
    std::vector<OptionRowSpec> dest = {{"ColAdj_DestAuto", 0, u"Auto"}};
    std::vector<OptionRowSpec> sim = {{"ColAdj_Simu_None", 0, u"None"},
                                      {"ColAdj_Simu_SWOP", 1, u"SWOP"},
                                      {"ColAdj_Simu_Euroscale", 2, u"Euroscale"},
                                      {"ColAdj_Simu_CommercialPress", 3, u"Commercial Press"},
                                      {"ColAdj_Simu_TOYO", 4, u"TOYO"},
                                      {"ColAdj_Simu_DIC", 5, u"DIC"}};
    static char keys[3][10][32];
    // Slot i gets the key with i + 1 and the value Base + i: for RGB, i = 0 gives
    // ColAdj_RGBProf_DL01 with 256 and i = 9 gives ColAdj_RGBProf_DL10 with 265. The slots start
    // with an empty text, which marks them as unnamed until the model's texts are loaded.
    for (int i = 0; i < 10; ++i) {
      std::snprintf(keys[0][i], 32, "ColAdj_RGBProf_DL%02d", i + 1);
      std::snprintf(keys[1][i], 32, "ColAdj_DestProf_DL%02d", i + 1);
      std::snprintf(keys[2][i], 32, "ColAdj_SimuProf_DL%02d", i + 1);
      rgb.push_back({keys[0][i], 256 + i, u""});
      dest.push_back({keys[1][i], 128 + i, u""});
      sim.push_back({keys[2][i], 128 + i, u""});
    }
    BuildOptionRows(tables[kRgbKind].rows, rgb.data(), rgb.size());
    BuildOptionRows(tables[kDestKind].rows, dest.data(), dest.size());
    BuildOptionRows(tables[kSimKind].rows, sim.data(), sim.size());
    LoadOptionRowTexts({{"ColAdj_RGBProf", tables[kRgbKind].rows},
                        {"ColAdj_DestinationProf", tables[kDestKind].rows},
                        {"ColAdj_SimulationProf", tables[kSimKind].rows}});
    // Must run after the texts are loaded: a row that still has no text is hidden, while the fixed
    // rows have their English text to fall back on.
    for (BuiltIn &t : tables)
      for (int i = 0; i < 20 && t.rows[i].head.szKey[0]; ++i) t.hidden[i] = !t.rows[i].szText[0];  // DL slots
    return true;
  }();
  (void)loaded;
  return tables[kind];
}

// Three rows and a zeroed fourth that ends the list; built once and kept, like the profile tables.
const OptionItem *CmykGreyRows() {
  static OptionItem rows[4];
  static const bool loaded = [] {
    const OptionRowSpec specs[] = {{"ColAdj_Simu_4Color", 0, u"4 Color"},
                                   {"ColAdj_Simu_BandG", 1, u"Black and Gray"},
                                   {"ColAdj_Simu_BlackOnly", 2, u"Black Only"}};
    BuildOptionRows(rows, specs, 3);
    LoadOptionRowTexts({{"ColAdj_Simu_CMYKGray", rows}});
    return true;
  }();
  (void)loaded;
  return rows;
}

int ComboOf(Kind k) { return k == kRgbKind ? kRgb : k == kDestKind ? kDest : kSim; }
// The first value that means a resident profile: entry i of the printer's list is stored as Base +
// i, so value 258 is entry 2 of the RGB list and 130 is entry 2 of the other two.
LONG Base(Kind k) { return k == kRgbKind ? 256 : 128; }

// The sheet's resident list of a kind.
struct Resident {
  const OEMDevProfile *records = nullptr;
  DWORD count = 0;
};
// Gives an empty list without a UI state or when the pointer is null, so the count alone tells
// callers whether the records may be read.
Resident ResidentList(const SheetContext *ctx, Kind k) {
  const SheetUiState *ui = GetSheetUiState(ctx);
  if (!ui) return {};
  void *p = k == kRgbKind ? ui->rgbSourceProfiles : k == kDestKind ? ui->destinationProfiles : ui->simulationProfiles;
  const DWORD n = k == kRgbKind ? ui->nRgbSourceProfiles : k == kDestKind ? ui->nDestinationProfiles : ui->nSimulationProfiles;
  return p ? Resident{static_cast<const OEMDevProfile *>(p), n} : Resident{};
}

// The index field and record of a kind for the object type in force (packed fields: by offset).
struct ProfileField {
  // Byte offsets into OEMDEV: `index` of the 16-bit profile value, `record` of the OEMDevProfile
  // that goes with it.
  size_t index, record;
};
// Match type 1 selects the image fields, 2 the graphics fields and any other value the character
// fields; simulation has one pair for the whole job. The answer depends on nMatchType at the time
// of the call, so offsets must be fetched again once the type has changed.
ProfileField FieldOf(const OEMDEV &b, Kind k) {
  const BYTE type = b.ColorAdjustMFP.nMatchType;
  if (k == kSimKind) return {offsetof(OEMDEV, nSimProfileMode), offsetof(OEMDEV, SimProfile)};
  if (k == kRgbKind) {
    if (type == 1) return {offsetof(OEMDEV, nImageRGBColor), offsetof(OEMDEV, ImageRGBSc)};
    if (type == 2) return {offsetof(OEMDEV, nGraphicsRGBColor), offsetof(OEMDEV, GraphRGBSc)};
    return {offsetof(OEMDEV, nCharRGBColor), offsetof(OEMDEV, CharRGBSc)};
  }
  if (type == 1) return {offsetof(OEMDEV, nImageDestColor), offsetof(OEMDEV, ImageDestSc)};
  if (type == 2) return {offsetof(OEMDEV, nGraphDestColor), offsetof(OEMDEV, GraphDestSc)};
  return {offsetof(OEMDEV, nCharDestColor), offsetof(OEMDEV, CharDestSc)};
}

// Copies the bytes out instead of reading through a SHORT pointer, since a field of the packed
// block need not be aligned.
SHORT GetShort(const OEMDEV &b, size_t at) {
  SHORT v = 0;
  std::memcpy(&v, reinterpret_cast<const BYTE *>(&b) + at, sizeof v);
  return v;
}
void SetShort(OEMDEV &b, size_t at, SHORT v) { std::memcpy(reinterpret_cast<BYTE *>(&b) + at, &v, sizeof v); }

// Writes the index and rebuilds its record: a built-in row's text as the profile name, or the resident entry.
void StoreProfile(const SheetContext *ctx, OEMDEV &b, Kind k, LONG index) {
  // With match type 1, RGB value 257 goes to nImageRGBColor and entry 1 of the resident list to
  // ImageRGBSc; value 1 stores the text of the sRGB row as the name instead.
  const ProfileField f = FieldOf(b, k);
  SetShort(b, f.index, SHORT(index));
  // Starts zeroed and is written back in every case, so a value without a row or entry clears the
  // old record rather than leaving a name that belongs to another profile.
  OEMDevProfile record{};
  if (index >= Base(k)) {
    const Resident r = ResidentList(ctx, k);
    const LONG i = index - Base(k);
    // A stored index can lie past the end of the present printer's list; the record then stays
    // empty and nothing is read beyond the list.
    if (i < LONG(r.count)) std::memcpy(&record, &r.records[i], sizeof record);
  } else {
    for (const OptionItem *row = BuiltIns(k).rows; row->head.szKey[0]; ++row)
      if (row->head.nValue == index) {
        // Copies at most 40 characters; after a shorter name the zeroed record supplies the end.
        for (size_t c = 0; c < 40 && row->szText[c]; ++c) record.szProfileName[c] = row->szText[c];
        break;
      }
  }
  std::memcpy(reinterpret_cast<BYTE *>(&b) + f.record, &record, sizeof record);
}

// The value of a combo item: a built-in row's value or a resident item's encoded index.
LONG ItemValue(HWND page, int comboId, LRESULT item) {
  // Item data has two meanings: a pointer to the row for the leading built-in items, the encoded
  // value itself for the resident ones after them. Only the position tells them apart, so
  // FillProfiles must have set iccBuiltIn for this kind, and `item` must exist: with 6 visible
  // rows, item 5 is a pointer and item 6 holds 256.
  HWND combo = GetDlgItem(page, comboId);
  const LRESULT data = SendMessageW(combo, CB_GETITEMDATA, WPARAM(item), 0);
  const Kind k = comboId == kRgb ? kRgbKind : comboId == kDest ? kDestKind : kSimKind;
  if (item < ColorSlots(PageContext(page)).iccBuiltIn[k]) return reinterpret_cast<const OptionItem *>(data)->head.nValue;
  return LONG(data);
}

// False also without a work block, so callers that test it first write nothing in that case.
bool PerObject(const SheetContext *ctx) {
  const OEMDEV *b = GetWorkOEMDev(ctx);
  return b && b->ColorAdjustMFP.nMatchSettings == 1;
}

// Refills the three profile combos and the grey combo. Built-in rows go in first and resident
// profiles after them, the order ItemValue and Draw depend on. The refill drops the selection, so
// SelectAll has to follow.
void FillProfiles(HWND page) {
  const SheetContext *ctx = PageContext(page);
  for (Kind k : {kRgbKind, kDestKind, kSimKind}) {
    HWND combo = GetDlgItem(page, ComboOf(k));
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    LONG builtIn = 0;
    const BuiltIn &t = BuiltIns(k);
    for (int i = 0; t.rows[i].head.szKey[0]; ++i) {
      // Hidden rows are neither added nor counted, as iccBuiltIn is compared with item positions
      // and not with row numbers.
      if (t.hidden[i]) continue;
      const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.rows[i].szText));
      SendMessageW(combo, CB_SETITEMDATA, WPARAM(at), reinterpret_cast<LPARAM>(&t.rows[i]));
      ++builtIn;
    }
    ColorSlots(ctx).iccBuiltIn[k] = builtIn;
    // Off the plug-in's sheets the list ends with the built-in rows; `continue` still lets the
    // next kind be filled.
    if (!IsPluginHost(ctx)) continue;
    const Resident r = ResidentList(ctx, k);
    const LongCommandOptionItem *locations = PageModel() ? PageModel()->pProfLocation : nullptr;
    for (DWORD i = 0; i < r.count; ++i) {
      WCHAR caption[kProfileCaptionChars] = {};
      OEMDevProfile record;
      std::memcpy(&record, &r.records[i], sizeof record);
      FormatProfileCaption(&record, locations, caption);
      const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(caption));
      // The value itself is the item data here: the second resident profile gets 257 in the RGB
      // combo and 129 in the other two.
      SendMessageW(combo, CB_SETITEMDATA, WPARAM(at), LPARAM(Base(k) + LONG(i)));
    }
  }
  FillOptionCombo(page, kCmykGrey, CmykGreyRows());
}

// Selects the item of the stored value; a value no item has selects the first and stores it.
void SelectStored(HWND page, int comboId, LONG stored, const std::function<void(LONG)> &store) {
  // Compares by value and not by position, because hidden rows shift the items. When two items
  // carry the same value, the first one is selected.
  HWND combo = GetDlgItem(page, comboId);
  const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i)
    if (ItemValue(page, comboId, i) == stored) {
      SendMessageW(combo, CB_SETCURSEL, WPARAM(i), 0);
      return;
    }
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  // Showing a page can therefore change the block: a profile the list no longer offers is replaced
  // by the first entry. With an empty combo nothing is stored.
  if (n > 0) store(ItemValue(page, comboId, 0));
}

// Brings the controls in line with the block. Mode 0 shows the first entry of each combo and
// leaves the block alone; mode 1 selects the stored values; in other modes just the check box is
// set.
void SelectAll(HWND page) {
  const SheetContext *ctx = PageContext(page);
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  const BYTE mode = b->ColorAdjustMFP.nMatchSettings;
  CheckDlgButton(page, kPaperColour, b->bMatchPaperColor ? BST_CHECKED : BST_UNCHECKED);
  if (mode == 0) {
    for (int id : {kRgb, kDest, kSim, kCmykGrey}) SendDlgItemMessageW(page, id, CB_SETCURSEL, 0, 0);
    return;
  }
  if (mode != 1) return;
  // The fields are looked up for the current object type, and a replaced value goes through
  // StoreProfile so that index and record change together.
  for (Kind k : {kRgbKind, kDestKind, kSimKind})
    SelectStored(page, ComboOf(k), GetShort(*b, FieldOf(*b, k).index), [&](LONG v) { StoreProfile(ctx, *b, k, v); });
  const SHORT grey = GetShort(*b, offsetof(OEMDEV, nSimCMYKGray));
  HWND combo = GetDlgItem(page, kCmykGrey);
  SelectOptionValue(page, kCmykGrey, grey);
  // The grey combo follows the same rule as SelectStored: without a matching row the first one is
  // selected and its value stored.
  if (SendMessageW(combo, CB_GETCURSEL, 0, 0) == CB_ERR) {
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    if (const OptionItem *first = SelectedOptionRow(page, kCmykGrey)) SetShort(*b, offsetof(OEMDEV, nSimCMYKGray), SHORT(first->head.nValue));
  }
}

// The control's value into the block.
void StoreControl(HWND page, int id) {
  // Does not test the mode itself; both callers do so first, since outside per-object mode the
  // combos need not show what the block holds.
  const SheetContext *ctx = PageContext(page);
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  if (id == kPaperColour) {
    b->bMatchPaperColor = IsDlgButtonChecked(page, kPaperColour) == BST_CHECKED ? 1 : 0;
  } else if (id == kCmykGrey) {
    if (const OptionItem *row = SelectedOptionRow(page, kCmykGrey)) SetShort(*b, offsetof(OEMDEV, nSimCMYKGray), SHORT(row->head.nValue));
  } else {
    const LRESULT at = SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0);
    // Without a selection the stored profile stays as it is, and ItemValue is not asked for an
    // item that does not exist.
    if (at == CB_ERR) return;
    StoreProfile(ctx, *b, id == kRgb ? kRgbKind : id == kDest ? kDestKind : kSimKind, ItemValue(page, id, at));
  }
}

// The bytes a control's change may touch: its index and record (or its field).
std::vector<BYTE> Kept(const OEMDEV &b, int id, size_t *at) {
  // `at` must have room for two offsets. A size other than 0 marks a single field; the profile
  // combos leave it at 0 and save two separate pieces.
  size_t from = 0, size = 0;
  if (id == kPaperColour) from = offsetof(OEMDEV, bMatchPaperColor), size = 1;
  else if (id == kCmykGrey) from = offsetof(OEMDEV, nSimCMYKGray), size = 2;
  const Kind k = id == kRgb ? kRgbKind : id == kDest ? kDestKind : kSimKind;
  std::vector<BYTE> bytes;
  const BYTE *p = reinterpret_cast<const BYTE *>(&b);
  if (size) {
    bytes.assign(p + from, p + from + size);
    at[0] = from;
    // An offset of all ones says there is no second piece; PutBack tests for it.
    at[1] = size_t(-1);
    return bytes;
  }
  const ProfileField f = FieldOf(b, k);
  // The two index bytes come first and the record after them; PutBack splits the bytes at the same
  // place.
  bytes.assign(p + f.index, p + f.index + 2);
  bytes.insert(bytes.end(), p + f.record, p + f.record + sizeof(OEMDevProfile));
  at[0] = f.index;
  at[1] = f.record;
  return bytes;
}
// Writes to the offsets saved with the bytes and does not ask FieldOf again, so the old values
// return to where they came from even if the match type has changed in between.
void PutBack(OEMDEV &b, const std::vector<BYTE> &bytes, const size_t *at) {
  BYTE *p = reinterpret_cast<BYTE *>(&b);
  if (at[1] == size_t(-1)) {
    std::memcpy(p + at[0], bytes.data(), bytes.size());
    return;
  }
  std::memcpy(p + at[0], bytes.data(), 2);
  std::memcpy(p + at[1], bytes.data() + 2, sizeof(OEMDevProfile));
}

void OnChange(HWND page, int id) {
  const SheetContext *ctx = PageContext(page);
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (b && PerObject(ctx)) {
    size_t at[2] = {};
    // Must be taken before StoreControl overwrites the fields, both for the way back and for the
    // comparison below.
    const std::vector<BYTE> kept = Kept(*b, id, at);
    StoreControl(page, id);
    const int r = RunColorPagePass(page, id);
    // A declined or warned change is undone in the block first and then on the page, as SelectAll
    // reads the block.
    if (r == kConstraintDeclined || r == kConstraintWarned) {
      PutBack(*b, kept, at);
      SelectAll(page);
    }
    size_t again[2] = {};
    // Compared after the pass and any undoing, so choosing the same entry again or having the
    // choice declined sends no change notice.
    if (Kept(*b, id, again) != kept) NotifyColorPageChanged(page);
  }
  RefreshColorPages(GetParent(page), ctx);
}

void OnDefault(HWND page) {
  const SheetContext *ctx = PageContext(page);
  FocusDlgItem(page, kPageDefault);
  OEMDEV *b = GetWorkOEMDev(ctx);
  bool changed = false;
  // Acts only in per-object mode and with an object selected in the host's list; a negative answer
  // means there is none.
  if (b && PerObject(ctx) && HostSelectedObject(ctx) >= 0) {
    const OEMDEV d = SheetDefaultBlock(ctx);
    // The fields of the object selected in the host's list.
    const BYTE type = b->ColorAdjustMFP.nMatchType;
    // FieldOf and StoreProfile pick their fields by nMatchType, so the selected object's type is
    // put in for the loop. It has to be set back afterwards, or the pages would go on with another
    // object than before.
    b->ColorAdjustMFP.nMatchType = BYTE(HostSelectedObject(ctx));
    for (Kind k : {kRgbKind, kDestKind, kSimKind}) {
      const ProfileField f = FieldOf(*b, k);
      // The offset comes from the work block's type and is used on the defaults too, so both
      // values belong to the same object whatever type the defaults carry.
      const SHORT want = GetShort(d, f.index);
      if (GetShort(*b, f.index) != want) {
        // Rebuilds the record from the lists instead of copying the defaults' record; an index
        // that already matches leaves its record untouched.
        StoreProfile(ctx, *b, k, want);
        changed = true;
      }
    }
    b->ColorAdjustMFP.nMatchType = type;
    if (b->bMatchPaperColor != d.bMatchPaperColor) b->bMatchPaperColor = d.bMatchPaperColor, changed = true;
    const size_t grey = offsetof(OEMDEV, nSimCMYKGray);
    if (GetShort(*b, grey) != GetShort(d, grey)) SetShort(*b, grey, GetShort(d, grey)), changed = true;
  }
  SelectAll(page);
  if (changed) {
    // One pass for all the fields together, hence 0 in place of a control id.
    RunColorPagePass(page, 0);
    NotifyColorPageChanged(page);
  }
  RefreshColorPages(page, ctx);
}

void Draw(HWND page, const DRAWITEMSTRUCT *item) {
  FillItemBackground(item);
  // Item -1 stands for a combo with nothing to draw; it gets background and focus rectangle only.
  if (item->itemID != UINT(-1)) {
    WCHAR text[kProfileCaptionChars] = {};
    const LRESULT length = SendMessageW(item->hwndItem, CB_GETLBTEXTLEN, item->itemID, 0);
    // A failed query is negative, and a text of kProfileCaptionChars or more would not fit with
    // its end; in both cases the item is drawn without text.
    if (length >= 0 && length < LRESULT(kProfileCaptionChars))
      SendMessageW(item->hwndItem, CB_GETLBTEXT, item->itemID, reinterpret_cast<LPARAM>(text));
    UINT icon = 0;
    const int id = int(item->CtlID);
    if (id != kCmykGrey) {
      const Kind k = id == kRgb ? kRgbKind : id == kDest ? kDestKind : kSimKind;
      // Item data may be followed as a pointer only for the built-in items; for a resident profile
      // it is a number. Resident items thus never show a conflict icon.
      if (LONG(item->itemID) < ColorSlots(PageContext(page)).iccBuiltIn[k]) {
        const auto *row = reinterpret_cast<const OptionItem *>(item->itemData);
        if (row && row->head.bConflict) icon = row->head.wIconId;
      }
    } else if (const OptionItem *row = OptionRowOfItem(item->hwndItem, LRESULT(item->itemID));
               row && row->head.bConflict) {
      icon = row->head.wIconId;
    }
    // Stops at the first call that succeeds; the RGB combo gets up to five tries, the others one.
    for (int tries = id == kRgb ? 5 : 1; tries > 0 && !DrawIconText2(item, icon, text); --tries) {
    }
  }
  if ((item->itemState & ODS_FOCUS) || item->itemID == UINT(-1)) DrawItemFocusRect(item);
}

}  // namespace

void IccProfPage_UpdateStates(HWND window, const SheetContext *ctx, LONG show) {
  for (int icon : {2271, 2518, 2519, 2520, 2521}) ShowEnabled(window, icon, show == 5);
  // Controls are looked up on the page noted at WM_INITDIALOG; before that the given window
  // serves.
  HWND page = ColorSlots(ctx).icc ? ColorSlots(ctx).icc : window;
  const bool each = PerObject(ctx);
  const std::pair<int, int> pairs[] = {{2267, kRgb}, {2269, kDest}, {2272, kSim}, {2275, kCmykGrey}};
  for (auto [label, combo] : pairs) {
    HWND c = GetDlgItem(page, combo);
    // A control that is already disabled stays so: this step can take permission away but not give
    // it. That is why a page refresh enables everything first.
    const bool on = each && c && IsWindowEnabled(c);
    if (HWND l = GetDlgItem(page, label)) EnableVisibleControl(l, on);
    if (c) EnableVisibleControl(c, on);
  }
  if (HWND c = GetDlgItem(page, kPaperColour)) EnableVisibleControl(c, each && IsWindowEnabled(c));
  if (HWND c = GetDlgItem(page, kPageDefault)) EnableVisibleControl(c, each);
  // Comes last so that read-only settings override what was enabled above.
  if (!IsSettingsEditable(ctx)) DisableAll(page, kReadOnly);
}

INT_PTR CALLBACK ColAdjIccProfPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // The shared handler sees each message first; a nonzero answer ends the handling here.
  if (INT_PTR r = 0; PageCommonMessage(page, message, wParam, lParam, kHelp, &ColorPageSlots::icc, &r)) return r;
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(page, DWLP_USER, lParam);
      // From here on the sheet knows this page, which IccProfPage_UpdateStates needs to find the
      // controls.
      ColorSlots(PageContext(page)).icc = page;
      StoreStopIconRects(page);
      for (int icon : {2271, 2518, 2519, 2520, 2521}) RecreateStopIconTooltip(page, icon);
      RunColorPagePass(page, 0);
      return TRUE;
    case kColorPageRefresh:
      SetPageTexts(page, Strings());
      // A fresh fill: the state updater decides again what may be changed.
      for (int id : {2267, kRgb, 2269, kDest, 2272, kSim, kPaperColour, 2275, kCmykGrey})
        if (HWND c = GetDlgItem(page, id)) EnableWindow(c, TRUE);
      FillProfiles(page);
      // Needs the items and the iccBuiltIn counts that FillProfiles has just set.
      SelectAll(page);
      return PageAnswer(page, 1);
    case kColorPageCheck:
      // Writes the controls back to the block. In mode 0 the combos merely show their first
      // entries, and storing those would overwrite the real profiles.
      if (PerObject(PageContext(page)))
        for (int id : {kRgb, kDest, kSim, kPaperColour, kCmykGrey}) StoreControl(page, id);
      return PageAnswer(page, 1);
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == kPageDefault && code == BN_CLICKED) OnDefault(page);
      // CBN_SELENDOK comes from a choice the user has confirmed; the CB_SETCURSEL calls of
      // SelectAll do not send it, so showing values does not lead back into OnChange.
      if ((id == kRgb || id == kDest || id == kSim || id == kCmykGrey) && code == CBN_SELENDOK) OnChange(page, id);
      if (id == kPaperColour && code == BN_CLICKED) OnChange(page, id);
      return TRUE;
    }
    case WM_MEASUREITEM:
      if (auto *m = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam); m && m->CtlType == ODT_COMBOBOX) {
        m->itemHeight = 16;
        return TRUE;
      }
      return FALSE;
    case WM_DRAWITEM: {
      const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
      if (!item) return FALSE;
      // Combos are drawn as profile items; the other owner-drawn controls of the page are its stop
      // icons.
      if (item->CtlType == ODT_COMBOBOX)
        Draw(page, item);
      else
        DrawDialogStopIcon(page, int(item->CtlID), item);
      return TRUE;
    }
  }
  return FALSE;
}
