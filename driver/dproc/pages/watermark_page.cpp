// The Watermarks/Forms page: the watermark switch and choice (the model's watermarks after the sheet's own),
// the overlay form with its pages and placement, copy protection, the date/time and page-number stamps and the
// header/footer switch. The device overlay slots are reset with every initialisation.
#include <prsht.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "default_oemdev.h"
#include "devmode.h"
#include "device_overlay_list.h"
#include "dialog_functions.h"
#include "easyset_sheet.h"
#include "form_store.h"
#include "header_footer_rows.h"
#include "input_rules.h"
#include "page_common.h"
#include "preview.h"
#include "settings_fixups.h"
#include "sibling_path.h"
#include "vmd_file.h"
#include "model_generation.h"
#include "watermark_fit.h"
#include "watermark_store.h"

namespace {

constexpr int kWatermarkOn = 1208, kWatermarks = 1280, kWatermarkEdit = 1255, kOverlayOn = 1205,
              kCreateForm = 1276, kForms = 1326, kOvlPages = 1272, kOvlPlacement = 1275, kOvlInfo = 1279,
              kCopyProtect = 1164, kCopyGuard = 3175, kCopyProtectSetting = 1166, kDateTime = 2113, kPageNo = 2114,
              kStampSetting = 2115, kHeaderFooter = 1202, kHeaderFooterSetting = 1162, kDefault = 1032,
              kHeaderFooterSettings = 2116;
constexpr UINT kHelpContext = 7000;
constexpr int kLockList[] = {1235, 1123, 1130, 1131, 1132, 1133, 1134, 1326, 1272, 1275, 1276, 1205, 3103, 3104,
                             3106, 1032, 1208, 1280, 1056, 1054, 1234, 2113, 2114, 1202, 2116, 1164, 2338, 3175};
// The sub-dialogs' templates.
constexpr int kWatermarkSettingTemplate = 111, kOverlayInfoTemplate = 119, kOverlayInfoTemplate2 = 212,
              kPrinterOverlayInfoTemplate = 195, kCopyProtectEditor = 198, kStampEditor = 2124,
              kCopyGuardEditor = 215, kDateTimeTemplate1 = 2055, kDateTimeTemplate = 191, kHeaderFooterTemplate = 185,
              kNumberingSetting = 2339, kNumberingTemplate = 193, kDeviceOverlayTemplate = 3108;

OEMDEV &Block(HWND page) { return *GetWorkOEMDev(GetSheetContext(page)); }

// What the page's instances of one sheet share (the sheet and My Tab may each show the page): the count of live
// instances, the display's face names and the watermark preview record, both going with the last instance.
struct SheetWoState {
  int instances = 0;
  std::vector<PageFaceName> faces;
};
std::map<const SheetContext *, SheetWoState> g_sheets;  // the sheet's UI thread only

void CountInstanceOn(HWND page, const SheetContext *ctx) {
  SheetWoState &state = g_sheets[ctx];
  if (state.faces.empty()) {
    state.faces = ListDisplayFaces(page);
  }
  SheetUiState *ui = GetSheetUiState(ctx);
  if (state.instances++ == 0 && ui && !ui->preview.wmkPreview) ui->preview.wmkPreview = new WatermarkPreviewRecord{};
}

void CountInstanceOff(const SheetContext *ctx) {
  auto it = g_sheets.find(ctx);
  if (it == g_sheets.end() || --it->second.instances > 0) return;
  if (SheetUiState *ui = GetSheetUiState(ctx)) {
    delete ui->preview.wmkPreview;
    ui->preview.wmkPreview = nullptr;
  }
  g_sheets.erase(it);
}

// The preview record follows the job's paper: tenths of a millimetre, hundredths of an inch and points, the
// sides exchanged for a landscape document.
void FillPreviewRecord(HWND page) {
  const SheetContext *ctx = GetSheetContext(page);
  SheetUiState *ui = GetSheetUiState(ctx);
  WatermarkPreviewRecord *r = ui ? ui->preview.wmkPreview : nullptr;
  const OEMDEV *b = GetWorkOEMDev(ctx);
  if (!r || !b) return;
  LONG width = 0, length = 0, left = 0, top = 0, right = 0, bottom = 0;
  if (!GetPaperDimensions(GetSheetDevMode(ctx), b, nullptr, 0, b->nPaperSize, 0, &width, &length, &left, &top, &right,
                          &bottom))
    return;
  if (b->nOrientation != 1) std::swap(width, length);
  r->paperTenthMm[0] = r->paperTenthMm[1] = 0;
  r->paperTenthMm[2] = width;
  r->paperTenthMm[3] = length;
  r->zero[0] = r->zero[1] = 0;
  r->widthHundredthIn = (width * 100 + 127) / 254;
  r->lengthHundredthIn = (length * 100 + 127) / 254;
  r->paperPoints[0] = r->paperPoints[1] = 0;
  r->paperPoints[2] = r->widthHundredthIn * 72 / 100;
  r->paperPoints[3] = r->lengthHundredthIn * 72 / 100;
  ResolveDisplayFontFace(r, b);
}
void Check(HWND page, int id, LONG on) { ShowCheck(page, id, on); }

// The model's watermarks, read once.
const DefaultWatermarks &ModelWatermarks() {
  static DefaultWatermarks table{};
  static std::once_flag once;
  std::call_once(once, [] {
    std::u16string path = ModuleSiblingPath(LinkedModule(), LibraryModelFileName());
    VmdFile *file = path.empty() ? nullptr : VmdOpenFile(reinterpret_cast<LPCWSTR>(path.c_str()));
    if (!file) return;
    VmdLoadDefaultWatermarks(file, PageModel(), &table);
    VmdCloseFile(file);
  });
  return table;
}

// "Default" gives the model's own watermarks in the sheet's shared list their built-in settings back, the list's
// rows following with their names; watermarks users made keep theirs.
void RestoreBuiltInWatermarks(const SheetContext *ctx) {
  SheetUiState *ui = GetSheetUiState(ctx);
  if (!ui) return;
  const DefaultWatermarks &d = ModelWatermarks();
  // The packed state's counts are copied out before they are clamped (a reference to them would be misaligned).
  const LONG storedRows = ui->nWatermarkOrder, storedShared = ui->nPublicWatermarks;
  const LONG rows = std::clamp<LONG>(storedRows, 0, kWatermarkOrderMax);
  const LONG shared = std::clamp<LONG>(storedShared, 0, kPublicWatermarkMax);
  for (LONG i = 0; i < rows; ++i) {
    qv::stores::WatermarkOrderEntry row;
    std::memcpy(&row, &ui->WatermarkOrder[i], sizeof row);
    if (!row.bPublic) continue;
    WatermarkRecord *record = nullptr;
    for (LONG j = 0; j < shared && !record; ++j)
      if (qv::stores::FindKeyInList(row, ui->PublicWatermarks[j])) record = &ui->PublicWatermarks[j];
    if (!record) continue;
    for (DWORD k = 0; k < std::min(d.count, kDefaultWatermarkCount); ++k) {
      if (_strnicmp(d.records[k].szKey, row.szKey, sizeof row.szKey) != 0) continue;
      std::memcpy(record, &d.records[k], sizeof *record);
      qv::stores::CopyListEntry(row, *record, TRUE);
      std::memcpy(&ui->WatermarkOrder[i], &row, sizeof row);
      break;
    }
  }
}

// ---- Fitting the watermark to the resolutions (the plug-in's host) ----

// Whether the watermark at the font selected into `dc` fits the printable area (`area` in the DC's units): a
// single stamp at its place with its frame, or one stamp of a repeated watermark.
bool WatermarkFitsArea(HDC dc, const WatermarkRecord &w, SIZE area, int penWidth) {
  SIZE text{};
  TEXTMETRICW metrics{};
  WCHAR string[std::size(w.szWmkStr) + 1] = {};
  std::memcpy(string, w.szWmkStr, sizeof w.szWmkStr);
  const int length = int(std::char_traits<char16_t>::length(string));
  if (!GetTextExtentPoint32W(dc, string, length, &text) || !GetTextMetricsW(dc, &metrics)) return true;
  double width = text.cx, height = metrics.tmHeight;
  if (w.wFrame == 2 || w.wFrame == 3) {
    // The frame's half extents, as the page-end drawing makes them.
    const double ry = std::floor(0.75 * metrics.tmHeight);
    width = 2 * std::max(std::floor(0.75 * text.cx), ry) + penWidth;
    height = 2 * ry + penWidth;
  }
  const double radians = w.nAngle * 3.14159265358979323846 / 180.0;
  const double c = std::fabs(std::cos(radians)), s = std::fabs(std::sin(radians));
  const double boxWidth = width * c + height * s, boxHeight = width * s + height * c;
  if (w.bMultiStamp) return boxWidth <= area.cx && boxHeight <= area.cy;
  const double x = area.cx / 2.0 + w.ptWmkPos.x * area.cx / 200.0, y = area.cy / 2.0 - w.ptWmkPos.y * area.cy / 200.0;
  return x - boxWidth / 2 >= 0 && x + boxWidth / 2 <= area.cx && y - boxHeight / 2 >= 0 && y + boxHeight / 2 <= area.cy;
}

// One size at one resolution against the printable area, for the shared search.
struct PageFit {
  HDC dc;
  LOGFONTW face;
  LONG weight;
  alignas(8) WatermarkRecord w;  // a packed record: its fields are read through references
  LONG printableWidth, printableLength;  // tenths of a millimetre
  int pen;
};

WatermarkSizeTry TryPageSize(void *context, const WatermarkFitResolution &r, int size) {
  const PageFit &c = *static_cast<const PageFit *>(context);
  // A row without a resolution has nothing to fit.
  if (r.xdpi <= 0 || r.ydpi <= 0) return WatermarkSizeTry::kFits;
  const SIZE area{LONG(c.printableWidth * r.xdpi / 254), LONG(c.printableLength * r.ydpi / 254)};
  HFONT font = CreateWatermarkFitFont(c.face, c.weight, c.w.nAngle, size, r.ydpi);
  if (!font) return WatermarkSizeTry::kEndCheck;
  HGDIOBJ old = SelectObject(c.dc, font);
  WatermarkSizeTry result = WatermarkSizeTry::kStopHere;
  if (old) {
    const UINT align = SetTextAlign(c.dc, TA_BASELINE);
    result = WatermarkFitsArea(c.dc, c.w, area, c.pen) ? WatermarkSizeTry::kFits : WatermarkSizeTry::kTooLarge;
    SetTextAlign(c.dc, align);
    SelectObject(c.dc, old);
  }
  DeleteObject(font);
  return result;
}

}  // namespace

