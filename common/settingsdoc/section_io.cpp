/*
 * Moves fixed-layout record members to or from one named section of a settings document, the
 * direction being set once in the constructor. Members and Member turn a table row into a numbered
 * key and an address, then pass them to Int, Wide or Ansi by type. These call the document's typed
 * getters and setters and hand each result to Check, which keeps the error without stopping the
 * walk. The caller ends with Finish, the one place where the outcome comes out.
 */
#include "section_io.h"

#include <cstring>
#include <vector>

#include "oemdev_bytes.h"

namespace qv::settingsdoc {

// Replaces the first "%d" only: "PaperSize%d" with 3 gives "PaperSize3". A key without it is
// returned unchanged, so single records can pass any number.
std::string NumberedKey(std::string_view format, unsigned number) {
  std::string key(format);
  if (std::size_t at = key.find("%d"); at != std::string::npos) key.replace(at, 2, std::to_string(number));
  return key;
}

SectionIo::SectionIo(int direction, IniDoc *doc, std::u16string_view section)
    : writing_(direction != 0), doc_(doc), section_(section) {}

// Widens byte by byte, which is right for ASCII keys only.
std::u16string SectionIo::KeyText(std::string_view key) const { return std::u16string(key.begin(), key.end()); }

void SectionIo::Check(BOOL ok) {
  // Must directly follow the document call, before anything else can change the last error.
  if (!ok) Fail(GetLastError());
}

void SectionIo::Fail(DWORD error) {
  failed_ = true;
  error_ = error;
}

BOOL SectionIo::Finish() const {
  if (!failed_) return TRUE;
  SetLastError(error_);
  return FALSE;
}

void SectionIo::Int(std::string_view key, BYTE *at, OEMDevType type) {
  std::size_t width = OEMDevTypeWidth(type);
  std::u16string name = KeyText(key);
  if (writing_) {
    Check(IniDocSetInt(doc_, section_.c_str(), name.c_str(), static_cast<LONG>(OEMDevWidenInteger(OEMDevReadUnsigned(at, width), type))));
    return;
  }
  // A key the document does not hold keeps what memory has: an older document lacks the newer keys.
  if (!IniDocHasValue(doc_, section_.c_str(), name.c_str())) return;
  LONG value = 0;
  BOOL ok = IniDocGetInt(doc_, section_.c_str(), name.c_str(), &value);
  if (ok) OEMDevWriteUnsigned(at, width, static_cast<std::uint32_t>(value));
  Check(ok);
}

void SectionIo::Wide(std::string_view key, BYTE *at, std::size_t count) {
  std::u16string name = KeyText(key);
  // The extra zero ends a text that fills its field completely. Starting from the member's bytes
  // means that a missing key, which leaves text untouched, copies the same bytes back.
  std::vector<WCHAR> text(count + 1, 0);
  std::memcpy(text.data(), at, count * sizeof(WCHAR));
  if (writing_) {
    Check(IniDocSetString(doc_, section_.c_str(), name.c_str(), text.data()));
    return;
  }
  // Passing count and not count + 1 keeps a terminator inside the field: 20 characters hold at
  // most 19 of text.
  BOOL ok = IniDocGetString(doc_, section_.c_str(), name.c_str(), text.data(), static_cast<DWORD>(count));
  if (ok) std::memcpy(at, text.data(), count * sizeof(WCHAR));
  Check(ok);
}

void SectionIo::Ansi(std::string_view key, BYTE *at, std::size_t count) {
  std::u16string name = KeyText(key);
  if (writing_) {
    std::string text(reinterpret_cast<const char *>(at), strnlen(reinterpret_cast<const char *>(at), count));
    Check(IniDocSetAnsiString(doc_, section_.c_str(), name.c_str(), text.c_str()));
    return;
  }
  // Needed here because IniDocGetAnsiString clears its buffer when the key is missing.
  if (!IniDocHasValue(doc_, section_.c_str(), name.c_str())) return;
  Check(IniDocGetAnsiString(doc_, section_.c_str(), name.c_str(), reinterpret_cast<char *>(at),
                            static_cast<DWORD>(count)));
}

void SectionIo::Member(const DocMember &member, BYTE *base, unsigned number) {
  std::string key = NumberedKey(member.key, number);
  BYTE *at = base + member.offset;
  switch (member.type) {
    case OEMDevType::WCHAR: Wide(key, at, member.count); break;
    case OEMDevType::CHAR: Ansi(key, at, member.count); break;
    case OEMDevType::PTR: case OEMDevType::BYTES: break;  // never in a document
    default: Int(key, at, member.type); break;
  }
}

void SectionIo::Members(std::span<const DocMember> members, BYTE *base, unsigned number) {
  for (const DocMember &member : members) Member(member, base, number);
}

// Unlike Int, a missing key reads as 0, so the caller's loop over the list does not run.
void SectionIo::Count(std::string_view key, LONG *count) {
  std::u16string name = KeyText(key);
  if (writing_) {
    Check(IniDocSetInt(doc_, section_.c_str(), name.c_str(), *count));
    return;
  }
  *count = 0;
  Check(IniDocGetInt(doc_, section_.c_str(), name.c_str(), count));
}

}  // namespace qv::settingsdoc
