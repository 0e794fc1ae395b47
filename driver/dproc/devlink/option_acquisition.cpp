// Installed options and tray media from the device-data library (USB status or SNMP) into a device-option
// block, the request records of a page acquisition, and the sheet's acquired tray status.
#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "auth_state.h"
#include "linkapi_records.h"
#include "model_generation.h"
#include "device_link.h"
#include "sheet_device_state.h"

namespace qv::devlink {
namespace {

// Null when the library lacks the name, so a caller tests each result before the first call.
template <class Fn>
Fn Find(HMODULE m, const char *name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(m, name)));
}

constexpr size_t kTraySlots = 10;
constexpr LONG kAutoTrayId = 7;  // "InTrayAuto"

// Keeps at most 31 characters and zeroes the rest, so the 32-byte field always ends in a zero and
// carries no old bytes to the device library.
void CopyKey(char (&out)[32], const char *key) {
  std::memset(out, 0, sizeof out);
  std::memcpy(out, key, strnlen(key, sizeof out - 1));
}

// The model's input trays the device is asked about: every tray but the automatic selection, in model order.
std::vector<const TrayItem *> QueriedTrays(const ModelInfo *model) {
  // A null model gives an empty list. The pointers lead into the model's own table, which ends at
  // the first empty key. Record i and SourceTray[i] both follow this order, so a different filter
  // in one place would put answers on the wrong tray.
  std::vector<const TrayItem *> trays;
  for (const TrayItem *t = model ? model->pInTray : nullptr; t && t->head.szKey[0]; ++t)
    if (t->head.nValue != kAutoTrayId) trays.push_back(t);
  return trays;
}

// The tray's key goes into bytes 0 to 31 of the slot's reserved area and its numeric id into bytes
// 32 to 35. The media fields stay as they were.
void WriteTrayIdentity(SourceTrayEntry *slot, const TrayItem *tray) {
  char key[32] = {};
  std::memcpy(key, tray->head.szKey, strnlen(tray->head.szKey, 31));
  std::memcpy(slot->reserved0, key, sizeof key);
  const LONG id = tray->head.nValue;
  std::memcpy(slot->reserved0 + 32, &id, sizeof id);
}

// One answered value key, terminated within its field.
struct AnswerKey {
  // One byte longer than the field: a key that fills all 32 bytes still ends in the zero of the
  // 33rd.
  char text[33] = {};
  explicit AnswerKey(const char (&field)[32]) { std::memcpy(text, field, 32); }
};

// The first entry of a run of entries (its size, a 32-byte key, its value at 36) that `match`es, its key and
// value; an entry too small to hold its key and value cannot be stepped over safely: it ends the run.
template <class Match>
bool FindEntry(const void *table, Match match, char (&key)[33], LONG *value) {
  // Cleared first, so a search without a match leaves an empty key; MapConfigureTrayAnswers goes
  // on to its next fallback on that.
  std::memset(key, 0, sizeof key);
  for (const BYTE *at = static_cast<const BYTE *>(table); at;) {
    DWORD size = 0;
    std::memcpy(&size, at, sizeof size);
    char entryKey[33] = {};
    std::memcpy(entryKey, at + 4, 32);
    // An empty key ends the table. 40 is the least that holds the value: it starts at 36 and takes
    // 4 bytes. The check also keeps a size of 0 from looping forever on the same entry.
    if (!entryKey[0] || size < 40) return false;
    LONG entryValue = 0;
    std::memcpy(&entryValue, at + 36, sizeof entryValue);
    if (match(entryKey, entryValue)) {
      std::memcpy(key, entryKey, sizeof key);
      if (value) *value = entryValue;
      return true;
    }
    // Steps by the size the entry states, not by a struct size, so entries may carry more data
    // after the value.
    at += size;
  }
  return false;
}

}  // namespace

