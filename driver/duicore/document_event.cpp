// DrvDocumentEvent: what the UI driver hands the render core around its own calls — the job id and date, the
// authentication values, the page watermark, the overlay form file of a form-creation job and the blank-page
// question. Every event reports success; a job is stopped through output suppression and cancellation only.
#include <winddiui.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "form_store.h"
#include "print_auth.h"
#include "print_job.h"
#include "settings_helpers.h"
#include "ui_module.h"
#include "user_key.h"

using qv::render::RenderPDEV;

namespace {

bool LegacySystem() {
  // NT systems with a major version below 6 count, so 5.1 does and 6.0 does not. If the version
  // cannot be read the answer is false, and the legacy steps are skipped.
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  return GetVersionExW(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion < 6;
}

std::u16string PrinterName(HANDLE printer) {
  WCHAR name[qv::stores::kPrinterNameCapacity] = {};
  return GetPrinterName(printer, name, qv::stores::kPrinterNameCapacity) ? std::u16string(name) : std::u16string();
}

// Turns \\SERVER into SERVER, so that names written with and without the prefix compare equal.
// Null gives an empty string.
std::u16string WithoutLeadingBackslashes(const WCHAR *name) {
  if (!name) return {};
  while (*name == u'\\') ++name;
  return name;
}

// The job was sent from another computer than the printer's server (this computer for a local printer).
bool IsJobFromOtherMachine(HANDLE printer, DWORD jobId) {
  if (jobId == 0) return false;
  DWORD needed = 0;
  // The first call only asks for the size. The job may end or grow before the second call, which
  // then fails, and the job counts as local.
  GetJobW(printer, jobId, 1, nullptr, 0, &needed);
  if (!needed) return false;
  std::vector<BYTE> job(needed);
  if (!GetJobW(printer, jobId, 1, job.data(), needed, &needed)) return false;
  std::u16string machine = WithoutLeadingBackslashes(reinterpret_cast<JOB_INFO_1W *>(job.data())->pMachineName);
  if (machine.empty()) return false;
  std::u16string server;
  needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed) {
    std::vector<BYTE> info(needed);
    if (GetPrinterW(printer, 2, info.data(), needed, &needed))
      server = WithoutLeadingBackslashes(reinterpret_cast<PRINTER_INFO_2W *>(info.data())->pServerName);
  }
  // A local printer has no server name, so this computer's own name takes its place.
  if (server.empty()) {
    WCHAR computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(computer, &size)) return false;
    server = computer;
  }
  // The comparison ignores case: a job from \\PC1 on a printer served by pc1 is not from another
  // machine.
  return lstrcmpiW(machine.c_str(), server.c_str()) != 0;
}

// Before NT 6: a connection to a shared printer, or a job another computer sent.
bool LegacyRemoteJob(HANDLE printer, HDC hdc) {
  if (!LegacySystem()) return false;
  // The connection test comes first because it needs no copy of the job block.
  if (IsPrinterConnection(printer)) return true;
  JobBlock job = FetchJobBlock(hdc);
  return job && IsJobFromOtherMachine(printer, job->dwJobId);
}

void LegacyRemoteJobCheck(HANDLE printer, HDC hdc) {
  if (LegacyRemoteJob(printer, hdc)) ExtEscape(hdc, kEscDisableDeviceAuth, 0, nullptr, 0, nullptr);
}

void LegacyRemoteSettingsFix(HANDLE printer, HDC hdc) {
  const ModelInfo *model = UiModel().info;
  // The cheap model tests run before LegacyRemoteJob, which may query the spooler and fetch the
  // job block.
  if (!model || model->CopyProtect != 2 || !model->EMFSpool || !LegacyRemoteJob(printer, hdc)) return;
  JobBlock job = FetchJobBlock(hdc);
  if (!job) return;
  // This is a copy, and changing it alone has no effect on the job. The escape below hands the
  // whole block back to the render core.
  OEMDEV block = job->fullDevMode.devmode.block;
  if (JobEmfSpool(*job) && block.bCopyProtect && block.nCSE_CopyProtectOp == 2) {
    block.bCopyProtect = 0;
    ExtEscape(hdc, kEscSetLegacySettings, sizeof block, reinterpret_cast<LPCSTR>(&block), 0, nullptr);
  }
}

