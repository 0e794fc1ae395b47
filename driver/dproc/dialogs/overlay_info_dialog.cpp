/*
 * Runs the overlay settings dialog: a list of forms, an optional second list for the other pages,
 * combos for pages and placement, and a text or table describing the selected forms. One set of
 * callbacks serves two kinds of model, forms in files and forms in the printer, and FileForms()
 * picks the branch. Fill attaches an OverlayRun to the window and points it at store entries; the
 * later handlers keep the list boxes, that run and the work settings block in step. StorePositions
 * turns selections into block positions, and Accept calls it before it reads the combos. Destroy
 * frees the run.
 */
#include "overlay_info_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "dialog_functions.h"
#include "download_tool.h"
#include "easyset_sheet.h"
#include "form_file_dialog.h"
#include "form_store.h"
#include "header_footer_dialog.h"
#include "message_texts.h"
#include "option_rows.h"
#include "page_common.h"
#include "setting_dialog.h"
#include "settings_helpers.h"
#include "user_key.h"

namespace {

constexpr int kFormsGroup = 2122, kForms = 1326, kImport = 1277, kDelete = 1278, kManage = 1143, kDownload = 1210,
              kSecondOn = 3168, kSecondForms = 3169, kInfoLabel = 1435, kInfoText = 1436, kInfoTable = 3170,
              kPrintGroup = 2123, kPagesLabel = 1271, kPages = 1272, kPlacementLabel = 1274, kPlacement = 1275,
              kDefaultButton = 1032;
constexpr int kManageTemplate = 127, kManageTemplate2 = 194;
constexpr COLORREF kBandColour = RGB(224, 224, 224);
// Pixels added to the measured label width, so that the widest label still fits inside its cell.
constexpr int kCellMargins = 12;
constexpr const char16_t *kRunProperty = u"qv.overlay.info";

// The labels of the information, the first-page and other-pages words after them.
constexpr int kLabels = 9, kFirstPageLabel = 7, kOtherPagesLabel = 8;
// Index i here and in kLabelTexts must name the same label. The first seven also follow the order
// of FormInformationValues, because the table and the text pair them by index.
constexpr const char *kLabelKeys[kLabels] = {"OvlInfo_FormName",    "OvlInfo_FileName", "OvlInfo_Folder",
                                             "OvlInfo_Paper",       "OvlInfo_Orientation", "OvlInfo_Color",
                                             "OvlInfo_Resolution",  "OvlInfo_FirstPage", "OvlInfo_OtherPages"};
constexpr const char16_t *kLabelTexts[kLabels] = {u"Overlay Name:", u"File Name:", u"Folder:",
                                                  u"Paper Size:",   u"Orientation:", u"Color:",
                                                  u"Resolution:",   u"FirstPage",  u"OtherPages"};

// One run: the entries shown as first and second form (FormListEntry or DeviceOverlayEntry), whether Import or
// Delete changed the list.
struct OverlayRun {
  // Borrowed pointers into the store's entries, not owned here. The type behind them follows
  // FileForms(), so a cast must be made on the matching branch, and an entry that is removed must
  // be cleared from both.
  const void *first = nullptr, *second = nullptr;
  bool listChanged = false;
};
// Falls back to one shared empty run while the window has no property, that is before Fill
// attaches it and after Destroy removes it. Callers such as Notify can then use the reference
// without a null check.
OverlayRun &RunOf(HWND dialog) {
  static OverlayRun none;
  auto *run = static_cast<OverlayRun *>(GetPropW(dialog, reinterpret_cast<LPCWSTR>(kRunProperty)));
  return run ? *run : none;
}

// Without a model the dialog behaves as for file forms. This test also decides how an untyped list
// entry is cast, so its answer has to stay the same while a dialog is open.
bool FileForms() {
  const ModelInfo *m = PageModel();
  return !m || m->Overlay_DlgType == 1 || m->Overlay_DlgType == 2;
}
// The template decides whether there is a second form: code for the second list asks for the
// control instead of a model flag.
bool HasSecond(HWND dialog) { return GetDlgItem(dialog, kSecondForms) != nullptr; }
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// The lists are loaded before the sheet is fetched, so the callers below read the store pointers
// after loading.
EasySetSheet *Lists(const SheetContext *ctx) {
  LoadSheetLists(ctx);
  return GetEasySetSheet(ctx, false);
}
// Null for a printer-form model, just as PrinterForms is null for a file-form model. At most one
// of the two yields a list, which lets Delete choose its branch by testing the pointers.
qv::stores::FormList *Forms(const SheetContext *ctx) {
  EasySetSheet *s = FileForms() ? Lists(ctx) : nullptr;
  return s ? s->forms : nullptr;
}
qv::stores::DeviceOverlayList *PrinterForms(const SheetContext *ctx) {
  EasySetSheet *s = FileForms() ? nullptr : Lists(ctx);
  return s ? s->deviceForms : nullptr;
}

// Declared early because Label needs the dialog's string table, while the description itself
// refers to callbacks that end up calling Label.
const SettingDialog &OverlayInfoDialog();

// A text from the dialog's string table wins if its key matches and it is not empty; otherwise the
// built-in text of the same index is used, so a label is not left blank by an empty row.
std::u16string Label(int i) {
  for (const DisplayStringRow *r = DialogDisplayStrings(OverlayInfoDialog()); !EndsDisplayStringTable(*r); ++r)
    if (std::strcmp(r->szKey, kLabelKeys[i]) == 0 && r->szText[0]) return r->szText;
  return kLabelTexts[i];
}
std::array<std::u16string, 7> ValueLabels() {
  std::array<std::u16string, 7> labels;
  for (int i = 0; i < 7; ++i) labels[size_t(i)] = Label(i);
  return labels;
}

// Copies up to the first zero or the capacity, whichever comes first, so a fixed field filled to
// its last unit without a terminator is still read within its bounds.
std::u16string Bounded(const WCHAR *text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n]) ++n;
  return std::u16string(text, n);
}
// Converts a fixed byte field in the system code page. One wide unit per byte is room enough, and
// a failed conversion returns 0 and so gives an empty string.
std::u16string Ansi(const char *bytes, size_t capacity) {
  const size_t n = strnlen(bytes, capacity);
  if (!n) return {};
  std::vector<WCHAR> out(n + 1, 0);
  const int w = MultiByteToWideChar(CP_ACP, 0, bytes, int(n), out.data(), int(n));
  return std::u16string(out.data(), size_t(std::max(w, 0)));
}
// Cuts after the last slash of either kind: "C:\Forms\Letter.frm" gives "Letter.frm", and a path
// without a slash comes back whole.
std::u16string FileNameOf(const std::u16string &path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}
std::u16string RowText(const OptionItem &row) { return Bounded(row.szText, std::size(row.szText)); }

