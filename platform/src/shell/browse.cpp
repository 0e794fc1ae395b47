// SHBrowseForFolderW for printers and computers: a modal dialog showing the network as a tree drawn in an
// owner-drawn list (the network, this computer, the printers its spooler shares). OK is offered on the kind
// browsed for; the caller's callback hears BFFM_INITIALIZED and each BFFM_SELCHANGED and may answer with
// BFFM_ENABLEOK, BFFM_SETSELECTIONW, BFFM_SETOKTEXT and BFFM_SETSTATUSTEXTW.
#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "commdlg/template.h"
#include "shell/shell.h"
#include "win/shlobj.h"

using qv::shell::ItemKind;

namespace {

// Shows a modal dialog that lets the user pick a printer or computer, and returns the pick as an
// item list. SHBrowseForFolderW builds the nodes and an in-memory template, then runs the dialog
// with a Browser on its own stack, which browse_proc reaches through DWLP_USER. Row i of the list
// is nodes[i], and drawing, selecting and accepting all rely on that. User clicks and the caller's
// BFFM_SETSELECTIONW both end in selection_changed, which sets the OK button and then informs the
// callback. accept records the chosen index, which is read once the dialog has closed.
constexpr int kTitle = 14146, kTree = 14145, kStatus = 14147;
constexpr int kRowHeight = 18, kIndent = 16;

// One row of the tree. The depth only sets the indentation, the path identifies the place in
// searches and item lists, and the label is the text drawn and returned as display name.
struct Node {
  ItemKind kind;
  int depth;
  std::u16string path, label;
};

// State of one dialog run. `info` stays the caller's; `chosen` is an index into `nodes`, and stays
// -1 unless accept ends the dialog.
struct Browser {
  LPBROWSEINFOW info;
  ItemKind wanted;
  std::vector<Node> nodes;
  int chosen = -1;
};

// Null until WM_INITDIALOG has stored the pointer, which browse_proc checks for.
Browser *browser_of(HWND dlg) { return reinterpret_cast<Browser *>(GetWindowLongPtrW(dlg, DWLP_USER)); }

std::u16string computer_name() {
  WCHAR name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  // On success `size` is the length without the terminator. On failure the name is empty.
  return GetComputerNameW(name, &size) ? std::u16string(name, size) : std::u16string();
}

// The printers the local spooler shares, by share name.
std::vector<std::u16string> shared_printers() {
  DWORD needed = 0, count = 0;
  // The first call has no buffer and only asks for the size needed; a size of 0 means there is
  // nothing to list.
  EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_SHARED, nullptr, 2, nullptr, 0, &needed, &count);
  if (!needed) return {};
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_SHARED, nullptr, 2, buffer.data(), needed, &needed, &count))
    return {};
  std::vector<std::u16string> out;
  // The structures point at strings inside `buffer`, so the share names are copied out before it
  // is freed.
  auto *printers = reinterpret_cast<PRINTER_INFO_2W *>(buffer.data());
  for (DWORD i = 0; i < count; ++i)
    if (printers[i].pShareName && *printers[i].pShareName) out.emplace_back(printers[i].pShareName);
  std::sort(out.begin(), out.end(),
            [](const std::u16string &a, const std::u16string &b) { return lstrcmpiW(a.c_str(), b.c_str()) < 0; });
  return out;
}

// The tree from the caller's root: the network unless the root names this computer.
std::vector<Node> build_tree(PCIDLIST_ABSOLUTE root) {
  const std::u16string computer = u"\\\\" + computer_name();
  auto start = qv::shell::id_list_item(root);
  const bool from_computer = start && start->kind == ItemKind::computer;
  std::vector<Node> nodes;
  // For a computer PC sharing Laser, the rows are Network at depth 0, \\PC at 1 and \\PC\Laser at
  // 2. Rooted at the computer, the first row is dropped and the others move up to 0 and 1.
  const int base = from_computer ? 0 : 1;
  if (!from_computer) nodes.push_back({ItemKind::network, 0, u"", u"Network"});
  // The label is the path without its two leading backslashes.
  nodes.push_back({ItemKind::computer, base, computer, computer.substr(2)});
  for (const std::u16string &share : shared_printers())
    nodes.push_back({ItemKind::printer, base + 1, computer + u"\\" + share, share});
  return nodes;
}

