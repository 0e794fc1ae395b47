// The PostScript driver's own sheets: the plug-in's "PostScript Pass through" item on the document sheet with the
// driver items the package's pages replace hidden, and on the printer sheet the installable options the
// package's Configure page owns hidden. The callbacks store what the user chose.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "oemdev_block.h"
#include "settings_helpers.h"
#include "sheet_context.h"
#include "ui_plugin.h"

namespace qv::psui {
namespace {

constexpr UINT kPassThroughName = 9058, kEnable = 9059, kDisable = 9060, kDuplexUnit = 9008;
constexpr UINT kHiddenPrinterItems[] = {9002, 9062, 9950, 9951, 9952, 9953, 9955, 9004, 9005, 9006};
// Driver items named by a string resource of the driver rather than by text.
constexpr UINT_PTR kHiddenDocumentNames[] = {459, 464, 471};
constexpr UINT_PTR kHiddenPrinterName = 407;
constexpr BYTE kDuplexUnitPubId = 101, kReinitialisePubId = 102;

HMODULE LoadResourceLibrary() { return LoadLibraryW((UiFolder() + u"QVPDRA1R.DLL").c_str()); }

bool NamedByResource(const OPTITEM &item, UINT_PTR id) { return reinterpret_cast<UINT_PTR>(item.pName) == id; }
bool NamedByText(const OPTITEM &item) { return reinterpret_cast<UINT_PTR>(item.pName) > 0xFFFF; }

bool StartsWith(const OPTITEM &item, const WCHAR *prefix) {
  if (!NamedByText(item) || !prefix || !item.pName[0]) return false;
  const std::u16string_view name(item.pName), start(prefix);
  return name.substr(0, start.size()) == start;
}

DWORD PrinterDword(HANDLE printer, const char16_t *name) {
  DWORD type = 0, value = 0, needed = 0;
  if (!printer || GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, reinterpret_cast<BYTE *>(&value),
                                  sizeof value, &needed) != ERROR_SUCCESS || type != REG_DWORD)
    return 0;
  return value;
}

HRESULT AddPassThroughItem(DocumentSheetState &state, POEMCUIPPARAM p) {
  if (!p->pOEMOptItems) {
    p->cOEMOptItems = 1;
    return S_OK;
  }
  p->OEMCUIPCallback = &OEMDocUICallBack;
  p->pOEMUserData = &state;
  const OEMDEV *block = static_cast<const OEMDEV *>(p->pOEMDM);
  if (HMODULE texts = LoadResourceLibrary()) {
    OPTITEM &item = p->pOEMOptItems[0];
    item.cbSize = sizeof item;
    item.Level = 1;
    item.Flags = OPTIF_CALLBACK;
    item.pName = LoadOemResourceString(p->hOEMHeap, texts, kPassThroughName);
    item.Sel = block && block->bPassthruOff == 0 ? 1 : 0;
    item.DMPubID = DMPUB_NONE;
    auto *type = static_cast<OPTTYPE *>(HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, sizeof(OPTTYPE)));
    auto *choices = static_cast<OPTPARAM *>(HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, 2 * sizeof(OPTPARAM)));
    if (type && choices) {
      type->cbSize = sizeof *type;
      type->Type = TVOT_COMBOBOX;
      type->Count = 2;
      type->pOptParam = choices;
      choices[0].cbSize = choices[1].cbSize = sizeof(OPTPARAM);
      choices[0].pData = LoadOemResourceString(p->hOEMHeap, texts, kDisable);
      choices[1].pData = LoadOemResourceString(p->hOEMHeap, texts, kEnable);
      item.pOptType = type;
    }
    FreeLibrary(texts);
  }
  state.ps_compatible = PrinterDword(p->hPrinter, u"HF_PsCompatible");
  state.image_mode = PrinterDword(p->hPrinter, u"HF_ImageMode");
  for (DWORD i = 0; p->pDrvOptItems && i < p->cDrvOptItems; ++i) {
    OPTITEM &item = p->pDrvOptItems[i];
    const BYTE id = item.DMPubID;
    bool hide = (id >= DMPUB_ORIENTATION && id <= DMPUB_MEDIATYPE) || (id >= DMPUB_QUALITY && id <= DMPUB_PAGEORDER);
    for (UINT_PTR name : kHiddenDocumentNames) hide = hide || NamedByResource(item, name);
    if (hide) item.Flags |= OPTIF_HIDE;
  }
  return S_OK;
}

