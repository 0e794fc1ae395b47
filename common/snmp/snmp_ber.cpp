// BER element primitives of the SNMP coder.
#include "snmp_ber.h"

#include <cstring>

namespace qvsnmp {

// The caller must have asked fits first, as room is not tested here. memcpy may not get a null
// pointer even for zero bytes, and a NULL element arrives as (nullptr, 0).
void BerSink::put(const uint8_t *p, size_t n) {
  if (n) std::memcpy(data_ + size_, p, n);
  size_ += n;
}

// Has to count exactly what put_identifier writes, since BerWriteElement tests the room with it.
// High tag number 200 needs two 7-bit groups, so with the lead byte the size is 3.
size_t BerIdentifierSize(uint32_t tag) {
  if (!(tag & kBerHighTag)) return 1;
  size_t n = 2;
  for (uint32_t number = (tag >> 8) & 0x7FFFFF; number >= 0x80; number >>= 7) ++n;
  return n;
}

size_t BerLengthSize(size_t length) {
  if (length < 0x80) return 1;
  if (length <= 0xFF) return 2;
  if (length <= 0xFFFF) return 3;
  if (length < 0x1000000) return 4;
  return 5;
}

void BerPutBase128(BerSink &sink, uint32_t value) {
  // Groups are cut off lowest first and sent in reverse: 300 gives 0x2C and 2, sent as 0x82 0x2C.
  // Five groups hold 32 bits, and the do loop gives 0 its one byte.
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = value & 0x7F;
    value >>= 7;
  } while (value);
  while (n--) sink.put(static_cast<uint8_t>(groups[n] | (n ? 0x80 : 0)));
}

namespace {

void put_identifier(BerSink &sink, uint32_t tag) {
  if (!(tag & kBerHighTag)) {
    sink.put(static_cast<uint8_t>(tag));
    return;
  }
  sink.put(static_cast<uint8_t>((tag & 0xE0) | 0x1F));
  BerPutBase128(sink, (tag >> 8) & 0x7FFFFF);
}

}  // namespace

void BerPutLength(BerSink &sink, size_t length) {
  size_t n = BerLengthSize(length) - 1;
  if (!n) {
    sink.put(static_cast<uint8_t>(length));
    return;
  }
  // A length of 300 goes out as 0x82 0x01 0x2C.
  sink.put(static_cast<uint8_t>(0x80 | n));
  while (n--) sink.put(static_cast<uint8_t>(length >> (8 * n)));
}

int BerWriteElement(BerSink &sink, uint32_t tag, const uint8_t *content, size_t n) {
  // The one room test for all the puts below, made before the first of them so that no half
  // element is left behind.
  if (!sink.fits(BerIdentifierSize(tag) + BerLengthSize(n) + n)) return kBerTooSmall;
  put_identifier(sink, tag);
  BerPutLength(sink, n);
  sink.put(content, n);
  return 0;
}

int BerWriteInteger(BerSink &sink, uint8_t tag, int32_t value) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (24 - 8 * i));
  // Drop leading bytes while the top 9 bits of the rest are all equal.
  int first = 0;
  // 128 stops at 00 80, because 80 alone would read back as -128, while -128 itself shrinks to 80.
  // The limit of 3 leaves one byte for 0 and -1.
  while (first < 3) {
    uint32_t top9 = (static_cast<uint32_t>(bytes[first]) << 1) | (bytes[first + 1] >> 7);
    if (top9 != 0 && top9 != 0x1FF) break;
    ++first;
  }
  return BerWriteElement(sink, tag, bytes + first, 4 - first);
}

