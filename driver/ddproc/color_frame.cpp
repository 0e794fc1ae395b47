// The colour setting dialogs' frame. Every field of the working block is read and written by offset with
// memcpy: the block is packed and its profile records sit at odd addresses.
#include "color_frame.h"

#include <htmlhelp.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "ddproc_state.h"
#include "dialog_functions.h"
#include "hosted_dialogs.h"
#include "model_text.h"
#include "profile_caption.h"

namespace ddproc {

namespace {

constexpr int kOk = 1, kCancel = 2, kHelp = 9, kDefault = 1032;
constexpr int kDownloadManager = 1393, kManageProfiles = 1528, kManageIcon = 1529;
constexpr int kMatchImage = 1477, kMatchText = 1475, kSimulation = 1524;
constexpr UINT kRefillLists = 1124;  // the host's message after the profile manager's OK

// The pointer is put there by BindSettingsLibrary during WM_INITDIALOG. Messages that arrive
// earlier get null.
const SheetContext *DialogContext(HWND dialog) {
  return reinterpret_cast<const SheetContext *>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// One byte reads as unsigned and two bytes as signed: 0xFF gives 255, but 0xFFFF gives -1. A width
// other than 1 or 2 is taken as four bytes.
LONG ReadField(const OEMDEV *block, WORD offset, WORD width) {
  const auto *p = reinterpret_cast<const BYTE *>(block) + offset;
  if (width == 1) return *p;
  if (width == 2) {
    SHORT v;
    std::memcpy(&v, p, 2);
    return v;
  }
  LONG v;
  std::memcpy(&v, p, 4);
  return v;
}

// The value is cut to the field's width, so 0x1FF stored in one byte becomes 0xFF. The widths
// match those of ReadField.
void WriteField(OEMDEV *block, WORD offset, WORD width, LONG value) {
  auto *p = reinterpret_cast<BYTE *>(block) + offset;
  if (width == 1) *p = static_cast<BYTE>(value);
  else if (width == 2) {
    const SHORT v = static_cast<SHORT>(value);
    std::memcpy(p, &v, 2);
  } else {
    std::memcpy(p, &value, 4);
  }
}

void WriteRecord(OEMDEV *block, WORD offset, const OEMDevProfile &record) {
  std::memcpy(reinterpret_cast<BYTE *>(block) + offset, &record, sizeof record);
}

OEMDevProfile ReadRecord(const OEMDEV *block, WORD offset) {
  OEMDevProfile r;
  std::memcpy(&r, reinterpret_cast<const BYTE *>(block) + offset, sizeof r);
  return r;
}

// A record that names only a list entry: zeroed, with the entry's text (40 characters) as the profile name.
OEMDevProfile EntryRecord(const ProfileChoiceEntry *list, LONG value) {
  OEMDevProfile r{};
  if (const ProfileChoiceEntry *e = FindChoice(list, value)) {
    WCHAR text[48];
    std::memcpy(text, e->szText, sizeof text);
    CopyWideField(r.szProfileName, 41, text);
  }
  return r;
}

// Profiles are matched by download name without regard to case. The field may fill all 41
// characters with no terminator, so each name is copied into a string, which ends itself, before
// its length is measured.
bool SameDownloadName(const OEMDevProfile &a, const OEMDevProfile &b) {
  std::u16string x(a.szDownloadName, 41), y(b.szDownloadName, 41);
  x.resize(std::char_traits<char16_t>::length(x.c_str()));
  y.resize(std::char_traits<char16_t>::length(y.c_str()));
  return lstrcmpiW(x.c_str(), y.c_str()) == 0;
}

int ItemCount(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0)); }

// The combo answers with the index it really used, or a negative error. Data is attached only to
// an item that was added.
void InsertItem(HWND combo, int index, const WCHAR *text, LONG data) {
  const LRESULT at = SendMessageW(combo, CB_INSERTSTRING, index, reinterpret_cast<LPARAM>(text));
  if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, at, data);
}

// An entry with an empty key ends the list, and a null list adds nothing. Each item carries the
// entry's value as its data, which is what the store functions later write to the block.
void InsertList(HWND combo, const ProfileChoiceEntry *list) {
  for (; list && list->head.szKey[0]; ++list) {
    WCHAR text[48];
    std::memcpy(text, list->szText, sizeof text);
    InsertItem(combo, ItemCount(combo), text, list->head.nValue);
  }
}

// The item data is the base plus the profile's index: with base 256, profile 2 gets 258. Store and
// draw code subtract the same base to get back to the profile, so the bases must agree everywhere.
void InsertDeviceProfiles(HWND combo, const SheetContext *ctx, DeviceProfileKind kind, LONG base) {
  const int first = ItemCount(combo);
  for (DWORD i = 0; i < DeviceProfileCount(ctx, kind); ++i) {
    WCHAR caption[kProfileCaptionChars];
    if (DeviceProfileCaption(ctx, kind, i, caption)) InsertItem(combo, first + static_cast<int>(i), caption,
                                                                 base + static_cast<LONG>(i));
  }
}

// The selected item's data; FALSE for a combo without a selection (the field then keeps its value).
bool SelectedData(HWND combo, LONG *data, int *index = nullptr) {
  if (!combo) return false;
  // CB_GETCURSEL gives a negative value when nothing is selected. Neither output is written in
  // that case, so callers must test the result before using them.
  const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (sel < 0 || sel >= ItemCount(combo)) return false;
  if (index) *index = static_cast<int>(sel);
  *data = static_cast<LONG>(SendMessageW(combo, CB_GETITEMDATA, sel, 0));
  return true;
}

