// Document keys of the block's fields: the table's names with the element index written in for "[%d]".
#include "oemdev_access.h"

#include <charconv>

namespace {

// Stands in the table names where a document key has its index; parsing writes it in, naming
// replaces it.
constexpr std::string_view kIndexMark = "[%d]";

// An index as documents write it: decimal digits, no sign, no leading zero.
std::optional<unsigned> ParseIndex(std::string_view digits) {
  // "0" passes but "00" and "07" do not, so each element has exactly one spelling.
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Puts the mark in place of the first bracketed index, so "PTInfoEach[3].nValue" is looked up as
// "PTInfoEach[%d].nValue" with index 3. An unknown name, a single field or an index at or past the
// element count gives nullopt.
std::optional<OEMDevKey> ParseArrayKey(std::string_view key) {
  std::size_t open = key.find('[');
  std::size_t close = key.find(']', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return std::nullopt;
  std::optional<unsigned> index = ParseIndex(key.substr(open + 1, close - open - 1));
  if (!index) return std::nullopt;
  std::string name;
  name.append(key.substr(0, open)).append(kIndexMark).append(key.substr(close + 1));
  const OEMDevField *field = FindOEMDevField(name);
  if (field == nullptr || !field->isArray() || *index >= field->elements) return std::nullopt;
  return OEMDevKey{field, *index};
}

// Walks the table in groups: a single field stands alone, while an array row takes in the rows
// right after it that have the same element count. Neighbouring arrays A and B of two elements
// come out as A[0], B[0], A[1], B[1].
std::vector<OEMDevDocumentKey> BuildDocumentKeys() {
  std::vector<OEMDevDocumentKey> keys;
  for (std::size_t i = 0; i < kOEMDevFields.size();) {
    const OEMDevField &first = kOEMDevFields[i];
    std::size_t end = i + 1;
    if (first.isArray()) {
      while (end < kOEMDevFields.size() && kOEMDevFields[end].elements == first.elements) ++end;
    }
    for (unsigned element = 0; element < first.elements; ++element) {
      for (std::size_t row = i; row < end; ++row) {
        OEMDevKey key{&kOEMDevFields[row], element};
        // Rows kept out of documents still belong to their group; just their keys are dropped.
        if (key.field->inDocument) keys.push_back({OEMDevKeyName(key), key});
      }
    }
    i = end;
  }
  return keys;
}

}  // namespace

const OEMDevField *FindOEMDevField(std::string_view name) {
  for (const OEMDevField &field : kOEMDevFields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

std::optional<OEMDevKey> ParseOEMDevKey(std::string_view key) {
  if (key.find('[') != std::string_view::npos) return ParseArrayKey(key);
  const OEMDevField *field = FindOEMDevField(key);
  if (field == nullptr || field->isArray()) return std::nullopt;
  return OEMDevKey{field, 0};
}

// Needs a non-null field and does not check the index. A single field's name holds no mark and
// comes back unchanged.
std::string OEMDevKeyName(OEMDevKey key) {
  std::string name{key.field->name};
  if (std::size_t at = name.find(kIndexMark); at != std::string::npos)
    name.replace(at, kIndexMark.size(), "[" + std::to_string(key.index) + "]");
  return name;
}

// Built on the first call and kept for the rest of the process, so references to the list stay
// valid.
const std::vector<OEMDevDocumentKey> &OEMDevDocumentKeys() {
  static const std::vector<OEMDevDocumentKey> keys = BuildDocumentKeys();
  return keys;
}