// ---- List lines ----

std::u16string FormLine(const qv::stores::FormListEntry &e) {
  // With the file "Letter.frm" and the header name "Invoice" the line reads "Letter.frm
  // (Invoice)"; without a header name it is just the file name.
  const std::u16string name = qv::stores::FormHeaderName(e.header), file = FileNameOf(e.path);
  return name.empty() ? file : file + u" (" + name + u")";
}

// Looks the code up in the model's location rows. The walk is not cut short, so the found flag
// keeps the first match when a value occurs twice; a code without a row gives an empty text.
std::u16string LocationText(LONG code) {
  const ModelInfo *m = PageModel();
  std::u16string text;
  bool found = false;
  ForEachOptionRow(m ? m->pOvlFormLocation : nullptr, [&](const OptionItemHead &head, const WCHAR *row) {
    if (!found && head.nValue == code) {
      text = OptionRowText(head, row);
      found = true;
    }
  });
  return text;
}

std::u16string PrinterFormLine(const qv::stores::DeviceOverlayEntry &e) {
  // For the name "F1", the comment "Logo" and a location text "Disk" the line reads "F1 (Logo)
  // Disk"; without a comment it reads "F1 Disk".
  const std::u16string name = Ansi(e.szName, sizeof e.szName), display = Ansi(e.szComment, sizeof e.szComment);
  const std::u16string location = LocationText(e.nNumber);
  return display.empty() ? name + u" " + location : name + u" (" + display + u") " + location;
}