// Returns the first item with this data. The -1 for no match can go straight to Select, where it
// clears the combo's selection.
int FindData(HWND combo, LONG data) {
  for (int i = 0, n = ItemCount(combo); i < n; ++i)
    if (static_cast<LONG>(SendMessageW(combo, CB_GETITEMDATA, i, 0)) == data) return i;
  return -1;
}

// ---- Lists by control ----

ColorChoiceLists &L() { return ColorLists(); }
// These small functions give the catalogue one signature for all its lists. Some lists depend on
// the sheet's context, others come from the shared lists and ignore it.
const ProfileChoiceEntry *RgbProfList(const SheetContext *) { return L().rgbProf; }
const ProfileChoiceEntry *ImageRgb(const SheetContext *ctx) { return GetImageRGBProfileList(ctx); }
const ProfileChoiceEntry *TextRgb(const SheetContext *ctx) { return GetTextRGBProfileList(ctx); }
const ProfileChoiceEntry *GraphRgb(const SheetContext *ctx) { return GetGraphicsRGBProfileList(ctx); }
// The template argument picks the object's list by the indexes kText, kImage and kGraph. Each
// instance is a plain function whose address can stand in the constant table.
template <size_t O>
const ProfileChoiceEntry *Match(const SheetContext *) { return L().colorMatch[O]; }
template <size_t O>
const ProfileChoiceEntry *Gray(const SheetContext *) { return L().gray[O]; }
template <size_t O>
const ProfileChoiceEntry *Halftone(const SheetContext *) { return L().halftone[O]; }
template <size_t O>
const ProfileChoiceEntry *Destination(const SheetContext *) { return L().destination[O]; }
const ProfileChoiceEntry *DestinationProf(const SheetContext *) { return L().destinationProf; }
const ProfileChoiceEntry *Simulation(const SheetContext *) { return L().simulation; }
const ProfileChoiceEntry *SimuGray(const SheetContext *) { return L().simuGray; }

#define QV_AT(f) static_cast<WORD>(offsetof(OEMDEV, f))
// Adds the group's offset in the block to the field's offset within the group, so one object's
// setting is addressed like a top-level field.
#define QV_OBJ(group, f) static_cast<WORD>(offsetof(OEMDEV, group) + offsetof(OEMDevObjectColor, f))
constexpr size_t kText = 0, kImage = 1, kGraph = 2;
using K = ColorControlKind;
using P = DeviceProfileKind;

// Each row ties a control id to its kind, list, field offset and width, profile record offset and
// fallback flag. A record offset of 0 marks a control without a profile record. The flag lets
// SelectColorControl fall back to the first item when a stored value is not in the list. The kind
// decides how the fill, select and store functions treat the row, so a new control needs a row
// here before a member can name it.
const ColorControl kCatalogue[] = {
    {1634, K::List, RgbProfList, QV_AT(nCommonRGBColor), 2, 0, true, P::RgbSource},
    {1504, K::RgbSource, ImageRgb, QV_AT(nImageRGBColor), 2, QV_AT(ImageRGBSc), true, P::RgbSource},
    {1509, K::RgbSource, TextRgb, QV_AT(nCharRGBColor), 2, QV_AT(CharRGBSc), true, P::RgbSource},
    {1513, K::RgbSource, GraphRgb, QV_AT(nGraphicsRGBColor), 2, QV_AT(GraphRGBSc), true, P::RgbSource},
    {1354, K::List, Match<kImage>, QV_OBJ(ColorImage, nColorChg), 1, 0, false, P::RgbSource},
    {1353, K::List, Match<kText>, QV_OBJ(ColorChar, nColorChg), 1, 0, false, P::RgbSource},
    {1516, K::List, Match<kGraph>, QV_OBJ(ColorGraphics, nColorChg), 1, 0, false, P::RgbSource},
    {1335, K::List, Gray<kImage>, QV_OBJ(ColorImage, nMkBlack), 1, 0, false, P::RgbSource},
    {1334, K::List, Gray<kText>, QV_OBJ(ColorChar, nMkBlack), 1, 0, false, P::RgbSource},
    {1519, K::List, Gray<kGraph>, QV_OBJ(ColorGraphics, nMkBlack), 1, 0, false, P::RgbSource},
    {1332, K::List, Halftone<kImage>, QV_OBJ(ColorImage, nScreen), 1, 0, false, P::RgbSource},
    {1330, K::List, Halftone<kText>, QV_OBJ(ColorChar, nScreen), 1, 0, false, P::RgbSource},
    {1522, K::List, Halftone<kGraph>, QV_OBJ(ColorGraphics, nScreen), 1, 0, false, P::RgbSource},
    {1599, K::Destination, Destination<kImage>, QV_AT(nImageDestColor), 2, QV_AT(ImageDestSc), false, P::Destination},
    {1592, K::Destination, Destination<kText>, QV_AT(nCharDestColor), 2, QV_AT(CharDestSc), false, P::Destination},
    {1584, K::Destination, Destination<kGraph>, QV_AT(nGraphDestColor), 2, QV_AT(GraphDestSc), false,
     P::Destination},
    {1525, K::Destination, DestinationProf, QV_AT(nDestProfileMode), 2, QV_AT(DestProfile), false, P::Destination},
    {kMatchImage, K::GraphicsMatch, nullptr, QV_AT(nColorGraphics), 1, 0, false, P::RgbSource},
    {kSimulation, K::Simulation, Simulation, QV_AT(nSimProfileMode), 2, QV_AT(SimProfile), false, P::Simulation},
    {1526, K::Check, nullptr, QV_AT(bMatchPaperColor), 1, 0, false, P::RgbSource},
    {1627, K::List, SimuGray, QV_AT(nSimCMYKGray), 2, 0, true, P::RgbSource},
    {2509, K::Check, nullptr, QV_AT(bImageEdgeEnhance), 1, 0, false, P::RgbSource},
    {2510, K::Check, nullptr, QV_AT(bCharEdgeEnhance), 1, 0, false, P::RgbSource},
    {2511, K::Check, nullptr, QV_AT(bGraphEdgeEnhance), 1, 0, false, P::RgbSource},
};

