// Small questions the render core and the PostScript plug-in ask of the model while they lay out and open
// pages and write the job header: which features the driver performs itself, whether a paper may go on both
// sides, which model paper, size, margins and command stand for the job's paper, and which media and
// resolution rows match the job's settings. Pure functions of the model record and the settings block: nothing
// is allocated or changed. Names and command texts point into the model record and live as long as it does.
#pragma once

#include <windows.h>

#include <cstdint>

#include "layout_geometry.h"
#include "paper_geometry.h"
#include "model_info.h"
#include "oemdev.h"

// The first seven fields of a page's settings record (sizes in 0.1 mm).
struct PageSettingsHead {
  uint16_t nPaperSize;
  uint16_t nPaperWidth;
  uint16_t nPaperLength;
  uint16_t nOutPaperSize;
  uint16_t nOutPaperWidth;
  uint16_t nOutPaperLength;
  uint16_t nMediaType;
};
static_assert(sizeof(PageSettingsHead) == 14);

struct PaperSize32 {
  LONG cx, cy;
};
struct PaperMargins {
  LONG left, top, right, bottom;
};

// Capabilities (the type's low 8 bits count; unknown types answer 1).
LONG ModelCapabilityValue(const ModelInfo *model, DWORD type);
BOOL IsDriverBooklet(const ModelInfo *model, const OEMDEV &block);
BOOL IsDriverRelayout(const ModelInfo *model, const OEMDEV &block);
BOOL IsDriverFrontCover(const ModelInfo *model, const OEMDEV &block);
BOOL IsDriverBackCover(const ModelInfo *model, const OEMDEV &block);
BOOL IsDriverOhpInterleave(const ModelInfo *model, const OEMDEV &block);
BOOL IsSeparatorPageOn(const ModelInfo *model, const OEMDEV &block);

// Duplex: FALSE prints the page simplex.
BOOL IsDuplexPaperAllowed(const ModelInfo *model, const PageSettingsHead &page);
BOOL DuplexPaperRuleDefault(const PageSettingsHead &page);
BOOL DuplexPaperRuleType3(const PageSettingsHead &page);
BOOL DuplexPaperRuleType4(const PageSettingsHead &page);

// 15 or 17; under the Combination layout the orientation is turned first.
LONG ResolveAutoBindingPosition(const ModelInfo *model, SHORT paper, SHORT orientation, const OEMDEV &block);

// Papers. Every out argument may be null; those given are cleared first.
BOOL PaperAllowsPrintPosition(const ModelInfo *model, SHORT paper, SHORT out_paper);
BOOL GetPaperEntry(const ModelInfo *model, SHORT paper, BOOL use_output_size, const OEMDEV &block,
                   const char **name, SHORT *id, PaperGeometry *geometry, const char **command);
BOOL GetOutputPaperEntry(const ModelInfo *model, const OEMDEV &block, const char **name, SHORT *id,
                         PaperGeometry *geometry, const char **command);
BOOL GetJobPaperSize(const ModelInfo *model, const OEMDEV &block, PaperSize32 *size, PaperMargins *margins);
BOOL GetJobPaperEntry(const ModelInfo *model, const OEMDEV &block, const char **name, SHORT *id,
                      PaperGeometry *geometry, const char **command);
BOOL IsOutputAsDocumentPaper(const ModelInfo *model, const OEMDEV &block);

// Media and trays.
BOOL FindMediaTypeIndex(const ModelInfo *model, const OEMDEV &block, int *index);
BOOL FindResolutionIndex(const ModelInfo *model, const OEMDEV &block, int *index);
