// The plug-in interfaces of the platform's PostScript driver: what the driver hands a rendering plug-in
// (IPrintOemPS2) and a UI plug-in (IPrintOemUI2), the driver's own service interfaces, and the records they
// pass (DEVOBJ, OEMDMPARAM, the private DEVMODE block header). Layouts are the x64 ones; methods in slot order.
#pragma once

#include <cstddef>

#include "win/ddi.h"
#include "win/devmode.h"
#include "win/objbase.h"
#include "win/printoem.h"
#include "win/types.h"

// Untyped because the record's layout is known only to the plug-in, which casts it back to its own
// type.
typedef PVOID PDEVOEM;
// The structure is only named, not defined, so code using this header can pass the pointer on but
// cannot read through it.
typedef struct _DRVPROCS *PDRVPROCS;

// What the driver gives a plug-in for one device context: dhpdev of the hooks is this record.
typedef struct _DEVOBJ {
  DWORD dwSize;
  PDEVOEM pdevOEM;      // the plug-in's own per-device record, from its EnablePDEV
  HANDLE hEngine;
  HANDLE hPrinter;
  HANDLE hOEM;
  PDEVMODEW pPublicDM;
  PVOID pOEMDM;         // the plug-in's private DEVMODE block
  PDRVPROCS pDrvProcs;
} DEVOBJ, *PDEVOBJ;
// dwSize takes 4 bytes and 4 more are padding, so the seven pointer-sized fields start at 8 and
// end at 64. The driver and separately built plug-ins share this record, so a moved field would be
// misread without any compile error but this one.
static_assert(sizeof(DEVOBJ) == 64 && offsetof(DEVOBJ, pdevOEM) == 8 && offsetof(DEVOBJ, hPrinter) == 24 &&
              offsetof(DEVOBJ, pPublicDM) == 40 && offsetof(DEVOBJ, pOEMDM) == 48 &&
              offsetof(DEVOBJ, pDrvProcs) == 56);

// The header every plug-in's private DEVMODE block starts with.
typedef struct _OEM_DMEXTRAHEADER {
  DWORD dwSize;  // the whole block's size, header included
  // Identifies the plug-in that owns the block. Check it together with dwSize and dwVersion before
  // reading private fields, because a DEVMODE may have been stored by another plug-in or version.
  DWORD dwSignature;
  DWORD dwVersion;
} OEM_DMEXTRAHEADER, *POEM_DMEXTRAHEADER;
// Three DWORDs leave no padding, so a DWORD placed right after the header starts at offset 12,
// while a pointer there would be aligned to 16.
static_assert(sizeof(OEM_DMEXTRAHEADER) == 12);

// The argument of DevMode for both plug-in kinds. The In pointers are the settings to read and the
// Out pointers the buffers to fill, each as a pair of public DEVMODE and private block.
typedef struct _OEMDMPARAM {
  DWORD cbSize;
  PVOID pdriverobj;
  HANDLE hPrinter;
  HANDLE hModule;
  PDEVMODEW pPublicDMIn;
  PDEVMODEW pPublicDMOut;
  PVOID pOEMDMIn;
  PVOID pOEMDMOut;
  // The size of the private output block in bytes. In OEMDM_SIZE mode the plug-in reports the size
  // it needs here, and the other modes then work with a buffer of that size.
  DWORD cbBufSize;
} OEMDMPARAM, *POEMDMPARAM;
static_assert(sizeof(OEMDMPARAM) == 72 && offsetof(OEMDMPARAM, pdriverobj) == 8 &&
              offsetof(OEMDMPARAM, hModule) == 24 && offsetof(OEMDMPARAM, pPublicDMIn) == 32 &&
              offsetof(OEMDMPARAM, pPublicDMOut) == 40 && offsetof(OEMDMPARAM, pOEMDMIn) == 48 &&
              offsetof(OEMDMPARAM, pOEMDMOut) == 56 && offsetof(OEMDMPARAM, cbBufSize) == 64);

// GetInfo modes.
#define OEMGI_GETSIGNATURE 1
// These modes select what GetInfo writes to its buffer. The interface version describes the
// plug-in contract, whereas OEMGI_GETVERSION asks for the plug-in's own version.
#define OEMGI_GETINTERFACEVERSION 2
#define OEMGI_GETVERSION 3
#define OEMGI_GETPUBLISHERINFO 4

// DevMode modes.
#define OEMDM_SIZE 1
#define OEMDM_DEFAULT 2
// Convert brings an incoming private block, possibly from another version, to the current layout.
// Merge instead validates input settings and combines them with valid ones already in the output
// block.
#define OEMDM_CONVERT 3
#define OEMDM_MERGE 4

