// Canned answers of the settings-library exports the UI driver looks up, beside the DEVMODE exports: page
// procedures that log what they hear, page titles, list sizes, the LinkAPI cache, the device refresh and the
// capability answer. QvFakeLog hands the log to the test.
#include <windows.h>
#include <commctrl.h>

#include "auth_popup_args.h"
#include "devmode.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "qv/text.h"

namespace {

// Stands in for a settings library: its exports do none of the real work but mostly append a line
// to one log and hand back a fixed or preset answer. The log and the two tables of presets are
// function-local statics, so they are built on first use and shared across the module, with no
// lock. A test presets answers by name, lets the driver call in, then reads the log back as text.
// Clearing the log leaves the presets and the dialog count in place. The pointer QvFakeLog returns
// is good until the next noted line or clear.
std::string &Log() {
  static std::string log;
  return log;
}

void Note(const std::string &line) { Log() += line + "\n"; }

// One instance per page number, so a log line tells which page heard the message. TRUE for
// WM_INITDIALOG lets the dialog manager set the default focus. The notification code is unsigned
// in NMHDR and goes through int, so PSN_APPLY on page 800 reads "notify 800 -202".
template <int Page>
INT_PTR CALLBACK PageProc(HWND, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) Note("init " + std::to_string(Page));
  if (message == WM_NOTIFY) Note("notify " + std::to_string(Page) + " " +
                                 std::to_string(int(reinterpret_cast<const NMHDR *>(lParam)->code)));
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

int g_caches = 0;

}  // namespace

extern "C" {

QV_EXPORT const char *WINAPI QvFakeLog() { return Log().c_str(); }
QV_EXPORT void WINAPI QvFakeClearLog() { Log().clear(); }

QV_EXPORT INT_PTR CALLBACK Prc_DocMyTabProc(HWND h, UINT m, WPARAM w, LPARAM l) { return PageProc<800>(h, m, w, l); }
QV_EXPORT INT_PTR CALLBACK Prc_DocPaper1Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return PageProc<100>(h, m, w, l); }
QV_EXPORT INT_PTR CALLBACK Prc_DocPaper2Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return PageProc<101>(h, m, w, l); }
QV_EXPORT INT_PTR CALLBACK Prc_DocCoverPageProc(HWND h, UINT m, WPARAM w, LPARAM l) { return PageProc<112>(h, m, w, l); }
QV_EXPORT INT_PTR CALLBACK Prc_DocWOProc(HWND h, UINT m, WPARAM w, LPARAM l) { return PageProc<190>(h, m, w, l); }
QV_EXPORT INT_PTR CALLBACK Prc_DocQualityProc(HWND h, UINT m, WPARAM w, LPARAM l) { return PageProc<105>(h, m, w, l); }
QV_EXPORT INT_PTR CALLBACK Prc_DocOtherProc(HWND h, UINT m, WPARAM w, LPARAM l) { return PageProc<187>(h, m, w, l); }
QV_EXPORT INT_PTR CALLBACK Prc_PrnDeviceOptionProc(HWND h, UINT m, WPARAM w, LPARAM l) { return PageProc<102>(h, m, w, l); }
QV_EXPORT INT_PTR CALLBACK Prc_PrnSettingsProc(HWND h, UINT m, WPARAM w, LPARAM l) { return PageProc<107>(h, m, w, l); }

// Titles: the key's own name, and for the Basics page one longer than a page title holds.
QV_EXPORT BOOL WINAPI SetDispStringSingle(HINSTANCE, LPCSTR section, LPCSTR key, WCHAR *out) {
  std::string text = std::strcmp(section, "Property_1") == 0
                         ? std::string("Basic settings of the document, with a title far too long to fit")
                         : std::string(key + 5);  // "Prop_Layout" -> "Layout"
  // The bound is inclusive so that the terminator is copied too. The cast widens one byte at a
  // time, which holds for ASCII text.
  for (std::size_t i = 0; i <= text.size(); ++i) out[i] = static_cast<WCHAR>(text.c_str()[i]);
  return TRUE;
}

