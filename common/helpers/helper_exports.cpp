// Exports of the settings library that other deliverables bind by name: the company name, and the empty page
// procedure standing behind page names that hosts look up but this library does not implement. In a file of
// its own so that only a library that exports them links them.
#include "settings_helpers.h"

QV_EXPORT void WINAPI GetCompanyName(WCHAR *buffer, UINT count) { CopyCompanyName(buffer, count); }

namespace {

INT_PTR NullPageProc() { return 0; }

}  // namespace

#define QV_NULL_PAGE_PROC(name) \
  QV_EXPORT INT_PTR CALLBACK name(HWND, UINT, WPARAM, LPARAM) { return NullPageProc(); }
QV_NULL_PAGE_PROC(FPB_Request_Abbr)
QV_NULL_PAGE_PROC(SetChildInfo)
QV_NULL_PAGE_PROC(Prc_DocFaxProc)
QV_NULL_PAGE_PROC(Prc_DocCoverPageProc_T2)
QV_NULL_PAGE_PROC(Prc_DocCoverPageProc_T3)
QV_NULL_PAGE_PROC(Prc_DocFinishingProc_T2)
QV_NULL_PAGE_PROC(Prc_DocQualityMonoProc)
QV_NULL_PAGE_PROC(Prc_DocQualityPrnMonoProc)
#undef QV_NULL_PAGE_PROC
