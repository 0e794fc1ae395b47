// The demo printer's document sheet driven by qv::ui_test scripts: the printer made once, opened per test.
#pragma once

#include <gtest/gtest.h>

#include <commctrl.h>
#include <prsht.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "devmode.h"
#include "oemdev.h"
#include "print_options.h"
#include "printer_setup.h"
#include "qv/ui_test.h"
#include "qvtest.h"
#include "windows.h"
#include "winspool.h"

class DemoPrinterSheet : public testing::Test {
 protected:
  void SetUp() override {
    qvprint::Options o;
    o.driver_folder = DriverFolder();
    if (HasFatalFailure()) return;
    o.root = qvtest::root();
    auto ready = qvprint::ensure_printer(o);
    ASSERT_TRUE(ready) << ready.error();
    name_ = qvprint::printer_name(o);
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, nullptr));
    qv::ui_test::on_failure([](const std::string &message) { ADD_FAILURE() << message; });
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    qv::ui_test::reset();
  }

  // Where the printer's driver files come from; a fixture of another model gives its own folder.
  virtual std::filesystem::path DriverFolder() { return qvtest::driver_dir(); }

  // The text of tab `index` of a sheet's tab control.
  static std::u16string TabText(HWND tabs, int index) {
    WCHAR text[128] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 128;
    SendMessageW(tabs, TCM_GETITEMW, WPARAM(index), reinterpret_cast<LPARAM>(&item));
    return text;
  }

  // Shows the page whose tab reads `tab` and answers its window; NULL (and a failure) when there is none.
  static HWND ShowTab(HWND sheet, const std::u16string &tab) {
    HWND tabs = PropSheet_GetTabControl(sheet);
    const int n = int(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
      if (TabText(tabs, i) == tab) {
        PropSheet_SetCurSel(sheet, nullptr, i);
        qv::ui_test::run_pending();
        return PropSheet_GetCurrentPageHwnd(sheet);
      }
    ADD_FAILURE() << "no tab " << std::string(tab.begin(), tab.end());
    return nullptr;
  }

  // Whether `window` is the top-level property sheet (not one of its pages).
  static bool IsSheet(HWND window) {
    return !(GetWindowLongW(window, GWL_STYLE) & WS_CHILD) && PropSheet_GetTabControl(window);
  }

  // Shows the printer's document sheet with the scripts set up beforehand; the DEVMODE it hands back.
  std::vector<BYTE> Prompt() {
    std::vector<BYTE> out(size_t(DocumentPropertiesW(nullptr, printer_, name_.data(), nullptr, nullptr, 0)) + 64);
    DocumentPropertiesW(nullptr, printer_, name_.data(), reinterpret_cast<PDEVMODEW>(out.data()), nullptr,
                        DM_IN_PROMPT | DM_OUT_BUFFER);
    return out;
  }

  // The page on tab `tab`, `prepare` on it, its button `button`, `script` on the dialog captioned `caption`;
  // then `after` on the page once the dialog is closed, and the sheet's OK. The DEVMODE the sheet hands back;
  // `opened` counts the dialog's openings.
  std::vector<BYTE> OpenFromPage(const std::u16string &tab, int button, const std::u16string &caption,
                                 const std::function<void(HWND dialog)> &script,
                                 const std::function<void(HWND page)> &prepare,
                                 const std::function<void(HWND page)> &after, int *opened) {
    *opened = 0;
    qv::ui_test::on_dialog_caption(caption, [opened, script](HWND dialog) {
      ++*opened;
      script(dialog);
    });
    qv::ui_test::on_dialog_class(u"#32770", [&](HWND sheet) {
      if (!IsSheet(sheet)) return;
      HWND page = ShowTab(sheet, tab);
      if (prepare) prepare(page);
      EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, button))) << button;
      qv::ui_test::click_item(page, button);
      if (after) after(page);
      qv::ui_test::click_item(sheet, IDOK);
    });
    auto out = Prompt();
    EXPECT_EQ(*opened, 1) << "dialog " << std::string(caption.begin(), caption.end());
    return out;
  }

  // Writes a DWORD printer value as an administrator would (the text-fit check's "ClipTest", say).
  void SetPrinterDword(const std::u16string &value, DWORD data) {
    PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE writer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name_.data(), &writer, &admin));
    std::u16string name = value;
    const DWORD set = SetPrinterDataW(writer, name.data(), REG_DWORD, reinterpret_cast<BYTE *>(&data), sizeof data);
    ClosePrinter(writer);
    ASSERT_EQ(set, DWORD(ERROR_SUCCESS));
  }

  static const OEMDEV &Block(const std::vector<BYTE> &bytes) {
    return reinterpret_cast<const DriverDevMode *>(bytes.data())->block;
  }

  // Changes the printer's default settings block and its stored device options, as an administrator would.
  void ChangePrinterDefaults(const std::function<void(OEMDEV &block, DeviceOptionBlock &options)> &change) {
    PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer, &admin));
    std::vector<BYTE> dm(size_t(DocumentPropertiesW(nullptr, printer, name_.data(), nullptr, nullptr, 0)) + 64);
    ASSERT_GT(DocumentPropertiesW(nullptr, printer, name_.data(), reinterpret_cast<PDEVMODEW>(dm.data()), nullptr,
                                  DM_OUT_BUFFER), 0);
    auto *devmode = reinterpret_cast<DriverDevMode *>(dm.data());
    DeviceSettingsBlock settings{};
    const bool read = ReadDeviceSettingsData(printer, &settings);
    EXPECT_TRUE(read);
    OEMDEV block = devmode->block;
    DeviceOptionBlock options = settings.Options;
    change(block, options);
    devmode->block = block;
    settings.Options = options;
    SealDriverDevMode(devmode);
    PRINTER_INFO_8W info{&devmode->dm};
    EXPECT_TRUE(SetPrinterW(printer, 8, reinterpret_cast<BYTE *>(&info), 0));
    if (read) {
      EXPECT_TRUE(WriteDeviceSettingsData(printer, &settings));
    }
    ClosePrinter(printer);
  }

  std::u16string name_;
  HANDLE printer_ = nullptr;
};