// Injection points handed to Command: the DSC places of the job.
#define PSINJECT_BEGINSTREAM 1
#define PSINJECT_PSADOBE 2
#define PSINJECT_PAGESATEND 3
#define PSINJECT_PAGES 4
#define PSINJECT_DOCNEEDEDRES 5
#define PSINJECT_DOCSUPPLIEDRES 6
#define PSINJECT_PAGEORDER 7
#define PSINJECT_ORIENTATION 8
#define PSINJECT_BOUNDINGBOX 9
#define PSINJECT_DOCUMENTPROCESSCOLORS 10
#define PSINJECT_COMMENTS 11
#define PSINJECT_BEGINDEFAULTS 12
#define PSINJECT_ENDDEFAULTS 13
#define PSINJECT_BEGINPROLOG 14
#define PSINJECT_ENDPROLOG 15
#define PSINJECT_BEGINSETUP 16
#define PSINJECT_ENDSETUP 17
#define PSINJECT_TRAILER 18
#define PSINJECT_EOF 19
#define PSINJECT_ENDSTREAM 20
// Page-level points start at 100, apart from the document-level ones that end at 20. A handler for
// these runs once per page, not once per job.
#define PSINJECT_PAGENUMBER 100
#define PSINJECT_BEGINPAGESETUP 101
#define PSINJECT_ENDPAGESETUP 102
#define PSINJECT_PAGETRAILER 103
// The numbering skips 104. Keep the gap, because plug-ins compare the numeric value handed to
// Command.
#define PSINJECT_SHOWPAGE 105

// The PostScript driver's service interface for rendering plug-ins.
struct IPrintOemDriverPS : IUnknown {
  // Takes the same slot as its namesake in IPrintOemDriverUI, but the next slot differs:
  // DrvWriteSpoolBuf here, DrvUpgradeRegistrySetting there. A pointer to one interface must
  // therefore not be used as the other. When cbSize is too small, pcbNeeded gives the size for a
  // second call.
  virtual HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID pdriverobj, PCSTR Feature, PVOID pOutput, DWORD cbSize,
                                                        PDWORD pcbNeeded, PDWORD pdwOptionsReturned) = 0;
  // Puts bytes into the job's output stream. The count written comes back through pdwResult, so a
  // caller should compare it with cbSize as well as check the HRESULT.
  virtual HRESULT STDMETHODCALLTYPE DrvWriteSpoolBuf(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize,
                                                     DWORD *pdwResult) = 0;
};

// The rendering plug-in as the PostScript driver calls it (slots 3 to 13 after IUnknown's three).
struct IPrintOemPS : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) = 0;
  virtual HRESULT STDMETHODCALLTYPE DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) = 0;
  // The plug-in fills pded with its table of hook functions. The driver reads that table after the
  // call returns, so it must outlive the call; a static array is the usual choice.
  virtual HRESULT STDMETHODCALLTYPE EnableDriver(DWORD DriverVersion, DWORD cbSize, PDRVENABLEDATA pded) = 0;
  virtual HRESULT STDMETHODCALLTYPE DisableDriver() = 0;
  // The plug-in allocates its per-device record and returns it through pDevOem; later calls find
  // it in the DEVOBJ's pdevOEM field. cjGdiInfo and cjDevInfo are byte sizes that bound writes to
  // the two structures.
  virtual HRESULT STDMETHODCALLTYPE EnablePDEV(PDEVOBJ pdevobj, PWSTR pPrinterName, ULONG cPatterns,
                                               HSURF *phsurfPatterns, ULONG cjGdiInfo, GDIINFO *pGdiInfo,
                                               ULONG cjDevInfo, DEVINFO *pDevInfo, DRVENABLEDATA *pded,
                                               PDEVOEM *pDevOem) = 0;
  // The counterpart of EnablePDEV and the place to release the record in pdevOEM.
  virtual HRESULT STDMETHODCALLTYPE DisablePDEV(PDEVOBJ pdevobj) = 0;
  // Both devices exist during the call, so state can be carried over from the old record to the
  // new one. Memory moved rather than copied must be cleared in the old record, or releasing both
  // frees it twice.
  virtual HRESULT STDMETHODCALLTYPE ResetPDEV(PDEVOBJ pdevobjOld, PDEVOBJ pdevobjNew) = 0;
  // Hands over the driver's services as a plain IUnknown. The plug-in queries it for
  // IID_IPrintOemDriverPS and holds that reference until it is done, since Command needs it to
  // call DrvWriteSpoolBuf.
  virtual HRESULT STDMETHODCALLTYPE PublishDriverInterface(IUnknown *pIUnknown) = 0;
  // dwIndex is one of the PSINJECT values. The plug-in answers by writing its PostScript through
  // DrvWriteSpoolBuf; for indexes it does not handle it returns without writing.
  virtual HRESULT STDMETHODCALLTYPE Command(PDEVOBJ pdevobj, DWORD dwIndex, PVOID pData, DWORD cbSize,
                                            PDWORD pdwResult) = 0;
};

