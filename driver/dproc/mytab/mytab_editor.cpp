// Edit My Tab (template 820): the items of each page on the left, My Tab's two columns on the right; OK saves
// the columns as the layout, Default shows the model's layout, Cancel keeps what was stored.
#include <commctrl.h>
#include <htmlhelp.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "control_help.h"
#include "dialog_functions.h"
#include "mytab_page.h"
#include "mytab_texts.h"
#include "page_common.h"
#include "model_generation.h"
#include "settings_helpers.h"

namespace {

constexpr int kSourceTabs = 843, kSourceList = 822, kColumnTab = 844, kLeftList = 824, kRightList = 826;
constexpr int kAddLeft = 827, kAddRight = 828, kUp = 830, kDown = 831, kMove = 838, kDelete = 829;
constexpr int kDefault = 1032, kHelp = 9;
constexpr UINT kHelpContext = 210;

// The icon on each of the editor's arrow buttons.
UINT ButtonIcon(UINT_PTR id) {
  switch (id) {
    case kAddLeft:
    case kAddRight:
    case kDown: return 922;
    case kUp: return 921;
    case kMove: return 923;
  }
  // Zero makes the drawing handlers return FALSE. The Delete button ends up here, as it has no
  // icon.
  return 0;
}

// Made in WM_INITDIALOG, kept as a window property and deleted in WM_DESTROY. The context and the
// state are borrowed, so they must outlive the dialog.
struct Editor {
  const SheetContext *ctx;
  MyTabState *state;
  std::vector<int> sourcePages;  // page id of each source tab
};

// Null until WM_INITDIALOG has attached the editor, and for a dialog that closed for lack of
// state; message handlers test for it.
Editor *EditorOf(HWND dialog) { return reinterpret_cast<Editor *>(GetPropW(dialog, u"QvMyTabEditor")); }

// The text of a page template's item (its caption for the page's own id), or empty.
std::u16string TemplateText(int pageId, LONG id) {
  HINSTANCE library = PageTemplateLibrary();
  HRSRC found = library ? FindResourceW(library, MAKEINTRESOURCEW(pageId), RT_DIALOG) : nullptr;
  const DWORD bytes = found ? SizeofResource(library, found) : 0;
  const void *data = found ? LockResource(LoadResource(library, found)) : nullptr;
  if (!data) return {};
  // The parser works on a copy of the resource, sized by SizeofResource.
  std::vector<BYTE> copy(static_cast<const BYTE *>(data), static_cast<const BYTE *>(data) + bytes);
  auto t = qv::user::parse_dialog_template(copy.data(), copy.size());
  if (!t) return {};
  if (id == pageId) return t->title.present && !t->title.is_ordinal ? t->title.text : std::u16string();
  // Items with the id but no text title are passed over, so a later item with the same id can
  // still supply the label.
  for (const qv::user::ItemTemplate &item : t->items)
    if (LONG(item.id) == id && item.title.present && !item.title.is_ordinal) return item.title.text;
  return {};
}

// A list box draws an ampersand as an ordinary character, so the mnemonic marks are removed from
// names.
std::u16string WithoutAmpersands(std::u16string text) {
  text.erase(std::remove(text.begin(), text.end(), u'&'), text.end());
  return text;
}

}  // namespace

// Takes page ids as well as control ids, since the source tabs get their captions here too. Model
// texts of all pages are tried first, in slot order, and only then the templates. An empty result
// means that no name exists.
std::u16string MyTabItemName(LONG key) {
  for (const MyTabPageRow &page : kMyTabPageTable) {
    const DisplayStringRow *rows = PageDisplayStrings(page.pageId);
    for (const DisplayStringRow *row = rows; row && !EndsDisplayStringTable(*row); ++row) {
      if (row->anControlId[0] != key || !row->szText[0]) continue;
      // The extra zeroed character ends the text even when the row's field is completely filled.
      WCHAR text[kDisplayStringChars + 1] = {};
      std::memcpy(text, row->szText, sizeof row->szText);
      std::u16string name = WithoutAmpersands(text);
      // The date/time row followed by the page-number row names one item.
      if (key == 2113 && !EndsDisplayStringTable(row[1]) && row[1].anControlId[0] == 2114 && row[1].szText[0]) {
        WCHAR next[kDisplayStringChars + 1] = {};
        std::memcpy(next, row[1].szText, sizeof row[1].szText);
        name += u", " + WithoutAmpersands(next);
      }
      return name;
    }
  }
  // Items the model gives no text keep their page's own label.
  for (const MyTabPageRow &page : kMyTabPageTable) {
    std::u16string text = WithoutAmpersands(TemplateText(page.pageId, key));
    if (!text.empty()) return text;
  }
  return {};
}

