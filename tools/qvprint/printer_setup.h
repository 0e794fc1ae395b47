// Makes the printer the print command needs on first use: its driver (the demo model's files from the
// driver folder, or a given graphics driver), a file port, and the printer.
#pragma once

#include "print_options.h"
#include "result.h"

namespace qvprint {

Result<bool> ensure_printer(const Options &o);

}  // namespace qvprint
