/*
 * Stages the test driver's files under drive_c/media, installs them through the spooler and adds a
 * printer on a file port before each PrinterDc test. Settings go out and the log comes back as
 * plain files in the test root.
 */
#include "printer_fixture.h"

#include <filesystem>
#include <fstream>

#include "qvtest.h"
#include "qvtest_driver.h"
#include "spooler_fixture.h"
#include "winspool.h"

namespace dditest {
namespace fs = std::filesystem;

void add_recording_driver() {
  fs::path media = qvtest::root() / "drive_c" / "media";
  fs::create_directories(media);
  fs::copy_file(QV_TEST_GRAPHICS_DRIVER, media / "QVTSTGD1.DLL", fs::copy_options::overwrite_existing);
  std::ofstream(media / "QVTSTGD1.VMD") << "data";
  ASSERT_EQ(qvtest::add_printer_driver(spltest::kDriver, u"C:\\media\\QVTSTGD1.DLL", u"C:\\media\\QVTSTGD1.VMD",
                                       u"C:\\media\\QVTSTGD1.DLL", {}, APD_COPY_NEW_FILES),
            0u);
}

std::vector<std::string> driver_log() {
  std::ifstream in(qvtest::root() / "ddi-driver.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each call truncates the file, so one text must hold every setting a test needs. The temporary
// stream closes with the statement, so the settings are on disk on return.
void configure(const std::string &text) { std::ofstream(qvtest::root() / "ddi-driver.cfg") << text; }

void PrinterDc::SetUp() {
  add_recording_driver();
  spltest::add_test_printer(spltest::add_file_port(u"C:\\out\\dc.prn", &out_));
}

HDC PrinterDc::create(const DEVMODEW *dm) { return CreateDCW(u"WINSPOOL", spltest::kPrinter, nullptr, dm); }

}  // namespace dditest
