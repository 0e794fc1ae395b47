// The page for an OPTITEM tree: one line per visible item ("name: selection"), indented by level; hidden
// items hide the items below them. A double-click steps a line's item to its next choice. The item callback
// hears the page becoming active, selection changes and apply-now.
#include <windows.h>

#include <cstring>

#include "compstui/session.h"

namespace qv::compstui {
namespace {

constexpr int kItemList = 1000;

// Gives an empty string for an index out of range, a missing parameter array, or text that is a
// resource id and not a pointer, so callers need only test for empty.
std::u16string param_text(const OPTTYPE &t, LONG index) {
  if (!t.pOptParam || index < 0 || index >= t.Count || !t.pOptParam[index].pData ||
      IS_INTRESOURCE(t.pOptParam[index].pData))
    return {};
  return t.pOptParam[index].pData;
}

// Choice types look up the parameter at Sel. Number types print Sel and use parameter 0 as the
// unit: 50 with "%" gives "50 %", or "50%" when the no-space flag is set. A type not handled here
// gives an empty string, and item_lines then leaves out the colon.
std::u16string selection_text(const OPTITEM &item) {
  const OPTTYPE *t = item.pOptType;
  if (!t) return {};
  switch (t->Type) {
    case TVOT_2STATES:
    case TVOT_3STATES:
    case TVOT_LISTBOX:
    case TVOT_COMBOBOX:
    case TVOT_NSTATES_EX:
      return param_text(*t, item.Sel);
    case TVOT_UDARROW:
    case TVOT_TRACKBAR:
    case TVOT_SCROLLBAR: {
      std::u16string s;
      for (char c : std::to_string(item.Sel)) s.push_back(char16_t(c));
      std::u16string postfix = param_text(*t, 0);
      if (!postfix.empty()) s += (t->Flags & OPTTF_NOSPACE_BEFORE_POSTFIX ? u"" : u" ") + postfix;
      return s;
    }
    case TVOT_EDITBOX:
      return item.pSel && !IS_INTRESOURCE(item.pSel) ? std::u16string(item.pSel) : std::u16string();
    case TVOT_CHKBOX:
      return item.Sel ? u"On" : u"Off";
  }
  return {};
}

// Without `current` the callback is handed the first item and its present Sel, or null and 0 when
// there are no items. A missing callback counts as "no action", so on apply the result is still
// reported.
LONG call_back(Node &node, HWND dlg, WORD reason, OPTITEM *current = nullptr, LONG old_sel = 0) {
  COMPROPSHEETUI &ui = *node.items;
  if (!ui.pfnCallBack) return CPSUICB_ACTION_NONE;
  CPSUICBPARAM p{};
  p.cbSize = sizeof p;
  p.Reason = reason;
  p.hDlg = dlg;
  p.pOptItem = ui.pOptItem;
  p.cOptItem = ui.cOptItem;
  p.pCurItem = current ? current : ui.pOptItem;
  p.OldSel = current ? old_sel : ui.pOptItem ? ui.pOptItem->Sel : 0;
  p.UserData = ui.UserData;
  p.Result = CPSUI_OK;
  return ui.pfnCallBack(&p);
}

void fill(HWND dlg, const COMPROPSHEETUI &ui) {
  HWND list = GetDlgItem(dlg, kItemList);
  // Read before the reset, which clears the selection. It is restored by line number, not by item,
  // and a list with no selection returns a negative value that is skipped.
  const LRESULT chosen = SendMessageW(list, LB_GETCURSEL, 0, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const std::u16string &line : item_lines(ui))
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  if (chosen >= 0) SendMessageW(list, LB_SETCURSEL, WPARAM(chosen), 0);
}

// The Count test also protects the modulo in step_line from a zero divisor. Numbers and edit boxes
// have no next choice here, and disabled or hidden items do not react.
bool steps(const OPTITEM &item) {
  const OPTTYPE *t = item.pOptType;
  if (!t || t->Count == 0 || (item.Flags & (OPTIF_DISABLED | OPTIF_HIDE))) return false;
  switch (t->Type) {
    case TVOT_2STATES:
    case TVOT_3STATES:
    case TVOT_LISTBOX:
    case TVOT_COMBOBOX:
    case TVOT_NSTATES_EX: return true;
    case TVOT_CHKBOX: return true;
  }
  return false;
}

// A double-click on a line moves its item to the next choice and tells the callback.
void step_line(HWND dlg, Node &node) {
  COMPROPSHEETUI &ui = *node.items;
  const LRESULT line = SendMessageW(GetDlgItem(dlg, kItemList), LB_GETCURSEL, 0, 0);
  const std::vector<WORD> shown = visible_items(ui);
  if (line < 0 || size_t(line) >= shown.size()) return;
  OPTITEM &item = ui.pOptItem[shown[size_t(line)]];
  if (!steps(item)) return;
  const LONG old = item.Sel;
  const LONG count = item.pOptType->Type == TVOT_CHKBOX ? 2 : item.pOptType->Count;
  // Wraps at the end: with 3 choices, Sel 2 goes to 0. The new Sel and the changed flag are stored
  // before the callback runs, which gets the old value separately.
  item.Sel = (old + 1) % count;
  item.Flags |= OPTIF_CHANGED;
  call_back(node, dlg, CPSUICB_REASON_SEL_CHANGED, &item, old);
  // Refilled after the callback, so changes it made to the items show as well.
  fill(dlg, ui);
}

// The PROPSHEETPAGEW must stay first: dwSize covers the whole struct, so the property sheet
// carries the two pointers along with its copy and hands it to WM_INITDIALOG. The session and node
// themselves are not copied and must outlive the page.
struct PageData {
  PROPSHEETPAGEW psp;
  Session *session;
  Node *node;
};

INT_PTR CALLBACK items_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(dlg, DWLP_USER, lp);
    fill(dlg, *reinterpret_cast<PageData *>(lp)->node->items);
    return TRUE;
  }
  // Null for messages that arrive before WM_INITDIALOG; those fall through to the default
  // handling.
  auto *d = reinterpret_cast<PageData *>(GetWindowLongPtrW(dlg, DWLP_USER));
  if (d && msg == WM_COMMAND && LOWORD(wp) == kItemList && HIWORD(wp) == LBN_DBLCLK) {
    step_line(dlg, *d->node);
    return TRUE;
  }
  if (!d || msg != WM_NOTIFY) return FALSE;
  auto *n = reinterpret_cast<PSHNOTIFY *>(lp);
  LONG_PTR answer = PSNRET_NOERROR;
  switch (n->hdr.code) {
    case PSN_SETACTIVE:
      if (call_back(*d->node, dlg, CPSUICB_REASON_SETACTIVE) == CPSUICB_ACTION_REINIT_ITEMS) fill(dlg, *d->node->items);
      break;
    case PSN_KILLACTIVE:
      call_back(*d->node, dlg, CPSUICB_REASON_KILLACTIVE);
      break;
    case PSN_APPLY:
      if (call_back(*d->node, dlg, CPSUICB_REASON_APPLYNOW) == CPSUICB_ACTION_NO_APPLY_EXIT) {
        // Refuses the apply, which keeps the sheet open on this page, and breaks out before
        // set_result so the owning group hears no OK.
        answer = PSNRET_INVALID_NOCHANGEPAGE;
        break;
      }
      set_result(*d->session, d->node, CPSUI_OK);
      break;
    default:
      return FALSE;
  }
  // A dialog procedure's return value only says the message was handled; the answer to the
  // notification has to go through DWLP_MSGRESULT.
  SetWindowLongPtrW(dlg, DWLP_MSGRESULT, answer);
  return TRUE;
}