// On the plug-in's host (whose core driver prints the watermark as it stands) the watermark's size is lowered,
// for each resolution of the model, until it fits the printable area; a size the job's resolution lowers shows
// at the watermark's information icon (the model record's two reduction values). The UI driver's host draws
// the watermark to fit at page end and leaves the values alone.
void FitWatermarkToResolutions(const SheetContext *ctx, const OEMDEV *block) {
  ModelInfo *m = const_cast<ModelInfo *>(PageModel());  // the process's record the constraint pass reads
  if (!IsPluginHost(ctx) || !m || !block) return;
  m->nPageValue1 = m->nPageValue2 = 0;
  if (!block->bWmk) return;
  PageFit c{};
  c.w = block->WmkInfo;
  c.dc = GetDC(nullptr);
  const BYTE italic = c.w.nStyle == 2 || c.w.nStyle == 4;
  WCHAR faceName[std::size(c.w.szFontName) + 1] = {};
  std::memcpy(faceName, c.w.szFontName, sizeof c.w.szFontName);
  if (!c.dc || !IsFontAvailable(c.dc, faceName, italic, &c.face)) {
    if (c.dc) ReleaseDC(nullptr, c.dc);
    return;
  }
  c.weight = DecideWatermarkWeight(c.dc, c.face, c.w.nStyle).weight;
  LONG paperWidth = block->sizPaper.cx, paperLength = block->sizPaper.cy;
  if (block->nOrientation == 2) std::swap(paperWidth, paperLength);
  c.printableWidth = paperWidth - block->rcMargin.left - block->rcMargin.right;
  c.printableLength = paperLength - block->rcMargin.top - block->rcMargin.bottom;
  c.pen = int(block->nResoH * 0.00167 * c.w.wSize + 0.5);
  const std::vector<WatermarkFitResolution> resolutions = ModelFitResolutions(m);
  const WatermarkFitWarning warning =
      FindWatermarkFitWarning(resolutions.data(), resolutions.size(), c.w.wSize, block->nResoV, &TryPageSize, &c);
  ReleaseDC(nullptr, c.dc);
  if (!warning.warn) return;
  // Not even 1 point fits: the note names the smallest size there is.
  m->nPageValue1 = warning.ydpi;
  m->nPageValue2 = std::max<LONG>(warning.size, 1);
}

