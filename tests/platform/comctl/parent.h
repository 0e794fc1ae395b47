// A top-level window whose procedure a test gives, to parent the controls and hear their notifications.
#pragma once

#include <windows.h>

inline HWND make_parent(LPCWSTR class_name, WNDPROC proc, int w, int h, DWORD style = WS_OVERLAPPEDWINDOW) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = class_name;
  RegisterClassExW(&wc);
  return CreateWindowExW(0, class_name, u"", style, 100, 100, w, h, nullptr, nullptr, nullptr, nullptr);
}
