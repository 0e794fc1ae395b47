// Dialog templates (DLGTEMPLATE and DLGTEMPLATEEX, read with a bounded cursor) and the state the dialog
// manager keeps per dialog.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "user/window.h"

namespace qv::user {

// A class, menu or title field: absent, an ordinal (0xFFFF then a WORD) or a string.
struct SzOrOrd {
  bool present = false;
  WORD ordinal = 0;
  bool is_ordinal = false;
  std::u16string text;
  std::vector<WCHAR> raw;  // as it stood in the template, terminated: what CreateWindowEx receives
};

struct ItemTemplate {
  DWORD help_id = 0, exstyle = 0, style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  SzOrOrd cls, title;
  std::span<const BYTE> creation_data;  // as WM_CREATE passes it (lpCreateParams), empty if none
};

struct DialogTemplate {
  bool ex = false;
  DWORD help_id = 0, exstyle = 0, style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  SzOrOrd menu, cls, title;
  WORD point_size = 0, weight = 0;
  BYTE italic = 0, charset = 0;
  std::u16string face;
  std::vector<ItemTemplate> items;
};

// nullopt if the template runs past `limit` bytes or is malformed.
QV_PLATFORM_API std::optional<DialogTemplate> parse_dialog_template(const BYTE *data, size_t limit);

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