// The entry's address goes with the line as item data, which is how the handlers get from a
// selection back to the store. Lines must be removed or refilled when their entries go away.
void AddLine(HWND dialog, int id, const std::u16string &text, const void *entry) {
  const LRESULT i = SendDlgItemMessageW(dialog, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  if (i >= 0) SendDlgItemMessageW(dialog, id, LB_SETITEMDATA, WPARAM(i), reinterpret_cast<LPARAM>(entry));
}

// A negative index, as LB_GETCURSEL returns without a selection, gives null before the list box is
// asked. LB_ERR is filtered too, since it would otherwise turn into a pointer of all one bits.
const void *ItemEntry(HWND dialog, int id, LRESULT index) {
  if (index < 0) return nullptr;
  const LRESULT data = SendDlgItemMessageW(dialog, id, LB_GETITEMDATA, WPARAM(index), 0);
  return data == LB_ERR ? nullptr : reinterpret_cast<const void *>(data);
}
const void *SelectedEntry(HWND dialog, int id) {
  return ItemEntry(dialog, id, SendDlgItemMessageW(dialog, id, LB_GETCURSEL, 0, 0));
}
int ItemCount(HWND dialog, int id) { return int(std::max<LRESULT>(SendDlgItemMessageW(dialog, id, LB_GETCOUNT, 0, 0), 0)); }

// Searches by address, not by text, so two forms with equal lines stay distinct. If the entry is
// null or not listed, the index stays -1 and LB_SETCURSEL clears the selection.
void SelectEntry(HWND dialog, int id, const void *entry) {
  LRESULT at = -1;
  for (int i = 0; entry && i < ItemCount(dialog, id); ++i)
    if (ItemEntry(dialog, id, i) == entry) at = i;
  SendDlgItemMessageW(dialog, id, LB_SETCURSEL, WPARAM(at), 0);
}

// Empties both lists before filling them, which also drops their selections; callers select again
// afterwards. File forms go into both lists in the same order, and Delete relies on that when it
// removes one index from both.
void FillFormLists(HWND dialog, const SheetContext *ctx) {
  for (int id : {kForms, kSecondForms})
    if (GetDlgItem(dialog, id)) SendDlgItemMessageW(dialog, id, LB_RESETCONTENT, 0, 0);
  if (auto *forms = Forms(ctx)) {
    for (const auto &e : forms->entries) {
      const std::u16string line = FormLine(e);
      AddLine(dialog, kForms, line, &e);
      if (HasSecond(dialog)) AddLine(dialog, kSecondForms, line, &e);
    }
  } else if (auto *printer = PrinterForms(ctx)) {
    // Unused slots are skipped, so a stored position counts list lines, not slots: with slots
    // used, unused, used, the third slot is position 1.
    for (const auto &e : printer->entries)
      if (e.bUsed) AddLine(dialog, kForms, PrinterFormLine(e), &e);
  }
}

// The entry the list shows at a block position (its selection), or none.
const void *EntryAt(HWND dialog, int id, LONG position) {
  // A position of -1 or one past the end, as may be left in the settings after the list shrank,
  // gives null instead of an entry.
  return position >= 0 && position < ItemCount(dialog, id) ? ItemEntry(dialog, id, position) : nullptr;
}

// ---- Pages and placement ----

bool ListedPageRow(const OptionItem &row) { return row.head.nValue != 0; }

// Searches the whole option table, so it also finds a row that the combo's filter leaves out. The
// table ends at an empty key.
const OptionItem *PageRowByKey(const char *key) {
  for (const OptionItem *r = OverlayOptionTable(OverlayList::kPages); r && r->head.szKey[0]; ++r)
    if (std::strcmp(r->head.szKey, key) == 0) return r;
  return nullptr;
}

// Selects from the block, not from what the combo showed before, so the block's page value must be
// up to date when this is called.
void FillPages(HWND dialog, const OEMDEV &b) {
  FillOptionCombo(dialog, kPages, OverlayOptionTable(OverlayList::kPages), &ListedPageRow);
  SelectOptionValue(dialog, kPages, b.nOverlay);
}

// The page text over the first form in the table.
std::u16string FirstFormPages(HWND dialog) {
  // Three cases: the first-page row shows the text of the "first page only" row; the all-pages row
  // shows the first-page label while the second form is on, since the other pages then have their
  // own column; other rows show their own text.
  const OptionItem *row = SelectedOptionRow(dialog, kPages);
  if (!row) return {};
  if (std::strcmp(row->head.szKey, "Ovl_FirstPage") == 0) {
    const OptionItem *only = PageRowByKey("Ovl_FirstPageOnly");
    return only ? RowText(*only) : std::u16string();
  }
  if (std::strcmp(row->head.szKey, "Ovl_AllPage") == 0 && Checked(dialog, kSecondOn)) return Label(kFirstPageLabel);
  return RowText(*row);
}

// ---- The information ----

qv::stores::FormFileHeader FreshHeader(const qv::stores::FormListEntry &e) {
  // Reads the header from the file at the time of display instead of using the one kept in the
  // list entry. On failure it is zeroed again, so a partly filled header cannot show; the
  // information then has no orientation or colour and reads "0 dpi".
  qv::stores::FormFileHeader header{};
  if (!qv::stores::ReadFormFileHeader(reinterpret_cast<LPCWSTR>(e.path.c_str()), &header)) header = {};
  return header;
}
// Takes the untyped entry as a file form, so callers must have checked FileForms() and a non-null
// pointer first.
FormInformationValues ValuesOf(const void *entry) {
  const auto *e = static_cast<const qv::stores::FormListEntry *>(entry);
  const ModelInfo *m = PageModel();
  return FormInformation(e->path, FreshHeader(*e), m ? m->pPaperSize : nullptr);
}

void ShowTable(HWND dialog) {
  HWND table = GetDlgItem(dialog, kInfoTable);
  if (!table) return;
  const OverlayRun &run = RunOf(dialog);
  SendMessageW(table, LVM_DELETEALLITEMS, 0, 0);
  RECT client{};
  GetClientRect(table, &client);
  const int labels = int(SendMessageW(table, LVM_GETCOLUMNWIDTH, 0, 0));
  // The space beside the labels is shared by the form columns. With a client width of 300 and
  // labels of 90 the rest is 210: 105 each with the second form on, or 210 and 0 with it off. The
  // clamp keeps a narrow table from getting a negative width.
  const int rest = std::max<int>(int(client.right) - labels, 0);
  const bool second = Checked(dialog, kSecondOn);
  SendMessageW(table, LVM_SETCOLUMNWIDTH, 1, LPARAM(second ? rest / 2 : rest));
  SendMessageW(table, LVM_SETCOLUMNWIDTH, 2, LPARAM(second ? rest / 2 : 0));
  // The rows are already deleted and the widths set by now, so without a first form the table
  // stays empty, and Notify paints it as one plain area.
  if (!run.first || !FileForms()) return;
  // Row 0 carries the column captions, so information value i goes to row i + 1. Column 0 is
  // written first for each row, before its subitems.
  SetListViewCell(table, 0, 0, u"");
  SetListViewCell(table, 0, 1, FirstFormPages(dialog));
  SetListViewCell(table, 0, 2, Label(kOtherPagesLabel));
  const FormInformationValues first = ValuesOf(run.first);
  FormInformationValues other{};
  if (run.second) other = ValuesOf(run.second);
  for (int i = 0; i < 7; ++i) {
    SetListViewCell(table, i + 1, 0, Label(i));
    SetListViewCell(table, i + 1, 1, first[size_t(i)]);
    if (run.second) SetListViewCell(table, i + 1, 2, other[size_t(i)]);
  }
}

// A template may have the text control, the table or neither. The text describes the first form
// alone; the table has room for both.
void ShowInformation(HWND dialog) {
  if (!FileForms()) return;
  const OverlayRun &run = RunOf(dialog);
  if (GetDlgItem(dialog, kInfoText)) {
    const std::u16string text = run.first ? FormInformationText(ValuesOf(run.first), ValueLabels()) : u"";
    SetDlgItemTextW(dialog, kInfoText, reinterpret_cast<LPCWSTR>(text.c_str()));
  }
  ShowTable(dialog);
}

// The widest of the seven labels on the information control's device context.
int LabelWidth(HWND dialog) {
  HWND info = GetDlgItem(dialog, kInfoText);
  if (!info) info = GetDlgItem(dialog, kInfoTable);
  if (!info) return 0;
  HDC dc = GetDC(info);
  // Measures with the font the control draws with, or the dialog's font if the control reports
  // none. A fresh device context would otherwise measure with its default font and give the wrong
  // width.
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(info, WM_GETFONT, 0, 0));
  if (!font) font = reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(dc, font);
  int widest = 0;
  for (int i = 0; i < 7; ++i) {
    const std::u16string text = Label(i);
    SIZE size{};
    if (GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()), &size))
      widest = std::max<int>(widest, std::max<LONG>(size.cx, 0));
  }
  // The earlier font goes back in before the device context is released, since the selected font
  // belongs to the control or dialog.
  SelectObject(dc, old);
  ReleaseDC(info, dc);
  return widest;
}

