/*
 * Builds a binary file in memory: space is reserved at the end of one growing buffer, then filled
 * by little-endian stores at the returned offsets. Strings are not written at once; a reference
 * records where its offset belongs and which pooled string it means. FinishPool must therefore run
 * after the last reference and before Take, or those offsets are not filled in.
 */
#include "vmdc_image.h"

namespace qv::vmdc {

uint32_t Image::Reserve(uint32_t n, uint32_t align) {
  while (data_.size() % align) data_.push_back(0);
  auto at = static_cast<uint32_t>(data_.size());
  data_.resize(data_.size() + n, 0);
  return at;
}

void Image::U32(uint32_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) data_.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}
void Image::U16(uint32_t at, uint16_t v) {
  data_.at(at) = static_cast<uint8_t>(v);
  data_.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
void Image::U8(uint32_t at, uint8_t v) { data_.at(at) = v; }
void Image::Bytes(uint32_t at, const std::string &bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) data_.at(at + i) = static_cast<uint8_t>(bytes[i]);
}

// The wide flag is part of the key, so equal bytes in the two encodings stay apart, with their own
// terminator and alignment.
uint32_t Image::Intern(bool wide, std::string bytes) {
  auto key = std::make_pair(wide, std::move(bytes));
  auto it = index_.find(key);
  if (it != index_.end()) return it->second;
  auto id = static_cast<uint32_t>(strings_.size());
  index_.emplace(key, id);
  strings_.push_back(std::move(key));
  return id;
}

void Image::AsciiRef(uint32_t at, const std::string &bytes) { fixups_.emplace_back(at, Intern(false, bytes)); }

void Image::WideRef(uint32_t at, const std::u16string &units) {
  std::string bytes;
  for (char16_t u : units) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  fixups_.emplace_back(at, Intern(true, bytes));
}

void Image::FinishPool() {
  std::vector<uint32_t> offsets;
  for (const auto &[wide, bytes] : strings_) {
    // The terminator is not stored separately: it is the zero byte or two that Reserve leaves
    // after the text.
    uint32_t n = static_cast<uint32_t>(bytes.size()) + (wide ? 2 : 1);
    uint32_t at = Reserve(n, wide ? 2 : 1);
    Bytes(at, bytes);
    offsets.push_back(at);
  }
  for (auto [where, id] : fixups_) U32(where, offsets[id]);
  fixups_.clear();
}

std::vector<std::byte> Image::Take() {
  std::vector<std::byte> out(data_.size());
  for (size_t i = 0; i < data_.size(); ++i) out[i] = static_cast<std::byte>(data_[i]);
  return out;
}

}  // namespace qv::vmdc
