// Soft overlay forms of 2012 jobs: a form file ("VFO2" header, then the PostScript an overlay-creation job
// captured) registered for the user is replayed into a later job's stream inside a save, under or over the
// pages its placement rule names. The form draws in the device pixels of the job that made it: the matrix
// `ovlsetup`, defined at every sheet start, maps them onto the sheet. Models whose forms live in the device
// print them with a command of the model's instead.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "form_store.h"
#include "layout_geometry.h"
#include "ps_job_paper.h"
#include "ps_plugin.h"

namespace qv::ps {
namespace {

constexpr DWORD kFormValueBytes = 260;
constexpr LONGLONG kFormBodyLimit = 64LL << 20;  // a form is one page; a larger file is not one

// "C:\...": the forms are the user's own local files.
bool AbsoluteLocalPath(const std::u16string &path) {
  return path.size() > 3 && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')) &&
         path[1] == u':' && path[2] == u'\\';
}

struct FormFileHandle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~FormFileHandle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

bool ReadFormBytes(HANDLE h, void *into, DWORD size) {
  DWORD got = 0;
  return size == 0 || (ReadFile(h, into, size, &got, nullptr) && got == size);
}

const OEMDEV *OverlayBlockOf(PDEVOBJ obj) { return obj ? static_cast<const OEMDEV *>(obj->pOEMDM) : nullptr; }

bool HostOverlay(const ModelInfo *m, const OEMDEV &b) { return m && m->Overlay_DlgType == 1 && b.bOverlay; }

// A host overlay in use: the form to replay is chosen, and this job does not make one.
bool HostOverlayInUse(const ModelInfo *m, const OEMDEV &b) {
  return HostOverlay(m, b) && b.nFormListPos >= 0 && !b.bCreateForm;
}

bool OverlayNupJob(const OemPsPdev &p) { return OemPsNupFactor(p.nNupCode) != 1; }

}  // namespace

std::optional<std::string> ReadSoftOverlayBody(const std::u16string &path) {
  if (!AbsoluteLocalPath(path)) return std::nullopt;
  FormFileHandle file;
  file.h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
  if (file.h == INVALID_HANDLE_VALUE) return std::nullopt;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.h, &size) || size.QuadPart < static_cast<LONGLONG>(qv::stores::kFormHeaderV1Size) ||
      size.QuadPart > kFormBodyLimit)
    return std::nullopt;
  BYTE head[sizeof(qv::stores::FormFileHeader)] = {};
  if (!ReadFormBytes(file.h, head, qv::stores::kFormHeaderV1Size)) return std::nullopt;
  WORD version = 0, header_size = 0;
  std::memcpy(&version, head + 4, sizeof version);
  std::memcpy(&header_size, head + 6, sizeof header_size);
  if (version == 2 && header_size == sizeof head &&
      (size.QuadPart < static_cast<LONGLONG>(sizeof head) ||
       !ReadFormBytes(file.h, head + qv::stores::kFormHeaderV1Size, sizeof head - qv::stores::kFormHeaderV1Size)))
    return std::nullopt;
  // The 2012 magic and only the header sizes of its two versions.
  qv::stores::FormFileHeader header{};
  const size_t have = version == 2 && header_size == sizeof head ? sizeof head : qv::stores::kFormHeaderV1Size;
  if (!qv::stores::ParseFormFileHeader(std::span<const BYTE>(head, have), &header) || header.wHeaderSize != have)
    return std::nullopt;
  std::string body(static_cast<size_t>(size.QuadPart) - have, '\0');
  if (!ReadFormBytes(file.h, body.data(), static_cast<DWORD>(body.size()))) return std::nullopt;
  return body;
}

std::string SoftOverlayText(std::string_view body) {
  // The form's own first page ends at its status line: what the driver wrote after it is not the form.
  const size_t end = body.find("(%%[Page: 1");
  std::string out =
      "%%Start:SoftOverlayForm\r\ncolspRefresh\r\n/softoverlay save def\r\nuserdict begin /insideform true def end\r\n"
      "countdictstack array dictstack dup length 3 sub 3 exch getinterval\r\n"
      "userdict begin /dictstackarray exch def end\r\n";
  out += body.substr(0, end);
  out += "\r\ncleardictstack dictstackarray {begin} forall\r\nuserdict begin /insideform false def end\r\n"
         "\r\nsoftoverlay restore\r\n%%End:SoftOverlayForm\r\n";
  return out;
}

bool SheetTakesOverlay(BYTE rule, uint32_t sheet, bool first) {
  switch (rule) {
    case 2: return true;
    case 3: return first;
    case 4: return sheet % 2 == 0;
    case 5: return sheet % 2 == 1;
    default: return false;
  }
}

LONG OverlayFormForSheet(const OEMDEV &b, uint32_t sheet, bool first) {
  if (!SheetTakesOverlay(b.nOverlay, sheet, first)) return -1;
  return b.nOverlay == 2 && b.bEnable2p && !first ? b.nFormListPos2p : b.nFormListPos;
}

