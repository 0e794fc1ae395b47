// The Watermarks/Forms page: the watermark switch and choice (the model's watermarks after the sheet's own),
// the overlay, copy-protect, date/time and header/footer switches. The device overlay slots are reset with
// every initialisation.
#include <prsht.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "default_oemdev.h"
#include "devmode.h"
#include "device_overlay_list.h"
#include "dialog_functions.h"
#include "page_common.h"
#include "preview.h"
#include "sibling_path.h"
#include "vmd_file.h"

namespace {

constexpr int kWatermarkOn = 1208, kWatermarks = 1280, kOverlayOn = 1205, kCopyProtect = 1164, kDateTime = 2113,
              kHeaderFooter = 1202, kDefault = 1032;
constexpr UINT kHelpContext = 7000;
constexpr int kLockList[] = {1235, 1123, 1130, 1131, 1132, 1133, 1134, 1208, 1280, 1255, 1205, 1276, 1326, 1272,
                             1275, 1164, 3175, 2113, 2114, 1202, 2116, 1032};

OEMDEV &Block(HWND page) { return *GetWorkOEMDev(GetSheetContext(page)); }

// What the page's instances of one sheet share (the sheet and My Tab may each show the page): the count of live
// instances, the display's face names and the watermark preview record, both going with the last instance.
struct SheetWoState {
  int instances = 0;
  std::vector<PageFaceName> faces;
};
std::map<const SheetContext *, SheetWoState> g_sheets;  // the sheet's UI thread only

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

void CountInstanceOn(HWND page, const SheetContext *ctx) {
  SheetWoState &state = g_sheets[ctx];
  if (state.faces.empty()) {
    HDC dc = GetDC(page);
    LOGFONTW all{};
    all.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(dc, &all, NoteFace, reinterpret_cast<LPARAM>(&state.faces), 0);
    ReleaseDC(page, dc);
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
    std::u16string path = ModuleSiblingPath(LinkedModule(), u"QVPDRJ1D.VMD");
    VmdFile *file = path.empty() ? nullptr : VmdOpenFile(reinterpret_cast<LPCWSTR>(path.c_str()));
    if (!file) return;
    VmdLoadDefaultWatermarks(file, PageModel(), &table);
    VmdCloseFile(file);
  });
  return table;
}

// The choices in list order: the sheet's public watermarks, or the model's while the sheet has none; each row's
// data is its position.
std::vector<const WatermarkRecord *> WatermarkChoices(HWND page) {
  std::vector<const WatermarkRecord *> list;
  if (const SheetUiState *ui = GetSheetUiState(GetSheetContext(page))) {
    const LONG stored = ui->nPublicWatermarks;  // a copy: the packed state is not aligned for a reference
    const LONG n = std::clamp<LONG>(stored, 0, kPublicWatermarkMax);
    for (LONG i = 0; i < n; ++i) list.push_back(&ui->PublicWatermarks[i]);
  }
  if (list.empty()) {
    const DefaultWatermarks &d = ModelWatermarks();
    for (DWORD i = 0; i < std::min(d.count, kDefaultWatermarkCount); ++i) list.push_back(&d.records[i]);
  }
  return list;
}

void FillWatermarks(HWND page) {
  if (!GetDlgItem(page, kWatermarks)) return;
  SendDlgItemMessageW(page, kWatermarks, CB_RESETCONTENT, 0, 0);
  const auto list = WatermarkChoices(page);
  for (size_t i = 0; i < list.size(); ++i) {
    WCHAR title[33] = {};
    std::memcpy(title, list[i]->szWmkTitle, sizeof list[i]->szWmkTitle);
    AddComboItem(page, kWatermarks, title[0] ? title : u"-", LONG(i));
  }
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
  const WatermarkRecord &row = *list[pos];
  if (b.bWmk && (std::memcmp(row.szWmkTitle, b.WmkInfo.szWmkTitle, sizeof row.szWmkTitle) != 0 ||
                 std::memcmp(row.szWmkStr, b.WmkInfo.szWmkStr, sizeof row.szWmkStr) != 0)) {
    std::memcpy(&b.WmkInfo, &row, sizeof row);
    NotifyPageChanged(page);
  }
  SelectComboValue(page, kWatermarks, LONG(pos));
}

void ControlStates(HWND page) {
  const OEMDEV &b = Block(page);
  ShowControl(page, kWatermarks, b.bWmk);
  ShowControl(page, 1255, b.bWmk);
  ApplyLockList(page, GetSheetContext(page), kLockList, std::size(kLockList));
}

void FillAndShow(HWND page) {
  const OEMDEV &b = Block(page);
  FillWatermarks(page);
  Check(page, kWatermarkOn, b.bWmk);
  ShowWatermark(page);
  Check(page, kOverlayOn, b.bOverlay);
  Check(page, kCopyProtect, b.bCopyProtect);
  Check(page, kDateTime, b.DateTimePageNo.bDateTime);
  Check(page, kHeaderFooter, b.bHeadFooter);
  ControlStates(page);
}

