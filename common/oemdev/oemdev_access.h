// Access to the block's fields by their document keys: "nPaperSize", "WmkInfo.szWmkStr", "PTInfoEach[3].nValue",
// "SubTTFontName[26]". Integers are widened with their own signedness and stored by their low bytes, as a
// settings document carries them; texts are read up to their NUL within the field and stored NUL-padded.
#pragma once

#include "oemdev_fields.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One field, or one element of an array field.
struct OEMDevKey {
  const OEMDevField *field;
  unsigned index;
};

// Keys are compared exactly; an element index is decimal without sign or leading zeros and below the array's
// length. A single field takes no index.
std::optional<OEMDevKey> ParseOEMDevKey(std::string_view key);
std::string OEMDevKeyName(OEMDevKey key);

struct OEMDevDocumentKey {
  std::string name;
  OEMDevKey key;
};
// Every key a settings document carries for the block, in table order; neighbouring array fields of the same
// length are expanded element by element (all members of element 0, then of element 1, ...).
const std::vector<OEMDevDocumentKey> &OEMDevDocumentKeys();

// The bytes of a field element inside the block.
std::span<BYTE> OEMDevFieldBytes(OEMDEV &block, OEMDevKey key);
std::span<const BYTE> OEMDevFieldBytes(const OEMDEV &block, OEMDevKey key);

// Integer fields only (not the handle slot, texts or byte fields); nullopt or false for any other field.
std::optional<LONG> GetOEMDevInt(const OEMDEV &block, OEMDevKey key);
std::optional<LONG> GetOEMDevInt(const OEMDEV &block, std::string_view key);
bool SetOEMDevInt(OEMDEV &block, OEMDevKey key, LONG value);
bool SetOEMDevInt(OEMDEV &block, std::string_view key, LONG value);

// 8-bit texts (system ANSI code page bytes). Setting fails, leaving the field unchanged, when the text and its
// NUL do not fit.
std::optional<std::string_view> GetOEMDevAnsi(const OEMDEV &block, OEMDevKey key);
bool SetOEMDevAnsi(OEMDEV &block, OEMDevKey key, std::string_view text);

// UTF-16 texts. Setting cuts a longer text to the field's size less one and returns the characters stored, or
// nullopt for a field that is not a UTF-16 text.
std::optional<std::u16string> GetOEMDevWide(const OEMDEV &block, OEMDevKey key);
std::optional<std::size_t> SetOEMDevWide(OEMDEV &block, OEMDevKey key, std::u16string_view text);
