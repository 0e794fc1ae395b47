// Reading and driving the wizard's list views as a user sees them: rows, cells, check boxes, column clicks, and
// the printers the selection hands over to the engine.
#pragma once

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "commctrl.h"
#include "engine/drv_mang.h"
#include "engine/printer_entry.h"
#include "qv/text.h"

namespace wiztest {

inline int Rows(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }
inline int Columns(HWND list) {
  return static_cast<int>(
      SendMessageW(reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)), HDM_GETITEMCOUNT, 0, 0));
}
inline std::u16string Cell(HWND list, int row, int column) {
  WCHAR text[512] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 512;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}
inline void SetCheck(HWND list, int row, bool on) {
  LVITEMW item{};
  item.stateMask = LVIS_STATEIMAGEMASK;
  item.state = INDEXTOSTATEIMAGEMASK(on ? 2 : 1);
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}
// A click on a column's header, as the list tells its page.
inline void ColumnClick(HWND page, HWND list, int column) {
  NMLISTVIEW n{};
  n.hdr.hwndFrom = list;
  n.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(list));
  n.hdr.code = LVN_COLUMNCLICK;
  n.iItem = -1;
  n.iSubItem = column;
  SendMessageW(page, WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
}

// One printer handed over to the engine: its connection kind and address.
struct Chosen {
  LONG kind;
  std::u16string address;
  bool operator==(const Chosen &) const = default;
  friend void PrintTo(const Chosen &c, std::ostream *out) { *out << c.kind << " " << qv::to_utf8(c.address); }
};
inline std::vector<Chosen> InstallList() {
  std::vector<Chosen> out;
  const PrinterEntryList &l = TheDrvMang().printers;
  for (int i = 0; i < l.count; ++i)
    out.push_back({l.items[i]->connection_type, l.items[i]->address ? l.items[i]->address : u""});
  return out;
}

}  // namespace wiztest
