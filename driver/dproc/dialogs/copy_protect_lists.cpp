/*
 * Keeps the rows behind the copy-protect and copy-guard combo boxes, moves choices between those
 * boxes and the OEMDEV block, and paints their items. One process-wide table is built on first
 * use; a sheet works on its own copy, in which the names reported by the device replace the
 * default texts. A combo item carries a pointer to its row, which selecting, reading and drawing
 * all follow, so the rows must outlive the filled combo. A choice is stored first and the
 * constraints run afterwards; a refusal puts the old values and the old selection back.
 */
#include "copy_protect_lists.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "builtin_options.h"
#include "device_refresh.h"
#include "devmode.h"
#include "dialog_functions.h"
#include "linkapi_records.h"
#include "option_rows.h"
#include "setting_dialog.h"

namespace {

// Snapshot() fills the lists in the order CPE strings, CSE strings, CPE patterns, CSE patterns.
// StampList values are used directly as the index, so both orders must stay in step.
constexpr size_t kListCount = 4;
constexpr size_t kDeviceEntryBytes = 48, kDeviceEntries = 8;

struct Lists {
  // The extra entry stays zeroed; its empty key is the end mark that the loops over a list stop
  // at.
  StampEntry lists[kListCount][kStampEntries + 1]{};
};

void SetText(OptionItem &row, std::u16string_view text) {
  // Clearing the whole field first supplies the terminator and removes the tail of a longer
  // earlier text; the copy stops one character short of the field.
  std::memset(row.szText, 0, sizeof row.szText);
  std::copy_n(text.begin(), std::min(text.size(), std::size(row.szText) - 1), row.szText);
}

void SetEntry(StampEntry &e, const std::string &key, LONG value, BYTE deviceSlot, const std::u16string &text) {
  e.row.head.dwSize = sizeof(OptionItem);
  // Copies at most kOptionKeyChars - 1 characters and relies on the entry being zeroed beforehand
  // for the terminator.
  std::strncpy(e.row.head.szKey, key.c_str(), kOptionKeyChars - 1);
  e.row.head.nValue = value;
  e.row.head.wIconId = kOptionIconId;
  SetText(e.row, text);
  e.deviceSlot = deviceSlot;
}

// The model's texts by key over the rows of one list.
void LoadTexts(const char *section, StampEntry *list) {
  // The text loader takes plain OptionItem rows, while a StampEntry carries extra fields, so the
  // rows are copied into a contiguous array that ends in a zeroed row.
  OptionItem rows[kStampEntries + 1]{};
  size_t n = 0;
  while (n < kStampEntries && list[n].row.head.szKey[0]) rows[n] = list[n].row, ++n;
  LoadOptionRowTexts({{section, rows}});
  // Only the texts go back; keys, values and the device flags of the list stay as SetEntry wrote
  // them.
  for (size_t i = 0; i < n; ++i) std::memcpy(list[i].row.szText, rows[i].szText, sizeof rows[i].szText);
}

const Lists &Snapshot() {
  static Lists s;
  static std::once_flag once;
  // The table is filled once, even with several threads calling, and is only read afterwards.
  // Sheets change their own copies.
  std::call_once(once, [] {
    const char16_t *presets[] = {u"Invalid Copy", u"COPY", u"Invalid", u"Internal Use",
                                 u"Confidential", u"DRAFT", u"Top Secret", u"Illegal Copy"};
    for (int prefix = 0; prefix < 2; ++prefix) {
      StampEntry *list = s.lists[prefix];
      size_t i = 0;
      for (const StampOption &o : kCopyProtectStrings) {
        std::string key = o.key;
        // Both string lists come from the same options; the second differs only in the first three
        // characters of each key, which become CSE.
        if (prefix) key.replace(0, 3, "CSE");
        std::u16string text;
        // A device row gets its number as one digit, so value 3 reads "Device String 3"; this form
        // works for values 0 to 9 only. A preset's value is a 1-based index into presets, so a new
        // preset needs a text there too.
        if (o.deviceSlot) text = u"Device String " + std::u16string(1, char16_t(u'0' + o.value));
        else text = presets[o.value - 1];
        SetEntry(list[i++], key, o.value, o.deviceSlot, text);
      }
      LoadTexts(prefix ? "CSE_String" : "CPE_String", list);
      const auto &patterns = prefix ? kCsePatterns : kCpePatterns;
      // Pattern rows are all entered with deviceSlot 1, which is why ShowPatternChoice and
      // ReadPatternChoice look for 1 even though no device name is involved.
      StampEntry *pattern = s.lists[2 + prefix];
      i = 0;
      for (const BuiltinOption &o : patterns)
        SetEntry(pattern[i++], o.key, o.value, 1, u"Pattern " + std::u16string(1, char16_t(u'0' + o.value)));
      LoadTexts(prefix ? "CSE_CP_Pattern" : "CPE_CP_Pattern", pattern);
    }
  });
  return s;
}

// A map keeps its elements in place when others are added or erased, so row pointers held by one
// sheet's combos survive changes to other sheets.
std::map<const SheetContext *, Lists> g_sheets;  // the sheet's UI thread only

const StampEntry *EntryOfItem(HWND combo, LRESULT index) {
  if (!combo || index < 0) return nullptr;
  const LRESULT data = SendMessageW(combo, CB_GETITEMDATA, WPARAM(index), 0);
  // Both an error answer and an item without data become null, so callers need a single test.
  return data == CB_ERR || data == 0 ? nullptr : reinterpret_cast<const StampEntry *>(data);
}

void SelectEntry(HWND dialog, int comboId, BYTE deviceSlot, LONG value) {
  HWND combo = GetDlgItem(dialog, comboId);
  if (!combo) return;
  const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  // Without a matching row, -1 is sent and the combo shows no selection. Device slot and value
  // must both match, because a preset and a device row can share a number.
  LRESULT pick = -1;
  for (LRESULT i = 0; i < n && pick < 0; ++i)
    if (const StampEntry *e = EntryOfItem(combo, i); e && e->deviceSlot == deviceSlot && e->row.head.nValue == value)
      pick = i;
  SendMessageW(combo, CB_SETCURSEL, WPARAM(pick), 0);
}

const StampEntry *SelectedEntry(HWND dialog, int comboId) {
  HWND combo = GetDlgItem(dialog, comboId);
  return combo ? EntryOfItem(combo, SendMessageW(combo, CB_GETCURSEL, 0, 0)) : nullptr;
}

}  // namespace

