// DocumentEvent: the UI plug-in's half of a 2012 job. It reads the job's private block and the rendering
// plug-in's device record through escapes, asks for credentials at the start of the document and leaves them,
// the device passphrase and the option ids in the user's printer key for the job header, and for a
// form-creation job registers the chosen form file and hands it to the rendering plug-in at the first page.
#include <winddiui.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "auth_popup_args.h"
#include "auth_store.h"
#include "devmode.h"
#include "form_store.h"
#include "oem_ps_pdev.h"
#include "oemdev_block.h"
#include "port_address.h"
#include "settings_helpers.h"
#include "ui_plugin.h"
#include "user_key.h"

namespace qv::psui {
namespace {

// Private escape codes and their buffer layouts are a contract with the rendering plug-in: a
// number changed here must change there too.
constexpr int kEscGetPrivateSettings = 65538, kEscGetOemPdev = 65539;
constexpr int kEscSetFormFile = 0x40001, kEscSuppressOutput = 0x40002, kEscFormCancelled = 0x40030,
              kEscQuerySuppressed = 0x40031;
// Room for a DWORD count and 64 DWORD values: 4 + 64 * 4 = 260 bytes. WriteOptionIdList stops at
// 64 entries to stay inside it.
constexpr DWORD kOptionIdListBytes = 260;
// OnStartDocPost also uses 0, meaning that authentication was not run. That state neither stores
// credentials nor cancels the job.
constexpr int kAuthGoOn = 1, kAuthCancelled = 2;

using IsCommunicateFn = BOOL(WINAPI *)(HANDLE, void *, const CHAR *, LONG *);
using VerifyFn = LONG(WINAPI *)(HANDLE, const CHAR *, void *, OEMDEV *, DeviceOptionBlock *, WCHAR *, DWORD, BOOL);
using EncryptionKeyFn = LONG(WINAPI *)(HANDLE, const CHAR *, void *, OEMDEV *, DeviceOptionBlock *);
using AuthDialogFn = INT_PTR(WINAPI *)(AuthPopupArgs *);
using AuthErrorFn = const WCHAR *(WINAPI *)(LONG status, const WCHAR *detail);
using AuthMessageFn = const WCHAR *(WINAPI *)(LONG id);
using FormFileFn = BOOL(WINAPI *)(FormFileRequest *);


// The settings library of one event, its entry points and a LinkAPI cache, given back when the event ends.
struct EventLibrary {
  // Members are initialised in the order they are declared, so module has to stand before e, which
  // is bound from it. The constructor body then uses e to make the cache.
  HMODULE module = LoadSettingsLibrary();
  SettingsEntryPoints e = BindSettingsEntryPoints(module);
  void *cache = nullptr;
  EventLibrary() {
    if (e.lapi_create) cache = ExportAs<void *(WINAPI *)()>(e.lapi_create)();
  }
  ~EventLibrary() {
    // The cache is deleted by the library's own code, so this has to happen before FreeLibrary
    // unmaps it.
    if (cache && e.lapi_delete) ExportAs<BOOL(WINAPI *)(void *)>(e.lapi_delete)(cache);
    if (module) FreeLibrary(module);
  }
  // A copy would delete the cache and release the module a second time.
  EventLibrary(const EventLibrary &) = delete;
  EventLibrary &operator=(const EventLibrary &) = delete;
};

// The job as the rendering plug-in holds it: its private block and its device record.
struct JobState {
  // Both records are filled as raw bytes by the rendering plug-in, so their layouts must be
  // identical in the two modules.
  OEMDEV block{};
  OemPsPdev pdev{};
};

// Returns both records or null. ExtEscape gives 0 for an escape that is not supported and a
// negative number for an error, so a job rendered without an answering plug-in ends up as null.
std::unique_ptr<JobState> FetchJobState(HDC hdc) {
  std::unique_ptr<JobState> job(new (std::nothrow) JobState{});
  if (!job) return nullptr;
  if (ExtEscape(hdc, kEscGetPrivateSettings, 0, nullptr, sizeof job->block, reinterpret_cast<LPSTR>(&job->block)) <= 0 ||
      ExtEscape(hdc, kEscGetOemPdev, 0, nullptr, sizeof job->pdev, reinterpret_cast<LPSTR>(&job->pdev)) <= 0)
    return nullptr;
  return job;
}

// Both halves are needed: a model whose overlay dialog type is 1 and a job that asks for a form.
// OnStartDocPost and OnStartPage use the same test, so they agree on which jobs write a form file.
bool FormCreationJob(const OEMDEV &b) { return UiModel() && UiModel()->Overlay_DlgType == 1 && b.bCreateForm; }

bool OptionIs(const DeviceOptionBlock &o, LPCSTR option, LPCSTR value) {
  return IsDeviceOptionValue(reinterpret_cast<const DeviceOptionSelections *>(&o.OptionCount),
                             UiTables().device_options, option, value);
}
bool MiddleServerCapable() { return UiModel() && UiModel()->InterimAuthenticSetting; }
bool DeviceUsesMiddleServer(const DeviceOptionBlock &o) {
  return OptionIs(o, "DevUserAuthentication", "DevUserAuthentic_InterSV");
}
bool MiddleServerJob(const DeviceOptionBlock &o) { return MiddleServerCapable() && DeviceUsesMiddleServer(o); }
// A device set to the middle server counts as authenticating only when the model can handle that
// server. A device set to disabled does not count at all.
bool AuthenticationOn(const DeviceOptionBlock &o) {
  return UiModel() && UiModel()->UserAuthentication && !OptionIs(o, "DevUserAuthentication", "DevUserAuthentic_Dis") &&
         (!DeviceUsesMiddleServer(o) || MiddleServerCapable());
}
bool AccountTrackOn(const DeviceOptionBlock &o) {
  return UiModel() && UiModel()->AccountTrack && !OptionIs(o, "DevAccountTrack", "DevAccountTrack_Dis");
}
// The option block alone does not decide this: output method 3 in the job's block calls for the
// key even with authentication and account track both off.
bool EncryptionNeeded(const OEMDEV &b, const DeviceOptionBlock &o) {
  return UiModel() && UiModel()->EncryptionKey && (AuthenticationOn(o) || AccountTrackOn(o) || b.nOutputMethod == 3);
}
// The Settings page's print-time switches.
bool VerifySwitch(const DeviceOptionBlock &o) { return o.nDeviceWord962 != 0; }
bool PopupSwitch(const DeviceOptionBlock &o) { return o.nDeviceWord964 != 0; }

qv::auth::StorePlace Place(HANDLE printer) { return {printer, UiTables().vendor.c_str()}; }

// The printer's per-user key, created when missing.
HKEY CreateUserKey(HANDLE printer) {
  // The path is empty when no key path could be made. The caller owns the returned handle, and a
  // null result means that nothing can be stored for this job.
  const std::u16string path = qv::auth::PrinterKeyPath(Place(printer));
  HKEY key = nullptr;
  if (path.empty() || RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                                      &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}
struct KeyCloser {
  // unique_ptr skips its deleter for a null pointer, so a failed CreateUserKey can be wrapped
  // without a check.
  void operator()(HKEY k) const { RegCloseKey(k); }
};
using OwnedKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

void SetDword(HKEY key, const WCHAR *name, DWORD value) {
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
}

// "OptionIdList": the model's device options counted, then the value each has in the block.
void WriteOptionIdList(HKEY key, const DeviceOptionBlock &o) {
  BYTE value[kOptionIdListBytes] = {};
  DWORD count = 0;
  // Values are placed by position in the feature list, not by nIndex. A third feature with nIndex
  // 7 has Option[7] written at byte 4 + 4 * 2 = 12.
  for (const DeviceOptionFeature *f = UiTables().device_options; f && f->szKey[0] && count < 64; ++f, ++count) {
    // An index outside the 64 options is written as 0 but still takes its slot, so the later
    // values keep their positions.
    const DWORD chosen = f->nIndex >= 0 && f->nIndex < 64 ? o.Option[f->nIndex] : 0;
    std::memcpy(value + 4 + 4 * count, &chosen, sizeof chosen);
  }
  // The count is known only after the loop, which is why it goes into the first four bytes last.
  // All 260 bytes are stored, with zeros after the last value.
  std::memcpy(value, &count, sizeof count);
  RegSetValueExW(key, u"OptionIdList", 0, REG_BINARY, value, sizeof value);
}

void WriteEncryptionKey(HKEY key, const DeviceOptionBlock &o) {
  // Going through WORD keeps the low 16 bits without sign extension: a value of -1 is stored as
  // 65535, not 4294967295.
  SetDword(key, u"EncryptionKeyChk", static_cast<DWORD>(static_cast<WORD>(o.nEncryptionKey)));
  // The whole buffer is stored whatever the passphrase length; EncryptionKeyLen tells how much of
  // it counts.
  RegSetValueExW(key, u"EncryptionKeyData", 0, REG_BINARY, o.EncryptionPass, sizeof o.EncryptionPass);
  SetDword(key, u"EncryptionKeyLen", static_cast<DWORD>(static_cast<WORD>(o.nEncryptionPassLen)));
}

void ResetUserType(HANDLE printer, OEMDEV &b) {
  // The job's block and the stored setting change together, so this job and the next one start
  // from the same user type.
  b.nUserType = 0;
  qv::auth::WriteUserType(Place(printer), 0);
}
void StoreCurrentUpdateCount(HANDLE printer) {
  DWORD count = 0;
  if (qv::auth::ReadUpdateCount(Place(printer), &count)) qv::auth::WriteLastUpdateCount(Place(printer), count);
}

// A user type chosen against one server definition is public again once the middle server's definition, or
// whether the device uses it at all, changed.
void KeepUserTypeWithMiddleServer(HANDLE printer, OEMDEV &b, bool uses_server, BYTE auth_type, DWORD last_count,
                                  bool reset_without_server) {
  // Three cases are handled. Type 4 with the server in use is reset only if the update count
  // moved, for example from 5 to 6, and 6 is then remembered. Type 4 without the server is reset
  // when the caller allows it. Another type with the server in use is reset and the current count
  // recorded. Another type without the server is left alone.
  if (auth_type == 4 && uses_server) {
    DWORD count = 0;
    if (qv::auth::ReadUpdateCount(Place(printer), &count) && count != last_count) {
      ResetUserType(printer, b);
      qv::auth::WriteLastUpdateCount(Place(printer), count);
    }
  } else if (auth_type == 4) {
    if (reset_without_server) ResetUserType(printer, b);
  } else if (uses_server) {
    ResetUserType(printer, b);
    StoreCurrentUpdateCount(printer);
  }
}

std::u16string AuthMessage(HMODULE library, LONG id) {
  auto fn = FindExport<AuthMessageFn>(library, "GetAuthMessageById");
  // A missing export or a null text gives an empty string, so the message boxes still open, only
  // without that text.
  const WCHAR *text = fn ? fn(id) : nullptr;
  return text ? std::u16string(text) : std::u16string();
}

// The device the credentials are checked with: the printer's port (source 0) or the block's own address (2).
std::string DeviceAddress(HANDLE printer, const DeviceOptionBlock &o) {
  // Starts empty and is emptied again on failure. An empty address, which other acquisition
  // sources also give, turns verification off in RunPrintAuthentication.
  CHAR out[260] = {};
  if (o.CustomAcquisition == 0) {
    WCHAR name[qv::stores::kPrinterNameCapacity] = {};
    DWORD size = 0;
    if (!GetPrinterName(printer, name, qv::stores::kPrinterNameCapacity) ||
        !GetPortAddress(printer, FALSE, name, out, sizeof out, &size))
      out[0] = 0;
  } else if (o.CustomAcquisition == 2) {
    WCHAR manual[65] = {};
    std::memcpy(manual, o.IPAddress, sizeof o.IPAddress);
    if (!WideCharToMultiByte(CP_ACP, 0, manual, -1, out, sizeof out, nullptr, nullptr)) out[0] = 0;
  }
  out[259] = 0;
  return out;
}

// 1 go on, 2 cancelled.
int RunPrintAuthentication(const EventLibrary &lib, HANDLE printer, OEMDEV &b, DeviceOptionBlock &o,
                           BYTE auth_type, DWORD last_count) {
  // The library's texts are asked for when a box shows them: the library has read its model by then.
  auto text_of = [&](LONG id) { return AuthMessage(lib.module, id); };
  const std::string address = DeviceAddress(printer, o);
  const bool server_job = MiddleServerJob(o);
  int result = kAuthGoOn;
  bool verified = false;
  if (AuthenticationOn(o) || AccountTrackOn(o)) {
    // Verification needs an address to talk to; without one the credentials are accepted as
    // entered.
    const bool verify = VerifySwitch(o) && !address.empty();
    bool answers = false;
    LONG device_type = 0;
    // The device is asked only when something depends on the reply: verification, a middle server
    // job, or a popup without automatic acquisition. Otherwise device_type stays 0, and the code
    // below treats that as not known.
    if (lib.cache && lib.e.is_communicate && (verify || server_job || (!o.AutoAcquisition && PopupSwitch(o))))
      answers = ExportAs<IsCommunicateFn>(lib.e.is_communicate)(printer, lib.cache, address.c_str(), &device_type) != FALSE;
    if (MiddleServerCapable()) {
      KeepUserTypeWithMiddleServer(printer, b, server_job, auth_type, last_count, device_type != 0);
      // Types 2 to 4 are stored as reported and any other non-zero reply becomes 1, so a 5 is
      // stored as 1. With 0 the stored type is left untouched.
      if (o.AutoAcquisition && device_type != 0)
        qv::auth::WriteAuthType(Place(printer), device_type >= 2 && device_type <= 4 ? DWORD(device_type) : 1);
    }
    // If the device does not answer or the library has no verify function, the job goes on
    // unverified instead of being cancelled.
    const bool check = verify && answers && lib.e.verify_and_encrypt_key;
    auto verify_now = [&](WCHAR (&error)[260]) {
      // Cleared before each attempt, so that text from an earlier refusal cannot show up in the
      // next message.
      std::memset(error, 0, sizeof error);
      return ExportAs<VerifyFn>(lib.e.verify_and_encrypt_key)(printer, address.c_str(), lib.cache, &b, &o, error, 260,
                                                        server_job);
    };
    auto error_text = [&](LONG status, const WCHAR *detail) -> const WCHAR * {
      auto fn = FindExport<AuthErrorFn>(lib.module, "GetAuthErrorMessage");
      const WCHAR *text = fn ? fn(status, detail) : nullptr;
      return text && text[0] ? text : nullptr;
    };
    if (PopupSwitch(o)) {
      // Repeats until the user cancels, the credentials verify, or there is nothing to verify them
      // with. Since b and o are passed by pointer, each round starts from what the previous one
      // left in them.
      for (;;) {
        auto dialog = FindExport<AuthDialogFn>(lib.module, server_job ? "Popup_MiddleServerAuthenticDlg"
                                                                 : "Popup_UserAuthenticDlg");
        // The argument block takes the address of a handle, so a local copy is passed and the
        // caller's variable stays out of the dialog's reach.
        HANDLE held = printer;
        AuthPopupArgs args{&b, &o, &held, lib.cache, 0};
        // Any return other than 1 is a cancel, and so is a library without the dialog: a job that
        // needs credentials does not continue without them.
        if (!dialog || dialog(&args) != 1) {
          result = kAuthCancelled;
          break;
        }
        if (!check) break;
        WCHAR error[260];
        const LONG status = verify_now(error);
        if (status == 0) {
          verified = true;
          break;
        }
        // With no error text the question is skipped and the dialog simply opens again. With text,
        // the user chooses between another try and giving up.
        if (const WCHAR *text = error_text(status, error)) {
          const std::u16string body = std::u16string(text) + u"\n" + text_of(350);
          if (MessageBoxW(GetActiveWindow(), body.c_str(), text_of(8).c_str(), MB_YESNO | MB_ICONINFORMATION) ==
              IDNO) {
            result = kAuthCancelled;
            break;
          }
        }
      }
    } else if (check) {
      WCHAR error[260];
      const LONG status = verify_now(error);
      if (status == 0) {
        verified = true;
      } else {
        const WCHAR *text = error_text(status, error);
        const std::u16string body = std::u16string(text ? text : u"") + u"\n" + text_of(442);
        MessageBoxW(GetActiveWindow(), body.c_str(), text_of(8).c_str(), MB_OK | MB_ICONINFORMATION);
        // There is no dialog to correct the credentials in, so a single refusal ends the job.
        result = kAuthCancelled;
      }
    }
  }
  // Also reached when authentication and account track are both off, as the key may be needed for
  // other reasons. The options are passed by pointer, and OnStartDocPost later gives the same
  // block to WriteEncryptionKey.
  if (result == kAuthGoOn && !verified && lib.e.get_encryption_key)
    ExportAs<EncryptionKeyFn>(lib.e.get_encryption_key)(printer, address.c_str(), lib.cache, &b, &o);
  return result;
}

void CancelSpoolerJob(HANDLE printer, DWORD job) {
  WCHAR name[qv::stores::kPrinterNameCapacity] = {};
  HANDLE own = nullptr;
  // If the name cannot be read or the printer cannot be opened, the spooler's job is left as it
  // is. The handle opened here is separate from the event's and is closed here.
  if (!GetPrinterName(printer, name, qv::stores::kPrinterNameCapacity) || !OpenPrinterW(name, &own, nullptr)) return;
  SetJobW(own, job, 0, nullptr, JOB_CONTROL_CANCEL);
  ClosePrinter(own);
}

// The chosen form file is registered and made anew with the job's header; the dialog's cancel stops the job.
// FALSE when the user cancelled.
bool CreateFormFile(const EventLibrary &lib, HANDLE printer, HDC hdc, const OEMDEV &b) {
  OwnedKey key(CreateUserKey(printer));
  // Removed before the dialog opens, so that after a cancelled choice OnStartPage cannot follow
  // the number of an earlier job's form.
  if (key) RegDeleteValueW(key.get(), u"FormLastAccessed");
  auto choose = FindExport<FormFileFn>(lib.module, "GetFormFileName");
  WCHAR printer_name[qv::stores::kPrinterNameCapacity] = {}, driver[qv::stores::kPrinterNameCapacity] = {};
  GetPrinterName(printer, printer_name, qv::stores::kPrinterNameCapacity);
  GetDriverName(printer, driver);
  FormFileRequest request{};
  request.nMode = 0;
  request.pCompany = UiTables().vendor.c_str();
  request.pPrinterName = printer_name;
  request.pDriverName = driver;
  request.hOwner = GetActiveWindow();
  if (!choose || !choose(&request)) {
    // The rendering plug-in is told here, while the caller cancels the spooler's job when it sees
    // false.
    ExtEscape(hdc, kEscFormCancelled, 0, nullptr, 0, nullptr);
    return false;
  }
  // The dialog's module filled these arrays, so termination is forced before they are read as
  // strings.
  request.szPath[MAX_PATH - 1] = 0;
  request.szFormName[63] = 0;
  if (key)
    qv::stores::CreateRegisteredFormFile(key.get(), request.szPath,
                                         qv::stores::MakeFormFileHeader(b, request.szFormName));
  // True means the user did not cancel, not that a file was made: without a key nothing is
  // registered, and OnStartPage then finds no form to open.
  return true;
}

void OnStartDocPost(HANDLE printer, HDC hdc, ULONG cbIn, PVOID in, PINT result, HRESULT &hr) {
  EventLibrary lib;
  DWORD job_id = 0;
  // The job id is copied out only if the input is large enough for it. An id of 0 is treated as a
  // failed start, because the job could not be cancelled later.
  if (in && cbIn >= sizeof job_id) std::memcpy(&job_id, in, sizeof job_id);
  std::unique_ptr<JobState> job = job_id ? FetchJobState(hdc) : nullptr;
  if (!job) {
    *result = DOCUMENTEVENT_FAILURE;
    hr = E_FAIL;
    return;
  }
  OEMDEV &b = job->block;
  const bool creation = FormCreationJob(b);
  DeviceOptionBlock options = ReadDeviceOptionBlock(printer);
  const qv::auth::StorePlace place = Place(printer);
  DWORD last_count = 0;
  BYTE auth_type = 0;
  // Both values are read before KeepUserTypeWithMiddleServer runs, since that may overwrite the
  // stored count. RunPrintAuthentication gets the same earlier values.
  qv::auth::ReadLastUpdateCount(place, &last_count);
  qv::auth::LoadAuthSettings(place, &b, nullptr, b.nOutputMethod);
  qv::auth::ReadAuthType(place, &auth_type);
  auto interim = std::make_unique<BYTE[]>(qv::auth::kInterimRecordSize);
  auto &record = *reinterpret_cast<BYTE(*)[qv::auth::kInterimRecordSize]>(interim.get());
  // The stored record is copied to the temporary one before authentication, and the temporary one
  // is read back afterwards for the job.
  if (MiddleServerCapable() && qv::auth::ReadInterimUI(place, record)) qv::auth::WriteInterimUITmp(place, record);
  // The device's use of the middle server decides here, whatever the model offers.
  KeepUserTypeWithMiddleServer(printer, b, DeviceUsesMiddleServer(options), auth_type, last_count, true);
  // The call above resets the user type in this case but does not touch the count, so the count is
  // brought up to date here.
  if (auth_type == 4 && !DeviceUsesMiddleServer(options)) StoreCurrentUpdateCount(printer);

  // Stays 0 for a form-creation job, and also when the library is missing but no popup is needed.
  // UserAuthSet then ends up 0.
  int auth = 0;
  OwnedKey key(CreateUserKey(printer));
  if (!creation) {
    if (lib.module) {
      auth = RunPrintAuthentication(lib, printer, b, options, auth_type, last_count);
    } else if ((AuthenticationOn(options) || AccountTrackOn(options)) && PopupSwitch(options)) {
      auth = kAuthCancelled;  // without the dialog there are no credentials: the job must not go out without
    }
    // Has to follow authentication, which works on this same options block and may still change
    // it.
    if (auth == kAuthGoOn && EncryptionNeeded(b, options) && key) WriteEncryptionKey(key.get(), options);
  }
  if (key) WriteOptionIdList(key.get(), options);
  bool form_cancelled = false;
  if (creation) form_cancelled = !CreateFormFile(lib, printer, hdc, b);

  bool have_interim = false;
  // Output is suppressed first, and then the spooler is asked to cancel, so the job does not
  // depend on the cancel alone.
  if (auth == kAuthCancelled) ExtEscape(hdc, kEscSuppressOutput, 0, nullptr, 0, nullptr);
  if (auth == kAuthGoOn) have_interim = qv::auth::ReadInterimUITmp(place, record) != FALSE;
  if (auth == kAuthCancelled || form_cancelled) CancelSpoolerJob(printer, job_id);
  if (key) {
    bool stored = false;
    if (auth == kAuthGoOn) {
      qv::auth::JobUserAuthRecord values = qv::auth::MakeJobUserAuthRecord(b);
      stored = RegSetValueExW(key.get(), u"UserAuth", 0, REG_BINARY, reinterpret_cast<const BYTE *>(&values),
                              sizeof values) == ERROR_SUCCESS;
      SecureZeroMemory(&values, sizeof values);
    }
    // The write stands before "|| stored" on purpose: with the operands swapped, a stored UserAuth
    // value would short-circuit the expression and this record would not be written.
    if (have_interim)
      stored = RegSetValueExW(key.get(), u"UserAuth_MiddleServer", 0, REG_BINARY, record,
                              qv::auth::kInterimRecordSize) == ERROR_SUCCESS || stored;
    // Written as 0 as well as 1, so that a 1 left by an earlier job does not vouch for values this
    // job did not store.
    SetDword(key.get(), u"UserAuthSet", stored ? 1 : 0);
  }
  // The block was loaded with the authentication settings. SecureZeroMemory is used because the
  // compiler may drop a plain memset on memory about to be freed.
  SecureZeroMemory(&b, sizeof b);
  *result = DOCUMENTEVENT_SUCCESS;
}

// The first page of a form-creation job: the registered file, opened behind its header, goes to the rendering
// plug-in, which writes the job into it from then on.
void OnStartPage(HANDLE printer, HDC hdc, PINT result, HRESULT &hr) {
  std::unique_ptr<JobState> job = FetchJobState(hdc);
  if (!job) {
    *result = DOCUMENTEVENT_FAILURE;
    hr = E_FAIL;
    return;
  }
  *result = DOCUMENTEVENT_SUCCESS;
  // Ordinary jobs leave here with the success already set.
  if (!FormCreationJob(job->block)) return;
  LONG suppressed = 0;
  // An escape without an answer counts as not suppressed.
  if (ExtEscape(hdc, kEscQuerySuppressed, 0, nullptr, sizeof suppressed, reinterpret_cast<LPSTR>(&suppressed)) <= 0)
    suppressed = 0;
  // After the handover the record holds a capture file, so later pages stop here and the form is
  // not opened again.
  if (job->pdev.hCaptureFile != kNoCaptureFile || suppressed) return;
  DWORD number = 0;
  std::u16string path;
  qv::ps::UserKey key;
  // Two steps lead to the file: FormLastAccessed gives a number, say 12, and the value Form12
  // gives the path. If either is missing or has the wrong type, the page goes on as an ordinary
  // success.
  if (!qv::ps::OpenUserKey(printer, UiTables().vendor, nullptr, key) ||
      !qv::ps::ReadUserKeyDword(key.h, u"FormLastAccessed", &number) ||
      !qv::ps::ReadUserKeyText(key.h, (u"Form" + std::u16string(FormNumberText(number))).c_str(),
                               MAX_PATH * sizeof(WCHAR), &path))
    return;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  // The header was written when the form was registered; page data has to start behind it or it
  // would be overwritten.
  SetFilePointer(file, sizeof(qv::stores::FormFileHeader), nullptr, FILE_BEGIN);
  // Widened to 64 bits so the escape's input is 8 bytes in both 32-bit and 64-bit processes.
  const UINT64 handle = reinterpret_cast<UINT_PTR>(file);
  // Once the escape succeeds the file belongs to the rendering plug-in and must not be closed
  // here; only a refused handover closes it.
  if (ExtEscape(hdc, kEscSetFormFile, sizeof handle, reinterpret_cast<LPCSTR>(&handle), 0, nullptr) <= 0) {
    CloseHandle(file);
    *result = DOCUMENTEVENT_UNSUPPORTED;
    hr = E_FAIL;
  }
}

}  // namespace

// Digits are taken from the right and put in front: 305 gives "5", "05", "305". The loop tests at
// its end so that 0 gives "0" and not an empty string.
std::u16string FormNumberText(DWORD number) {
  std::u16string text;
  do {
    text.insert(text.begin(), static_cast<char16_t>(u'0' + number % 10));
    number /= 10;
  } while (number);
  return text;
}

DeviceOptionBlock ReadDeviceOptionBlock(HANDLE printer) {
  DeviceOptionBlock o{};
  DWORD type = 0, needed = 0;
  // Only data of exactly the structure's size is accepted. Larger data fails with ERROR_MORE_DATA
  // and smaller data fails the needed test; both give an all-zero block, so no half-filled one
  // gets out.
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"DevOption"), &type, reinterpret_cast<BYTE *>(&o), sizeof o,
                      &needed) != ERROR_SUCCESS ||
      needed < sizeof o)
    o = DeviceOptionBlock{};
  return o;
}

