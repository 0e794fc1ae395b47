// The state the dialog manager keeps per dialog; templates are read by qv/dialog_template.h.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qv/dialog_template.h"
#include "user/window.h"

namespace qv::user {

struct DialogState {
  INT_PTR result = 0;
  bool ended = false;
  bool modal = false;
  HWND saved_focus = nullptr;
  WORD def_id = IDOK;
  SIZE base_units{8, 16};  // average character width and height of the dialog font
  HFONT font = nullptr;     // the template's font, owned by the dialog
  DialogState() = default;
  DialogState(const DialogState &) = delete;
  DialogState &operator=(const DialogState &) = delete;
  ~DialogState();
};

SIZE dialog_base_units(const DialogTemplate &t);
LONG MulDivInt(LONG a, LONG b, LONG c);  // a*b/c rounded, as MulDiv

HWND create_dialog(HINSTANCE inst, const BYTE *data, size_t limit, HWND parent, DLGPROC proc, LPARAM param,
                   bool modal, const std::u16string &name, WORD id);
INT_PTR run_modal(HWND dlg, HWND owner, const std::u16string &name, WORD id);
void register_dialog_class();

}  // namespace qv::user