const StampEntry *StampListSnapshot(StampList list) { return Snapshot().lists[size_t(list)]; }

StampEntry *SheetStampList(const SheetContext *ctx, StampList list) {
  auto it = g_sheets.find(ctx);
  // The first request for a sheet copies the snapshot; later ones return the same rows, including
  // device names merged in the meantime.
  if (it == g_sheets.end()) it = g_sheets.emplace(ctx, Snapshot()).first;
  return it->second.lists[size_t(list)];
}

// Pointers from SheetStampList dangle after this, so combos filled from them must no longer be
// used.
void ForgetSheetStampLists(const SheetContext *ctx) { g_sheets.erase(ctx); }

BOOL RefreshDeviceStampNames(HWND dialog, const SheetContext *ctx) {
  // The buffer starts zeroed: if the refresh writes nothing into it, the merge below reads a count
  // of 0 and simply restores the default names.
  std::vector<BYTE> device(qv::linkapi::kCopyProtectListSize, 0);
  SheetUiState *ui = GetSheetUiState(ctx);
  qv::devlink::LinkApiCache *cache = nullptr;
  if (ui) std::memcpy(&cache, &ui->linkApiCache, sizeof cache);
  const BOOL answered = qv::devlink::RefreshDeviceCopyProtectList(dialog, GetSheetPrinter(ctx), cache,
                                                                  GetSheetDeviceOptions(ctx), GetWorkOEMDev(ctx), ui,
                                                                  device.data());
  // Runs whether or not the device answered, so both string lists always reflect this refresh and
  // not an earlier one.
  for (StampList list : {StampList::kCpeString, StampList::kCseString})
    MergeDeviceStampNames(device, SheetStampList(ctx, list), StampListSnapshot(list));
  return answered;
}

bool SheetAcquiresAutomatically(const SheetContext *ctx) {
  const DeviceOptionBlock *options = ctx ? GetSheetDeviceOptions(ctx) : nullptr;
  if (!options) return false;
  SHORT on = 0;
  std::memcpy(&on, reinterpret_cast<const BYTE *>(options) + offsetof(DeviceOptionBlock, AutoAcquisition), sizeof on);
  return on != 0;
}