namespace {

// One row of the watermark choice: its name and the record it stands for (null when the record is gone).
struct WatermarkChoice {
  std::u16string name;
  const WatermarkRecord *record;
};

// The choices in list order: one row per row of the sheet's watermark order list, public and private ones in
// the user's order, so a row's index is the stored list position the Watermark Setting dialog and the render
// core read; the model's watermarks while the sheet has no list.
std::vector<WatermarkChoice> WatermarkChoices(HWND page) {
  std::vector<WatermarkChoice> list;
  const SheetContext *ctx = GetSheetContext(page);
  if (const SheetUiState *ui = GetSheetUiState(ctx)) {
    const LONG stored = ui->nWatermarkOrder;  // a copy: the packed state is not aligned for a reference
    const LONG n = std::clamp<LONG>(stored, 0, kWatermarkOrderMax);
    for (LONG i = 0; i < n; ++i) {
      qv::stores::WatermarkOrderEntry row;
      std::memcpy(&row, &ui->WatermarkOrder[i], sizeof row);
      list.push_back({qv::stores::OrderEntryName(row), GetOrderRowWatermark(ctx, i)});
    }
  }
  if (list.empty()) {
    const DefaultWatermarks &d = ModelWatermarks();
    for (DWORD i = 0; i < std::min(d.count, kDefaultWatermarkCount); ++i) {
      WCHAR title[33] = {};
      std::memcpy(title, d.records[i].szWmkTitle, sizeof d.records[i].szWmkTitle);
      list.push_back({title, &d.records[i]});
    }
  }
  return list;
}

void FillWatermarks(HWND page) {
  if (!GetDlgItem(page, kWatermarks)) return;
  SendDlgItemMessageW(page, kWatermarks, CB_RESETCONTENT, 0, 0);
  const auto list = WatermarkChoices(page);
  for (size_t i = 0; i < list.size(); ++i)
    AddComboItem(page, kWatermarks, list[i].name.empty() ? u"-" : list[i].name.c_str(), LONG(i));
  FitDroppedList(page, kWatermarks);
}

// The row check: the shown row is the one at the stored position; a position past the list falls back to row
// 0 with a change. While the watermark is on, a row whose record was edited since (another title or string) is
// copied in again, with a change; while it is off the record is taken only when the box is checked.
void ShowWatermark(HWND page) {
  OEMDEV &b = Block(page);
  const auto list = WatermarkChoices(page);
  const WORD stored = b.wWmkListPos;
  if (stored != 0 && stored >= list.size()) {
    b.wWmkListPos = 0;
    NotifyPageChanged(page);
  }
  const WORD pos = b.wWmkListPos;
  if (pos >= list.size()) {
    SelectComboValue(page, kWatermarks, -1);
    return;
  }
  if (!list[pos].record) {
    SelectComboValue(page, kWatermarks, LONG(pos));
    return;
  }
  const WatermarkRecord &row = *list[pos].record;
  if (b.bWmk && (std::memcmp(row.szWmkTitle, b.WmkInfo.szWmkTitle, sizeof row.szWmkTitle) != 0 ||
                 std::memcmp(row.szWmkStr, b.WmkInfo.szWmkStr, sizeof row.szWmkStr) != 0)) {
    std::memcpy(&b.WmkInfo, &row, sizeof row);
    NotifyPageChanged(page);
  }
  SelectComboValue(page, kWatermarks, LONG(pos));
}

// Models whose copy protection comes in kinds (copy guard, password copy, ...) chosen in combo 3175.
bool CopyGuardModel() {
  const ModelInfo *m = PageModel();
  return m && m->CopyProtect == 2;
}

// ---- Overlay forms ----

// Forms kept as files on this computer (the default), else forms stored in the printer.
bool HostForms() {
  const ModelInfo *m = PageModel();
  return !m || m->Overlay_DlgType == 1 || m->Overlay_DlgType == 2;
}

EasySetSheet *Lists(const SheetContext *ctx) {
  LoadSheetLists(ctx);
  return GetEasySetSheet(ctx, false);
}

std::u16string Widened(const char *bytes, size_t max) {
  const size_t n = strnlen(bytes, max);
  WCHAR out[128] = {};
  const int w = n ? MultiByteToWideChar(CP_ACP, 0, bytes, int(n), out, 127) : 0;
  return std::u16string(out, size_t(std::max(w, 0)));
}

const qv::stores::DeviceOverlayEntry *ShownDeviceForm(const EasySetSheet *sheet, size_t row) {
  if (!sheet || !sheet->deviceForms) return nullptr;
  for (const auto &e : sheet->deviceForms->entries)
    if (e.bUsed && row-- == 0) return &e;
  return nullptr;
}

// The rows of the form list in list order: "name.ext (comment)" of each form file (the name alone without a
// comment); for printer-stored forms the listed entries as "name (comment) location".
std::vector<std::u16string> FormRows(const SheetContext *ctx) {
  std::vector<std::u16string> rows;
  const EasySetSheet *sheet = Lists(ctx);
  if (!sheet) return rows;
  if (sheet->forms) {
    for (const auto &e : sheet->forms->entries) {
      const size_t slash = e.path.find_last_of(u"\\/");
      std::u16string row = slash == std::u16string::npos ? e.path : e.path.substr(slash + 1);
      const std::u16string comment = qv::stores::FormHeaderName(e.header).substr(0, 64);
      if (!comment.empty()) row += u" (" + comment + u")";
      rows.push_back(row);
    }
  } else if (sheet->deviceForms) {
    const ModelInfo *m = PageModel();
    for (size_t i = 0; const auto *e = ShownDeviceForm(sheet, i); ++i) {
      std::u16string row = Widened(e->szName, sizeof e->szName);
      const std::u16string comment = Widened(e->szComment, sizeof e->szComment);
      if (!comment.empty()) row += u" (" + comment + u")";
      ForEachOptionRow(m ? m->pOvlFormLocation : nullptr, [&](const OptionItemHead &head, const WCHAR *text) {
        if (head.nValue == e->nNumber) row += u" " + OptionRowText(head, text);
      });
      rows.push_back(row);
    }
  }
  return rows;
}

size_t FormCount(const SheetContext *ctx) { return FormRows(ctx).size(); }

void FillForms(HWND page) {
  if (!GetDlgItem(page, kForms)) return;
  SendDlgItemMessageW(page, kForms, CB_RESETCONTENT, 0, 0);
  const auto rows = FormRows(GetSheetContext(page));
  for (size_t i = 0; i < rows.size(); ++i) AddComboItem(page, kForms, rows[i].c_str(), LONG(i));
  FitDroppedList(page, kForms);
}

// The form check of an initialisation: the file registered for the stored position ("Form1" is row 0) must
// still be there with a valid header; otherwise the first form is taken, or overlay printing goes off without
// forms. The list is written back.
void CheckRegisteredForm(HWND page, const SheetContext *ctx) {
  EasySetSheet *sheet = Lists(ctx);
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!sheet || !sheet->forms || !b) return;
  const SHORT pos = b->nFormListPos;
  const bool found = qv::stores::IsRegisteredFormReadable(sheet->forms, pos);
  if (!found) {
    bool changed = false;
    if (sheet->forms->entries.empty()) {
      changed = b->bOverlay != 0 || pos != -1 || b->nOverlay_Switch_op == 2;
      b->bOverlay = 0;
      b->nFormListPos = -1;
      if (b->nOverlay_Switch_op == 2) b->nOverlay_Switch_op = 0;
    } else if (pos != 0) {
      b->nFormListPos = 0;
      changed = true;
    }
    if (changed) NotifyPageChanged(page);
  }
  qv::stores::SaveFormList(sheet->forms);
}

