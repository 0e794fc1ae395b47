// Test support: installing a printer driver whose files are already on a platform drive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

// Adds a version-3 printer driver from Windows paths; `dependents` become its dependent-file list. Returns 0, or
// the error AddPrinterDriverExW left.
uint32_t add_printer_driver(const std::u16string &name, const std::u16string &driver, const std::u16string &data,
                            const std::u16string &config, const std::vector<std::u16string> &dependents,
                            uint32_t flags);

}  // namespace qvtest
