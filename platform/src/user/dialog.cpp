// The dialog manager: building a dialog from its template (the dialog, WM_SETFONT, the controls in template
// order, WM_INITDIALOG, focus, show), DefDlgProc with DWLP_MSGRESULT, the modal loop and EndDialog. A modal
// loop that has nothing left to do (no messages, no timers, no other running thread of the program that could
// report to it, no script) reports it and ends the dialog with -1 instead of waiting for a user who is not there.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "qv/text.h"
#include "qv/window_classes.h"
#include "resources/find.h"
#include "resources/module_image.h"
#include "threads/threads.h"
#include "user/dialog.h"
#include "user/paint.h"
#include "win/gdi.h"
#include "win/errors.h"
#include "win/resources.h"

namespace qv::user {

// Turns a dialog template into a window with its controls and gives it dialog behaviour: keyboard
// navigation, a default button, remembered focus and a modal loop. The resource and in-memory
// entry points all end in create_dialog; the modal ones disable the owner first and hand the
// finished dialog to run_modal. State hangs off the window and is made on demand, so a window of
// another class that uses DefDlgProcW gets it too. EndDialog records the result and sets a flag in
// that state; run_modal sees the flag, enables the owner and destroys the window. The font made
// for the template is deleted with the state.
DialogState::~DialogState() {
  if (font) DeleteObject(font);
}

namespace {

DialogState &state_of(Window &w) {
  if (!w.dialog) w.dialog = std::make_unique<DialogState>();
  return *w.dialog;
}

// The dialog font of a DS_SETFONT template, made by GDI; the dialog keeps it for its life.
HFONT dialog_font(const DialogTemplate &t) {
  if (!(t.style & DS_SETFONT)) return nullptr;
  LOGFONTW lf{};
  // Points become pixels at 96 per inch, rounded: 8 points give (768 + 36) / 72 = 11. The minus
  // sign asks GDI for character height, not cell height.
  lf.lfHeight = -((t.point_size * 96 + 36) / 72);
  lf.lfWeight = t.weight ? t.weight : 400;
  lf.lfItalic = t.italic;
  lf.lfCharSet = t.charset;
  // A longer face name is cut to leave room for the terminator, which the zeroed structure
  // provides.
  size_t n = std::min<size_t>(t.face.size(), LF_FACESIZE - 1);
  std::memcpy(lf.lfFaceName, t.face.data(), n * 2);
  return CreateFontIndirectW(&lf);
}

// Dialog units are quarters of the base width and eighths of the base height. Edges are converted,
// not sizes, so that neighbours sharing an edge meet exactly. With base width 6, x = 1 and cx = 1
// run from 2 to 3, one pixel wide, although one unit alone rounds to 2.
RECT to_pixels(SIZE bu, short x, short y, short cx, short cy) {
  return {MulDivInt(x, bu.cx, 4), MulDivInt(y, bu.cy, 8), MulDivInt(x + cx, bu.cx, 4), MulDivInt(y + cy, bu.cy, 8)};
}

HWND create_item(HWND dlg, HINSTANCE inst, const ItemTemplate &it, SIZE bu, HFONT font) {
  LPCWSTR cls = it.cls.is_ordinal ? template_class_name(MAKEINTRESOURCEW(it.cls.ordinal)) : it.cls.text.c_str();
  if (IS_INTRESOURCE(cls)) return nullptr;  // an atom that names no stock class
  DWORD style = it.style | WS_CHILD;
  // WS_EX_NOPARENTNOTIFY spares the dialog a WM_PARENTNOTIFY when a control is created or
  // destroyed.
  DWORD exstyle = it.exstyle | WS_EX_NOPARENTNOTIFY;
  if (qv::iequals(qv::wview(cls), u"Edit") && (style & WS_BORDER)) {
    style &= ~WS_BORDER;  // dialogs draw edit borders as a client edge
    exstyle |= WS_EX_CLIENTEDGE;
  }
  RECT r = to_pixels(bu, it.x, it.y, it.cx, it.cy);
  LPCWSTR title = it.title.present ? it.title.raw.data() : u"";
  HWND h = CreateWindowExW(exstyle, cls, title, style, r.left, r.top, r.right - r.left, r.bottom - r.top, dlg,
                           reinterpret_cast<HMENU>(ULONG_PTR(it.id)), inst,
                           it.creation_data.empty() ? nullptr : const_cast<BYTE *>(it.creation_data.data()));
  if (h && font) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return h;
}

// Top-level dialogs are placed relative to the owner's client area (the screen if none), and DS_CENTER
// centres them on the work area.
POINT dialog_origin(const DialogTemplate &t, HWND owner, RECT window) {
  POINT p{window.left, window.top};
  if (t.style & WS_CHILD) return p;
  if (t.style & (DS_CENTER | DS_CENTERMOUSE)) {
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    LONG w = window.right - window.left, h = window.bottom - window.top;
    // A 400 by 300 dialog on a work area of 1920 by 1040 at the origin lands at (760, 370). The
    // owner's position plays no part here.
    return {work.left + (work.right - work.left - w) / 2, work.top + (work.bottom - work.top - h) / 2};
  }
  if (owner && !(t.style & DS_ABSALIGN)) {
    POINT o = client_origin_on_screen(owner);
    p.x += o.x;
    p.y += o.y;
  }
  return p;
}

}  // namespace

// Multiplies in 64 bits and rounds halves away from zero: 5 * 6 / 4 is 32 / 4 = 8, and -5 * 6 / 4
// is -8. Only the sign of a is looked at, so b must not be negative and c must be positive.
LONG MulDivInt(LONG a, LONG b, LONG c) { return LONG((int64_t(a) * b + (a >= 0 ? c / 2 : -c / 2)) / c); }

// Either sign is enough: the stock class before its state exists, or any class once DefDlgProcW
// has created the state.
bool is_dialog(HWND hwnd) {
  auto w = get(hwnd);
  return w && (w->dialog || w->cls->name == u"#32770");
}

// Controls that report DLGC_HASSETSEL, such as edit fields, get their whole text selected before
// the focus arrives, so typing replaces it.
void dialog_set_focus(HWND dlg, HWND control) {
  (void)dlg;
  if (!control) return;
  if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(control, EM_SETSEL, 0, -1);
  SetFocus(control);
}

HWND create_dialog(HINSTANCE inst, const BYTE *data, size_t limit, HWND parent, DLGPROC proc, LPARAM param,
                   bool modal, const std::u16string &name, WORD id) {
  auto t = parse_dialog_template(data, limit);
  if (!t) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SIZE bu = dialog_base_units(*t);
  // The window is created hidden and shown only after its controls exist and WM_INITDIALOG has
  // run, so the user does not see it being filled.
  DWORD style = t->style & ~WS_VISIBLE;
  DWORD exstyle = t->exstyle;
  if (t->style & DS_MODALFRAME) exstyle |= WS_EX_DLGMODALFRAME;
  // A DS_CONTROL dialog sits inside another one. WS_EX_CONTROLPARENT is what makes
  // append_tab_order put its controls into the outer dialog's tab order.
  if (t->style & DS_CONTROL) {
    style &= ~(WS_CAPTION | WS_SYSMENU);
    exstyle |= WS_EX_CONTROLPARENT;
  }
  if (t->style & DS_CONTEXTHELP) exstyle |= WS_EX_CONTEXTHELP;
  RECT r = to_pixels(bu, t->x, t->y, t->cx, t->cy);
  // Unlike a control, the dialog has its size converted by itself, so its client area does not
  // change by a pixel with its position.
  r = {r.left, r.top, r.left + MulDivInt(t->cx, bu.cx, 4), r.top + MulDivInt(t->cy, bu.cy, 8)};
  RECT frame = r;
  // The template gives the client size. Only the size of the enlarged rectangle is kept; its
  // shifted corner is dropped, so the template's position is where the frame starts.
  AdjustWindowRectEx(&frame, style, t->menu.present, exstyle);
  frame = {r.left, r.top, r.left + (frame.right - frame.left), r.top + (frame.bottom - frame.top)};
  // A popup is placed relative to the top-level window above the given parent, while a child
  // dialog keeps its direct parent.
  HWND owner = parent && !(style & WS_CHILD) ? GetAncestor(parent, GA_ROOT) : parent;
  POINT at = dialog_origin(*t, owner, frame);
  LPCWSTR cls = t->cls.present ? (t->cls.is_ordinal ? MAKEINTRESOURCEW(t->cls.ordinal) : t->cls.text.c_str())
                               : u"#32770";
  HMENU menu = nullptr;
  if (t->menu.present)
    menu = LoadMenuW(inst, t->menu.is_ordinal ? MAKEINTRESOURCEW(t->menu.ordinal) : t->menu.text.c_str());
  HWND dlg = CreateWindowExW(exstyle, cls, t->title.text.c_str(), style, at.x, at.y, frame.right - frame.left,
                             frame.bottom - frame.top, parent, menu, inst, reinterpret_cast<LPVOID>(param));
  if (!dlg) return nullptr;
  auto w = get(dlg);
  DialogState &st = state_of(*w);
  st.modal = modal;
  st.base_units = bu;
  st.font = dialog_font(*t);
  // The procedure is stored only now, so messages sent during creation reach DefDlgProcW without
  // one. A custom class that reserves too few extra bytes gets no procedure here.
  if (w->extra.size() >= DLGWINDOWEXTRA) SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  if (st.font) SendMessageW(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(st.font), 0);
  for (const ItemTemplate &it : t->items) {
    HWND c = create_item(dlg, inst, it, bu, st.font);
    // One control that cannot be created takes the whole dialog down, unless the template has
    // DS_NOFAILCREATE.
    if (!c && !(t->style & DS_NOFAILCREATE)) {
      DestroyWindow(dlg);
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      return nullptr;
    }
    // The low style bits mean different things to other classes, hence the class test. If several
    // buttons carry the style, the last one wins.
    if (c && (it.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && qv::iequals(get(c)->cls->name, u"Button"))
      st.def_id = WORD(it.id);
  }
  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  // A nonzero answer leaves the focus to this function; zero means that the procedure has placed
  // it itself.
  LRESULT focus = SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  // The procedure may have destroyed the dialog while initialising. The caller then gets null, and
  // the modal functions return -1.
  if (!IsWindow(dlg)) return nullptr;
  if (focus && first && IsWindow(first) && !(t->style & DS_CONTROL)) dialog_set_focus(dlg, first);
  // EndDialog may already have been called from WM_INITDIALOG, in which case the dialog is never
  // shown.
  if ((t->style & WS_VISIBLE) && !st.ended) ShowWindow(dlg, SW_SHOWNORMAL);
  if (!modal) dialog_appeared(dlg, name, id);
  return dlg;
}

// Runs messages until the dialog is ended or gone. If WM_INITDIALOG already ended it, showing and
// looping are skipped and the stored result is returned at once.
INT_PTR run_modal(HWND dlg, HWND owner, const std::u16string &name, WORD id) {
  auto w = get(dlg);
  DialogState &st = state_of(*w);
  if (!st.ended) ShowWindow(dlg, SW_SHOWNORMAL);
  if (!st.ended) dialog_appeared(dlg, name, id);
  auto q = current_queue();
  auto deadline = std::chrono::steady_clock::now() + modal_time_limit();
  while (IsWindow(dlg) && !st.ended) {
    MSG m;
    if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      // The quit message is posted again so that the program's outer loop sees it too.
      if (m.message == WM_QUIT) {
        PostQuitMessage(int(m.wParam));
        break;
      }
      if (!IsDialogMessageW(dlg, &m)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
      continue;
    }
    if (owner && IsWindow(owner)) SendMessageW(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dlg));
    // The owner's WM_ENTERIDLE handler may have ended the dialog or posted something, so both are
    // checked again before the loop counts as idle.
    if (st.ended || PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE)) continue;
    bool waiting;
    {
      std::unique_lock lk(q->lock);
      // A worker may have posted and ended since the last look.
      if (!q->posted.empty() || !q->incoming.empty()) continue;
      // A thread the program started may still report to the dialog, as a worker ends its progress page.
      waiting = !q->timers.empty() || qv::threads::other_running_threads() > 0;
      // The time limit matters only when the loop is idle. The wait releases the queue lock and is
      // capped at 5 ms, so timers and finished threads are noticed even if nothing signals the
      // queue.
      if (waiting && std::chrono::steady_clock::now() < deadline) {
        q->wake.wait_for(lk, std::chrono::milliseconds(5));
        continue;
      }
    }
    std::string what = "modal dialog \"" + qv::to_utf8(w->text) + "\" (template " +
                       (name.empty() ? std::to_string(id) : qv::to_utf8(name)) + ")" +
                       (waiting ? " is still open when the time limit ran out"
                               : " waits for input and no test script answers it");
    // The queue lock was released with the block above, so the report runs without it. The dialog
    // is ended with -1 only if it is still open afterwards.
    report_unanswered(what, dlg);
    if (IsWindow(dlg) && !st.ended) EndDialog(dlg, -1);
  }
  INT_PTR result = st.result;
  // The owner must be enabled before the dialog goes, or Windows could not activate it and would
  // pick another window.
  if (owner && IsWindow(owner)) EnableWindow(owner, TRUE);
  DestroyWindow(dlg);
  return result;
}

}  // namespace qv::user

