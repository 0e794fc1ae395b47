// The demo printer the Easy Set tests work on, installed as qvprint installs it and opened for administration.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "print_options.h"
#include "printer_setup.h"
#include "easyset_selector.h"
#include "qvtest.h"

inline void InstallEasySetPrinter(const char16_t *name, HANDLE *printer) {
  qvprint::Options o;
  o.driver_folder = qvtest::driver_dir();
  o.root = qvtest::root();
  o.printer = name;
  auto ready = qvprint::ensure_printer(o);
  ASSERT_TRUE(ready) << ready.error();
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name), printer, &all));
}

// A window with the strip's combo 1132 and buttons 1133/1134, standing in for a page.
inline HWND MakeEasySetStripWindow() {
  HWND page = CreateWindowExW(0, u"STATIC", u"page", WS_OVERLAPPEDWINDOW, 0, 0, 400, 100, nullptr, nullptr, nullptr, nullptr);
  CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 200, 200, page,
                  reinterpret_cast<HMENU>(kEasySetCombo), nullptr, nullptr);
  for (int id : {kEasySetSaveButton, kEasySetEditButton})
    CreateWindowExW(0, u"BUTTON", u"b", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, page, reinterpret_cast<HMENU>(id),
                    nullptr, nullptr);
  return page;
}
