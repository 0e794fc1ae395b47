// Print-time authentication and the per-user job values.
#include "print_auth.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "auth_popup_args.h"
#include "auth_store.h"
#include "device_options.h"
#include "oemdev_block.h"
#include "port_address.h"
#include "settings_helpers.h"
#include "ui_module.h"
#include "user_key.h"

using qv::auth::AuthSettingsRecord;
using qv::auth::StorePlace;

namespace {

using GetAuthCapabilityFn = LONG(WINAPI *)(HANDLE, LPCWSTR, void *, DeviceOptionBlock *, CHAR *, DWORD);
using IsCommunicateFn = BOOL(WINAPI *)(HANDLE, void *, const CHAR *, LONG *);
using VerifyFn = LONG(WINAPI *)(HANDLE, const CHAR *, void *, OEMDEV *, DeviceOptionBlock *, WCHAR *, DWORD, BOOL);
using EncryptionKeyFn = LONG(WINAPI *)(HANDLE, const CHAR *, void *, OEMDEV *, DeviceOptionBlock *);
using AuthErrorFn = const WCHAR *(WINAPI *)(LONG status, const WCHAR *detail);
using AuthMessageFn = const WCHAR *(WINAPI *)(LONG id);
using CompanyNameFn = void(WINAPI *)(WCHAR *buffer, DWORD count);

// Nothing checks the signature, so Fn must match what the export really takes. Passing through
// void (*)() avoids the compiler's warning about casts between unlike function types.
template <class Fn>
Fn As(BidiPrintStartFn f) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(f));
}

using AuthDialogFn = INT_PTR(WINAPI *)(AuthPopupArgs *);

// Views the tail of the option block, from OptionCount on, as a DeviceOptionSelections, so the two
// layouts must stay in step.
const DeviceOptionSelections *Selections(const DeviceOptionBlock &o) {
  return reinterpret_cast<const DeviceOptionSelections *>(&o.OptionCount);
}
bool OptionIs(const DeviceOptionBlock &o, LPCSTR option, LPCSTR value) {
  return IsDeviceOptionValue(Selections(o), UiDeviceOptionList(), option, value);
}

// Also false while no model information is loaded, which turns off the interim-server handling in
// the functions below.
bool InterimCapable() {
  const ModelInfo *m = UiModel().info;
  return m && m->InterimAuthenticSetting;
}
bool Interim(const DeviceOptionBlock &o) {
  return InterimCapable() && OptionIs(o, "DevUserAuthentication", "DevUserAuthentic_InterSV");
}

// Keyed by the model's vendorName, while SendCompanyUserRecord and SaveJobAuthToRegistry use the
// word from GetCompanyName; the two need not be the same place.
StorePlace ModelPlace(HANDLE printer) { return StorePlace{printer, UiModel().vendorName}; }

// The settings library's company word; empty without the export.
std::u16string SettingsCompanyName() {
  auto fn = FindSettingsExport<CompanyNameFn>("GetCompanyName");
  if (!fn) return {};
  WCHAR buffer[128] = {};
  fn(buffer, 128);
  // Ends the text even if the export filled all 128 characters.
  buffer[127] = 0;
  return buffer;
}

// Resets the block in memory and the store together, so that neither brings the old user type
// back.
void UserTypeReset(const StorePlace &place, OEMDEV *block) {
  block->nUserType = 0;
  qv::auth::WriteUserType(place, 0);
}

// Marks the current update count as seen, which is what makes a reset happen once per change. If
// the count cannot be read, the last one stays.
void CountSync(const StorePlace &place) {
  DWORD count = 0;
  if (qv::auth::ReadUpdateCount(place, &count)) qv::auth::WriteLastUpdateCount(place, count);
}