namespace {

// A key without a name gets no entry. As Save reads the keys back from the lists, such a key is
// also absent from a layout saved afterwards.
void AddEntry(HWND list, LONG key) {
  const std::u16string name = MyTabItemName(key);
  if (name.empty()) return;
  const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  // The key travels as item data at the index the list box returned, which need not be the last
  // one if the list sorts. A negative index means the string was not added.
  if (at >= 0) SendMessageW(list, LB_SETITEMDATA, WPARAM(at), key);
}

// Gives the keys in display order, which becomes their order in the saved layout.
std::vector<LONG> Keys(HWND list) {
  std::vector<LONG> keys;
  const int n = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) keys.push_back(LONG(SendMessageW(list, LB_GETITEMDATA, WPARAM(i), 0)));
  return keys;
}

// Looks in both columns, so that Append cannot place an item a second time in either of them.
bool Listed(HWND dialog, LONG key) {
  for (int id : {kLeftList, kRightList}) {
    const std::vector<LONG> keys = Keys(GetDlgItem(dialog, id));
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) return true;
  }
  return false;
}

// Empties both lists first, then reads the layout: entries before -1 go left, those after it
// right, and 0 ends it.
void FillColumns(HWND dialog, const std::vector<LONG> &layout) {
  HWND left = GetDlgItem(dialog, kLeftList), right = GetDlgItem(dialog, kRightList);
  SendMessageW(left, LB_RESETCONTENT, 0, 0);
  SendMessageW(right, LB_RESETCONTENT, 0, 0);
  bool rightColumn = false;
  for (LONG key : layout) {
    if (key == 0) break;
    if (key == -1) {
      rightColumn = true;
      continue;
    }
    AddEntry(rightColumn ? right : left, key);
  }
}

void FillSourceList(HWND dialog, Editor *e) {
  HWND list = GetDlgItem(dialog, kSourceList);
  // Cleared before the tab is checked, so an invalid tab leaves an empty list and not the previous
  // page's items.
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  const int tab = int(SendDlgItemMessageW(dialog, kSourceTabs, TCM_GETCURSEL, 0, 0));
  if (tab < 0 || size_t(tab) >= e->sourcePages.size()) return;
  const int pageId = e->sourcePages[size_t(tab)];
  const std::vector<LONG> &table = e->state->itemTable;
  // The keys of the page's groups: page ids open a page's part, -1 ends a group, -2 the page.
  size_t i = 0;
  while (i < table.size() && table[i] != 0) {
    const LONG page = table[i++];
    bool first = true;
    while (i < table.size() && table[i] != -2 && table[i] != 0) {
      const LONG v = table[i++];
      if (v == -1) {
        first = true;
        continue;
      }
      // Only the id that opens a group is an item. For page 100 with 1063, 1211, -1, 1001, 1000,
      // -1 the list gets 1063 and 1001.
      if (first && page == pageId) AddEntry(list, v);
      first = false;
    }
    if (i < table.size() && table[i] == -2) ++i;
  }
  SendMessageW(list, LB_SETCURSEL, 0, 0);
}

