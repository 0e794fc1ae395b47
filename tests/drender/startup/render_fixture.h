// A printer whose graphics driver is the render core from the driver folder, installed through the spooler
// with the model files and the font module beside it, on a local port that is a file.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <winddi.h>
#include <winspool.h>

#include <map>
#include <string>
#include <vector>

#include "devmode.h"

namespace rtest {

inline constexpr const char16_t *kPrinter = u"RXT410 Test";

// A local printer of an installed driver on a port.
void add_printer(const std::u16string &printer, const std::u16string &driver, const std::u16string &port);

class RenderFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The render core loaded from where the spooler installed it.
  HMODULE core() const { return core_; }
  // The handler of a DDI index from QueryFunctionTblPtr, as the stub binds it.
  template <typename F>
  F entry(ULONG index) const {
    auto it = table_.find(index);
    return it == table_.end() ? nullptr : reinterpret_cast<F>(reinterpret_cast<void *>(it->second));
  }
  HANDLE printer() const { return printer_; }
  std::string delivered() const;  // what reached the port

  // The printer's own driver DEVMODE as an application would get it, for changing public fields.
  FullDevMode enabled_devmode();
  // Makes a record the printer's defaults: its DEVMODE at level 8 and its device settings as printer data.
  bool store_printer_defaults(FullDevMode &stored);

  // A whole device through the function table: enable, complete, surface.
  struct Device {
    DHPDEV pdev = nullptr;
    HDEV hdev = nullptr;
    HSURF surface = nullptr;
    SURFOBJ *so = nullptr;
    GDIINFO gdi{};
    DEVINFO dev{};
  };
  Device enable(const DEVMODEW *dm = nullptr);
  void disable(Device &d);

  HANDLE printer_ = nullptr;
  HMODULE core_ = nullptr;
  std::map<ULONG, PFN> table_;
  std::string port_file_;
  std::u16string port_;
};

}  // namespace rtest