void MergeDeviceStampNames(std::span<const BYTE> device, StampEntry *list, const StampEntry *snapshot) {
  if (!list || !snapshot) return;
  size_t entries = 0;
  // Start again from the snapshot, so that a name the device no longer reports does not linger
  // from an earlier merge.
  for (; entries < kStampEntries && list[entries].row.head.szKey[0]; ++entries) {
    std::memcpy(list[entries].row.szText, snapshot[entries].row.szText, sizeof list[entries].row.szText);
    list[entries].deviceNamed = snapshot[entries].deviceNamed;
  }
  if (device.size() < 2) return;
  int16_t count = 0;
  std::memcpy(&count, device.data(), sizeof count);
  // A negative count becomes 0 and a large one is cut to 8 records.
  const size_t n = std::min<size_t>(count < 0 ? 0 : size_t(count), kDeviceEntries);
  for (size_t i = 0; i < n; ++i) {
    // Within each 48-byte record the slot is at offset 4, a flag at 8 and the name from 9. Record
    // 2, for example, starts at 96, with its slot at 100 and its name at 105.
    const size_t at = i * kDeviceEntryBytes;
    if (at + 9 > device.size()) break;
    int32_t slot = 0;
    std::memcpy(&slot, device.data() + at + 4, sizeof slot);
    if (!device[at + 8] || slot < 1) continue;
    const size_t end = std::min(at + kDeviceEntryBytes, device.size());
    const char *name = reinterpret_cast<const char *>(device.data() + at + 9);
    // The name ends at its first zero byte or at the end of the record or buffer, so it has at
    // most 39 bytes and needs no terminator.
    const size_t bytes = size_t(std::find(device.data() + at + 9, device.data() + end, BYTE(0)) - (device.data() + at + 9));
    WCHAR wide[kDeviceEntryBytes] = {};
    const int got = bytes ? MultiByteToWideChar(CP_UTF8, 0, name, int(bytes), wide, int(std::size(wide)) - 1) : 0;
    // An empty name or a failed conversion gives an empty text; the row still counts as
    // device-named below, and FillStampCombo then leaves it out.
    const std::u16string_view text(wide, size_t(std::clamp(got, 0, int(kStampNameChars))));
    int32_t seen = 0;
    for (size_t e = 0; e < entries; ++e) {
      // The slot is a 1-based position among the device rows alone: presets are skipped without
      // being counted, so slot 2 names the second row with deviceSlot 1. A slot beyond the last
      // device row changes nothing.
      if (list[e].deviceSlot != 1 || ++seen != slot) continue;
      list[e].deviceNamed = 1;
      SetText(list[e].row, text);
      break;
    }
  }
}

void FillStampCombo(HWND dialog, int comboId, const StampEntry *list) {
  HWND combo = GetDlgItem(dialog, comboId);
  if (!combo || !list) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const StampEntry *e = list; e->row.head.szKey[0]; ++e) {
    std::u16string shown(e->row.szText, std::char_traits<char16_t>::length(e->row.szText));
    if (e->deviceSlot == 1 && e->deviceNamed) {
      if (shown.empty()) continue;
      // The star marks a name that came from the device. It is added to the shown copy only, never
      // to the row's text.
      shown.insert(0, u"*");
    }
    shown.resize(std::min<size_t>(shown.size(), 47));
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    // The item data must be the entry itself, since the combo position can differ from the list
    // position once rows are skipped.
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, WPARAM(at), reinterpret_cast<LPARAM>(e));
  }
}

void ShowStampChoice(HWND dialog, int comboId, const OEMDEV &block) {
  if (block.nStampType == 1) SelectEntry(dialog, comboId, 1, block.nRecordStamp);
  else SelectEntry(dialog, comboId, 0, block.nFixedStamp);
}

bool ReadStampChoice(HWND dialog, int comboId, OEMDEV &block) {
  const StampEntry *e = SelectedEntry(dialog, comboId);
  if (!e) return false;
  if (e->deviceSlot == 1) {
    // Only the number belonging to the chosen type is written; the other keeps its last value.
    // With no selection the block is left untouched.
    block.nRecordStamp = BYTE(e->row.head.nValue);
    block.nStampType = 1;
  } else {
    block.nFixedStamp = BYTE(e->row.head.nValue);
    block.nStampType = 0;
  }
  return true;
}

void ShowPatternChoice(HWND dialog, int comboId, const OEMDEV &block) {
  SelectEntry(dialog, comboId, 1, block.nBackPattern);
}

bool ReadPatternChoice(HWND dialog, int comboId, OEMDEV &block) {
  const StampEntry *e = SelectedEntry(dialog, comboId);
  if (!e || e->deviceSlot != 1) return false;
  block.nBackPattern = BYTE(e->row.head.nValue);
  return true;
}

