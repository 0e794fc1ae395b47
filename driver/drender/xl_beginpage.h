// BeginPage with its media attributes from the model's "BeginPage" command groups, the media tables, the
// page orientation and the command-table lookups.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xl_state.h"

struct OEMDEV;

namespace qv::render {

struct RenderModelState;
struct BeginPageSettings;

// The page as BeginPage needs it, with the model lookups already made by the caller.
struct XLBeginPageInputs {
  uint16_t tray = 0;            // nDefaultSource
  std::string tray_key;         // the model tray table's key of that tray ("" when none)
  uint16_t paper_id = 0;        // the printed paper
  std::string paper_key;        // its model key
  uint16_t paper_width = 0;     // tenths of a millimetre (PaperGeometry)
  uint16_t paper_length = 0;
  uint16_t media_type = 0;
  std::string media_type_key;   // the model media-type table's key ("" when none)
  int16_t orientation = 1;      // 1 portrait, 2 landscape
  bool rotate180 = false;
  int nup_kind = 0;             // GetNupKind
  bool booklet = false;         // IsDriverBooklet
  uint8_t duplex = 1;           // nDuplex, 1 simplex
  bool duplex_allowed = false;  // IsDuplexPaperAllowed
  bool binding_on_side_portrait = false;     // IsBindingOnSide for portrait
  bool binding_on_side_orientation = false;  // IsBindingOnSide for the page's orientation
};

struct MediaName {
  const char *name;
  uint8_t value;
};

// -1 when the table has no such name (exact comparison).
int FindMediaSize(std::string_view name);
int FindMediaSource(std::string_view name);

// The group of that name, or null when the table is absent or has no such group (case-sensitive).
const std::vector<PageCommandRecord> *FindBeginPageEntry(const char *entry, const XLWriterState &dev);
// Index of the record with that name, or -1.
int FindNameInTable(const std::vector<PageCommandRecord> *records, std::string_view key);

// 0 to 3: portrait, landscape, reverse portrait, reverse landscape; a sheet under N-up or booklet keeps the
// orientation of its first page.
uint8_t GetXLOrientation(XLWriterState &dev, const XLBeginPageInputs &page);

void XLBeginPage(XLWriterState &dev, const XLBeginPageInputs &page);

// BeginPage for a page's settings, looked up in the loaded model (`block` is the job's settings block).
void XLBeginPage(XLWriterState &dev, const RenderModelState &model, const OEMDEV &block,
                 const BeginPageSettings &page);
// BeginPage for the job's current settings.
void XLBeginPageCurrent(XLWriterState &dev, const RenderModelState &model, const OEMDEV &block);

}  // namespace qv::render
