// A graphics driver (and its own UI driver) for tests: every DDI call and document event it receives goes,
// one line each, to ddi-driver.log in the platform root, and its output goes to the job through the engine.
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "qv/platform.h"
#include "winddi.h"
#include "winddiui.h"

namespace {

void log(const std::string &line) {
  std::ofstream(qv::platform::root() / "ddi-driver.log", std::ios::app) << line << '\n';
}

std::string narrow(LPCWSTR w) {
  std::string s;
  for (; w && *w; ++w) s += static_cast<char>(*w);
  return s;
}

// ddi-driver.cfg in the platform root steers the UI side: "fail N" fails document event N, "copies N"
// hands back a DEVMODE with N copies from the CREATEDCPRE event.
int setting(const std::string &key) {
  std::ifstream in(qv::platform::root() / "ddi-driver.cfg");
  std::string k;
  int value = 0;
  while (in >> k >> value)
    if (k == key) return value;
  return 0;
}

struct Pdev {
  HANDLE printer;
  HDEV hdev;
  HSURF surface;
  int copies = 0;
  int band = 0;
};

void write(const Pdev *pdev, const std::string &text) {
  DWORD written = 0;
  EngWritePrinter(pdev->printer, const_cast<char *>(text.data()), static_cast<DWORD>(text.size()), &written);
}

Pdev *pdev_of(SURFOBJ *so) { return so ? reinterpret_cast<Pdev *>(so->dhpdev) : nullptr; }

DHPDEV WINAPI EnablePDEV(DEVMODEW *pdm, LPWSTR, ULONG, HSURF *, ULONG cjCaps, ULONG *pdevcaps, ULONG cjDevInfo,
                         DEVINFO *pdi, HDEV hdev, LPWSTR device, HANDLE printer) {
  log("DrvEnablePDEV " + narrow(device) + " copies=" + std::to_string(pdm ? pdm->dmCopies : 0) +
      " caps=" + std::to_string(cjCaps) + " devinfo=" + std::to_string(cjDevInfo));
  auto *gdi = reinterpret_cast<GDIINFO *>(pdevcaps);
  gdi->ulVersion = GDI_DRIVER_VERSION;
  gdi->ulTechnology = DT_RASPRINTER;
  gdi->ulHorzRes = 4960;
  gdi->ulVertRes = 7016;
  gdi->cBitsPixel = 24;
  gdi->cPlanes = 1;
  gdi->ulLogPixelsX = gdi->ulLogPixelsY = 600;
  gdi->ulHorzSize = static_cast<ULONG>(-209973);  // micrometres
  gdi->ulVertSize = 0;                            // left to the engine
  gdi->szlPhysSize = SIZEL{5100, 7200};
  gdi->ptlPhysOffset = POINTL{70, 92};
  gdi->ulAspectX = gdi->ulAspectY = 600;
  gdi->ulAspectXY = 848;
  gdi->ulDACRed = gdi->ulDACGreen = gdi->ulDACBlue = 8;
  gdi->flRaster = 0x7E99;
  gdi->flTextCaps = 0x1F;
  gdi->ulNumColors = static_cast<ULONG>(-1);
  pdi->flGraphicsCaps = GCAPS_DONTJOURNAL;
  // A landscape DEVMODE turns the page.
  if (pdm && (pdm->dmFields & DM_ORIENTATION) && pdm->dmOrientation == DMORIENT_LANDSCAPE)
    std::swap(gdi->ulHorzRes, gdi->ulVertRes);
  return reinterpret_cast<DHPDEV>(new Pdev{printer, hdev, nullptr, pdm ? pdm->dmCopies : 0});
}

VOID WINAPI CompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  reinterpret_cast<Pdev *>(dhpdev)->hdev = hdev;
  log("DrvCompletePDEV");
}

HSURF WINAPI EnableSurface(DHPDEV dhpdev) {
  auto *pdev = reinterpret_cast<Pdev *>(dhpdev);
  pdev->surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), SIZEL{4960, 7016}, BMF_24BPP);
  bool associated = EngAssociateSurface(pdev->surface, pdev->hdev, HOOK_BITBLT | HOOK_TEXTOUT);
  if (setting("bands") > 0) EngMarkBandingSurface(pdev->surface);
  log(std::string("DrvEnableSurface associated=") + (associated ? "yes" : "no"));
  return pdev->surface;
}

