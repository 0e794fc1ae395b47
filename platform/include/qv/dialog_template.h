// Dialog templates (DLGTEMPLATE and DLGTEMPLATEEX) read with a bounded cursor: the dialog manager's reader,
// offered to driver code that walks a template's items (a damaged template gives nothing, never a read past it).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "win/user.h"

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

}  // namespace qv::user