// The page's template: a list filling the page.
std::vector<WORD> items_template() {
  std::vector<WORD> t;
  auto dword = [&](DWORD v) {
    t.push_back(LOWORD(v));
    t.push_back(HIWORD(v));
  };
  dword(WS_CHILD | WS_CAPTION | DS_SETFONT);
  dword(0);
  for (WORD w : {WORD(1), WORD(0), WORD(0), WORD(252), WORD(218)}) t.push_back(w);  // one item, at 0,0
  t.push_back(0);
  t.push_back(0);
  t.push_back(0);  // no menu, dialog class, no title
  t.push_back(8);
  for (char16_t c : std::u16string_view(u"MS Shell Dlg")) t.push_back(c);
  t.push_back(0);
  // The item record must start on a DWORD boundary. The header is 26 words now, so nothing is
  // added, but another font name length could need the padding.
  if (t.size() % 2) t.push_back(0);
  // LBS_NOTIFY makes the list send LBN_DBLCLK, without which items_proc would never step a line.
  dword(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY);
  dword(WS_EX_CLIENTEDGE);
  // A margin of 7 units on each side: 7 + 238 + 7 fills the width of 252, and 7 + 204 + 7 the
  // height of 218.
  for (WORD w : {WORD(7), WORD(7), WORD(238), WORD(204), WORD(kItemList)}) t.push_back(w);
  t.push_back(0xFFFF);
  t.push_back(0x0083);  // list box
  t.push_back(0);       // no text
  t.push_back(0);       // no creation data
  return t;
}

}  // namespace

