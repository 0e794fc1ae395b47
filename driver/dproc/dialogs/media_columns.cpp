/*
 * Fills and paints a list view of input trays, one row per tray, with its paper size, orientation,
 * type and, where the model lists them, weight, colour and hole. Rows and columns come from the
 * model, cell values from the SourceTray records of the device options, which
 * CopyAcquiredTrayStatus can first replace from a registered source. InitTrayMediaColumns has to
 * run before FillTrayMediaListView, and a row index must mean the same tray in the list, the row
 * vector and SourceTray. DrawTrayMediaRow relies on that when it paints. A combo box item painter
 * and a subclass that widens list repaints complete the set.
 */
#include "media_columns.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "dialog_functions.h"
#include "model_load.h"
#include "page_common.h"
#include "page_frame.h"

namespace {

// The order is a contract: FillTrayMediaListView writes its cells in this order, and
// DrawTrayMediaRow expects the tray in column 0 and the orientation in column 2. The null key ends
// the table.
constexpr MediaColumn kColumns[] = {{u"Tray", "MediaTypeList_Tray"},     {u"Size", "MediaTypeList_Size"},
                                    {u"Orientation", "MediaTypeList_Orient"}, {u"Type", "MediaTypeList_Type"},
                                    {u"Weight", "MediaTypeList_Weight"}, {u"Color", "MediaTypeList_Color"},
                                    {u"Hole", "MediaTypeList_Hole"},     {nullptr, nullptr}};

constexpr const char16_t *kPreviousProcProperty = kFullRowRepaintPrevious;

// These three tests decide both the columns created and the cells filled, so they must be used in
// both places. Dlg_MediaType 2 drops the weight, 3 drops all three. A model with all three media
// flags thus has 6 columns at type 2 and 4 at type 3.
bool WeightListed(const ModelInfo *m) { return m && m->MediaWeight && m->Dlg_MediaType != 2 && m->Dlg_MediaType != 3; }
bool ColourListed(const ModelInfo *m) { return m && m->MediaColor && m->Dlg_MediaType != 3; }
bool HoleListed(const ModelInfo *m) { return m && m->MediaPrePunched && m->Dlg_MediaType != 3; }

void SetCell(HWND list, int item, int column, const std::u16string &text) {
  LVITEMW cell{};
  cell.iSubItem = column;
  // LVITEMW wants a writable pointer although setting a text only reads it.
  cell.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(text.c_str()));
  SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(item), reinterpret_cast<LPARAM>(&cell));
}

// The tray key and id written into bytes 0-35 of a tray media record.
void WriteTrayIdentity(SourceTrayEntry &record, const OptionItemHead &tray) {
  char key[32] = {};
  // Copies at most 31 characters into a zeroed buffer, so the key is always terminated and its
  // unused tail holds no old bytes.
  std::strncpy(key, tray.szKey, sizeof key - 1);
  std::memcpy(record.reserved0, key, sizeof key);
  const LONG id = tray.nValue;
  std::memcpy(record.reserved0 + 32, &id, sizeof id);
}

}  // namespace

const MediaColumn *MediaColumns() { return kColumns; }

namespace {
// Null until a source is registered; until then CopyAcquiredTrayStatus returns false and leaves
// the records alone.
AcquiredTrayStatusSource g_acquiredTrays = nullptr;
}

void SetAcquiredTrayStatusSource(AcquiredTrayStatusSource source) { g_acquiredTrays = source; }

bool CopyAcquiredTrayStatus(const SheetContext *ctx) {
  DeviceOptionBlock *options = GetSheetDeviceOptions(ctx);
  const SourceTrayEntry *acquired = g_acquiredTrays && ctx ? g_acquiredTrays(ctx) : nullptr;
  if (!options || !acquired) return false;
  // The whole array is copied, so the source must supply as many records as SourceTray holds.
  std::memcpy(options->SourceTray, acquired, sizeof options->SourceTray);
  return true;
}

