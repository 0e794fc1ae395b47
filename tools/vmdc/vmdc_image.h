// The byte image a compiler step writes into: zero-filled space handed out in order, little-endian stores,
// and a string pool whose offsets are patched in once every record has been laid out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qv::vmdc {

class Image {
 public:
  // Appends `n` zero bytes at an offset aligned to `align`; returns the offset.
  uint32_t Reserve(uint32_t n, uint32_t align = 1);
  uint32_t size() const { return static_cast<uint32_t>(data_.size()); }
  void U32(uint32_t at, uint32_t v);
  void U16(uint32_t at, uint16_t v);
  void U8(uint32_t at, uint8_t v);
  void Bytes(uint32_t at, const std::string &bytes);
  // The dword at `at` will hold the offset of this string (NUL-terminated), pooled by content.
  void AsciiRef(uint32_t at, const std::string &bytes);
  void WideRef(uint32_t at, const std::u16string &units);
  // Appends the pooled strings in the order of first use and fills in the offsets.
  void FinishPool();
  std::vector<std::byte> Take();

 private:
  uint32_t Intern(bool wide, std::string bytes);
  std::vector<uint8_t> data_;
  std::map<std::pair<bool, std::string>, uint32_t> index_;
  std::vector<std::pair<bool, std::string>> strings_;
  std::vector<std::pair<uint32_t, uint32_t>> fixups_;  // (where, string index)
};

}  // namespace qv::vmdc
