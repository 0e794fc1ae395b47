/*
 * Writes the operators that open an image, carry blocks of its rows and close it. Values go out
 * before the attribute ids that name them, and the operator comes last. The caller must send
 * begin, blocks and end in that order, as nothing here tracks it.
 */
#include "image/xl_image.h"

#include "xl_encoder.h"

namespace qv::render {
namespace {
constexpr uint8_t kBeginImage = 0xB0, kReadImage = 0xB1, kEndImage = 0xB2;
}

void XLBeginImage(XLWriterState &dev, uint16_t source_width, uint16_t source_height, int bitmap_format,
                  uint8_t color_mapping, const RECTL &destination) {
  uint8_t depth = bitmap_format == 1 ? 0 : bitmap_format == 2 ? 1 : 2;
  XLBytes b;
  b.ubyte(color_mapping).attr(xl::kColorMapping).ubyte(depth).attr(xl::kColorDepth);
  b.uint16(source_width).attr(xl::kSourceWidth).uint16(source_height).attr(xl::kSourceHeight);
  // Sent as a size; the rectangle's position is left out.
  b.uint16_xy(static_cast<uint16_t>(destination.right - destination.left),
              static_cast<uint16_t>(destination.bottom - destination.top))
      .attr(xl::kDestinationSize);
  b.op(kBeginImage);
  WriteStreamBytes(dev, b);
}

void XLReadImage(XLWriterState &dev, const uint8_t *data, uint16_t start_line, uint16_t block_height,
                 uint32_t data_length, uint8_t compression) {
  // The announced length must match the bytes that follow, so null data announces 0.
  if (data == nullptr) data_length = 0;
  XLBytes b;
  b.uint16(start_line).attr(xl::kStartLine).uint16(block_height).attr(xl::kBlockHeight);
  b.ubyte(compression).attr(xl::kCompressMode).op(kReadImage).data_length(data_length);
  WriteStreamBytes(dev, b);
  if (data_length > 0) WriteStreamBytes(dev, std::span(data, data_length));
}

void XLEndImage(XLWriterState &dev) { WriteStreamBytes(dev, XLBytes().op(kEndImage)); }

}  // namespace qv::render
