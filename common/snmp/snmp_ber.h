// BER (X.690) element coding for SNMPv1: definite lengths, two's-complement integers, object identifiers
// with 32-bit arcs. Writers go into a fixed-room sink and never write past it; readers stop at the end of
// the bytes they were given and refuse what does not hold together.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvsnmp {

// Result codes shared with the installer's engine (its OSNMP_ERR_* carry the same values).
constexpr int kBerTooLong = -1;
constexpr int kBerUnsupported = -4;
constexpr int kBerTooSmall = -9;
constexpr int kBerMalformed = -11;

// High tag numbers are carried as 0x80000000 | number << 8 | class bits.
constexpr uint32_t kBerHighTag = 0x80000000u;

enum : uint8_t {
  kTagInteger = 0x02,
  kTagBitString = 0x03,
  kTagOctets = 0x04,
  kTagNull = 0x05,
  kTagOid = 0x06,
  kTagEnumerated = 0x0A,
  kTagSequence = 0x30,
  kTagIpAddress = 0x40,
  kTagCounter = 0x41,
  kTagGauge = 0x42,
  kTagTimeTicks = 0x43,
  kTagOpaque = 0x44,
  kTagUInteger32 = 0x47,
  kTagPdu = 0xA0,
  kTagGetResponse = 0xA2,
};

// A byte sink of fixed room; callers test `fits` before they put.
class BerSink {
 public:
  BerSink(uint8_t *data, size_t room) : data_(data), room_(room) {}
  bool fits(size_t n) const { return n <= room_ - size_; }
  void put(uint8_t b) { data_[size_++] = b; }
  void put(const uint8_t *p, size_t n);
  const uint8_t *data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t *data_;
  size_t room_;
  size_t size_ = 0;
};

template <size_t N>
struct BerScratch {
  uint8_t bytes[N];
  BerSink sink{bytes, N};
};

size_t BerIdentifierSize(uint32_t tag);
// 1 below 128, else 1 + the shortest count of length bytes.
size_t BerLengthSize(size_t length);
void BerPutLength(BerSink &sink, size_t length);
// 7-bit groups, most significant first, bit 7 on all but the last.
void BerPutBase128(BerSink &sink, uint32_t value);
// Header and content together, or kBerTooSmall when they do not fit (nothing written).
int BerWriteElement(BerSink &sink, uint32_t tag, const uint8_t *content, size_t n);
// The shortest two's-complement form, one to four bytes.
int BerWriteInteger(BerSink &sink, uint8_t tag, int32_t value);
// The shortest unsigned form, with a leading zero byte when the top bit would be set.
int BerWriteUnsigned(BerSink &sink, uint8_t tag, uint32_t value);
// The content of an OBJECT IDENTIFIER of at least two arcs: 40 * first + second, then base-128 arcs.
void BerPutOidContent(BerSink &sink, const uint32_t *arcs, size_t count);
// Whether arcs can be written as an identifier: two arcs or more, first at most 2, second at most 39.
bool BerOidEncodable(const uint32_t *arcs, size_t count);

// A read cursor that knows the end of its bytes.
class BerReader {
 public:
  BerReader(const uint8_t *data, size_t n) : p_(data), end_(data + n) {}
  size_t left() const { return static_cast<size_t>(end_ - p_); }
  bool empty() const { return p_ == end_; }
  const uint8_t *here() const { return p_; }
  void skip(size_t n) { p_ += n; }
  int identifier(uint32_t &tag);
  // A definite length (at most four length bytes); the content is checked by whoever reads it.
  int length(size_t &n);
  // Identifier and length; another tag than the expected one is kBerMalformed.
  int header(uint32_t expected, size_t &n);

 private:
  const uint8_t *p_;
  const uint8_t *end_;
};

// INTEGER-like content of n bytes: up to 4, sign-extended when `sign`; an unsigned value may carry one
// leading zero byte (5 bytes).
int BerReadIntegerContent(BerReader &in, size_t n, bool sign, uint32_t &out);
// An INTEGER element.
int BerReadInteger(BerReader &in, int32_t &out);
// OBJECT IDENTIFIER content of n bytes into at most `room` arcs; more arcs give kBerTooLong, an arc that
// does not fit 32 bits or a last arc without its end kBerMalformed.
int BerReadOidContent(BerReader &in, size_t n, uint32_t *arcs, size_t room, size_t &count);

}  // namespace qvsnmp
