/*
 * Asks the device for lists, authentication state and login checks while property pages are open.
 * The requests share one path: find the network address, open a session with an update mode that
 * fits the purpose, do the work and close the session. Lists land in a caller's buffer or the
 * sheet's own, whose loaded flags tell whether the contents count. Where interim answers may
 * change, the stored reset flag is read before the session opens, so that a change can be noticed
 * afterwards.
 */
#include "device_refresh.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "auth_state.h"
#include "auth_store.h"
#include "device_link.h"
#include "message_texts.h"
#include "session_login.h"
#include "session_open.h"
#include "settings_helpers.h"
#include "sheet_link.h"
#include "wait_window.h"

namespace qv::devlink {
namespace {

enum class ListKind { CopyProtect, HeaderFooter, Overlay, Profiles };

// Holds the library for one lookup and releases it on scope exit. The module may be null, since
// the lookup then answers kAddressArgument.
struct DeviceDataModule {
  HMODULE module = LoadDeviceDataLibrary();
  ~DeviceDataModule() {
    if (module) FreeLibrary(module);
  }
};

std::u16string PrinterNameOf(HANDLE printer) {
  WCHAR name[260] = {};
  return GetPrinterName(printer, name, 260) ? std::u16string(name) : std::u16string();
}

// The device's address (no USB check) into `address` and the sheet's state; FALSE when it has none.
bool FindDevice(HANDLE printer, const WCHAR *name, const DeviceOptionBlock *options, SheetUiState *ui, char *address) {
  DeviceDataModule dd;
  BOOL usb = FALSE;
  const std::u16string own = name ? std::u16string(name) : PrinterNameOf(printer);
  if (GetDeviceAddressForPrinter(FALSE, dd.module, own.c_str(), options, &usb, address) != kAddressFound) return false;
  if (ui) std::memcpy(ui->szPrinterHost, address, 64);
  return true;
}

BOOL Fetch(ListKind kind, LinkApiSession *s, void *buffer) {
  switch (kind) {
    case ListKind::CopyProtect: return LinkApiGetCopyProtectList(s, buffer);
    case ListKind::HeaderFooter: return LinkApiGetHeaderFooterList(s, buffer);
    case ListKind::Overlay: return LinkApiGetOverlayList(s, buffer);
    default: return LinkApiGetColorProfileList(s, buffer);
  }
}

// Must agree with Fetch about each kind: RefreshList clears this many bytes before fetching, so a
// caller's buffer has to be at least this large.
size_t ListSize(ListKind kind) {
  switch (kind) {
    case ListKind::CopyProtect: return qv::linkapi::kCopyProtectListSize;
    case ListKind::HeaderFooter: return qv::linkapi::kHeaderFooterListSize;
    case ListKind::Overlay: return qv::linkapi::kOverlayListSize;
    default: return qv::linkapi::kColorProfileListSize;
  }
}

// The sheet's own buffer for the lists it keeps, with room for the whole list; else null.
void *SheetBuffer(ListKind kind, SheetUiState *ui) {
  const SheetDeviceListView lists = DeviceListsOf(ui);
  if (kind == ListKind::HeaderFooter) return lists.headerFooter;
  if (kind == ListKind::Overlay) return lists.overlay;
  return nullptr;
}

void MarkValid(ListKind kind, SheetUiState *ui) {
  const SheetDeviceListView lists = DeviceListsOf(ui);
  if (kind == ListKind::HeaderFooter) lists.headerFooterLoaded.set(1);
  if (kind == ListKind::Overlay) lists.overlayLoaded.set(1);
}

// With `wait`, the wait window shows while the device is asked and is gone before any message.
BOOL RefreshList(ListKind kind, bool userStarted, HWND page, HANDLE printer, LinkApiCache *cache,
                 DeviceOptionBlock *options, OEMDEV *block, SheetUiState *ui, void *buffer, WaitWindow *wait = nullptr) {
  if (!buffer) buffer = SheetBuffer(kind, ui);
  char address[64] = {};
  const bool middle = ModelHasMiddleServer();
  auto stopWaiting = [&] {
    if (wait) WaitWindowEnd(wait);
  };
  auto unreachable = [&] {
    stopWaiting();
    if (userStarted) qv::stores::MessageBoxFromSlots(page, 7, 154, 0, MB_OK | MB_ICONWARNING, 0, 0);
    return FALSE;
  };
  // A missing buffer is handled like a missing device. A copy-protect or profile request without a
  // list ends here, because the sheet keeps none for those kinds.
  if (!buffer || !FindDevice(printer, nullptr, options, ui, address)) return unreachable();
  // Read before OpenSession, which may bring new control information; RefreshSheetInterimAnswers
  // needs the earlier value for comparison.
  const int32_t resetBefore = middle ? ReadResetFlagOrZero(printer) : 0;
  if (wait) WaitWindowBegin(wait, page);
  LinkApiSession *s = OpenSession(printer, address, cache, kUpdateModeStored);
  if (!s) return unreachable();
  BOOL result = FALSE;
  if (!LinkApiLoginWithSettings(kLoginRenew, s, printer, block, options, IsInterimServerAuth(SelectionsOf(options)))) {
    // The session and the wait window are gone before the message box, which blocks until it is
    // answered. This message also appears when the user did not start the refresh.
    LinkApiClose(s);
    stopWaiting();
    qv::stores::MessageBoxFromSlots(page, 8, 441, 0, MB_OK | MB_ICONINFORMATION, 0, 0);
    return FALSE;
  }
  // Cleared only after the login succeeded, so an unreachable device or a rejected login leaves
  // the buffer's former contents alone.
  std::memset(buffer, 0, ListSize(kind));
  // A list the device did not give stays zeroed and is not passed off as its answer.
  if (Fetch(kind, s, buffer)) {
    MarkValid(kind, ui);
    result = TRUE;
    if (middle) RefreshSheetInterimAnswers(printer, ui, resetBefore);
  }
  LinkApiClose(s);
  stopWaiting();
  return result;
}

// Reads at most `field` bytes, so the text need not be terminated, and cuts the result to `chars`
// UTF-16 units. Empty or unconvertible text gives an empty string.
std::u16string FromUtf8(const BYTE *text, size_t field, size_t chars) {
  const size_t n = strnlen(reinterpret_cast<const char *>(text), field);
  // One unit per byte is enough, as UTF-8 never takes fewer bytes than UTF-16 takes units. A
  // three-byte character becomes one unit, and the resize below drops the two spare ones.
  std::u16string out(n, u'\0');
  const int got = n ? MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char *>(text), static_cast<int>(n),
                                          out.data(), static_cast<int>(n))
                    : 0;
  out.resize(static_cast<size_t>(std::max(got, 0)));
  if (out.size() > chars) out.resize(chars);
  return out;
}

// A key compared with its terminator: the field holds exactly `key`.
bool FieldIs(const BYTE *field, size_t size, const char *key) {
  const size_t n = std::strlen(key);
  // For "On" three bytes are compared, so "One" does not match; n < size keeps the terminator
  // inside the field.
  return n < size && std::memcmp(field, key, n + 1) == 0;
}

// The last element stays zero: a text of 40 characters put into 32 is cut to 31.
template <size_t N>
void PutWide(WCHAR (&out)[N], const std::u16string &text) {
  std::memset(out, 0, sizeof out);
  std::memcpy(out, text.data(), std::min(text.size(), N - 1) * sizeof(WCHAR));
}

}  // namespace

