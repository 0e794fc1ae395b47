// The device records' hold on the process's model tables, over the render core's model-data loader: one
// reference per device record and one the process keeps from the first record on.
#include "model_hold.h"

#include "model/render_model_load.h"
#include "sibling_path.h"
#include "user_key.h"

namespace qv::render {
namespace {

struct ModelHold {
  HMODULE module = nullptr;
  long builds = 0;
  bool process_reference = false;
};

ModelHold &hold() {
  static ModelHold h;
  return h;
}

}  // namespace

void SetRenderModule(HMODULE module) {
  hold().module = module;
  // The model file and the settings library lie beside the module, wherever the code itself was linked.
  std::u16string folder = ModuleSiblingPath(module, u"");
  if (!folder.empty()) SetRenderModelFolder(folder.c_str());
}
HMODULE RenderModule() { return hold().module; }

bool AcquireRenderModel() {
  bool first = RenderModel().holders == 0;
  if (!LoadRenderModelData()) return false;
  if (first) {
    ++hold().builds;
    qv::stores::SetCompanyName(RenderModel().vendor_name);
  }
  return true;
}

void ReleaseRenderModel() {
  if (RenderModel().holders > 0) ReleaseRenderModelData();
}

void KeepRenderModelForProcess() {
  ModelHold &h = hold();
  if (h.process_reference || RenderModel().holders == 0) return;
  if (LoadRenderModelData()) h.process_reference = true;
}

void DropProcessRenderModel() {
  ModelHold &h = hold();
  if (!h.process_reference) return;
  h.process_reference = false;
  ReleaseRenderModel();
}

const RenderModelState *CurrentRenderModel() { return RenderModel().holders > 0 ? &RenderModel() : nullptr; }
long RenderModelReferences() { return RenderModel().holders; }
long RenderModelBuilds() { return hold().builds; }

}  // namespace qv::render