// Size and orientation are refused outright; weight, colour and hole need their model flag as well
// as a fitting Dlg_MediaType. Unlike the column tests above, a Dlg_MediaType outside 1 to 3 shows
// nothing here.
bool IsMediaPropertyShown(const ModelInfo *m, std::string_view key) {
  if (!m) return false;
  if (key == "MediaTypeList_Size" || key == "MediaTypeList_Orient") return false;
  const bool weight = key == "MediaTypeList_Weight", colour = key == "MediaTypeList_Color",
             hole = key == "MediaTypeList_Hole";
  if ((weight && !m->MediaWeight) || (colour && !m->MediaColor) || (hole && !m->MediaPrePunched)) return false;
  switch (m->Dlg_MediaType) {
    case 1: return true;
    case 2: return !weight;
    case 3: return !weight && !colour && !hole;
    default: return false;
  }
}

TrayMediaModel ProcessTrayMediaModel() {
  TrayMediaModel m;
  m.info = PageModel();
  m.lists = GetSettingsModel().mediaLists;
  return m;
}

// With no model the three optional columns fall away and the first four remain, the same count
// that FillTrayMediaListView returns.
std::vector<const MediaColumn *> TrayMediaStatusColumns(const ModelInfo *m) {
  std::vector<const MediaColumn *> out;
  for (const MediaColumn *c = kColumns; c->key; ++c) {
    const std::string_view key = c->key;
    if ((key == "MediaTypeList_Weight" && !WeightListed(m)) || (key == "MediaTypeList_Color" && !ColourListed(m)) ||
        (key == "MediaTypeList_Hole" && !HoleListed(m)))
      continue;
    out.push_back(c);
  }
  return out;
}

std::vector<TrayMediaItem> TrayMediaStatusRows(const ModelInfo *m) {
  std::vector<TrayMediaItem> rows;
  if (!m || !m->pInTray) return rows;
  for (const TrayItem *t = m->pInTray; t->head.szKey[0] && rows.size() < size_t(kTrayMediaRowsMax); ++t) {
    // The automatic tray takes no row, so a row index is not an index into pInTray: for automatic,
    // tray A, tray B, row 0 is tray A.
    if (t->head.nValue == kAutoTrayId) continue;
    TrayMediaItem row{};
    row.head = t->head;
    for (const TrayMediaItem *d = m->pTrayMedia; d && d->head.szKey[0]; ++d)
      if (d->head.nValue == t->head.nValue) {
        // The matching media record replaces the whole row, including the key, which is why the
        // tray's key is put back right after.
        row = *d;
        // The record names the tray by its own key; the display-name row renames it for its text only.
        std::memcpy(row.head.szKey, t->head.szKey, sizeof row.head.szKey);
        break;
      }
    // A row without a display text of its own falls back to the tray's text. The next line ends
    // the text within its field, even if the source filled it completely.
    if (!row.szText[0]) std::memcpy(row.szText, t->szText, sizeof row.szText);
    row.szText[31] = 0;
    rows.push_back(row);
  }
  return rows;
}

std::u16string MediaOptionText(const void *list, LONG value) {
  std::u16string text;
  ForEachOptionRow(list, [&](const OptionItemHead &head, const WCHAR *shown) {
    // The walk goes on after a hit, so the empty test makes the first non-empty match win. A value
    // not in the list gives an empty text and thus a blank cell.
    if (text.empty() && head.nValue == value) text = OptionRowText(head, shown);
  });
  return text;
}

// The picture order is fixed: 473 at index 0, 474 at index 1, the warning at 2, as in
// DrawTrayMediaImage. A missing resource is replaced by the application icon so that the later
// pictures keep their index.
HIMAGELIST CreateTrayMediaImageList() {
  HIMAGELIST images = ImageList_Create(16, 16, ILC_MASK | ILC_COLOR32, 3, 0);
  if (!images) return nullptr;
  for (UINT id : {473u, 474u}) {
    HICON icon = static_cast<HICON>(LoadImageW(GetImgResInst(), MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0));
    if (!icon) icon = LoadIconW(nullptr, IDI_APPLICATION);
    ImageList_AddIcon(images, icon);
  }
  ImageList_AddIcon(images, LoadIconW(nullptr, IDI_WARNING));
  return images;
}