// The interim-server user type follows a changed server definition (and a change of the server kind) once.
void SyncInterimUserType(const StorePlace &place, OEMDEV *block, const DeviceOptionBlock &o, BYTE authType,
                         DWORD lastCount, bool deviceTypeReported, bool atStartDoc) {
  if (!InterimCapable()) return;
  bool interim = Interim(o);
  // Stored type 4 is the one that belongs to the interim server. While it agrees with the option,
  // only a changed count resets: last 3 and current 4 reset and record 4, and the next call finds
  // them equal.
  if (authType == 4 && interim) {
    DWORD count = 0;
    if (qv::auth::ReadUpdateCount(place, &count) && count != lastCount) {
      UserTypeReset(place, block);
      CountSync(place);
    }
  } else if (authType == 4) {
    // The option has left the interim server but the stored type has not followed. At print time
    // the reset waits until the device has reported a type; at STARTDOC it is done regardless.
    if (atStartDoc || deviceTypeReported) UserTypeReset(place, block);
    if (atStartDoc) CountSync(place);
  } else if (interim) {
    // The opposite change: the option now names the interim server while the store still holds
    // another type, so the user type is reset whatever the count says.
    UserTypeReset(place, block);
    CountSync(place);
  }
}

std::u16string AuthMessage(LONG id) {
  auto fn = FindSettingsExport<AuthMessageFn>("GetAuthMessageById");
  // A missing export and a null text both end as an empty string, so callers can join the result
  // without a check.
  const WCHAR *text = fn ? fn(id) : nullptr;
  return text ? std::u16string(text) : std::u16string();
}

void ShowAuthMessage(const std::u16string &caption, const WCHAR *text, const std::u16string &more, UINT style,
                     int *answer) {
  std::u16string body = std::u16string(text) + u"\n" + more;
  int a = MessageBoxW(GetActiveWindow(), body.c_str(), caption.c_str(), style);
  if (answer) *answer = a;
}

// The device option's chosen value index, -1 when the model has no such option.
LONG DeviceOptionValueIndex(const DeviceOptionBlock &o, LPCSTR option) {
  const DeviceOptionFeature *list = UiDeviceOptionList();
  // An empty key ends the list. The matching feature's nIndex selects the slot in o.Option, and an
  // index outside 0 to kMaxDeviceOptions - 1 gives -1, just like a missing option.
  for (const DeviceOptionFeature *f = list; f && f->szKey[0]; ++f)
    if (std::strcmp(f->szKey, option) == 0)
      return f->nIndex >= 0 && f->nIndex < static_cast<LONG>(kMaxDeviceOptions) ? static_cast<LONG>(o.Option[f->nIndex]) : -1;
  return -1;
}

// Fills the record from the store: user authentication, account track, secure print, output method and copy
// protection; TRUE when all five were read.
BOOL FillAuthSettings(const StorePlace &place, AuthSettingsRecord *record) {
  return qv::auth::ReadAllAuthSettings(place, record);
}

// Heap room for an interim record, zeroed.
struct InterimRecord {
  BYTE bytes[qv::auth::kInterimRecordSize] = {};
};

}  // namespace

void CopyInterimUiToTmp(HANDLE printer) {
  auto record = std::make_unique<InterimRecord>();
  StorePlace place = ModelPlace(printer);
  // The temporary copy is what AuthenticateAtStartDoc and SaveJobAuthToRegistry read later. It is
  // left as it was when the UI record cannot be read.
  if (qv::auth::ReadInterimUI(place, record->bytes)) qv::auth::WriteInterimUITmp(place, record->bytes);
}

void SendCompanyUserRecord(HANDLE printer, HDC hdc) {
  int saved = SaveDC(hdc);
  std::u16string company = SettingsCompanyName();
  if (!company.empty()) {
    JobBlock job = FetchJobBlock(hdc);
    (void)job;  // the record starts from the user's values alone; the block only confirms the job is there
    // Starts from defaults because the result of FillAuthSettings is not checked: the record is
    // sent even when not all five groups were read.
    AuthSettingsRecord record = qv::auth::FreshAuthSettings(UiModel().jobRetentionDefault);
    FillAuthSettings(StorePlace{printer, company.c_str()}, &record);
    ExtEscape(hdc, kEscSetCompanyUser, sizeof record, reinterpret_cast<LPCSTR>(&record), 0, nullptr);
    SecureZeroMemory(&record, sizeof record);
  }
  if (saved) RestoreDC(hdc, saved);
}