void PrepareInformation(HWND dialog) {
  const int width = LabelWidth(dialog);
  if (GetDlgItem(dialog, kInfoText)) {
    const int base = LOWORD(GetDialogBaseUnits());
    // An edit control takes tab stops in dialog units, four to the average character width. A
    // label width of 80 pixels with a base of 8 gives 80 * 4 / 8 + 4 = 44 units, which is 88
    // pixels, a little past the widest label. The test on base avoids a division by zero.
    INT stop = width * 4 / (base ? base : 1) + 4;
    SendDlgItemMessageW(dialog, kInfoText, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
  }
  if (HWND table = GetDlgItem(dialog, kInfoTable)) {
    RECT client{};
    GetClientRect(table, &client);
    // The labels' column holds the widest label with the cells' margins.
    const int labels = width + kCellMargins;
    const int rest = std::max<int>(int(client.right) - labels, 0);
    // The columns must exist before ShowTable reads the width of column 0 and resizes the other
    // two, so Fill calls this function before it shows the information.
    const int widths[3] = {labels, rest / 2, rest / 2};
    for (int c = 0; c < 3; ++c) {
      LVCOLUMNW column{};
      column.mask = LVCF_WIDTH | LVCF_TEXT;
      column.cx = widths[c];
      column.pszText = const_cast<LPWSTR>(u"");
      SendMessageW(table, LVM_INSERTCOLUMNW, WPARAM(c), reinterpret_cast<LPARAM>(&column));
    }
  }
}

// ---- Enable states ----

constexpr int kReadOnly[] = {2122, 1326, 1435, 1436, 1278, 1277, 2123, 1271, 1272, 1274, 1275, 1032, 0};

// Callers run this after the lists and the second-form switch are up to date, since both are read
// back from the controls. The read-only pass comes last so that it overrides what the earlier
// steps enabled.
void UpdateEnable(HWND dialog, const SheetContext *ctx) {
  const bool any = ItemCount(dialog, kForms) > 0;
  for (int id : {kFormsGroup, kForms, kDelete, kPagesLabel, kPages, kPlacementLabel, kPlacement})
    EnableShownControl(dialog, id, any);
  if (HasSecond(dialog)) {
    EnableShownControl(dialog, kSecondOn, any);
    EnableShownControl(dialog, kSecondForms, any && Checked(dialog, kSecondOn));
  }
  if (!IsSettingsEditable(ctx))
    for (const int *id = kReadOnly; *id; ++id)
      if (HWND c = GetDlgItem(dialog, *id)) EnableWindow(c, FALSE);
}

void Repaint(HWND dialog) { InvalidateRect(dialog, nullptr, TRUE); }

// ---- Start-up ----

// The form registered for the stored position must still be there; otherwise the first form, or overlay
// printing off without forms. The list is written back.
void CheckStoredForm(HWND dialog, const SheetContext *ctx, OEMDEV &b) {
  qv::stores::FormList *forms = Forms(ctx);
  if (!forms) return;
  if (!qv::stores::IsRegisteredFormReadable(forms, b.nFormListPos)) {
    bool changed = false;
    if (forms->entries.empty()) {
      // Reports a change only if the block really differs from "no overlay, position -1". A dialog
      // opened on an empty list with those values stays unmodified.
      changed = b.bOverlay != 0 || b.nFormListPos != -1;
      b.bOverlay = 0;
      b.nFormListPos = -1;
    } else if (b.nFormListPos != 0) {
      // An unreadable form at position 3 in a list that has entries moves the setting to position
      // 0. If the position is already 0, it stays and nothing is reported.
      b.nFormListPos = 0;
      changed = true;
    }
    if (changed) ReportDialogChange(dialog);
  }
  qv::stores::SaveFormList(forms);
}

void ShowSelections(HWND dialog, const OEMDEV &b) {
  const OverlayRun &run = RunOf(dialog);
  SelectEntry(dialog, kForms, run.first);
  if (HasSecond(dialog)) {
    SelectEntry(dialog, kSecondForms, run.second);
    CheckDlgButton(dialog, kSecondOn, b.bEnable2p ? BST_CHECKED : BST_UNCHECKED);
  }
  SelectOptionValue(dialog, kPages, b.nOverlay);
  SelectOptionValue(dialog, kPlacement, b.nFormLaying);
}

void Fill(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  // A run already attached is reused, so a second fill neither leaks it nor leaves its address
  // stale; its pointers are set again further down.
  if (!GetPropW(dialog, reinterpret_cast<LPCWSTR>(kRunProperty)))
    SetPropW(dialog, reinterpret_cast<LPCWSTR>(kRunProperty), new OverlayRun);
  OverlayRun &run = RunOf(dialog);
  run.listChanged = false;
  PrepareInformation(dialog);
  // Has to come before the lists are filled and before EntryAt, because it may change the stored
  // position that picks the first form.
  if (FileForms()) CheckStoredForm(dialog, ctx, *b);
  FillFormLists(dialog, ctx);
  FillPages(dialog, *b);
  if (FileForms()) FillOptionCombo(dialog, kPlacement, OverlayOptionTable(OverlayList::kPlacement));
  // The block holds positions and the run holds entries; this is where the one is turned into the
  // other. ShowSelections then selects by entry.
  run.first = EntryAt(dialog, kForms, b->nFormListPos);
  run.second = HasSecond(dialog) ? EntryAt(dialog, kSecondForms, b->nFormListPos2p) : nullptr;
  ShowSelections(dialog, *b);
  if (!FileForms()) {
    if (!IsInstalledDLManager()) EnableWindow(GetDlgItem(dialog, kDownload), FALSE);
    RunDialogConstraints(dialog, 0);
  }
  ShowInformation(dialog);
  UpdateEnable(dialog, ctx);
  const ModelInfo *m = PageModel();
  if (m && !m->PrinterOverlay_DLMgr) ShowDlgItem(dialog, kDownload, FALSE);
  if (HWND download = GetDlgItem(dialog, kDownload); download && m && !m->PrinterOverlay_DLMgr)
    EnableWindow(download, FALSE);
}

// ---- Changes ----

// The list positions into the block; a second list without a selection turns the second form off.
void StorePositions(HWND dialog, OEMDEV &b) {
  // LB_GETCURSEL gives -1 when nothing is selected, and that value is stored as it is: -1 stands
  // for no form in the block.
  b.nFormListPos = SHORT(SendDlgItemMessageW(dialog, kForms, LB_GETCURSEL, 0, 0));
  if (!HasSecond(dialog)) return;
  b.nFormListPos2p = SHORT(SendDlgItemMessageW(dialog, kSecondForms, LB_GETCURSEL, 0, 0));
  if (b.nFormListPos2p != -1) return;
  b.bEnable2p = 0;
  // The switch is cleared in the block before the constraints run, so they see the new state. The
  // check box and the pages are then set from the block, which picks up what the constraints left
  // there.
  RunDialogConstraints(dialog, 0);
  CheckDlgButton(dialog, kSecondOn, b.bEnable2p ? BST_CHECKED : BST_UNCHECKED);
  FillPages(dialog, b);
}

void ChangeCombo(HWND dialog, const SheetContext *ctx, int id, BYTE &field) {
  const OptionItem *row = SelectedOptionRow(dialog, id);
  if (!row) return;
  const BYTE before = field;
  // The change is passed on with a reference to the field and a callback that sets the combo from
  // it again. The combo thus shows the value the block ended up with, even if that is not the one
  // the user picked.
  RunDialogChange(dialog, id, Field(field), row->head.nValue, [&] { SelectOptionValue(dialog, id, field); });
  if (field != before) ReportDialogChange(dialog);
  // The page choice also names the first form's column in the table, so the information is redrawn
  // for it; the placement does not appear there.
  if (id == kPages) ShowInformation(dialog);
  UpdateEnable(dialog, ctx);
  Repaint(dialog);
}

void ChangeSecondSwitch(HWND dialog, const SheetContext *ctx, OEMDEV &b) {
  const BYTE before = b.bEnable2p;
  RunDialogChange(dialog, kSecondOn, Field(b.bEnable2p), Checked(dialog, kSecondOn) ? 1 : 0,
                  [&] { CheckDlgButton(dialog, kSecondOn, b.bEnable2p ? BST_CHECKED : BST_UNCHECKED); });
  // Compared with the value from before the call, not with the check box, so a change that did not
  // take effect is not reported as a modification.
  if (b.bEnable2p != before) {
    FillPages(dialog, b);
    ReportDialogChange(dialog);
  }
  ShowInformation(dialog);
  UpdateEnable(dialog, ctx);
  Repaint(dialog);
}

struct PrinterNames {
  WCHAR printer[MAX_PATH] = {}, driver[MAX_PATH] = {};
};
// Both names stay empty strings when the sheet has no printer handle.
PrinterNames NamesOf(const SheetContext *ctx) {
  PrinterNames n;
  HANDLE printer = GetSheetPrinter(ctx);
  if (printer) {
    GetPrinterName(printer, n.printer, MAX_PATH);
    GetDriverName(printer, n.driver);
  }
  return n;
}

void Import(HWND dialog, const SheetContext *ctx, OEMDEV &b) {
  OverlayRun &run = RunOf(dialog);
  qv::stores::FormList *forms = Forms(ctx);
  // The request keeps pointers into this object, so it must live until GetFormFileName has
  // returned.
  const PrinterNames names = NamesOf(ctx);
  FormFileRequest request{};
  request.nMode = 1;
  request.pCompany = qv::stores::GetCompanyName();
  request.pPrinterName = names.printer;
  request.pDriverName = names.driver;
  request.hOwner = dialog;
  if (const auto *e = forms ? static_cast<const qv::stores::FormListEntry *>(SelectedEntry(dialog, kForms)) : nullptr) {
    // The selected form gives the file dialog its starting path and name. The request was zeroed,
    // so cutting the path to MAX_PATH - 1 units leaves the last one as the terminator.
    const std::u16string path = e->path.substr(0, MAX_PATH - 1), name = qv::stores::FormHeaderName(e->header).substr(0, 63);
    std::copy(path.begin(), path.end(), request.szPath);
    std::copy(name.begin(), name.end(), request.szFormName);
  }
  if (forms && GetFormFileName(&request)) {
    run.listChanged = true;
    const std::u16string chosen = Bounded(request.szPath, MAX_PATH);
    // A path already in the list is selected instead of being added twice. The comparison ignores
    // case, so "C:\Forms\A.frm" matches "c:\forms\a.frm".
    LRESULT found = -1;
    for (int i = 0; i < ItemCount(dialog, kForms) && found < 0; ++i) {
      const auto *e = static_cast<const qv::stores::FormListEntry *>(ItemEntry(dialog, kForms, i));
      if (e && _wcsicmp(reinterpret_cast<LPCWSTR>(e->path.c_str()), reinterpret_cast<LPCWSTR>(chosen.c_str())) == 0)
        found = i;
    }
    if (found >= 0) {
      SendDlgItemMessageW(dialog, kForms, LB_SETCURSEL, WPARAM(found), 0);
      StorePositions(dialog, b);
      run.first = ItemEntry(dialog, kForms, found);
      ShowInformation(dialog);
    } else if (const auto *added = qv::stores::AddFormListEntry(reinterpret_cast<LPCWSTR>(chosen.c_str()), forms)) {
      // The second selection is remembered as an entry because refilling resets both lists. The
      // new form is expected on the last line, hence the index ItemCount - 1.
      const void *second = HasSecond(dialog) ? SelectedEntry(dialog, kSecondForms) : nullptr;
      FillFormLists(dialog, ctx);
      SendDlgItemMessageW(dialog, kForms, LB_SETCURSEL, WPARAM(ItemCount(dialog, kForms) - 1), 0);
      if (HasSecond(dialog)) SelectEntry(dialog, kSecondForms, second);
      StorePositions(dialog, b);
      run.first = added;
      // When no second form was chosen yet, the imported one also becomes the second, and the
      // selection below shows it.
      if (!run.second) run.second = added;
      ShowInformation(dialog);
    }
  }
  if (HasSecond(dialog)) SelectEntry(dialog, kSecondForms, run.second);
  if (forms) qv::stores::SaveFormList(forms);
  ReportDialogChange(dialog);
  UpdateEnable(dialog, ctx);
  Repaint(dialog);
}

void Delete(HWND dialog, const SheetContext *ctx, OEMDEV &b) {
  OverlayRun &run = RunOf(dialog);
  const LRESULT at = SendDlgItemMessageW(dialog, kForms, LB_GETCURSEL, 0, 0);
  const void *entry = ItemEntry(dialog, kForms, at);
  qv::stores::FormList *forms = Forms(ctx);
  qv::stores::DeviceOverlayList *printer = PrinterForms(ctx);
  if (!entry || (!forms && !printer)) return;
  // The two names are copied out for the question, first the file or form name, then the display
  // name. They are separate strings and do not depend on the entry afterwards.
  std::u16string first, second;
  if (forms) {
    const auto *e = static_cast<const qv::stores::FormListEntry *>(entry);
    first = FileNameOf(e->path);
    second = qv::stores::FormHeaderName(e->header);
  } else {
    const auto *e = static_cast<const qv::stores::DeviceOverlayEntry *>(entry);
    first = Ansi(e->szName, sizeof e->szName);
    second = Ansi(e->szComment, sizeof e->szComment);
  }
  // Only a plain Yes deletes: closing the box or any other answer keeps the form.
  if (qv::stores::MessageBoxFromSlotsEx(dialog, 5, 6, 310, MB_YESNO | MB_ICONQUESTION,
                                        reinterpret_cast<const WCHAR *>(first.c_str()),
                                        reinterpret_cast<const WCHAR *>(second.c_str())) != IDYES)
    return;
  run.listChanged = true;
  // The list no longer holds the entry: nothing may point at it.
  if (run.first == entry) run.first = nullptr;
  if (run.second == entry) run.second = nullptr;
  if (forms) {
    qv::stores::RemoveFormListEntry(forms, static_cast<qv::stores::FormListEntry *>(const_cast<void *>(entry)));
    SendDlgItemMessageW(dialog, kForms, LB_DELETESTRING, WPARAM(at), 0);
    // The same index fits both lists because FillFormLists adds the file forms to them in one
    // order.
    if (HasSecond(dialog)) SendDlgItemMessageW(dialog, kSecondForms, LB_DELETESTRING, WPARAM(at), 0);
    qv::stores::SaveFormList(forms);
  } else {
    qv::stores::RemoveFormListEntry2(printer, static_cast<qv::stores::DeviceOverlayEntry *>(const_cast<void *>(entry)));
    SendDlgItemMessageW(dialog, kForms, LB_DELETESTRING, WPARAM(at), 0);
    qv::stores::SaveFormList2(printer);
  }
  if (ItemCount(dialog, kForms) > 0) {
    SendDlgItemMessageW(dialog, kForms, LB_SETCURSEL, 0, 0);
    if (HasSecond(dialog)) {
      if (SendDlgItemMessageW(dialog, kSecondForms, LB_GETCURSEL, 0, 0) < 0) {
        SendDlgItemMessageW(dialog, kSecondForms, LB_SETCURSEL, 0, 0);
        run.second = ItemEntry(dialog, kSecondForms, 0);
      }
      // Deleting a form also turns the second form off while others remain, though its list keeps
      // a selection for when the switch is turned on again.
      b.bEnable2p = 0;
      RunDialogConstraints(dialog, 0);
      CheckDlgButton(dialog, kSecondOn, b.bEnable2p ? BST_CHECKED : BST_UNCHECKED);
      FillPages(dialog, b);
    }
    FocusDialogControl(dialog, kForms);
    run.first = ItemEntry(dialog, kForms, 0);
  } else {
    run.first = run.second = nullptr;
    if (printer) {
      // With the last printer form gone, the block must not go on naming it: the stored name is
      // cleared and the source type returns to its default.
      std::memset(b.szOvlFname_PS, 0, sizeof b.szOvlFname_PS);
      b.dwOvlSrcType = DialogDefaultBlock(ctx).dwOvlSrcType;
    }
    // Focus moves away from the Delete button before UpdateEnable disables it on an empty list;
    // otherwise the keyboard focus would sit on a disabled control. The new target is the button
    // that can bring forms back.
    FocusDialogControl(dialog, forms ? kImport : kManage);
  }
  ShowInformation(dialog);
  // Runs after the selections are settled, since it reads them from the list boxes. Positions held
  // before the deletion may name another form now.
  StorePositions(dialog, b);
  ReportDialogChange(dialog);
  UpdateEnable(dialog, ctx);
  Repaint(dialog);
}

void ManageForms(HWND dialog, const SheetContext *ctx, OEMDEV &b) {
  const ModelInfo *m = PageModel();
  // The manager type of the model picks the template: 2 gives 194, other values or no model give
  // 127.
  const int templateId = m && m->PrinterOverlay_MgrType == 2 ? kManageTemplate2 : kManageTemplate;
  DLGPROC procedure = SettingDialogProcedure(templateId);
  if (!procedure || OpenDialogOver(dialog, templateId, procedure) != IDOK) return;
  // The management dialog rebuilt the list: its entries are new, the stored position names the form.
  FillFormLists(dialog, ctx);
  RunOf(dialog).first = EntryAt(dialog, kForms, b.nFormListPos);
  SelectEntry(dialog, kForms, RunOf(dialog).first);
  SelectOptionValue(dialog, kPages, b.nOverlay);
  if (auto *printer = PrinterForms(ctx)) qv::stores::SaveFormList2(printer);
  ReportDialogChange(dialog);
  UpdateEnable(dialog, ctx);
  Repaint(dialog);
}

void TakeDefault(HWND dialog, const SheetContext *ctx, OEMDEV &b) {
  FocusDlgItem(dialog, kDefaultButton);
  const OEMDEV d = DialogDefaultBlock(ctx);
  // Has to be worked out before the three fields are overwritten, as it decides below whether the
  // constraints run and a change is reported.
  const bool changed = b.nOverlay != d.nOverlay || b.nFormLaying != d.nFormLaying || b.bEnable2p != d.bEnable2p;
  b.nOverlay = d.nOverlay;
  b.nFormLaying = d.nFormLaying;
  b.bEnable2p = d.bEnable2p;
  if (HasSecond(dialog)) CheckDlgButton(dialog, kSecondOn, b.bEnable2p ? BST_CHECKED : BST_UNCHECKED);
  SelectOptionValue(dialog, kPlacement, b.nFormLaying);
  UpdateEnable(dialog, ctx);
  if (changed) {
    RunDialogConstraints(dialog, 0);
    FillPages(dialog, b);
    ShowInformation(dialog);
    ReportDialogChange(dialog);
  }
  Repaint(dialog);
}

INT_PTR Command(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return -1;
  OverlayRun &run = RunOf(dialog);
  const bool clicked = code == BN_CLICKED;
  switch (id) {
    case kForms:
    case kSecondForms:
      if (code == LBN_SELCHANGE) {
        // Updates the run alone; the positions in the block follow when StorePositions runs, for
        // example from Accept. If no line is selected, the earlier entry is kept.
        if (const void *entry = SelectedEntry(dialog, id)) (id == kForms ? run.first : run.second) = entry;
        ShowInformation(dialog);
      }
      return TRUE;
    case kPages:
      if (code == CBN_SELENDOK) ChangeCombo(dialog, ctx, kPages, b->nOverlay);
      return TRUE;
    case kPlacement:
      if (code == CBN_SELENDOK) ChangeCombo(dialog, ctx, kPlacement, b->nFormLaying);
      return TRUE;
    case kSecondOn:
      if (clicked) ChangeSecondSwitch(dialog, ctx, *b);
      return TRUE;
    case kImport:
      if (clicked) Import(dialog, ctx, *b);
      return TRUE;
    case kDelete:
      if (clicked) Delete(dialog, ctx, *b);
      return TRUE;
    case kManage:
      if (clicked) ManageForms(dialog, ctx, *b);
      return TRUE;
    case kDownload:
      if (clicked && !StartDownloadManager())
        qv::stores::MessageBoxFromSlots(dialog, 8, 410, 0, MB_OK | MB_ICONWARNING, 0, 0);
      if (clicked) Repaint(dialog);
      return TRUE;
    case kDefaultButton:
      if (clicked) TakeDefault(dialog, ctx, *b);
      return TRUE;
    case IDCANCEL:
      // After Import or Delete the list positions stay (the list itself is already stored); only the pages,
      // the placement and the second-form switch go back, and the page refreshes as after OK.
      if (!run.listChanged) return -1;
      // Without a saved block, or when it is the work block itself, there is nothing to copy back.
      // Ending with IDOK makes the caller handle the close like an accepted dialog, as the stored
      // list has already changed.
      if (const OEMDEV *saved = GetSavedOEMDev(ctx); saved && saved != b) {
        b->nOverlay = saved->nOverlay;
        b->nFormLaying = saved->nFormLaying;
        b->bEnable2p = saved->bEnable2p;
      }
      EndDialog(dialog, IDOK);
      return TRUE;
  }
  // Returned for commands not handled here, as it is for a missing work block or a Cancel without
  // list changes.
  return -1;
}

bool Accept(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return true;
  // Comes before the page row is read, because it may turn the second form off, run the
  // constraints and refill the page combo.
  StorePositions(dialog, *b);
  const OptionItem *pages = SelectedOptionRow(dialog, kPages);
  // Without a selected row there is no value to store, so the dialog is not accepted. The
  // placement below is treated the same way, but only for file forms, whose combo is filled at
  // start-up.
  if (!pages) return false;
  b->nOverlay = BYTE(pages->head.nValue);
  if (!FileForms()) return true;
  const OptionItem *placement = SelectedOptionRow(dialog, kPlacement);
  if (!placement) return false;
  b->nFormLaying = BYTE(placement->head.nValue);
  return true;
}

// The table's bands: row 0 and column 0 grey under a form, the whole table button-face without one; the table
// refuses a selection.
INT_PTR Notify(HWND dialog, const SheetContext *, NMHDR *header) {
  if (header->idFrom != UINT_PTR(kInfoTable)) return -1;
  LRESULT result = 0;
  if (header->code == LVN_ITEMCHANGING) {
    result = TRUE;
  } else if (header->code == NM_CUSTOMDRAW) {
    auto *draw = reinterpret_cast<NMLVCUSTOMDRAW *>(header);
    switch (draw->nmcd.dwDrawStage) {
      case CDDS_PREPAINT: {
        RECT client{};
        GetClientRect(header->hwndFrom, &client);
        if (RunOf(dialog).first) {
          HBRUSH band = CreateSolidBrush(kBandColour);
          RECT row{};
          // LVM_GETITEMRECT takes the wanted kind of rectangle in the left field and overwrites it
          // with the result. The message fails while row 0 does not exist, and then just the
          // column band is painted.
          row.left = LVIR_BOUNDS;
          if (SendMessageW(header->hwndFrom, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row))) {
            const RECT across{client.left, row.top, client.right, row.bottom};
            FillRect(draw->nmcd.hdc, &across, band);
          }
          const RECT down{client.left, client.top, LONG(SendMessageW(header->hwndFrom, LVM_GETCOLUMNWIDTH, 0, 0)),
                          client.bottom};
          FillRect(draw->nmcd.hdc, &down, band);
          DeleteObject(band);
        } else {
          FillRect(draw->nmcd.hdc, &client, GetSysColorBrush(COLOR_BTNFACE));
        }
        // Asks for a notification per item, and the item stage in turn asks for one per subitem;
        // without both steps the cell colours below would not be requested.
        result = CDRF_NOTIFYITEMDRAW;
        break;
      }
      case CDDS_ITEMPREPAINT: result = CDRF_NOTIFYSUBITEMDRAW; break;
      case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        // The text background has to match the band painted earlier, or the cells of row 0 and
        // column 0 would show window-coloured boxes on the grey.
        draw->clrTextBk = draw->nmcd.dwItemSpec == 0 || draw->iSubItem == 0 ? kBandColour : GetSysColor(COLOR_WINDOW);
        result = CDRF_DODEFAULT;
        break;
      default: result = CDRF_DODEFAULT;
    }
  } else {
    return -1;
  }
  // A dialog procedure hands back a notification's result through DWLP_MSGRESULT; the returned
  // TRUE merely says the message was handled.
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, LONG_PTR(result));
  return TRUE;
}

