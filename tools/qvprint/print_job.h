// Prints a read page file as one job: a printer DC on the spooler's printer, one document, a page per
// page, ResetDCW between pages whose paper or orientation changes.
#pragma once

#include "driver_devmode.h"
#include "page_file.h"
#include "print_options.h"
#include "result.h"

namespace qvprint {

// `job` gives every page's DEVMODE its private block (none: public fields only).
Result<bool> print_document(const Options &o, const Document &doc, const DriverDevModeJob &job);

// Every page's paper is one the model prints on; without a model file any paper goes.
Result<bool> check_papers(const Options &o, const Document &doc, const DriverDevModeJob &job);

}  // namespace qvprint