// Reads the item by fixed offsets: name at 34, date at 360, time at 392, header text at 424 with
// four flags from 584, footer text at 712 with four flags from 872. The last flag ends at 872 + 4
// * 32 = 1000, the item size. The on/off text at 0 and the record's inUse are left to the caller.
void ConvertDeviceHeaderFooterItem(const BYTE *item, DeviceHeaderFooterRecord *record) {
  if (!item || !record) return;
  WCHAR name[32], header[128], footer[128];
  PutWide(name, FromUtf8(item + 34, 326, 31));
  PutWide(header, FromUtf8(item + 424, 160, 127));
  PutWide(footer, FromUtf8(item + 712, 160, 127));
  std::memcpy(record->name, name, sizeof name);
  std::memcpy(record->headerText, header, sizeof header);
  std::memcpy(record->footerText, footer, sizeof footer);
  SHORT date = 0;
  // The stored value counts from zero: "Date3" gives 2. An unknown key gives 0, the same as
  // "Date1".
  for (SHORT k = 0; k < 5; ++k) {
    const std::string key = "Date" + std::to_string(k + 1);
    if (FieldIs(item + 360, 32, key.c_str())) date = k;
  }
  record->dateFormat = date;
  record->timeFormat = FieldIs(item + 392, 32, "Time1") ? 1 : FieldIs(item + 392, 32, "Time2") ? 2 : 0;
  for (int f = 0; f < 4; ++f) {
    record->headerFlags[f] = FieldIs(item + 584 + 32 * f, 32, "On") ? 1 : 0;
    record->footerFlags[f] = FieldIs(item + 872 + 32 * f, 32, "On") ? 1 : 0;
  }
}

