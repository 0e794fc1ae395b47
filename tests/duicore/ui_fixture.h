// The demo printer on the UI driver, its resource libraries and the test settings library, installed the way
// the setup program installs them; the test binds the UI driver's exports from the installed copy.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <winddiui.h>
#include <winspool.h>

#include <filesystem>
#include <string>

#include "devmode.h"
#include "qv/ui_test.h"
#include "qvtest.h"

class UiDriverTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Installs the driver (with or without the settings library) and a printer on it.
  // `graphicsDriver` replaces QVPDRJ1G as the printer's graphics driver (a recording driver for tests).
  void Install(bool withSettings, const char *graphicsDriver = nullptr);
  // Installs the whole demo driver of the driver folder (render core, settings and device-data libraries).
  void InstallDemoDriver();
  void AddDemoPrinter(const std::u16string &graphics, const std::vector<std::u16string> &dependent);
  template <class Fn>
  Fn Export(const char *name) const {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(ui_, name)));
  }
  // The settings library the UI driver loaded (the installed copy).
  HMODULE Settings() const;
  std::string SettingsLog() const;
  void ClearSettingsLog() const;

  HANDLE printer() const { return printer_; }
  LPWSTR name() { return name_.data(); }
  // A valid driver DEVMODE of the printer, and one with its checksum refreshed after a change.
  std::vector<BYTE> DriverDefault();
  static void Reseal(std::vector<BYTE> &dm) { SealDriverDevMode(reinterpret_cast<DriverDevMode *>(dm.data())); }
  void SetUserExcelJobCtrl(DWORD value);
  // Makes the printer look like a connection to a shared printer: no key of its own under the spooler's printers.
  void RemoveLocalPrinterKey();

  std::u16string name_ = u"Demo Printer";
  // A model file installed in place of the demo's when set before Install.
  std::filesystem::path modelFile_;
  std::u16string uiPath_;
  HMODULE ui_ = nullptr;
  HANDLE printer_ = nullptr;
};