int BerWriteUnsigned(BerSink &sink, uint8_t tag, uint32_t value) {
  uint8_t bytes[5] = {0, static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                      static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  int first = 1;
  while (first < 4 && bytes[first] == 0 && !(bytes[first + 1] & 0x80)) ++first;
  // Only a value with bit 31 set steps back, onto the spare zero in bytes[0]. For 128 the loop has
  // already kept a zero, giving 00 80.
  if (bytes[first] & 0x80) --first;  // keep the value positive
  return BerWriteElement(sink, tag, bytes + first, 5 - first);
}

bool BerOidEncodable(const uint32_t *arcs, size_t count) { return count >= 2 && arcs[0] <= 2 && arcs[1] <= 39; }

void BerPutOidContent(BerSink &sink, const uint32_t *arcs, size_t count) {
  // 1.3 becomes 43. Arcs that pass BerOidEncodable give at most 119, so the sum fits one byte.
  sink.put(static_cast<uint8_t>(40 * arcs[0] + arcs[1]));
  for (size_t i = 2; i < count; ++i) BerPutBase128(sink, arcs[i]);
}

int BerReader::identifier(uint32_t &tag) {
  if (empty()) return kBerMalformed;
  uint8_t first = *p_++;
  if ((first & 0x1F) != 0x1F) {
    tag = first;
    return 0;
  }
  uint32_t number = 0;
  for (int groups = 0;; ++groups) {
    // A fifth number byte is refused unread. 0x5F 0x81 0x48 gives number 200 and the tag
    // 0x8000C840.
    if (groups == 4) return kBerUnsupported;
    if (empty()) return kBerMalformed;
    uint8_t b = *p_++;
    number = (number << 7) | (b & 0x7F);
    if (!(b & 0x80)) break;
  }
  tag = kBerHighTag | ((number & 0x7FFFFF) << 8) | (first & 0xE0);
  return 0;
}

int BerReader::length(size_t &n) {
  if (empty()) return kBerMalformed;
  uint8_t first = *p_++;
  if (first < 0x80) {
    n = first;
    return 0;
  }
  size_t bytes = first & 0x7F;
  if (bytes > 4) return kBerUnsupported;
  if (bytes > left()) return kBerMalformed;
  n = 0;
  while (bytes--) n = (n << 8) | *p_++;
  return 0;
}

int BerReader::header(uint32_t expected, size_t &n) {
  uint32_t tag;
  if (int r = identifier(tag)) return r;
  // The cursor has already moved, so the same reader cannot try another tag after a mismatch.
  if (tag != expected) return kBerMalformed;
  return length(n);
}

int BerReadIntegerContent(BerReader &in, size_t n, bool sign, uint32_t &out) {
  bool padded = !sign && n == 5 && in.left() >= 1 && in.here()[0] == 0;
  if (n > 4 && !padded) return kBerUnsupported;
  if (n > in.left()) return kBerUnsupported;
  const uint8_t *p = in.here();
  // Starting from all ones carries the sign: a single 0x80 becomes 0xFFFFFF80, which is -128. Four
  // content bytes push the start value out.
  uint32_t v = (sign && n && (p[0] & 0x80)) ? 0xFFFFFFFFu : 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  in.skip(n);
  out = v;
  return 0;
}

int BerReadInteger(BerReader &in, int32_t &out) {
  size_t n;
  if (int r = in.header(kTagInteger, n)) return r;
  uint32_t v;
  if (int r = BerReadIntegerContent(in, n, true, v)) return r;
  out = static_cast<int32_t>(v);
  return 0;
}

int BerReadOidContent(BerReader &in, size_t n, uint32_t *arcs, size_t room, size_t &count) {
  if (n < 1 || n > in.left() || room < 2) return kBerMalformed;
  // A reader of its own keeps an unfinished arc from running into the next element, and `in`
  // stands behind the content even when an arc fails.
  BerReader content(in.here(), n);
  in.skip(n);
  uint8_t first = *content.here();
  content.skip(1);
  arcs[0] = first / 40;
  arcs[1] = first % 40;
  count = 2;
  while (!content.empty()) {
    uint32_t arc = 0;
    for (;;) {
      if (content.empty()) return kBerMalformed;
      uint8_t b = *content.here();
      content.skip(1);
      if (arc >> 25) return kBerMalformed;  // a further group would not fit 32 bits
      arc = (arc << 7) | (b & 0x7F);
      if (!(b & 0x80)) break;
    }
    if (count == room) return kBerTooLong;
    arcs[count++] = arc;
  }
  return 0;
}

}  // namespace qvsnmp
