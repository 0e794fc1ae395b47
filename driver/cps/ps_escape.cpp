// The escapes between the two 2012 plug-ins, the settings escapes forwarded to the settings library, and the
// output path every byte of the job leaves through.
#include <cstring>

#include "ps_plugin.h"
#include "setting_escape.h"

namespace qv::ps {
namespace {

constexpr ULONG kQueryEscSupport = 8;
constexpr ULONG kGetPrivateSettings = 65538, kGetOemPdev = 65539;
constexpr ULONG kSetFormFile = 0x40001, kSuppress = 0x40002, kQuerySuppressed = 0x40003;
constexpr ULONG kSuppress2 = 0x40030, kQuerySuppressed2 = 0x40031;

namespace settings = qv::settings_escape;

ULONG ForwardSettingEscape(ULONG code, bool query, ULONG cjIn, const void *in, ULONG cjOut, void *out) {
  settings::ScopedSettingsLibrary library((OwnFolder() + u"QVPDRA1U.DLL").c_str());
  if (query) return library.bind(code) != nullptr;
  return settings::Forward(library, code, cjIn, in, cjOut, out);
}

bool IsPassThroughCode(DWORD code) {
  return code == 19 || code == 37 || code == 38 || code == 4115 || code == 4117 || code == 4568;
}

using PFN_Esc = ULONG(WINAPI *)(SURFOBJ *, ULONG, ULONG, PVOID, ULONG, PVOID);

ULONG DriverEscape(PDEVOBJ obj, SURFOBJ *pso, ULONG esc, ULONG cjIn, PVOID in, ULONG cjOut, PVOID out) {
  OemPsPdev *p = PdevOf(obj);
  constexpr int kEscapeRow = 15;
  if (!p || !p->pfnDriver[kEscapeRow]) return 0;
  return reinterpret_cast<PFN_Esc>(static_cast<uintptr_t>(p->pfnDriver[kEscapeRow]))(pso, esc, cjIn, in, cjOut, out);
}

// Keeps the capture file's header paper fields at the job's paper; the file stays where it was.
void UpdateCaptureHeader(HANDLE file, const OEMDEV &b) {
  LARGE_INTEGER zero{}, here{};
  if (!SetFilePointerEx(file, zero, &here, FILE_CURRENT) || here.QuadPart == 0) return;
  const int32_t want[2] = {b.nOutPaperSize == 357 ? b.sizPaper.cx : b.sizOutPaper.cx,
                           b.nOutPaperSize == 357 ? b.sizPaper.cy : b.sizOutPaper.cy};
  BYTE head[96];
  DWORD got = 0;
  if (SetFilePointerEx(file, zero, nullptr, FILE_BEGIN) && ReadFile(file, head, sizeof head, &got, nullptr) &&
      got == sizeof head && std::memcmp(head + 80, want, sizeof want) != 0) {
    std::memcpy(head + 80, want, sizeof want);
    DWORD put = 0;
    if (SetFilePointerEx(file, zero, nullptr, FILE_BEGIN)) WriteFile(file, head, sizeof head, &put, nullptr);
  }
  SetFilePointerEx(file, here, nullptr, FILE_BEGIN);
}

}  // namespace

bool OverlayCreationJob(PDEVOBJ obj) {
  const OEMDEV *b = obj ? static_cast<const OEMDEV *>(obj->pOEMDM) : nullptr;
  return b && b->bCreateForm && Tables().model && Tables().model->Overlay_DlgType == 1;
}

bool CreationWrap(PDEVOBJ obj) {
  // From the job's first byte, not from the handing over of the form file at the first page: the driver may
  // still hold the header, prolog and setup then, and they reach the file with the pages.
  return PdevOf(obj) && OverlayCreationJob(obj);
}

HRESULT WriteJobBytes(PDEVOBJ obj, PVOID buf, DWORD cb, PDWORD written) {
  if (written) *written = 0;
  if ((!obj && !buf) || cb == 0) return S_OK;
  if (!obj || !buf) return E_FAIL;
  DWORD count = 0;
  if (!OverlayCreationJob(obj)) {
    // A port that fails or takes less than it was given fails the job.
    BOOL ok = ::WritePrinter(obj->hPrinter, buf, cb, &count);
    if (written) *written = count;
    return ok && count == cb ? S_OK : E_FAIL;
  }
  OemPsPdev *p = PdevOf(obj);
  if (!p || p->hCaptureFile == kNoCaptureFile) {
    if (written) *written = cb;  // an overlay job prints nothing until its form file is handed over
    return S_OK;
  }
  HANDLE file = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(p->hCaptureFile));
  UpdateCaptureHeader(file, *static_cast<const OEMDEV *>(obj->pOEMDM));
  BOOL ok = WriteFile(file, buf, cb, &count, nullptr);
  if (written) *written = count;
  return ok && count == cb ? S_OK : E_FAIL;
}

}  // namespace qv::ps

using namespace qv::ps;

QV_EXPORT ULONG WINAPI OEMEscape(SURFOBJ *pso, ULONG esc, ULONG cjIn, PVOID in, ULONG cjOut, PVOID out) {
  PDEVOBJ obj = pso ? reinterpret_cast<PDEVOBJ>(pso->dhpdev) : nullptr;
  OemPsPdev *p = PdevOf(obj);
  const OEMDEV *block = obj ? static_cast<const OEMDEV *>(obj->pOEMDM) : nullptr;
  const bool query = esc == kQueryEscSupport;
  DWORD asked = 0;
  if (query && in && cjIn >= 4) std::memcpy(&asked, in, sizeof asked);
  const ULONG route = query ? (asked & 0xFFFF) : esc;
  if (settings::IsSettingEscape(route) && (!query || (in && cjIn >= 4)))
    return ForwardSettingEscape(route, query, cjIn, in, cjOut, out);
  if (query) {
    if (cjIn == 4 && in && IsPassThroughCode(asked) && block && block->bPassthruOff) return 0;
    return DriverEscape(obj, pso, esc, cjIn, in, cjOut, out);
  }
  switch (esc) {
    case kGetPrivateSettings:
      if (!out || cjOut < kOEMDevSize || !block) return 0;
      std::memcpy(out, block, kOEMDevSize);
      return 1;
    case kGetOemPdev:
      if (!out || cjOut < sizeof(OemPsPdev) || !p) return 0;
      std::memcpy(out, p, sizeof(OemPsPdev));
      return 1;
    case kSetFormFile: {
      if (!in || cjIn < 8 || !p) return 0;
      // Only an overlay-creation job without a form file yet takes one, and only a disk file behind its header.
      uint64_t value;
      std::memcpy(&value, in, sizeof value);
      HANDLE h = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
      if (!OverlayCreationJob(obj) || p->hCaptureFile != kNoCaptureFile) return 0;
      LARGE_INTEGER zero{}, here{}, size{};
      if (!GetFileSizeEx(h, &size) || size.QuadPart < 96 || !SetFilePointerEx(h, zero, &here, FILE_CURRENT) ||
          here.QuadPart < 96)
        return 0;
      p->hCaptureFile = value;
      return 1;
    }
    case kSuppress:
    case kSuppress2:
      if (!p) return 0;
      p->bSuppressOutput = 1;
      return 1;
    case kQuerySuppressed:
    case kQuerySuppressed2:
      return p && p->bSuppressOutput ? 1 : 0;
    default:
      return DriverEscape(obj, pso, esc, cjIn, in, cjOut, out);
  }
}
