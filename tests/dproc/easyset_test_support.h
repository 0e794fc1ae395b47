// The demo printer the Easy Set tests work on, installed as qvprint installs it and opened for administration.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "print_options.h"
#include "printer_setup.h"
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