// Appends slots 12 and 13 to the nine methods in slots 3 to 11. Query for IID_IPrintOemPS2 before
// calling them, because an object offering only IPrintOemPS has no such slots.
struct IPrintOemPS2 : IPrintOemPS {
  virtual HRESULT STDMETHODCALLTYPE WritePrinter(PDEVOBJ pdevobj, PVOID pBuf, DWORD cbBuffer, PDWORD pcbWritten) = 0;
  // Two results are kept apart: the HRESULT tells whether the call worked, pbAdjustmentDone
  // whether the plug-in changed anything in the buffer.
  virtual HRESULT STDMETHODCALLTYPE GetPDEVAdjustment(PDEVOBJ pdevobj, DWORD dwAdjustType, PVOID pBuf, DWORD cbBuffer,
                                                      PBOOL pbAdjustmentDone) = 0;
};

// The UI plug-in as the PostScript driver's UI module calls it.
struct IPrintOemUI : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) = 0;
  virtual HRESULT STDMETHODCALLTYPE DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) = 0;
  // Slot 5 here but slot 10 in IPrintOemPS, so the two plug-in interfaces are not interchangeable
  // despite sharing method names and signatures. A UI plug-in queries the pointer for
  // IID_IPrintOemDriverUI.
  virtual HRESULT STDMETHODCALLTYPE PublishDriverInterface(IUnknown *pIUnknown) = 0;
  // Called twice for one sheet: first with pOEMOptItems null, when the plug-in reports its item
  // count in cOEMOptItems, then with an array of that size to fill. Both calls must arrive at the
  // same count. dwMode is OEMCUIP_DOCPROP or OEMCUIP_PRNPROP.
  virtual HRESULT STDMETHODCALLTYPE CommonUIProp(DWORD dwMode, POEMCUIPPARAM pOemCUIPParam) = 0;
  virtual HRESULT STDMETHODCALLTYPE DocumentPropertySheets(PVOID pPSUIInfo, LPARAM lParam) = 0;
  virtual HRESULT STDMETHODCALLTYPE DevicePropertySheets(PVOID pPSUIInfo, LPARAM lParam) = 0;
  virtual HRESULT STDMETHODCALLTYPE DevQueryPrintEx(POEMUIOBJ poemuiobj, PVOID pDQPInfo, PDEVMODEW pPublicDM,
                                                    PVOID pOEMDM) = 0;
  // dwOld carries the result from the driver or an earlier plug-in and dwResult takes the new one.
  // A null pOutput asks only for the count or size, so do not write through it unchecked.
  virtual HRESULT STDMETHODCALLTYPE DeviceCapabilities(POEMUIOBJ poemuiobj, HANDLE hPrinter, PWSTR pDeviceName,
                                                       WORD wCapability, PVOID pOutput, PDEVMODEW pPublicDM,
                                                       PVOID pOEMDM, DWORD dwOld, DWORD *dwResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE UpgradePrinter(DWORD dwLevel, PBYTE pDriverUpgradeInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE PrinterEvent(PWSTR pPrinterName, INT iDriverEvent, DWORD dwFlags,
                                                 LPARAM lParam) = 0;
  virtual HRESULT STDMETHODCALLTYPE DriverEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo,
                                                LPARAM lParam) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryColorProfile(HANDLE hPrinter, POEMUIOBJ poemuiobj, PDEVMODEW pPublicDM,
                                                      PVOID pOEMDM, ULONG ulQueryMode, VOID *pvProfileData,
                                                      ULONG *pcbProfileData, FLONG *pflProfileData) = 0;
  virtual HRESULT STDMETHODCALLTYPE FontInstallerDlgProc(HWND hWnd, UINT usMsg, WPARAM wParam, LPARAM lParam) = 0;
  virtual HRESULT STDMETHODCALLTYPE UpdateExternalFonts(HANDLE hPrinter, HANDLE hHeap, PWSTR pwstrCartridges) = 0;
};

// Extends the UI interface at its end with slots 17 to 19, leaving the earlier ones in place for
// callers that know only IPrintOemUI.
struct IPrintOemUI2 : IPrintOemUI {
  virtual HRESULT STDMETHODCALLTYPE QueryJobAttributes(HANDLE hPrinter, PDEVMODEW pDevmode, DWORD dwLevel,
                                                       LPBYTE lpAttributeInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE HideStandardUI(DWORD dwMode) = 0;
  // The event's own outcome goes to piResult; the HRESULT only reports whether the method handled
  // the call.
  virtual HRESULT STDMETHODCALLTYPE DocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pbIn,
                                                  ULONG cbOut, PVOID pbOut, PINT piResult) = 0;
};

QVAPI const IID IID_IPrintOemPS;
QVAPI const IID IID_IPrintOemPS2;
QVAPI const IID IID_IPrintOemDriverPS;
QVAPI const IID IID_IPrintOemUI;
QVAPI const IID IID_IPrintOemUI2;
QVAPI const IID IID_IPrintOemDriverUI;
