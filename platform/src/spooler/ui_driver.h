// Calls into a printer's user-interface driver (its DRIVER_INFO config file), made by the spooler where
// Windows makes them: printer initialisation and deletion, and DocumentProperties.
#pragma once

#include <string>

#include "win/types.h"

namespace qv::spooler {

// The UI driver's file for the printer (a Windows-form path), or empty when it has none.
std::u16string ui_driver_path(std::u16string_view printer);
// Sends a printer event to the printer's UI driver; false when it has none or refused.
bool send_printer_event(std::u16string_view printer, int event, DWORD flags);

}  // namespace qv::spooler
