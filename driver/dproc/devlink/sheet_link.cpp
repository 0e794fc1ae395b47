/*
 * Brings what a device reports into the printer's property sheets. The Configure page functions
 * and the two sheet exports follow the same path: find the device's address, ask for its options
 * and trays through the dynamically loaded device-data library, then, for a network device, open a
 * session and map its authentication type into the option block. Where the model or the settings
 * call for it, a silent login follows, to read lists or the encryption key. SheetDeviceState
 * carries answers and once-per-sheet marks between calls, and stored credentials and interim
 * answers must be in place before that login.
 */
#include "sheet_link.h"

#include <algorithm>
#include <cstring>

#include "auth_state.h"
#include "auth_store.h"
#include "control_info.h"
#include "message_texts.h"
#include "model_load.h"
#include "session_login.h"
#include "settings_helpers.h"
#include "session_open.h"
#include "wait_window.h"

extern "C" BOOL LAPI_AccessWarmUp();

namespace qv::devlink {
namespace {

using EnableFn = BOOL(WINAPI *)();

// Holds the device-data library for one acquisition. Pointers from Get are valid only while this
// object lives; without the library, or without the export, Get returns null, so callers test each
// pointer before the call.
struct DeviceData {
  HMODULE module = LoadDeviceDataLibrary();
  ~DeviceData() {
    if (module) FreeLibrary(module);
  }
  template <class Fn>
  Fn Get(const char *name) const {
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(module, name))) : nullptr;
  }
  bool NetworkEnabled() const {
    auto enabled = Get<EnableFn>("DDProc_IsEnableBdcLib");
    return enabled && enabled();
  }
};

std::u16string NameOf(HANDLE printer) {
  WCHAR name[260] = {};
  return GetPrinterName(printer, name, 260) ? std::u16string(name) : std::u16string();
}

bool ModelHasEncryptionKeyFeature() {
  const ModelInfo *m = CurrentAuthModel().model;
  return m && m->EncryptionKey;
}

// The device lists the pages show are wanted: header/footer settings, or device overlays on such a model.
bool WantsDeviceLists(const OEMDEV *block) {
  const ModelInfo *m = CurrentAuthModel().model;
  return block && (block->bHeadFooter || (m && m->Overlay_DlgType == 2 && block->nOverlay_Switch_op == 3));
}

void Warn(HWND owner, int text, UINT icon) {
  qv::stores::MessageBoxFromSlots(owner, icon == MB_ICONWARNING ? 7 : 8, text, 0, MB_OK | icon, 0, 0);
}

// The device lists into the sheet's buffers after a silent login; a failed header/footer fetch ends it.
void FetchSheetLists(LinkApiSession *s, const OEMDEV *block, SheetUiState *ui) {
  // The caller clears the loaded flags beforehand; here each is set only after its list arrived,
  // so a zeroed or half-filled buffer is not taken for a list. When header/footer settings are
  // wanted but have no buffer or cannot be fetched, the overlay list is not asked for either.
  const SheetDeviceListView lists = DeviceListsOf(ui);
  const ModelInfo *m = CurrentAuthModel().model;
  if (block->bHeadFooter) {
    if (!lists.headerFooter) return;
    std::memset(lists.headerFooter, 0, qv::linkapi::kHeaderFooterListSize);
    if (!LinkApiGetHeaderFooterList(s, lists.headerFooter)) return;
    lists.headerFooterLoaded.set(1);
  }
  if (m && m->Overlay_DlgType == 2 && block->nOverlay_Switch_op == 3 && lists.overlay) {
    std::memset(lists.overlay, 0, qv::linkapi::kOverlayListSize);
    if (LinkApiGetOverlayList(s, lists.overlay)) lists.overlayLoaded.set(1);
  }
}