using namespace qv::user;

namespace {

// Describes a template's bytes and the name or id it goes by. Null data means not found, except
// from copied_from, which fills in only the name and id.
struct Found {
  const BYTE *data = nullptr;
  size_t size = 0;
  std::u16string name;
  WORD id = 0;
};

Found find_template(HINSTANCE inst, LPCWSTR name) {
  Found f;
  auto data = qv::res::load(inst, RT_DIALOG, name);
  if (!data) return f;
  f.data = reinterpret_cast<const BYTE *>(data->data());
  f.size = data->size();
  auto rid = qv::res::id_from_arg(name);
  f.name = rid.name;
  f.id = rid.id;
  return f;
}

// Returns the top-level window only if this call disabled it; null tells the caller that it has
// nothing to enable again. The desktop is never disabled.
HWND disable_owner(HWND parent) {
  HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
  if (owner == GetDesktopWindow()) owner = nullptr;
  if (owner && IsWindowEnabled(owner)) {
    EnableWindow(owner, FALSE);
    return owner;
  }
  return nullptr;
}

// The owner is disabled before the dialog exists, so a failed creation has to enable it here;
// after a success run_modal does so.
INT_PTR modal(HINSTANCE inst, const BYTE *data, size_t limit, HWND parent, DLGPROC proc, LPARAM param,
              const std::u16string &name, WORD id) {
  HWND owner = disable_owner(parent);
  HWND dlg = create_dialog(inst, data, limit, parent, proc, param, true, name, id);
  if (!dlg) {
    if (owner) EnableWindow(owner, TRUE);
    return -1;
  }
  return run_modal(dlg, owner, name, id);
}

// In-memory templates carry no size: the parser stops at malformed data, within this bound.
constexpr size_t kIndirectLimit = 1 << 20;

bool same_field(const SzOrOrd &a, const SzOrOrd &b) {
  return a.present == b.present && a.is_ordinal == b.is_ordinal && a.ordinal == b.ordinal && a.text == b.text;
}

// The same dialog laid out the same way; font, styles and help ids may differ (a copy given the system's
// font or a mirrored layout).
bool same_layout(const DialogTemplate &a, const DialogTemplate &b) {
  if (a.x != b.x || a.y != b.y || a.cx != b.cx || a.cy != b.cy || !same_field(a.title, b.title) ||
      !same_field(a.cls, b.cls) || !same_field(a.menu, b.menu) || a.items.size() != b.items.size())
    return false;
  for (size_t i = 0; i < a.items.size(); ++i) {
    const ItemTemplate &p = a.items[i], &q = b.items[i];
    // A control's style has to match, whereas its extended style and creation data are not
    // compared, nor are the dialog's own styles.
    if (p.id != q.id || p.style != q.style || p.x != q.x || p.y != q.y || p.cx != q.cx || p.cy != q.cy ||
        !same_field(p.cls, q.cls) || !same_field(p.title, q.title))
      return false;
  }
  return true;
}

// An in-memory template that is a copy of exactly one of the module's dialog templates is known to test
// scripts by that template's id or name, as the original is; nothing when no script could use it.
Found copied_from(HINSTANCE inst, const BYTE *data) {
  Found f;
  if (!scripts_match_templates()) return f;
  auto copy = parse_dialog_template(data, kIndirectLimit);
  const qv::res::ModuleResources *mod = qv::res::module_resources(inst);
  if (!copy || !mod) return f;
  const qv::res::ResId dialog_type{5, {}};
  const qv::res::ResId *match = nullptr;
  for (const qv::res::Entry &e : mod->entries) {
    // An entry with the same name as the match, such as the same dialog in another language, does
    // not count as a second match.
    if (!(e.type == dialog_type) || (match && e.name == *match)) continue;
    auto t = parse_dialog_template(reinterpret_cast<const BYTE *>(e.data.data()), e.data.size());
    if (!t || !same_layout(*t, *copy)) continue;
    if (match) return {};  // two templates alike: neither is meant
    match = &e.name;
  }
  if (match) {
    f.name = match->name;
    f.id = match->id;
  }
  return f;
}

}  // namespace

