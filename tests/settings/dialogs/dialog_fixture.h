// The test library with the dialog and bitmaps, loaded once, and the dialog opened from it.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "dialog_functions.h"

HINSTANCE ImageLibrary();

// A modeless instance of dialog 200 of the test library; `drawItem` answers its WM_DRAWITEM.
class FixtureDialog {
 public:
  explicit FixtureDialog(std::function<void(const DRAWITEMSTRUCT &)> drawItem = {});
  ~FixtureDialog();
  HWND get() const { return window_; }
  HWND item(int id) const { return GetDlgItem(window_, id); }

 private:
  static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  std::function<void(const DRAWITEMSTRUCT &)> drawItem_;
  HWND window_ = nullptr;
};
