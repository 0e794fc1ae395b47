// The device record's entry points: enable, complete, reset, disable, the glyph mode and the text entry.
#include <winspool.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entry_points.h"
#include "job_devmode.h"
#include "oemdev_block.h"
#include "job_framing.h"
#include "model/color_separator_texts.h"
#include "model_hold.h"
#include "page_geometry.h"
#include "printer_info.h"
#include "render_job.h"
#include "record/page_recording.h"
#include "escape/private_escapes.h"
#include "user_key.h"

namespace qv::render {
namespace {

// The built-in 8x8 ordered-dither threshold matrix, row by row.
constexpr BYTE kThresholds[64] = {
    248, 242, 200, 32,  12,  8,   72,  160, 224, 232, 192, 40,  16,  24,  64,  168,
    176, 184, 144, 96,  48,  56,  104, 136, 92,  84,  116, 132, 220, 212, 156, 124,
    12,  8,   76,  164, 248, 242, 204, 36,  20,  28,  68,  172, 228, 236, 196, 44,
    52,  60,  108, 140, 180, 188, 148, 100, 216, 208, 152, 120, 88,  80,  112, 128,
};

DEVHTINFO DeviceHalftone() {
  DEVHTINFO ht{};
  ht.HTFlags = HT_FLAG_HAS_BLACK_DYE;
  ht.HTPatternSize = HT_PATSIZE_8x8_M;
  ht.DevPelsDPI = 0;
  // Chromaticities and gammas are in ten-thousandths: Red is x = 0.6810, y = 0.3050, and a gamma
  // of 10000 is 1.0. The third member is the luminance, set here only for the white.
  COLORINFO &c = ht.ColorInfo;
  c.Red = {6810, 3050, 0};
  c.Green = {2260, 6550, 0};
  c.Blue = {1810, 500, 0};
  c.Cyan = {2000, 2450, 0};
  c.Magenta = {5210, 2100, 0};
  c.Yellow = {4750, 5100, 0};
  c.AlignmentWhite = {3324, 3474, 10000};
  c.RedGamma = c.GreenGamma = c.BlueGamma = 10000;
  c.MagentaInCyanDye = 1422;
  c.YellowInCyanDye = 952;
  c.CyanInMagentaDye = 787;
  c.YellowInMagentaDye = 495;
  c.CyanInYellowDye = 324;
  c.MagentaInYellowDye = 248;
  return ht;
}

// Copies at most chars - 1 characters into a cleared field, so the result is terminated and its
// tail is zero. A null source gives an empty name.
void CopyName(WCHAR *to, size_t chars, LPCWSTR from) {
  std::memset(to, 0, chars * sizeof(WCHAR));
  if (from == nullptr) return;
  for (size_t i = 0; i + 1 < chars && from[i] != u'\0'; ++i) to[i] = from[i];
}

LOGFONTW Font(LONG height, BYTE charset, BYTE pitch, const char16_t *face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = 400;
  lf.lfCharSet = charset;
  lf.lfOutPrecision = 2;
  lf.lfClipPrecision = 1;
  lf.lfPitchAndFamily = pitch;
  CopyName(lf.lfFaceName, LF_FACESIZE, face);
  return lf;
}

// The printer name from the printer's level-2 information.
bool ReadPrinterName(HANDLE printer, std::u16string &name) {
  PrinterInfo2 info(printer);
  if (info.get() == nullptr || info.get()->pPrinterName == nullptr) return false;
  name = info.get()->pPrinterName;
  return true;
}

// The folder of the printer's graphics driver, with its last backslash.
std::u16string DriverFolder(HANDLE printer) {
  DWORD needed = 0;
  // This call only asks for the size. The strings of DRIVER_INFO_2W lie inside the buffer, so the
  // path is copied out before the buffer goes.
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  if (needed == 0) return {};
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterDriverW(printer, nullptr, 2, buffer.data(), needed, &needed)) return {};
  auto *info = reinterpret_cast<DRIVER_INFO_2W *>(buffer.data());
  if (info->pDriverPath == nullptr) return {};
  std::u16string path = info->pDriverPath;
  size_t slash = path.find_last_of(u'\\');
  // Keeping the backslash lets the caller append a file name directly: C:\drv\a.dll gives C:\drv\.
  return slash == std::u16string::npos ? std::u16string{} : path.substr(0, slash + 1);
}

std::u16string DriverName(HANDLE printer) {
  PrinterInfo2 info(printer);
  return info.get() && info.get()->pDriverName ? std::u16string(info.get()->pDriverName) : std::u16string{};
}

// The user's output method for this printer ("...\OutputMethod", value "OutputMethodValue"); a missing or
// unreadable value takes the model's job-retention default, which is written back.
void ApplyUserOutputMethod(RenderPDEV *pdev) {
  const RenderModelState *state = CurrentRenderModel();
  BYTE fallback = state ? state->job_retention_default : 0;
  std::u16string driver = DriverName(pdev->hPrinter);
  std::u16string path = qv::stores::UserKeyPath(driver.c_str(), pdev->szPrinterName, u"OutputMethod");
  HKEY key = nullptr;
  if (qv::stores::OpenUserRegistryKey(path.c_str(), &key) != ERROR_SUCCESS) return;
  DWORD value = 0, type = 0, size = sizeof value;
  // Only a four-byte REG_DWORD is accepted; another type or size is treated like a missing value
  // and overwritten with the default.
  if (RegQueryValueExW(key, u"OutputMethodValue", nullptr, &type, reinterpret_cast<BYTE *>(&value), &size) ==
          ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof value) {
    pdev->pDevMode->devmode.block.nOutputMethod = static_cast<BYTE>(value);
  } else {
    DWORD stored = fallback;
    RegSetValueExW(key, u"OutputMethodValue", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&stored), sizeof stored);
    pdev->pDevMode->devmode.block.nOutputMethod = fallback;
  }
  // Both branches have written to the block, so its checksum has to be renewed before anyone
  // compares it.
  UpdateOEMDevChecksum(&pdev->pDevMode->devmode.block);
  RegCloseKey(key);
}