void CopySheetHeaderFooterRecords(SheetUiState *ui, DeviceHeaderFooterRecord (&records)[kDeviceHeaderFooterRecords]) {
  std::memset(records, 0, sizeof records);
  if (SheetDeviceState *d = DeviceStateOf(ui); d && d->headerFooterApplied)
    std::memcpy(records, d->headerFooterRecords, sizeof records);
}

void StoreSheetHeaderFooterRecords(SheetUiState *ui, const DeviceHeaderFooterRecord (&records)[kDeviceHeaderFooterRecords],
                                   bool empty) {
  SheetDeviceState *d = DeviceStateOf(ui);
  if (!d) return;
  static_assert(sizeof d->headerFooterRecords == sizeof records);
  std::memcpy(d->headerFooterRecords, records, sizeof records);
  d->headerFooterApplied = 1;
  DeviceListsOf(ui).headerFooterEmpty.set(empty);
}

BOOL FillDeviceHeaderFooterRecords(const BYTE *list, SheetUiState *ui) {
  if (!list) return FALSE;
  int16_t count = 0;
  std::memcpy(&count, list, sizeof count);
  // Every record is written: a list shorter than the last one leaves none of that one's settings behind.
  DeviceHeaderFooterRecord records[kDeviceHeaderFooterRecords] = {};
  // The signed count comes from the list, so both ends are bounded: a negative one converts
  // nothing, and 25 stops at 20, where the last item ends at byte 4 + 20 * 1000 = 20004.
  for (int i = 0; i < count && i < kDeviceHeaderFooterRecords; ++i) {
    const BYTE *item = list + 4 + kDeviceHeaderFooterItemSize * i;
    // Items not in use are skipped but keep their slot, so record i belongs to item i of the list.
    if (!FieldIs(item, 34, "On")) continue;
    records[i].inUse = 1;
    ConvertDeviceHeaderFooterItem(item, &records[i]);
  }
  // Emptiness follows the count, not the use: three items that are all off still give TRUE and a
  // cleared empty flag.
  StoreSheetHeaderFooterRecords(ui, records, count <= 0);
  return count > 0;
}

BOOL ApplyDeviceHeaderFooterList(SheetUiState *ui, bool *empty) {
  const SheetDeviceListView lists = DeviceListsOf(ui);
  // The result is not needed here: a list without items is also stored as applied, and this
  // function then returns TRUE with `empty` set.
  if (lists.headerFooter && lists.headerFooterLoaded.get()) FillDeviceHeaderFooterRecords(lists.headerFooter, ui);
  const SheetDeviceState *d = DeviceStateOf(ui);
  if (!d || !d->headerFooterApplied) return FALSE;
  if (empty) *empty = lists.headerFooterEmpty.get() != 0;
  return TRUE;
}

