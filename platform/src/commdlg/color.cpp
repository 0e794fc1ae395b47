// ChooseColorW: red, green and blue fields, the sixteen custom colours as buttons, and "Add to Custom
// Colors", which keeps the current colour in the caller's array (the next slot, round the sixteen). With
// CC_ENABLEHOOK the hook sees every message first (a non-zero answer means it handled it), gets the structure
// with WM_INITDIALOG, may refuse OK when it hears COLOROKSTRING, and may set the colour with SETRGBSTRING.
#include <windows.h>

#include <string>
#include <vector>

#include "commdlg/template.h"
#include "win/commdlg.h"

using namespace qv::commdlg;

namespace qv::commdlg {
thread_local DWORD t_error = 0;
}  // namespace qv::commdlg

namespace {
constexpr int kCustom = 16;

struct ColorDialog {
  LPCHOOSECOLORW cc;
  int next_custom = 0;
};

COLORREF current(HWND dlg) {
  auto part = [&](int id) {
    BOOL ok = FALSE;
    UINT v = GetDlgItemInt(dlg, id, &ok, FALSE);
    return BYTE(ok && v <= 255 ? v : 255);
  };
  return RGB(part(COLOR_RED), part(COLOR_GREEN), part(COLOR_BLUE));
}

void show(HWND dlg, COLORREF c) {
  SetDlgItemInt(dlg, COLOR_RED, GetRValue(c), FALSE);
  SetDlgItemInt(dlg, COLOR_GREEN, GetGValue(c), FALSE);
  SetDlgItemInt(dlg, COLOR_BLUE, GetBValue(c), FALSE);
}

LPCCHOOKPROC hook_of(const ColorDialog *d) {
  return d && (d->cc->Flags & CC_ENABLEHOOK) ? d->cc->lpfnHook : nullptr;
}

// OK: the hook may still say no, with the colour it would get already in rgbResult.
void ok(HWND dlg, ColorDialog &d) {
  COLORREF before = d.cc->rgbResult;
  d.cc->rgbResult = current(dlg);
  if (LPCCHOOKPROC hook = hook_of(&d)) {
    static const UINT color_ok = RegisterWindowMessageW(COLOROKSTRINGW);
    if (hook(dlg, color_ok, 0, reinterpret_cast<LPARAM>(d.cc))) {
      d.cc->rgbResult = before;
      return;
    }
  }
  EndDialog(dlg, IDOK);
}

INT_PTR CALLBACK color_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(dlg, DWLP_USER, lp);
    auto *d = reinterpret_cast<ColorDialog *>(lp);
    show(dlg, (d->cc->Flags & CC_RGBINIT) ? d->cc->rgbResult : RGB(0, 0, 0));
    if (LPCCHOOKPROC hook = hook_of(d)) return hook(dlg, msg, wp, reinterpret_cast<LPARAM>(d->cc)) != 0;
    return TRUE;
  }
  auto *d = reinterpret_cast<ColorDialog *>(GetWindowLongPtrW(dlg, DWLP_USER));
  if (LPCCHOOKPROC hook = hook_of(d))
    if (hook(dlg, msg, wp, lp)) return TRUE;
  static const UINT set_rgb = RegisterWindowMessageW(SETRGBSTRINGW);
  if (d && msg == set_rgb) {
    show(dlg, COLORREF(lp));
    return TRUE;
  }
  if (!d || msg != WM_COMMAND || HIWORD(wp) != BN_CLICKED) return FALSE;
  int id = LOWORD(wp);
  if (id == IDOK) {
    ok(dlg, *d);
  } else if (id == IDCANCEL) {
    EndDialog(dlg, id);
  } else if (id == COLOR_ADD && d->cc->lpCustColors) {
    d->cc->lpCustColors[d->next_custom] = current(dlg);
    d->next_custom = (d->next_custom + 1) % kCustom;
  } else if (id >= COLOR_CUSTOM1 && id < COLOR_CUSTOM1 + kCustom && d->cc->lpCustColors) {
    show(dlg, d->cc->lpCustColors[id - COLOR_CUSTOM1]);
  }
  return TRUE;
}

std::vector<WORD> color_template() {
  TemplateWriter w(u"Color", 230, 150);
  for (int i = 0; i < kCustom; ++i)
    w.item(BS_PUSHBUTTON | WS_TABSTOP, 6 + (i % 8) * 14, 20 + (i / 8) * 14, 12, 12, COLOR_CUSTOM1 + i, kButton, u"");
  const std::pair<int, std::u16string_view> fields[] = {{COLOR_RED, u"&Red:"}, {COLOR_GREEN, u"&Green:"},
                                                        {COLOR_BLUE, u"Bl&ue:"}};
  int y = 60;
  for (auto &[id, label] : fields) {
    w.item(SS_LEFT, 130, y + 2, 40, 8, -1, kStatic, label);
    w.item(ES_NUMBER | WS_BORDER | WS_TABSTOP, 175, y, 30, 12, id, kEdit, u"");
    y += 16;
  }
  w.item(BS_PUSHBUTTON | WS_TABSTOP, 130, 110, 90, 14, COLOR_ADD, kButton, u"&Add to Custom Colors");
  w.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 6, 130, 50, 14, IDOK, kButton, u"OK");
  w.item(BS_PUSHBUTTON | WS_TABSTOP, 60, 130, 50, 14, IDCANCEL, kButton, u"Cancel");
  return w.data();
}

}  // namespace

BOOL WINAPI ChooseColorW(LPCHOOSECOLORW cc) {
  t_error = 0;
  if (!cc || cc->lStructSize != sizeof(CHOOSECOLORW)) {
    t_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  static const std::vector<WORD> tmpl = color_template();
  ColorDialog d{cc};
  INT_PTR r = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()), cc->hwndOwner,
                                      color_proc, reinterpret_cast<LPARAM>(&d));
  if (r < 0) t_error = CDERR_DIALOGFAILURE;
  return r == IDOK;
}

DWORD WINAPI CommDlgExtendedError(void) { return t_error; }