// The comparison ignores case. An empty key, which is how a missing answer looks, finds nothing,
// and `value` is written on a match only, so callers keep what they had.
BOOL LookupKeyValue(const void *table, const char *key, LONG *value) {
  if (!key || !key[0]) return FALSE;
  char found[33];
  return FindEntry(table, [key](const char *entry, LONG) { return _stricmp(entry, key) == 0; }, found, value);
}

// Item i must be the answer to the i-th option of the list. What gets stored is the position of
// the answered key among the option's values, not a value from the table: with keys A, B, C an
// answer "c" stores 2. An empty or unknown answer keeps the present selection, and the result is
// TRUE only when a selection really differs from before.
BOOL MapOptionAnswers(const DeviceOptionFeature *list, const DeviceOptionQuery *items, size_t count,
                      DeviceOptionBlock *block) {
  BOOL changed = FALSE;
  size_t i = 0;
  // Both counters advance on `continue` too, so a skipped option does not shift the answers of the
  // ones after it.
  for (const DeviceOptionFeature *f = list; f && f->szKey[0] && i < count; ++f, ++i) {
    // The block holds 64 selections, however many options the model lists.
    if (f->nIndex < 0 || f->nIndex >= static_cast<LONG>(std::size(block->Option))) continue;
    const AnswerKey answer(items[i].value);
    for (LONG k = 0; answer.text[0] && f->pValues && f->pValues[k].head.szKey[0]; ++k) {
      if (_stricmp(f->pValues[k].head.szKey, answer.text) != 0) continue;
      if (block->Option[f->nIndex] != static_cast<DWORD>(k)) {
        block->Option[f->nIndex] = static_cast<DWORD>(k);
        changed = TRUE;
      }
      break;
    }
  }
  return changed;
}

namespace {

// The order is shared by the tables of MediaTables, the media[] keys of a TrayMediaQuery and the
// names in MarkTraysUnknown; a change here has to be made in all of them.
enum TrayField { kSize, kDirection, kType, kWeight, kColor, kPrePunched, kTrayFields };

// The value is narrowed to 16 bits, and to 8 for the pre-punched field, so table values have to
// fit those.
void SetTrayField(SourceTrayEntry &slot, int field, LONG value) {
  const SHORT v = static_cast<SHORT>(value);
  switch (field) {
    case kSize: slot.PaperSize = v; break;
    case kDirection: slot.PaperDir = v; break;
    case kType: slot.PaperType = v; break;
    case kWeight: slot.PaperWeight = v; break;
    case kColor: slot.PaperColor = v; break;
    default: slot.PaperPrePunched = static_cast<BYTE>(value); break;
  }
}

// The counterpart of SetTrayField, widened to LONG so that a default can be compared with a
// table's entry values.
LONG TrayField(const SourceTrayEntry &slot, int field) {
  switch (field) {
    case kSize: return slot.PaperSize;
    case kDirection: return slot.PaperDir;
    case kType: return slot.PaperType;
    case kWeight: return slot.PaperWeight;
    case kColor: return slot.PaperColor;
    default: return slot.PaperPrePunched;
  }
}

void MediaTables(const MediaTypeLists *lists, const OptionItem *(&tables)[kTrayFields]) {
  const OptionItem *all[kTrayFields] = {lists->pSizes,   lists->pOrientations, lists->pMediaTypes,
                                        lists->pWeights, lists->pColors,       lists->pPrePunched};
  std::copy(std::begin(all), std::end(all), tables);
}

// The key of the first entry whose value is `value`.
bool KeyOfValue(const void *table, LONG value, char (&key)[33]) {
  return FindEntry(table, [value](const char *, LONG entry) { return entry == value; }, key, nullptr);
}

}  // namespace

