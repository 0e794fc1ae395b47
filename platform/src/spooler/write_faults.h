// The write faults tests ask for (qv/spooler.h): which printer-data values and SetPrinter levels fail.
#pragma once

#include <string_view>

#include "win/types.h"

namespace qv::spooler {

// The error a write of `value` to `printer`'s data fails with, 0 for none.
DWORD printer_data_fault(std::u16string_view printer, std::u16string_view value);
// The error a SetPrinter of `printer` at `level` fails with, 0 for none.
DWORD set_printer_fault(std::u16string_view printer, DWORD level);

}  // namespace qv::spooler