QVAPI INT_PTR WINAPI DialogBoxParamW(HINSTANCE inst, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  Found f = find_template(inst, name);
  if (!f.data) return -1;
  return modal(inst, f.data, f.size, parent, proc, param, f.name, f.id);
}

QVAPI INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE inst, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc,
                                             LPARAM param) {
  if (!tmpl) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  const Found source = copied_from(inst, reinterpret_cast<const BYTE *>(tmpl));
  return modal(inst, reinterpret_cast<const BYTE *>(tmpl), kIndirectLimit, parent, proc, param, source.name,
               source.id);
}

QVAPI HWND WINAPI CreateDialogParamW(HINSTANCE inst, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  Found f = find_template(inst, name);
  if (!f.data) return nullptr;
  return create_dialog(inst, f.data, f.size, parent, proc, param, false, f.name, f.id);
}

QVAPI HWND WINAPI CreateDialogIndirectParamW(HINSTANCE inst, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc,
                                             LPARAM param) {
  if (!tmpl) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const Found source = copied_from(inst, reinterpret_cast<const BYTE *>(tmpl));
  return create_dialog(inst, reinterpret_cast<const BYTE *>(tmpl), kIndirectLimit, parent, proc, param, false,
                       source.name, source.id);
}

// Does not destroy anything: a modal dialog is hidden here and destroyed by run_modal, while a
// modeless one stays until its program destroys it.
QVAPI BOOL WINAPI EndDialog(HWND hDlg, INT_PTR result) {
  auto w = get_checked(hDlg);
  if (!w) return FALSE;
  DialogState &st = state_of(*w);
  st.result = result;
  st.ended = true;
  if (st.modal) {
    // The owner is enabled before the dialog is hidden, so that activation can pass back to it.
    if (HWND owner = w->owner) EnableWindow(owner, TRUE);
    ShowWindow(hDlg, SW_HIDE);
  }
  PostMessageW(hDlg, WM_NULL, 0, 0);  // wakes the modal loop
  return TRUE;
}

