// What BeginPage needs of a page, looked up in the loaded model: the printed paper's key, id and size, the
// tray and media-type keys, the duplex and binding answers. A page whose output follows a document paper the
// model cannot print takes the model's default input paper; under MediaTypeDetail the tray decides the
// media type.
#pragma once

#include <cstdint>

#include "model/model_lookups.h"
#include "render_model_data.h"
#include "xl_beginpage.h"

namespace qv::render {

// The page's own settings, as its page-settings record holds them.
struct BeginPageSettings {
  PageSettingsHead paper;
  uint16_t tray = 0;        // nDefaultSource
  int16_t orientation = 1;  // 1 portrait, 2 landscape
  bool rotate180 = false;
  uint8_t duplex = 1;       // nDuplex
};

// The current settings of the job's block as a page's settings.
BeginPageSettings PageSettingsFromBlock(const OEMDEV &block);

// `block` is the job's settings block; the page's settings are applied to a copy of it for the lookups.
XLBeginPageInputs ResolveBeginPageInputs(const RenderModelState &state, const OEMDEV &block,
                                         BeginPageSettings page);

}  // namespace qv::render