BOOL DrawItem(HWND dialog, const DRAWITEMSTRUCT *item) {
  if (item->CtlID != UINT(kPages) && item->CtlID != UINT(kPlacement)) return FALSE;
  const auto *row = reinterpret_cast<const OptionItem *>(item->itemData);
  // With a second form the first page is the one page the first form goes on.
  if (item->CtlID == UINT(kPages) && HasSecond(dialog) && row && item->itemID != UINT(-1) &&
      std::strcmp(row->head.szKey, "Ovl_FirstPage") == 0) {
    if (const OptionItem *only = PageRowByKey("Ovl_FirstPageOnly")) {
      // The row is copied and only its text replaced, so the shared option table stays as it is
      // and the key and value remain those of the first-page row. The copy lives on the stack,
      // which is enough because it is used during this one draw call.
      OptionItem shown = *row;
      std::memcpy(shown.szText, only->szText, sizeof shown.szText);
      DRAWITEMSTRUCT copy = *item;
      copy.itemData = reinterpret_cast<ULONG_PTR>(&shown);
      return DrawOptionRowItem(&copy);
    }
  }
  return DrawOptionRowItem(item);
}

BOOL MeasureItem(HWND, MEASUREITEMSTRUCT *item) {
  if (item->CtlID != UINT(kPages) && item->CtlID != UINT(kPlacement)) return FALSE;
  item->itemHeight = 16;
  return TRUE;
}

