// The host's items found by the string that names them (plug-in hosts; nothing on the UI driver's).
#pragma once

#include "sheet_context.h"

// The selection of the host's item named by string `nameId`; nothing without one.
void SetHostNamedItemSel(const SheetContext *ctx, ULONG_PTR nameId, LONG selection);
