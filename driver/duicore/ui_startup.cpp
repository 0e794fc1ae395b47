// The UI driver's process state: module, lock, first-use start-up, the settings library and the model data.
#include <commctrl.h>

#include <mutex>

#include "cipher_settings.h"
#include "device_options.h"
#include "media_type_lists.h"
#include "message_texts.h"
#include "settings_helpers.h"
#include "sibling_path.h"
#include "ui_module.h"
#include "user_key.h"
#include "vmd_file.h"

namespace {

// Keeps one process-wide state and fills it on first use. The attach records the module and makes
// the lock; accessors that need more go through EnsureUiStarted, which runs StartUp once: common
// controls, theme, model data, then the settings library's entry points. The module has to be set
// before that, because the paths of the data file and the library derive from it. The detach
// releases what was built but leaves the once flags set, so a later accessor does not build it
// again.
struct ProcessState {
  HMODULE module = nullptr;
  CRITICAL_SECTION lock{};
  bool lockMade = false;
  std::once_flag started;
  // Separate from `started` because LoadSettingsLibrary runs inside StartUp: a nested call_once on
  // the flag already being run would deadlock.
  std::once_flag libraryTried;
  HMODULE settings = nullptr;
  BoundSettingsExports exports;
  UiModelData model;
  DeviceOptionFeature *deviceOptions = nullptr;
  MediaTypeLists *mediaTypes = nullptr;
  // True only when the message strings loaded, so the detach frees them in just that case.
  bool messages = false;
};

ProcessState &State() {
  static ProcessState state;
  return state;
}

template <class Fn>
void Bind(HMODULE module, const char *name, Fn &out) {
  out = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Names must match the library's exports exactly; one that is not found leaves its member null
// without any error, so callers test each pointer.
void BindSettingsLibraryExports(HMODULE module, BoundSettingsExports &e) {
  if (!module) return;
  Bind(module, "LAPICom_Create", e.linkCacheCreate);
  Bind(module, "LAPICom_Delete", e.linkCacheDelete);
  Bind(module, "Bidi_PrnterEvent_Initialize", e.printerEventInitialize);
  Bind(module, "Bidi_DocumentPropertySheets_Init", e.documentSheetsInit);
  Bind(module, "Bidi_DevicePropertySheets_Init", e.deviceSheetsInit);
  Bind(module, "Bidi_PrintStart_GetAuthCapability", e.getAuthCapability);
  Bind(module, "Bidi_PrintStart_VerifyAndEncryptKey", e.verifyAndEncryptKey);
  Bind(module, "Bidi_PrintStart_GetEncryptionKey", e.getEncryptionKey);
  Bind(module, "Bidi_PrintStart_IsCommunicate", e.isCommunicate);
}

// Reads the model data beside the UI driver; a missing file leaves no model record.
void LoadUIModelVmd(ProcessState &s) {
  std::u16string path = UiSiblingPath(u"QVPDRJ1D.VMD");
  VmdFile *file = path.empty() ? nullptr : VmdOpenFile(path.c_str());
  if (!file) return;
  FreeDeviceOptionList(s.deviceOptions);
  s.deviceOptions = nullptr;
  // The model record comes first because the readers below take it; without it the device options,
  // media types and message strings stay unloaded.
  s.model.info = BuildModelInfo(file);
  if (!s.model.info) {
    VmdCloseFile(file);
    return;
  }
  VmdReadJobRetentionDefault(file, s.model.info, &s.model.jobRetentionDefault);
  s.deviceOptions = BuildDeviceOptionList(file, s.model.info);
  qv::cipher::LoadUiEncryptionSettings(file, qv::cipher::UiCipherSettings());
  SectionRange copies{};
  // Without a Copies section the maximum keeps its initial 0.
  if (VmdReadSectionRange(file, "Copies", &copies)) s.model.maximumCopies = copies.nMaximum;
  s.model.excelJobCtrlDefault = 0;
  s.model.info->nDefaultSettings = 0;
  if (VmdReadVendorName(file, s.model.vendorName)) qv::stores::SetCompanyName(s.model.vendorName);
  s.mediaTypes = BuildMediaTypeLists(file, s.model.info);
  s.messages = qv::stores::VmdLoadMessageStrings(file) != FALSE;
  VmdCloseFile(file);
}

// Loads a library under the activation context of the module's manifest (resource 2).
HMODULE LoadWithManifest(const char16_t *path) { return LoadLibraryInContextOf(State().module, path); }

void StartUp(ProcessState &s) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  if (HMODULE theme = LoadWithManifest(u"UxTheme.dll")) {
    using SetPropsFn = void(WINAPI *)(DWORD);
    SetPropsFn set = nullptr;
    Bind(theme, "SetThemeAppProperties", set);
    if (set) set(STAP_ALLOW_NONCLIENT | STAP_ALLOW_CONTROLS | STAP_ALLOW_WEBCONTENT);
    FreeLibrary(theme);
  }
  LoadUIModelVmd(s);
  BindSettingsLibraryExports(LoadSettingsLibrary(), s.exports);
}

}  // namespace