// Both acquisitions of the Configure page; `refresh` tells the user why a question could not be asked.
BOOL AcquireForPage(bool refresh, HWND page, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *block,
                    OEMDEV *settings, SheetUiState *ui, DeviceQueryLists *lists, BOOL *cancelled, BOOL *reset,
                    BOOL *authChanged) {
  SheetDeviceState *d = DeviceStateOf(ui);
  // The sheet state, option block and query lists are required; cache, settings and the three
  // result pointers may be null. TRUE means the device answered, even if the user then declined
  // the reset or the login failed.
  if (!d || !block || !lists) return FALSE;
  WaitWindow wait;
  WaitWindowInit(&wait, printer);
  // Cleared first, so that an attempt ending early leaves the sheet marked as not answered; each
  // is set again once its step has succeeded.
  d->addressResolved = d->deviceAnswered = 0;
  lists->keyRead = 0;
  const std::u16string name = NameOf(printer);
  DeviceData dd;
  BOOL usb = FALSE;
  char address[64] = {};
  const int found = GetDeviceAddressForPrinter(TRUE, dd.module, name.c_str(), block, &usb, address);
  // Common exit for a question that could not be asked: the wait window goes before the message
  // appears, and message 0 stays silent even on a refresh. It also runs before WaitWindowBegin was
  // called.
  auto fail = [&](int message) {
    WaitWindowEnd(&wait);
    if (refresh && message) Warn(page, message, MB_ICONWARNING);
    return FALSE;
  };
  if (found != kAddressFound) {
    // The lookup's code is the index into this table, so position 6 holds message 291; a negative
    // code or one above kUsbBusy gets 154.
    static const int kMessages[] = {154, 154, 154, 154, 154, 290, 291, 292, 293};
    return fail(found >= 0 && found <= kUsbBusy ? kMessages[found] : 154);
  }
  std::memcpy(ui->szPrinterHost, address, sizeof address);
  d->usbConnection = usb;
  // A network device needs the library's own consent; a library that did not load or lacks the
  // export counts as a refusal.
  if (!usb && !dd.NetworkEnabled()) return fail(152);
  d->addressResolved = 1;
  // The lists may still hold an earlier acquisition's memory, which is released before they are
  // built anew for this block.
  FreeDeviceQueryLists(lists);
  if (!PrepareDeviceQueryLists(lists, block)) return fail(0);
  WaitWindowBegin(&wait, page);
  if (usb) {
    auto release = dd.Get<UsbDeleteFn>("DDProc_DeletePrinterStatus_USB");
    auto status = dd.Get<UsbStatusFn>("DDProc_GetPrinterStatus_USB");
    auto supported = dd.Get<UsbSupportFn>("DDProc_IsSupportModel_USB");
    auto options = dd.Get<UsbOptionsFn>("DDProc_OptionRequest_USB");
    auto trays = dd.Get<UsbTraysFn>("DDProc_InputTrayStatus_USB");
    // All five exports are checked before the first is used, so the old status block is not
    // released unless a new one can be requested.
    if (!release || !status || !supported || !options || !trays) return fail(154);
    // The status block outlives this call in the sheet state. The old one is released first, and a
    // failed request stores null, so the next acquisition does not release it twice.
    if (d->usbStatus) release(d->usbStatus);
    d->usbStatus = status(printer);
    if (!d->usbStatus) return fail(154);
    if (!supported(0, d->usbStatus)) return fail(153);
    // Answers of a request that failed do not count: no option changes, trays "unknown".
    if (lists->optionCount && !options(0, d->usbStatus, static_cast<int>(lists->optionCount), lists->options))
      for (DWORD i = 0; i < lists->optionCount; ++i) std::memset(lists->options[i].value, 0, 32);
    if (lists->trayCount && !trays(0, d->usbStatus, static_cast<int>(lists->trayCount), lists->trays))
      MarkTraysUnknown(lists->trays, lists->trayCount);
  } else {
    auto mib2 = dd.Get<Mib2Fn>("DDProc_GetPrinterInfo_MIB2");
    LAPI_AccessWarmUp();
    // Tells a request that failed (message 154) from a device that answered but is not the
    // expected model (message 153).
    BOOL modelOk = FALSE;
    if (!mib2 || !mib2(887, 0, address, &modelOk, static_cast<int>(lists->optionCount), lists->options,
                       static_cast<int>(lists->trayCount), lists->trays))
      return fail(154);
    if (!modelOk) return fail(153);
  }
  d->deviceAnswered = 1;
  {
    // The tray answers are mapped into a copy: the sheet state keeps them as acquired trays, while
    // the page's own block is not changed by the mapping.
    DeviceOptionBlock reported;
    std::memcpy(&reported, block, sizeof reported);
    if (MapTrayAnswers(CurrentAuthModel().mediaLists, lists->trays, lists->trayCount, &reported))
      StoreAcquiredTrayStatus(ui, &reported);
  }
  // Only a refresh without automatic acquisition asks whether to reset the settings for a device
  // that does not match them. The wait window is taken down for the question and shown again after
  // a yes. Declining returns TRUE with *cancelled set, before any default is copied; accepting
  // puts trays, encryption key and options back to the model's defaults and sets *reset.
  if (refresh && !block->AutoAcquisition && !OpMachineMatches(block, lists)) {
    WaitWindowEnd(&wait);
    if (qv::stores::MessageBoxFromSlots(page, 8, 438, 0, MB_YESNO | MB_ICONQUESTION, 0, 0) != IDYES) {
      if (cancelled) *cancelled = TRUE;
      return TRUE;
    }
    const DeviceOptionBlock &defaults = GetSettingsModel().defaultOptions;
    std::memcpy(block->SourceTray, defaults.SourceTray, sizeof block->SourceTray);
    block->nEncryptionKey = defaults.nEncryptionKey;
    std::memcpy(block->EncryptionPass, defaults.EncryptionPass, sizeof block->EncryptionPass);
    block->nEncryptionPassLen = defaults.nEncryptionPassLen;
    block->OptionCount = defaults.OptionCount;
    std::memcpy(block->Option, defaults.Option, sizeof block->Option);
    if (reset) *reset = TRUE;
    WaitWindowBegin(&wait, page);
  }
  // A USB device is finished here, as the session below needs a network address.
  if (usb) {
    WaitWindowEnd(&wait);
    return TRUE;
  }
  bool loginFailed = false;
  // Both marks are cleared before the open, so that this acquisition does not rely on what an
  // earlier one left cached.
  if (cache) cache->configurationCached = cache->capabilityCached = 0;
  LinkApiSession *s = OpenSession(printer, address, cache, kUpdateModeStored);
  if (s) {
    BOOL changed = FALSE;
    lists->authMapped = MapAuthTypeToDeviceOptions(s, block, &changed);
    if (authChanged) *authChanged = changed;
  }
  if (ModelHasEncryptionKeyFeature()) {
    // Order matters: the login takes its credentials from the settings block and its interim
    // answers from the temporary store, and these two calls fill them.
    LoadSheetAuthenticationOnce(printer, ui, settings);
    SeedSheetInterimAnswersOnce(printer, ui);
    // A missing session, missing settings and a refused login all lead to message 441, also
    // outside a refresh. A key that cannot be read after an accepted login shows only as keyRead
    // 0.
    if (s && settings &&
        LinkApiLoginWithSettings(kLoginRenew, s, printer, settings, block, IsInterimServerAuth(SelectionsOf(block))))
      lists->keyRead = LinkApiGetEncryptionSetting(s, lists->keyRecord);
    else
      loginFailed = true;
  }
  WaitWindowEnd(&wait);
  if (loginFailed) Warn(page, 441, MB_ICONINFORMATION);
  if (s) LinkApiClose(s);
  return TRUE;
}

}  // namespace

