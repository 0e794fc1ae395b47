// The PCL XL writers' state: the page-level encoder state and the graphics cache. The job's device record
// embeds one XLWriterState; the writers see nothing else of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "page_commands.h"
#include "xl_sink.h"

namespace qv::render {

inline constexpr uint8_t kCacheUnknown = 255;

struct XLCachedValue {
  uint8_t kind = kCacheUnknown;  // 255 unknown, 1 null, 2 grey, 3 RGB, 4 selected pattern, 5 pattern just defined
  std::vector<uint8_t> value;
};

struct XLGraphicsCache {
  XLCachedValue brush;
  bool brush_no_ink = false;
  XLCachedValue pen;
  bool pen_no_ink = false;
  uint8_t color_space_kind = kCacheUnknown;  // 1 without palette, 2 with palette
  uint8_t color_space = 0;                   // 1 grey, 2 RGB
  std::vector<uint8_t> palette;
  bool palette_has_color = false;
  uint8_t dash_kind = kCacheUnknown;  // 1 solid, 2 dashed
  std::vector<uint16_t> dash;
  int32_t pen_width = -1;
  uint8_t fill_mode = 0;
  uint8_t clip_mode = 0;
  int32_t rop3 = -1;
  bool paint_tx_set = true;
  bool source_tx_set = true;
  // Character attributes in force; an angle of -1 makes the next SetCharAngle go out.
  int16_t char_angle = 0;
  float char_scale[2] = {0, 0}, char_shear[2] = {0, 0};  // x, y
  float char_bold = 0;
  uint16_t page_clip_done = 0xFFFF;
  uint16_t pattern_id = 1;
  bool define_pattern_first = true;
  std::vector<uint16_t> white_patterns;
  uint32_t ink_marks = 0;
};

// Ink mark bits of a page.
enum XLInkMark : uint32_t {
  kInkText = 0x1, kInkImage = 0x2, kInkCloseSubPath = 0x4, kInkPaintPath = 0x8, kInkBezierPath = 0x20,
  kInkLinePath = 0x40, kInkBezierRelPath = 0x80, kInkLineRelPath = 0x100, kInkRectanglePath = 0x400,
  kInkRectangle = 0x1000,
};

struct XLPageState {
  uint16_t last_tray = 0;
  uint16_t last_media_type = 0;
  uint8_t duplex_in_force = 0;
  uint8_t duplex_written = 0;
  uint8_t recorded_orientation = 0;
  bool orientation_recorded = false;
  int16_t origin_x = 0, origin_y = 0;
  uint32_t side_counter = 0;
  uint32_t sheet_side_total = 0;
  uint16_t last_copies = 0;
  uint16_t copies_override = 0;
  bool settings_changed = false;  // the page's settings differ from the previous page's
};

// What the writers read of the job's settings.
struct XLJobSettings {
  int32_t x_dpi = 600, y_dpi = 600;
  uint8_t protocol_class = 2, protocol_revision = 1;
  int16_t color_mode = 1;      // 1 grey
  bool color_pattern = false;  // 32x32 pattern cells
  bool stop_blank_paper = false;
  bool ui_drawing = false;
  uint8_t print_black = 0;     // monochrome print in black: 0 off, 1 fills and text, 2 text only
  bool duplex_applies = false;  // duplex printing applies to the current settings
  // The watermark being drawn: its colour (0x00BBGGRR), behind the page, drawn as a solid screen (type 2).
  uint32_t watermark_color = 0;
  bool watermark_behind = false;
  bool watermark_solid = false;
};

// What the page clip is made from; the page start fills it from the job's layout.
struct XLPageClipInputs {
  bool relayout = false;        // the driver lays out N-up or booklet sheets
  bool booklet = false;
  int nup_kind = 0;             // 1 and 3 turn the cell
  bool scale_auto = true;
  int32_t scale = 100;          // manual zoom in percent
  int32_t fit_percent = 100;    // the zoom that fits the document page on the printed paper
  bool output_as_page = true;   // the printed paper follows the page's paper or has its size
  bool poster = false;          // poster kinds of N-up
  // The document page in device pixels.
  int32_t paper_width = 0, paper_height = 0, printable_width = 0, printable_height = 0;
  int32_t left_offset = 0, top_offset = 0;
  // Printable areas of the document page and of the printed paper in 0.1 mm, the printed one also in pixels.
  int32_t page_printable_width_mm10 = 0, page_printable_height_mm10 = 0;
  int32_t out_printable_width_mm10 = 0, out_printable_height_mm10 = 0;
  int32_t out_printable_width = 0, out_printable_height = 0;
};

// Soft-font bookkeeping of the job: what the downloads have cost so far, and whether a BeginChar is open.
struct XLFontState {
  uint32_t bytes_sent = 0;
  bool char_download_open = false;
};

struct XLWriterState {
  ByteSink *sink = nullptr;
  XLFontState fonts;
  XLJobSettings settings;
  XLPageClipInputs page_clip;
  XLPageState page;
  XLGraphicsCache gs;
  const std::vector<ModelCommandGroup> *begin_page_table = nullptr;  // null when the command file is absent
};

}  // namespace qv::render
