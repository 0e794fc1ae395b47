// Turning source words into the bytes of a field, with the error a model author needs when they do not fit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vmdc_format.h"
#include "vmdc_image.h"
#include "vmdc_source.h"

namespace qv::vmdc {

struct CompileContext {
  std::string file;
  std::vector<Diagnostic> &errors;
  uint32_t maxChars = 290;  // longest string the readers accept
  bool Error(int line, const std::string &message) {
    errors.push_back({file, line, message});
    return false;
  }
};

std::optional<int64_t> ParseNumber(const Atom &a, int64_t lo, int64_t hi);
// Code points up to U+00FF as one byte each; none when a code point is larger or a NUL.
std::optional<std::string> ToBytes(const std::u32string &s);
std::u16string ToUnits(const std::u32string &s);
std::u32string FromUnits(const std::u16string &u);
std::u32string FromBytes(const std::string &b);

// Stores one field of a record at `base`; reports and returns false when the words do not fit the field.
bool StoreField(CompileContext &ctx, Image &image, uint32_t base, const FieldDesc &f, const Field &src);
// Checks and stores every field of a record line (the key word and positional words included).
bool StoreRecord(CompileContext &ctx, Image &image, uint32_t base, const RecordKind &kind, const Line &line);
// The atom given for field `name` of a record line (positional or named), if any.
const Atom *RecordAtom(const RecordKind &kind, const Line &line, std::string_view name);

}  // namespace qv::vmdc
