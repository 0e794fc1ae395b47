// Dialog templates built in memory the way driver code builds and rewrites them: a DLGTEMPLATEEX writer and a
// rewriter that swaps a template's font and style while copying its items.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

namespace qvtest {

struct ItemSpec {
  DWORD style;
  short x, y, cx, cy;
  DWORD id;
  WORD class_atom;  // 0x80 button, 0x81 edit, 0x82 static, 0x85 combo box
  std::u16string title;
};

struct DialogSpec {
  DWORD style;
  short x, y, cx, cy;
  std::u16string title;
  WORD point_size;
  std::u16string face;
  std::vector<ItemSpec> items;
};

// DWORD-aligned storage, as templates must be.
using TemplateBytes = std::vector<uint32_t>;

TemplateBytes build_dialog_ex(const DialogSpec &shape);
// A copy of a DLGTEMPLATEEX with new style bits and a new font; items are copied as they are.
TemplateBytes rewrite_dialog_ex(const BYTE *tmpl, size_t size, DWORD new_style, WORD point_size,
                                const std::u16string &face);

inline LPCDLGTEMPLATEW as_template(const TemplateBytes &t) { return reinterpret_cast<LPCDLGTEMPLATEW>(t.data()); }

}  // namespace qvtest