// The source object's combos for the graphics radios: colour match, gray, halftone, RGB source.
struct GraphicsSource {
  int match, gray, halftone, rgb;
  WORD matchField, grayField, halftoneField;
};
constexpr GraphicsSource kFromImage{1354, 1335, 1332, 1504, QV_OBJ(ColorImage, nColorChg),
                                    QV_OBJ(ColorImage, nMkBlack), QV_OBJ(ColorImage, nScreen)};
constexpr GraphicsSource kFromText{1353, 1334, 1330, 1509, QV_OBJ(ColorChar, nColorChg), QV_OBJ(ColorChar, nMkBlack),
                                   QV_OBJ(ColorChar, nScreen)};

// Makes the graphics settings follow the image or the text object, whichever radio is checked. The
// follow mode sets how far this goes: Settings copies match, gray and halftone; Source adds the
// RGB choice; beyond that the profile record is written too.
void StoreGraphicsMatch(HWND dialog, const SheetContext *ctx, OEMDEV *work, GraphicsFollow follow) {
  if (!work) return;
  // Only a checked image radio counts as image and stores 1. Otherwise text is the source and 0 is
  // stored.
  const bool image = IsDlgButtonChecked(dialog, kMatchImage) == BST_CHECKED;
  WriteField(work, QV_AT(nColorGraphics), 1, image ? 1 : 0);
  const GraphicsSource &s = image ? kFromImage : kFromText;
  // A combo the template lacks (or one without a choice) lends the source object's stored field instead.
  const auto take = [&](int combo, WORD from, WORD to) {
    LONG v;
    // The combo comes first because its selection is what the user sees.
    if (!SelectedData(GetDlgItem(dialog, combo), &v)) v = ReadField(work, from, 1);
    WriteField(work, to, 1, v);
  };
  take(s.match, s.matchField, QV_OBJ(ColorGraphics, nColorChg));
  take(s.gray, s.grayField, QV_OBJ(ColorGraphics, nMkBlack));
  take(s.halftone, s.halftoneField, QV_OBJ(ColorGraphics, nScreen));
  if (follow == GraphicsFollow::Settings) return;
  LONG v;
  // Without a selected RGB source, the graphics choice and its record both stay as they were.
  if (!SelectedData(GetDlgItem(dialog, s.rgb), &v)) return;
  const ProfileChoiceEntry *list = GetGraphicsRGBProfileList(ctx);
  // An empty graphics list leaves the graphics choice as it was.
  if (!list || !list->head.szKey[0]) return;
  WriteField(work, QV_AT(nGraphicsRGBColor), 2, v);
  if (follow == GraphicsFollow::Source) return;
  OEMDevProfile r{};
  // Values from 256 up are device profiles: 258 means profile 2. Smaller ones are looked up in the
  // graphics list, although the value came from the image or text combo. If either lookup finds
  // nothing, the record is written as zeros.
  if (static_cast<SHORT>(v) >= 256) DeviceProfileAt(ctx, P::RgbSource, static_cast<SHORT>(v) - 256, &r);
  else r = EntryRecord(list, static_cast<SHORT>(v));
  WriteRecord(work, QV_AT(GraphRGBSc), r);
}

// An index of -1 clears the selection.
void Select(HWND combo, int index) { SendMessageW(combo, CB_SETCURSEL, index, 0); }

}  // namespace

// ---- Device profiles ----

DWORD DeviceProfileCount(const SheetContext *ctx, DeviceProfileKind kind) {
  // The sheet state is asked for only when the context exists and carries an lParam; otherwise
  // there are no device profiles.
  const SheetUiState *ui = ctx && ctx->lParam ? GetSheetUiState(ctx) : nullptr;
  if (!ui) return 0;
  DWORD n = 0;
  const void *items = nullptr;
  switch (kind) {
    case P::RgbSource: n = ui->nRgbSourceProfiles, items = ui->rgbSourceProfiles; break;
    case P::Simulation: n = ui->nSimulationProfiles, items = ui->simulationProfiles; break;
    case P::Destination: n = ui->nDestinationProfiles, items = ui->destinationProfiles; break;
  }
  // A missing array counts as empty whatever its counter says, and a larger counter is capped at
  // kMaxDeviceProfiles. The fill, select and draw loops all take their bound from here.
  return items ? std::min(n, kMaxDeviceProfiles) : 0;
}