QV_EXPORT DWORD WINAPI LAPI_Sizeof_HeaderFooter() { return 20004; }
QV_EXPORT DWORD WINAPI LAPI_Sizeof_OverlayList() { return 18404; }
QV_EXPORT void *WINAPI LAPICom_Create() {
  ++g_caches;
  Note("cache created");
  // GPTR gives fixed, zeroed memory whose handle is the pointer itself, so LAPICom_Delete can pass
  // it straight to GlobalFree.
  return GlobalAlloc(GPTR, 804);
}
QV_EXPORT BOOL WINAPI LAPICom_Delete(void *cache) {
  // A null cache is turned away before the log, so a "cache deleted" line stands for a real
  // release.
  if (!cache) return FALSE;
  --g_caches;
  Note("cache deleted");
  GlobalFree(cache);
  return TRUE;
}

QV_EXPORT DWORD WINAPI Prc_DeviceCapabilities(DEVMODEW *dm, OEMDEV *, DeviceSettingsBlock *, ULONG_PTR, WORD capability,
                                              void *) {
  // The copies capability answers with the merged DEVMODE's copy count, so the test sees the merge.
  return capability == 18 /* DC_COPIES */ ? dm->dmCopies : 0;
}

QV_EXPORT BOOL WINAPI SetEasySetPreset(LPCWSTR) {
  // The DEVMODE tests search the log for this very text.
  Note("easy set preset");
  return TRUE;
}

QV_EXPORT BOOL WINAPI Prc_RegDefWMarkW(LPCWSTR printerName) {
  Note("default watermarks " + qv::to_utf8(printerName));
  return TRUE;
}


// ---- Print time: the test sets each answer with QvCanned / QvCannedText; every call is noted. ----
QV_EXPORT void WINAPI QvCanned(const char *name, LONG value);
QV_EXPORT void WINAPI QvCannedText(const char *name, const WCHAR *text);

}  // extern "C"

namespace {

std::map<std::string, LONG> &Canned() {
  static std::map<std::string, LONG> values;
  return values;
}
std::map<std::string, std::u16string> &CannedTexts() {
  static std::map<std::string, std::u16string> texts;
  return texts;
}
// Looks up with find, so asking adds no entry, and a preset of 0 is told apart from no preset.
LONG CannedValue(const std::string &name, LONG fallback) {
  auto it = Canned().find(name);
  return it == Canned().end() ? fallback : it->second;
}


// The dialog's answers in turn: "dialog1", "dialog2", ... (1 confirmed); what it enters: "DEPT", "SECURE" and
// "EXPENSE" as the department, secure-print and expense-code passwords.
INT_PTR AuthDialog(const char *which, AuthPopupArgs *r) {
  // The count lives among the presets under "shown", starts from 0 and is shared by both dialogs.
  // QvCanned("shown", 0) starts the numbering again.
  const LONG shown = ++Canned()["shown"];
  Note(std::string(which) + " dialog");
  // A numbered answer wins over "dialog", and that over 1. With just "dialog1" set to 0, the first
  // dialog returns 0; the second finds neither "dialog2" nor "dialog" and returns 1.
  LONG answer = CannedValue("dialog" + std::to_string(shown), CannedValue("dialog", 1));
  // An answer other than 1 leaves the settings as they came. The passwords are copied without a
  // terminator, so the length stored beside each one tells where it ends.
  if (answer == 1 && r && r->settings) {
    std::memcpy(r->settings->DepartmentPass, "DEPT", 4);
    r->settings->nDepartmentPassLen = 4;
    std::memcpy(r->settings->SecurePrintPass, "SECURE", 6);
    r->settings->nSecurePrintPassLen = 6;
    std::memcpy(r->settings->ExpenseCodePass, "EXPENSE", 7);
    r->settings->nExpenseCodePassLen = 7;
  }
  return answer;
}

}  // namespace