HMODULE UiModule() { return State().module; }
void SetUiModule(HMODULE module) { State().module = module; }

std::u16string UiSiblingPath(const char16_t *name) { return ModuleSiblingPath(UiModule(), name); }

void UiProcessAttach(HMODULE module) {
  ProcessState &s = State();
  s.module = module;
  if (!s.lockMade) InitializeCriticalSection(&s.lock);
  s.lockMade = true;
}

// Each pointer or flag is cleared once its resource is released, so a second detach finds nothing
// left to release.
void UiProcessDetach() {
  ProcessState &s = State();
  FreeDeviceOptionList(s.deviceOptions);
  s.deviceOptions = nullptr;
  FreeModelInfo(s.model.info);
  s.model.info = nullptr;
  FreeMediaTypeLists(s.mediaTypes);
  s.mediaTypes = nullptr;
  if (s.messages) qv::stores::FreeMessageStrings();
  s.messages = false;
  if (s.settings) FreeLibrary(s.settings);
  s.settings = nullptr;
  if (s.lockMade) DeleteCriticalSection(&s.lock);
  s.lockMade = false;
}

// Other threads wait here until StartUp has returned. Code inside StartUp must use the state it is
// handed, not UiModel() or BoundExports(), which would re-enter this flag and deadlock.
void EnsureUiStarted() {
  ProcessState &s = State();
  std::call_once(s.started, [&] { StartUp(s); });
}

UiLockScope::UiLockScope() {
  ProcessState &s = State();
  if (!s.lockMade) {
    InitializeCriticalSection(&s.lock);
    s.lockMade = true;
  }
  EnterCriticalSection(&s.lock);
}
UiLockScope::~UiLockScope() { LeaveCriticalSection(&State().lock); }

// One attempt per process: a failed load is remembered as null and not retried, even if the file
// appears later.
HMODULE LoadSettingsLibrary() {
  ProcessState &s = State();
  std::call_once(s.libraryTried, [&] {
    std::u16string path = UiSiblingPath(u"QVPDRJ1U.DLL");
    if (!path.empty()) s.settings = LoadWithManifest(path.c_str());
  });
  return s.settings;
}

const BoundSettingsExports &BoundExports() {
  EnsureUiStarted();
  return State().exports;
}

const UiModelData &UiModel() {
  EnsureUiStarted();
  return State().model;
}

const DeviceOptionFeature *UiDeviceOptionList() {
  // Called for the start-up it triggers; the list is null until that has run.
  UiModel();
  return State().deviceOptions;
}

LONG ModelMaximumCopies() { return UiModel().maximumCopies; }

int GetWindowsVersionClass() {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExW(&v)) return -1;
  if (v.dwMajorVersion == 4) {
    if (v.dwPlatformId == VER_PLATFORM_WIN32_NT) return 102;
    return v.dwMinorVersion == 0 ? 2 : 3;
  }
  // 5.0 gives 103, 5.1 falls through to 104 and 5.2 gives 105; major 6 and up reach the -1 below.
  if (v.dwMajorVersion == 5) return v.dwMinorVersion == 0 ? 103 : v.dwMinorVersion == 2 ? 105 : 104;
  return -1;
}