bool DeviceProfileAt(const SheetContext *ctx, DeviceProfileKind kind, DWORD index, OEMDevProfile *out) {
  // This check also proves that the sheet state and the array exist, since the count is 0 without
  // them; the lines below rely on it. On failure the output is left untouched, which callers use
  // by zeroing it first.
  if (index >= DeviceProfileCount(ctx, kind) || !out) return false;
  const SheetUiState *ui = GetSheetUiState(ctx);
  const void *items = kind == P::RgbSource    ? ui->rgbSourceProfiles
                      : kind == P::Simulation ? ui->simulationProfiles
                                              : ui->destinationProfiles;
  std::memcpy(out, static_cast<const BYTE *>(items) + index * sizeof(OEMDevProfile), sizeof *out);
  return true;
}

// The output buffer must hold kProfileCaptionChars characters. Without model information the
// caption is formatted with a null location.
bool DeviceProfileCaption(const SheetContext *ctx, DeviceProfileKind kind, DWORD index, WCHAR *out) {
  OEMDevProfile r;
  if (!DeviceProfileAt(ctx, kind, index, &r)) return false;
  const ModelInfo *info = DeviceData().model.info;
  return FormatProfileCaption(&r, info ? info->pProfLocation : nullptr, out);
}

// ---- Binding ----

ColorDialogBinding &ColorBinding() {
  static ColorDialogBinding binding;
  return binding;
}

HMODULE AcquireSettingsLibrary() {
  ColorDialogBinding &b = ColorBinding();
  // Only the first user loads the library. The count rises even when loading fails, so every
  // acquire needs its release, and no new attempt is made until the count is back at 0.
  if (b.users++ == 0) b.library = LoadLibraryW(GetSettingsLibraryPath(nullptr).c_str());
  return b.library;
}

void BindColorDialogServices(HWND dialog, const SheetContext *ctx, WORD hintId) {
  BindSettingsLibrary(dialog, ctx, hintId, DeviceData().model.colorSetting);
}

void BindSettingsLibrary(HWND dialog, const SheetContext *ctx, WORD hintId, const DisplayStringRow *labels) {
  // The context is stored before the library is tried, so DialogContext works even when the
  // library can't be loaded.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
  ColorDialogBinding &b = ColorBinding();
  b.hintId = hintId;
  if (!AcquireSettingsLibrary()) return;
  // Every entry point is optional: one that isn't exported comes back null and its step is
  // skipped.
  const auto entry = [&](const char *name) { return reinterpret_cast<void *>(GetProcAddress(b.library, name)); };
  using ReplaceFn = int(WINAPI *)(HWND, const DisplayStringRow *);
  if (auto f = reinterpret_cast<ReplaceFn>(entry("ReplaceDlgDispStringCmnItem")))
    f(dialog, DeviceData().model.property0);
  if (auto f = reinterpret_cast<ReplaceFn>(entry("ReplaceDlgDispString"))) f(dialog, labels);
  // The tooltip window has to exist before the first DoConstraints call below, which receives its
  // handle.
  if (auto f = reinterpret_cast<HWND(WINAPI *)(HWND)>(entry("CreateToolWnd"))) b.tooltip = f(dialog);
  if (auto f = reinterpret_cast<void(WINAPI *)(HWND)>(entry("StoreStopIconRectExp"))) f(dialog);
  b.drawIcon = reinterpret_cast<ReqDrawStopInfoIconExpFn>(entry("ReqDrawStopInfoIconExp"));
  b.doConstraints = reinterpret_cast<DoConstraintsFn>(entry("DoConstraints"));
  // This first pass names control 0, whereas CommitColorControlChange passes the id of the control
  // that changed.
  if (b.doConstraints) b.doConstraints(0, dialog, reinterpret_cast<LPARAM>(b.tooltip), 0, -1);
  b.dispHint = reinterpret_cast<DispHintControlFn>(entry("DispHintControl"));
  if (b.dispHint) b.dispHint(dialog, ctx, hintId);
}

void ReleaseColorDialogServices() { ReleaseSettingsLibrary(); }

void ReleaseSettingsLibrary() {
  ColorDialogBinding &b = ColorBinding();
  // Only the last user gets past this line. A surplus release is ignored and can't push the count
  // below zero.
  if (b.users <= 0 || --b.users > 0) return;
  if (b.library) FreeLibrary(b.library);
  // The reset clears the entry points along with the handle. They pointed into the library just
  // freed, and later code decides by testing them for null.
  b = ColorDialogBinding{};
}

// ---- Catalogue ----

const ColorControl *FindColorControl(int id) {
  // The two match radios share one field and one catalogue row, so the text radio is looked up as
  // the image radio.
  if (id == kMatchText) id = kMatchImage;
  for (const ColorControl &c : kCatalogue)
    if (c.id == id) return &c;
  return nullptr;
}

// Rebuilds the items only. The reset drops the old selection, so SelectColorControl has to follow.
// A control the template lacks is skipped, which lets several dialogs share one catalogue.
void FillColorControl(HWND dialog, const SheetContext *ctx, const ColorControl &c) {
  HWND combo = GetDlgItem(dialog, c.id);
  if (!combo || c.kind == K::Check || c.kind == K::GraphicsMatch) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  switch (c.kind) {
    case K::List: InsertList(combo, c.list(ctx)); break;
    case K::RgbSource:
      InsertList(combo, c.list(ctx));
      AppendDeviceRGBProfiles(dialog, c.id);
      break;
    case K::Destination: {
      // The model's one entry, then the device's profiles.
      const ProfileChoiceEntry *list = c.list(ctx);
      // Only the first list entry is used, at index 0, so that the device profiles start at index
      // 1. Select and store convert between item and profile by that offset of one.
      if (list && list->head.szKey[0]) {
        WCHAR text[48];
        std::memcpy(text, list->szText, sizeof text);
        InsertItem(combo, 0, text, list->head.nValue);
      }
      InsertDeviceProfiles(combo, ctx, P::Destination, 128);
      break;
    }
    case K::Simulation:
      InsertList(combo, c.list(ctx));
      // Simulation items follow all list entries and carry 128 plus the profile index.
      InsertDeviceProfiles(combo, ctx, P::Simulation, 128);
      break;
    default: break;
  }
}

