// The render core's model state read from the model description beyond the model record: the default
// paper's id, the job-retention default and the vendor name of the per-user registry paths.
#pragma once

#include <windows.h>

#include <cstdint>

#include "device_options.h"
#include "model_info.h"
#include "vmd_file.h"

namespace qv::render {

struct RenderModelState {
  ModelInfo *model = nullptr;
  DeviceOptionFeature *device_options = nullptr;  // built and freed with the model record
  LONG holders = 0;                               // the attached library and every enabled device record
  bool default_paper_pending = false;             // loaded at attach: the settings library is asked later
  int16_t default_paper_id = 9;         // the page set-up's fallback paper
  int16_t model_default_paper_id = -1;  // -1: the model named no default paper
  uint8_t job_retention_default = 0;
  WCHAR vendor_name[256] = u"VELDRA QUORSEN";
};

}  // namespace qv::render

// Paper id of the "PaperSize" record whose key equals `key` (case-insensitive), or of the section's default
// record when `key` is null or matches none. FALSE when the section is missing or unreadable.
BOOL FindPaperIdByKey(VmdFile *file, const ModelInfo *model, LPCSTR key, int16_t *id);
// With job retention enabled and listed, a positive value of the section's default record becomes the default.
void VmdLoadJobRetentionDefault(VmdFile *file, const ModelInfo *model, qv::render::RenderModelState *state);
// The last "VendorName" record of "RegistryKeySetting" replaces the vendor name (at most 127 characters).
void VmdLoadVendorName(VmdFile *file, qv::render::RenderModelState *state);