VOID WINAPI DisableSurface(DHPDEV dhpdev) {
  auto *pdev = reinterpret_cast<Pdev *>(dhpdev);
  EngDeleteSurface(pdev->surface);
  log("DrvDisableSurface");
}

VOID WINAPI DisablePDEV(DHPDEV dhpdev) {
  delete reinterpret_cast<Pdev *>(dhpdev);
  log("DrvDisablePDEV");
}

VOID WINAPI DisableDriver() { log("DrvDisableDriver"); }

// "failreset 1" in ddi-driver.cfg refuses the new PDEV.
BOOL WINAPI ResetPDEV(DHPDEV old_pdev, DHPDEV new_pdev) {
  log("DrvResetPDEV copies " + std::to_string(reinterpret_cast<Pdev *>(old_pdev)->copies) + " to " +
      std::to_string(reinterpret_cast<Pdev *>(new_pdev)->copies));
  return setting("failreset") ? FALSE : TRUE;
}

// "bands N" in ddi-driver.cfg marks the surface for banding: N bands of 1000 rows a page.
BOOL WINAPI StartBanding(SURFOBJ *so, POINTL *origin) {
  pdev_of(so)->band = 0;
  *origin = POINTL{0, 0};
  log("DrvStartBanding");
  return TRUE;
}

BOOL WINAPI NextBand(SURFOBJ *so, POINTL *origin) {
  Pdev *pdev = pdev_of(so);
  *origin = ++pdev->band >= setting("bands") ? POINTL{-1, -1} : POINTL{0, pdev->band * 1000};
  log("DrvNextBand " + std::to_string(origin->x) + "," + std::to_string(origin->y));
  return TRUE;
}

BOOL WINAPI StartDoc(SURFOBJ *so, LPWSTR doc, DWORD job) {
  log("DrvStartDoc " + narrow(doc) + " job=" + std::to_string(job) + (pdev_of(so) ? "" : " no-surface"));
  write(pdev_of(so), "<doc>");
  return TRUE;
}

BOOL WINAPI StartPage(SURFOBJ *so) {
  log("DrvStartPage");
  write(pdev_of(so), "<page>");
  return TRUE;
}

BOOL WINAPI SendPage(SURFOBJ *so) {
  log("DrvSendPage");
  write(pdev_of(so), "</page>");
  return TRUE;
}

BOOL WINAPI EndDoc(SURFOBJ *so, FLONG fl) {
  log("DrvEndDoc " + std::to_string(fl));
  write(pdev_of(so), "</doc>");
  return TRUE;
}

ULONG WINAPI Escape(SURFOBJ *, ULONG esc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  log("DrvEscape " + std::to_string(esc) + " in=" + std::string(static_cast<char *>(pvIn), cjIn));
  if (pvOut && cjOut >= 2) std::memcpy(pvOut, "ok", 2);
  return 7;
}

template <class F>
PFN entry(F f) {
  return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(f));
}

DRVFN table[] = {
    {INDEX_DrvEnablePDEV, entry(EnablePDEV)},
    {INDEX_DrvCompletePDEV, entry(CompletePDEV)},
    {INDEX_DrvEnableSurface, entry(EnableSurface)},
    {INDEX_DrvDisableSurface, entry(DisableSurface)},
    {INDEX_DrvDisablePDEV, entry(DisablePDEV)},
    {INDEX_DrvDisableDriver, entry(DisableDriver)},
    {INDEX_DrvStartDoc, entry(StartDoc)},
    {INDEX_DrvStartPage, entry(StartPage)},
    {INDEX_DrvSendPage, entry(SendPage)},
    {INDEX_DrvEndDoc, entry(EndDoc)},
    {INDEX_DrvEscape, entry(Escape)},
    {INDEX_DrvResetPDEV, entry(ResetPDEV)},
    {INDEX_DrvStartBanding, entry(StartBanding)},
    {INDEX_DrvNextBand, entry(NextBand)},
};

}  // namespace