// An unreadable flag counts as 0, the state in which the answers have not been reset yet.
int32_t ReadResetFlagOrZero(HANDLE printer) {
  int32_t value = 0;
  return ReadResetFlag(printer, &value) ? value : 0;
}

// Runs once per sheet, so a later activation does not overwrite what the sheet has since put into
// the block. The mark is set whatever the load achieved.
void LoadSheetAuthenticationOnce(HANDLE printer, SheetUiState *ui, OEMDEV *block) {
  SheetDeviceState *d = DeviceStateOf(ui);
  if (!d || !block || d->authenticationLoaded) return;
  qv::auth::LoadAuthSettings(qv::auth::LibraryPlace(printer), block, nullptr,
                             GetSettingsModel().defaultBlock.nOutputMethod);
  d->authenticationLoaded = 1;
}

// Copies the stored interim answers to the sheet and to the temporary store that a silent login
// reads. Unlike the authentication mark, this one is set only after a successful read, so a failed
// read is tried again on the next call.
void SeedSheetInterimAnswersOnce(HANDLE printer, SheetUiState *ui) {
  SheetDeviceState *d = DeviceStateOf(ui);
  if (!d || d->interimSeeded || !ModelHasMiddleServer()) return;
  const qv::auth::StorePlace place = qv::auth::LibraryPlace(printer);
  BYTE answers[qv::auth::kInterimRecordSize] = {};
  if (!qv::auth::ReadInterimUI(place, answers)) return;
  std::memcpy(d->interimAnswers, answers, sizeof answers);
  qv::auth::WriteInterimUITmp(place, answers);
  d->interimSeeded = 1;
}

