// A PCL XL stream decoder: the project's own check of what the render core writes. It reads a whole job
// (UEL and PJL text, the stream header, the binary little-endian stream, the trailer), tokenises the stream
// into operators with their attributes and embedded data, checks the tag and length rules, and refuses a
// malformed stream with the offset of the fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::pclxl {

// Data-type tags of the PCL XL binding.
enum class Tag : uint8_t {
  UByte = 0xC0, UInt16 = 0xC1, UInt32 = 0xC2, SInt16 = 0xC3, SInt32 = 0xC4, Real32 = 0xC5,
  UByteArray = 0xC8, UInt16Array = 0xC9, UInt32Array = 0xCA, SInt16Array = 0xCB, SInt32Array = 0xCC,
  Real32Array = 0xCD,
  UByteXY = 0xD0, UInt16XY = 0xD1, UInt32XY = 0xD2, SInt16XY = 0xD3, SInt32XY = 0xD4, Real32XY = 0xD5,
  UByteBox = 0xE0, UInt16Box = 0xE1, UInt32Box = 0xE2, SInt16Box = 0xE3, SInt32Box = 0xE4, Real32Box = 0xE5,
};

struct Value {
  Tag tag{};
  std::vector<double> numbers;  // one for scalars, 2 for xy, 4 for boxes, n for arrays
  std::vector<uint8_t> bytes;   // the raw elements of a ubyte array (texts, names, palettes)

  bool is_array() const { return static_cast<uint8_t>(tag) >= 0xC8 && static_cast<uint8_t>(tag) <= 0xCD; }
  double number(size_t i = 0) const { return i < numbers.size() ? numbers[i] : 0.0; }
  std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

struct Attribute {
  uint16_t id = 0;
  Value value;
  size_t offset = 0;  // of the value's tag
};

struct Operation {
  uint8_t op = 0;
  size_t offset = 0;  // of the operator byte
  std::vector<Attribute> attributes;
  std::optional<std::vector<uint8_t>> data;  // embedded data that followed the operator

  const Attribute *find(uint16_t id) const;
  std::string_view name() const;
};

struct Job {
  std::string prefix;   // everything before the stream header: UEL and the PJL job header
  std::string header;   // ") HP-PCL XL;2;1;..." without its line feed
  int protocol_class = 0;
  int protocol_revision = 0;
  size_t stream_offset = 0;  // first byte after the header's line feed
  std::vector<Operation> operations;
  std::string suffix;  // from the UEL after EndSession: the PJL trailer

  std::vector<const Operation *> all(uint8_t op) const;
};

struct DecodeError {
  size_t offset = 0;
  std::string message;
};

struct DecodeResult {
  std::optional<Job> job;
  DecodeError error;
  explicit operator bool() const { return job.has_value(); }
};

// Decodes a whole job file. A stream without PJL text is fine; a stream that stops before EndSession is
// refused unless `allow_partial` (for a page store or a captured stream body).
DecodeResult decode_job(std::span<const uint8_t> bytes, bool allow_partial = false);
// Decodes binary stream bytes only (no header), e.g. the body of a user-defined stream.
DecodeResult decode_stream(std::span<const uint8_t> bytes, size_t base_offset = 0);

std::string_view operator_name(uint8_t op);  // empty when the byte is no operator
std::string attribute_name(uint16_t id);      // "Attr_N" when unknown
std::string_view tag_name(Tag tag);

// A readable listing: one line per operator with its offset, attributes and the size of its data.
std::string listing(const Job &job);

}  // namespace qv::pclxl