// Each answered key is looked up in the table of its own field and the entry's value stored.
// Unlike MapOptionAnswers, TRUE here means that at least one answer was recognised, even if the
// slot already held that value. Missing and unknown answers leave their field alone.
BOOL MapTrayAnswers(const MediaTypeLists *lists, const TrayMediaQuery *records, size_t count,
                    DeviceOptionBlock *block) {
  if (!lists) return FALSE;
  const OptionItem *tables[kTrayFields];
  MediaTables(lists, tables);
  BOOL changed = FALSE;
  // Records past the tenth are ignored, as the block has no slot for them.
  for (size_t i = 0; i < std::min(count, kTraySlots); ++i) {
    for (int k = 0; k < kTrayFields; ++k) {
      LONG value = 0;
      if (!LookupKeyValue(tables[k], AnswerKey(records[i].media[k]).text, &value)) continue;
      SetTrayField(block->SourceTray[i], k, value);
      changed = TRUE;
    }
  }
  return changed;
}

// Works like MapTrayAnswers, but limits the fields by dialog type and fills in missing answers.
// Type 1 maps all six fields, type 3 only size, direction and type, and other types all but the
// weight. Skipped fields keep what the block holds.
BOOL MapConfigureTrayAnswers(const MediaTypeLists *lists, LONG mediaDialogType, const DeviceOptionBlock *defaults,
                             const TrayMediaQuery *records, size_t count, DeviceOptionBlock *block) {
  if (!lists || !block) return FALSE;
  const OptionItem *tables[kTrayFields];
  MediaTables(lists, tables);
  BOOL changed = FALSE;
  for (size_t i = 0; i < std::min(count, kTraySlots); ++i) {
    for (int k = 0; k < kTrayFields; ++k) {
      // The weight belongs to the first kind of media dialog only; colour and holes to all but the third.
      if (k == kWeight && mediaDialogType != 1) continue;
      if ((k == kColor || k == kPrePunched) && mediaDialogType == 3) continue;
      // A local copy, so the fallback keys written into it do not alter the caller's records.
      AnswerKey answer(records[i].media[k]);
      // No answer: the list's "unknown" entry (value -1), else the entry of the tray's default.
      if (!answer.text[0] && !KeyOfValue(tables[k], -1, answer.text) && defaults)
        KeyOfValue(tables[k], TrayField(defaults->SourceTray[i], k), answer.text);
      LONG value = 0;
      // Still empty when neither fallback found an entry, or a key the table does not know: the
      // field then stays unchanged.
      if (!LookupKeyValue(tables[k], answer.text, &value)) continue;
      SetTrayField(block->SourceTray[i], k, value);
      changed = TRUE;
    }
  }
  return changed;
}

// Gives every field an explicit "unknown" key, so that mapping looks it up like a real answer.
// With null records nothing happens.
void MarkTraysUnknown(TrayMediaQuery *records, size_t count) {
  static const char *const kUnknown[6] = {"MediaTypeList_Size_Unknown",   "MediaTypeList_Orient_Unknown",
                                          "MediaTypeList_Type_Unknown",   "MediaTypeList_Weight_Unknown",
                                          "MediaTypeList_Color_Unknown",  "MediaTypeList_Hole_Unknown"};
  for (size_t i = 0; records && i < count; ++i)
    for (int k = 0; k < 6; ++k) CopyKey(records[i].media[k], kUnknown[k]);
}