namespace {

// For these messages the procedure's return value is itself the answer, for example a brush for
// WM_CTLCOLORSTATIC. For others it only says "handled", and the answer is read from
// DWLP_MSGRESULT.
bool result_is_return_value(UINT msg) {
  switch (msg) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
      return true;
  }
  return false;
}

// Moves the default look from the old button to the new one. Styles change only on controls that
// report themselves as push buttons in the expected state, so an id that belongs to another kind
// of control, or to none, is stored without restyling it.
void set_default_button(HWND dlg, DialogState &st, WORD id) {
  if (HWND old = GetDlgItem(dlg, st.def_id); old && st.def_id != id)
    if (SendMessageW(old, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
      SendMessageW(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  st.def_id = id;
  if (HWND now = GetDlgItem(dlg, id))
    if (SendMessageW(now, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON)
      SendMessageW(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

LRESULT default_dialog(HWND dlg, Window &w, UINT msg, WPARAM wp, LPARAM lp) {
  DialogState &st = state_of(w);
  switch (msg) {
    case WM_INITDIALOG: return 0;
    // Closing becomes a Cancel command, sent even if there is no such button; the dialog's
    // procedure decides what to do with it. A disabled Cancel button blocks closing.
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(dlg, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) return 0;
      PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    // The id goes in the low word and DC_HASDEFID in the high word; 0 means no default, which
    // IsDialogMessageW turns into IDOK.
    case DM_GETDEFID: return st.def_id ? MAKELRESULT(st.def_id, DC_HASDEFID) : 0;
    case DM_SETDEFID: set_default_button(dlg, st, WORD(wp)); return TRUE;
    case DM_REPOSITION: return 0;
    case WM_NEXTDLGCTL: {
      // A nonzero low word in lp makes wp the control's handle; otherwise wp is a direction,
      // nonzero meaning backwards.
      HWND target = LOWORD(lp) ? reinterpret_cast<HWND>(wp) : GetNextDlgTabItem(dlg, GetFocus(), wp != 0);
      dialog_set_focus(dlg, target);
      return 0;
    }
    case WM_SETFOCUS: {
      HWND f = st.saved_focus && IsWindow(st.saved_focus) ? st.saved_focus : GetNextDlgTabItem(dlg, nullptr, FALSE);
      if (f) dialog_set_focus(dlg, f);
      return 0;
    }
    case WM_ACTIVATE:
      // Leaving the dialog remembers which control had the focus, and coming back restores it. If
      // the focus is already inside, it is left alone; if there is no control to take it, the
      // dialog itself does.
      if (LOWORD(wp) == WA_INACTIVE) {
        if (HWND f = GetFocus(); f && IsChild(dlg, f)) st.saved_focus = f;
      } else if (HWND f = GetFocus(); !f || !IsChild(dlg, f)) {
        HWND t = st.saved_focus && IsWindow(st.saved_focus) ? st.saved_focus : GetNextDlgTabItem(dlg, nullptr, FALSE);
        if (t) dialog_set_focus(dlg, t);
        else SetFocus(dlg);
      }
      return 0;
    case WM_SHOWWINDOW:
      // On hiding, the focus is saved before the default handling can move it away.
      if (!wp)
        if (HWND f = GetFocus(); f && IsChild(dlg, f)) st.saved_focus = f;
      return DefWindowProcW(dlg, msg, wp, lp);
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st.font);
    case WM_ERASEBKGND: {
      // The dialog's own procedure may choose the colour through WM_CTLCOLORDLG.
      auto dc = reinterpret_cast<HDC>(wp);
      RECT r;
      GetClientRect(dlg, &r);
      FillRect(dc, &r, control_brush(dlg, dc, WM_CTLCOLORDLG, dlg));
      return TRUE;
    }
  }
  return DefWindowProcW(dlg, msg, wp, lp);
}

LRESULT CALLBACK dialog_class_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefDlgProcW(h, m, wp, lp); }

}  // namespace

QVAPI LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto w = get(hDlg);
  if (!w) return 0;
  // Makes the state exist before the procedure runs, so a window of any class that calls this
  // function counts as a dialog from then on.
  state_of(*w);
  auto proc = w->extra.size() >= DLGWINDOWEXTRA ? reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hDlg, DWLP_DLGPROC))
                                                 : nullptr;
  INT_PTR r = proc ? proc(hDlg, msg, wp, lp) : 0;
  // The procedure may have destroyed the dialog, so neither DWLP_MSGRESULT nor the default
  // handling is used after that.
  if (!IsWindow(hDlg)) return r;
  if (r) return result_is_return_value(msg) ? r : GetWindowLongPtrW(hDlg, DWLP_MSGRESULT);
  return default_dialog(hDlg, *w, msg, wp, lp);
}

