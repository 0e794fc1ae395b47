// Shared pieces of the built-in controls.
#pragma once

#include <string>
#include <vector>

#include "user/window.h"

namespace qv::user {

template <class T>
T *control_state(HWND hwnd) {
  auto w = get(hwnd);
  if (!w) return nullptr;
  if (!w->control) w->control = std::make_unique<T>();
  return static_cast<T *>(w->control.get());
}

// WM_DRAWITEM to the owner, with a window DC for the control.
void send_draw_item(HWND control, UINT type, UINT item, UINT action, UINT state, RECT rc, ULONG_PTR data,
                    HWND owner = nullptr);
UINT send_measure_item(HWND control, UINT type, UINT item, UINT height, ULONG_PTR data, HWND owner = nullptr);

// The list inside list boxes and combo boxes.
struct ListItem {
  std::u16string text;
  ULONG_PTR data = 0;
  bool selected = false;
  UINT height = 0;
};

void register_button_class();
void register_edit_class();
void register_static_class();
void register_listbox_classes();
void register_combobox_class();
void register_scrollbar_class();

// Combo box hooks for its list ("ComboLBox").
void combo_list_clicked(HWND combo, int index);

}  // namespace qv::user