int callback(Browser &b, HWND dlg, UINT msg, LPARAM value) {
  return b.info->lpfn ? b.info->lpfn(dlg, msg, value, b.info->lParam) : 0;
}

void selection_changed(Browser &b, HWND dlg) {
  const int at = int(SendDlgItemMessageW(dlg, kTree, LB_GETCURSEL, 0, 0));
  const Node *node = at >= 0 && at < int(b.nodes.size()) ? &b.nodes[size_t(at)] : nullptr;
  // The button is set before the callback runs, so a BFFM_ENABLEOK sent from the callback has the
  // last word until the selection changes again. With no row selected, the index is negative and
  // OK is disabled.
  EnableWindow(GetDlgItem(dlg, IDOK), node && node->kind == b.wanted);
  if (!node || !b.info->lpfn) return;
  PIDLIST_ABSOLUTE pidl = qv::shell::make_id_list(node->path, node->kind);
  if (!pidl) return;
  callback(b, dlg, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(pidl));
  // The item list belongs to this function and lives only for the callback; a callback that wants
  // to keep it must copy it.
  CoTaskMemFree(pidl);
}

void select(Browser &b, HWND dlg, int at) {
  SendDlgItemMessageW(dlg, kTree, LB_SETCURSEL, WPARAM(at), 0);
  // LB_SETCURSEL sends no LBN_SELCHANGE, so the follow-up work is called directly.
  selection_changed(b, dlg);
}

// BFFM_SETSELECTIONW: a path (wp TRUE) or an item list; nothing happens for a place the tree lacks.
void select_named(Browser &b, HWND dlg, WPARAM is_path, LPARAM what) {
  if (!what) return;
  std::u16string path;
  std::optional<ItemKind> kind;
  if (is_path) {
    path = reinterpret_cast<LPCWSTR>(what);
  } else {
    auto item = qv::shell::id_list_item(reinterpret_cast<PCIDLIST_ABSOLUTE>(what));
    if (!item) return;
    path = item->path;
    kind = item->kind;
  }
  for (size_t i = 0; i < b.nodes.size(); ++i) {
    const Node &n = b.nodes[i];
    // A plain path carries no kind and matches by text alone, ignoring case; an item list must
    // match in kind as well. The first match wins.
    if ((!kind || *kind == n.kind) && lstrcmpiW(n.path.c_str(), path.c_str()) == 0) {
      select(b, dlg, int(i));
      return;
    }
  }
}

void accept(Browser &b, HWND dlg) {
  // A double click comes here without passing through the button, so the button's state is checked
  // to keep a disabled choice from being accepted.
  if (!IsWindowEnabled(GetDlgItem(dlg, IDOK))) return;
  const int at = int(SendDlgItemMessageW(dlg, kTree, LB_GETCURSEL, 0, 0));
  if (at < 0 || at >= int(b.nodes.size())) return;
  b.chosen = at;
  EndDialog(dlg, IDOK);
}

