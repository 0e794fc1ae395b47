// Overlay forms: a page of PCL XL drawing kept in a form file (a "VFO1" header, then the body) and run on
// the pages of later jobs. A job that creates a form writes its first recorded page into the form file the UI
// driver opened and headed; a job printed with a form finds the file in the job owner's form list, checks it
// and loads its body into a page store, from which the replay defines it as stream "O<n>".
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

#include "page_store.h"
#include "render_pdev.h"

struct ModelInfo;

namespace qv::render {

inline constexpr DWORD kFormHeaderV1 = 96;
inline constexpr DWORD kFormHeaderV2 = 224;
inline constexpr DWORD kFormPathChars = 260;
inline constexpr DWORD kFormKeyPathChars = 520;
// A body larger than this is no page a form could have been made from.
inline constexpr DWORD kFormBodyLimit = 16u << 20;

// The model's overlay kind: 1 the form overlay (bOverlay, bCreateForm), 2 the host overlay switch
// (nOverlay_Switch_op 1 create, 2 print), 0 none.
int OverlayKind(const ModelInfo *model);
bool CreatesOverlayForm(const ModelInfo *model, const OEMDEV &b);
bool PrintsWithOverlayForm(const ModelInfo *model, const OEMDEV &b);

// ReadFile until `length` bytes are read or a read returns none; FALSE only when a read fails.
BOOL ReadFileFully(HANDLE file, void *buffer, DWORD length, DWORD *count);
// The header of a form file (version 1 with 96 bytes or version 2 with 224, nothing else) into `header`.
BOOL ReadOverlayFormHeader(const WCHAR *path, BYTE (&header)[kFormHeaderV2]);
// The body from `bodyOffset` on into `store` in 64 KB chunks. FALSE for a file without a body, one larger
// than the limit, or a body that is not a page's drawing (`IsFormBodyAcceptable`).
BOOL LoadFormFileBody(const WCHAR *path, WORD bodyOffset, PageStore *store);
// Drawing operators only: it decodes whole, and holds no session, data-source, page or stream operator.
bool IsFormBodyAcceptable(std::span<const uint8_t> body);
// A form list entry: a terminated path of at most 260 characters naming a file on a local drive.
bool IsLocalFormPath(const WCHAR *path, size_t capacity);
// The record's bytes appended to `file`, which is closed in every case. FALSE for a record without bytes.
BOOL WriteRecordToFile(const PageRecord *record, HANDLE file);
BOOL GetPrinterDriverName(const WCHAR *printer, WCHAR (&name)[kFormPathChars]);
// "Software\<company>\<driver>\<printer>"; FALSE (nothing written) when it would not fit.
BOOL BuildFormKeyPath(const WCHAR *printer, WCHAR (&path)[kFormKeyPathChars]);
// The job's first recorded page into the form file handed over by escape 0x40001. With output suppressed the
// handle is closed and nothing written.
BOOL WriteFormFileFromJob(RenderPDEV *pdev, const PageRecord *first);
// Form `position` (0-based) of the job owner's list into `store`.
BOOL LoadOverlayForm(RenderPDEV *pdev, PageStore *store, SHORT position);

// Which form the side gets: the form's list position, or -1 for none. `d` is the body side number (1 the
// first).
int OverlayFormForSide(const OEMDEV &b, int d);

}  // namespace qv::render
