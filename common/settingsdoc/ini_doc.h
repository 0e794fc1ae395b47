// The settings document: an INI-like text of sections and key=value lines, kept as an ordered list of sections
// and raw lines so that a document read, changed and written again keeps its comments, blank lines, duplicate
// sections and line order byte for byte. Files are UTF-8 behind a byte-order mark; lines end with CR LF and a
// lone CR or LF is an ordinary character of its line.
//
// Documents come from outside (imported files, Easy Set texts): parsing takes any text, and a file above
// kIniDocMaxFileBytes is refused before it is read. Every function returns TRUE or non-null on success and
// FALSE or null with the thread's last error set.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

enum class IniLineKind : std::uint8_t {
  Plain,    // an empty line, or one whose key before "=" is empty
  Comment,  // trimmed, not empty and beginning with ";"
  Entry,    // has a key: the only kind lookups see
};

struct IniLine {
  std::u16string raw;  // as read or built, without its line break
  IniLineKind kind = IniLineKind::Plain;
  std::u16string key;
  std::u16string value;
  IniLine *prev = nullptr;
  IniLine *next = nullptr;
};

// Names and keys looked up by view, without a string made for each lookup.
struct IniNameHash {
  using is_transparent = void;
  std::size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
};
template <class T>
using IniNameMap = std::unordered_map<std::u16string, T, IniNameHash, std::equal_to<>>;

struct IniSection {
  std::u16string name;  // empty for the unnamed section of the lines before the first header
  IniLine *first = nullptr;
  IniLine *last = nullptr;
  IniSection *prev = nullptr;
  IniSection *next = nullptr;
  // The first entry line of each key: a settings block is read and written a key at a time.
  IniNameMap<IniLine *> entries;
};

struct IniDoc {
  IniSection *first = nullptr;
  IniSection *last = nullptr;
  IniNameMap<IniSection *> sections;  // the first section of each name
};

inline constexpr std::size_t kIniSectionNameMax = 255;
inline constexpr std::size_t kIniKeyValueMax = 1023;
// A settings document is a few hundred lines; a file beyond this is not one and is not read into memory.
inline constexpr DWORD kIniDocMaxFileBytes = 16u << 20;

IniDoc *IniDocCreate();
// Null text or a count of 0 fail with ERROR_INVALID_PARAMETER.
IniDoc *IniDocParseText(const WCHAR *text, std::size_t count);
// Reads the whole file (shared for reading) and parses it; the BOM is skipped, invalid UTF-8 reads as U+FFFD,
// a NUL ends the text. ERROR_FILE_TOO_LARGE above kIniDocMaxFileBytes.
IniDoc *IniDocLoadFile(const WCHAR *path);
// The same over a file's bytes already in memory (at most kIniDocMaxFileBytes of them).
IniDoc *IniDocParseFileBytes(const BYTE *data, std::size_t size);
// The document's text, LocalAlloc'ed (the caller frees it with LocalFree), without a terminating NUL;
// `bytes` gets its length in bytes.
WCHAR *IniDocToText(const IniDoc *doc, DWORD *bytes);
// Writes the BOM and the text as UTF-8 into a created or truncated file, unshared while it is written.
BOOL IniDocSaveFile(const IniDoc *doc, const WCHAR *path);
void IniDocFree(IniDoc *doc);
// Drops every section of that name with its lines; FALSE when there was none.
BOOL IniDocRemoveSection(IniDoc *doc, const WCHAR *section);

// Lookups take the first section named `section` (exact, case-sensitive) and in it the first entry `key`.
// The buffer is cleared; a found non-empty value is copied (at most count - 1 characters), anything else
// copies `fallback` (empty when null).
BOOL IniDocGetRaw(const IniDoc *doc, const WCHAR *section, const WCHAR *key, WCHAR *buffer, DWORD count,
                  const WCHAR *fallback);
// Replaces the first entry of the key in place, or appends "key=value" at the end of the section, which is
// appended to the document when missing. Section, key and value must not be empty.
// Whether the first section named `section` has an entry `key` with a value that is not empty: the readers below
// give 0 or an empty text for a key that is not there, which a caller keeping its own value must tell apart.
BOOL IniDocHasValue(const IniDoc *doc, const WCHAR *section, const WCHAR *key);
BOOL IniDocSetRaw(IniDoc *doc, const WCHAR *section, const WCHAR *key, const WCHAR *value);
BOOL IniDocSetInt(IniDoc *doc, const WCHAR *section, const WCHAR *key, LONG value);
// A missing key, an empty value or one without digits read as 0; a value past the 32-bit range saturates.
BOOL IniDocGetInt(const IniDoc *doc, const WCHAR *section, const WCHAR *key, LONG *value);
// Quoted, with backslash escapes for LF, CR, double quote, apostrophe and backslash.
BOOL IniDocSetString(IniDoc *doc, const WCHAR *section, const WCHAR *key, const WCHAR *text);
// A missing key or empty value leaves the buffer as it was; otherwise the unquoted, unescaped text is stored
// cut to count - 1 characters and always terminated.
BOOL IniDocGetString(const IniDoc *doc, const WCHAR *section, const WCHAR *key, WCHAR *buffer, DWORD count);
// 8-bit texts in the system ANSI code page. Reading a missing key gives an empty text; a text that does not
// fit with its NUL fails with ERROR_INSUFFICIENT_BUFFER and leaves an empty text.
BOOL IniDocSetAnsiString(IniDoc *doc, const WCHAR *section, const WCHAR *key, const char *text);
BOOL IniDocGetAnsiString(const IniDoc *doc, const WCHAR *section, const WCHAR *key, char *buffer, DWORD bytes);