// Shows the block's value in the control. It can also write: when a destination, a simulation or a
// row with the fallback flag has no matching item, the first item is selected and stored, so block
// and display agree.
void SelectColorControl(HWND dialog, const SheetContext *ctx, const ColorControl &c, const ColorMember *member) {
  OEMDEV *work = GetWorkOEMDev(ctx);
  if (!work) return;
  const LONG value = ReadField(work, c.field, c.width);
  if (c.kind == K::Check) {
    CheckDlgButton(dialog, c.id, value ? BST_CHECKED : BST_UNCHECKED);
    return;
  }
  if (c.kind == K::GraphicsMatch) {
    CheckDlgButton(dialog, kMatchImage, value == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kMatchText, value == 1 ? BST_UNCHECKED : BST_CHECKED);
    return;
  }
  HWND combo = GetDlgItem(dialog, c.id);
  if (!combo) return;
  int index = -1;
  bool store = false;
  if (c.kind == K::Destination) {
    // Zero means the model's own entry, which is item 0.
    if (value == 0) {
      index = 0;
    } else {
      // A nonzero mode says only that a device profile was chosen. Which one is found by the
      // record's download name, so the choice survives a change in the order of the device's list.
      const OEMDevProfile stored = ReadRecord(work, c.record);
      for (DWORD i = 0; index < 0 && i < DeviceProfileCount(ctx, P::Destination); ++i) {
        OEMDevProfile r;
        if (DeviceProfileAt(ctx, P::Destination, i, &r) && SameDownloadName(r, stored)) index = 1 + static_cast<int>(i);
      }
      // The stored profile is gone from the device or has no item, so the choice falls back to the
      // model's entry.
      if (index < 0 || index >= ItemCount(combo)) index = 0, store = true;
    }
  } else if (c.kind == K::Simulation) {
    // The value is tried as item data first. Only when no item carries it does the search go by
    // download name.
    index = FindData(combo, value);
    if (index < 0) {
      const OEMDevProfile stored = ReadRecord(work, c.record);
      // Device profiles come after the list entries, so the entry count turns a profile index into
      // an item index: with 3 entries, profile 2 is item 5.
      int entries = 0;
      for (const ProfileChoiceEntry *e = c.list(ctx); e && e->head.szKey[0]; ++e) ++entries;
      for (DWORD i = 0; index < 0 && i < DeviceProfileCount(ctx, P::Simulation); ++i) {
        OEMDevProfile r;
        if (DeviceProfileAt(ctx, P::Simulation, i, &r) && SameDownloadName(r, stored))
          index = entries + static_cast<int>(i);
      }
      if (index < 0 || index >= ItemCount(combo)) index = 0, store = true;
    }
  } else {
    index = FindData(combo, value);
    // Without the fallback flag, an unknown value leaves the combo with no selection and the block
    // unchanged.
    if (index < 0 && c.fallback) index = 0, store = true;
  }
  Select(combo, index);
  // The item must be selected first, because the store reads its value back from the combo. With
  // no items there is nothing to store.
  if (store && ItemCount(combo) > 0) StoreColorControl(dialog, ctx, c, member);
}

// Takes the control's present state into the working block. Combos with a profile record write two
// places, the field and the record, which SelectColorControl later reads together.
void StoreColorControl(HWND dialog, const SheetContext *ctx, const ColorControl &c, const ColorMember *member) {
  OEMDEV *work = GetWorkOEMDev(ctx);
  if (!work) return;
  if (c.kind == K::Check) {
    WriteField(work, c.field, c.width, IsDlgButtonChecked(dialog, c.id) == BST_CHECKED ? 1 : 0);
    return;
  }
  if (c.kind == K::GraphicsMatch) {
    // Without a member, only the match, gray and halftone settings follow.
    StoreGraphicsMatch(dialog, ctx, work, member ? member->graphics : GraphicsFollow::Settings);
    return;
  }
  if (c.kind == K::Simulation) {
    StoreSimulationProf(dialog);
    return;
  }
  LONG data;
  int index = -1;
  const bool chosen = SelectedData(GetDlgItem(dialog, c.id), &data, &index);
  if (c.kind == K::Destination) {
    OEMDevProfile r{};
    // Item 3 is device profile 2, because item 0 is the model's entry. Item 0, no selection and a
    // failed lookup all count as no device profile.
    const bool device = chosen && index >= 1 && DeviceProfileAt(ctx, P::Destination, index - 1, &r);
    // Every device profile stores the same 128; the record beside it tells which one. Without a
    // device profile, both mode and record are zeroed, so no old profile name stays behind.
    WriteField(work, c.field, c.width, device ? 128 : 0);
    WriteRecord(work, c.record, device ? r : OEMDevProfile{});
    return;
  }
  if (!chosen) return;  // no choice (or no items): the field keeps its value
  WriteField(work, c.field, c.width, data);
  // Plain lists have no record, and a member may ask for the index alone; the record then keeps
  // its content.
  if (c.kind != K::RgbSource || (member && member->rgbIndexOnly)) return;
  const SHORT v = static_cast<SHORT>(data);
  OEMDevProfile r{};
  // The same split as for graphics: 256 and up index the device's profiles, and lower values name
  // a list entry. A lookup that fails stores a zeroed record.
  if (v >= 256) DeviceProfileAt(ctx, P::RgbSource, v - 256, &r);
  else r = EntryRecord(c.list(ctx), v);
  WriteRecord(work, c.record, r);
}