QV_EXPORT BOOL WINAPI DrvEnableDriver(ULONG engine, ULONG cj, DRVENABLEDATA *ded) {
  log("DrvEnableDriver " + std::to_string(engine));
  if (cj < sizeof(DRVENABLEDATA)) return FALSE;
  ded->iDriverVersion = DDI_DRIVER_VERSION_NT5;
  ded->c = sizeof(table) / sizeof(table[0]);
  ded->pdrvfn = table;
  return TRUE;
}

// "kernel 1" in ddi-driver.cfg makes the driver say it is no user-mode driver.
QV_EXPORT BOOL WINAPI DrvQueryDriverInfo(DWORD mode, PVOID buffer, DWORD cb, PDWORD needed) {
  log("DrvQueryDriverInfo " + std::to_string(mode));
  if (needed) *needed = sizeof(DWORD);
  if (mode != DRVQUERY_USERMODE || !buffer || cb < sizeof(DWORD)) return FALSE;
  *static_cast<DWORD *>(buffer) = setting("kernel") ? 0 : 1;
  return TRUE;
}

// "filter 1" in ddi-driver.cfg answers DOCUMENTEVENT_QUERYFILTER with the four events the PostScript
// plug-in asks for; "filter 2" answers success and leaves the record as it is, as a driver does that
// answers success to every event; without either the query is not understood.
INT answer_filter(ULONG cbOut, PVOID pvOut) {
  constexpr DWORD kWanted[] = {DOCUMENTEVENT_CREATEDCPRE, DOCUMENTEVENT_STARTDOCPOST, DOCUMENTEVENT_STARTPAGE,
                               DOCUMENTEVENT_RESETDCPRE};
  auto *filter = static_cast<DOCEVENT_FILTER *>(pvOut);
  if (setting("filter") == 2) return DOCUMENTEVENT_SUCCESS;
  if (!setting("filter") || !filter || cbOut < sizeof(DOCEVENT_FILTER)) return DOCUMENTEVENT_UNSUPPORTED;
  filter->cElementsNeeded = 4;
  if (filter->cElementsAllocated < 4) return DOCUMENTEVENT_SUCCESS;
  std::memcpy(filter->aDocEventCall, kWanted, sizeof(kWanted));
  filter->cElementsReturned = 4;
  return DOCUMENTEVENT_SUCCESS;
}

QV_EXPORT INT WINAPI DrvDocumentEvent(HANDLE, HDC hdc, INT esc, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) {
  std::string line = "event " + std::to_string(esc) + (hdc ? " dc" : " no-dc");
  if (esc == DOCUMENTEVENT_CREATEDCPRE && cbIn >= sizeof(DOCEVENT_CREATEDCPRE)) {
    auto *pre = static_cast<DOCEVENT_CREATEDCPRE *>(pvIn);
    line += " " + narrow(pre->pszDriver) + " " + narrow(pre->pszDevice);
  }
  if (esc == DOCUMENTEVENT_STARTDOCPRE && pvIn) line += " " + narrow((*static_cast<DOCINFOW **>(pvIn))->lpszDocName);
  if (esc == DOCUMENTEVENT_STARTDOCPOST && pvIn) line += " job=" + std::to_string(*static_cast<DWORD *>(pvIn));
  if (esc == DOCUMENTEVENT_ESCAPE && pvIn) line += " esc=" + std::to_string(static_cast<DOCEVENT_ESCAPE *>(pvIn)->iEscape);
  if ((esc == DOCUMENTEVENT_RESETDCPRE || esc == DOCUMENTEVENT_RESETDCPOST) && pvIn) {
    PDEVMODEW dm = *static_cast<PDEVMODEW *>(pvIn);
    line += " copies=" + std::to_string(dm ? dm->dmCopies : 0);
  }
  log(line);
  if (esc == DOCUMENTEVENT_QUERYFILTER) return answer_filter(cbOut, pvOut);
  static DEVMODEW chosen{};
  if (esc == DOCUMENTEVENT_CREATEDCPRE && setting("copies") && pvOut && cbOut >= sizeof(PDEVMODEW)) {
    chosen.dmSize = sizeof(chosen);
    chosen.dmFields = DM_COPIES;
    chosen.dmCopies = static_cast<short>(setting("copies"));
    *static_cast<PDEVMODEW *>(pvOut) = &chosen;
  }
  return setting("fail") == esc ? DOCUMENTEVENT_FAILURE : DOCUMENTEVENT_SUCCESS;
}
