// The private block behind the driver's part of the DEVMODE: its size, defaults, and conversion or merge of one
// DEVMODE into another. An input block that fails the checks is replaced by the defaults; nothing is read past
// what the public DEVMODE says it carries, nor written past the block's 7400 bytes.
#include <algorithm>
#include <cstring>
#include <cwctype>
#include <vector>

#include "custom_paper_lists.h"
#include "duplex_merge.h"
#include "layout_geometry.h"
#include "mono_driver.h"
#include "oemdev_block.h"
#include "paper_codes.h"
#include "ps_plugin.h"

namespace qv::ps {
namespace {

constexpr DWORD kHostSizeAt = 114;  // the driver's own part carries its size as a word here

bool IsServerFormCode(LONG code) { return code > 0 && (code & 0x1000) != 0; }

// A spooler form the plug-in may print on: the settings library's filter (inside the model's sizes, not named
// like a model paper).
bool IsUsableServerForm(const ModelInfo *model, const FORM_INFO_1W &form) {
  return qv::stores::IsServerFormOffered(model, nullptr, form, nullptr) != FALSE;
}

// "DevOption": its all-forms switch (the word at 956) lets printer and built-in forms be used besides user forms.
bool AllFormsSwitch(HANDLE printer) {
  BYTE option[972];
  DWORD type = 0, needed = 0;
  if (!printer || GetPrinterDataW(printer, const_cast<LPWSTR>(u"DevOption"), &type, option, sizeof option,
                                  &needed) != ERROR_SUCCESS || needed != sizeof option)
    return false;
  WORD all;
  std::memcpy(&all, option + 956, sizeof all);
  return all != 0;
}

bool IsExcel(std::u16string_view name) {
  constexpr std::u16string_view kExcel = u"EXCEL.EXE";
  if (name.size() != kExcel.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::towupper(name[i]) != kExcel[i]) return false;
  return true;
}

// The program this process runs: its file name and extension.
bool CallerIsExcel() {
  WCHAR path[MAX_PATH + 1] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string_view full(path, std::min<DWORD>(n, MAX_PATH));
  const size_t slash = full.find_last_of(u"\\/");
  return IsExcel(slash == std::u16string_view::npos ? full : full.substr(slash + 1));
}

// The program that last converted the block in the UI plug-in (at most 15 characters).
bool BlockFromExcel(const OEMDEV &b) {
  WCHAR name[16];
  std::memcpy(name, b.szHostExeName, sizeof name);  // the field may lie at an odd address
  name[15] = 0;
  return IsExcel(name);
}

LONG ExcelJobCtrl(HANDLE printer, const ModelTables &t) {
  DWORD value = 0;
  if (printer && ReadUserDword(printer, t.vendor, u"ExcelJobCtrl", &value)) return static_cast<LONG>(value);
  return t.model ? t.model->nDefaultSettings : 0;
}

// Double-sided: the binding position moves between its side and its head-or-foot family with the paper's
// orientation.
void TranslateDuplexBinding(const ModelInfo *model, OEMDEV &b) {
  if (b.nDuplex != 2) return;
  static constexpr std::pair<BYTE, BYTE> kToSide[] = {{4, 2}, {5, 3}, {6, 0}, {7, 1}, {11, 10}};
  static constexpr std::pair<BYTE, BYTE> kToHead[] = {{0, 6}, {1, 7}, {2, 4}, {3, 5}, {10, 11}};
  const bool side = IsBindingOnSide(model, b.nOrientation, b);
  for (const auto &[from, to] : side ? kToSide : kToHead)
    if (b.nBinding == from) {
      b.nBinding = to;
      return;
    }
}

// Page and printable size of a paper code as the block holds it: custom, held and form sizes take the model's
// common margins.
bool PrintableSize(const ModelInfo *model, LONG code, LONG width, LONG length, LONG (&out)[2]) {
  const LONG *margins = model->anUserPaperMargin;
  if (const PaperSizeItem *row = code == 256 || IsServerFormCode(code) || (code >= 512 && code <= 522)
                                     ? nullptr : FindPaperEntry(model, code))
    margins = row->anMargin;
  out[0] = width - margins[0] - margins[2];
  out[1] = length - margins[1] - margins[3];
  return out[0] > 0 && out[1] > 0;
}

// Size of the driver's part between the public DEVMODE and the block, or 0 when it cannot be read inside
// dmDriverExtra.
DWORD DriverPartSize(const DEVMODEW *pub) {
  if (pub->dmDriverExtra <= kHostSizeAt + 2) return 0;
  WORD size;
  std::memcpy(&size, reinterpret_cast<const BYTE *>(pub) + pub->dmSize + kHostSizeAt, sizeof size);
  return size;
}

bool SameText(const CHAR *a, const CHAR *b, size_t n) { return strncmp(a, b, n) == 0; }

void SetResolution(OEMDEV &b, const ResolutionItem &r, DEVMODEW *pub) {
  b.byResolution = static_cast<BYTE>(r.head.nValue);
  b.nResoH = static_cast<SHORT>(r.wResolutionX);
  b.nResoV = static_cast<SHORT>(r.wResolutionY);
  b.nResoHV = static_cast<SHORT>(r.wThird);
  b.nBitsPixel = static_cast<SHORT>(r.wBitDepth);
  if (pub) pub->dmPrintQuality = b.nResoH, pub->dmYResolution = b.nResoV;
}

bool FitsPixels(const OEMDEV &b, long h, long v) {
  return (b.sizPaper.cx * h + 127) / 254 <= 32767 && (b.sizPaper.cy * v + 127) / 254 <= 32767;
}

// A page too large for the chosen resolution takes the first model resolution it fits at.
void FixResolution(OEMDEV &b, const ModelInfo *model, DEVMODEW *pub) {
  if (FitsPixels(b, b.nResoH, b.nResoV) || !model) return;
  for (const ResolutionItem *r = model->pResolution; r && r->head.szKey[0]; ++r)
    if (FitsPixels(b, r->wResolutionX, r->wResolutionY)) {
      SetResolution(b, *r, pub);
      return;
    }
}

void MergePaper(const ModelInfo *model, HANDLE printer, bool all_forms, const DEVMODEW *in, DEVMODEW *out,
                OEMDEV &b) {
  if (in->dmPaperSize == 0 || IsPaperSizeIdSupported(model, printer, in->dmPaperSize, all_forms))
    out->dmPaperSize = in->dmPaperSize;
  int width = out->dmPaperWidth, length = out->dmPaperLength;
  SIZE form{};
  if (out->dmPaperSize == 256) {
    width = in->dmPaperWidth, length = in->dmPaperLength;
    if (length > 4570 && model)
      width = std::clamp<int>(width, std::min<int>(model->nUserPaperMinWidth, 900),
                              std::max<int>(model->nUserPaperMaxWidth, 2970));
  } else if (IsServerFormCode(out->dmPaperSize)) {
    if (IsPaperSizeIdSupported(model, printer, out->dmPaperSize, all_forms, &form)) width = form.cx, length = form.cy;
  } else if (const PaperSizeItem *row = FindPaperEntry(model, out->dmPaperSize)) {
    width = row->nWidth, length = row->nLength;
  }
  out->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
  out->dmPaperWidth = static_cast<short>(width);
  out->dmPaperLength = static_cast<short>(length);
  LONG code = out->dmPaperSize;
  if (code == 0) {
    code = 256;
    for (const PaperSizeItem *row = model ? model->pPaperSize : nullptr; row && row->head.szKey[0]; ++row)
      if (std::abs(row->nWidth - in->dmPaperWidth) <= 3 && std::abs(row->nLength - in->dmPaperLength) <= 3) {
        code = row->head.nValue;
        break;
      }
    // The public part names the paper the size matched (or custom), so that both parts agree.
    out->dmPaperSize = static_cast<short>(code);
  }
  b.nPaperSize = static_cast<SHORT>(code);
  if (code == 256) b.sizInUserDefPaperMM = {static_cast<SHORT>(width), static_cast<SHORT>(length)};
  b.sizPaper = {static_cast<SHORT>(width), static_cast<SHORT>(length)};
}

void MergeResolution(const ModelInfo *model, const DEVMODEW *in, OEMDEV &b) {
  if (!(in->dmFields & (DM_PRINTQUALITY | DM_YRESOLUTION)) || !model) return;
  for (const ResolutionItem *r = model->pResolution; r && r->head.szKey[0]; ++r)
    if (r->wResolutionX == in->dmPrintQuality && r->wResolutionY == in->dmYResolution) {
      if (b.nResoH != in->dmPrintQuality || b.nResoV != in->dmYResolution) SetResolution(b, *r, nullptr);
      return;
    }
}

// Printer data "LDCol": nonzero lets the application's collate choice through.
bool CollateAllowed(HANDLE printer) {
  DWORD value = 0, type = 0, needed = 0;
  return printer && GetPrinterDataW(printer, const_cast<LPWSTR>(u"LDCol"), &type, reinterpret_cast<LPBYTE>(&value),
                                    sizeof value, &needed) == ERROR_SUCCESS && value != 0;
}

// The tray the application asked for when it is one of the model's named input trays, else the automatic one.
SHORT InputTray(const ModelInfo *model, short asked) {
  static constexpr const char *kTrays[] = {"InTrayAuto", "InTray1", "InTray2", "InTray3", "InTray4",
                                           "InTray5", "InTrayManual", "InTrayLCT"};
  SHORT automatic = 7;
  for (const TrayItem *t = model ? model->pInTray : nullptr; t && t->head.szKey[0]; ++t)
    for (const char *name : kTrays)
      if (std::strncmp(t->head.szKey, name, sizeof t->head.szKey) == 0) {
        if (t->head.nValue == asked) return asked;
        if (name == kTrays[0]) automatic = static_cast<SHORT>(t->head.nValue);
      }
  return automatic;
}

}  // namespace

BOOL ValidateOEMDev(const DEVMODEW *pub, const BYTE *bytes, const OEMDEV &defaults) {
  if (!bytes) return FALSE;
  if (pub && pub->dmDriverExtra != kOEMDevSize + DriverPartSize(pub)) return FALSE;
  OEMDEV b;
  std::memcpy(&b, bytes, sizeof b);
  return b.dwSize == kOEMDevSize && b.dwSignature == kOEMDevSignature && b.dwVersion == kOEMDevVersion &&
         b.dwSizeCopy == kOEMDevSize && SameText(b.szModelId, defaults.szModelId, sizeof b.szModelId) &&
         SameText(b.szPdlName, defaults.szPdlName, sizeof b.szPdlName) && OEMDevChecksum(&b) == [&] {
           DWORD stored;
           std::memcpy(&stored, bytes + kOEMDevChecksumAt, sizeof stored);
           return stored;
         }();
}

// Printer overlays need a form list: without one the overlay choice is dropped.
void DropOverlayWithoutForms(const ModelInfo *model, const std::u16string &vendor, HANDLE printer, OEMDEV &b) {
  if (!model || model->Overlay_DlgType != 0 || !b.bOverlay) return;
  DWORD count = 0;
  if (printer && ReadUserDword(printer, vendor, u"FormCount", &count) && count != 0) return;
  b.bOverlay = 0;
  std::memset(b.szOvlFname_PS, 0, sizeof b.szOvlFname_PS);
}

// An output paper that follows the document paper, where the model cannot print that paper itself, becomes the
// default paper; an automatic zoom fits the page on it.
void FixOutputPaper(const ModelInfo *model, const OEMDEV &defaults, OEMDEV &b) {
  const LONG code = b.nPaperSize;
  if (!model || code == 256 || IsServerFormCode(code) || (code >= 512 && code <= 522) || !FindPaperEntry(model, code))
    return;
  if (b.nOutPaperSize != 357 && b.nOutPaperSize != 358) return;
  for (const OutPaperSizeItem *o = model->pOutPaperSize; o && o->head.szKey[0]; ++o)
    if (o->head.nValue == code) return;
  const PaperSizeItem *to = FindPaperEntry(model, defaults.nPaperSize);
  if (!to) return;
  b.nOutPaperSize = defaults.nPaperSize;
  b.sizOutPaper = {static_cast<SHORT>(to->nWidth), static_cast<SHORT>(to->nLength)};
  LONG page[2], sheet[2];
  if (b.bScaleAuto && PrintableSize(model, code, b.sizPaper.cx, b.sizPaper.cy, page) &&
      PrintableSize(model, to->head.nValue, to->nWidth, to->nLength, sheet))
    b.nScale = static_cast<SHORT>(std::min((sheet[0] * 200 + page[0]) / (2 * page[0]),
                                           (sheet[1] * 200 + page[1]) / (2 * page[1])));
}

BOOL NormalizeBindingPosition(const ModelInfo *model, OEMDEV &b) {
  const BYTE before = b.nBinding;
  if (!model || !model->BindingEdge) {
    if (b.nBinding < 14 || b.nBinding > 17) b.nBinding = 14;  // one edge: binding is automatic
  } else {
    const LONG r = GetNupRotation(b, true);  // square paper counts as portrait
    static constexpr BYTE kTurned[8] = {2, 3, 2, 3, 4, 5, 4, 5}, kUpright[8] = {0, 1, 0, 1, 6, 7, 6, 7};
    if (r == 1) b.nBinding = b.nBinding >= 8 ? 2 : kTurned[b.nBinding];
    else if (r == 0) b.nBinding = b.nBinding >= 8 ? 0 : kUpright[b.nBinding];
  }
  return b.nBinding != before;
}

bool IsPaperSizeIdSupported(const ModelInfo *model, HANDLE printer, LONG code, bool all_forms, SIZE *form_size) {
  if (code == 0 || code == 256 || FindPaperEntry(model, code)) return true;
  if (!IsServerFormCode(code) || !printer) return false;
  DWORD needed = 0, count = 0;
  EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
  if (needed < sizeof(FORM_INFO_1W)) return false;
  std::vector<BYTE> forms(needed);
  if (!EnumFormsW(printer, 1, forms.data(), needed, &needed, &count)) return false;
  const LONG n = code - 0x1000;  // the n-th form, from 1
  if (n < 1 || static_cast<DWORD>(n) > count || n * sizeof(FORM_INFO_1W) > forms.size()) return false;
  FORM_INFO_1W form;
  std::memcpy(&form, forms.data() + (n - 1) * sizeof form, sizeof form);
  if (!IsUsableServerForm(model, form) || (form.Flags != FORM_USER && !all_forms)) return false;
  if (form_size) *form_size = {form.Size.cx / 100, form.Size.cy / 100};  // thousandths to tenths of a millimetre
  return true;
}

void ApplyMonoDriverDefaults(OEMDEV &b, HANDLE printer, const DEVMODEW *pub) {
  WCHAR name[CCHDEVICENAME + 1] = {};
  if (pub) std::memcpy(name, pub->dmDeviceName, sizeof pub->dmDeviceName);
  if ((printer || name[0]) && IsMonoDriver(printer, name)) ForceMonoSettings(&b);
}

HRESULT HandleOemDevMode(const ModelTables &t, DWORD mode, POEMDMPARAM param) {
  if (!param || mode < OEMDM_SIZE || mode > OEMDM_MERGE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  if (mode == OEMDM_SIZE) {
    param->cbBufSize = kOEMDevSize;
    return S_OK;
  }
  if (!param->pOEMDMOut) return mode == OEMDM_DEFAULT ? E_FAIL : S_OK;
  OEMDEV out;
  DEVMODEW *pub_out = param->pPublicDMOut;
  const DEVMODEW *pub_in = param->pPublicDMIn;
  if (mode == OEMDM_DEFAULT) {
    out = t.defaults;
    ApplyMonoDriverDefaults(out, param->hPrinter, pub_in ? pub_in : pub_out);
    // The driver's default public DEVMODE, when it hands one in, takes the block's defaults.
    if (DEVMODEW *pub = param->pPublicDMIn) {
      pub->dmPaperSize = out.nPaperSize;
      pub->dmMediaType = static_cast<DWORD>(out.nMediaType);
      pub->dmDefaultSource = out.nDefaultSource;
      pub->dmPrintQuality = out.nResoH;
      pub->dmYResolution = out.nResoV;
      pub->dmColor = t.model && t.model->bColorDevice == 0 ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
    }
    if (out.nColorMatch != 7) out.ColorICM.nMethod = 1;
    if (pub_out) {
      pub_out->dmFields |= DM_COLLATE;
      pub_out->dmCollate = CollateAllowed(param->hPrinter) ? 1 : 0;
      out.bCollate = 0;
      pub_out->dmICMMethod = DMICMMETHOD_NONE;
    }
  } else {
    const auto *in = static_cast<const BYTE *>(param->pOEMDMIn);
    if (!in || !ValidateOEMDev(pub_in, in, t.defaults)) {
      out = t.defaults;
    } else {
      std::memcpy(&out, in, sizeof out);  // both size fields are 7400 in a valid block
      if (pub_in && (pub_in->dmFields & DM_COPIES)) {
        const int most = t.model && t.model->nCopiesMax > 0 ? t.model->nCopiesMax : 9999;
        out.nCopies = static_cast<WORD>(std::clamp<int>(pub_in->dmCopies, 1, most));
        if (pub_out) pub_out->dmCopies = static_cast<short>(out.nCopies);
      }
      if (pub_in && (pub_in->dmFields & DM_ORIENTATION)) {
        if (pub_in->dmOrientation == 1 || pub_in->dmOrientation == 2)
          out.nOrientation = static_cast<BYTE>(pub_in->dmOrientation);
        if (pub_out) pub_out->dmOrientation = out.nOrientation;
      }
    }
    out.dwSize = out.dwSizeCopy = kOEMDevSize;
    out.dwSignature = kOEMDevSignature;
    out.dwVersion = kOEMDevVersion;
    if (pub_in && pub_out) {
      HANDLE printer = param->hPrinter;
      const bool all_forms = AllFormsSwitch(printer);
      pub_out->dmFields |= DM_COLLATE;
      pub_out->dmCollate = CollateAllowed(printer) ? pub_in->dmCollate : 0;
      const LONG excel_ctrl = ExcelJobCtrl(printer, t);
      if (excel_ctrl && CallerIsExcel()) pub_out->dmFields &= ~static_cast<DWORD>(DM_DUPLEX);
      MergePaper(t.model, printer, all_forms, pub_in, pub_out, out);
      if ((pub_in->dmFields & DM_SCALE) && pub_in->dmScale) pub_out->dmScale = pub_in->dmScale;
      out.nDefaultSource = InputTray(t.model, pub_in->dmDefaultSource);
      pub_out->dmDefaultSource = out.nDefaultSource;
      pub_out->dmFields |= DM_DEFAULTSOURCE;
      pub_out->dmICMMethod = out.ColorICM.nMethod;
      // A block Excel converted keeps its own duplex choice: Excel's public part does not carry it.
      const bool excel = excel_ctrl && BlockFromExcel(out);
      if ((pub_in->dmFields & DM_DUPLEX) || excel) {
        if (excel) {
          pub_out->dmDuplex = pub_in->dmDuplex;
        } else {
          MergeDuplexSetting(t.model, &out, *pub_in);
        }
        pub_out->dmDuplex = DuplexModeFromBlock(t.model, out, pub_out->dmDuplex);
      }
      MergeResolution(t.model, pub_in, out);
      NormalizeBindingPosition(t.model, out);
      TranslateDuplexBinding(t.model, out);
      DropOverlayWithoutForms(t.model, t.vendor, printer, out);
    }
  }
  FixOutputPaper(t.model, t.defaults, out);
  FixResolution(out, t.model, pub_out);
  UpdateOEMDevChecksum(&out);
  std::memcpy(param->pOEMDMOut, &out, kOEMDevSize);
  return S_OK;
}

}  // namespace qv::ps
