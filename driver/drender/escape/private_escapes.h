// The render core's private escapes: one table of codes with their payload sizes, when each may act and its
// handler. DrvEscape and QUERYESCSUPPORT both answer from it, so a code is handled exactly when it is listed.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "auth_store.h"
#include "oemdev.h"

namespace qv::render {

struct RenderPDEV;

inline constexpr ULONG kEscQuerySupport = 8, kEscSetCopyCount = 17;
inline constexpr ULONG kEscGetJobBlock = 0x10001, kEscGetSheetOrientation = 0x10004, kEscGetJobBlockPage = 0x10005;
inline constexpr ULONG kEscUiDrawing = 0x20001, kEscSetPageOrigin = 0x20009, kEscSetChapterTable = 0x2000a;
inline constexpr ULONG kEscSetPageTabMark = 0x2000d, kEscSetCompanyUser = 0x2000f, kEscQueryChapterTable = 0x20010;
inline constexpr ULONG kEscSetDriverJobId = 0x30007, kEscSetJobDate = 0x30011, kEscDisableDeviceAuth = 0x30014;
inline constexpr ULONG kEscSetLegacySettings = 0x30015, kEscSetFormFile = 0x40001, kEscSuppressOutput = 0x40002;
inline constexpr ULONG kEscQuerySuppressed = 0x40003, kEscSetPrivateSettings = 0x40004, kEscSetInterimUi = 0x40005;
inline constexpr ULONG kEscSetDeviceOptions = 0x40020, kEscGetPageRecord = 0x60001, kEscCancelReplay = 0x60002;

inline constexpr DWORD kChapterHeaderSize = 82, kChapterCountAt = 34, kChapterEntrySize = 574;
inline constexpr DWORD kMaxChapterEntries = 9999;
inline constexpr DWORD kFormHeaderSize = 224;

// The per-user authentication values the UI driver sends with 0x2000f, and their copy into the block: the
// authentication store's (common/authstore).
using AuthSettingsRecord = qv::auth::AuthSettingsRecord;
using qv::auth::ApplyAuthSettingsToPageData;

// DrvEscape on a checked record.
ULONG HandlePrivateEscape(RenderPDEV *pdev, ULONG code, ULONG cjIn, const void *in, ULONG cjOut, void *out);
// Whether the table lists `code` (the settings escapes: whether the settings library binds it).
bool IsPrivateEscapeSupported(ULONG code);

// The job's end: the overlay form file handed over is closed.
void EndEscapeJob(RenderPDEV *pdev);
// A device-record reset in a job: what the escapes set goes on with the new record.
void CarryOverEscapeState(RenderPDEV *from, RenderPDEV *to);

// The chapter table's entries kept for the job (null and 0 when none).
const void *KeptChapterEntries(RenderPDEV *pdev, DWORD *count);
// The job date the UI driver sent, as a date; false when none was sent.
bool KeptJobDate(const RenderPDEV *pdev, SYSTEMTIME *date);

}  // namespace qv::render