// Asks the device over USB or the network and maps the answers into a working copy. The caller's
// block and the two changed flags are written only on kAcquireDone; on any other result they keep
// their values, so the flags need a start value from the caller.
int AcquireDeviceOptions(DWORD selector, DWORD flag, BOOL usb, const char *address, HMODULE dd,
                         const WCHAR *printerName, DeviceOptionBlock *block, BOOL *optionsChanged,
                         BOOL *traysChanged) {
  const AuthModel model = CurrentAuthModel();
  const DeviceOptionFeature *list = model.deviceOptions;
  if (!dd || !printerName || !block || !list || !model.model || (!usb && (!address || !address[0])))
    return kAcquireArgument;
  // All entry points are resolved before the printer is opened, so a library lacking one is
  // refused with nothing to undo. DDProc_GetPrinterInfo_MIB is required too, though it is not
  // called here.
  auto status = Find<UsbStatusFn>(dd, "DDProc_GetPrinterStatus_USB");
  auto release = Find<UsbDeleteFn>(dd, "DDProc_DeletePrinterStatus_USB");
  auto supported = Find<UsbSupportFn>(dd, "DDProc_IsSupportModel_USB");
  auto enabled = Find<EnableFn>(dd, "DDProc_IsEnableBdcLib");
  auto usbOptions = Find<UsbOptionsFn>(dd, "DDProc_OptionRequest_USB");
  auto usbTrays = Find<UsbTraysFn>(dd, "DDProc_InputTrayStatus_USB");
  auto access = Find<AccessFn>(dd, "MIB_IsAccessOK");
  auto mib2 = Find<Mib2Fn>(dd, "DDProc_GetPrinterInfo_MIB2");
  if (!status || !release || !supported || !enabled || !usbOptions || !usbTrays || !access || !mib2 ||
      !GetProcAddress(dd, "DDProc_GetPrinterInfo_MIB"))
    return kAcquireNoEntry;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, nullptr)) return kAcquireNoPrinter;
  // The tray identities and the answers go in here, so a failure halfway leaves the caller's block
  // whole.
  DeviceOptionBlock work;
  std::memcpy(&work, block, sizeof work);
  std::vector<DeviceOptionQuery> items;
  // One zeroed query per option, in list order, without skipping any: MapOptionAnswers pairs them
  // by position.
  for (const DeviceOptionFeature *f = list; f->szKey[0]; ++f) {
    DeviceOptionQuery q{};
    CopyKey(q.option, f->szKey);
    items.push_back(q);
  }
  // Every tray is asked about; the block has room for the first ten.
  const std::vector<const TrayItem *> trays = QueriedTrays(model.model);
  std::vector<TrayMediaQuery> records(trays.size());
  for (size_t i = 0; i < trays.size(); ++i) {
    CopyKey(records[i].tray, trays[i]->head.szKey);
    if (i < kTraySlots) WriteTrayIdentity(&work.SourceTray[i], trays[i]);
  }
  int result = kAcquireDone;
  void *usbStatus = nullptr;
  // The first failing step decides the result and the later ones are not run. The reachability
  // test is for the network only; over USB the status object must exist before it can be tested
  // for support or asked for options and trays.
  if (!usb && !access(address)) {
    result = kAcquireNoAnswer;
  } else if (usb) {
    usbStatus = status(printer);
    if (!usbStatus) result = kAcquireNoAnswer;
    else if (!supported(0, usbStatus)) result = kAcquireNotSupported;
    else if (!items.empty() && !usbOptions(0, usbStatus, static_cast<int>(items.size()), items.data()))
      result = kAcquireUsbOptions;
    else if (!records.empty() && !usbTrays(0, usbStatus, static_cast<int>(records.size()), records.data()))
      result = kAcquireUsbTrays;
  } else if (!enabled()) {
    result = kAcquireDisabled;
  } else {
    BOOL modelOk = FALSE;
    // The call failing means no answer; the call succeeding with modelOk FALSE means a device
    // answered that is not supported. An empty vector's data() need not be null, so null is passed
    // explicitly when there are no trays.
    if (!mib2(selector, flag, address, &modelOk, static_cast<int>(items.size()), items.data(),
              static_cast<int>(records.size()), records.empty() ? nullptr : records.data()))
      result = kAcquireNoAnswer;
    else if (!modelOk)
      result = kAcquireNotSupported;
  }
  if (result == kAcquireDone) {
    const BOOL options = MapOptionAnswers(list, items.data(), items.size(), &work);
    const BOOL traysMapped = MapTrayAnswers(model.mediaLists, records.data(), records.size(), &work);
    std::memcpy(block, &work, sizeof work);
    if (optionsChanged) *optionsChanged = options;
    if (traysChanged) *traysChanged = traysMapped;
  }
  // Reached on success and failure alike once the printer is open, so the status object and the
  // handle are given back on each path.
  if (usbStatus) release(usbStatus);
  ClosePrinter(printer);
  return result;
}