// Appends to sourcePages without clearing it, so it must run once per editor, and before
// FillSourceList, which looks the page up there.
void FillSourceTabs(HWND dialog, Editor *e) {
  HWND tabs = GetDlgItem(dialog, kSourceTabs);
  const std::vector<LONG> &table = e->state->itemTable;
  // Page ids stand first in the table and after each -2.
  bool pageNext = true;
  for (LONG v : table) {
    if (v == 0) break;
    if (pageNext) {
      e->sourcePages.push_back(int(v));
      std::u16string caption = MyTabItemName(v);
      // The page has already been appended, so the numbering starts at "Page 1". One digit is
      // enough for the seven pages the group list can supply.
      if (caption.empty()) caption = std::u16string(u"Page ") + char16_t(u'0' + e->sourcePages.size());
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = caption.data();
      // The tab index equals the page's index in sourcePages, which FillSourceList relies on.
      SendMessageW(tabs, TCM_INSERTITEMW, e->sourcePages.size() - 1, reinterpret_cast<LPARAM>(&item));
      pageNext = false;
      continue;
    }
    if (v == -2) pageNext = true;
  }
  SendMessageW(tabs, TCM_SETCURSEL, 0, 0);
}

// The columns' tab carries My Tab's own caption.
void FillColumnTab(HWND dialog) {
  std::u16string caption;
  if (const DisplayStringRow *rows = PageDisplayStrings(kMyTabPageId); rows && !EndsDisplayStringTable(rows[0])) {
    WCHAR text[kDisplayStringChars + 1] = {};
    std::memcpy(text, rows[0].szText, sizeof rows[0].szText);
    caption = text;
  }
  if (caption.empty()) {
    // With no caption among the display texts, the title of the dialog's parent window is used, up
    // to 63 characters.
    WCHAR text[64] = {};
    if (HWND page = GetParent(dialog)) GetWindowTextW(page, text, 64);
    caption = text;
  }
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = caption.data();
  SendDlgItemMessageW(dialog, kColumnTab, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// Adds the selected source item to the given column and selects that column's last entry.
void Append(HWND dialog, int listId) {
  HWND source = GetDlgItem(dialog, kSourceList);
  const LRESULT at = SendMessageW(source, LB_GETCURSEL, 0, 0);
  if (at < 0) return;
  const LONG key = LONG(SendMessageW(source, LB_GETITEMDATA, WPARAM(at), 0));
  if (!Listed(dialog, key)) {
    HWND list = GetDlgItem(dialog, listId);
    AddEntry(list, key);
    SendMessageW(list, LB_SETCURSEL, WPARAM(SendMessageW(list, LB_GETCOUNT, 0, 0) - 1), 0);
  }
  // The source selection advances even when the item was already listed, so repeated clicks go
  // through a page item by item. On the last item it stays.
  if (at + 1 < SendMessageW(source, LB_GETCOUNT, 0, 0)) SendMessageW(source, LB_SETCURSEL, WPARAM(at + 1), 0);
}

// Moves the selected entry of `list` to index `to` of `target` (the same list or the other column).
void MoveEntry(HWND list, int from, HWND target, int to) {
  WCHAR text[256] = {};
  // The buffer holds 255 characters and a terminator; an entry of 255 or more stays where it is.
  if (SendMessageW(list, LB_GETTEXTLEN, WPARAM(from), 0) >= 255) return;
  SendMessageW(list, LB_GETTEXT, WPARAM(from), reinterpret_cast<LPARAM>(text));
  const LPARAM key = LPARAM(SendMessageW(list, LB_GETITEMDATA, WPARAM(from), 0));
  // Text and key are read before this, as the entry is gone afterwards. Within one list, `to`
  // counts positions after the removal: moving C in A B C D from 2 to 3 leaves A B D and then
  // gives A B D C.
  SendMessageW(list, LB_DELETESTRING, WPARAM(from), 0);
  // LB_INSERTSTRING puts the text at exactly this index and does not sort, unlike LB_ADDSTRING.
  const LRESULT at = SendMessageW(target, LB_INSERTSTRING, WPARAM(to), reinterpret_cast<LPARAM>(text));
  if (at < 0) return;
  SendMessageW(target, LB_SETITEMDATA, WPARAM(at), key);
  SendMessageW(target, LB_SETCURSEL, WPARAM(at), 0);
}

// Tries both columns, but the WM_COMMAND handler keeps a selection in only one of them, so one
// entry moves.
void Step(HWND dialog, int delta) {
  for (int id : {kLeftList, kRightList}) {
    HWND list = GetDlgItem(dialog, id);
    const int at = int(SendMessageW(list, LB_GETCURSEL, 0, 0));
    const int n = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
    // Nothing selected, or a step past either end: the list is left alone.
    if (at < 0 || at + delta < 0 || at + delta >= n) continue;
    MoveEntry(list, at, list, at + delta);
  }
}

void DeleteSelected(HWND dialog) {
  for (int id : {kLeftList, kRightList}) {
    HWND list = GetDlgItem(dialog, id);
    const int at = int(SendMessageW(list, LB_GETCURSEL, 0, 0));
    if (at < 0) continue;
    SendMessageW(list, LB_DELETESTRING, WPARAM(at), 0);
    const int n = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
    // Selects the entry that moved into the gap, or the new last one: deleting index 3 of four
    // leaves three, and index 2 is selected. Repeated clicks can thus delete on.
    if (n > 0) SendMessageW(list, LB_SETCURSEL, WPARAM(std::min(at, n - 1)), 0);
  }
}

// The left column's selection is tried first, and the entry goes to the end of the other column.
void MoveBetweenColumns(HWND dialog) {
  HWND left = GetDlgItem(dialog, kLeftList), right = GetDlgItem(dialog, kRightList);
  const int fromLeft = int(SendMessageW(left, LB_GETCURSEL, 0, 0));
  if (fromLeft >= 0) {
    MoveEntry(left, fromLeft, right, int(SendMessageW(right, LB_GETCOUNT, 0, 0)));
    // The focus follows the entry, so the column that received it is the active one.
    SetFocus(right);
    return;
  }
  const int fromRight = int(SendMessageW(right, LB_GETCURSEL, 0, 0));
  if (fromRight < 0) return;
  MoveEntry(right, fromRight, left, int(SendMessageW(left, LB_GETCOUNT, 0, 0)));
  SetFocus(left);
}

void FillDefault(HWND dialog, Editor *e) {
  WCHAR own[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(PageTemplateLibrary(), own, MAX_PATH);
  // A result of MAX_PATH means the path was cut off, so it is dropped and the model file name is
  // used without a folder.
  std::u16string path(own, n < MAX_PATH ? n : 0);
  const size_t slash = path.find_last_of(u"\\/");
  path = (slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1)) + LibraryModelFileName();
  // Only the lists change here; the stored layout stays as it was until OK.
  FillColumns(dialog, BuildDefaultMyTabLayout(ReadMyTabFeatureRows(path.c_str()),
                                              MyTabLayoutCapacity(e->state->itemTable)));
}

// Writes the left keys, -1, the right keys and 0: left 1063 and 1036 with right 1001 gives 1063,
// 1036, -1, 1001, 0. Two empty columns give -1, 0.
void Save(HWND dialog, Editor *e) {
  std::vector<LONG> layout = Keys(GetDlgItem(dialog, kLeftList));
  layout.push_back(-1);
  const std::vector<LONG> right = Keys(GetDlgItem(dialog, kRightList));
  layout.insert(layout.end(), right.begin(), right.end());
  layout.push_back(0);
  // Set before the call below, which receives only the context and not the new layout.
  e->state->layout = layout;
  SaveMyTabLayout(e->ctx);
}

}  // namespace

INT_PTR CALLBACK MyTabSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      const auto *ctx = reinterpret_cast<const SheetContext *>(lParam);
      MyTabState *state = ctx ? GetMyTabState(dialog, ctx) : nullptr;
      // Without a state there is nothing to edit, so the dialog closes as cancelled before an
      // editor is allocated.
      if (!state) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      auto *e = new Editor{ctx, state, {}};
      SetPropW(dialog, u"QvMyTabEditor", e);
      ReplaceDlgDispStringRows(dialog, GetMyTabTexts().editor);
      // From XP on the arrow buttons are custom-drawn: their owner-draw style goes.
      if (GetOsVersionClass() > 1)
        for (int id : {kAddLeft, kAddRight, kUp, kDown, kMove})
          if (HWND button = GetDlgItem(dialog, id))
            SetWindowLongW(button, GWL_STYLE, GetWindowLongW(button, GWL_STYLE) & ~LONG(0xB));
      FillColumnTab(dialog);
      FillSourceTabs(dialog, e);
      // Called directly because selecting a tab by message sends no TCN_SELCHANGE. The tabs must
      // be filled first, as the list depends on the selected one.
      FillSourceList(dialog, e);
      FillColumns(dialog, state->layout);
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
      const UINT icon = item && item->CtlType == ODT_BUTTON ? ButtonIcon(item->CtlID) : 0;
      if (!icon) return FALSE;
      DrawIconButtonFace(item->hwndItem, item->hDC, item->rcItem, icon, item->itemState & ODS_SELECTED,
                         item->itemState & ODS_FOCUS, item->itemState & ODS_DISABLED, true);
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto *hdr = reinterpret_cast<const NMHDR *>(lParam);
      if (hdr && hdr->code == UINT(NM_CUSTOMDRAW)) {
        const UINT icon = ButtonIcon(hdr->idFrom);
        if (!icon) return FALSE;
        // A dialog procedure's TRUE only says that the message was handled; the custom-draw answer
        // itself has to go through DWLP_MSGRESULT.
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT,
                          DrawCustomIconButton(reinterpret_cast<const NMCUSTOMDRAW *>(lParam), icon));
        return TRUE;
      }
      if (Editor *e = EditorOf(dialog); e && hdr && hdr->idFrom == UINT_PTR(kSourceTabs) &&
                                        hdr->code == UINT(TCN_SELCHANGE))
        FillSourceList(dialog, e);
      return FALSE;
    }
    case WM_COMMAND: {
      Editor *e = EditorOf(dialog);
      if (!e) return FALSE;
      const int id = LOWORD(wParam);
      const UINT code = HIWORD(wParam);
      // Taking the focus counts as well as a new selection. Clearing the other list by message
      // sends no LBN_SELCHANGE, so this does not call itself back and forth.
      if ((id == kLeftList || id == kRightList) && (code == LBN_SELCHANGE || code == LBN_SETFOCUS)) {
        // One column's selection at a time.
        SendDlgItemMessageW(dialog, id == kLeftList ? kRightList : kLeftList, LB_SETCURSEL, WPARAM(-1), 0);
        return TRUE;
      }
      // BN_CLICKED is zero, so the IDOK and IDCANCEL commands that Enter and Esc produce pass this
      // test too.
      if (code != BN_CLICKED) return FALSE;
      switch (id) {
        case kAddLeft: Append(dialog, kLeftList); return TRUE;
        case kAddRight: Append(dialog, kRightList); return TRUE;
        case kUp: Step(dialog, -1); return TRUE;
        case kDown: Step(dialog, 1); return TRUE;
        case kDelete: DeleteSelected(dialog); return TRUE;
        case kMove: MoveBetweenColumns(dialog); return TRUE;
        case kDefault: FillDefault(dialog, e); return TRUE;
        case kHelp: ShowContextHelp(dialog, HELP_CONTEXT, kHelpContext); return TRUE;
        case IDOK:
          // Saving comes before EndDialog, while the lists it reads still exist.
          Save(dialog, e);
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
      }
      return FALSE;
    }
    case WM_HELP: {
      const auto *info = reinterpret_cast<const HELPINFO *>(lParam);
      const int id = info ? info->iCtrlId : 0;
      ShowHelpTopic(dialog, id ? MyTabHelpId(kMyTabEditorId, id) : 0);
      return TRUE;
    }
    case WM_DESTROY:
      // Deleting a null editor does nothing, so this also serves a dialog that closed during
      // initialisation.
      delete EditorOf(dialog);
      RemovePropW(dialog, u"QvMyTabEditor");
      return FALSE;
  }
  return FALSE;
}