namespace qv::user {
void register_dialog_class() {
  WNDCLASSEXW wc{sizeof(wc)};
  wc.style = CS_DBLCLKS | CS_SAVEBITS;
  wc.lpfnWndProc = dialog_class_proc;
  // These extra bytes hold DWLP_MSGRESULT and DWLP_DLGPROC, which DefDlgProcW reads on every
  // window that has enough of them.
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.lpszClassName = u"#32770";
  register_system_class(wc);
}
}  // namespace qv::user

namespace {

// Reads the control's own style bits instead of calling IsWindowVisible, which also depends on the
// parents: create_dialog looks for the first stop while the dialog is still hidden.
bool tab_candidate(HWND h) {
  auto w = get(h);
  return w && (w->style & WS_TABSTOP) && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

// The tab order: a child that holds controls of its own (WS_EX_CONTROLPARENT: a nested dialog, a property page)
// is not a stop itself; its controls take its place. A hidden or disabled one takes its controls out with it.
void append_tab_order(HWND parent, std::vector<HWND> &out) {
  for (HWND h : children_of(parent)) {
    auto w = get(h);
    if (w && (w->exstyle & WS_EX_CONTROLPARENT)) {
      if ((w->style & WS_VISIBLE) && !(w->style & WS_DISABLED)) append_tab_order(h, out);
      continue;
    }
    out.push_back(h);
  }
}

}  // namespace

QVAPI HWND WINAPI GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL prev) {
  std::vector<HWND> list;
  // Controls that are no tab stops stay in the list, so that the search can start from one of
  // them.
  append_tab_order(dlg, list);
  if (list.empty()) return nullptr;
  if (prev) std::reverse(list.begin(), list.end());
  auto start = std::find(list.begin(), list.end(), ctl);
  size_t n = list.size();
  // The search begins after ctl and tries ctl last: in A, B, C from B the order is C, A, B. A null
  // or unknown ctl starts at index 0, which gives the first stop, or the last one when going
  // backwards.
  size_t first = start == list.end() ? 0 : size_t(start - list.begin()) + 1;
  for (size_t i = 0; i < n; ++i) {
    HWND h = list[(first + i) % n];
    if (tab_candidate(h)) return h;
  }
  return ctl;
}

