// The render core's process-wide model state: read once from QVPDRJ1D.VMD beside the render core, shared by
// the attached library and every enabled device record, freed when the last holder lets go.
#pragma once

#include <windows.h>

#include "render_model_data.h"

namespace qv::render {

// The state while at least one holder keeps it (read-only for them).
const RenderModelState &RenderModel();

// The folder the model file and the settings library are taken from; null (the default) is the render
// core's own folder. Tests point it at a folder of their own.
void SetRenderModelFolder(const WCHAR *folder);

// Path of `name` in the model folder; false when it does not fit MAX_PATH.
bool ModelFolderFile(const WCHAR *name, WCHAR *path, size_t capacity);

}  // namespace qv::render

// Makes the model state available and counts one more holder; FALSE when the model file cannot be read or
// the model record or device-option list cannot be built (nothing is then kept or counted).
BOOL LoadRenderModelData();
// The same from the process attach, where no other library may be loaded: the default input paper is asked
// of the settings library by the first later LoadRenderModelData.
BOOL LoadRenderModelDataAtAttach();
// One holder lets go; the last frees the model record and the device-option list.
void ReleaseRenderModelData();
