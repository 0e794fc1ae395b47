// The private block behind the driver's part of the DEVMODE: its size, defaults, and conversion or merge of one
// DEVMODE into another. An input block that fails the checks is replaced by the defaults; nothing is read past
// what the public DEVMODE says it carries, nor written past the block's 7400 bytes.
#include <algorithm>
#include <cstring>

#include "layout_geometry.h"
#include "oemdev_block.h"
#include "paper_codes.h"
#include "ps_plugin.h"

namespace qv::ps {
namespace {

constexpr DWORD kHostSizeAt = 114;  // the driver's own part carries its size as a word here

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

void MergePaper(const ModelInfo *model, const DEVMODEW *in, DEVMODEW *out, OEMDEV &b) {
  if (in->dmPaperSize == 0 || in->dmPaperSize == 256 || FindPaperEntry(model, in->dmPaperSize))
    out->dmPaperSize = in->dmPaperSize;
  int width = out->dmPaperWidth, length = out->dmPaperLength;
  if (out->dmPaperSize == 256) {
    width = in->dmPaperWidth, length = in->dmPaperLength;
    if (length > 4570 && model)
      width = std::clamp<int>(width, std::min<int>(model->nUserPaperMinWidth, 900),
                              std::max<int>(model->nUserPaperMaxWidth, 2970));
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

HRESULT HandleOemDevMode(DWORD mode, POEMDMPARAM param) {
  if (!param || mode < OEMDM_SIZE || mode > OEMDM_MERGE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  const ModelTables &t = Tables();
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
      pub_out->dmFields |= DM_COLLATE;
      pub_out->dmCollate = CollateAllowed(param->hPrinter) ? pub_in->dmCollate : 0;
      MergePaper(t.model, pub_in, pub_out, out);
      if ((pub_in->dmFields & DM_SCALE) && pub_in->dmScale) pub_out->dmScale = pub_in->dmScale;
      out.nDefaultSource = InputTray(t.model, pub_in->dmDefaultSource);
      pub_out->dmDefaultSource = out.nDefaultSource;
      pub_out->dmFields |= DM_DEFAULTSOURCE;
      pub_out->dmICMMethod = out.ColorICM.nMethod;
      if (pub_in->dmFields & DM_DUPLEX) {
        if (out.nDuplex != 3 && out.nDuplex != 4)
          out.nDuplex = pub_in->dmDuplex == DMDUP_VERTICAL || pub_in->dmDuplex == DMDUP_HORIZONTAL ? 2 : 1;
      }
      MergeResolution(t.model, pub_in, out);
    }
  }
  FixResolution(out, t.model, pub_out);
  UpdateOEMDevChecksum(&out);
  std::memcpy(param->pOEMDMOut, &out, kOEMDevSize);
  return S_OK;
}

}  // namespace qv::ps