bool WriteSoftOverlayForm(PDEVOBJ obj, IPrintOemDriverPS *driver, LONG position) {
  const OEMDEV *b = OverlayBlockOf(obj);
  if (!b || !HostOverlay(Tables().model, *b) || position < 0 || OverlayCreationJob(obj)) return true;
  std::u16string path;
  const std::string name = "Form" + std::to_string(position + 1);
  if (!ReadUserText(obj->hPrinter, std::u16string(name.begin(), name.end()).c_str(), kFormValueBytes, &path))
    return true;
  const std::optional<std::string> body = ReadSoftOverlayBody(path);
  return !body || WriteSpool(obj, driver, SoftOverlayText(*body));
}

std::string OverlayMatrixText(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub, bool portrait) {
  return PaperMatrixText("ovlsetup", OutputPaperGeometry(model, b, pub), b, portrait);
}

std::string OverlayImageShiftText(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub, const OemPsPdev &p) {
  const PlacementShift image = ImageShiftOf(model, b, p), bind = BindingShiftOf(model, b, pub, p);
  const LONG x = image.x + bind.x, y = image.y + bind.y;
  if (!x && !y) return {};
  const bool direct = OutputPaperDiffers(model, b) && b.bScaleAuto;
  char line[120];
  std::snprintf(line, sizeof line, direct ? "%ld %ld translate\n" : "%ld rate div %ld rate div translate\n",
                static_cast<long>(x), static_cast<long>(y));
  return std::string("/ovlimageshift {\r\n") + line + "} bind def\r\n";
}

bool WriteOverlayAt(PDEVOBJ obj, IPrintOemDriverPS *driver, DWORD index) {
  const OEMDEV *b = OverlayBlockOf(obj);
  const OemPsPdev *p = PdevOf(obj);
  const ModelTables &t = Tables();
  if (!b || !p || !t.model) return true;
  const bool in_use = HostOverlayInUse(t.model, *b), over = b->nFormLaying != 0, nup = OverlayNupJob(*p);
  const uint32_t factor = OemPsNupFactor(p->nNupCode);
  const bool sheet_start = NupSheetStart(*p);
  // The sheet a page starts: its number counted from 1.
  const uint32_t sheet = nup ? p->nPagePositions / factor + 1 : p->nPagesStarted;
  switch (index) {
    case PSINJECT_BEGINPAGESETUP: {
      bool ok = true;
      if (in_use && over && nup && p->nPagesStarted > 1 && sheet_start && p->nPagePositions >= 2) {
        const uint32_t k = (p->nPagePositions - 2) / factor;  // the sheet just finished, from 0
        ok = WriteSoftOverlayForm(obj, driver, OverlayFormForSheet(*b, k + 1, k == 0));
      }
      if (!sheet_start) return ok;
      // The sheet as this driver lays it out: the first page's paper as it stands.
      const bool portrait = p->nFirstOrientation != 2;
      ok = ok && WriteSpool(obj, driver, OverlayMatrixText(t.model, *b, obj->pPublicDM, portrait));
      if (in_use) {
        const std::string shift = OverlayImageShiftText(t.model, *b, obj->pPublicDM, *p);
        ok = ok && (shift.empty() || WriteSpool(obj, driver, shift));
      }
      return ok;
    }
    case PSINJECT_ENDPAGESETUP:
      if (!sheet_start || !in_use || over) return true;
      return WriteSoftOverlayForm(obj, driver, OverlayFormForSheet(*b, sheet, p->nPagesStarted == 1));
    case PSINJECT_SHOWPAGE:
      if (!in_use || !over || nup) return true;
      return WriteSoftOverlayForm(obj, driver, OverlayFormForSheet(*b, sheet, p->nPagesStarted == 1));
    case PSINJECT_TRAILER: {
      if (!in_use || !over || !nup || p->nPagePositions == 0) return true;
      const uint32_t k = (p->nPagePositions - 1) / factor;
      return WriteSoftOverlayForm(obj, driver, OverlayFormForSheet(*b, k + 1, k == 0));
    }
    default: return true;
  }
}

bool WritePrinterOverlayCommand(PDEVOBJ obj, IPrintOemDriverPS *driver) {
  const OEMDEV *b = OverlayBlockOf(obj);
  const OemPsPdev *p = PdevOf(obj);
  const ModelTables &t = Tables();
  if (!b || !p || !t.model || t.model->Overlay_DlgType != 0 || !NupSheetStart(*p)) return true;
  if (!b->bOverlay || !b->szOvlFname_PS[0] || b->nDuplex == 3 || b->nDuplex == 4) return true;
  const uint32_t sheet = OverlayNupJob(*p) ? p->nPagePositions / OemPsNupFactor(p->nNupCode) + 1 : p->nPagesStarted;
  if (!SheetTakesOverlay(b->nOverlay, sheet, p->nPagesStarted == 1)) return true;
  for (const qv::render::ModelCommandGroup &g : t.commands.begin_page) {
    if (g.name != "BP_Overlay") continue;
    bool ok = true;
    for (const std::string &text : GroupCommandTexts(t, g, "PrinterOverlay", *b)) ok = WriteSpool(obj, driver, text) && ok;
    return ok;
  }
  return true;
}

const char *const kCreationOverlaySetup =
    "}if\r\n/ovlsetup where {pop\r\ninitmatrix initclip\r\n/rotate180 where {begin rotate180 end}{false} ifelse {\r\n"
    "currentpagedevice /PageSize get aload pop translate 180 rotate\n} if\r\novlsetup concat\r\n} if\r\n"
    "/ovlimageshift where {begin ovlimageshift end} if\r\n";

}  // namespace qv::ps