// The per-user key of the printer the forms are listed under.
qv::stores::ScopedKey OpenFormKey(HANDLE printer) {
  WCHAR driver[qv::stores::kPrinterNameCapacity] = {};
  if (!GetDriverName(printer, driver)) return nullptr;
  std::u16string name = PrinterName(printer);
  WCHAR resolved[qv::stores::kPrinterNameCapacity] = {};
  const WCHAR *printerPart = name.c_str();
  // The resolved name is used only on success; otherwise the printer's own name stays in place.
  // Both buffers must outlive printerPart, which points into one of them.
  if (qv::stores::ResolveCsrPrinterName(name.c_str(), nullptr, resolved, qv::stores::kPrinterNameCapacity) ==
      ERROR_SUCCESS)
    printerPart = resolved;
  HKEY key = nullptr;
  if (qv::stores::OpenUserRegistryKey(qv::stores::UserKeyPath(driver, printerPart).c_str(), &key) != ERROR_SUCCESS)
    return nullptr;
  return qv::stores::ScopedKey(key);
}

// A DWORD value of exactly four bytes.
bool ReadDword(HKEY key, const WCHAR *name, DWORD *value) {
  DWORD type = 0, size = sizeof *value;
  return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(value), &size) == ERROR_SUCCESS &&
         type == REG_DWORD && size == sizeof *value;
}

// "Form%d": a string that ends within its 260 characters; empty otherwise.
std::u16string ReadFormPath(HKEY key, DWORD number) {
  WCHAR name[32];
  swprintf_s(name, 32, u"Form%u", number);
  WCHAR path[MAX_PATH + 1] = {};
  // The size offered is 520 bytes, one character less than the buffer holds. A longer value makes
  // the query fail, and the result is empty.
  DWORD type = 0, size = MAX_PATH * sizeof(WCHAR);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(path), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return {};
  size_t n = size / sizeof(WCHAR);
  size_t end = 0;
  while (end < n && path[end]) ++end;
  // A value that is shorter but lacks its terminator is accepted: 10 characters without a zero
  // give end = 10 and a path of 10 characters.
  if (end == n && end == MAX_PATH) return {};  // no terminator within 260 characters
  return std::u16string(path, end);
}

void OfferFormFile(HANDLE printer, HDC hdc) {
  qv::stores::ScopedKey key = OpenFormKey(printer);
  DWORD number = 0;
  if (!key || !ReadDword(key.get(), u"FormLastAccessed", &number)) return;
  std::u16string path = ReadFormPath(key.get(), number);
  if (path.empty()) return;
  // OPEN_ALWAYS creates the file if it is gone, and the sharing mode lets others read but not
  // write while the form is being filled.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  // The form body starts behind the header, so the write position is moved past it before the
  // handle is passed on.
  SetFilePointer(file, sizeof(qv::stores::FormFileHeader), nullptr, FILE_BEGIN);
  // The handle is widened to 64 bits, so the escape carries 8 bytes whatever the pointer size of
  // this process.
  UINT64 handle = reinterpret_cast<UINT_PTR>(file);
  // The render core writes the form body through the handle and closes it.
  ExtEscape(hdc, kEscSetFormFile, sizeof handle, reinterpret_cast<LPCSTR>(&handle), 0, nullptr);
}

void OnStartPage(HANDLE printer, HDC hdc) {
  LegacyRemoteJobCheck(printer, hdc);
  JobBlock job = FetchJobBlock(hdc);
  if (!job || !IsFormCreationJob(*job)) return;
  LONG suppressed = QueryEscapeLong(hdc, kEscQueryFormSuppressed);
  UINT64 held = reinterpret_cast<UINT_PTR>(job->hOverlayForm);
  // Both 0 and all 64 bits set mean that the job holds no form file yet. A job that already has
  // one is not offered a second, and a suppressed form gets none.
  if ((held == 0 || held == ~UINT64{0}) && suppressed == 0) OfferFormFile(printer, hdc);
}