void InitTrayMediaColumns(HWND dialog, const TrayMediaModel &model) {
  HWND list = GetDlgItem(dialog, kTrayMediaStatusList);
  if (!list) return;
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  // Without HDS_BUTTONS the column captions no longer act as push buttons.
  if (HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)))
    SetWindowLongW(header, GWL_STYLE, GetWindowLongW(header, GWL_STYLE) & ~HDS_BUTTONS);
  // Deletes column 0 until the list reports failure, so the function can run again on a list that
  // already has columns.
  while (SendMessageW(list, LVM_DELETECOLUMN, 0, 0)) {
  }
  const int margin = 3 * GetSystemMetrics(SM_CXEDGE);
  int index = 0;
  for (const MediaColumn *c : TrayMediaStatusColumns(model.info)) {
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(c->caption));
    // Room for the caption, a margin on both sides and 36 pixels more. With an edge width of 2 the
    // margin is 6, so a 30-pixel caption gives 78.
    column.cx = int(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(c->caption))) + 2 * margin + 36;
    column.iSubItem = index;
    SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(index++), reinterpret_cast<LPARAM>(&column));
  }
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  // The list hands back the image list it had before; it is destroyed here because nothing else
  // would refer to it after a second run.
  if (HIMAGELIST old = reinterpret_cast<HIMAGELIST>(
          SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(CreateTrayMediaImageList()))))
    ImageList_Destroy(old);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
}

int FillTrayMediaListView(HWND dialog, const SheetContext *ctx) {
  return FillTrayMediaListView(dialog, GetSheetDeviceOptions(ctx), ProcessTrayMediaModel());
}

int FillTrayMediaListView(HWND dialog, DeviceOptionBlock *options, const TrayMediaModel &model) {
  HWND list = GetDlgItem(dialog, kTrayMediaStatusList);
  const ModelInfo *m = model.info;
  // The count must equal what TrayMediaStatusColumns yields. It is returned even when the dialog
  // has no list, and DrawTrayMediaRow needs such a count to know how many cells to paint.
  int columns = 4 + (WeightListed(m) ? 1 : 0) + (ColourListed(m) ? 1 : 0) + (HoleListed(m) ? 1 : 0);
  if (!list) return columns;
  // The scroll position has to be read before the items are deleted, since an empty list has none.
  const LRESULT top = SendMessageW(list, LVM_GETTOPINDEX, 0, 0);
  LRESULT last = top + SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0) - 1;
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  const std::vector<TrayMediaItem> rows = TrayMediaStatusRows(m);
  const MediaTypeLists *l = model.lists;
  for (size_t i = 0; i < rows.size(); ++i) {
    SourceTrayEntry empty{};
    // Without options a zeroed record stands in, so the rows still appear. With options the record
    // is a reference, and filling the list also writes the tray's key and id into the caller's
    // block.
    SourceTrayEntry &record = options ? options->SourceTray[i] : empty;
    if (options) WriteTrayIdentity(record, rows[i].head);
    const std::u16string name = OptionRowText(rows[i].head, rows[i].szText);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = int(i);
    item.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(name.c_str()));
    // The row index comes back as itemData when the row is drawn, and there selects the row and
    // its SourceTray record.
    item.lParam = LPARAM(i);
    const int at = int(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    // Packed fields are read by value.
    const SHORT size = record.PaperSize, dir = record.PaperDir, type = record.PaperType, weight = record.PaperWeight,
                colour = record.PaperColor;
    const BYTE hole = record.PaperPrePunched;
    int column = 1;
    SetCell(list, at, column++, MediaOptionText(l ? l->pSizes : nullptr, size));
    SetCell(list, at, column++, MediaOptionText(l ? l->pOrientations : nullptr, dir));
    SetCell(list, at, column++, MediaOptionText(l ? l->pMediaTypes : nullptr, type));
    if (WeightListed(m)) SetCell(list, at, column++, MediaOptionText(l ? l->pWeights : nullptr, weight));
    if (ColourListed(m)) SetCell(list, at, column++, MediaOptionText(l ? l->pColors : nullptr, colour));
    if (HoleListed(m)) SetCell(list, at, column++, MediaOptionText(l ? l->pPrePunched : nullptr, hole));
  }
  // Making the formerly last visible row visible again restores the scroll position. With top 2
  // and 5 rows per page that is row 6, or row 5 when a horizontal scroll bar takes up space.
  if (last >= 0) {
    const bool horizontal = (GetWindowLongW(list, GWL_STYLE) & WS_HSCROLL) != 0;
    if (horizontal && last > 0) --last;
    SendMessageW(list, LVM_ENSUREVISIBLE, WPARAM(last), FALSE);
  }
  return columns;
}

