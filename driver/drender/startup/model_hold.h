// The process's model tables, read once from the model description beside the render core and held by
// reference count: one reference per device record and one the process keeps from the first record on.
// The tables themselves are the model-data loader's (model/render_model_load.h).
#pragma once

#include <windows.h>

#include "model_info.h"
#include "render_model_data.h"

namespace qv::render {

// Recorded by the library's attach routine; nothing is read then.
void SetRenderModule(HMODULE module);
HMODULE RenderModule();

// One more reference; the first reads the file. False, with nothing kept, when the file cannot be read.
bool AcquireRenderModel();
// One reference less; at zero the tables are freed.
void ReleaseRenderModel();
// The process reference, taken once by the first device record and dropped at detach.
void KeepRenderModelForProcess();
void DropProcessRenderModel();

// The tables while a reference is held; null otherwise.
const RenderModelState *CurrentRenderModel();
inline const ModelInfo *CurrentModelInfo() {
  const RenderModelState *state = CurrentRenderModel();
  return state ? state->model : nullptr;
}
long RenderModelReferences();
// How often the tables were built in this process (tests: built once for several records).
long RenderModelBuilds();

}  // namespace qv::render