QVAPI HWND WINAPI GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL prev) {
  auto list = children_of(dlg);
  auto it = std::find(list.begin(), list.end(), ctl);
  // Only direct children are searched, so a control inside a nested dialog has to be asked for
  // with that dialog as dlg.
  if (it == list.end()) return nullptr;
  // The group runs from the nearest WS_GROUP at or before ctl to the next WS_GROUP.
  auto begin = it;
  while (begin != list.begin() && !(GetWindowLongW(*begin, GWL_STYLE) & WS_GROUP)) --begin;
  auto end = it + 1;
  while (end != list.end() && !(GetWindowLongW(*end, GWL_STYLE) & WS_GROUP)) ++end;
  std::vector<HWND> group(begin, end);
  if (prev) std::reverse(group.begin(), group.end());
  auto pos = std::find(group.begin(), group.end(), ctl);
  // Wraps within the group: from the last of three, (2 + 1) % 3 gives the first. The final round
  // comes back to ctl itself.
  for (size_t i = 1; i <= group.size(); ++i) {
    HWND h = group[(size_t(pos - group.begin()) + i) % group.size()];
    if (IsWindowVisible(h) && IsWindowEnabled(h)) return h;
  }
  return ctl;
}

// TRUE means that the message has been dealt with, including ordinary ones dispatched below, so
// the caller must not dispatch it again. FALSE means that it belongs to another window.
QVAPI BOOL WINAPI IsDialogMessageW(HWND dlg, LPMSG m) {
  if (!m || !dlg || (m->hwnd != dlg && !IsChild(dlg, m->hwnd))) return FALSE;
  if (m->message == WM_KEYDOWN) {
    // The control is shown the key itself, so it can claim Enter, Escape or Tab before the dialog
    // acts on it.
    LRESULT code = m->hwnd ? SendMessageW(m->hwnd, WM_GETDLGCODE, m->wParam, reinterpret_cast<LPARAM>(m)) : 0;
    switch (m->wParam) {
      case VK_TAB:
        if (code & (DLGC_WANTTAB | DLGC_WANTMESSAGE)) break;
        dialog_set_focus(dlg, GetNextDlgTabItem(dlg, GetFocus(), GetKeyState(VK_SHIFT) < 0));
        return TRUE;
      case VK_RETURN: {
        if (code & DLGC_WANTMESSAGE) break;
        LRESULT def = SendMessageW(dlg, DM_GETDEFID, 0, 0);
        WORD id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
        HWND btn = GetDlgItem(dlg, id);
        // A disabled default button swallows Enter without a command, while an id with no control
        // still sends the command, with a null handle.
        if (!btn || IsWindowEnabled(btn))
          SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(btn));
        return TRUE;
      }
      case VK_ESCAPE:
        if (code & DLGC_WANTMESSAGE) break;
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
        return TRUE;
    }
  }
  // The character that follows a claimed key is judged separately: a control that asked only for
  // DLGC_WANTTAB gets the key press but not the tab character.
  if (m->message == WM_CHAR && (m->wParam == VK_TAB || m->wParam == VK_RETURN || m->wParam == VK_ESCAPE)) {
    LRESULT code = SendMessageW(m->hwnd, WM_GETDLGCODE, m->wParam, reinterpret_cast<LPARAM>(m));
    if (!(code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE))) return TRUE;
  }
  TranslateMessage(m);
  DispatchMessageW(m);
  return TRUE;
}

QVAPI LONG WINAPI GetDialogBaseUnits(void) { return MAKELONG(8, 16); }

QVAPI BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT r) {
  auto w = get_checked(hDlg);
  if (!w || !r) return FALSE;
  // Without dialog state the fixed 8 by 16 units of GetDialogBaseUnits apply, so 10 units become
  // 20 pixels in both directions.
  SIZE bu = w->dialog ? w->dialog->base_units : SIZE{8, 16};
  *r = {MulDivInt(r->left, bu.cx, 4), MulDivInt(r->top, bu.cy, 8), MulDivInt(r->right, bu.cx, 4),
        MulDivInt(r->bottom, bu.cy, 8)};
  return TRUE;
}
