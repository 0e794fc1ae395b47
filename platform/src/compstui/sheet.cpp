// CommonPropertySheetUIW: asks the caller's PFNPROPSHEETUI to add its pages (INIT), for the sheet's title
// (GET_INFO_HEADER), shows the sheet, and ends with DESTROY. Handles given to callers are nodes of this call's
// tree; a handle from elsewhere is refused, not followed.
#include <windows.h>

#include <algorithm>

#include "compstui/session.h"

namespace qv::compstui {

Node *Session::find(HANDLE h) {
  for (auto &n : nodes)
    if (n.get() == h) return n.get();
  return nullptr;
}

namespace {

thread_local std::vector<Session *> t_sessions;  // innermost last: a page may open another sheet

Session *session_of(HANDLE h, Node **node) {
  for (auto it = t_sessions.rbegin(); it != t_sessions.rend(); ++it)
    if (Node *n = (*it)->find(h)) {
      *node = n;
      return *it;
    }
  return nullptr;
}

LONG_PTR CALLBACK com_prop_sheet(HANDLE h, UINT function, LPARAM p1, LPARAM p2);

Node *const kDetached = reinterpret_cast<Node *>(-1);

// A new node under `group`, placed in the walk before `before` (null: last).
Node *add(Session &s, Node *group, Kind kind, Node *before = nullptr) {
  auto at = std::find_if(s.nodes.begin(), s.nodes.end(), [&](const auto &n) { return n.get() == before; });
  Node *n = s.nodes.insert(before ? at : s.nodes.end(), std::make_unique<Node>())->get();
  n->kind = kind;
  n->parent = group;
  return n;
}

// A group inserted by a caller has no PFNPROPSHEETUI of its own: it hears nothing.
LONG call_ui(Node &n, WORD reason, LPARAM lp) {
  n.info.Reason = reason;
  return n.pfn ? n.pfn(&n.info, lp) : 1;
}

Node *add_ui(Session &s, Node *group, PFNPROPSHEETUI pfn, LPARAM lp, Node *before = nullptr) {
  Node *n = add(s, group, Kind::Ui, before);
  n->pfn = pfn;
  n->lparam = lp;
  n->info.cbSize = sizeof n->info;
  n->info.Version = PROPSHEETUI_INFO_VERSION;
  n->info.Flags = PSUIINFO_UNICODE;
  n->info.hComPropSheet = n;
  n->info.pfnComPropSheet = com_prop_sheet;
  n->info.lParamInit = lp;
  return n;
}

void remove_subtree(Session &s, Node *n) {
  for (auto &c : s.nodes)
    if (c && c->parent == n) remove_subtree(s, c.get());
  if (n->kind == Kind::Ui) call_ui(*n, PROPSHEETUI_REASON_DESTROY, FALSE);
  if (n->page) DestroyPropertySheetPage(n->page);
  n->page = nullptr;
  n->kind = Kind::Page;
  n->parent = kDetached;  // its handle stays known so repeated deletes are refused
}

int page_count(Session &s, Node *group) {
  int count = 0;
  for (auto &c : s.nodes)
    if (c->parent == group) count += c->kind == Kind::Ui ? page_count(s, c.get()) : (c->page ? 1 : 0);
  return count;
}

// The sheet's pages: a depth-first walk in the order they were added.
void collect(Session &s, Node *group, std::vector<HPROPSHEETPAGE> &pages, int *start) {
  for (auto &c : s.nodes) {
    if (c->parent != group) continue;
    if (c.get() == s.start) *start = int(pages.size());
    if (c->kind == Kind::Ui) collect(s, c.get(), pages, start);
    else if (c->page) pages.push_back(c->page);
  }
}

// An empty group placed among `at`'s children (first or last) or beside `at` (before or after); other kinds of
// insertion are not offered. Null when refused.
Node *insert_group(Session &s, Node *group, HANDLE at_handle, const INSERTPSUIPAGE_INFO *ins) {
  if (!ins || ins->cbSize < sizeof *ins || ins->Type != PSUIPAGEINSERT_GROUP_PARENT || s.sheet) return nullptr;
  Node *at = at_handle ? s.find(at_handle) : group;
  if (!at || at->parent == kDetached) return nullptr;
  Node *parent = at, *before = nullptr;
  switch (ins->Mode) {
    case INSPSUIPAGE_MODE_FIRST_CHILD:
      for (auto &c : s.nodes)
        if (c->parent == at) {
          before = c.get();
          break;
        }
      break;
    case INSPSUIPAGE_MODE_LAST_CHILD: break;
    case INSPSUIPAGE_MODE_BEFORE:
    case INSPSUIPAGE_MODE_AFTER: {
      parent = at->parent;
      auto it = std::find_if(s.nodes.begin(), s.nodes.end(), [&](const auto &n) { return n.get() == at; });
      if (ins->Mode == INSPSUIPAGE_MODE_AFTER) ++it;
      before = it == s.nodes.end() ? nullptr : it->get();
      break;
    }
    default: return nullptr;
  }
  if (!parent || parent->kind != Kind::Ui) return nullptr;
  return add_ui(s, parent, nullptr, 0, before);
}

LONG_PTR CALLBACK com_prop_sheet(HANDLE h, UINT function, LPARAM p1, LPARAM p2) {
  Node *group = nullptr;
  Session *s = session_of(h, &group);
  if (!s || group->kind != Kind::Ui) return ERR_CPSUI_INVALID_LPARAM;
  switch (function) {
    case CPSFUNC_ADD_HPROPSHEETPAGE: {
      if (!p1) return 0;
      Node *n = add(*s, group, Kind::Page);
      n->page = reinterpret_cast<HPROPSHEETPAGE>(p1);
      return reinterpret_cast<LONG_PTR>(n);
    }
    case CPSFUNC_ADD_PROPSHEETPAGEW: {
      HPROPSHEETPAGE page = p1 ? CreatePropertySheetPageW(reinterpret_cast<LPCPROPSHEETPAGEW>(p1)) : nullptr;
      if (!page) return 0;
      Node *n = add(*s, group, Kind::Page);
      n->page = page;
      return reinterpret_cast<LONG_PTR>(n);
    }
    case CPSFUNC_ADD_PCOMPROPSHEETUIW: {
      auto *ui = reinterpret_cast<PCOMPROPSHEETUI>(p1);
      if (!ui || ui->cbSize < sizeof(COMPROPSHEETUI)) return ERR_CPSUI_INVALID_PDATA;
      if (ui->cOptItem && !ui->pOptItem) return ERR_CPSUI_NULL_POPTITEM;
      for (WORD i = 0; i < ui->cOptItem; ++i)
        if (ui->pOptItem[i].cbSize < sizeof(OPTITEM)) return ERR_CPSUI_INVALID_OPTITEM_CBSIZE;
      Node *n = add(*s, group, Kind::Items);
      n->items = ui;
      n->page = create_items_page(*s, *n);
      if (p2) *reinterpret_cast<LPDWORD>(p2) = n->page ? 1 : 0;
      return n->page ? reinterpret_cast<LONG_PTR>(n) : ERR_CPSUI_CREATEPROPPAGE_FAILED;
    }
    case CPSFUNC_ADD_PFNPROPSHEETUIW: {
      if (!p1) return 0;
      Node *n = add_ui(*s, group, reinterpret_cast<PFNPROPSHEETUI>(p1), p2);
      if (call_ui(*n, PROPSHEETUI_REASON_INIT, p2) <= 0) {
        remove_subtree(*s, n);
        return 0;
      }
      return reinterpret_cast<LONG_PTR>(n);
    }
    case CPSFUNC_DELETE_HCOMPROPSHEET: {
      Node *n = s->find(reinterpret_cast<HANDLE>(p1));
      if (!n || n == s->nodes.front().get() || n->parent == kDetached || s->sheet) return 0;
      remove_subtree(*s, n);
      return 1;
    }
    case CPSFUNC_SET_HSTARTPAGE: {
      Node *n = s->find(reinterpret_cast<HANDLE>(p1));
      if (!n || s->sheet) return 0;
      s->start = n;
      return 1;
    }
    case CPSFUNC_GET_PAGECOUNT:
      return page_count(*s, group);
    case CPSFUNC_SET_RESULT: {
      Node *n = s->find(reinterpret_cast<HANDLE>(p1));
      return n ? set_result(*s, n, p2) : -1;
    }
    case CPSFUNC_INSERT_PSUIPAGEW:
      return reinterpret_cast<LONG_PTR>(insert_group(*s, group, reinterpret_cast<HANDLE>(p1),
                                                     reinterpret_cast<const INSERTPSUIPAGE_INFO *>(p2)));
    case CPSFUNC_IGNORE_CPSUI_PSN_APPLY:
    case CPSFUNC_DO_APPLY_CPSUI:
    case CPSFUNC_SET_FUSION_CONTEXT:
      return 0;
  }
  return ERR_CPSUI_INVALID_LPARAM;
}

}  // namespace

LONG_PTR set_result(Session &s, Node *node, LRESULT result) {
  (void)s;
  // An inserted group has no caller to tell: the result goes to the caller that holds it.
  Node *owner = node->parent;
  while (owner && owner != kDetached && owner->kind == Kind::Ui && !owner->pfn) owner = owner->parent;
  if (!owner || owner == kDetached || owner->kind != Kind::Ui) return -1;
  SETRESULT_INFO r{sizeof r, 0, node, result};
  return call_ui(*owner, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&r));
}

}  // namespace qv::compstui