extern "C" {

QV_EXPORT void WINAPI QvCanned(const char *name, LONG value) { Canned()[name] = value; }
// The text is copied into the map, so the caller's buffer may go afterwards; it must not be null.
QV_EXPORT void WINAPI QvCannedText(const char *name, const WCHAR *text) { CannedTexts()[name] = text; }

QV_EXPORT void WINAPI GetCompanyName(WCHAR *buffer, DWORD count) {
  const std::u16string company = u"VELDRA QUORSEN";
  if (!buffer || !count) return;
  // count is in characters and includes the terminator: 8 gives seven characters and a 0. The
  // check above keeps count - 1 from wrapping when count is 0.
  size_t n = std::min<size_t>(company.size(), count - 1);
  std::memcpy(buffer, company.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
}

QV_EXPORT INT_PTR WINAPI Popup_UserAuthenticDlg(AuthPopupArgs *r) { return AuthDialog("user", r); }
QV_EXPORT INT_PTR WINAPI Popup_MiddleServerAuthenticDlg(AuthPopupArgs *r) { return AuthDialog("middle", r); }

// Must match the caller's layout: pages alone is read here, but the two pointers before it fix its
// offset.
struct BlankQuestion {
  OEMDEV *block;
  HANDLE *printer;
  const WCHAR *pages;
};
QV_EXPORT INT_PTR WINAPI Popup_ChkBlankRatioDlg(BlankQuestion *q) {
  Note("blank pages " + qv::to_utf8(q && q->pages ? q->pages : u""));
  return CannedValue("blank", IDYES);
}

#pragma pack(push, 4)
// The packing of 4 is part of the layout shared with the caller: with 8-byte pointers vendor sits
// at offset 4 instead of 8, owner at 28 and path at 36.
struct FormFileRequest {
  DWORD zero;
  const WCHAR *vendor, *printer, *driver;
  HWND owner;
  WCHAR path[MAX_PATH];
  WCHAR formName[64];
};
#pragma pack(pop)
// "formPath" and "formName" are the user's choice; without a path the user chose none.
QV_EXPORT BOOL WINAPI GetFormFileName(FormFileRequest *r) {
  Note("form file " + qv::to_utf8(r->vendor) + " " + qv::to_utf8(r->printer) + " " + qv::to_utf8(r->driver));
  // Indexing adds an empty text for a name that was not preset, which the next check takes as no
  // choice. Map references survive later insertions, so path stays good while name is looked up.
  const std::u16string &path = CannedTexts()["formPath"], &name = CannedTexts()["formName"];
  if (path.empty()) return FALSE;
  std::memcpy(r->path, path.c_str(), (std::min<size_t>(path.size(), MAX_PATH - 1) + 1) * sizeof(WCHAR));
  std::memcpy(r->formName, name.c_str(), (std::min<size_t>(name.size(), 63) + 1) * sizeof(WCHAR));
  return TRUE;
}

QV_EXPORT LONG WINAPI Bidi_PrintStart_GetAuthCapability(HANDLE, LPCWSTR, void *, DeviceOptionBlock *, CHAR *address,
                                                        DWORD size) {
  Note("auth capability");
  if (address && size) address[0] = 0;
  return 0;
}
QV_EXPORT BOOL WINAPI Bidi_PrintStart_IsCommunicate(HANDLE, void *, const CHAR *, LONG *type) {
  Note("is communicate");
  // The type is filled in even when the answer below is 0, so a test can preset the two apart.
  if (type) *type = CannedValue("deviceAuthType", 0);
  return CannedValue("communicate", 0);
}
QV_EXPORT LONG WINAPI Bidi_PrintStart_VerifyAndEncryptKey(HANDLE, const CHAR *, void *, OEMDEV *, DeviceOptionBlock *,
                                                          WCHAR *error, DWORD size, BOOL) {
  Note("verify");
  // The error text is emptied whatever "verify" answers.
  if (error && size) error[0] = 0;
  return CannedValue("verify", 0);
}
QV_EXPORT LONG WINAPI Bidi_PrintStart_GetEncryptionKey(HANDLE, const CHAR *, void *, OEMDEV *, DeviceOptionBlock *) {
  Note("encryption key");
  return 0;
}
// "errorText" 1 gives the device's refusal a text.
QV_EXPORT const WCHAR *WINAPI GetAuthErrorMessage(LONG, const WCHAR *) {
  return CannedValue("errorText", 0) ? u"Refused by the device" : nullptr;
}
QV_EXPORT const WCHAR *WINAPI GetAuthMessageById(LONG) { return u"Authentication"; }

}  // extern "C"
