// A driver as the spooler installs it, whoever describes it: the AddPrinterDriver calls' records or an INF of
// the driver store.
#pragma once
#include <string>
#include <vector>

#include "win/types.h"

namespace qv::spooler {

// DRIVER_INFO_2/3/6 as both forms hand them in, in wide strings.
struct DriverInput {
  DWORD version = 3;
  std::u16string name, environment, driver_path, data_file, config_file, help_file, monitor, datatype;
  std::vector<std::u16string> dependent, previous;
  FILETIME date{};
  ULONGLONG driver_version = 0;
  std::u16string mfg, url, hwid, provider;
};

// Installs the driver as AddPrinterDriverEx at level 6 does: checks, stages and copies its files, writes the
// record. FALSE with the last error set on failure; nothing changes then.
BOOL add_driver_input(const DriverInput &in, DWORD flags);

}  // namespace qv::spooler