// Allocates the zeroed query records that FreeDeviceQueryLists gives back. Only the first ten
// trays get a record here, and their identities go straight into the caller's block. After FALSE,
// lists already stored in `lists` remain there for FreeDeviceQueryLists to release.
BOOL PrepareDeviceQueryLists(DeviceQueryLists *lists, DeviceOptionBlock *block) {
  if (!lists || !block) return FALSE;
  const AuthModel model = CurrentAuthModel();
  DWORD options = 0;
  for (const DeviceOptionFeature *f = model.deviceOptions; f && f->szKey[0]; ++f) ++options;
  const std::vector<const TrayItem *> trays = QueriedTrays(model.model);
  const DWORD trayCount = static_cast<DWORD>(std::min(trays.size(), kTraySlots));
  if (options) {
    // GHND memory is movable and zeroed: it stays locked while the pointer is in use, and a value
    // not filled in later reads as no answer.
    auto *items = static_cast<DeviceOptionQuery *>(GlobalLock(GlobalAlloc(GHND, options * sizeof(DeviceOptionQuery))));
    if (!items) return FALSE;
    DWORD i = 0;
    for (const DeviceOptionFeature *f = model.deviceOptions; i < options; ++f, ++i) CopyKey(items[i].option, f->szKey);
    lists->options = items;
    lists->optionCount = options;
  }
  if (trayCount) {
    auto *records = static_cast<TrayMediaQuery *>(GlobalLock(GlobalAlloc(GHND, trayCount * sizeof(TrayMediaQuery))));
    if (!records) return FALSE;
    for (DWORD i = 0; i < trayCount; ++i) {
      CopyKey(records[i].tray, trays[i]->head.szKey);
      WriteTrayIdentity(&block->SourceTray[i], trays[i]);
    }
    lists->trays = records;
    lists->trayCount = trayCount;
  }
  // A key record that is already there is kept with its contents.
  if (!lists->keyRecord) {
    lists->keyRecord = static_cast<qv::linkapi::EncryptionSetting *>(
        GlobalLock(GlobalAlloc(GHND, sizeof(qv::linkapi::EncryptionSetting))));
    if (!lists->keyRecord) return FALSE;
  }
  return TRUE;
}

// Finds each handle again from its locked pointer, so only memory from GlobalAlloc may be stored
// in these fields. The pointers and counts are reset, which makes a second call harmless.
void FreeDeviceQueryLists(DeviceQueryLists *lists) {
  if (!lists) return;
  for (void *p : {static_cast<void *>(lists->options), static_cast<void *>(lists->trays),
                  static_cast<void *>(lists->keyRecord)}) {
    if (!p) continue;
    HGLOBAL h = GlobalHandle(p);
    GlobalUnlock(h);
    GlobalFree(h);
  }
  lists->options = nullptr;
  lists->optionCount = 0;
  lists->trays = nullptr;
  lists->trayCount = 0;
  lists->keyRecord = nullptr;
}

