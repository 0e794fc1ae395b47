// The dumper's view of a file: bounded reads through the model reader, and the helpers that turn bytes into
// source words. Every read that would leave the file gives nothing; the dumper then writes a note.
#pragma once

#include <cstdio>
#include <optional>
#include <set>
#include <string>

#include "vmd_file.h"
#include "vmdc.h"
#include "vmdc_values.h"

namespace qv::vmdc {

class DumpReader {
 public:
  explicit DumpReader(std::span<const std::byte> bytes) : file_(VmdOpenMemory(bytes)) {}
  ~DumpReader() { VmdCloseFile(file_); }
  DumpReader(const DumpReader &) = delete;
  DumpReader &operator=(const DumpReader &) = delete;

  VmdFile *file() const { return file_; }
  uint32_t size() const { return file_ ? file_->cbBuffer : 0; }
  bool Has(uint32_t at, uint32_t n) const { return file_ && uint64_t{at} + n <= file_->cbBuffer; }
  uint32_t U32(uint32_t at) const;  // 0 past the end
  uint8_t U8(uint32_t at) const;
  // A NUL-terminated string of at most `max` units; none when it runs past the end or is longer.
  std::optional<std::string> Ascii(uint32_t at, uint32_t max = 65535) const;
  std::optional<std::u16string> Wide(uint32_t at, uint32_t max = 65535) const;
  // The text in a fixed field of `n` bytes: up to its NUL (or all `n` bytes); `filled` when it has none.
  std::string Chars(uint32_t at, uint32_t n, bool *filled = nullptr) const;
  bool Zero(uint32_t at, uint32_t n) const;

  uint32_t longest = 0;  // longest string read, for the maxlen the dump needs

 private:
  VmdFile *file_;
};

std::string Hex(uint32_t v);
Atom Number(int64_t v);
inline Atom Text(const std::u32string &s) { return Atom{s, true}; }

// One record of `kind` at `at` as a source line; what it cannot explain goes to `line.note`.
Line DecodeRecord(DumpReader &r, const RecordKind &kind, uint32_t at);

Document DecodeModel(DumpReader &r);
Document DecodeCommand(DumpReader &r);
Document DecodeConstraint(DumpReader &r);

void AddNote(std::string &note, const std::string &more);

}  // namespace qv::vmdc
