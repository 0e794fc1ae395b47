// The stand-in USBLIB64.dll in the media's SubDir folder: the devices it reports and the calls it saw.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/component_set.h"
#include "engine/setup_mang.h"
#include "qv/paths.h"
#include "qvtest.h"

namespace usbtest {

class UsbLibrary {
 public:
  explicit UsbLibrary(const char *library = QV_USBLIB) {
    namespace fs = std::filesystem;
    scenario_ = (qvtest::root() / "usb-scenario.txt").string();
    log_ = (qvtest::root() / "usb-calls.log").string();
    setenv("QV_USBLIB_SCENARIO", scenario_.c_str(), 1);
    setenv("QV_USBLIB_LOG", log_.c_str(), 1);
    fs::path folder = *qv::host_path(u"C:\\media\\Sub");
    fs::create_directories(folder);
    if (library) fs::copy_file(library, folder / "USBLIB64.dll", fs::copy_options::overwrite_existing);
    TheSetupMang().sub_dir_path = u"C:\\media\\Sub";
  }
  ~UsbLibrary() {
    unsetenv("QV_USBLIB_SCENARIO");
    unsetenv("QV_USBLIB_LOG");
    TheSetupMang().sub_dir_path.clear();
  }
  // Lines "device <vid> <pid> <port or -> <model or ->".
  void Devices(const std::string &text) { std::ofstream(scenario_) << text; }
  // The device operations seen since the last look ("load" and the tree's own calls left out).
  std::vector<std::string> Calls() { return Lines(false); }
  // How often the tree was built since the last look.
  int Enumerations() {
    int n = 0;
    for (const auto &line : Lines(true)) n += line == "EnumerateHostControllers";
    return n;
  }

 private:
  std::vector<std::string> Lines(bool all) {
    std::vector<std::string> out;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);)
      if (all || (line != "load" && line != "EnumerateHostControllers" && line != "FreeUSBTREE")) out.push_back(line);
    std::filesystem::remove(log_);
    return out;
  }
  std::string scenario_, log_;
};

// A set that lists 04b8:0005 with any model and 04b8:0007 only as "QV 7".
inline void ListUsbIds(ComponentSet &set) {
  set.usb_vendor_ids[0] = 0x04b8;
  set.usb_product_ids[0] = 0x0005;
  set.usb_vendor_ids[1] = 0x04b8;
  set.usb_product_ids[1] = 0x0007;
  set.usb_model_names[1] = u"QV 7";
  set.usb_has_model[1] = true;
  set.usb_id_count = 2;
}

}  // namespace usbtest