BOOL RefreshDeviceCopyProtectList(HWND page, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *options,
                                  OEMDEV *block, SheetUiState *ui, void *list) {
  return RefreshList(ListKind::CopyProtect, false, page, printer, cache, options, block, ui, list);
}
BOOL RefreshDeviceCopyProtectListEx(HWND page, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *options,
                                    OEMDEV *block, SheetUiState *ui, void *list) {
  return RefreshList(ListKind::CopyProtect, true, page, printer, cache, options, block, ui, list);
}
// The null buffer makes RefreshList fill the sheet's own list and set its loaded flag, which is
// where ApplyDeviceHeaderFooterList picks the result up.
BOOL RefreshDeviceHeaderFooterList(HWND page, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *options,
                                   OEMDEV *block, SheetUiState *ui) {
  return RefreshList(ListKind::HeaderFooter, false, page, printer, cache, options, block, ui, nullptr);
}
BOOL RefreshDeviceHeaderFooterListEx(HWND page, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *options,
                                     OEMDEV *block, SheetUiState *ui) {
  return RefreshList(ListKind::HeaderFooter, true, page, printer, cache, options, block, ui, nullptr);
}
BOOL RefreshDeviceOverlayList(HWND page, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *options,
                              OEMDEV *block, SheetUiState *ui) {
  return RefreshList(ListKind::Overlay, false, page, printer, cache, options, block, ui, nullptr);
}
BOOL RefreshDeviceOverlayListEx(HWND page, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *options,
                                OEMDEV *block, SheetUiState *ui) {
  return RefreshList(ListKind::Overlay, true, page, printer, cache, options, block, ui, nullptr);
}
BOOL RefreshDeviceProfileList(HWND page, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *options,
                              OEMDEV *block, SheetUiState *ui, void *list, WaitWindow *wait) {
  return RefreshList(ListKind::Profiles, false, page, printer, cache, options, block, ui, list, wait);
}

// Without an address nothing changes. Without a session the stored values are still compared with
// the sheet's, so the steps after the open must accept a null `s`.
void RefreshDeviceAuthInfo(HWND, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *options, SheetUiState *ui,
                           OEMDEV *block) {
  char address[64] = {};
  if (!FindDevice(printer, nullptr, options, ui, address)) return;
  const int32_t resetBefore = ReadResetFlagOrZero(printer);
  if (cache) cache->configurationCached = cache->capabilityCached = 0;
  // A print-start check of the control information, asked for this open only.
  LinkApiSession *s = OpenSession(printer, address, cache, kUpdateModePrintStart);
  if (s && options && options->AutoAcquisition) MapAuthTypeToDeviceOptions(s, options, nullptr);
  SheetDeviceState *d = DeviceStateOf(ui);
  if (d) {
    const qv::auth::StorePlace place = qv::auth::LibraryPlace(printer);
    const bool interim = IsInterimServerAuth(SelectionsOf(options)) != FALSE;
    BYTE authType = 0;
    qv::auth::ReadAuthType(place, &authType);
    DWORD count = 0;
    qv::auth::ReadUpdateCount(place, &count);
    const int32_t reset = ReadResetFlagOrZero(printer);
    // Only a change from 0 to 1 across the open counts; a flag that was already 1 gives false.
    const bool resetNow = resetBefore == 0 && reset == 1;
    if (static_cast<LONG>(count) != d->lastUpdateCount || resetNow) {
      d->lastUpdateCount = static_cast<LONG>(count);
      BYTE answers[qv::auth::kInterimRecordSize] = {};
      if (qv::auth::ReadInterimUI(place, answers)) std::memcpy(d->interimAnswers, answers, sizeof answers);
    } else if (interim != (authType == 4)) {
      // The options and the stored type disagree about interim authentication, type 4. With
      // interim selected and type 1 stored, 4 is written and the user type cleared; with interim
      // off and 4 stored, only the user type is cleared.
      if (block) block->nUserType = 0;
      if (interim) qv::auth::WriteAuthType(place, 4);
      qv::auth::WriteUserType(place, 0);
    }
    DWORD last = 0;
    qv::auth::ReadLastUpdateCount(place, &last);
    // This last count lives in the store, apart from the sheet's own. With a count of 5 and a last
    // count of 4, 5 is recorded, and under interim authentication the user type goes back to 0.
    if (last != count || resetNow) {
      qv::auth::WriteLastUpdateCount(place, count);
      if (interim) {
        if (block) block->nUserType = 0;
        qv::auth::WriteUserType(place, 0);
      }
    }
  }
  if (s) LinkApiClose(s);
}