HRESULT HideInstallableOptionItems(DocumentSheetState &state, IPrintOemDriverUI *driver, POEMCUIPPARAM p) {
  p->cOEMOptItems = 0;
  HMODULE texts = LoadResourceLibrary();
  WCHAR text[260];
  auto load = [&](UINT id) { return texts && LoadStringW(texts, id, text, 260) > 0 ? text : nullptr; };
  for (DWORD i = 0; p->pDrvOptItems && i < p->cDrvOptItems; ++i) {
    OPTITEM &item = p->pDrvOptItems[i];
    if (item.Level == 2 && StartsWith(item, load(kDuplexUnit))) {
      item.Flags |= OPTIF_CALLBACK;
      item.DMPubID = kDuplexUnitPubId;
    }
  }
  if (GetOsVersionClass() != -1) {
    for (DWORD i = 0; p->pDrvOptItems && i < p->cDrvOptItems; ++i) {
      OPTITEM &item = p->pDrvOptItems[i];
      bool hide = item.Level == 1 && NamedByResource(item, kHiddenPrinterName);
      for (UINT id : kHiddenPrinterItems) hide = hide || (item.Level == 2 && StartsWith(item, load(id)));
      if (hide) item.Flags |= OPTIF_HIDE;
    }
  }
  p->OEMCUIPCallback = &OEMPrinterUICallBack;
  if (auto *data = static_cast<PrinterItemsData *>(HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, sizeof(PrinterItemsData)))) {
    data->driver = driver;
    data->templates = state.templates;
    p->pOEMUserData = data;
  }
  if (texts) FreeLibrary(texts);
  return S_OK;
}

// The package's pages report their apply with a record of their own; the driver's item page with the items'
// user data.
const ApplyNowRecord *PageApply(PCPSUICBPARAM cb, POEMCUIPPARAM p) {
  return cb->UserData && cb->UserData != reinterpret_cast<ULONG_PTR>(p->pOEMUserData)
             ? reinterpret_cast<const ApplyNowRecord *>(cb->UserData)
             : nullptr;
}

void SetText(HANDLE printer, const char16_t *name, const WCHAR *text, DWORD bytes) {
  SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_SZ, reinterpret_cast<BYTE *>(const_cast<WCHAR *>(text)), bytes);
}

// What the printer sheet's Configure and Settings pages leave: the options, their LDCol value, and the host name
// and charge number the sheet read at its opening; the spooler hears of the change.
void StorePrinterSheet(HANDLE printer, const DeviceOptionBlock &options, const DeviceSheetState &device) {
  WCHAR charge[6] = {};
  const int n = MultiByteToWideChar(CP_ACP, 0, device.charge_number, int(strnlen(device.charge_number, 5)), charge, 5);
  charge[n > 0 ? n : 0] = 0;
  SetText(printer, u"ChargeNumber", charge, DWORD((lstrlenW(charge) + 1) * sizeof(WCHAR)));
  SetText(printer, u"Host", device.host, sizeof device.host);
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"DevOption"), REG_BINARY,
                  reinterpret_cast<BYTE *>(const_cast<DeviceOptionBlock *>(&options)), sizeof options);
  PRINTER_INFO_7W publish{nullptr, DSPRINT_UPDATE};
  SetPrinterW(printer, 7, reinterpret_cast<BYTE *>(&publish), 0);
}

}  // namespace

HRESULT HandleCommonUIProp(DocumentSheetState &state, IPrintOemDriverUI *driver, DWORD mode, POEMCUIPPARAM p) {
  if (!p || (mode != OEMCUIP_DOCPROP && mode != OEMCUIP_PRNPROP)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  state.param = state.record.oemParam = p;
  state.record.driverUI = driver;
  state.record.options = ReadDeviceOptionBlock(p->hPrinter);
  // Until the sheet call gives the pages theirs, the block these items edit is the sheet's working block (never
  // an earlier sheet's).
  if (mode == OEMCUIP_DOCPROP) {
    state.context = {p->poemuiobj, p->hPrinter, static_cast<OEMDEV *>(p->pOEMDM), p->dwFlags};
    state.record.context = &state.context;
  }
  return mode == OEMCUIP_DOCPROP ? AddPassThroughItem(state, p) : HideInstallableOptionItems(state, driver, p);
}

int CheckPosterModeAllowed(DocumentSheetState &state) {
  SheetContext ctx{};
  ctx.lParam = reinterpret_cast<LPARAM>(&state.record);
  return FixPosterSettingFor(&ctx, UiModel(), &UiTables().defaults);
}

int CheckPosterModeAllowed2(DocumentSheetState &state) {
  SheetContext ctx{};
  ctx.lParam = reinterpret_cast<LPARAM>(&state.record);
  return FixBookletKindFor(&ctx, UiModel(), &UiTables().defaults);
}


}  // namespace qv::psui