void OnEndPage(HDC hdc) {
  JobBlock job = FetchJobBlock(hdc);
  if (!job) return;
  const OEMDEV &b = job->fullDevMode.devmode.block;
  if (!b.bWmk) return;
  const ModelInfo *model = UiModel().info;
  bool driverBooklet = (b.nDuplex == 3 || b.nDuplex == 4) && model && model->BookletPrint;
  // N-up values 7, 8 and 9 are treated here as no N-up, so such a job falls back to the side
  // counter unless it is a driver booklet.
  int nupKind = b.bNup && b.nNup != 7 && b.nNup != 8 && b.nNup != 9 ? b.nNup : 0;
  bool laidOut = nupKind != 0 || driverBooklet;
  // When several pages share a sheet, the first page is the one that makes the cell count 1.
  // Otherwise it is the page on which the side counter is still 0. This matters only if the
  // watermark is limited to the first page.
  bool firstPage = laidOut ? job->wSheetCells == 1 : job->nSideCounter == 0;
  if (b.WmkInfo.bFstPg && !firstPage) return;
  LONG on = 1, off = 0;
  // The render core is told that the following drawing comes from the UI driver. An answer of 0
  // ends the step with nothing drawn; otherwise the mode has to be switched off again after the
  // drawing.
  if (ExtEscape(hdc, kEscUiDrawing, sizeof on, reinterpret_cast<LPCSTR>(&on), 0, nullptr) == 0) return;
  const LONG first = job->referenceGeometry.printableWidthPx, second = job->referenceGeometry.printableHeightPx;
  // These layouts turn the page, so the sides are swapped: a printable area of 4800 by 6800 is
  // passed as 6800 by 4800.
  bool turned = (b.bNup && (b.nNup == 1 || b.nNup == 3)) || driverBooklet;
  int width = turned ? second : first, height = turned ? first : second;
  BOOL drawn = DrawPageWatermark(hdc, UiModule(), &b, width, height);
  ExtEscape(hdc, kEscUiDrawing, sizeof off, reinterpret_cast<LPCSTR>(&off), 0, nullptr);
  if (!drawn) ExtEscape(hdc, kEscUiDrawing, sizeof off, reinterpret_cast<LPCSTR>(&off), 0, nullptr);
}

// A page is nearly blank when its drawn fraction is a number within [0, 1] and (1 - fraction) * 100 reaches the
// job's ratio; any other stored value counts as drawn.
bool NearlyBlank(float fraction, BYTE ratio) {
  // The test is written as a negated range because a NaN fails both comparisons and is thereby
  // rejected.
  if (!(fraction >= 0.0f && fraction <= 1.0f)) return false;
  // With a ratio of 75, a fraction of 0.25 gives exactly 75 and counts as nearly blank, while 0.5
  // gives 50 and does not.
  return (1.0f - fraction) * 100.0f >= static_cast<float>(ratio);
}

void CheckBlankPagesAtEndDoc(HANDLE printer, HDC hdc) {
  JobBlock job = FetchJobBlock(hdc);
  if (!job || !LoadSettingsLibrary()) return;
  const OEMDEV &b = job->fullDevMode.devmode.block;
  // The question is skipped for EMF-spooled jobs, for form creation, for overlay mode 1 and when
  // the check is switched off.
  if (JobEmfSpool(*job) != 0 || b.bCreateForm || b.nOverlay_Switch_op == 1 || !b.bChkBlankRatio) return;
  std::u16string list;
  // Only the low 16 bits count, read as signed. From 0x8000 on the number is negative and the loop
  // does not run.
  const int pages = static_cast<SHORT>(job->nPageRecords & 0xFFFF);
  for (int i = 0; i < pages; ++i) {
    SHORT index = static_cast<SHORT>(i);
    BYTE record[kPageRecordSize] = {};
    // One unreadable record ends the whole check without a question, so the user is never shown an
    // incomplete list.
    if (ExtEscape(hdc, kEscGetPageRecord, sizeof index, reinterpret_cast<LPCSTR>(&index), sizeof record,
                  reinterpret_cast<LPSTR>(record)) <= 0)
      return;
    float fraction = 0;
    LONG pageNumber = 0;
    // The fields are copied out of the byte buffer because it has no alignment guarantee for a
    // float or a LONG.
    std::memcpy(&fraction, record + 540, sizeof fraction);
    std::memcpy(&pageNumber, record + 4, sizeof pageNumber);
    if (!NearlyBlank(fraction, b.nChkBlankRatio)) continue;
    // Pages 2 and 5 give "2,5"; the comma goes in only when the list already holds a number.
    if (!list.empty()) list += u',';
    for (char c : std::to_string(pageNumber)) list += static_cast<char16_t>(c);
  }
  if (list.empty()) return;
  struct BlankQuestion {
    OEMDEV *block;
    HANDLE *printer;
    const WCHAR *pages;
  };
  using AskFn = INT_PTR(WINAPI *)(BlankQuestion *);
  auto ask = FindSettingsExport<AskFn>("Popup_ChkBlankRatioDlg");
  if (!ask) return;
  HANDLE held = printer;
  // The question holds pointers to the job block, the local handle and the list, so all three must
  // live until the dialog returns.
  BlankQuestion question{&job->fullDevMode.devmode.block, &held, list.c_str()};
  // Only an explicit No stops the job, both in the render core and in the spooler. Any other
  // answer, including a failed dialog, lets it print.
  if (ask(&question) == IDNO) {
    ExtEscape(hdc, kEscCancelReplay, 0, nullptr, 0, nullptr);
    CancelSpoolerJob(printer, job->dwJobId);
  }
}