// ---- Shared services ----

void AppendDeviceRGBProfiles(HWND dialog, int comboId) {
  // The context is taken from the window, so the dialog must be bound before its combos are
  // filled; OnInitDialog keeps that order.
  const SheetContext *ctx = DialogContext(dialog);
  // On this kind of host the combo keeps its list entries alone.
  if (ctx && OnUiDriverHost(ctx)) return;
  if (HWND combo = GetDlgItem(dialog, comboId)) InsertDeviceProfiles(combo, ctx, P::RgbSource, 256);
}

void StoreSimulationProf(HWND dialog) {
  const SheetContext *ctx = DialogContext(dialog);
  OEMDEV *work = GetWorkOEMDev(ctx);
  LONG data;
  if (!work || !SelectedData(GetDlgItem(dialog, kSimulation), &data)) return;
  // The unsigned value is split at 128: 130 means device profile 2, while 5 is looked up in the
  // simulation list.
  const WORD v = static_cast<WORD>(data);
  WriteField(work, QV_AT(nSimProfileMode), 2, v);
  OEMDevProfile r{};
  if (v >= 128) DeviceProfileAt(ctx, P::Simulation, v - 128, &r);
  else r = EntryRecord(ColorLists().simulation, v);
  WriteRecord(work, QV_AT(SimProfile), r);
}

namespace {

// The drawers' common frame: the list entry of the item's data, else the device profile's caption.
void DrawProfileItem(HWND dialog, const DRAWITEMSTRUCT *item, const ProfileChoiceEntry *list, DeviceProfileKind kind,
                     LONG base) {
  if (!item) return;
  // Windows sends item -1 for an empty combo; there is no text to draw then, only the focus.
  if (item->itemID == static_cast<UINT>(-1)) {
    DrawItemFocusRect(item);
    return;
  }
  // A pure focus change skips the repaint and goes on to the focus rectangle below.
  if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    FillItemBackground(item);
    const LONG data = static_cast<LONG>(item->itemData);
    WCHAR caption[kProfileCaptionChars];
    // A list entry wins over a device profile with the same data. Its icon is passed on only when
    // the entry is marked as in conflict.
    if (const ProfileChoiceEntry *e = FindChoice(list, data)) {
      WCHAR text[48];
      std::memcpy(text, e->szText, sizeof text);
      DrawIconText(item, e->head.bConflict ? e->head.wIconId : 0, text);
    } else if (data >= base && DeviceProfileCaption(DialogContext(dialog), kind, data - base, caption)) {
      DrawIconText(item, 0, caption);
    }
  }
  // The background fill covers an earlier focus rectangle, so it is drawn again after a repaint
  // while the combo holds the focus.
  if ((item->itemAction & ODA_FOCUS) || ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem))
    DrawItemFocusRect(item);
}

}  // namespace

void DrawRGBProfileItem(HWND dialog, const DRAWITEMSTRUCT *item, const ProfileChoiceEntry *list) {
  DrawProfileItem(dialog, item, list, P::RgbSource, 256);
}
// The list passed in is ignored; simulation items are always looked up in the shared simulation
// list.
void DrawSimulationProfileItem(HWND dialog, const DRAWITEMSTRUCT *item, const ProfileChoiceEntry *) {
  DrawProfileItem(dialog, item, ColorLists().simulation, P::Simulation, 128);
}
// The base of 128 matches the data FillColorControl gives to destination profiles.
void DrawDestinationProfileItem(HWND dialog, const DRAWITEMSTRUCT *item, const ProfileChoiceEntry *list) {
  DrawProfileItem(dialog, item, list, P::Destination, 128);
}
void DrawListComboItem(HWND dialog, const DRAWITEMSTRUCT *item, const ProfileChoiceEntry *list) {
  // No device profile is ever above this base.
  DrawProfileItem(dialog, item, list, P::RgbSource, 0x7FFFFFFF);
}

// ---- The member procedure ----