// Reloads the sheet's interim answers when opening the session may have replaced them. resetBefore
// must therefore be read before OpenSession, which can raise the update count and set the reset
// flag.
void RefreshSheetInterimAnswers(HANDLE printer, SheetUiState *ui, int32_t resetBefore) {
  SheetDeviceState *d = DeviceStateOf(ui);
  if (!d || !ModelHasMiddleServer()) return;
  const qv::auth::StorePlace place = qv::auth::LibraryPlace(printer);
  DWORD count = 0;
  qv::auth::ReadUpdateCount(place, &count);
  const int32_t reset = ReadResetFlagOrZero(printer);
  // With a last count of 5, a stored count of 6 reloads; a stored 5 reloads only if the reset flag
  // went from 0 to 1 meanwhile, which catches a reset that left the count alone.
  if (static_cast<LONG>(count) == d->lastUpdateCount && !(resetBefore == 0 && reset == 1)) return;
  d->lastUpdateCount = static_cast<LONG>(count);
  BYTE answers[qv::auth::kInterimRecordSize] = {};
  if (qv::auth::ReadInterimUI(place, answers)) std::memcpy(d->interimAnswers, answers, sizeof answers);
}

BOOL AcquireDeviceForPage(HWND page, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *block, OEMDEV *settings,
                          SheetUiState *ui, DeviceQueryLists *lists) {
  // The quiet form: failures to reach the device show no message and a mismatching device raises
  // no question.
  return AcquireForPage(false, page, printer, cache, block, settings, ui, lists, nullptr, nullptr, nullptr);
}

BOOL RefreshDeviceForPage(HWND page, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *block, OEMDEV *settings,
                          SheetUiState *ui, DeviceQueryLists *lists, BOOL *cancelled, BOOL *reset,
                          BOOL *authenticationChanged) {
  // The results are set before any early return, so the caller can read them even when the
  // acquisition fails.
  if (cancelled) *cancelled = FALSE;
  if (reset) *reset = FALSE;
  if (authenticationChanged) *authenticationChanged = FALSE;
  return AcquireForPage(true, page, printer, cache, block, settings, ui, lists, cancelled, reset,
                        authenticationChanged);
}

}  // namespace qv::devlink

using namespace qv::devlink;

namespace {

// Steps 1 to 4 of both sheet exports: the device found, the window shown, the options acquired.
struct SheetStart {
  // The destructor ends the wait window before the members go, so the library stays loaded until
  // then. As a local of the exports it lasts until they return, after their session is closed.
  WaitWindow wait;
  DeviceData dd;
  char address[64] = {};
  BOOL usb = FALSE;
  int found = kAddressArgument;
  SheetStart(HANDLE printer, LPCWSTR printerName, DeviceOptionBlock *options, SheetUiState *ui, BOOL *optionsChanged,
             BOOL *traysChanged) {
    WaitWindowInit(&wait, printer);
    // The old host is cleared before the lookup, so a failed lookup or a USB device leaves it
    // empty.
    if (ui) std::memset(ui->szPrinterHost, 0, sizeof ui->szPrinterHost);
    found = GetDeviceAddressForPrinter(TRUE, dd.module, printerName, options, &usb, address);
    if (found != kAddressFound) return;
    if (!usb && ui) std::memcpy(ui->szPrinterHost, address, sizeof address);
    WaitWindowBegin(&wait, nullptr);
    if (!usb) LAPI_AccessWarmUp();
    BOOL trays = FALSE;
    // A failed acquisition does not alter `found`, so the exports still go on to the session.
    // Trays are kept only from a completed acquisition that reports them.
    if (AcquireDeviceOptions(887, 0, usb, address, dd.module, printerName, options, optionsChanged, &trays) ==
            kAcquireDone && trays)
      StoreAcquiredTrayStatus(ui, options);
    if (traysChanged) *traysChanged = trays;
  }
  ~SheetStart() { WaitWindowEnd(&wait); }
};

}  // namespace

QV_EXPORT LONG WINAPI Bidi_DocumentPropertySheets_Init(HANDLE printer, LPCWSTR printerName, void *cache,
                                                       DeviceOptionBlock *options, SheetUiState *ui, OEMDEV *block) {
  // Apart from this check the result is the address lookup's code; a failed session, login or list
  // fetch does not show in it.
  if (!options) return kAddressArgument;
  SheetStart start(printer, printerName, options, ui, nullptr, nullptr);
  if (start.found != kAddressFound || start.usb) return start.found;
  if (SheetDeviceState *d = DeviceStateOf(ui)) d->networkDeviceFound = 1;
  const int32_t resetBefore = ModelHasMiddleServer() ? ReadResetFlagOrZero(printer) : 0;
  LinkApiSession *s = OpenSession(printer, start.address, static_cast<LinkApiCache *>(cache), kUpdateModeStored);
  if (!s) return start.found;
  MapAuthTypeToDeviceOptions(s, options, nullptr);
  const SheetDeviceListView lists = DeviceListsOf(ui);
  // Flags from an earlier run are dropped before the login, so lists count as loaded only if this
  // call fetches them. Setting a flag that does not exist does nothing.
  lists.headerFooterLoaded.set(0);
  lists.overlayLoaded.set(0);
  if (ui && WantsDeviceLists(block)) {
    LoadSheetAuthenticationOnce(printer, ui, block);
    SeedSheetInterimAnswersOnce(printer, ui);
    if (LinkApiLoginWithSettings(kLoginRenew, s, printer, block, options, IsInterimServerAuth(SelectionsOf(options))))
      FetchSheetLists(s, block, ui);
  }
  // Runs whether or not lists were wanted or the login succeeded, because opening the session
  // alone can have changed the stored answers.
  RefreshSheetInterimAnswers(printer, ui, resetBefore);
  LinkApiClose(s);
  return start.found;
}

