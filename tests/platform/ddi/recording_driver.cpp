// Installing the recording test driver for the printer tests, and reading what it logged.
#include "recording_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "qvtest.h"
#include "spooler_fixture.h"

namespace fs = std::filesystem;

// Installs the recording driver as both graphics and UI driver of spltest::kDriver.
void add_recording_driver() {
  fs::path media = qvtest::root() / "drive_c" / "media";
  fs::create_directories(media);
  fs::copy_file(QV_TEST_GRAPHICS_DRIVER, media / "QVTSTGD1.DLL", fs::copy_options::overwrite_existing);
  std::ofstream(media / "QVTSTGD1.VMD") << "data";
  std::u16string name = spltest::kDriver, drv = u"C:\\media\\QVTSTGD1.DLL", data = u"C:\\media\\QVTSTGD1.VMD";
  DRIVER_INFO_3W di{};
  di.cVersion = 3;
  di.pName = name.data();
  di.pDriverPath = drv.data();
  di.pDataFile = data.data();
  di.pConfigFile = drv.data();
  ASSERT_TRUE(AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&di), APD_COPY_NEW_FILES)) << GetLastError();
}

std::vector<std::string> driver_log() {
  std::ifstream in(qvtest::root() / "ddi-driver.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