namespace {

bool Lists(std::span<const int> ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Filling comes first because it clears each combo's selection, and selecting looks the value up
// among the items. The two id lists are separate, so a member can select controls that have no
// items to fill.
void FillAndSelect(const ColorMember &m, HWND dialog, const SheetContext *ctx) {
  for (int id : m.fill)
    if (const ColorControl *c = FindColorControl(id)) FillColorControl(dialog, ctx, *c);
  for (int id : m.select)
    if (const ColorControl *c = FindColorControl(id)) SelectColorControl(dialog, ctx, *c, &m);
}

// Runs the constraint engine over the whole dialog and then refreshes the hint. Without the
// library it does nothing.
void ConstrainAll(HWND dialog, const SheetContext *ctx) {
  const ColorDialogBinding &b = ColorBinding();
  if (!b.library) return;
  if (b.doConstraints) b.doConstraints(0, dialog, reinterpret_cast<LPARAM>(b.tooltip), 0, -1);
  if (b.dispHint) b.dispHint(dialog, ctx, b.hintId);
}

// Binding comes first, since it stores the context that filling the RGB combos reads back from the
// window.
LRESULT OnInitDialog(const ColorMember &m, HWND dialog, const SheetContext *ctx) {
  BindColorDialogServices(dialog, ctx, m.hintId);
  OEMDEV *work = GetWorkOEMDev(ctx), *saved = GetSavedOEMDev(ctx);
  // The snapshot for Cancel is taken before the controls are filled, because selecting may already
  // write a fallback choice into the working block.
  if (work && saved) std::memcpy(saved, work, sizeof(OEMDEV));
  FillAndSelect(m, dialog, ctx);
  const ColorDialogBinding &b = ColorBinding();
  if (m.downloadManager && b.library)
    if (auto installed = reinterpret_cast<BOOL(WINAPI *)()>(
            reinterpret_cast<void *>(GetProcAddress(b.library, "IsInstalledDLManager"))))
      if (!installed()) EnableWindow(GetDlgItem(dialog, kDownloadManager), FALSE);
  if (!IsSettingsEditable(ctx))
    for (int id : m.readOnly) EnableWindow(GetDlgItem(dialog, id), FALSE);
  const ModelInfo *info = DeviceData().model.info;
  // A hidden button could still be reached by its keyboard shortcut, so it is disabled as well.
  const auto hide = [&](int id) {
    ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
    EnableWindow(GetDlgItem(dialog, id), FALSE);
  };
  // A zero in the model's information removes the button; without model information it stays.
  if (m.downloadManager && info && info->ColorSetting_DLMgr == 0) hide(kDownloadManager);
  if (m.manageProfiles && info && info->ColorSetting_MngProf == 0) hide(kManageIcon), hide(kManageProfiles);
  return 0;
}

// A change: store, let the constraint engine judge, and on refusal put the kept value back.
LRESULT CommitColorControlChange(const ColorMember &m, HWND dialog, int id) {
  const ColorControl *c = FindColorControl(id);
  const SheetContext *ctx = DialogContext(dialog);
  OEMDEV *work = GetWorkOEMDev(ctx);
  if (!c || !work) return 0;
  // The old value has to be read before the store overwrites it, since a refusal needs it back.
  const LONG kept = ReadField(work, c->field, c->width);
  StoreColorControl(dialog, ctx, *c, &m);
  const ColorDialogBinding &b = ColorBinding();
  if (b.library) {
    if (b.doConstraints) {
      const int verdict = b.doConstraints(0, dialog, reinterpret_cast<LPARAM>(b.tooltip), static_cast<WORD>(id), -1);
      // Verdicts 100 and 101 are the refusals: the field is written back and the control is
      // selected again from it. With any other verdict the change stands.
      if (verdict == 100 || verdict == 101) {
        WriteField(work, c->field, c->width, kept);
        SelectColorControl(dialog, ctx, *c, &m);
      }
    }
    // The hint is refreshed after a possible rollback, so it reflects the value that was kept.
    if (b.dispHint) b.dispHint(dialog, ctx, b.hintId);
  }
  // Destination, simulation and control 1526 report 0 instead of 1, though OnCommand marks the
  // message as handled either way.
  const bool quiet = c->kind == K::Destination || c->kind == K::Simulation || id == 1526;
  return quiet ? 0 : 1;
}

LRESULT OnDefault(const ColorMember &m, HWND dialog, BOOL *handled) {
  const SheetContext *ctx = DialogContext(dialog);
  OEMDEV *work = GetWorkOEMDev(ctx);
  OEMDEV defaults;
  FocusDefaultButton(dialog);
  // Without a working block or defaults nothing changes, and the message stays unhandled.
  if (!work || !GetDefaultOEMDev(ctx, &defaults)) return 0;
  // Only the member's own spans are copied, so the other settings in the block keep their values.
  // Both blocks have the same layout, so one offset serves both.
  for (const FieldSpan &f : m.defaults)
    std::memcpy(reinterpret_cast<BYTE *>(work) + f.offset, reinterpret_cast<const BYTE *>(&defaults) + f.offset, f.size);
  ConstrainAll(dialog, ctx);
  // The controls are selected after the constraint pass, so they show the block as the pass left
  // it.
  for (int id : m.select)
    if (const ColorControl *c = FindColorControl(id)) SelectColorControl(dialog, ctx, *c, &m);
  if (handled) *handled = TRUE;
  return 0;
}

// Handles the dialog's buttons first and then treats the member's listed controls as changes.
// Anything else returns 0 with the handled flag untouched.
LRESULT OnCommand(const ColorMember &m, HWND dialog, WPARAM wParam, BOOL *handled) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  const SheetContext *ctx = DialogContext(dialog);
  const auto take = [&](LRESULT result) {
    if (handled) *handled = TRUE;
    return result;
  };
  switch (id) {
    case kOk:
      // Changes were stored as they happened; this pass stores the listed controls once more from
      // what the dialog shows before it closes.
      for (int s : m.store)
        if (const ColorControl *c = FindColorControl(s)) StoreColorControl(dialog, ctx, *c, &m);
      if (handled) *handled = TRUE;
      EndDialog(dialog, IDOK);
      return 0;
    case kCancel:
      // Each change goes straight into the working block, so Cancel must copy back the whole
      // snapshot taken in OnInitDialog.
      if (OEMDEV *work = GetWorkOEMDev(ctx), *saved = GetSavedOEMDev(ctx); work && saved)
        std::memcpy(work, saved, sizeof(OEMDEV));
      if (handled) *handled = TRUE;
      EndDialog(dialog, IDCANCEL);
      return 0;
    case kHelp:
      ShowContextHelp(dialog, HELP_CONTEXT, m.helpContext);
      return take(0);
    case kDefault: return OnDefault(m, dialog, handled);
    case kDownloadManager:
    case kManageProfiles: return 1;  // the host acts
  }
  if (!Lists(m.changes, id)) return 0;
  const ColorControl *c = FindColorControl(id);
  const bool button = c && (c->kind == K::Check || c->kind == K::GraphicsMatch);
  // Buttons count on a click, combos when a choice is accepted. Selecting an item or setting a
  // check from code sends neither notification, so SelectColorControl doesn't lead back here.
  if (button ? code != BN_CLICKED : code != CBN_SELENDOK) return 0;
  return take(CommitColorControlChange(m, dialog, id));
}

// Check boxes and the match radios have no list function in the catalogue and yield null.
const ProfileChoiceEntry *DrawList(const ColorControl &c, const SheetContext *ctx) {
  return c.list ? c.list(ctx) : nullptr;
}

LRESULT OnDrawItem(const ColorMember &m, HWND dialog, const DRAWITEMSTRUCT *item, BOOL *handled) {
  if (!item) return 0;
  const int id = static_cast<int>(item->CtlID);
  if (Lists(m.icons, id)) {
    const ColorDialogBinding &b = ColorBinding();
    // The icons are drawn by the library; without it the message is left unhandled.
    if (!b.library || !b.drawIcon) return 0;
    b.drawIcon(dialog, id, item);
  } else if (const ColorControl *c = FindColorControl(id); c && (Lists(m.fill, id) || Lists(m.measured, id))) {
    const SheetContext *ctx = DialogContext(dialog);
    switch (c->kind) {
      case K::RgbSource: DrawRGBProfileItem(dialog, item, DrawList(*c, ctx)); break;
      case K::Simulation: DrawSimulationProfileItem(dialog, item, DrawList(*c, ctx)); break;
      case K::Destination: DrawDestinationProfileItem(dialog, item, DrawList(*c, ctx)); break;
      default:
        // Control 1634 is a plain list in the catalogue but is drawn with the RGB base, so item
        // data from 256 up shows a device profile's caption.
        if (id == 1634) DrawRGBProfileItem(dialog, item, DrawList(*c, ctx));
        else DrawListComboItem(dialog, item, DrawList(*c, ctx));
    }
  } else {
    return 0;
  }
  if (handled) *handled = TRUE;
  return 1;
}

}  // namespace

