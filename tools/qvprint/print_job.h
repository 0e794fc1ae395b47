// Prints a read page file as one job: a printer DC on the spooler's printer, one document, a page per
// page, ResetDCW between pages whose paper or orientation changes.
#pragma once

#include "page_file.h"
#include "print_options.h"
#include "result.h"

namespace qvprint {

Result<bool> print_document(const Options &o, const Document &doc);

}  // namespace qvprint