void DrawTrayMediaRow(HWND dialog, const DRAWITEMSTRUCT *item, int columns, const TrayMediaModel &model,
                      const DeviceOptionBlock *options) {
  if (!item) return;
  // An item number of -1 means there is no item to draw, only the focus of the empty list.
  if (item->itemID == UINT(-1)) {
    DrawFocusRect(item->hDC, &item->rcItem);
    return;
  }
  HWND list = item->hwndItem;
  if (!options) options = GetSheetDeviceOptions(GetSheetContext(dialog));
  const bool disabled = (item->itemState & ODS_DISABLED) != 0;
  COLORREF back = GetSysColor(COLOR_BTNFACE);
  if (!disabled) {
    const COLORREF text = COLORREF(SendMessageW(list, LVM_GETTEXTBKCOLOR, 0, 0));
    // CLR_NONE is no drawable colour but the mark for a transparent text background, so the window
    // colour takes its place.
    back = text == CLR_NONE ? GetSysColor(COLOR_WINDOW) : text;
  }
  RECT client{};
  GetClientRect(list, &client);
  RECT row = item->rcItem;
  // Fills on to the client's right edge, so the strip beyond the last column gets the same
  // background.
  row.right = std::max(row.right, client.right);
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(item->hDC, &row, brush);
  DeleteObject(brush);

  const std::vector<TrayMediaItem> rows = TrayMediaStatusRows(model.info);
  const size_t index = size_t(item->itemData);
  // The index is tested against both the rows and the record limit, as itemData may not match a
  // current row.
  const bool excluded = index < rows.size() && rows[index].head.bConflict;
  SHORT orientation = 0;
  if (options && index < size_t(kTrayMediaRowsMax)) orientation = options->SourceTray[index].PaperDir;

  const int oldMode = SetBkMode(item->hDC, TRANSPARENT);
  const COLORREF oldText = SetTextColor(item->hDC, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
  const int margin = LOWORD(GetDialogBaseUnits()) / 4;
  int x = item->rcItem.left;
  for (int c = 0; c < columns; ++c) {
    const int width = int(SendMessageW(list, LVM_GETCOLUMNWIDTH, WPARAM(c), 0));
    RECT cell = {x, item->rcItem.top, x + width, item->rcItem.bottom};
    int textLeft = cell.left + margin;
    if (c == 0 || c == 2) {
      // Column 0 shows the warning only for a tray in conflict, and -1 draws nothing. In column 2
      // orientation 1 gives picture 0 and any other value, also 0, picture 1. The text moves 16
      // pixels right in either case, so texts line up with and without a picture.
      const int image = c == 0 ? (excluded ? 2 : -1) : (orientation == 1 ? 0 : 1);
      if (image >= 0) DrawTrayMediaImage(item->hDC, image, cell.left + 1, cell.top + (cell.bottom - cell.top - 16) / 2);
      textLeft += 16;
    }
    const std::u16string text = ListViewCellText(list, int(item->itemID), c);
    RECT bounds = {textLeft, cell.top, cell.right, cell.bottom};
    DrawTextW(item->hDC, reinterpret_cast<LPCWSTR>(text.c_str()), -1, &bounds,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    x += width;
  }
  // The device context belongs to the list, so its colour and mode are put back as they were
  // found.
  SetTextColor(item->hDC, oldText);
  SetBkMode(item->hDC, oldMode);
}

// The icons themselves are drawn: they are the image list's pictures, and the platform's image list takes no
// icon whose mask it cannot read.
void DrawTrayMediaImage(HDC dc, int index, int x, int y) {
  // An index outside 0 to 2 leaves the icon null and draws nothing. Shared and system icons must
  // not be destroyed, hence no cleanup.
  HICON icon = nullptr;
  if (index == 0 || index == 1)
    icon = static_cast<HICON>(
        LoadImageW(GetImgResInst(), MAKEINTRESOURCEW(473 + index), IMAGE_ICON, 16, 16, LR_SHARED));
  else if (index == 2)
    icon = LoadIconW(nullptr, IDI_WARNING);
  if (icon) DrawIconEx(dc, x, y, icon, 16, 16, 0, nullptr, DI_NORMAL);
}

std::u16string ListViewCellText(HWND list, int item, int column) {
  WCHAR text[128] = {};
  LVITEMW cell{};
  cell.iSubItem = column;
  // The buffer limits the text to 127 characters and a terminator; being zeroed, it yields an
  // empty text if the list returns none.
  cell.pszText = text;
  cell.cchTextMax = 128;
  SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(item), reinterpret_cast<LPARAM>(&cell));
  return text;
}

QV_EXPORT void WINAPI DevOvlDlg_DrawComboItem(HWND, const DRAWITEMSTRUCT *item) {
  if (!item) return;
  if (item->itemID == UINT(-1)) {
    DrawItemFocusRect(item);
    return;
  }
  // A pure focus change skips this block, so background and text are not painted again.
  if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    FillItemBackground(item);
    WCHAR text[256] = {};
    const LRESULT length = SendMessageW(item->hwndItem, CB_GETLBTEXTLEN, item->itemID, 0);
    // CB_ERR is negative and fails the first test. An entry of 256 or more characters would not
    // fit with its terminator, so it is drawn without text.
    if (length >= 0 && length < LRESULT(std::size(text)))
      SendMessageW(item->hwndItem, CB_GETLBTEXT, item->itemID, reinterpret_cast<LPARAM>(text));
    DrawIconText(item, 0, text);
  }
  if ((item->itemAction & ODA_FOCUS) || ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem))
    DrawItemFocusRect(item);
}

