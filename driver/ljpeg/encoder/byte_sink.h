// The two sinks the encoder writes to: one counts (the measure pass), one fills the caller's buffer and stops
// at its capacity (the write pass). Both see the same calls, so both passes arrive at the same byte count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qv::jpeg {

class CountingSink {
 public:
  void put_u8(uint8_t) { ++count_; }
  void put_bytes(const uint8_t *, size_t n) { count_ += n; }
  // Four entropy-coded bytes at once (big-endian), `stuffed` of them 0xFF and so followed by a zero byte.
  void put_entropy4(uint32_t, unsigned stuffed) { count_ += 4 + stuffed; }
  bool ok() const { return true; }
  uint64_t count() const { return count_; }

 private:
  uint64_t count_ = 0;
};

class BufferSink {
 public:
  BufferSink(uint8_t *begin, size_t capacity) : begin_(begin), pos_(begin), end_(begin ? begin + capacity : begin) {}

  void put_u8(uint8_t v) {
    if (pos_ == end_) {
      failed_ = true;
      return;
    }
    *pos_++ = v;
  }
  void put_bytes(const uint8_t *p, size_t n) {
    if (static_cast<size_t>(end_ - pos_) < n) {
      failed_ = true;
      pos_ = end_;
      return;
    }
    std::memcpy(pos_, p, n);
    pos_ += n;
  }
  void put_entropy4(uint32_t w, unsigned stuffed) {
    if (stuffed == 0 && end_ - pos_ >= 4) {
      pos_[0] = static_cast<uint8_t>(w >> 24);
      pos_[1] = static_cast<uint8_t>(w >> 16);
      pos_[2] = static_cast<uint8_t>(w >> 8);
      pos_[3] = static_cast<uint8_t>(w);
      pos_ += 4;
      return;
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
      uint8_t b = static_cast<uint8_t>(w >> shift);
      put_u8(b);
      if (b == 0xFF) put_u8(0);
    }
  }
  bool ok() const { return !failed_; }
  uint64_t count() const { return static_cast<uint64_t>(pos_ - begin_); }

 private:
  uint8_t *begin_;
  uint8_t *pos_;
  uint8_t *end_;
  bool failed_ = false;
};

}  // namespace qv::jpeg