// Reading the form row: the selected row's position; printer-stored forms also take its name and location.
bool ReadFormRow(HWND page) {
  OEMDEV &b = Block(page);
  const LRESULT sel = SendDlgItemMessageW(page, kForms, CB_GETCURSEL, 0, 0);
  if (sel < 0) return false;
  b.nFormListPos = static_cast<SHORT>(sel);
  if (!HostForms()) {
    WCHAR name[41] = {};
    const auto *e = ShownDeviceForm(Lists(GetSheetContext(page)), size_t(sel));
    if (e) {
      const std::u16string wide = Widened(e->szName, sizeof e->szName).substr(0, 40);
      std::memcpy(name, wide.data(), wide.size() * sizeof(WCHAR));
      b.dwOvlSrcType = e->nNumber;
    } else {
      b.dwOvlSrcType = PageDefaultBlock().dwOvlSrcType;
    }
    std::memcpy(b.szOvlFname_PS, name, sizeof name);
  }
  return true;
}

// The row check of the form list: a position past the list becomes 0, or -1 without forms, with a change.
void ShowFormRow(HWND page) {
  OEMDEV &b = Block(page);
  const LONG count = LONG(FormCount(GetSheetContext(page)));
  if (b.nFormListPos >= count) {
    b.nFormListPos = count ? 0 : -1;
    NotifyPageChanged(page);
  }
  const LONG pos = b.nFormListPos;
  if (GetDlgItem(page, kForms)) SendDlgItemMessageW(page, kForms, CB_SETCURSEL, WPARAM(pos < 0 ? -1 : pos), 0);
}

void Enable(HWND page, int id, bool on) {
  if (HWND c = GetDlgItem(page, id)) EnableWindow(c, on);
}

