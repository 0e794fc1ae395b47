// The prompting path of DocumentProperties: the printer's document sheet in the common property-sheet UI.
#pragma once

#include <windows.h>

#include <string>

namespace qv::spooler {

// IDOK, IDCANCEL, or -1 when the sheet could not be shown (ERROR_NOT_SUPPORTED without a sheet entry point).
LONG prompt_document_properties(HWND owner, HANDLE printer, const std::u16string &name, PDEVMODEW out,
                                PDEVMODEW in, DWORD mode);

}  // namespace qv::spooler