// A 16-pixel picture of the place: a globe, a screen on its stand, a printer with its paper.
void draw_glyph(HDC dc, ItemKind kind, int x, int y) {
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(64, 64, 64));
  HGDIOBJ old_pen = SelectObject(dc, pen);
  HBRUSH fill = CreateSolidBrush(kind == ItemKind::network ? RGB(120, 170, 230) : RGB(225, 225, 225));
  HGDIOBJ old_brush = SelectObject(dc, fill);
  switch (kind) {
    case ItemKind::network:
      Ellipse(dc, x + 1, y + 1, x + 15, y + 15);
      MoveToEx(dc, x + 1, y + 8, nullptr);
      LineTo(dc, x + 15, y + 8);
      Ellipse(dc, x + 5, y + 1, x + 11, y + 15);
      break;
    case ItemKind::computer:
      Rectangle(dc, x + 1, y + 1, x + 15, y + 11);
      Rectangle(dc, x + 4, y + 13, x + 12, y + 15);
      MoveToEx(dc, x + 8, y + 11, nullptr);
      LineTo(dc, x + 8, y + 13);
      break;
    default: {
      HBRUSH paper = CreateSolidBrush(RGB(255, 255, 255));
      SelectObject(dc, paper);
      // The order gives the overlap: the upper sheet first, the body over its lower edge, then the
      // printed sheet on top of the body.
      Rectangle(dc, x + 4, y + 1, x + 12, y + 7);
      SelectObject(dc, fill);
      Rectangle(dc, x + 1, y + 6, x + 15, y + 13);
      SelectObject(dc, paper);
      Rectangle(dc, x + 4, y + 11, x + 12, y + 15);
      // A brush must not be deleted while it is selected, so the fill goes back into the DC first.
      // The same holds for the pen and fill at the end.
      SelectObject(dc, fill);
      DeleteObject(paper);
      break;
    }
  }
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(fill);
  DeleteObject(pen);
}

void draw_row(Browser &b, const DRAWITEMSTRUCT &d) {
  // An empty list reports item -1, which is a huge number as unsigned and is caught here too.
  if (d.itemID >= b.nodes.size()) return;
  const Node &n = b.nodes[d.itemID];
  const bool selected = d.itemState & ODS_SELECTED;
  RECT row = d.rcItem;
  // Clearing the whole row first removes an earlier highlight and focus frame.
  FillRect(d.hDC, &row, GetSysColorBrush(COLOR_WINDOW));
  // Each level moves the row 16 pixels right: at depth 2 the picture starts 34 pixels from the
  // left edge and the label 54.
  const int x = row.left + 2 + n.depth * kIndent;
  draw_glyph(d.hDC, n.kind, x, row.top + (row.bottom - row.top - 16) / 2);
  RECT label{x + 20, row.top + 1, row.right - 2, row.bottom - 1};
  SIZE size{};
  GetTextExtentPoint32W(d.hDC, n.label.c_str(), int(n.label.size()), &size);
  // The highlight covers only the text plus 2 pixels on either side, and is cut at the row's edge
  // for long labels, where the text gets an ellipsis.
  label.right = std::min<LONG>(label.right, label.left + size.cx + 4);
  if (selected) FillRect(d.hDC, &label, GetSysColorBrush(COLOR_HIGHLIGHT));
  SetBkMode(d.hDC, TRANSPARENT);
  SetTextColor(d.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT text = label;
  text.left += 2;
  DrawTextW(d.hDC, n.label.c_str(), int(n.label.size()), &text,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (d.itemState & ODS_FOCUS) DrawFocusRect(d.hDC, &label);
}

INT_PTR CALLBACK browse_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    // Stored before anything else, because the callback invoked below may send BFFM_ messages that
    // re-enter this procedure and need the Browser.
    SetWindowLongPtrW(dlg, DWLP_USER, lp);
    Browser &b = *reinterpret_cast<Browser *>(lp);
    HWND tree = GetDlgItem(dlg, kTree);
    for (size_t i = 0; i < b.nodes.size(); ++i) {
      const LRESULT at = SendMessageW(tree, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(b.nodes[i].path.c_str()));
      SendMessageW(tree, LB_SETITEMDATA, WPARAM(at), LPARAM(i));
    }
    callback(b, dlg, BFFM_INITIALIZED, 0);
    // A selection the callback made during BFFM_INITIALIZED is kept; otherwise the first row is
    // selected, which also reports a BFFM_SELCHANGED.
    if (SendMessageW(tree, LB_GETCURSEL, 0, 0) < 0) select(b, dlg, 0);
    SetFocus(tree);
    // FALSE tells the dialog manager that the focus has been set already.
    return FALSE;
  }
  if (msg == WM_MEASUREITEM) {  // comes while the list is made, before WM_INITDIALOG
    reinterpret_cast<MEASUREITEMSTRUCT *>(lp)->itemHeight = kRowHeight;
    return TRUE;
  }
  Browser *b = browser_of(dlg);
  if (!b) return FALSE;
  switch (msg) {
    case WM_DRAWITEM:
      if (wp == kTree) draw_row(*b, *reinterpret_cast<const DRAWITEMSTRUCT *>(lp));
      return TRUE;
    case BFFM_ENABLEOK:
      EnableWindow(GetDlgItem(dlg, IDOK), lp != 0);
      return TRUE;
    case BFFM_SETSELECTIONW:
      select_named(*b, dlg, wp, lp);
      return TRUE;
    case BFFM_SETOKTEXT:
      if (lp) SetDlgItemTextW(dlg, IDOK, reinterpret_cast<LPCWSTR>(lp));
      return TRUE;
    case BFFM_SETSTATUSTEXTW:
      // Without BIF_STATUSTEXT the template has no such control, and the text goes nowhere.
      if (lp) SetDlgItemTextW(dlg, kStatus, reinterpret_cast<LPCWSTR>(lp));
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK: accept(*b, dlg); return TRUE;
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
        case kTree:
          if (HIWORD(wp) == LBN_SELCHANGE) selection_changed(*b, dlg);
          if (HIWORD(wp) == LBN_DBLCLK) accept(*b, dlg);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

std::vector<WORD> browse_template(const std::u16string &caption, LPCWSTR title, bool status) {
  using namespace qv::commdlg;
  // Positions are in dialog units. The status line pushes the list down by 12, and the list,
  // buttons and dialog height all follow from `top`.
  const int top = status ? 46 : 34;
  TemplateWriter w(caption, 214, top + 136);
  w.item(SS_LEFT | SS_NOPREFIX, 7, 7, 200, 24, kTitle, kStatic, title ? title : u"");
  if (status) w.item(SS_LEFT | SS_NOPREFIX, 7, 33, 200, 10, kStatus, kStatic, u"");
  // The list has no LBS_SORT style, since sorting would break the match between row numbers and
  // node indices.
  w.item(LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER |
             WS_TABSTOP,
         7, top, 200, 110, kTree, kListBox, u"");
  w.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 103, top + 117, 50, 14, IDOK, kButton, u"OK");
  w.item(BS_PUSHBUTTON | WS_TABSTOP, 157, top + 117, 50, 14, IDCANCEL, kButton, u"Cancel");
  return w.data();
}

}  // namespace

