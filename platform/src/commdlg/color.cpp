// ChooseColorW: red, green and blue fields, the sixteen custom colours as buttons, and "Add to Custom
// Colors", which keeps the current colour in the caller's array (the next slot, round the sixteen).
#include <windows.h>

#include <string>
#include <vector>

#include "win/commdlg.h"

namespace {

thread_local DWORD t_error = 0;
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

INT_PTR CALLBACK color_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(dlg, DWLP_USER, lp);
    auto *d = reinterpret_cast<ColorDialog *>(lp);
    show(dlg, (d->cc->Flags & CC_RGBINIT) ? d->cc->rgbResult : RGB(0, 0, 0));
    return TRUE;
  }
  auto *d = reinterpret_cast<ColorDialog *>(GetWindowLongPtrW(dlg, DWLP_USER));
  if (!d || msg != WM_COMMAND || HIWORD(wp) != BN_CLICKED) return FALSE;
  int id = LOWORD(wp);
  if (id == IDOK || id == IDCANCEL) {
    if (id == IDOK) d->cc->rgbResult = current(dlg);
    EndDialog(dlg, id);
  } else if (id == COLOR_ADD && d->cc->lpCustColors) {
    d->cc->lpCustColors[d->next_custom] = current(dlg);
    d->next_custom = (d->next_custom + 1) % kCustom;
  } else if (id >= COLOR_CUSTOM1 && id < COLOR_CUSTOM1 + kCustom && d->cc->lpCustColors) {
    show(dlg, d->cc->lpCustColors[id - COLOR_CUSTOM1]);
  }
  return TRUE;
}

// The dialog's template, in dialog units.
class TemplateWriter {
 public:
  TemplateWriter() {
    dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
    dword(0);
    words({0, 10, 10, 230, 150});  // item count (set later), x, y, cx, cy
    words({0, 0});                 // no menu, the dialog class
    text(u"Color");
    words({8});
    text(u"MS Shell Dlg");
  }
  void item(DWORD style, int x, int y, int cx, int cy, int id, WORD cls, std::u16string_view label) {
    if (t_.size() % 2) t_.push_back(0);
    dword(WS_CHILD | WS_VISIBLE | style);
    dword(0);
    words({WORD(x), WORD(y), WORD(cx), WORD(cy), WORD(id), 0xFFFF, cls});
    text(label);
    words({0});
    ++t_[4];
  }
  const std::vector<WORD> &data() const { return t_; }

 private:
  void dword(DWORD v) { words({LOWORD(v), HIWORD(v)}); }
  void words(std::initializer_list<WORD> ws) { t_.insert(t_.end(), ws); }
  void text(std::u16string_view s) {
    t_.insert(t_.end(), s.begin(), s.end());
    t_.push_back(0);
  }
  std::vector<WORD> t_;
};

std::vector<WORD> color_template() {
  constexpr WORD kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082;
  TemplateWriter w;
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
