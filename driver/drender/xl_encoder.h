// PCL XL stream encoder: the byte forms of values, attribute identifiers and operators (little-endian
// binding), the stream header and session, page transforms, EndPage, named streams and the numeric helpers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "decimal_text.h"
#include "xl_state.h"

namespace qv::render {

namespace xl {
// Data-type tags and the operators and attributes we write (PCL XL Feature Reference 2.1).
enum Tag : uint8_t {
  kUByte = 0xC0, kUInt16 = 0xC1, kUInt32 = 0xC2, kSInt16 = 0xC3, kReal32 = 0xC5, kUByteArray = 0xC8,
  kUInt16Array = 0xC9, kSInt16Array = 0xCB, kUInt16XY = 0xD1, kSInt16XY = 0xD3, kReal32XY = 0xD5,
  kUInt16Box = 0xE1, kSInt16Box = 0xE3, kAttrUByte = 0xF8, kDataLength = 0xFA, kDataLengthByte = 0xFB,
};
enum Op : uint8_t {
  kPopGS = 0x60, kPushGS = 0x61, kBeginSession = 0x41, kEndSession = 0x42, kBeginPage = 0x43, kEndPage = 0x44, kVendorUnique = 0x46,
  kOpenDataSource = 0x48, kCloseDataSource = 0x49, kExecStream = 0x5E, kRemoveStream = 0x5F,
  kSetBrushSource = 0x63, kSetColorSpace = 0x6A, kSetCursor = 0x6B, kSetCursorRel = 0x6C, kSetFillMode = 0x6E,
  kSetLineDash = 0x70, kSetPageDefaultCTM = 0x74, kSetPageOrigin = 0x75, kSetPageRotation = 0x76, kSetPageScale = 0x77,
  kSetPaintTxMode = 0x78, kSetPenSource = 0x79, kSetPenWidth = 0x7A, kSetROP = 0x7B, kSetSourceTxMode = 0x7C,
  kSetClipMode = 0x7F, kSetClipReplace = 0x62, kSetClipIntersect = 0x67, kSetClipRectangle = 0x68,
  kSetClipToPage = 0x69, kSetLineCap = 0x71, kSetLineJoin = 0x72, kCloseSubPath = 0x84, kNewPath = 0x85,
  kPaintPath = 0x86, kBezierPath = 0x93, kBezierRelPath = 0x95, kLinePath = 0x9B, kLineRelPath = 0x9D,
  kRectangle = 0xA0, kRectanglePath = 0xA1, kBeginRastPattern = 0xB3, kReadRastPattern = 0xB4, kEndRastPattern = 0xB5,
  kBeginStream = 0x5B, kReadStream = 0x5C, kEndStream = 0x5D,
};
enum Attr : uint8_t {
  kPaletteDepth = 2, kColorSpace = 3, kNullBrush = 4, kNullPen = 5, kPaletteData = 6, kPatternSelectID = 8,
  kGrayLevel = 9, kRGBColor = 11, kMediaSize = 37, kMediaSource = 38, kMediaType = 39, kOrientation = 40,
  kPageAngle = 41, kPageOrigin = 42, kPageScale = 43, kROP3 = 44, kTxMode = 45, kCustomMediaSize = 47,
  kCustomMediaSizeUnits = 48, kPageCopies = 49, kSimplexPageMode = 52, kDuplexPageMode = 53, kDashOffset = 67,
  kBoundingBox = 66, kEndPoint = 69, kLineCapStyle = 71, kLineJoinStyle = 72, kNumberOfPoints = 77,
  kPointType = 80, kClipRegion = 83,
  kFillMode = 70, kLineDashStyle = 74, kPenWidth = 75, kPoint = 76, kSolidLine = 78, kClipMode = 84,
  kColorDepth = 98, kBlockHeight = 99, kColorMapping = 100, kCompressMode = 101, kDestinationSize = 103,
  kPatternPersistence = 104, kPatternDefineID = 105, kSourceHeight = 107, kSourceWidth = 108, kStartLine = 109,
  kDataOrg = 130, kMeasure = 134, kSourceType = 136, kUnitsPerMeasure = 137, kStreamName = 139,
  kErrorReport = 143, kStreamDataLength = 140,
};
}  // namespace xl

// Assembles one writer's bytes so that they reach the sink in one call.
class XLBytes {
 public:
  XLBytes &u8(uint8_t v) { bytes_.push_back(v); return *this; }
  XLBytes &u16le(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
  XLBytes &u32le(uint32_t v) { return u16le(static_cast<uint16_t>(v)).u16le(static_cast<uint16_t>(v >> 16)); }
  XLBytes &raw(std::span<const uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); return *this; }
  XLBytes &ubyte(uint8_t v) { return u8(xl::kUByte).u8(v); }
  XLBytes &uint16(uint16_t v) { return u8(xl::kUInt16).u16le(v); }
  XLBytes &uint32(uint32_t v) { return u8(xl::kUInt32).u32le(v); }
  XLBytes &sint16(int16_t v) { return u8(xl::kSInt16).u16le(static_cast<uint16_t>(v)); }
  XLBytes &uint16_xy(uint16_t x, uint16_t y) { return u8(xl::kUInt16XY).u16le(x).u16le(y); }
  XLBytes &sint16_xy(int16_t x, int16_t y) {
    return u8(xl::kSInt16XY).u16le(static_cast<uint16_t>(x)).u16le(static_cast<uint16_t>(y));
  }
  XLBytes &sint16_box(int16_t l, int16_t t, int16_t r, int16_t b) {
    return u8(xl::kSInt16Box)
        .u16le(static_cast<uint16_t>(l)).u16le(static_cast<uint16_t>(t))
        .u16le(static_cast<uint16_t>(r)).u16le(static_cast<uint16_t>(b));
  }
  XLBytes &uint16_box(uint16_t l, uint16_t t, uint16_t r, uint16_t b) {
    return u8(xl::kUInt16Box).u16le(l).u16le(t).u16le(r).u16le(b);
  }
  XLBytes &real32_xy(uint32_t x_bits, uint32_t y_bits) { return u8(xl::kReal32XY).u32le(x_bits).u32le(y_bits); }
  // Arrays longer than a uint16 count can say are cut to 65,535 elements, count and data alike.
  XLBytes &ubyte_array(std::span<const uint8_t> b) {
    size_t n = std::min<size_t>(b.size(), 0xFFFF);
    return u8(xl::kUByteArray).uint16(static_cast<uint16_t>(n)).raw(b.first(n));
  }
  XLBytes &ubyte_array(std::string_view s) {
    return ubyte_array(std::span(reinterpret_cast<const uint8_t *>(s.data()), s.size()));
  }
  XLBytes &uint16_array(uint8_t tag, std::span<const uint16_t> v) {
    size_t n = std::min<size_t>(v.size(), 0xFFFF);
    u8(tag).uint16(static_cast<uint16_t>(n));
    for (size_t i = 0; i < n; ++i) u16le(v[i]);
    return *this;
  }
  // Embedded data's length: one byte below 256 bytes, else the four-byte form.
  XLBytes &data_length(size_t length) {
    if (length < 256) return u8(xl::kDataLengthByte).u8(static_cast<uint8_t>(length));
    return u8(xl::kDataLength).u32le(static_cast<uint32_t>(length));
  }
  XLBytes &attr(uint8_t id) { return u8(xl::kAttrUByte).u8(id); }
  XLBytes &op(uint8_t code) { return u8(code); }
  bool empty() const { return bytes_.empty(); }
  std::span<const uint8_t> view() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Every stream byte of the job passes here.
void WriteStreamBytes(XLWriterState &dev, std::span<const uint8_t> bytes);
inline void WriteStreamBytes(XLWriterState &dev, const XLBytes &b) { WriteStreamBytes(dev, b.view()); }

void XLWriteUByteOrAttr(XLWriterState &dev, uint8_t value, bool is_attribute);
void XLWriteUInt16(XLWriterState &dev, uint16_t value);
void XLWriteUInt16XY(XLWriterState &dev, uint16_t x, uint16_t y);
void XLWriteReal32XY(XLWriterState &dev, float x, float y);
void XLWriteUByteArray(XLWriterState &dev, std::span<const uint8_t> bytes);
void XLWriteUInt16Array(XLWriterState &dev, std::span<const uint16_t> values);
void XLWriteSInt16Array(XLWriterState &dev, std::span<const int16_t> values);

// ") HP-PCL XL;class;revision;" and a line feed.
void XLWriteStreamHeader(XLWriterState &dev);
void XLBeginSession(XLWriterState &dev);
// The stream header, the session and the default data source: the PCL XL start of a job.
void XLOpenJobSession(XLWriterState &dev);
// CloseDataSource and EndSession.
void XLCloseJobSession(XLWriterState &dev);

void XLEndPage(XLWriterState &dev, uint16_t copies);
void XLSetPageOrigin(XLWriterState &dev);
void XLSetPageRotation(XLWriterState &dev, int16_t angle);
void XLSetPageScale(XLWriterState &dev, int32_t x_millionths, int32_t y_millionths);
void XLExecStream(XLWriterState &dev, std::string_view name);
void XLRemoveStream(XLWriterState &dev, std::string_view name);

// A fixed-point value in millionths as the bits of a real32 (truncated, then one ulp up when bits were cut).
uint32_t MillionthsToReal32(int32_t millionths);

bool IsVendorUniqueText(const XLWriterState &dev, const char *text);
// "VDU/T_V/T_V/...": the items as values and attribute ids, then the VendorUnique operator.
void XLWriteVendorUnique(XLWriterState &dev, const char *text);

}  // namespace qv::render