LONG VerifyDeviceLogin(HWND, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *options, OEMDEV *block,
                       WCHAR *errorText, BOOL useInterim) {
  // Cleared first, so the caller finds empty text on the early returns and when the session has no
  // error text.
  if (errorText) std::memset(errorText, 0, 260 * sizeof(WCHAR));
  char address[64] = {};
  if (!FindDevice(printer, nullptr, options, nullptr, address)) return qv::linkapi::kStatusCommunication;
  // No control-information refresh while the user waits for the check.
  LinkApiSession *s = OpenSession(printer, address, cache, kUpdateModeNone);
  if (!s) return qv::linkapi::kStatusCommunication;
  const BOOL accepted = LinkApiLoginWithSettings(kLoginCheck, s, printer, block, options, useInterim);
  if (errorText && !s->errorText.empty()) {
    // At most 259 characters, which leaves the last of the 260 zeroed as the terminator.
    const std::u16string wide = FromUtf8(reinterpret_cast<const BYTE *>(s->errorText.c_str()), s->errorText.size(), 259);
    std::memcpy(errorText, wide.data(), wide.size() * sizeof(WCHAR));
  }
  const LONG status = LoginOutcome(s, accepted);
  LinkApiClose(s);
  return status;
}

BOOL RefreshDeviceListsForEasySet(HWND, HANDLE printer, const WCHAR *printerName, LinkApiCache *cache,
                                  DeviceOptionBlock *options, OEMDEV *block, SheetUiState *ui) {
  char address[64] = {};
  if (!FindDevice(printer, printerName, options, ui, address)) return FALSE;
  const SheetDeviceListView lists = DeviceListsOf(ui);
  // The 2016 build refreshes only into buffers its host gave; the 2012 build always has its own.
  if (!lists.headerFooterLoaded.exists() || (DeviceListsNeedHostBuffers() && (!ui->headerFooterList || !ui->overlayList)))
    return TRUE;
  // Both flags drop before the settings are looked at, so a list fetched earlier cannot pass as
  // current. ApplyDeviceHeaderFooterList then falls back to the records last applied.
  lists.headerFooterLoaded.set(0);
  lists.overlayLoaded.set(0);
  const ModelInfo *m = CurrentAuthModel().model;
  const bool headerFooter = block && block->bHeadFooter;
  const bool overlays = block && m && m->Overlay_DlgType == 2 && block->nOverlay_Switch_op == 3;
  if (!headerFooter && !overlays) return TRUE;
  const int32_t resetBefore = ReadResetFlagOrZero(printer);
  LinkApiSession *s = OpenSession(printer, address, cache, kUpdateModeStored);
  if (!s) return FALSE;
  BOOL result = TRUE;
  // A rejected login shows no message and keeps the result TRUE with both flags at 0, so the
  // flags, not the result, tell whether a list arrived.
  if (LinkApiLoginWithSettings(kLoginRenew, s, printer, block, options, IsInterimServerAuth(SelectionsOf(options)))) {
    if (headerFooter) {
      if (lists.headerFooter) std::memset(lists.headerFooter, 0, qv::linkapi::kHeaderFooterListSize);
      if (lists.headerFooter && LinkApiGetHeaderFooterList(s, lists.headerFooter)) lists.headerFooterLoaded.set(1);
      else result = FALSE;
    }
    // Overlays are not asked for after a failed header/footer fetch; a failed overlay fetch leaves
    // a header/footer list loaded just before it marked valid.
    if (result && overlays) {
      if (lists.overlay) std::memset(lists.overlay, 0, qv::linkapi::kOverlayListSize);
      if (lists.overlay && LinkApiGetOverlayList(s, lists.overlay)) lists.overlayLoaded.set(1);
      else result = FALSE;
    }
  }
  if (result) RefreshSheetInterimAnswers(printer, ui, resetBefore);
  LinkApiClose(s);
  return result;
}

}  // namespace qv::devlink
