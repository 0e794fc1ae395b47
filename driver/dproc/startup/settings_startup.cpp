#include "settings_startup.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "constraint_engine.h"
#include "model_generation.h"
#include "constraint_file.h"
#include "device_data_library.h"
#include "message_texts.h"
#include "model_load.h"
#include "settings_helpers.h"
#include "page_frame.h"
#include "sibling_path.h"
#include "tab_tooltips.h"
#include "version_page.h"

namespace {

HINSTANCE g_instance = nullptr;
INIT_ONCE g_once = INIT_ONCE_STATIC_INIT;
bool g_started = false;
// The start-up's own readers reach the DEVMODE model too, so the thread running it must not wait for itself. A
// thread id rather than thread-local data: the library is loaded and unloaded many times in a process, and
// thread-local blocks of unloaded libraries are what the leak checker stumbles over at exit.
std::atomic<DWORD> g_startingThread{0};
HMODULE g_imageLibrary = nullptr;
HMODULE g_templateLibrary = nullptr;

constexpr std::array<int, 28> kHintDialogs = {200, 201, 202, 203, 204, 205, 206, 207, 208, 100,
                                              101, 109, 112, 104, 105, 161, 102, 107, 131, 2171,
                                              163, 127, 158, 160, 159, 115, 168, 187};
struct HintBlocks {
  HGLOBAL large = nullptr;  // 400 bytes
  HGLOBAL small = nullptr;  // 36 bytes
};
std::array<HintBlocks, kHintDialogs.size()> g_hints;

HMODULE LoadSibling(const char16_t *name) {
  std::u16string path = ModuleSiblingPath(g_instance, name);
  return path.empty() ? nullptr : LoadLibraryInContextOf(g_instance, path.c_str());
}

// The constraint file's version value, from the ANSI code page, when its name is "Ver_Cst".
void TakeConstraintVersion() {
  const ConstraintVmdHeader &h = ProcessConstraintRules().header;
  char name[sizeof h.szVersionName + 1] = {};
  char value[sizeof h.szVersionValue + 1] = {};
  std::memcpy(name, h.szVersionName, sizeof h.szVersionName);
  std::memcpy(value, h.szVersionValue, sizeof h.szVersionValue);
  WCHAR wide[32] = {};
  if (MultiByteToWideChar(CP_ACP, 0, value, -1, wide, 32) == 0) wide[31] = 0;
  wide[31] = 0;
  SetConstraintVersion(name, wide);
}

void StartUp() {
  g_imageLibrary = LoadSibling(LibrarySiblingName(u"QVPDRJ1R.DLL"));
  SetImgResInst(g_imageLibrary);
  if (!g_templateLibrary) g_templateLibrary = LoadSibling(LibrarySiblingName(u"QVPDRJ1S.DLL"));
  SetDialogTemplateLibrary(g_templateLibrary);
  for (HintBlocks &b : g_hints) {
    b.large = GlobalAlloc(GHND, 400);
    b.small = GlobalAlloc(GHND, 36);
  }
  ResetComponentVersions();
  LoadModelVmd(g_instance);
  BindDeviceDataLibrary(g_instance);
  SetModelDeviceCapabilities(
      DeviceDataFunction<DeviceDataCapabilitiesFn>(DeviceDataEntry::DDProc_DeviceCapabilities));
  std::u16string rules = ModuleSiblingPath(g_instance, kConstraintFileName);
  VmdFile *ruleFile = rules.empty() ? nullptr : VmdOpenFile(rules.c_str());
  const SettingsModel &m = GetSettingsModel();
  SetUpConstraintTables(ruleFile, m.info, m.deviceOptions);
  if (ruleFile) VmdCloseFile(ruleFile);
  LoadDriverVersion(g_instance);
  LoadCommandVersion(g_instance);
  TakeConstraintVersion();
  g_started = true;
}

BOOL CALLBACK RunStartUp(PINIT_ONCE, PVOID, PVOID *) {
  g_startingThread = GetCurrentThreadId();
  StartUp();
  g_startingThread = 0;
  return TRUE;
}

}  // namespace

void SetSettingsInstance(HINSTANCE instance) { g_instance = instance; }
HINSTANCE SettingsInstance() { return g_instance; }

void EnsureSettingsStarted() {
  if (g_startingThread.load() != GetCurrentThreadId()) InitOnceExecuteOnce(&g_once, RunStartUp, nullptr, nullptr);
}
bool SettingsStarted() { return g_started; }

HGLOBAL DialogHintBlock(int dialogId, bool large) {
  for (size_t i = 0; i < kHintDialogs.size(); ++i)
    if (kHintDialogs[i] == dialogId) return large ? g_hints[i].large : g_hints[i].small;
  return nullptr;
}

void ShutDownSettings() {
  if (!g_started) return;
  qv::stores::ClearTextPools();
  ClearPageTabTexts();
  for (HintBlocks &b : g_hints) {
    if (b.large) GlobalFree(b.large);
    if (b.small) GlobalFree(b.small);
    b = {};
  }
  if (g_imageLibrary) FreeLibrary(g_imageLibrary);
  g_imageLibrary = nullptr;
  SetImgResInst(nullptr);
  // The stop-icon tooltips, the rule table, the engine's facts and its run-time table.
  TearDownConstraintTables();
  SetModelDeviceCapabilities(nullptr);
  FreeModelVmdData();
  UnbindDeviceDataLibrary();
  // The template library stays loaded: its templates may back dialogs still open elsewhere.
  g_started = false;
  g_once = INIT_ONCE_STATIC_INIT;
}
