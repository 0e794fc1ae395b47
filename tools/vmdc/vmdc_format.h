// One description of the model description formats, shared by the compiler, the dumper and the tests: the
// record kinds a section's item-offset array can point at, their sizes and fields, and the tag the compiler
// leaves in a section entry's unread bytes so that the dumper knows the kind again.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace qv::vmdc {

enum class FileKind { Model, Command, Constraint };

enum class FieldType : uint8_t {
  AsciiRef,  // uint32 offset of a NUL-terminated ASCII string
  WideRef,   // uint32 offset of a UTF-16LE string ended by a zero unit
  I32,
  I16,
  U8,
  Chars,     // ASCII bytes in place, NUL-terminated or filling `count` bytes
  I32List,   // `count` int32 values in place
};

struct FieldDesc {
  std::string_view name;
  FieldType type;
  uint16_t offset;
  uint16_t count = 1;  // bytes of a Chars field, values of an I32List
};

// How a section's items are laid out.
enum class Shape : uint8_t {
  Items,    // VmdItems, linked and indexed; value a number
  Texts,    // VmdItems whose value is the offset of an ASCII text
  Pairs,    // one pair-table descriptor and its {name[32], value[N]} records
  Records,  // fixed-size records through the item-offset array; a linked VmdItem per record when keyed
  Sets,     // named sets through the item-offset array, each {name, count, offset} of pairs of the set's pair kind
};

struct RecordKind {
  std::string_view name;  // the kind word of a section header
  uint16_t code;          // the tag kept in the section entry
  Shape shape;
  uint16_t size;          // bytes of one record (pairs: of one pair)
  std::span<const FieldDesc> fields;
  // The fields a record line's positional words fill, in order (the key is always the first word).
  std::span<const std::string_view> positional;
  // Sets: the kind of their pairs.
  std::string_view pair_kind = {};
};

const RecordKind *FindKind(std::string_view name);
const RecordKind *FindKindByCode(uint32_t code);
std::span<const RecordKind> AllKinds();
const FieldDesc *FindFieldDesc(const RecordKind &kind, std::string_view name);
// Field size in bytes.
uint32_t FieldBytes(const FieldDesc &f);

// The tag in the unread bytes 36..47 of a model section entry.
struct SectionTag {
  uint32_t code = 0;
  uint32_t flags = 0;
  uint32_t recordSize = 0;
};
constexpr uint32_t kTagMark = 0x4B560000u;  // "VK" in the high half of the code word
constexpr uint32_t kTagHasRange = 1u;

// Sizes of a model section's parts: the entry, its list head, its value range, and a rule section's check tail.
constexpr uint32_t kEntry = 52, kList = 12, kRange = 48, kRuleCheckBytes = 40;

// Sizes of the constraint file's parts.
constexpr uint32_t kConstraintHeaderSize = 240;
constexpr uint32_t kRuleSize = 292;
constexpr uint32_t kConditionSize = 132;
constexpr uint32_t kActionSize = 8;
constexpr uint32_t kFeatureKeyUnits = 32;

// Sizes of the command file's parts.
constexpr uint32_t kCommandEntrySize = 40;
constexpr uint32_t kCommandListSize = 8;
constexpr uint32_t kGroupSize = 40;
constexpr uint32_t kCommandSize = 44;
constexpr uint32_t kParamSize = 64;
constexpr uint32_t kCommandTextMax = 1023;  // the longest text a command record keeps

}  // namespace qv::vmdc
