// The byte sink every stream byte goes through. The writers only append; where the bytes go (the recorded
// page, the spooler buffer, the PostScript driver's spool buffer, memory in tests) is the sink's business, and
// a failed write is the sink's to remember, so the writers report nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qv::render {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void append(std::span<const uint8_t> bytes) = 0;
};

// Keeps everything in memory: the recorded page, and the tests.
class MemorySink final : public ByteSink {
 public:
  void append(std::span<const uint8_t> bytes) override { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  const std::vector<uint8_t> &bytes() const { return bytes_; }
  void clear() { bytes_.clear(); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace qv::render
