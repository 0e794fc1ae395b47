// The document calls on a printer DC: StartDocW, StartPage, EndPage, EndDoc, AbortDoc and the escapes, each
// mapped to the graphics driver's entry, the spooler call and the UI driver's event in Windows' order.
#include <string>

#include "printer_dc.h"
#include "printer_device.h"

namespace qv::ddi {
namespace {

// A driver whose DrvNextBand never reports the end of the page cannot hold the engine forever.
constexpr ULONG kMaxBands = 65536;

// DrvStartBanding gives the first band's origin, DrvNextBand each next one and x = -1 after the last.
bool play_bands(PrinterDevice &d, SURFOBJ *so) {
  auto start = d.entry<PFN_DrvStartBanding>(INDEX_DrvStartBanding);
  auto next = d.entry<PFN_DrvNextBand>(INDEX_DrvNextBand);
  POINTL origin{};
  if (!start(so, &origin)) return false;
  for (ULONG band = 0; band < kMaxBands; ++band) {
    for (auto &draw : d.journal) draw(origin);
    if (!next(so, &origin)) return false;
    if (origin.x == -1) return true;
  }
  return false;
}

}  // namespace

bool send_page(PrinterDevice &d) {
  LockedSurface so(d);
  bool ok = !d.banding || play_bands(d, so.get());
  d.journal.clear();
  auto send = d.entry<PFN_DrvSendPage>(INDEX_DrvSendPage);
  return (!send || send(so.get())) && ok;
}

}  // namespace qv::ddi

using qv::ddi::device_of;

QVAPI int WINAPI StartDocW(HDC hdc, const DOCINFOW *lpdi) {
  auto d = device_of(hdc);
  if (!d || d->in_doc) {
    SetLastError(d ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  const DOCINFOW *info = lpdi;
  if (d->event(DOCUMENTEVENT_STARTDOCPRE, sizeof(info), &info) == DOCUMENTEVENT_FAILURE) return SP_ERROR;
  std::u16string doc = lpdi && lpdi->lpszDocName ? lpdi->lpszDocName : u"";
  std::u16string output = lpdi && lpdi->lpszOutput ? lpdi->lpszOutput : u"";
  std::u16string type = lpdi && lpdi->lpszDatatype ? lpdi->lpszDatatype : u"";
  DOC_INFO_1W job{doc.data(), output.empty() ? nullptr : output.data(), type.empty() ? nullptr : type.data()};
  d->job = StartDocPrinterW(d->printer, 1, reinterpret_cast<LPBYTE>(&job));
  if (d->job == 0) return SP_ERROR;
  qv::ddi::LockedSurface so(*d);
  auto start = d->entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc);
  if (start && !start(so.get(), doc.data(), d->job)) {
    AbortPrinter(d->printer);
    return SP_ERROR;
  }
  d->in_doc = true;
  DWORD job_id = d->job;
  d->event(DOCUMENTEVENT_STARTDOCPOST, sizeof(job_id), &job_id);
  return static_cast<int>(d->job);
}

QVAPI int WINAPI StartPage(HDC hdc) {
  auto d = device_of(hdc);
  if (!d || !d->in_doc || d->in_page) return SP_ERROR;
  if (d->event(DOCUMENTEVENT_STARTPAGE) == DOCUMENTEVENT_FAILURE) return SP_ERROR;
  if (!StartPagePrinter(d->printer)) return SP_ERROR;
  qv::ddi::LockedSurface so(*d);
  auto start = d->entry<PFN_DrvStartPage>(INDEX_DrvStartPage);
  if (start && !start(so.get())) return SP_ERROR;
  d->journal.clear();
  d->in_page = true;
  return 1;
}

QVAPI int WINAPI EndPage(HDC hdc) {
  auto d = device_of(hdc);
  if (!d || !d->in_page) return SP_ERROR;
  // The page is still open during the event: the UI driver may draw on it (a watermark).
  int answer = d->event(DOCUMENTEVENT_ENDPAGE);
  d->in_page = false;
  if (answer == DOCUMENTEVENT_FAILURE) return SP_ERROR;
  bool sent = qv::ddi::send_page(*d);
  bool ended = EndPagePrinter(d->printer);
  return sent && ended ? 1 : SP_ERROR;
}

QVAPI int WINAPI EndDoc(HDC hdc) {
  auto d = device_of(hdc);
  if (!d || !d->in_doc) return SP_ERROR;
  if (d->in_page) EndPage(hdc);
  d->event(DOCUMENTEVENT_ENDDOCPRE);
  bool ok = true;
  {
    qv::ddi::LockedSurface so(*d);
    if (auto end = d->entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc)) ok = end(so.get(), 0);
  }
  // A driver that could not finish the document must not have it delivered short.
  if (ok) {
    ok = EndDocPrinter(d->printer);
  } else {
    AbortPrinter(d->printer);
  }
  d->in_doc = false;
  d->event(DOCUMENTEVENT_ENDDOCPOST);
  return ok ? 1 : SP_ERROR;
}

QVAPI int WINAPI AbortDoc(HDC hdc) {
  auto d = device_of(hdc);
  if (!d || !d->in_doc) return SP_ERROR;
  qv::ddi::abort_document(*d);
  return 1;
}

// The UI driver sees the escape first (its answer does not stop it), then the graphics driver handles it.
QVAPI int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData) {
  auto d = device_of(hdc);
  if (!d || cjInput < 0 || cjOutput < 0) return -1;
  DOCEVENT_ESCAPE escape_event{iEscape, cjInput, const_cast<char *>(lpInData)};
  d->event(DOCUMENTEVENT_ESCAPE, sizeof(escape_event), &escape_event, static_cast<ULONG>(cjOutput), lpOutData);
  auto escape = d->entry<PFN_DrvEscape>(INDEX_DrvEscape);
  if (!escape) return 0;
  qv::ddi::LockedSurface so(*d);
  return static_cast<int>(escape(so.get(), static_cast<ULONG>(iEscape), static_cast<ULONG>(cjInput),
                                 const_cast<char *>(lpInData), static_cast<ULONG>(cjOutput), lpOutData));
}

QVAPI int WINAPI Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID pvOut) {
  return ExtEscape(hdc, iEscape, cjIn, pvIn, 0, static_cast<LPSTR>(pvOut));
}