using namespace qv::compstui;

namespace {

struct SessionScope {
  Session &s;
  explicit SessionScope(Session &session) : s(session) { t_sessions.push_back(&s); }
  ~SessionScope() { t_sessions.erase(std::find(t_sessions.begin(), t_sessions.end(), &s)); }
};

// compstui's own resources, which callers name by id whatever module they pass: the printer icon and the
// titles. A title id outside this range is the caller's string.
constexpr ULONG_PTR kOwnIconPrinter = 64062;
constexpr ULONG_PTR kOwnTitlePrinter = 64717;

const char16_t *own_title(LPCWSTR title) {
  if (!title || !IS_INTRESOURCE(title)) return nullptr;
  return reinterpret_cast<ULONG_PTR>(title) == kOwnTitlePrinter ? u"Printer" : nullptr;
}

LONG show_sheet(Session &s, Node &root, HWND owner) {
  PROPSHEETUI_INFO_HEADER h{};
  h.cbSize = sizeof h;
  h.hWndParent = owner;
  if (call_ui(root, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&h)) <= 0)
    return ERR_CPSUI_GETLASTERROR;
  std::vector<HPROPSHEETPAGE> pages;
  int start = -1;
  collect(s, &root, pages, &start);
  if (pages.empty()) return ERR_CPSUI_NO_PROPSHEETPAGE;
  PROPSHEETHEADERW ph{};
  ph.dwSize = sizeof ph;
  ph.dwFlags = (h.Flags & PSUIHDRF_NOAPPLYNOW ? PSH_NOAPPLYNOW : 0) | (h.Flags & PSUIHDRF_PROPTITLE ? PSH_PROPTITLE : 0);
  ph.hwndParent = h.hWndParent;
  ph.hInstance = h.hInst;
  ph.pszCaption = own_title(h.pTitle) ? own_title(h.pTitle) : h.pTitle;
  if (!(h.Flags & PSUIHDRF_USEHICON) && h.IconID == kOwnIconPrinter) {
    ph.dwFlags |= PSH_USEHICON;
    ph.hIcon = LoadIconW(nullptr, IDI_APPLICATION);  // the stock printer picture stands in
  }
  ph.nPages = UINT(pages.size());
  ph.nStartPage = start >= 0 && start < int(pages.size()) ? UINT(start) : std::min<UINT>(h.BegPageIndex, ph.nPages - 1);
  ph.phpage = pages.data();
  INT_PTR r = PropertySheetW(&ph);
  if (r < 0) return ERR_CPSUI_CREATEPROPPAGE_FAILED;
  if (r == ID_PSREBOOTSYSTEM) return CPSUI_REBOOTSYSTEM;
  if (r == ID_PSRESTARTWINDOWS) return CPSUI_RESTARTWINDOWS;
  return r > 0 ? CPSUI_OK : CPSUI_CANCEL;
}

}  // namespace

LONG WINAPI CommonPropertySheetUIW(HWND owner, PFNPROPSHEETUI pfn, LPARAM lParam, LPDWORD pResult) {
  if (!pfn) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERR_CPSUI_INVALID_LPARAM;
  }
  Session s;
  SessionScope scope(s);
  Node *root = add_ui(s, nullptr, pfn, lParam);
  LONG r = call_ui(*root, PROPSHEETUI_REASON_INIT, lParam) > 0 ? show_sheet(s, *root, owner) : ERR_CPSUI_GETLASTERROR;
  // DESTROY goes to every group, the innermost first; then the pages go.
  for (auto it = s.nodes.rbegin(); it != s.nodes.rend(); ++it) {
    Node &n = **it;
    if (n.kind == Kind::Ui && n.parent != kDetached) call_ui(n, PROPSHEETUI_REASON_DESTROY, r == CPSUI_OK);
    if (n.page) DestroyPropertySheetPage(n.page);
    n.page = nullptr;
  }
  if (pResult) *pResult = DWORD(root->info.Result);
  return r;
}
