// The form-file dialog: the system's open (import) or save (create) dialog for an overlay form file, with the
// settings library's template 108 below it for the form's name.
#pragma once

#include <windows.h>

#include <cstddef>

#include "form_store.h"

constexpr int kFormNameEdit = 1281;
constexpr int kFormNameLabel = 1282;
constexpr WORD kFormFileTemplate = 108;
// Help topics of the dialog in the driver's help file.
constexpr DWORD kCreateFormHelpId = 10801, kImportFormHelpId = 10802;

extern "C" QV_EXPORT BOOL WINAPI GetFormFileName(FormFileRequest *request);