// Deleting null is harmless, so this also works if Fill stopped before attaching a run. With the
// property removed, RunOf gives the empty run again.
void Destroy(HWND dialog) {
  delete static_cast<OverlayRun *>(GetPropW(dialog, reinterpret_cast<LPCWSTR>(kRunProperty)));
  RemovePropW(dialog, reinterpret_cast<LPCWSTR>(kRunProperty));
}

// Besides the texts of the controls, this adds one row for each label key with the built-in text
// as its start value; Label finds them by key in the dialog's string table.
std::vector<DisplayStringRow> Strings() {
  auto row = &DialogStringRow;
  std::vector<DisplayStringRow> rows = {
      row(kOverlayInfoTemplate, "Dlg_OverlayInfo"), row(kFormsGroup, "Ovl_SelectForm"), row(kInfoLabel, "OvlInfo_Info"),
      row(kImport, "Ovl_Browse"),      row(kDelete, "Ovl_Del"),       row(kPrintGroup, "Ovl_PrintMethod"),
      row(kPagesLabel, "Ovl_Pages"),   row(kPlacementLabel, "Ovl_Placement"), row(kManage, "Ovl_ManageForm"),
      row(kDownload, "Ovl_Download"),  row(kDefaultButton, "Ovl_Default"),    row(kSecondOn, "Ovl_OtherPages")};
  // The labels have no control: the model's texts replace the built-in ones.
  for (int i = 0; i < kLabels; ++i) {
    DisplayStringRow r = row(-1, kLabelKeys[i]);
    std::copy_n(kLabelTexts[i], std::char_traits<char16_t>::length(kLabelTexts[i]), r.szText);
    rows.push_back(r);
  }
  return rows;
}