// The page's enable rules; a control hidden for the model stays hidden and disabled.
void UpdateControls(HWND page) {
  const SheetContext *ctx = GetSheetContext(page);
  const OEMDEV &b = Block(page);
  const ModelInfo *m = PageModel();
  ShowControl(page, kHeaderFooterSetting, b.bHeadFooter);
  ShowControl(page, 2116, b.bHeadFooter);
  ShowControl(page, kCopyProtectSetting, b.bCopyProtect);
  if (m && m->CopyProtect == 2) ShowControl(page, kCopyGuard, b.bCopyProtect);
  EnablePrinterInfoButton(page, ctx);
  for (int id : {kWatermarks, kWatermarkEdit, 1056, 1054, 1234}) ShowControl(page, id, b.bWmk);
  // Overlay printing and form creation are job-bound: the UI driver's host on a local printer cannot give them
  // a job that spools as EMF, nor, from Vista on, one that also carries a watermark or a separator.
  const EasySetSheet *sheet = GetEasySetSheet(ctx, false);
  const bool localUiHost = !IsPluginHost(ctx) && !(sheet && sheet->isConnection);
  const bool emf = m && m->EMFSpool && SheetSpoolsEmf(ctx);
  const bool vista = RunsOnVistaOrLater();
  const size_t forms = FormCount(ctx);
  if (localUiHost && !vista && emf) Enable(page, kCreateForm, false);
  else ShowControl(page, kCreateForm, !b.bOverlay);
  if (localUiHost && (emf || (vista && (b.bWmk || b.CoverPrinter.bSeparator)))) Enable(page, kOverlayOn, false);
  else ShowControl(page, kOverlayOn, !b.bCreateForm && forms > 0);
  ShowControl(page, kForms, b.bOverlay || forms == 0);
  ShowControl(page, kOvlPages, b.bOverlay);
  ShowControl(page, kOvlPlacement, b.bOverlay);
  ShowControl(page, kOvlInfo, !b.bCreateForm);
  ShowControl(page, kStampSetting, b.DateTimePageNo.bDateTime || b.DateTimePageNo.bPageNo);
  if (m && m->HeaderFooterNumber_Number) ShowControl(page, 2339, b.bNumbering);
  ApplyLockList(page, ctx, kLockList, std::size(kLockList));
}

void FillAndShow(HWND page) {
  const OEMDEV &b = Block(page);
  FillWatermarks(page);
  Check(page, kWatermarkOn, b.bWmk);
  ShowWatermark(page);
  Check(page, kHeaderFooter, b.bHeadFooter);
  Check(page, kCopyProtect, b.bCopyProtect);
  if (CopyGuardModel()) {
    FillOptionCombo(page, kCopyGuard, CopyGuardRows());
    SelectComboValue(page, kCopyGuard, b.nCSE_CopyProtectOp);
  }
  FillForms(page);
  FillOptionCombo(page, kOvlPages, OverlayOptionTable(OverlayList::kPages));
  FillOptionCombo(page, kOvlPlacement, OverlayOptionTable(OverlayList::kPlacement));
  Check(page, kCreateForm, b.bCreateForm);
  Check(page, kOverlayOn, b.bOverlay);
  ShowFormRow(page);
  SelectComboValue(page, kOvlPages, b.nOverlay);
  SelectComboValue(page, kOvlPlacement, b.nFormLaying);
  FillOptionCombo(page, kHeaderFooterSettings, HeaderFooterSettingRows());
  SelectComboValue(page, kHeaderFooterSettings, b.nHFE_DevSetting);
  Check(page, kDateTime, b.DateTimePageNo.bDateTime);
  Check(page, kPageNo, b.DateTimePageNo.bPageNo);
  UpdateControls(page);
}

// Stores the chosen watermark's record and its list position.
bool ReadWatermark(HWND page) {
  OEMDEV &b = Block(page);
  LONG v = 0;
  const auto list = WatermarkChoices(page);
  if (!SelectedComboValue(page, kWatermarks, &v) || v < 0 || size_t(v) >= list.size() || !list[size_t(v)].record)
    return false;
  b.WmkInfo = *list[size_t(v)].record;
  b.wWmkListPos = static_cast<WORD>(v);
  return true;
}

// ---- Copy protection ----

constexpr int kCopyProtectPasswordRule = 3174;
constexpr BYTE kPasswordCopy = 2;  // the copy-protect kind printed only with a password

// Password copy needs a password as long as the model's rule asks (one character without a rule): a stored one,
// or one the user enters in the copy-protect editor now.
bool ConfirmCopyProtectPassword(HWND page) {
  const SheetContext *ctx = GetSheetContext(page);
  const InputRule *rule = FindInputRule(kCopyProtectPasswordRule);
  const LONG needed = rule && rule->requiredLength > 0 ? rule->requiredLength : 1;
  const OEMDEV &b = Block(page);
  if (StoredPasswordLength(ctx, b.PassCopyPass, sizeof b.PassCopyPass, b.nPassCopyPassLen) >= needed) return true;
  if (OpenSubDialog(page, kCopyGuardEditor) != IDOK) return false;
  SelectComboValue(page, kCopyGuard, Block(page).nCSE_CopyProtectOp);
  return true;
}