void OnStartDocPost(HANDLE printer, HDC hdc, ULONG cbIn, PVOID pvIn) {
  // OnStartDoc can suppress output after authentication, but it has no spooler job id. Here the
  // event data supplies the id, so a suppressed job is cancelled at this point.
  if (QueryEscapeLong(hdc, kEscQuerySuppressed) != 0 && pvIn && cbIn >= sizeof(DWORD))
    CancelSpoolerJob(printer, *static_cast<DWORD *>(pvIn));
  JobBlock job = FetchJobBlock(hdc);
  if (!job || !IsFormCreationJob(*job)) return;
  // Removes the number left by an earlier job. Without this, OnStartPage could open the previous
  // form if no new one is chosen.
  if (qv::stores::ScopedKey key = OpenFormKey(printer)) RegDeleteValueW(key.get(), u"FormLastAccessed");
  using FormFileFn = BOOL(WINAPI *)(FormFileRequest *);
  auto choose = FindSettingsExport<FormFileFn>("GetFormFileName");
  if (!choose) return;
  std::u16string name = PrinterName(printer);
  WCHAR driver[qv::stores::kPrinterNameCapacity] = {};
  GetDriverName(printer, driver);
  FormFileRequest request{};
  request.pCompany = qv::stores::GetCompanyName();
  // The request borrows these strings, so `name` and `driver` must stay alive until the library
  // call returns.
  request.pPrinterName = name.c_str();
  request.pDriverName = driver;
  request.hOwner = GetActiveWindow();
  // When no file is chosen, the form is suppressed in the render core and the spooler job is
  // cancelled if its id was passed. Nothing is registered.
  if (!choose(&request)) {
    ExtEscape(hdc, kEscSuppressForm, 0, nullptr, 0, nullptr);
    if (pvIn && cbIn >= sizeof(DWORD)) CancelSpoolerJob(printer, *static_cast<DWORD *>(pvIn));
    return;
  }
  // The library filled these arrays, so their last characters are forced to zero before they are
  // read as strings.
  request.szPath[MAX_PATH - 1] = 0;
  request.szFormName[63] = 0;
  // The file is set up with its header before the first page, since OfferFormFile later moves past
  // that header without writing it.
  if (qv::stores::ScopedKey key = OpenFormKey(printer))
    qv::stores::CreateRegisteredFormFile(
        key.get(), request.szPath, qv::stores::MakeFormFileHeader(job->fullDevMode.devmode.block, request.szFormName));
}

