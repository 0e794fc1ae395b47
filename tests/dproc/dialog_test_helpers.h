// Reading and choosing in the setting dialogs' lists as a test script does: a list view's cell, and the
// option combos whose items carry their rows.
#pragma once

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "option_item.h"
#include "sheet_context.h"
#include "sheet_state.h"
#include "qv/gdi.h"
#include "qv/ui_test.h"

// A sheet state the dialogs may edit: zeroed, its working record in use, carried by `ctx`.
inline void BindEditableSheet(SheetState &state, SheetContext &ctx) {
  std::memset(&state, 0, sizeof state);
  state.working = &state.workingRecord;
  state.permission = 1;
  ctx.lParam = reinterpret_cast<LPARAM>(&state);
}

inline std::u16string ListViewText(HWND list, int row, int column) {
  WCHAR text[128] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 128;
  SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

// Opens the combo and clicks the item whose row has `value`.
inline void ChooseOptionValue(HWND dialog, int id, LONG value) {
  HWND c = GetDlgItem(dialog, id);
  for (int i = 0; i < int(SendMessageW(c, CB_GETCOUNT, 0, 0)); ++i)
    if (reinterpret_cast<const OptionItem *>(SendMessageW(c, CB_GETITEMDATA, WPARAM(i), 0))->head.nValue == value) {
      EXPECT_TRUE(qv::ui_test::choose_combo_item(c, i));
      return;
    }
  ADD_FAILURE() << "no row " << value << " in " << id;
}

// The value of the selected item's row; -1 without a selection.
inline LONG ShownOptionValue(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  const LRESULT at = SendMessageW(c, CB_GETCURSEL, 0, 0);
  return at < 0 ? -1 : reinterpret_cast<const OptionItem *>(SendMessageW(c, CB_GETITEMDATA, WPARAM(at), 0))->head.nValue;
}

// A device stamp list: {slot, registered, name} per entry, in the device's 48-byte layout (388 bytes).
struct DeviceStampEntry {
  int32_t slot;
  BYTE registered;
  std::string name;
};
inline std::vector<BYTE> DeviceStampList(std::initializer_list<DeviceStampEntry> entries,
                                         std::optional<int16_t> count = {}) {
  std::vector<BYTE> bytes(388);
  int i = 0;
  for (const DeviceStampEntry &e : entries) {
    BYTE *at = bytes.data() + 48 * i++;
    std::memcpy(at + 4, &e.slot, 4);
    at[8] = e.registered;
    std::memcpy(at + 9, e.name.data(), std::min<size_t>(e.name.size(), 39));
  }
  const int16_t n = count ? *count : int16_t(entries.size());
  std::memcpy(bytes.data(), &n, 2);
  return bytes;
}

// One owner-drawn item as it reached a memory DC: the pictures blitted (resource id, the strip's cell, the
// place), whether an icon was drawn, and the text drawn beside them.
struct DrawnRow {
  struct Blit {
    uintptr_t bitmap;
    long long x, y, w, h, cell;
    DWORD rop;
  };
  std::vector<Blit> blits;
  std::u16string text;
  bool focus = false, icon = false;
};

// Sends the dialog the WM_DRAWITEM control `id` sends for item `index` (-1: a combo's empty edit field), on a
// recording memory DC, into the rectangle `place`.
inline DrawnRow DrawItemOf(HWND dialog, int id, UINT type, int index, UINT state, RECT place) {
  HWND control = GetDlgItem(dialog, id);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP canvas = CreateCompatibleBitmap(screen, place.right, place.bottom);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, canvas);
  DRAWITEMSTRUCT item{};
  item.CtlType = type;
  item.CtlID = UINT(id);
  item.itemID = UINT(index);
  item.itemAction = ODA_DRAWENTIRE;
  item.itemState = state;
  item.hwndItem = control;
  item.hDC = dc;
  item.rcItem = place;
  if (type == ODT_COMBOBOX && index >= 0)
    item.itemData = ULONG_PTR(SendMessageW(control, CB_GETITEMDATA, WPARAM(index), 0));
  qv::gdi::record_calls(dc, true);
  SendMessageW(dialog, WM_DRAWITEM, WPARAM(id), reinterpret_cast<LPARAM>(&item));
  DrawnRow row;
  for (const auto &c : qv::gdi::recorded_calls(dc)) {
    // A picture comes whole from its cell of the strip, at its own size.
    if (c.name == "StretchBlt" && c.args.size() == 9 && c.args[2] == c.args[6] && c.args[3] == c.args[7] &&
        c.args[3] > 0 && c.args[5] % c.args[3] == 0)
      row.blits.push_back({c.source, c.args[0], c.args[1], c.args[2], c.args[3], c.args[5] / c.args[3],
                           DWORD(c.args[8])});
    else if (c.name == "BitBlt" && c.args.size() == 7 && c.args[3] > 0 && c.args[5] % c.args[3] == 0)
      row.blits.push_back({c.source, c.args[0], c.args[1], c.args[2], c.args[3], c.args[5] / c.args[3],
                           DWORD(c.args[6])});
    else if (c.name == "StretchBlt" || c.name == "BitBlt")
      ADD_FAILURE() << "a picture scaled or off its cell in control " << id;
    if (c.name == "TextOutW") row.text = c.text;
    if (c.name == "DrawFocusRect") row.focus = true;
    if (c.name == "DrawIconEx") row.icon = true;
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(canvas);
  return row;
}

inline DrawnRow DrawRow(HWND dialog, int id, int index, UINT state, RECT place) {
  return DrawItemOf(dialog, id, ODT_COMBOBOX, index, state, place);
}

// The same for the item whose row has `value`; an empty row (and a failure) when there is none.
inline DrawnRow DrawRowOfValue(HWND dialog, int id, LONG value, UINT state, RECT place) {
  HWND combo = GetDlgItem(dialog, id);
  for (int i = 0; i < int(SendMessageW(combo, CB_GETCOUNT, 0, 0)); ++i)
    if (reinterpret_cast<const OptionItem *>(SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0))->head.nValue == value)
      return DrawRow(dialog, id, i, state, place);
  ADD_FAILURE() << "no row " << value << " in " << id;
  return {};
}