// CustomAcquisition 0 takes the address from the printer's port and 2 takes the one entered by
// hand; any other value leaves it empty. An empty address turns verification off in
// PrintTimeAuthentication.
void GetAuthDeviceAddress(HANDLE printer, const DeviceOptionBlock &o, CHAR (&out)[260]) {
  std::memset(out, 0, sizeof out);
  if (o.CustomAcquisition == 0) {
    DWORD needed = 0;
    // This call is expected to fail; it is made only to learn the buffer size.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (!needed) return;
    std::vector<BYTE> info(needed);
    if (!GetPrinterW(printer, 2, info.data(), needed, &needed)) return;
    DWORD size = 0;
    if (!GetPortAddress(printer, FALSE, reinterpret_cast<PRINTER_INFO_2W *>(info.data())->pPrinterName, out,
                        sizeof out, &size))
      std::memset(out, 0, sizeof out);
    out[259] = 0;
  } else if (o.CustomAcquisition == 2) {
    WCHAR manual[65] = {};
    // The whole field is copied, terminated or not, so manual must stay at least one character
    // longer than IPAddress; its zeroed end closes the text.
    std::memcpy(manual, o.IPAddress, sizeof o.IPAddress);
    if (!WideCharToMultiByte(CP_ACP, 0, manual, -1, out, sizeof out, nullptr, nullptr)) out[0] = 0;
    out[259] = 0;
  }
}

// Returns 1 when the job may go on and 2 when the user cancelled or verification failed. The first
// parameter is ignored: the address is worked out again from the options. Changes made by the
// dialogs land in block, whose checksum the caller must then renew.
int PrintTimeAuthentication(const CHAR *, void *cache, DeviceOptionBlock *options, HANDLE printer, OEMDEV *block) {
  const ModelInfo *m = UiModel().info;
  const BoundSettingsExports &e = BoundExports();
  StorePlace place = ModelPlace(printer);
  const std::u16string caption = AuthMessage(8), again = AuthMessage(350), final = AuthMessage(442);
  CHAR address[260];
  GetAuthDeviceAddress(printer, *options, address);
  const bool interimCapable = InterimCapable(), interim = Interim(*options);
  // An interim-server choice on a model that cannot do it counts as authentication off, the same
  // as the disabled value.
  const bool authOn = m && m->UserAuthentication && !OptionIs(*options, "DevUserAuthentication", "DevUserAuthentic_Dis") &&
                      !(OptionIs(*options, "DevUserAuthentication", "DevUserAuthentic_InterSV") && !interimCapable);
  const bool trackOn = m && m->AccountTrackSetting && !OptionIs(*options, "DevAccountTrack", "DevAccountTrack_Dis");
  const bool verify = address[0] && options->nDeviceWord962;
  const bool prompt = options->nDeviceWord964 != 0;
  int result = 1;
  bool verified = false;
  if (authOn || trackOn) {
    BYTE authType = 0;
    DWORD lastCount = 0;
    qv::auth::ReadAuthType(place, &authType);
    qv::auth::ReadLastUpdateCount(place, &lastCount);
    bool communicating = false;
    LONG deviceType = 0;
    // The device is asked only when the answer matters. Otherwise communicating stays false and
    // deviceType 0, which below means no verification and no new stored type.
    if (cache && (verify || interim || (!options->AutoAcquisition && prompt)) && e.isCommunicate)
      communicating = As<IsCommunicateFn>(e.isCommunicate)(printer, cache, address, &deviceType);
    SyncInterimUserType(place, block, *options, authType, lastCount, deviceType != 0, false);
    // Types 2 to 4 are stored as reported and any other nonzero type as 1: 3 stays 3, 7 becomes 1.
    if (options->AutoAcquisition && deviceType != 0)
      qv::auth::WriteAuthType(place, deviceType >= 2 && deviceType <= 4 ? DWORD(deviceType) : 1);
    auto verifyNow = [&](WCHAR (&error)[260]) -> LONG {
      std::memset(error, 0, sizeof error);
      // Without the export this is a failure, not a pass, since only status 0 counts as verified.
      if (!e.verifyAndEncryptKey) return -1;
      return As<VerifyFn>(e.verifyAndEncryptKey)(printer, address, cache, block, options, error, 260,
                                                              interim);
    };
    auto errorText = [&](LONG status, const WCHAR *detail) -> const WCHAR * {
      auto fn = FindSettingsExport<AuthErrorFn>("GetAuthErrorMessage");
      const WCHAR *text = fn ? fn(status, detail) : nullptr;
      return text && text[0] ? text : nullptr;
    };
    if (prompt) {
      // Repeats the dialog until verification succeeds or the user gives up. A failed status
      // without an error text brings the dialog back with no message in between.
      for (;;) {
        auto dialog = FindSettingsExport<AuthDialogFn>(interim ? "Popup_MiddleServerAuthenticDlg" : "Popup_UserAuthenticDlg");
        HANDLE held = printer;
        // The record carries a pointer to held, so that local must live until the dialog returns.
        AuthPopupArgs record{block, options, &held, cache, 0};
        // A missing dialog export is treated like a cancelled dialog and gives 2.
        if (!dialog || dialog(&record) != 1) {
          result = 2;
          break;
        }
        result = 1;
        // When the device cannot be asked, the values entered are accepted as they are.
        if (!verify || !communicating) break;
        WCHAR error[260];
        LONG status = verifyNow(error);
        if (status == 0) {
          verified = true;
          break;
        }
        if (const WCHAR *text = errorText(status, error)) {
          int answer = 0;
          ShowAuthMessage(caption, text, again, MB_YESNO | MB_ICONINFORMATION, &answer);
          if (answer == IDNO) {
            result = 2;
            break;
          }
        }
      }
    } else if (verify && communicating) {
      WCHAR error[260];
      LONG status = verifyNow(error);
      if (status == 0) {
        verified = true;
      } else {
        if (const WCHAR *text = errorText(status, error)) ShowAuthMessage(caption, text, final, MB_ICONINFORMATION, nullptr);
        result = 2;
      }
    }
  }
  // Reached also when authentication and account track are off; it is skipped only after a
  // successful verifyAndEncryptKey call or a result of 2.
  if (result == 1 && !verified && e.getEncryptionKey)
    As<EncryptionKeyFn>(e.getEncryptionKey)(printer, address, cache, block, options);
  return result;
}