// A copy-protect change (the box or the copy-guard kind) through the rules: a change that turns password copy
// on needs a password (a stored one or one the user gives now), else the old value returns.
INT_PTR ChangeCopyProtection(HWND page, int controlId, BYTE &field, BYTE value) {
  OEMDEV &b = Block(page);
  const BYTE old = field;
  const bool passwordCopyBefore = b.bCopyProtect && b.nCSE_CopyProtectOp == kPasswordCopy;
  field = value;
  const int r = RunPageConstraints(page, controlId);
  if (r == kConstraintDeclined || r == kConstraintWarned) field = old;
  if (!passwordCopyBefore && b.bCopyProtect && b.nCSE_CopyProtectOp == kPasswordCopy &&
      !ConfirmCopyProtectPassword(page))
    field = old;
  ShowCheck(page, kCopyProtect, b.bCopyProtect);
  SelectComboValue(page, kCopyGuard, b.nCSE_CopyProtectOp);
  if (field != old) NotifyPageChanged(page);
  UpdateControls(page);
  RepaintPreview(page);
  return 1;
}

INT_PTR OnCopyProtect(HWND page) {
  OEMDEV &b = Block(page);
  return ChangeCopyProtection(page, kCopyProtect, b.bCopyProtect,
                              IsDlgButtonChecked(page, kCopyProtect) == BST_CHECKED ? 1 : 0);
}

INT_PTR OnCopyGuardKind(HWND page) {
  LONG v = 0;
  if (!SelectedComboValue(page, kCopyGuard, &v)) return 1;
  return ChangeCopyProtection(page, kCopyGuard, Block(page).nCSE_CopyProtectOp, static_cast<BYTE>(v));
}

INT_PTR OnCheck(HWND page, int id, BlockField field, std::function<void()> followUp = {}) {
  return CheckBoxChange(page, id, field, std::move(followUp), [=] {
    UpdateControls(page);
    RepaintPreview(page);
  });
}

// A device setting's row: a name the device gave is marked with a leading asterisk.
void DrawHeaderFooterSettingItem(const DRAWITEMSTRUCT *item) {
  const int index = item->itemID == UINT(-1) ? -1 : HeaderFooterRowIndex(LONG(item->itemData));
  if (index < 0 || !HeaderFooterRowFromDevice(index)) {
    DrawOptionComboItem(item, HeaderFooterSettingRows());
    return;
  }
  FillItemBackground(item);
  const std::u16string text = u"*" + std::u16string(HeaderFooterSettingRows()[index].szText);
  DrawIconText(item, 0, reinterpret_cast<LPCWSTR>(text.c_str()));
  if (item->itemState & ODS_FOCUS) DrawItemFocusRect(item);
}

INT_PTR OnCombo(HWND page, int id, BlockField field) {
  return OptionComboChange(page, id, field, {}, [=] {
    UpdateControls(page);
    RepaintPreview(page);
  });
}

// A new form row: a refusal of the constraint pass puts back every field the row sets.
INT_PTR OnFormRow(HWND page) {
  OEMDEV &b = Block(page);
  const SHORT oldPos = b.nFormListPos;
  const LONG oldSource = b.dwOvlSrcType;
  WCHAR oldName[41];
  std::memcpy(oldName, b.szOvlFname_PS, sizeof oldName);
  if (!ReadFormRow(page)) return 1;
  const int r = RunPageConstraints(page, kForms);
  if (r == kConstraintDeclined || r == kConstraintWarned) {
    b.nFormListPos = oldPos;
    b.dwOvlSrcType = oldSource;
    std::memcpy(b.szOvlFname_PS, oldName, sizeof oldName);
    ShowFormRow(page);
  }
  WCHAR name[41];
  std::memcpy(name, b.szOvlFname_PS, sizeof name);
  if (oldPos != b.nFormListPos || (!HostForms() && _wcsnicmp(oldName, name, 41) != 0)) NotifyPageChanged(page);
  UpdateControls(page);
  RepaintPreview(page);
  return 1;
}

// A sub-dialog whose OK changed the settings: the page shows them again and the sheet learns of the change.
void AfterSubDialog(HWND page, INT_PTR result, int constraintsFor) {
  if (result == IDOK) {
    RunPageConstraints(page, constraintsFor);
    FillAndShow(page);
    FillPreviewRecord(page);
    NotifyDialogAccepted(page);
  }
  UpdateControls(page);
  RepaintPreview(page);
}

int OverlayInfoTemplate(const OEMDEV &b) {
  const ModelInfo *m = PageModel();
  // The printer's own overlays, chosen by number.
  if (m && m->Overlay_DlgType == 2 && b.nOverlay_Switch_op == 3) return kDeviceOverlayTemplate;
  if (!HostForms()) return kPrinterOverlayInfoTemplate;
  return m && m->SoftOverlay_DlgType == 2 ? kOverlayInfoTemplate2 : kOverlayInfoTemplate;
}

int CopyProtectTemplate() {
  const ModelInfo *m = PageModel();
  if (m && m->CopyProtect_DlgType == 3) return kCopyProtectEditor;
  return m && m->CopyProtect == 2 ? kCopyGuardEditor : kStampEditor;
}