PIDLIST_ABSOLUTE WINAPI SHBrowseForFolderW(LPBROWSEINFOW info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The layer's shell has no folder tree: only printers and computers can be browsed for.
  if (!(info->ulFlags & (BIF_BROWSEFORPRINTER | BIF_BROWSEFORCOMPUTER))) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // With both flags set, printers take precedence.
  const bool printers = info->ulFlags & BIF_BROWSEFORPRINTER;
  Browser b{info, printers ? ItemKind::printer : ItemKind::computer, build_tree(info->pidlRoot)};
  const std::vector<WORD> tmpl = browse_template(printers ? u"Browse For Printer" : u"Browse For Computer",
                                                 info->lpszTitle, info->ulFlags & BIF_STATUSTEXT);
  // The call returns only after the dialog has closed, so `b` and the template may live on this
  // stack frame.
  const INT_PTR r = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()), info->hwndOwner,
                                            browse_proc, reinterpret_cast<LPARAM>(&b));
  if (r != IDOK || b.chosen < 0) return nullptr;
  const Node &n = b.nodes[size_t(b.chosen)];
  // The result passes to the caller, who frees it with CoTaskMemFree. Cancelling or a failed
  // dialog returns null and leaves the display name and image untouched.
  PIDLIST_ABSOLUTE pidl = qv::shell::make_id_list(n.path, n.kind);
  if (!pidl) return nullptr;
  if (info->pszDisplayName) {
    // The caller's buffer is taken to hold MAX_PATH characters, so a longer label is cut to 259
    // plus the terminator.
    const size_t count = std::min<size_t>(n.label.size(), MAX_PATH - 1);
    std::copy_n(n.label.begin(), count, info->pszDisplayName);
    info->pszDisplayName[count] = 0;
  }
  info->iImage = static_cast<int>(n.kind);
  return pidl;
}
