// The registry side of local printers: their key under the print control key, and what SetPrinter level 7 asked.
#pragma once

#include <string_view>

#include "win/types.h"

namespace qv::spooler {

void add_printer_key(std::u16string_view printer);
void remove_printer_key(std::u16string_view printer);
// A renamed printer's key moves to its new name with the values in it.
void move_printer_key(std::u16string_view from, std::u16string_view to);
void note_publish_action(std::u16string_view printer, DWORD action);

}  // namespace qv::spooler