// Has to run after pDevMode is set and before InitDeviceRecord, which derives the geometry and the
// font height from the orientation and resolution stored here. An orientation other than 2 becomes
// 1.
void InitJobValues(RenderPDEV *pdev) {
  const OEMDEV &b = pdev->pDevMode->devmode.block;
  pdev->nOrientation = b.nOrientation == 2 ? 2 : 1;
  pdev->nResoH = b.nResoH;
  pdev->nResoV = b.nResoV;
  pdev->nResoHV = b.nResoHV;
  pdev->nCopies = b.nCopies;
  pdev->cbOutputCapacity = kOutputCapacity;
}

// On false the record is only partly filled, and DrvEnablePDEV passes it to FreeRecord. A handle
// released in here must therefore be set to null as well.
bool InitDeviceRecord(RenderPDEV *pdev, LPCWSTR printerName, LPCWSTR port, HANDLE printer) {
  CopyName(pdev->szPrinterName, 260, printerName);
  CopyName(pdev->szPortName, 260, port);
  PageGeometry g = BuildPageGeometry(*pdev->pDevMode, pdev->nOrientation);
  pdev->geometry = pdev->bandGeometry = pdev->referenceGeometry = g;
  pdev->nMinBands = pdev->nMaxBands = 1;
  pdev->nBandAlignX = 4;
  pdev->nBandAlignY = 1;
  bool landscape = pdev->nOrientation == 2;
  pdev->nBandOrder = !landscape ? 17 : pdev->pDevMode->devmode.block.bLandscape270 ? 18 : 34;
  // Twelve points in device pixels, rounded up: at 400 dpi (4800 + 71) / 72 gives 67. A negative
  // lfHeight asks for the character height without internal leading.
  LONG height = -((pdev->nResoH * 12 + 71) / 72);
  pdev->lfDefault = Font(height, 128, 17, u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF");
  pdev->lfAnsiVar = Font(height, 0, 34, u"Helvetica");
  pdev->lfAnsiFixed = Font(height, 0, 49, u"Courier");
  pdev->hPrinter = printer;
  pdev->pSelf = pdev;
  std::u16string font_module = DriverFolder(printer) + u"QVPDRJ1F.DLL";
  pdev->hFontModule = EngLoadModule(font_module.data());
  if (pdev->hFontModule == nullptr) return false;
  BuildDeviceFontTable(pdev->hFontModule, pdev->pDevMode->devmode.block.nDeviceFontLimit,
                       JobOf(pdev).text.device_fonts);
  pdev->hpalDefault = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  if (pdev->hpalDefault == nullptr) {
    EngFreeModule(pdev->hFontModule);
    // Cleared because FreeRecord would otherwise free the same module a second time.
    pdev->hFontModule = nullptr;
    return false;
  }
  pdev->nOrientationCopy = pdev->nOrientation;
  pdev->nEnableResoH = pdev->nResoH;
  pdev->nMatrixKind = 3;
  std::memcpy(pdev->abThresholds, kThresholds, sizeof kThresholds);
  pdev->devHalftone = DeviceHalftone();
  pdev->hOverlayForm = INVALID_HANDLE_VALUE;
  return true;
}

// Frees what enable made; the record itself last.
void FreeRecord(RenderPDEV *pdev) {
  // Also takes a half-built record: palette and font module handles not yet made are null and
  // skipped. The record came from calloc and goes back with free, while pJob was made with new and
  // needs delete.
  FreeColorModeCommands(pdev->pColorModeCommands);
  pdev->pColorModeCommands = nullptr;
  if (pdev->hpalDefault != nullptr) EngDeletePalette(pdev->hpalDefault);
  if (pdev->hFontModule != nullptr) EngFreeModule(pdev->hFontModule);
  delete pdev->pJob;
  pdev->wCheck = pdev->wCheck2 = 0;
  std::free(pdev);
}

bool CheckBoth(DHPDEV a, DHPDEV b) { return CheckRenderPDEV(a) && CheckRenderPDEV(b); }

}  // namespace