void OnStartDoc(HANDLE printer, HDC hdc) {
  JobBlock job = FetchJobBlock(hdc);
  const bool formCreation = job && IsFormCreationJob(*job);
  // Only the flag is needed from here on. The copy is released early, and the steps below fetch
  // their own where they need one.
  job.reset();
  LegacyRemoteJobCheck(printer, hdc);
  LegacyRemoteSettingsFix(printer, hdc);
  // The same id is sent to the render core, used for the start notice and saved with the
  // authentication at the end, so the three records match.
  DriverJobId id = LastDriverJobId();
  SendDriverJobId(printer, hdc, &id);
  NotifyPrintStart(printer, id);
  SendJobDate(printer, hdc);
  const BoundSettingsExports &e = BoundExports();
  // The link cache is optional: if the library does not offer it, authentication runs with a null
  // cache.
  void *cache = e.linkCacheCreate ? e.linkCacheCreate() : nullptr;
  CHAR address[64] = {};
  const ModelInfo *model = UiModel().info;
  if (model && model->InterimAuthenticSetting) CopyInterimUiToTmp(printer);
  SendCompanyUserRecord(printer, hdc);
  // Form-creation jobs skip authentication altogether. For other jobs a result of 2 suppresses the
  // output, and the spooler job itself is cancelled later in OnStartDocPost.
  if (!formCreation && AuthenticateAtStartDoc(printer, hdc, cache, address) == 2)
    ExtEscape(hdc, kEscSuppressOutput, 0, nullptr, 0, nullptr);
  // The cache can go only now, because the authentication above works with it.
  if (cache && e.linkCacheDelete) e.linkCacheDelete(cache);
  SaveJobAuthToRegistry(printer, hdc, id);
}

}  // namespace

// Returns a snapshot owned by the caller: changes to it do not reach the render core unless they
// are sent back by an escape. It is null when memory runs out or the escape fails, so callers test
// it first.
JobBlock FetchJobBlock(HDC hdc) {
  JobBlock job{new (std::nothrow) RenderPDEV{}};
  if (!job) return nullptr;
  if (ExtEscape(hdc, kEscGetJobBlock, 0, nullptr, sizeof(RenderPDEV), reinterpret_cast<LPSTR>(job.get())) <= 0)
    return nullptr;
  return job;
}

bool IsFormCreationJob(const RenderPDEV &job) {
  const ModelInfo *model = UiModel().info;
  return model && model->Overlay_DlgType == 1 && job.fullDevMode.devmode.block.bCreateForm;
}

LONG QueryEscapeLong(HDC hdc, int code) {
  LONG value = 0;
  // A failed escape gives 0, the same as a real 0. For the suppression queries this means that a
  // device context which does not answer counts as not suppressed.
  if (ExtEscape(hdc, code, 0, nullptr, sizeof value, reinterpret_cast<LPSTR>(&value)) <= 0) return 0;
  return value;
}

void CancelSpoolerJob(HANDLE printer, DWORD jobId) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (!needed) return;
  std::vector<BYTE> info(needed);
  if (!GetPrinterW(printer, 2, info.data(), needed, &needed)) return;
  HANDLE own = nullptr;
  // The job is cancelled through a separate handle, opened by the name in the printer's level-2
  // data. That name points into `info`, so the buffer must still exist here.
  if (!OpenPrinterW(reinterpret_cast<PRINTER_INFO_2W *>(info.data())->pPrinterName, &own, nullptr)) return;
  SetJobW(own, jobId, 0, nullptr, JOB_CONTROL_CANCEL);
  ClosePrinter(own);
}

extern "C" QV_EXPORT INT WINAPI DrvDocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn,
                                                 ULONG cbOut, PVOID pvOut) {
  (void)cbOut;
  (void)pvOut;
  EnsureUiStarted();
  // The start-document event arrives before the spooler job exists and the post event after it,
  // which is why only the latter passes its data on. Events not listed here need no work and also
  // report success.
  switch (iEsc) {
    case DOCUMENTEVENT_STARTDOC: OnStartDoc(hPrinter, hdc); break;
    case DOCUMENTEVENT_STARTPAGE: OnStartPage(hPrinter, hdc); break;
    case DOCUMENTEVENT_ENDPAGE: OnEndPage(hdc); break;
    case DOCUMENTEVENT_ENDDOC: CheckBlankPagesAtEndDoc(hPrinter, hdc); break;
    case DOCUMENTEVENT_STARTDOCPOST: OnStartDocPost(hPrinter, hdc, cbIn, pvIn); break;
    default: break;
  }
  return DOCUMENTEVENT_SUCCESS;
}
