// The field table of the private settings block: one row per field of oemdev_fields.def, in block order. A row
// names the field by its settings-document key ("[%d]" standing for the element index of an array), gives its
// offset, type and size, its template value, and whether a settings document carries it.
#pragma once

#include "oemdev.h"

#include <array>
#include <cstdint>
#include <string_view>

enum class OEMDevType : std::uint8_t { U8, I8, U16, I16, I32, U32, PTR, CHAR, WCHAR, BYTES };

// Bytes of one unit of the type: a character for texts, a byte for byte arrays.
constexpr std::size_t OEMDevTypeWidth(OEMDevType type) {
  switch (type) {
    case OEMDevType::U16: case OEMDevType::I16: case OEMDevType::WCHAR: return 2;
    case OEMDevType::I32: case OEMDevType::U32: return 4;
    case OEMDevType::PTR: return 8;
    default: return 1;
  }
}

constexpr bool OEMDevIsInteger(OEMDevType type) { return type <= OEMDevType::U32; }

// An integer field's raw bytes widened with its own signedness, as settings documents carry it.
constexpr long OEMDevWidenInteger(std::uint64_t raw, OEMDevType type) {
  switch (type) {
    case OEMDevType::I8: return static_cast<std::int8_t>(raw);
    case OEMDevType::I16: return static_cast<std::int16_t>(raw);
    default: return static_cast<std::int32_t>(static_cast<std::uint32_t>(raw));
  }
}

struct OEMDevField {
  std::string_view name;     // the document key; "[%d]" marks an array
  std::uint16_t offset;      // of element 0
  OEMDevType type;
  std::uint16_t count;       // characters of a text, bytes of a byte field, else 1
  std::uint16_t elements;    // 1 for a single field
  std::uint16_t stride;      // bytes from one element to the next; 0 for a single field
  bool inDocument;
  std::int64_t value;        // template of an integer field
  std::string_view text;     // template of a text field (ASCII)

  constexpr std::size_t size() const { return OEMDevTypeWidth(type) * count; }
  constexpr bool isArray() const { return elements > 1; }
  constexpr std::size_t offsetOf(unsigned index) const { return offset + std::size_t{stride} * index; }
};

namespace oemdev_table {
struct Template {
  std::int64_t value;
  std::string_view text;
};
template <class T>
  requires std::is_integral_v<T>
constexpr Template tmpl(T value) { return {static_cast<std::int64_t>(value), {}}; }
constexpr Template tmpl(std::string_view text) { return {0, text}; }
constexpr bool DOC = true;
constexpr bool NODOC = false;

constexpr OEMDevField row(std::string_view name, std::size_t offset, OEMDevType type, std::size_t count,
                          std::size_t elements, std::size_t stride, Template t, bool doc) {
  return {name,
          static_cast<std::uint16_t>(offset),
          type,
          static_cast<std::uint16_t>(count),
          static_cast<std::uint16_t>(elements),
          static_cast<std::uint16_t>(stride),
          doc,
          t.value,
          t.text};
}
}  // namespace oemdev_table

#define QV_OEMDEV_FIELD(member, offset, type, count, t, doc) \
  oemdev_table::row(#member, offset, OEMDevType::type, count, 1, 0, oemdev_table::tmpl(t), oemdev_table::doc),
#define QV_OEMDEV_RECORDS(array, member, offset, stride, elements, type, count, t, doc)                    \
  oemdev_table::row(#array "[%d]." #member, offset, OEMDevType::type, count, elements, stride, oemdev_table::tmpl(t), \
                    oemdev_table::doc),
#define QV_OEMDEV_ARRAY(array, offset, stride, elements, type, count, t, doc)                                  \
  oemdev_table::row(#array "[%d]", offset, OEMDevType::type, count, elements, stride, oemdev_table::tmpl(t), \
                    oemdev_table::doc),
inline constexpr std::array kOEMDevFields = {
#include "oemdev_fields.def"
};
#undef QV_OEMDEV_FIELD
#undef QV_OEMDEV_RECORDS
#undef QV_OEMDEV_ARRAY
static_assert(kOEMDevFields.size() == 433);

// The row named exactly `name` ("nPaperSize", "PTInfoEach[%d].nValue"), or null.
const OEMDevField *FindOEMDevField(std::string_view name);