HRESULT HandleOemDocumentEvent(HANDLE printer, HDC hdc, INT event, ULONG cbIn, PVOID in, ULONG cbOut, PVOID out,
                               PINT result) {
  if (!result) return E_POINTER;
  // The handlers read the model and vendor tables, so startup has to come before the switch.
  EnsureUiStartup();
  HRESULT hr = S_OK;
  *result = DOCUMENTEVENT_SUCCESS;
  switch (event) {
    case DOCUMENTEVENT_QUERYFILTER: {
      auto *filter = static_cast<DOCEVENT_FILTER *>(out);
      constexpr DWORD kEvents[] = {DOCUMENTEVENT_CREATEDCPRE, DOCUMENTEVENT_STARTDOCPOST, DOCUMENTEVENT_STARTPAGE,
                                   DOCUMENTEVENT_RESETDCPRE};
      // Counted from the array's offset because the structure declares it with a single element:
      // four DWORDs need 16 bytes from there. A smaller buffer is left unwritten.
      const ULONG room = static_cast<ULONG>(offsetof(DOCEVENT_FILTER, aDocEventCall) + sizeof kEvents);
      if (filter && cbOut >= room && filter->cElementsAllocated >= 4) {
        std::memcpy(filter->aDocEventCall, kEvents, sizeof kEvents);
        filter->cElementsReturned = 4;
        filter->cElementsNeeded = 4;
      }
      break;
    }
    case DOCUMENTEVENT_STARTPAGE: OnStartPage(printer, hdc, result, hr); break;
    case DOCUMENTEVENT_STARTDOCPOST: OnStartDocPost(printer, hdc, cbIn, in, result, hr); break;
    // Events without a handler, including the two DC events named in the filter, report success
    // and change nothing.
    default: break;
  }
  return hr;
}

}  // namespace qv::psui
