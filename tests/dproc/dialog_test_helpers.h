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
#include "qv/ui_test.h"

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