// Which picture each row of a list shows: the strip and its mask, the cell, the cell's size.
struct PictureRow {
  int combo;
  LONG value;
  UINT image, mask;
  int cell, size;
};

// Each row drawn as the combo asks: the mask ANDed, then the picture XORed, both from the row's cell, half a
// dialog unit in and vertically centred, and the combo's own text after it; the items hold their pictures.
inline void ExpectPictureRows(HWND dialog, std::initializer_list<PictureRow> rows, RECT place = {0, 10, 220, 50}) {
  const int unit = LOWORD(GetDialogBaseUnits());
  for (const PictureRow &r : rows) {
    SCOPED_TRACE(testing::Message() << "combo " << r.combo << " value " << r.value);
    HWND combo = GetDlgItem(dialog, r.combo);
    int index = -1;
    for (int i = 0; i < int(SendMessageW(combo, CB_GETCOUNT, 0, 0)) && index < 0; ++i)
      if (reinterpret_cast<const OptionItem *>(SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0))->head.nValue ==
          r.value)
        index = i;
    ASSERT_GE(index, 0);
    const DrawnRow row = DrawRow(dialog, r.combo, index, ODS_SELECTED, place);
    ASSERT_EQ(row.blits.size(), 2u);
    EXPECT_EQ(row.blits[0].bitmap, r.mask);
    EXPECT_EQ(row.blits[0].rop, DWORD(SRCAND));
    EXPECT_EQ(row.blits[1].bitmap, r.image);
    EXPECT_EQ(row.blits[1].rop, DWORD(SRCINVERT));
    for (const DrawnRow::Blit &b : row.blits) {
      EXPECT_EQ(b.cell, r.cell);
      EXPECT_EQ(b.w, r.size);
      EXPECT_EQ(b.x, place.left + unit / 2);
      EXPECT_EQ(b.y, place.top + (place.bottom - place.top - r.size) / 2);
    }
    WCHAR text[128] = {};
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text));
    EXPECT_FALSE(row.text.empty());
    EXPECT_EQ(row.text, std::u16string(text));
    EXPECT_GE(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0), r.size) << "items hold their pictures";
  }
}