// Pairs of control id and help id, ended by a zero pair. Controls that belong together share a
// help id, such as 1435 and 1436 with 4100.
constexpr HelpIdPair kHelpIds[] = {{2122, 4052}, {1326, 4053}, {2123, 4022}, {1435, 4100}, {1436, 4100},
                                   {1278, 4070}, {1277, 4060}, {1271, 4030}, {1272, 4030}, {1274, 4040},
                                   {1275, 4040}, {1143, 4142}, {1210, 4144}, {1032, 4130}, {3168, 4150},
                                   {3169, 4054}, {3170, 4101}, {1069, DWORD(-1)}, {0, 0}};

const SettingDialog &OverlayInfoDialog() {
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = kOverlayInfoTemplate;
    s.hookId = kOverlayInfoTemplate;
    s.section = "Dlg_OverlayInfo";
    s.strings = &Strings;
    s.helpIds = kHelpIds;
    s.helpContext = 4010;
    s.readOnly = kReadOnly;
    s.stopIcons = true;
    s.combos = true;
    // Form-file models run no rules at start-up; printer-form models run them once the lists are filled.
    s.initConstraints = false;
    s.fill = &Fill;
    s.accept = &Accept;
    s.command = &Command;
    s.notify = &Notify;
    s.drawItem = &DrawItem;
    s.measureItem = &MeasureItem;
    s.destroy = &Destroy;
    return s;
  }();
  return d;
}