// The one procedure behind all colour dialogs; the member supplies the control lists and options
// that set them apart. The handled flag may be null, and it is set only for messages that were
// acted on. WM_INITDIALOG must bring the sheet's context in lParam, because later messages read it
// from the window.
LRESULT RunColorMember(const ColorMember &m, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled) {
  const auto take = [&](LRESULT result) {
    if (handled) *handled = TRUE;
    return result;
  };
  switch (message) {
    case WM_INITDIALOG:
      return take(OnInitDialog(m, dialog, reinterpret_cast<const SheetContext *>(lParam)));
    case WM_COMMAND: return OnCommand(m, dialog, wParam, handled);
    case WM_DRAWITEM: return OnDrawItem(m, dialog, reinterpret_cast<const DRAWITEMSTRUCT *>(lParam), handled);
    case WM_MEASUREITEM: {
      auto *measure = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam);
      // Windows can ask for the height of an owner-drawn combo before WM_INITDIALOG, so the answer
      // rests on the member's id list alone and needs no context.
      if (!measure || !Lists(m.measured, static_cast<int>(measure->CtlID))) return 0;
      measure->itemHeight = 16;
      return take(1);
    }
    case WM_HELP:
      if (const auto *info = reinterpret_cast<const HELPINFO *>(lParam))
        ShowContextHelp(static_cast<HWND>(info->hItemHandle), HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(m.helpIds));
      return take(0);
    case WM_CONTEXTMENU:
      ShowContextHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(m.helpIds));
      return take(0);
    case kRefillLists:
      // Members without refill leave the message unhandled.
      if (!m.refill) return 0;
      FillAndSelect(m, dialog, DialogContext(dialog));
      // Refilling may have changed the image or text choice that graphics follows, so its
      // settings, RGB choice and profile record are copied anew.
      if (m.storeGraphicsAfterRefill)
        StoreGraphicsMatch(dialog, DialogContext(dialog), GetWorkOEMDev(DialogContext(dialog)),
                           GraphicsFollow::SourceWithProfile);
      return take(1);
    case WM_ACTIVATE:
      if (m.activate == OnActivate::Nothing) return 0;
      // Only gaining activation counts. A null context means that the dialog is not set up yet,
      // and the work is skipped.
      if (const SheetContext *ctx = DialogContext(dialog); LOWORD(wParam) != WA_INACTIVE && ctx) {
        ConstrainAll(dialog, ctx);
        // Refill rebuilds the items as well. The other modes keep them and only select again,
        // either the member's usual controls or its separate activation list.
        if (m.activate == OnActivate::Refill) {
          FillAndSelect(m, dialog, ctx);
        } else {
          for (int id : m.activate == OnActivate::Select ? m.select : m.activateSelect)
            if (const ColorControl *c = FindColorControl(id)) SelectColorControl(dialog, ctx, *c, &m);
        }
      }
      return take(0);
    case WM_DESTROY:
      // Balances the bind made in WM_INITDIALOG. If it were missed, the user count would never
      // return to 0 and the library would stay loaded.
      ReleaseColorDialogServices();
      return take(0);
  }
  return 0;
}

}  // namespace ddproc
