// The form-file dialog: the system's open (import) or save (create) dialog for an overlay form file, with the
// settings library's template 108 below it for the form's name.
#pragma once

#include <windows.h>

#include <cstddef>

#pragma pack(push, 1)
struct FormFileRequest {
  LONG nMode;  // 0 create a new form file, else import one
  LPCWSTR pCompany;
  LPCWSTR pPrinterName;
  LPCWSTR pDriverName;
  HWND hOwner;
  WCHAR szPath[MAX_PATH];  // in: the current file (may be empty); out: the chosen one
  WCHAR szFormName[64];    // out, create mode: the name typed (at most 31 characters)
};
#pragma pack(pop)
static_assert(sizeof(FormFileRequest) == 684 && offsetof(FormFileRequest, hOwner) == 28 &&
              offsetof(FormFileRequest, szPath) == 36 && offsetof(FormFileRequest, szFormName) == 556);

constexpr int kFormNameEdit = 1281;
constexpr int kFormNameLabel = 1282;
constexpr WORD kFormFileTemplate = 108;

extern "C" QV_EXPORT BOOL WINAPI GetFormFileName(FormFileRequest *request);