// Returns -1 without a job block, 5 when the settings library does not load, and otherwise the
// result of PrintTimeAuthentication.
int AuthenticateAtStartDoc(HANDLE printer, HDC hdc, void *cache, CHAR (&address)[64]) {
  JobBlock job = FetchJobBlock(hdc);
  if (!job) return -1;
  OEMDEV *block = &job->fullDevMode.devmode.block;
  DeviceOptionBlock *options = &job->fullDevMode.settings.Options;
  StorePlace place = ModelPlace(printer);
  int result = 5;
  if (LoadSettingsLibrary()) {
    DWORD lastCount = 0;
    BYTE authType = 0;
    qv::auth::ReadLastUpdateCount(place, &lastCount);
    qv::auth::ReadAuthType(place, &authType);
    WCHAR name[qv::stores::kPrinterNameCapacity] = {};
    const BoundSettingsExports &e = BoundExports();
    if (GetPrinterName(printer, name, qv::stores::kPrinterNameCapacity) && e.getAuthCapability)
      As<GetAuthCapabilityFn>(e.getAuthCapability)(printer, name, cache, options, address, sizeof address);
    address[63] = 0;
    // Runs before PrintTimeAuthentication, which reads the last count again and so does not treat
    // the same server change as new.
    SyncInterimUserType(place, block, *options, authType, lastCount, false, true);
    result = PrintTimeAuthentication(address, cache, options, printer, block);
    // The dialogs changed the block: the render core takes it only with its checksum again.
    UpdateOEMDevChecksum(block);
    // The private settings go out only for a job that may go on, whereas the device options below
    // are sent whatever the result.
    if (result == 1) ExtEscape(hdc, kEscSetPrivateSettings, sizeof *block, reinterpret_cast<LPCSTR>(block), 0, nullptr);
  }
  const ModelInfo *m = UiModel().info;
  auto interimRecord = std::make_unique<InterimRecord>();
  if (m && m->UserAuthentication_M && Interim(*options) && qv::auth::ReadInterimUITmp(place, interimRecord->bytes))
    ExtEscape(hdc, kEscSetInterimUi, sizeof(InterimRecord), reinterpret_cast<LPCSTR>(interimRecord->bytes), 0, nullptr);
  ExtEscape(hdc, kEscSetDeviceOptions, sizeof *options, reinterpret_cast<LPCSTR>(options), 0, nullptr);
  // Clears the block in place, so this has to stay behind the escape that sends it.
  SecureZeroMemory(block, sizeof *block);
  return result;
}