// FALSE only when the device named a machine that differs from the selected one. No list, no such
// option, a selection out of range or an empty answer all count as a match, since nothing then
// contradicts the selection.
BOOL OpMachineMatches(const DeviceOptionBlock *block, const DeviceQueryLists *lists) {
  if (!block || !lists || !lists->options || !lists->optionCount) return TRUE;
  const DeviceOptionFeature *machine = nullptr;
  for (const DeviceOptionFeature *f = CurrentAuthModel().deviceOptions; f && f->szKey[0]; ++f)
    if (std::strcmp(f->szKey, "OpMachine") == 0) machine = f;
  if (!machine || machine->nIndex < 0 || machine->nIndex >= static_cast<LONG>(std::size(block->Option))) return TRUE;
  const DWORD selected = block->Option[machine->nIndex];
  LONG n = 0;
  while (machine->pValues && machine->pValues[n].head.szKey[0]) ++n;
  // Counted first because the selection comes from the block: with 3 values, 0 to 2 are usable and
  // 3 would name the empty end entry.
  if (selected >= static_cast<DWORD>(n)) return TRUE;
  const char *key = machine->pValues[selected].head.szKey;
  for (DWORD i = 0; i < lists->optionCount; ++i) {
    if (_stricmp(AnswerKey(lists->options[i].option).text, "OpMachine") != 0) continue;
    const AnswerKey answer(lists->options[i].value);
    // 31 characters is the most CopyKey puts into a key field, so a longer model key still matches
    // its shortened form.
    if (answer.text[0] && _strnicmp(answer.text, key, 31) != 0) return FALSE;
  }
  return TRUE;
}

SheetDeviceState *DeviceStateOf(SheetUiState *ui) {
  return ui ? reinterpret_cast<SheetDeviceState *>(ui->deviceLink) : nullptr;
}

// Only the k2012 generation keeps the lists inside the sheet's state; the others use buffers
// supplied through SheetUiState.
bool DeviceListsNeedHostBuffers() { return LibraryGeneration() != ModelGeneration::k2012; }

// Gives callers one view of the lists wherever they lie. The pointers lead into the sheet's own
// memory, so writing through them changes the sheet. Without a sheet the view is the default one.
SheetDeviceListView DeviceListsOf(SheetUiState *ui) {
  SheetDeviceListView view;
  if (!ui) return view;
  if (!DeviceListsNeedHostBuffers()) {
    SheetDeviceLists *lists = EmbeddedDeviceLists(ui);
    if (!lists) return view;
    return {lists->headerFooterList, lists->overlayList, PackedFlag(&lists->headerFooterLoaded),
            PackedFlag(&lists->headerFooterEmpty), PackedFlag(&lists->overlayLoaded)};
  }
  SheetDeviceState *d = DeviceStateOf(ui);
  // A buffer smaller than the full list is treated as absent, because a fetch writes the whole
  // fixed size. The flags below are set regardless, so test the list pointer itself before using
  // it.
  if (ui->headerFooterList && ui->headerFooterListSize >= qv::linkapi::kHeaderFooterListSize)
    view.headerFooter = static_cast<BYTE *>(ui->headerFooterList);
  if (ui->overlayList && ui->overlayListSize >= qv::linkapi::kOverlayListSize)
    view.overlay = static_cast<BYTE *>(ui->overlayList);
  view.headerFooterLoaded = PackedFlag(&d->headerFooterListValid);
  view.headerFooterEmpty = PackedFlag(&d->headerFooterListEmpty);
  view.overlayLoaded = PackedFlag(&d->overlayListValid);
  return view;
}

// Keeps the whole tray table, identities included, and marks it acquired; CopyAcquiredTrayStatus
// returns FALSE until this has run.
void StoreAcquiredTrayStatus(SheetUiState *ui, const DeviceOptionBlock *reported) {
  SheetDeviceState *s = DeviceStateOf(ui);
  if (!s || !reported) return;
  std::memcpy(s->acquiredTrays, reported->SourceTray, sizeof s->acquiredTrays);
  s->trayStatusAcquired = 1;
}

// Replaces all of the block's trays, not just the fields the device answered.
BOOL CopyAcquiredTrayStatus(SheetUiState *ui, DeviceOptionBlock *block) {
  SheetDeviceState *s = DeviceStateOf(ui);
  if (!s || !block || !s->trayStatusAcquired) return FALSE;
  std::memcpy(block->SourceTray, s->acquiredTrays, sizeof block->SourceTray);
  return TRUE;
}

}  // namespace qv::devlink