QV_EXPORT LRESULT CALLBACK FullRowRepaintListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  auto previous = reinterpret_cast<WNDPROC>(GetPropW(list, reinterpret_cast<LPCWSTR>(kPreviousProcProperty)));
  // The update region is widened before the previous procedure begins painting, so its clipping
  // covers whole rows and not just the uncovered part. The vertical extent stays as it was.
  if (message == WM_PAINT) {
    // The band to be painted, as wide as the client.
    RECT clip{}, client{};
    GetUpdateRect(list, &clip, FALSE);
    GetClientRect(list, &client);
    clip.left = client.left;
    clip.right = client.right;
    InvalidateRect(list, &clip, FALSE);
  }
  return previous ? CallWindowProcW(previous, list, message, wParam, lParam) : DefWindowProcW(list, message, wParam, lParam);
}

void InstallFullRowRepaint(HWND list) {
  // The property doubles as the installed mark. A second installation would store this very
  // procedure as its own predecessor, and each message would then recurse without end.
  if (!list || GetPropW(list, reinterpret_cast<LPCWSTR>(kPreviousProcProperty))) return;
  auto previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FullRowRepaintListProc)));
  SetPropW(list, reinterpret_cast<LPCWSTR>(kPreviousProcProperty), reinterpret_cast<HANDLE>(previous));
}

void RemoveFullRowRepaint(HWND list) {
  if (!list) return;
  auto previous = reinterpret_cast<WNDPROC>(GetPropW(list, reinterpret_cast<LPCWSTR>(kPreviousProcProperty)));
  if (!previous) return;
  // The old procedure goes back before the property is removed, because the subclass needs the
  // property as long as it is active. A subclass put on the window later has to be taken off
  // first, or this call cuts it out of the chain.
  SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
  RemovePropW(list, reinterpret_cast<LPCWSTR>(kPreviousProcProperty));
}