using namespace qv::psui;

QV_EXPORT LONG APIENTRY OEMDocUICallBack(PCPSUICBPARAM cb, POEMCUIPPARAM p) {
  if (!cb) return CPSUICB_ACTION_NONE;
  if (cb->hDlg) {
    // The driver's own OK and Cancel of the item page give way to the sheet's.
    for (int id : {1, 2})
      if (HWND control = GetDlgItem(cb->hDlg, id)) SetWindowPos(control, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOMOVE);
  }
  if (cb->Reason == CPSUICB_REASON_SETACTIVE) return CPSUICB_ACTION_OPTIF_CHANGED;
  if (cb->Reason != CPSUICB_REASON_APPLYNOW || !p || !p->pOEMDM || !p->pOEMOptItems) return CPSUICB_ACTION_NONE;
  auto *block = static_cast<OEMDEV *>(p->pOEMDM);
  auto *state = static_cast<DocumentSheetState *>(p->pOEMUserData);
  // A poster or booklet the printer cannot take goes back to the default before the block is sealed.
  if (state) {
    CheckPosterModeAllowed(*state);
    CheckPosterModeAllowed2(*state);
  }
  block->bPassthruOff = p->pOEMOptItems[0].Sel == 1 ? 0 : 1;
  UpdateOEMDevChecksum(block);
  // From the driver's own item page the sheet hears of the change; a page's apply report carries no sheet.
  if (state && cb->UserData == reinterpret_cast<ULONG_PTR>(state) && state->sheet && state->function)
    state->function(state->sheet, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(state->sheet), CPSUI_OK);
  return CPSUICB_ACTION_NONE;
}

QV_EXPORT LONG APIENTRY OEMPrinterUICallBack(PCPSUICBPARAM cb, POEMCUIPPARAM p) {
  if (!cb) return CPSUICB_ACTION_NONE;
  switch (cb->Reason) {
    case CPSUICB_REASON_SEL_CHANGED:
    case CPSUICB_REASON_PUSHBUTTON:
      return cb->pCurItem && cb->pCurItem->DMPubID == kReinitialisePubId ? CPSUICB_ACTION_REINIT_ITEMS
                                                                           : CPSUICB_ACTION_NONE;
    case CPSUICB_REASON_SETACTIVE: return CPSUICB_ACTION_OPTIF_CHANGED;
    case CPSUICB_REASON_OPTITEM_SETFOCUS:
      return GetOsVersionClass() == 0 ? CPSUICB_ACTION_OPTIF_CHANGED : CPSUICB_ACTION_NONE;
    case CPSUICB_REASON_APPLYNOW: {
      if (!p || !p->hPrinter) return CPSUICB_ACTION_NONE;
      // The options the printer sheet leaves: those a page edited, else the stored ones the driver's item page
      // left alone. Their LDCol value follows them.
      const ApplyNowRecord *page = PageApply(cb, p);
      const DeviceOptionBlock o = page && page->nestedOptions ? *page->nestedOptions : ReadDeviceOptionBlock(p->hPrinter);
      DWORD value = ComputeLdColValue(UiModel(), UiTables().device_options, FALSE, &o);
      SetPrinterDataW(p->hPrinter, const_cast<LPWSTR>(u"LDCol"), REG_DWORD, reinterpret_cast<BYTE *>(&value),
                      sizeof value);
      if (page && page->nestedOptions && page->nestedSecondState)
        StorePrinterSheet(p->hPrinter, o, *static_cast<const DeviceSheetState *>(page->nestedSecondState));
      return CPSUICB_ACTION_NONE;
    }
    default: return CPSUICB_ACTION_NONE;
  }
}