namespace {
bool Refused(int r) { return r == kConstraintDeclined || r == kConstraintWarned; }
}  // namespace

void ChangeStampChoice(HWND dialog, int comboId, OEMDEV &block) {
  // Saved before the read overwrites them, and all three together, because a change of type and a
  // change of number must be undone as one. Without a selection the constraints are not run.
  const BYTE type = block.nStampType, fixed = block.nFixedStamp, record = block.nRecordStamp;
  if (ReadStampChoice(dialog, comboId, block) && Refused(RunDialogConstraints(dialog, comboId))) {
    block.nStampType = type;
    block.nFixedStamp = fixed;
    block.nRecordStamp = record;
    ShowStampChoice(dialog, comboId, block);
  }
}

void ChangePatternChoice(HWND dialog, int comboId, OEMDEV &block) {
  const BYTE kept = block.nBackPattern;
  if (ReadPatternChoice(dialog, comboId, block) && Refused(RunDialogConstraints(dialog, comboId))) {
    block.nBackPattern = kept;
    ShowPatternChoice(dialog, comboId, block);
  }
}

const OptionItem *CopyGuardKindRows() {
  // Static because combo items point at these rows for as long as the process shows them.
  static OptionItem rows[kCopyGuardKinds.size() + 1];
  static std::once_flag once;
  std::call_once(once, [] {
    const OptionRowSpec specs[] = {{kCopyGuardKinds[0].key, kCopyGuardKinds[0].value, u"Copy Guard"},
                                   {kCopyGuardKinds[1].key, kCopyGuardKinds[1].value, u"Password Copy"},
                                   {kCopyGuardKinds[2].key, kCopyGuardKinds[2].value, u"Copy Protect"},
                                   {kCopyGuardKinds[3].key, kCopyGuardKinds[3].value, u"Repeatable Stamp"}};
    BuildOptionRows(rows, specs, std::size(specs));
    OrderOptionRowsBySection("CopyProtect_op", rows, std::size(specs));
  });
  return rows;
}

void FillCopyGuardCombo(HWND dialog, int comboId) { FillOptionCombo(dialog, comboId, CopyGuardKindRows()); }

void ShowCopyGuardKind(HWND dialog, int comboId, const OEMDEV &block) {
  SelectOptionValue(dialog, comboId, block.nCSE_CopyProtectOp);
}

bool ReadCopyGuardKind(HWND dialog, int comboId, OEMDEV &block) {
  // A dialog without this combo counts as success and leaves the block alone; false means the
  // combo is there but nothing is selected.
  if (!GetDlgItem(dialog, comboId)) return true;
  const OptionItem *row = SelectedOptionRow(dialog, comboId);
  if (!row) return false;
  block.nCSE_CopyProtectOp = static_cast<decltype(block.nCSE_CopyProtectOp)>(row->head.nValue);
  return true;
}

// ---- Pictures ----