LONG SaveJobAuthToRegistry(HANDLE printer, HDC hdc, const DriverJobId &id) {
  std::u16string company = SettingsCompanyName();
  if (company.empty()) return ERROR_PROC_NOT_FOUND;
  JobBlock job = FetchJobBlock(hdc);
  if (!job) return ERROR_INVALID_HANDLE;
  StorePlace place{printer, company.c_str()};
  qv::auth::JobUserAuthRecord values = qv::auth::MakeJobUserAuthRecord(job->fullDevMode.devmode.block);
  auto interim = std::make_unique<InterimRecord>();  // zero when it cannot be read
  if (!qv::auth::ReadInterimUITmp(place, interim->bytes)) std::memset(interim->bytes, 0, sizeof interim->bytes);
  // The printer key under the resolved name, leading backslashes removed.
  WCHAR name[qv::stores::kPrinterNameCapacity] = {}, resolved[qv::stores::kPrinterNameCapacity] = {},
        driver[qv::stores::kPrinterNameCapacity] = {};
  if (!GetPrinterName(printer, name, qv::stores::kPrinterNameCapacity) || !GetDriverName(printer, driver))
    return ERROR_INVALID_HANDLE;
  const WCHAR *printerPart = name;
  // If the name cannot be resolved, the printer's own name is used for the key.
  if (qv::stores::ResolveCsrPrinterName(name, nullptr, resolved, qv::stores::kPrinterNameCapacity) == ERROR_SUCCESS)
    printerPart = resolved;
  while (*printerPart == u'\\') ++printerPart;
  // Only leading backslashes are gone; inner ones still split the key. A printer part of \\srv\Q1
  // ends the path in srv\Q1, one level deeper than a local printer.
  std::u16string path = u"Software\\" + company + u"\\" + driver + u"\\" + printerPart;
  HKEY key = nullptr;
  LONG status = qv::stores::OpenUserRegistryKey(path.c_str(), &key);
  if (status != ERROR_SUCCESS) return status;
  LONG a = RegSetValueExW(key, u"UserAuth", 0, REG_BINARY, reinterpret_cast<const BYTE *>(&values), sizeof values);
  LONG b = RegSetValueExW(key, u"UserAuth_MiddleServer", 0, REG_BINARY, interim->bytes, sizeof interim->bytes);
  // UserAuthSet becomes 1 as soon as one of the two records was written.
  DWORD set = a == ERROR_SUCCESS || b == ERROR_SUCCESS ? 1 : 0;
  RegSetValueExW(key, u"UserAuthSet", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&set), sizeof set);
  RegSetValueExW(key, u"DriverJobId", 0, REG_BINARY, reinterpret_cast<const BYTE *>(id.text), sizeof id.text);
  // A model without the option gives -1, which is stored as 0xFFFFFFFF.
  DWORD authType = static_cast<DWORD>(DeviceOptionValueIndex(job->fullDevMode.settings.Options, "DevUserAuthentication"));
  // The returned status is that of this write; the outcome of the two records above shows only in
  // UserAuthSet.
  status = RegSetValueExW(key, u"DevOptAuthType", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&authType), sizeof authType);
  RegCloseKey(key);
  SecureZeroMemory(&values, sizeof values);
  return status;
}

// FALSE does not mean the block is unchanged: unless block is null, the record is applied even
// when only part of it could be read, with the defaults underneath.
BOOL LoadAuthSettingsIntoBlock(HANDLE printer, OEMDEV *block, bool) {
  if (!block) return FALSE;
  AuthSettingsRecord record = qv::auth::FreshAuthSettings(UiModel().jobRetentionDefault);
  BOOL all = FillAuthSettings(ModelPlace(printer), &record);
  qv::auth::ApplyAuthSettingsToPageData(block, &record);
  block->nOutputMethod = record.nOutputMethod;
  SecureZeroMemory(&record, sizeof record);
  return all;
}
