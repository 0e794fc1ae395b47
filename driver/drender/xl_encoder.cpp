// PCL XL stream encoder: scalar writers, session, page transforms, named streams, numeric helpers and the
// vendor-unique texts of the model's command file.
#include "xl_encoder.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

namespace qv::render {

// Without a sink the bytes are dropped silently, while the writers that call this still update
// their counters and caches.
void WriteStreamBytes(XLWriterState &dev, std::span<const uint8_t> bytes) {
  if (dev.sink != nullptr && !bytes.empty()) dev.sink->append(bytes);
}

void XLWriteUByteOrAttr(XLWriterState &dev, uint8_t value, bool is_attribute) {
  WriteStreamBytes(dev, XLBytes().u8(is_attribute ? xl::kAttrUByte : xl::kUByte).u8(value));
}

void XLWriteUInt16(XLWriterState &dev, uint16_t value) { WriteStreamBytes(dev, XLBytes().uint16(value)); }

void XLWriteUInt16XY(XLWriterState &dev, uint16_t x, uint16_t y) {
  WriteStreamBytes(dev, XLBytes().uint16_xy(x, y));
}

void XLWriteReal32XY(XLWriterState &dev, float x, float y) {
  WriteStreamBytes(dev, XLBytes().real32_xy(std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y)));
}

void XLWriteUByteArray(XLWriterState &dev, std::span<const uint8_t> bytes) {
  WriteStreamBytes(dev, XLBytes().ubyte_array(bytes));
}

void XLWriteUInt16Array(XLWriterState &dev, std::span<const uint16_t> values) {
  WriteStreamBytes(dev, XLBytes().uint16_array(xl::kUInt16Array, values));
}

// The conversion to uint16_t keeps the two's complement bits, -1 becoming 0xFFFF, so the unsigned
// array writer can be shared and the tag alone marks the elements as signed.
void XLWriteSInt16Array(XLWriterState &dev, std::span<const int16_t> values) {
  std::vector<uint16_t> raw(values.begin(), values.end());
  WriteStreamBytes(dev, XLBytes().uint16_array(xl::kSInt16Array, raw));
}

// The leading ")" declares low byte first, which is how XLBytes lays out its numbers. The text
// fits the 40 bytes even with two 11-character numbers: 12 + 11 + 1 + 11 + 2 makes 37, plus the
// terminator.
void XLWriteStreamHeader(XLWriterState &dev) {
  char text[40];
  int n = std::snprintf(text, sizeof text, ") HP-PCL XL;%d;%d;\n", dev.settings.protocol_class,
                        dev.settings.protocol_revision);
  WriteStreamBytes(dev, std::span(reinterpret_cast<const uint8_t *>(text), static_cast<size_t>(n)));
}

void XLBeginSession(XLWriterState &dev) {
  XLBytes b;
  // Units per inch equal to the resolution make one user unit one device dot.
  b.uint16_xy(static_cast<uint16_t>(dev.settings.x_dpi), static_cast<uint16_t>(dev.settings.y_dpi))
      .attr(xl::kUnitsPerMeasure);
  b.ubyte(0).attr(xl::kMeasure);      // inch
  b.ubyte(2).attr(xl::kErrorReport);  // error page
  b.op(xl::kBeginSession);
  WriteStreamBytes(dev, b);
}

void XLOpenJobSession(XLWriterState &dev) {
  XLWriteStreamHeader(dev);
  XLBeginSession(dev);
  XLBytes b;
  b.ubyte(0).attr(xl::kSourceType);  // default data source
  b.ubyte(1).attr(xl::kDataOrg);     // binary, low byte first
  b.op(xl::kOpenDataSource);
  WriteStreamBytes(dev, b);
}

void XLCloseJobSession(XLWriterState &dev) {
  WriteStreamBytes(dev, XLBytes().op(xl::kCloseDataSource).op(xl::kEndSession));
}

// The side counter counts sheet sides: a simplex sheet takes two sides (three to realign an odd counter).
static uint32_t EndPageSideStep(const XLWriterState &dev) {
  // In simplex, counter 4 goes to 6 and counter 5 to 8, so the next sheet starts on an even count.
  // In duplex a page takes one side, but two when the settings changed on an even counter, which
  // keeps the count even.
  bool even = dev.page.side_counter % 2 == 0;
  if (dev.page.duplex_in_force == 1 || !dev.settings.duplex_applies) return even ? 2 : 3;
  return dev.page.settings_changed && even ? 2 : 1;
}

// The step is computed before the counters move, because it depends on the counter's parity. The
// side total uses the copies passed in, even when an override goes to the stream: 3 simplex copies
// on an even counter add 6 to the total and 2 to the counter.
void XLEndPage(XLWriterState &dev, uint16_t copies) {
  uint32_t step = EndPageSideStep(dev);
  dev.page.sheet_side_total += step * copies;
  dev.page.side_counter += step;
  dev.page.last_copies = copies;
  uint16_t sent = dev.page.copies_override != 0 ? dev.page.copies_override : copies;
  WriteStreamBytes(dev, XLBytes().uint16(sent).attr(xl::kPageCopies).op(xl::kEndPage));
}

