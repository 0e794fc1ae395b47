// The process's model tables and their reference count.
#include "model_hold.h"

#include <cstring>
#include <memory>

#include "device_options.h"
#include "sibling_path.h"
#include "user_key.h"
#include "vmd_file.h"

namespace qv::render {
namespace {

// The tables exist while the reference count is above zero. The process flag marks that one of
// those references belongs to the process itself, so it can be added and dropped only once.
struct ModelHold {
  HMODULE module = nullptr;
  RenderModelState state;
  DeviceOptionFeature *device_options = nullptr;
  long references = 0;
  long builds = 0;
  bool process_reference = false;
};

ModelHold &hold() {
  static ModelHold h;
  return h;
}

struct VmdCloser {
  void operator()(VmdFile *f) const { VmdCloseFile(f); }
};

using PFN_GetDefaultInPaperKey = UINT(WINAPI *)(LPSTR key, UINT capacity, VmdFile *file);

// The settings library names the locale's default input paper; it is loaded for the question only.
void AskDefaultInPaperKey(VmdFile *file, char (&key)[32]) {
  // The library is looked for beside the render module, so the module must be set before the first
  // model is acquired. If the library or its export is missing, the key stays as the caller
  // cleared it.
  std::u16string path = ModuleSiblingPath(hold().module, u"QVPDRJ1U.DLL");
  HMODULE settings = path.empty() ? nullptr : LoadLibraryW(path.c_str());
  if (settings == nullptr) return;
  auto ask = reinterpret_cast<PFN_GetDefaultInPaperKey>(
      reinterpret_cast<void *>(GetProcAddress(settings, "Prc_GetDefaultInPaperKey")));
  if (ask != nullptr) ask(key, sizeof key, file);
  key[sizeof key - 1] = '\0';
  FreeLibrary(settings);
}

bool BuildTables(ModelHold &h) {
  std::u16string path = ModuleSiblingPath(h.module, u"QVPDRJ1D.VMD");
  if (path.empty()) return false;
  // The owner closes the file on every return path, after all the loaders below have read from it.
  std::unique_ptr<VmdFile, VmdCloser> file(VmdOpenFile(path.c_str()));
  if (!file) return false;
  ModelInfo *model = BuildModelInfo(file.get());
  if (model == nullptr) return false;
  DeviceOptionFeature *options = BuildDeviceOptionList(file.get(), model);
  // The state is replaced only once the model is built, so an earlier failure leaves the hold
  // untouched.
  h.state = RenderModelState{};
  h.state.model = model;
  char key[32] = {};
  AskDefaultInPaperKey(file.get(), key);
  int16_t id = 0;
  // An empty key is passed on as null, and a failed lookup leaves the default paper id at its
  // initial value.
  if (FindPaperIdByKey(file.get(), model, key[0] ? key : nullptr, &id)) h.state.model_default_paper_id = id;
  VmdLoadJobRetentionDefault(file.get(), model, &h.state);
  VmdLoadVendorName(file.get(), &h.state);
  qv::stores::SetCompanyName(h.state.vendor_name);
  h.device_options = options;
  ++h.builds;
  return true;
}

void FreeTables(ModelHold &h) {
  FreeModelInfo(h.state.model);
  FreeDeviceOptionList(h.device_options);
  h.state.model = nullptr;
  h.device_options = nullptr;
}

}  // namespace

void SetRenderModule(HMODULE module) { hold().module = module; }
HMODULE RenderModule() { return hold().module; }

bool AcquireRenderModel() {
  ModelHold &h = hold();
  // Only the step from zero builds. A failed build leaves the count at zero, so the next call
  // tries again.
  if (h.references == 0 && !BuildTables(h)) return false;
  ++h.references;
  return true;
}

void ReleaseRenderModel() {
  ModelHold &h = hold();
  if (h.references == 0) return;
  // Acquire, keep, release counts 1, 2, 1, so the tables survive; dropping the process reference
  // then reaches 0 and frees them.
  if (--h.references == 0) FreeTables(h);
}

void KeepRenderModelForProcess() {
  ModelHold &h = hold();
  // The process can only hold on to a model already in use; this never triggers a build.
  if (h.process_reference || h.references == 0) return;
  ++h.references;
  h.process_reference = true;
}

void DropProcessRenderModel() {
  ModelHold &h = hold();
  if (!h.process_reference) return;
  h.process_reference = false;
  ReleaseRenderModel();
}

const RenderModelState *CurrentRenderModel() {
  // The pointer is to the shared state itself, so what it shows lasts only as long as a reference
  // is held.
  return hold().references > 0 ? &hold().state : nullptr;
}
long RenderModelReferences() { return hold().references; }
long RenderModelBuilds() { return hold().builds; }

}  // namespace qv::render