// Recognizes a live device record by its size and two check words, which DrvEnablePDEV sets once
// the settings are merged and FreeRecord clears. A non-null argument must point at readable
// memory, since the fields are read directly.
bool CheckRenderPDEV(const void *record) {
  if (record == nullptr) return false;
  const auto *pdev = static_cast<const RenderPDEV *>(record);
  return pdev->wCheck == kPdevCheckWord && pdev->dwSize == kPdevSize && pdev->wCheck2 == kPdevCheckWord;
}

RenderPDEV *RecordOfSurface(SURFOBJ *surface) {
  return surface ? reinterpret_cast<RenderPDEV *>(surface->dhpdev) : nullptr;
}

// Builds the record in stages that rely on the earlier ones: model hold, printer name, zeroed
// record, job object and merged settings, check words, job values, fonts and palette, job state. A
// failure after the hold is taken frees what was made, releases the hold and returns null. On
// success the hold stays with the record until DrvDisablePDEV.
DHPDEV WINAPI DrvEnablePDEV(DEVMODEW *pdm, LPWSTR port, ULONG cPat, HSURF *patterns, ULONG cjGdiInfo,
                            ULONG *gdiInfo, ULONG cjDevInfo, DEVINFO *devInfo, HDEV hdev, LPWSTR device,
                            HANDLE printer) {
  (void)hdev;
  (void)device;
  if (!AcquireRenderModel()) return nullptr;
  std::u16string name;
  if (!ReadPrinterName(printer, name)) {
    ReleaseRenderModel();
    return nullptr;
  }
  // calloc runs no constructors, so state that needs constructing belongs in RenderJob, which is
  // made with new. The zeros are what lets FreeRecord tell unset handles.
  auto *pdev = static_cast<RenderPDEV *>(std::calloc(1, sizeof(RenderPDEV)));
  if (pdev == nullptr) {
    ReleaseRenderModel();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const ModelInfo *model = CurrentRenderModel()->model;
  pdev->pJob = new (std::nothrow) RenderJob;
  if (pdev->pJob == nullptr || !MergeDevModeForPdev(&pdev->fullDevMode, pdm, printer, name.c_str(), model)) {
    FreeRecord(pdev);
    ReleaseRenderModel();
    return nullptr;
  }
  pdev->wCheck = pdev->wCheck2 = kPdevCheckWord;
  pdev->dwSize = kPdevSize;
  // Must be set before the next two calls, which read the settings through it.
  pdev->pDevMode = &pdev->fullDevMode;
  InitJobValues(pdev);
  if (!InitDeviceRecord(pdev, name.c_str(), port, printer) || !UpdateJobState(pdev, kJobStateEnable)) {
    FreeRecord(pdev);
    ReleaseRenderModel();
    return nullptr;
  }
  KeepRenderModelForProcess();
  FillGdiInfo(*pdev, gdiInfo, cjGdiInfo);
  FillDevInfo(*pdev, devInfo, cjDevInfo);
  if (patterns != nullptr) std::fill(patterns, patterns + cPat, nullptr);
  return reinterpret_cast<DHPDEV>(pdev);
}

VOID WINAPI DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  if (!CheckRenderPDEV(dhpdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  reinterpret_cast<RenderPDEV *>(dhpdev)->hdev = hdev;
}

// Moves a running job to a new record. The old record first ends its page, its open tab work and
// its buffered output; only then are flags, counters and stream state copied, so the new record
// takes over what those steps left. The old record is not freed here and keeps its model hold
// until DrvDisablePDEV is called for it.
BOOL WINAPI DrvResetPDEV(DHPDEV oldPdev, DHPDEV newPdev) {
  if (!CheckBoth(oldPdev, newPdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto *from = reinterpret_cast<RenderPDEV *>(oldPdev);
  auto *to = reinterpret_cast<RenderPDEV *>(newPdev);
  if (JobOf(from).out.flags & kOutPageBegun) EndRenderPage(from);
  FinishTabWork(from);  // a tab page left open ends with the old record's stream
  FlushJobOutput(from);
  JobOf(to).out.flags = JobOf(from).out.flags;
  to->dwOutputState = from->dwOutputState;
  to->nPhysicalPage = from->nPhysicalPage;
  to->nPageCount3 = from->nPageCount3;
  to->nDocPage = from->nDocPage;
  // Names and the job id are copied only when the old record has them, so an empty port does not
  // wipe the one set at enabling.
  if (from->szPortName[0] != u'\0') std::memcpy(to->szPortName, from->szPortName, sizeof to->szPortName);
  if (from->szDocName[0] != u'\0') std::memcpy(to->szDocName, from->szDocName, sizeof to->szDocName);
  if (from->dwJobId != 0) to->dwJobId = from->dwJobId;
  to->dwFallbackJobId = from->dwFallbackJobId;
  std::memcpy(to->interimRecord, from->interimRecord, sizeof to->interimRecord);
  to->bStreamOpened = from->bStreamOpened;
  // The stream writers' page state goes on with the job (tray and duplex already sent, side counter).
  JobOf(to).xl.page = JobOf(from).xl.page;
  CarryOverRecordingState(from, to);
  CarryOverEscapeState(from, to);
  // The settings were merged at enabling, so the user's stored method now replaces the one they
  // brought.
  ApplyUserOutputMethod(to);
  return TRUE;
}

VOID WINAPI DrvDisablePDEV(DHPDEV dhpdev) {
  if (!CheckRenderPDEV(dhpdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  auto *pdev = reinterpret_cast<RenderPDEV *>(dhpdev);
  // The job state is updated while the record and its job object still exist; the model hold taken
  // at enabling goes last.
  UpdateJobState(pdev, kJobStateDisable);
  FreeRecord(pdev);
  ReleaseRenderModel();
}

ULONG WINAPI DrvGetGlyphMode(DHPDEV, FONTOBJ *) { return FO_GLYPHBITS; }

}  // namespace qv::render
