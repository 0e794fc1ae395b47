// One section's keys in either direction. Each call moves one member between memory and the document; a failed
// key is remembered and the walk goes on, and Finish() reports the last failure. Reading leaves a member alone
// when the document has no value for its key.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ini_doc.h"
#include "oemdev_fields.h"

namespace qv::settingsdoc {

// A member of a record: its key (with "%d" standing for the entry number where the record is one of a list),
// its byte offset in the record, type and, for texts, size in characters.
struct DocMember {
  std::string_view key;
  std::uint16_t offset;
  OEMDevType type;
  std::uint16_t count = 1;
};

class SectionIo {
 public:
  SectionIo(int direction, IniDoc *doc, std::u16string_view section);
  bool writing() const { return writing_; }

  // An integer member of `type` at `at` (unaligned). Reading stores the value's low bytes.
  void Int(std::string_view key, BYTE *at, OEMDevType type);
  // UTF-16 text of `count` characters, 8-bit text of `count` bytes, at `at`.
  void Wide(std::string_view key, BYTE *at, std::size_t count);
  void Ansi(std::string_view key, BYTE *at, std::size_t count);
  // Any member of a record at `base`, its key's "%d" replaced by `number`.
  void Member(const DocMember &member, BYTE *base, unsigned number = 0);
  void Members(std::span<const DocMember> members, BYTE *base, unsigned number = 0);
  // A list's count: written as given, or read into *count.
  void Count(std::string_view key, LONG *count);

  // Marks the section failed with `error` (an allocation, a refused count).
  void Fail(DWORD error);
  bool failed() const { return failed_; }
  BOOL Finish() const;

 private:
  std::u16string KeyText(std::string_view key) const;
  void Check(BOOL ok);

  bool writing_;
  IniDoc *doc_;
  std::u16string section_;
  bool failed_ = false;
  DWORD error_ = 0;
};

std::string NumberedKey(std::string_view format, unsigned number);

}  // namespace qv::settingsdoc