void XLSetPageOrigin(XLWriterState &dev) {
  WriteStreamBytes(dev, XLBytes()
                            .sint16_xy(dev.page.origin_x, dev.page.origin_y)
                            .attr(xl::kPageOrigin)
                            .op(xl::kSetPageOrigin));
}

void XLSetPageRotation(XLWriterState &dev, int16_t angle) {
  WriteStreamBytes(dev, XLBytes().sint16(angle).attr(xl::kPageAngle).op(xl::kSetPageRotation));
}

void XLSetPageScale(XLWriterState &dev, int32_t x_millionths, int32_t y_millionths) {
  WriteStreamBytes(dev, XLBytes()
                            .real32_xy(MillionthsToReal32(x_millionths), MillionthsToReal32(y_millionths))
                            .attr(xl::kPageScale)
                            .op(xl::kSetPageScale));
}

void XLExecStream(XLWriterState &dev, std::string_view name) {
  WriteStreamBytes(dev, XLBytes().ubyte_array(name).attr(xl::kStreamName).op(xl::kExecStream));
}

void XLRemoveStream(XLWriterState &dev, std::string_view name) {
  WriteStreamBytes(dev, XLBytes().ubyte_array(name).attr(xl::kStreamName).op(xl::kRemoveStream));
}

// Works in integers alone. For 1,500,000 the integer part 1 gives the bit 1 and exponent 0, the
// rest 500,000 gives one more 1, and the result is 0x3FC00000. Zero has no leading 1 to find and
// returns early.
uint32_t MillionthsToReal32(int32_t millionths) {
  if (millionths == 0) return 0;
  // Negating as unsigned also holds for the lowest int32_t, whose magnitude does not fit an
  // int32_t.
  uint32_t m = millionths < 0 ? 0u - static_cast<uint32_t>(millionths) : static_cast<uint32_t>(millionths);
  uint32_t q = m / 1000000;
  uint32_t r = m % 1000000;
  // The significant bits from the most significant 1 on: the integer part, then the binary fraction.
  std::vector<uint8_t> bits;
  int exponent;
  if (q != 0) {
    int width = std::bit_width(q);
    exponent = width - 1;
    for (int i = width - 1; i >= 0; --i) bits.push_back((q >> i) & 1);
  } else {
    exponent = -1;
    while (r != 0 && r < 500000) {  // leading zero fraction bits are counted, not stored
      r = 2 * (r % 500000);
      --exponent;
    }
  }
  // The 32-bit limit ends fractions that do not terminate in binary, and still yields more than
  // the 24 bits a real32 holds.
  for (int produced = 0; produced < 32 && r != 0; ++produced) {
    bits.push_back(r >= 500000 ? 1 : 0);
    r = 2 * (r % 500000);
  }
  uint32_t mantissa = 0;
  // The loop starts at 1 because bits[0] is the leading 1, which a real32 implies and does not
  // store.
  for (size_t i = 1; i <= 23; ++i) mantissa = (mantissa << 1) | (i < bits.size() ? bits[i] : 0);
  uint32_t value = (static_cast<uint32_t>(exponent + 127) << 23) | mantissa;
  // The last bit of a fraction that ends is a 1, so more than 24 bits means something was cut.
  // 100,000 is truncated to 0x3DCCCCCC and becomes 0x3DCCCCCD.
  if (bits.size() > 24) value += 1;  // carries into the exponent when the mantissa is all ones
  if (millionths < 0) value |= 0x80000000u;
  return value;
}

bool IsVendorUniqueText(const XLWriterState &, const char *text) {
  return text != nullptr && std::strlen(text) > 3 && std::strncmp(text, "VDU/", 4) == 0;
}

// One "T_V" item of a vendor-unique text.
static void AppendVendorUniqueItem(XLBytes &b, std::string_view item) {
  // The first underscore splits the item, so the value may contain more of them. An item without
  // one adds nothing, and each half is cut to 31 characters.
  size_t underscore = item.find('_');
  if (underscore == std::string_view::npos) return;
  std::string type(item.substr(0, underscore).substr(0, 31));
  std::string value(item.substr(underscore + 1).substr(0, 31));
  // The types are data-type tags in decimal: 194 is 0xC2 (uint32), 200 is 0xC8 (ubyte array) and
  // 248 is 0xF8 (attribute id). Items of another type are skipped.
  switch (DecimalTextToUInt(type.c_str())) {
    case 194: b.uint32(DecimalTextToUInt(value.c_str())); break;
    case 200: b.ubyte_array(value); break;
    case 248: b.attr(static_cast<uint8_t>(DecimalTextToUInt(value.c_str()))); break;
    default: break;
  }
}

// "VDU/200_AB/248_5" becomes C8 C1 02 00 41 42 F8 05 and then the operator 46. The prefix alone,
// "VDU/", yields just the operator. Empty items between slashes are skipped, having no underscore.
void XLWriteVendorUnique(XLWriterState &dev, const char *text) {
  if (!IsVendorUniqueText(dev, text)) return;
  std::string_view rest(text + 4);
  XLBytes b;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    AppendVendorUniqueItem(b, rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  b.op(xl::kVendorUnique);
  WriteStreamBytes(dev, b);
}

}  // namespace qv::render
