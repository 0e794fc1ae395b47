// Loading and releasing the render core's model state under one lock, so exactly one thread reads the file
// and a release never frees what another holder is about to use. The default input paper comes from the
// settings library QVPDRJ1U, which may not be loaded inside the process attach: that question waits for the
// first load after it.
#include "render_model_load.h"

#include <cstring>
#include <mutex>

#include "model/model_lookups.h"
#include "pjl/job_encryption.h"

namespace qv::render {

namespace {

constexpr WCHAR kModelFile[] = u"QVPDRJ1D.VMD";
constexpr WCHAR kSettingsLibrary[] = u"QVPDRJ1U.DLL";
constexpr DWORD kPaperKeyBytes = 32;

using PFN_Prc_GetDefaultInPaperKey = DWORD(WINAPI *)(LPSTR buffer, DWORD capacity, VmdFile *file);

std::mutex g_lock;
RenderModelState g_state;
WCHAR g_folder[MAX_PATH] = {};  // empty: the render core's own folder

// The render core's own folder with its trailing backslash; false when the module has no usable path.
bool OwnFolder(WCHAR *folder, size_t capacity) {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&OwnFolder), &self)) {
    return false;
  }
  WCHAR path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  size_t cut = 0;
  for (size_t i = 0; i < length; ++i) {
    if (path[i] == u'\\') cut = i + 1;
  }
  if (cut == 0 || cut >= capacity) return false;
  std::memcpy(folder, path, cut * sizeof(WCHAR));
  folder[cut] = u'\0';
  return true;
}

// The settings library's default input-paper key for the user's locale; empty when it or its export is
// missing. The library is freed again at once.
void AskDefaultPaperKey(VmdFile *file, char (&key)[kPaperKeyBytes]) {
  key[0] = '\0';
  WCHAR path[MAX_PATH] = {};
  if (!ModelFolderFile(kSettingsLibrary, path, MAX_PATH)) return;
  HMODULE settings = LoadLibraryW(path);
  if (settings == nullptr) return;
  auto ask = reinterpret_cast<PFN_Prc_GetDefaultInPaperKey>(
      reinterpret_cast<void (*)()>(GetProcAddress(settings, "Prc_GetDefaultInPaperKey")));
  if (ask != nullptr) ask(key, kPaperKeyBytes, file);
  key[kPaperKeyBytes - 1] = '\0';
  FreeLibrary(settings);
}

void ResolveDefaultPaper(VmdFile *file) {
  char key[kPaperKeyBytes] = {};
  AskDefaultPaperKey(file, key);
  int16_t id = 0;
  if (FindPaperIdByKey(file, g_state.model, key[0] != '\0' ? key : nullptr, &id)) {
    g_state.default_paper_id = id;
    g_state.model_default_paper_id = id;
  }
}

VmdFile *OpenModelFile() {
  WCHAR path[MAX_PATH] = {};
  return ModelFolderFile(kModelFile, path, MAX_PATH) ? VmdOpenFile(path) : nullptr;
}

// The first load after an attach asks for the default paper with a reader of its own.
void ResolvePendingDefaultPaper() {
  if (!g_state.default_paper_pending) return;
  g_state.default_paper_pending = false;
  VmdFile *file = OpenModelFile();
  if (file == nullptr) return;
  ResolveDefaultPaper(file);
  VmdCloseFile(file);
}

BOOL LoadLocked(bool at_attach) {
  if (g_state.model != nullptr) {
    if (!at_attach) ResolvePendingDefaultPaper();
    ++g_state.holders;
    return TRUE;
  }
  VmdFile *file = OpenModelFile();
  if (file == nullptr) return FALSE;
  ModelInfo *model = BuildModelInfo(file);
  if (model == nullptr) {
    VmdCloseFile(file);
    return FALSE;
  }
  g_state.model = model;
  if (at_attach) {
    g_state.default_paper_pending = true;
  } else {
    g_state.default_paper_pending = false;
    ResolveDefaultPaper(file);
  }
  VmdLoadJobRetentionDefault(file, model, &g_state);
  DeviceOptionFeature *options = BuildDeviceOptionList(file, model);
  if (options == nullptr) {
    FreeModelInfo(model);
    g_state.model = nullptr;
    g_state.default_paper_pending = false;
    VmdCloseFile(file);
    return FALSE;
  }
  g_state.device_options = options;
  // The module's process list is what the shared option checks read (font memory, the escapes' option tests).
  ProcessDeviceOptionList() = options;
  ++g_state.holders;
  VmdLoadVendorName(file, &g_state);
  ReadEncryptionSettings(file);
  VmdCloseFile(file);
  return TRUE;
}

}  // namespace

const RenderModelState &RenderModel() { return g_state; }

void SetRenderModelFolder(const WCHAR *folder) {
  std::lock_guard lock(g_lock);
  g_folder[0] = u'\0';
  if (folder == nullptr) return;
  size_t length = std::char_traits<char16_t>::length(folder);
  if (length + 1 >= MAX_PATH) return;
  std::memcpy(g_folder, folder, length * sizeof(WCHAR));
  if (length > 0 && g_folder[length - 1] != u'\\') g_folder[length++] = u'\\';
  g_folder[length] = u'\0';
}

bool ModelFolderFile(const WCHAR *name, WCHAR *path, size_t capacity) {
  WCHAR folder[MAX_PATH] = {};
  if (g_folder[0] != u'\0') {
    std::memcpy(folder, g_folder, sizeof folder);
  } else if (!OwnFolder(folder, MAX_PATH)) {
    return false;
  }
  size_t folder_length = std::char_traits<char16_t>::length(folder);
  size_t name_length = std::char_traits<char16_t>::length(name);
  if (folder_length + name_length + 1 > capacity) return false;
  std::memcpy(path, folder, folder_length * sizeof(WCHAR));
  std::memcpy(path + folder_length, name, (name_length + 1) * sizeof(WCHAR));
  return true;
}

}  // namespace qv::render

BOOL LoadRenderModelData() {
  std::lock_guard lock(qv::render::g_lock);
  return qv::render::LoadLocked(false);
}

BOOL LoadRenderModelDataAtAttach() {
  std::lock_guard lock(qv::render::g_lock);
  return qv::render::LoadLocked(true);
}

void ReleaseRenderModelData() {
  using qv::render::g_state;
  std::lock_guard lock(qv::render::g_lock);
  if (g_state.holders <= 0) return;  // an unmatched release frees nothing twice
  if (--g_state.holders > 0) return;
  FreeModelInfo(g_state.model);
  if (ProcessDeviceOptionList() == g_state.device_options) ProcessDeviceOptionList() = nullptr;
  FreeDeviceOptionList(g_state.device_options);
  // Everything read from the freed model goes with it: a later load of a model that names no default paper
  // or vendor must not report the old one's.
  g_state = qv::render::RenderModelState{};
}

// The loaded model's answer to the common capability lookup.
LONG GetModelCapabilityValue(DWORD type) { return ModelCapabilityValue(qv::render::RenderModel().model, type); }