namespace {

constexpr int kCompositeSample = 2146, kGuardKindCombo = 3175, kGuardStringCombo = 3181;
constexpr int kColourLists[] = {2157, 2105, 3200, 2092, 3212};
constexpr int kAngleLists[] = {2144, 3195}, kPileUpLists[] = {2153, 2161, 3204}, kEffectLists[] = {2151, 3210};
// Lists that show the warning icon, in place of any picture, for an entry the rules hold back.
constexpr int kWarnedLists[] = {2105, kGuardStringCombo};

bool In(std::span<const int> ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

UINT ColourBitmap(LONG value) {
  switch (value) {
    case 1: return 1068;
    case 2: return 1072;
    case 3: return 1070;
    case 4: return 1067;
    case 5: return 1073;
    case 6: return 1071;
    case 7: return 1069;
  }
  // 0 means no swatch; ColourSwatchPicture turns it into an empty picture and the item is drawn as
  // text.
  return 0;
}

}  // namespace

CopyProtectPicture ColourSwatchPicture(LONG colour) {
  const UINT image = ColourBitmap(colour);
  return image ? CopyProtectPicture{image, 1063, 0, 16} : CopyProtectPicture{};
}

CopyProtectPicture CopyProtectItemPicture(int comboId, LONG value, bool constrained) {
  if (In(kColourLists, comboId)) return ColourSwatchPicture(value);
  if (In(kAngleLists, comboId)) return {11100, 11101, value == 0 ? 2 : value == 1 ? 1 : 0, 32};
  if (In(kPileUpLists, comboId)) return {11104, 11105, value == 1 ? 1 : 0, 32};
  if (In(kEffectLists, comboId)) return {11106, 11107, value == 1 ? 1 : 0, 32};
  if (comboId == kGuardKindCombo) {
    // Held-back kinds use the second group of four cells: value 3 gives cell 2, or 6 when
    // constrained. A value outside 1 to 4 falls back to cell 0.
    const int cell = value >= 1 && value <= 4 ? int(value) - 1 + (constrained ? 4 : 0) : 0;
    return {11142, 11143, cell, 32};
  }
  return {};
}

int CopyProtectItemHeight(int comboId) {
  // These two are also in kColourLists, so they must be tested before the general 16-pixel case.
  if (comboId == 2092 || comboId == 3212) return 20;
  if (In(kColourLists, comboId) || comboId == kGuardStringCombo) return 16;
  if (In(kAngleLists, comboId) || In(kPileUpLists, comboId) || In(kEffectLists, comboId) ||
      comboId == kGuardKindCombo)
    return 32;
  // 0 also tells SetCopyProtectItemHeights and DrawCopyProtectItem that the control is not one of
  // theirs.
  return 0;
}

void SetCopyProtectItemHeights(HWND dialog) {
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (const int h = CopyProtectItemHeight(GetDlgCtrlID(c)))
      SendMessageW(c, CB_SETITEMHEIGHT, 0, h);
}

void DrawCompositeSample(const DRAWITEMSTRUCT *item, const OEMDEV &block) {
  FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
  const bool protect = block.bCompositeMethod == 1;
  constexpr int kWidth = 39;
  DRAWITEMSTRUCT at = *item;
  // Centres a 39-pixel picture: in a field 100 wide the left edge moves by 30.
  at.rcItem.left += (item->rcItem.right - item->rcItem.left - kWidth) / 2;
  DrawMaskedPicture(&at, protect ? 11110 : 11108, protect ? 11111 : 11109);
}

BOOL DrawCopyGuardKindItem(HWND dialog, const DRAWITEMSTRUCT *item) {
  if (!item || item->CtlID != UINT(kGuardKindCombo)) return FALSE;
  return DrawCopyProtectItem(dialog, item);
}

// Background, then the picture and the combo's own text for the item (a device name keeps its "*"), or the
// warning icon and text for a held-back entry of the lists that warn; the selection field shows a picture
// only when its cell fits the field. Focus rectangle last.
BOOL DrawCopyProtectItem(HWND dialog, const DRAWITEMSTRUCT *item) {
  if (!item) return FALSE;
  const int id = int(item->CtlID);
  if (id == kCompositeSample) {
    if (const OEMDEV *b = DialogBlock(dialog)) DrawCompositeSample(item, *b);
    return TRUE;
  }
  if (item->CtlType != ODT_COMBOBOX || !CopyProtectItemHeight(id)) return FALSE;
  // An item number of -1 means the combo has nothing to show, so no row or text may be fetched; a
  // pure focus change needs no repaint of the content.
  if (item->itemAction == ODA_FOCUS || item->itemID == UINT(-1)) {
    if (item->itemID == UINT(-1)) FillItemBackground(item);
    DrawItemFocusRect(item);
    return TRUE;
  }
  if (!(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return TRUE;
  FillItemBackground(item);
  // The stamp lists store StampEntry pointers here, so this cast relies on row being the first
  // member of StampEntry.
  const auto *row = reinterpret_cast<const OptionItem *>(item->itemData);
  WCHAR text[kStampNameChars + 48] = {};
  SendMessageW(item->hwndItem, CB_GETLBTEXT, item->itemID, reinterpret_cast<LPARAM>(text));
  const bool held = row && row->head.bConflict;
  const CopyProtectPicture p = row ? CopyProtectItemPicture(id, row->head.nValue, held) : CopyProtectPicture{};
  // SetCopyProtectItemHeights sets the height of list items only, not of the selection field; a
  // 32-pixel picture in a 20-pixel field is dropped and the text drawn alone.
  const bool fits = p.size <= item->rcItem.bottom - item->rcItem.top;
  // The warning is tested first because list 2105 also has colour swatches, which would otherwise
  // hide it. The guard kind combo is not in kWarnedLists and shows its held state through the
  // picture cell.
  if (held && In(kWarnedLists, id)) DrawIconText(item, row->head.wIconId, text);
  else if (p.image && fits) DrawBitmapButton(item, p.image, p.mask, p.cell, text, p.size, p.size);
  else DrawIconText(item, 0, text);
  if (item->itemState & ODS_FOCUS) DrawItemFocusRect(item);
  return TRUE;
}