// The printer-form template has hook id 195.
const SettingDialog &PrinterOverlayInfoDialog() {
  // A copy of the shared description with another hook id, so both kinds of model run the same
  // callbacks and differ through FileForms().
  static const SettingDialog d = [] {
    SettingDialog s = OverlayInfoDialog();
    s.hookId = kPrinterOverlayInfoTemplate;
    return s;
  }();
  return d;
}

}  // namespace

FormInformationValues FormInformation(const std::u16string &path, const qv::stores::FormFileHeader &header,
                                      const PaperSizeItem *papers) {
  FormInformationValues v;
  v[0] = qv::stores::FormHeaderName(header);
  v[1] = FileNameOf(path);
  const size_t slash = path.find_last_of(u"\\/");
  v[2] = slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
  const PaperSizeItem *match = nullptr, *user = nullptr;
  // The first row that matches both width and length wins. The user-defined row is set aside and
  // used only when no size fits; with neither, the paper value stays empty.
  for (const PaperSizeItem *p = papers; p && p->head.szKey[0]; ++p) {
    if (p->head.nValue == DMPAPER_USER) user = p;
    else if (!match && p->nWidth == header.nPaperWidth && p->nLength == header.nPaperLength) match = p;
  }
  if (!match) match = user;
  if (match) v[3] = Bounded(match->szText, std::size(match->szText));
  v[4] = header.nOrientation == 1 ? u"Portrait" : header.nOrientation == 2 ? u"Landscape" : u"";
  v[5] = header.nColor == 1 ? u"Grayscale" : header.nColor == 2 ? u"Color" : u"";
  // The resolution is the field's low 16 bits, unsigned.
  const std::string dpi = std::to_string(unsigned(WORD(header.nResolution & 0xFFFF))) + " dpi";
  v[6] = std::u16string(dpi.begin(), dpi.end());
  return v;
}

std::u16string FormInformationText(const FormInformationValues &values, const std::array<std::u16string, 7> &labels) {
  std::u16string text;
  for (size_t i = 0; i < values.size(); ++i) {
    text += labels[i] + u"\t" + values[i] + u"\r\n";
    // An empty line after the third value, the folder, separates where the form is from what it
    // looks like.
    if (i == 2) text += u"\r\n";
  }
  return text;
}

INT_PTR CALLBACK OverlayInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The description is chosen anew for each message from the current model, so no dialog state is
  // needed to route it.
  return SettingDialogProc(FileForms() ? OverlayInfoDialog() : PrinterOverlayInfoDialog(), dialog, message, wParam,
                           lParam);
}
