// In-memory dialog templates for the common dialogs, in dialog units, "MS Shell Dlg" 8 pt.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string_view>
#include <vector>

namespace qv::commdlg {

constexpr WORD kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082, kListBox = 0x0083, kComboBox = 0x0085;

class TemplateWriter {
 public:
  TemplateWriter(std::u16string_view caption, short cx, short cy) {
    dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
    dword(0);
    words({0, 10, 10, WORD(cx), WORD(cy)});  // item count (set later), x, y, cx, cy
    words({0, 0});                           // no menu, the dialog class
    text(caption);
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

}  // namespace qv::commdlg

namespace qv::commdlg {
extern thread_local DWORD t_error;  // what CommDlgExtendedError reports
}  // namespace qv::commdlg