std::vector<WORD> visible_items(const COMPROPSHEETUI &ui) {
  std::vector<WORD> out;
  int hidden_below = -1;  // level of a hidden item whose subtree is being skipped
  for (WORD i = 0; ui.pOptItem && i < ui.cOptItem; ++i) {
    const OPTITEM &item = ui.pOptItem[i];
    // Levels 0, 1 (hidden), 2, 1 give indices 0 and 3: the level 2 item is skipped, and the next
    // level 1 item ends the skip and is then tested for being hidden itself.
    if (hidden_below >= 0 && item.Level > hidden_below) continue;
    hidden_below = -1;
    if (item.Flags & OPTIF_HIDE) {
      hidden_below = item.Level;
      continue;
    }
    out.push_back(i);
  }
  return out;
}

std::vector<std::u16string> item_lines(const COMPROPSHEETUI &ui) {
  std::vector<std::u16string> out;
  for (WORD i : visible_items(ui)) {
    const OPTITEM &item = ui.pOptItem[i];
    std::u16string line(size_t(item.Level) * 2, u' ');
    if (item.pName && !IS_INTRESOURCE(item.pName)) line += item.pName;
    std::u16string sel = selection_text(item);
    if (!sel.empty()) line += u": " + sel;
    // Adds the extra check box unless it is hidden or is a push button: a level 1 item "Copies" at
    // 2 with "Collate" ticked reads "  Copies: 2 [x] Collate".
    if (item.pExtChkBox && !(item.Flags & (OPTIF_EXT_HIDE | OPTIF_EXT_IS_EXTPUSH)) && item.pExtChkBox->pTitle &&
        !IS_INTRESOURCE(item.pExtChkBox->pTitle))
      line += std::u16string(item.Flags & OPTIF_ECB_CHECKED ? u" [x] " : u" [ ] ") + item.pExtChkBox->pTitle;
    out.push_back(std::move(line));
  }
  return out;
}

// node.items must be set before the call. Returns null when the page cannot be created, which
// com_prop_sheet reports as an error.
HPROPSHEETPAGE create_items_page(Session &s, Node &node) {
  // Static because pResource points into it and the dialog is built from it after this function
  // has returned.
  static const std::vector<WORD> tmpl = items_template();
  PageData d{};
  d.psp.dwSize = sizeof d;
  d.psp.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
  d.psp.hInstance = node.items->hInstCaller;
  d.psp.pResource = reinterpret_cast<LPCDLGTEMPLATE>(tmpl.data());
  // A name given as a resource id is not loaded; the page is then titled "Advanced", as it is with
  // no name.
  d.psp.pszTitle = node.items->pOptItemName && !IS_INTRESOURCE(node.items->pOptItemName) ? node.items->pOptItemName
                                                                                       : u"Advanced";
  d.psp.pfnDlgProc = items_proc;
  d.session = &s;
  d.node = &node;
  return CreatePropertySheetPageW(&d.psp);
}

}  // namespace qv::compstui