QV_EXPORT LONG WINAPI Bidi_DevicePropertySheets_Init(HANDLE printer, LPCWSTR printerName, void *cache,
                                                     DeviceOptionBlock *options, SheetUiState *ui, OEMDEV *block,
                                                     BOOL *optionsChanged, BOOL *traysChanged, BOOL *keyStored) {
  if (keyStored) *keyStored = FALSE;
  if (!options) return kAddressArgument;
  SheetStart start(printer, printerName, options, ui, optionsChanged, traysChanged);
  if (start.found != kAddressFound || start.usb) return start.found;
  const int32_t resetBefore = ModelHasMiddleServer() ? ReadResetFlagOrZero(printer) : 0;
  LinkApiSession *s = OpenSession(printer, start.address, static_cast<LinkApiCache *>(cache), kUpdateModeStored);
  if (!s) return start.found;
  MapAuthTypeToDeviceOptions(s, options, nullptr);
  // Reported for every opened session, since the authentication type was just mapped into the
  // options; this overrides what the acquisition reported.
  if (optionsChanged) *optionsChanged = TRUE;
  if (ModelHasEncryptionKeyFeature()) {
    LoadSheetAuthenticationOnce(printer, ui, block);
    SeedSheetInterimAnswersOnce(printer, ui);
    // The chain stops at the first failure, so the key is stored only after an accepted login.
    // keyStored is tested last, so a null pointer does not keep the key from being stored.
    if (block &&
        LinkApiLoginWithSettings(kLoginRenew, s, printer, block, options, IsInterimServerAuth(SelectionsOf(options))) &&
        StoreDeviceKey(s, printer, options) && keyStored)
      *keyStored = TRUE;
  }
  RefreshSheetInterimAnswers(printer, ui, resetBefore);
  LinkApiClose(s);
  return start.found;
}

BOOL qv::devlink::WarnIfAuthenticationNotSetFor(HWND page, SheetUiState *ui, const DeviceOptionBlock *options,
                                                const OEMDEV *block) {
  SheetDeviceState *d = DeviceStateOf(ui);
  if (!d || d->authenticationWarned) return FALSE;
  BOOL shown = FALSE;
  // A model without the option, or a block without its selection, counts as a device that checks users.
  const DeviceOptionSelections *selections = SelectionsOf(options);
  const DeviceOptionFeature *list = CurrentAuthModel().deviceOptions;
  const bool checksUsers =
      !IsDeviceOptionValue(selections, list, "DevUserAuthentication", "DevUserAuthentic_Dis") &&
      !IsDeviceOptionValue(selections, list, "DevUserAuthentication", "DevUserAuthentic_InterSV");
  // User type 0 needs no name, type 1 needs a non-empty one, and any other type or a null block is
  // not usable. Type 1 with an empty name on a device that checks users thus brings up message
  // 281.
  const bool usableUser = block && (block->nUserType == 0 || (block->nUserType == 1 && block->szUserName[0]));
  if (checksUsers && !usableUser) {
    qv::stores::MessageBoxFromSlots(page, 7, 281, 0, MB_OK | MB_ICONWARNING, 0, 0);
    shown = TRUE;
  }
  // Marked even when nothing was shown: the question is settled at the first call, and later
  // changes on the same sheet do not raise the message.
  d->authenticationWarned = 1;
  return shown;
}

QV_EXPORT BOOL WINAPI WarnIfAuthenticationNotSet(HWND page, WPARAM, const SheetContext *ctx) {
  return WarnIfAuthenticationNotSetFor(page, GetSheetUiState(ctx), GetSheetDeviceOptions(ctx), GetWorkOEMDev(ctx));
}
