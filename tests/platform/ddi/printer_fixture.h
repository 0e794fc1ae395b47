// What the printer-DC tests stand on: the recording test driver installed as graphics and UI driver of a
// printer on a file port, its call log, and its settings file.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace dditest {

// Installs the recording driver as both graphics and UI driver of spltest::kDriver.
void add_recording_driver();
// The driver's log, one call or event a line.
std::vector<std::string> driver_log();
// Writes ddi-driver.cfg, which steers the recording driver ("fail N", "copies N", "bands N", ...).
void configure(const std::string &text);

class PrinterDc : public ::testing::Test {
 protected:
  void SetUp() override;
  HDC create(const DEVMODEW *dm = nullptr);
  std::string out_;
};

}  // namespace dditest
