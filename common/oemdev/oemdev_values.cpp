// Typed reads and writes of single fields. The block is unaligned, so every value goes through its bytes.
#include "oemdev_access.h"
#include "oemdev_bytes.h"

#include <algorithm>
#include <cstring>

namespace {

// An index past the element count would address bytes outside the field, so the accessors below
// test the key before using its offset.
bool IsValidKey(OEMDevKey key) { return key.field != nullptr && key.index < key.field->elements; }

}  // namespace

// The span points into the block itself: writing through it changes the block, and it must not
// outlive it. Element i starts at offset + stride * i; an invalid key gives an empty span.
std::span<BYTE> OEMDevFieldBytes(OEMDEV &block, OEMDevKey key) {
  if (!IsValidKey(key)) return {};
  return {reinterpret_cast<BYTE *>(&block) + key.field->offsetOf(key.index), key.field->size()};
}

std::span<const BYTE> OEMDevFieldBytes(const OEMDEV &block, OEMDevKey key) {
  if (!IsValidKey(key)) return {};
  return {reinterpret_cast<const BYTE *>(&block) + key.field->offsetOf(key.index), key.field->size()};
}

std::optional<LONG> GetOEMDevInt(const OEMDEV &block, OEMDevKey key) {
  if (!IsValidKey(key) || !OEMDevIsInteger(key.field->type)) return std::nullopt;
  std::span<const BYTE> bytes = OEMDevFieldBytes(block, key);
  // The field's type decides the sign: a byte 0xFF reads as -1 from an I8 field and as 255 from a
  // U8 field. A U32 value from 0x80000000 up comes back negative.
  return static_cast<LONG>(OEMDevWidenInteger(OEMDevReadUnsigned(bytes.data(), bytes.size()), key.field->type));
}

std::optional<LONG> GetOEMDevInt(const OEMDEV &block, std::string_view key) {
  std::optional<OEMDevKey> parsed = ParseOEMDevKey(key);
  return parsed ? GetOEMDevInt(block, *parsed) : std::nullopt;
}

bool SetOEMDevInt(OEMDEV &block, OEMDevKey key, LONG value) {
  if (!IsValidKey(key) || !OEMDevIsInteger(key.field->type)) return false;
  std::span<BYTE> bytes = OEMDevFieldBytes(block, key);
  // High bytes that do not fit are dropped without an error: 300 written to a one-byte field is
  // stored as 44, and the call still returns true.
  OEMDevWriteUnsigned(bytes.data(), bytes.size(), static_cast<std::uint32_t>(value));
  return true;
}

bool SetOEMDevInt(OEMDEV &block, std::string_view key, LONG value) {
  std::optional<OEMDevKey> parsed = ParseOEMDevKey(key);
  return parsed && SetOEMDevInt(block, *parsed, value);
}

// The view looks into the block, so later writes to the field show through it. A field without a
// NUL gives its whole width.
std::optional<std::string_view> GetOEMDevAnsi(const OEMDEV &block, OEMDevKey key) {
  if (!IsValidKey(key) || key.field->type != OEMDevType::CHAR) return std::nullopt;
  std::span<const BYTE> bytes = OEMDevFieldBytes(block, key);
  const char *text = reinterpret_cast<const char *>(bytes.data());
  return std::string_view{text, strnlen(text, bytes.size())};
}

bool SetOEMDevAnsi(OEMDEV &block, OEMDevKey key, std::string_view text) {
  if (!IsValidKey(key) || key.field->type != OEMDevType::CHAR) return false;
  std::span<BYTE> bytes = OEMDevFieldBytes(block, key);
  // Tested before the fill so that a refused text leaves the old one in place. A 32-byte field
  // takes at most 31 bytes.
  if (text.size() + 1 > bytes.size()) return false;
  // Clears the tail of a longer old text, whose bytes would otherwise still count in the block
  // checksum.
  std::fill(bytes.begin(), bytes.end(), BYTE{0});
  std::memcpy(bytes.data(), text.data(), text.size());
  return true;
}

std::optional<std::u16string> GetOEMDevWide(const OEMDEV &block, OEMDevKey key) {
  if (!IsValidKey(key) || key.field->type != OEMDevType::WCHAR) return std::nullopt;
  std::span<const BYTE> bytes = OEMDevFieldBytes(block, key);
  std::u16string text;
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    // Each unit is put together from two bytes, low byte first, because the field may lie at an
    // odd address.
    char16_t unit = static_cast<char16_t>(bytes[at] | bytes[at + 1] << 8);
    if (unit == u'\0') break;
    text.push_back(unit);
  }
  return text;
}

std::optional<std::size_t> SetOEMDevWide(OEMDEV &block, OEMDevKey key, std::u16string_view text) {
  if (!IsValidKey(key) || key.field->type != OEMDevType::WCHAR) return std::nullopt;
  std::span<BYTE> bytes = OEMDevFieldBytes(block, key);
  // The last unit stays free for the NUL: with a count of 32, a 40-character text is cut to 31.
  // Comparing the returned length with the text's own shows the cut.
  std::size_t stored = std::min<std::size_t>(text.size(), key.field->count - 1);
  std::fill(bytes.begin(), bytes.end(), BYTE{0});
  for (std::size_t i = 0; i < stored; ++i) OEMDevWriteUnsigned(bytes.data() + 2 * i, 2, text[i]);
  return stored;
}