RECT ChildRect(HWND page, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

// The copy-protect Setting button right below the header/footer one of the left column, as wide (the hint line
// follows close under it).
void PlaceCopyProtectSetting(HWND page) {
  HWND button = GetDlgItem(page, kCopyProtectSetting), above = GetDlgItem(page, kHeaderFooterSetting);
  if (!button || !above) return;
  const RECT at = ChildRect(page, above), own = ChildRect(page, button);
  RECT gap{0, 0, 0, 1};
  MapDialogRect(page, &gap);
  SetWindowPos(button, nullptr, at.left, at.bottom + gap.bottom, at.right - at.left, own.bottom - own.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR OnCommand(HWND page, WPARAM wParam) {
  OEMDEV &b = Block(page);
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  const bool clicked = code == BN_CLICKED;
  switch (id) {
    case kWatermarkOn:
      // Turning the watermark on takes the shown row's record; nothing readable keeps the previous one.
      return clicked ? CheckBoxChange(page, id, Field(b.bWmk),
                                      [=] {
                                        if (Block(page).bWmk) ReadWatermark(page);
                                        // The icon shows what the new watermark needs.
                                        FitWatermarkToResolutions(GetSheetContext(page), &Block(page));
                                        RunPageConstraints(page, 0);
                                      },
                                      [=] {
                                        UpdateControls(page);
                                        RepaintPreview(page);
                                      })
                     : 0;
    case kWatermarks: {
      if (code != CBN_SELENDOK) return 0;
      const WatermarkRecord old = b.WmkInfo;
      const WORD oldPos = b.wWmkListPos;
      if (!ReadWatermark(page)) {
        // The row's record went since the list was filled (another sheet deleted it): the list is filled again
        // and its first row taken.
        FillWatermarks(page);
        b.wWmkListPos = 0;
        SelectComboValue(page, kWatermarks, 0);
        if (!ReadWatermark(page)) {
          if (oldPos != b.wWmkListPos) NotifyPageChanged(page);
          UpdateControls(page);
          return 1;
        }
      }
      FitWatermarkToResolutions(GetSheetContext(page), &b);
      const int r = RunPageConstraints(page, id);
      if (r == kConstraintDeclined || r == kConstraintWarned) {
        b.WmkInfo = old;
        b.wWmkListPos = oldPos;
        ShowWatermark(page);
        FitWatermarkToResolutions(GetSheetContext(page), &b);
      }
      if (std::memcmp(&old, &b.WmkInfo, sizeof old) != 0 || oldPos != b.wWmkListPos) NotifyPageChanged(page);
      UpdateControls(page);
      RepaintPreview(page);
      return 1;
    }
    case kOverlayOn:
      // Overlay printing switched on with forms listed but none chosen takes the first form.
      return clicked ? OnCheck(page, id, Field(b.bOverlay), [=] {
        OEMDEV &w = Block(page);
        if (!w.bOverlay || FormCount(GetSheetContext(page)) == 0) return;
        if (w.nFormListPos < 0) {
          w.nFormListPos = 0;
          SendDlgItemMessageW(page, kForms, CB_SETCURSEL, 0, 0);
        }
        ReadFormRow(page);
      })
                     : 0;
    case kCreateForm: return clicked ? OnCheck(page, id, Field(b.bCreateForm)) : 0;
    case kForms: return code == CBN_SELENDOK ? OnFormRow(page) : 0;
    case kOvlPages: return code == CBN_SELENDOK ? OnCombo(page, id, Field(b.nOverlay)) : 0;
    case kOvlPlacement: return code == CBN_SELENDOK ? OnCombo(page, id, Field(b.nFormLaying)) : 0;
    case kCopyProtect: return clicked ? OnCopyProtect(page) : 0;
    case kCopyGuard: return code == CBN_SELENDOK ? OnCopyGuardKind(page) : 0;
    case kDateTime: return clicked ? OnCheck(page, id, Field(b.DateTimePageNo.bDateTime)) : 0;
    case kPageNo: return clicked ? OnCheck(page, id, Field(b.DateTimePageNo.bPageNo)) : 0;
    case kHeaderFooter: return clicked ? OnCheck(page, id, Field(b.bHeadFooter)) : 0;
    case kHeaderFooterSettings:
      return code == CBN_SELENDOK ? OnCombo(page, id, {reinterpret_cast<BYTE *>(&b) + offsetof(OEMDEV, nHFE_DevSetting), 2})
                                  : 0;
    case kWatermarkEdit:
      if (!clicked) return 0;
      AfterSubDialog(page, OpenSubDialog(page, kWatermarkSettingTemplate), kWatermarkEdit);
      return 1;
    case kOvlInfo:
    case 3107:
      if (!clicked) return 0;
      AfterSubDialog(page, OpenSubDialog(page, OverlayInfoTemplate(Block(page))), 0);
      if (FormCount(GetSheetContext(page)) == 0 && Block(page).bOverlay) {
        Block(page).bOverlay = 0;
        Check(page, kOverlayOn, 0);
        UpdateControls(page);
      }
      return 1;
    case kCopyProtectSetting:
      if (!clicked) return 0;
      AfterSubDialog(page, OpenSubDialog(page, CopyProtectTemplate()), 0);
      return 1;
    case kStampSetting: {
      if (!clicked) return 0;
      const ModelInfo *m = PageModel();
      AfterSubDialog(page, OpenSubDialog(page, m && m->DateTimePage_DlgType == 1 ? kDateTimeTemplate1 : kDateTimeTemplate),
                     0);
      return 1;
    }
    case kNumberingSetting:
      if (!clicked) return 0;
      AfterSubDialog(page, OpenSubDialog(page, kNumberingTemplate), 0);
      return 1;
    case kHeaderFooterSetting:
      if (!clicked) return 0;
      AfterSubDialog(page, OpenSubDialog(page, kHeaderFooterTemplate), 0);
      return 1;
    case 1054:
    case 1056:
    case 1234: return 1;
    case kDefault:
      if (!clicked) return 0;
      {
        // The form position follows the default only while overlay printing stays on with host forms.
        bool changed = CopyDefaultFields(b, {{offsetof(OEMDEV, bWmk), 1},
                                             {offsetof(OEMDEV, WmkInfo), sizeof(WatermarkRecord)},
                                             {offsetof(OEMDEV, wWmkListPos), 2},
                                             {offsetof(OEMDEV, bHeadFooter), 1},
                                             {offsetof(OEMDEV, bNumbering), 1},
                                             {offsetof(OEMDEV, nHFE_DevSetting), 2},
                                             {offsetof(OEMDEV, bCopyProtect), 1},
                                             {offsetof(OEMDEV, nOverlay_Switch_op), 1},
                                             {offsetof(OEMDEV, bOverlay), 1},
                                             {offsetof(OEMDEV, nOverlay), 1},
                                             {offsetof(OEMDEV, DateTimePageNo) + offsetof(OEMDevDateTimePageNo, bDateTime), 1},
                                             {offsetof(OEMDEV, DateTimePageNo) + offsetof(OEMDevDateTimePageNo, bPageNo), 1}});
        b.nCSE_CopyProtectOp = PageDefaultBlock().nCSE_CopyProtectOp;
        RestoreBuiltInWatermarks(GetSheetContext(page));
        if (HostForms()) {
          if (b.bOverlay) changed |= CopyDefaultFields(b, {{offsetof(OEMDEV, nFormListPos), 2}});
          changed |= CopyDefaultFields(b, {{offsetof(OEMDEV, nFormLaying), 1}, {offsetof(OEMDEV, bCreateForm), 1}});
        } else {
          changed |= CopyDefaultFields(b, {{offsetof(OEMDEV, szOvlFname_PS), sizeof b.szOvlFname_PS}});
        }
        FinishDefault(page, changed);
        FillAndShow(page);
        RepaintPreview(page);
        return 1;
      }
  }
  return 0;
}

}  // namespace

void DocWO_UpdateStates(HWND window) { UpdateControls(window); }

namespace {
int CALLBACK NoteFace(const LOGFONTW *font, const TEXTMETRICW *, DWORD type, LPARAM param) {
  auto &faces = *reinterpret_cast<std::vector<PageFaceName> *>(param);
  const WCHAR first = font->lfFaceName[0];
  if (!(type & TRUETYPE_FONTTYPE) || (type & DEVICE_FONTTYPE) || first == u'@' || first == u'&' || first == u'$')
    return 1;
  WCHAR name[LF_FACESIZE] = {};
  std::memcpy(name, font->lfFaceName, sizeof name - sizeof(WCHAR));
  for (const PageFaceName &f : faces)
    if (f.name == name) return 1;
  faces.push_back({name, *font});
  return 1;
}

}  // namespace

std::vector<PageFaceName> ListDisplayFaces(HWND window) {
  std::vector<PageFaceName> faces;
  HDC dc = GetDC(window);
  LOGFONTW all{};
  all.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExW(dc, &all, NoteFace, reinterpret_cast<LPARAM>(&faces), 0);
  ReleaseDC(window, dc);
  return faces;
}

const std::vector<PageFaceName> *PageFaceNames(const SheetContext *ctx) {
  auto it = g_sheets.find(ctx);
  return it == g_sheets.end() ? nullptr : &it->second.faces;
}

extern "C" QV_EXPORT INT_PTR WINAPI Prc_DocWOProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  static const DocumentPage kPage = {
      kWatermarksPageId, kHelpContext,
      [](HWND page, const SheetContext *ctx) {
        HideUnavailable(page, ctx, kWatermarksPageId,
                        {2191, 2194, 3105, 3103, 3104, 3106, 1276, 1219, 1205, 3107, 1279, 1326, 1210, 1272, 1275,
                         1164, 1166, 3175, 2113, 2114, 2115, 1202, 2116, 1162});
        CountInstanceOn(page, ctx);
        CheckRegisteredForm(page, ctx);
        // The copy-guard kind is only for models of that kind; there it takes the Setting button's place
        // beside the check box, and the button goes under the other Setting button of the page's left column.
        if (!CopyGuardModel()) {
          if (HWND guard = GetDlgItem(page, kCopyGuard)) {
            ShowWindow(guard, SW_HIDE);
            EnableWindow(guard, FALSE);
          }
        } else {
          PlaceCopyProtectSetting(page);
        }
        ResetDevOverlayList(page, ctx);
        ApplyLockList(page, ctx, kLockList, std::size(kLockList));
      },
      [](HWND page) {
        ReleaseSheetDeviceOverlays(GetSheetContext(page));
        CountInstanceOff(GetSheetContext(page));
      },
      [](UINT id) -> UINT { return id == UINT(kCopyGuard) ? 32 : 16; },
      [](HWND, const DRAWITEMSTRUCT *item) -> INT_PTR {
        if (item->CtlType != ODT_COMBOBOX) return 0;
        if (item->CtlID == UINT(kOvlPages)) DrawOptionComboItem(item, OverlayOptionTable(OverlayList::kPages));
        else if (item->CtlID == UINT(kOvlPlacement))
          DrawOptionComboItem(item, OverlayOptionTable(OverlayList::kPlacement));
        else if (item->CtlID == UINT(kHeaderFooterSettings)) DrawHeaderFooterSettingItem(item);
        else if (item->CtlID == UINT(kCopyGuard)) DrawOptionComboItem(item, CopyGuardRows());
        else DrawOptionComboItem(item, nullptr);
        return 1;
      },
      OnCommand,
      [](HWND page) {
        FitWatermarkToResolutions(GetSheetContext(page), &Block(page));
        RunPageConstraints(page, 0);
        FillPreviewRecord(page);
        FillAndShow(page);
      },
      [](HWND page) -> INT_PTR {
        // Every change is stored as it is made: leaving the page reads nothing back.
        SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
        return 0;
      },
      0, 104, true};
  return DocumentPageProc(kPage, page, message, wParam, lParam);
}