// Stores the chosen watermark's record and its list position.
bool ReadWatermark(HWND page) {
  OEMDEV &b = Block(page);
  LONG v = 0;
  const auto list = WatermarkChoices(page);
  if (!SelectedComboValue(page, kWatermarks, &v) || v < 0 || size_t(v) >= list.size()) return false;
  b.WmkInfo = *list[size_t(v)];
  b.wWmkListPos = static_cast<WORD>(v);
  return true;
}

INT_PTR OnCheck(HWND page, int id, BlockField field) {
  return CheckBoxChange(page, id, field, {}, [=] { ControlStates(page); });
}

INT_PTR OnCommand(HWND page, WPARAM wParam) {
  OEMDEV &b = Block(page);
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  switch (id) {
    case kWatermarkOn:
      // Turning the watermark on takes the shown row's record; nothing readable keeps the previous one.
      return code == BN_CLICKED ? CheckBoxChange(page, id, Field(b.bWmk), [=] { if (Block(page).bWmk) ReadWatermark(page); },
                                                 [=] { ControlStates(page); })
                                : 0;
    case kWatermarks: {
      if (code != CBN_SELENDOK) return 0;
      const WatermarkRecord old = b.WmkInfo;
      const WORD oldPos = b.wWmkListPos;
      if (!ReadWatermark(page)) return 1;
      const int r = RunPageConstraints(page, id);
      if (r == kConstraintDeclined || r == kConstraintWarned) {
        b.WmkInfo = old;
        b.wWmkListPos = oldPos;
        ShowWatermark(page);
      }
      if (std::memcmp(&old, &b.WmkInfo, sizeof old) != 0 || oldPos != b.wWmkListPos) NotifyPageChanged(page);
      ControlStates(page);
      RepaintPreview(page);
      return 1;
    }
    case kOverlayOn: return code == BN_CLICKED ? OnCheck(page, id, Field(b.bOverlay)) : 0;
    case kCopyProtect: return code == BN_CLICKED ? OnCheck(page, id, Field(b.bCopyProtect)) : 0;
    case kDateTime: return code == BN_CLICKED ? OnCheck(page, id, Field(b.DateTimePageNo.bDateTime)) : 0;
    case kHeaderFooter: return code == BN_CLICKED ? OnCheck(page, id, Field(b.bHeadFooter)) : 0;
    case kDefault:
      if (code != BN_CLICKED) return 0;
      {
        FinishDefault(page, CopyDefaultFields(b, {{offsetof(OEMDEV, bWmk), 1},
                                                  {offsetof(OEMDEV, WmkInfo), sizeof(WatermarkRecord)},
                                                  {offsetof(OEMDEV, wWmkListPos), 2},
                                                  {offsetof(OEMDEV, bOverlay), 1}}));
        FillAndShow(page);
        return 1;
      }
  }
  return 0;
}

}  // namespace

const std::vector<PageFaceName> *PageFaceNames(const SheetContext *ctx) {
  auto it = g_sheets.find(ctx);
  return it == g_sheets.end() ? nullptr : &it->second.faces;
}

extern "C" QV_EXPORT INT_PTR WINAPI Prc_DocWOProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  static const DocumentPage kPage = {
      kWatermarksPageId, kHelpContext,
      [](HWND page, const SheetContext *ctx) {
        HideUnavailable(page, ctx, kWatermarksPageId,
                        {1205, 1276, 1326, 1272, 1275, 1279, 1219, 3107, 1164, 3175, 2338, 2113, 2114, 1202, 2116});
        CountInstanceOn(page, ctx);
        ResetDevOverlayList(page, ctx);
        ApplyLockList(page, ctx, kLockList, std::size(kLockList));
      },
      [](HWND page) {
        ReleaseSheetDeviceOverlays(GetSheetContext(page));
        CountInstanceOff(GetSheetContext(page));
      },
      [](UINT) -> UINT { return 16; },
      [](HWND, const DRAWITEMSTRUCT *item) -> INT_PTR {
        if (item->CtlType != ODT_COMBOBOX) return 0;
        DrawOptionComboItem(item, nullptr);
        return 1;
      },
      OnCommand,
      [](HWND page) {
        RunPageConstraints(page, 0);
        FillPreviewRecord(page);
        FillAndShow(page);
      },
      [](HWND page) -> INT_PTR {
        if (Block(page).bWmk && IsWindowVisible(GetDlgItem(page, kWatermarks))) ReadWatermark(page);
        SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
        return 0;
      },
      0, 104, true};
  return DocumentPageProc(kPage, page, message, wParam, lParam);
}
