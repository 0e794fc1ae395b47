// Typed access to a settings document's values: raw texts, signed decimals, quoted UTF-16 texts and 8-bit texts.
#include "ini_doc.h"
#include "ini_doc_internal.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

using namespace qv::settingsdoc;

namespace {

bool Empty(const WCHAR *text) { return !text || !*text; }

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Finds the first section of that name in the document, the one AppendSection indexed.
const IniSection *FindSection(const IniDoc *doc, std::u16string_view name) {
  auto it = doc->sections.find(name);
  return it == doc->sections.end() ? nullptr : it->second;
}

IniLine *FindEntry(const IniSection *section, std::u16string_view key) {
  auto it = section->entries.find(key);
  return it == section->entries.end() ? nullptr : it->second;
}

// count must be at least 1, since count - 1 would wrap at 0. Longer text is cut: "hello" with
// count 4 gives "hel" and the terminator.
void CopyText(WCHAR *buffer, DWORD count, std::u16string_view text) {
  std::size_t n = std::min<std::size_t>(text.size(), count - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
}

// The usual decimal conversion: leading white space, a sign, digits up to the first other character.
LONG DecimalValue(const WCHAR *text) {
  while (*text == u' ' || (*text >= u'\t' && *text <= u'\r')) ++text;
  bool negative = *text == u'-';
  if (*text == u'-' || *text == u'+') ++text;
  long long value = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    value = value * 10 + (*text - u'0');
    // Stops once the value is past 2147483648, which keeps long digit strings from overflowing.
    // That number itself has to pass, as it is the magnitude of INT_MIN.
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  // "2147483648" becomes 2147483647, while "-2147483648" fits and stays. Text without leading
  // digits gives 0.
  return static_cast<LONG>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The quotes keep outer blanks from being trimmed by MakeLine and make an empty text a
// two-character value, which IniDocSetRaw accepts. Line ends are escaped because a raw CR LF would
// split the entry when the document is parsed again.
std::u16string Quoted(std::u16string_view text) {
  std::u16string out = u"\"";
  for (char16_t c : text) {
    switch (c) {
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      case u'"': out += u"\\\""; break;
      case u'\'': out += u"\\'"; break;
      case u'\\': out += u"\\\\"; break;
      default: out += c;
    }
  }
  out += u'"';
  return out;
}

std::u16string Unquoted(std::u16string_view value) {
  std::size_t length = value.size();
  if (!value.empty() && value.front() == u'"') value.remove_prefix(1);
  // Tests the length from before the opening quote went, so a single quote character is not taken
  // for a pair. A value cut before its closing quote is still read.
  if (length >= 2 && !value.empty() && value.back() == u'"') value.remove_suffix(1);
  std::u16string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != u'\\') {
      out += value[i];
      continue;
    }
    // A backslash at the very end, as a cut inside an escape can leave, is dropped.
    if (++i == value.size()) break;
    switch (value[i]) {
      case u'n': out += u'\n'; break;
      case u'r': out += u'\r'; break;
      case u'"': out += u'"'; break;
      case u'\'': out += u'\''; break;
      case u'\\': out += u'\\'; break;
      default: break;  // an unknown escape is dropped with its character
    }
  }
  return out;
}

}  // namespace

// The fallback serves a missing section, a missing key and an empty value alike, all with TRUE;
// FALSE means bad arguments. The buffer is cleared first, so the fallback must not point into it.
BOOL IniDocGetRaw(const IniDoc *doc, const WCHAR *section, const WCHAR *key, WCHAR *buffer, DWORD count,
                  const WCHAR *fallback) {
  if (!doc || Empty(section) || Empty(key) || !buffer || count == 0) return Fail(ERROR_INVALID_PARAMETER);
  std::fill_n(buffer, count, 0);
  const IniLine *line = nullptr;
  if (const IniSection *s = FindSection(doc, section)) line = FindEntry(s, key);
  if (line && !line->value.empty())
    CopyText(buffer, count, line->value);
  else
    CopyText(buffer, count, fallback ? std::u16string_view(fallback) : std::u16string_view());
  return TRUE;
}

BOOL IniDocHasValue(const IniDoc *doc, const WCHAR *section, const WCHAR *key) {
  if (!doc || Empty(section) || Empty(key)) return FALSE;
  const IniSection *s = FindSection(doc, section);
  const IniLine *line = s ? FindEntry(s, key) : nullptr;
  return line && !line->value.empty();
}

// The new text goes through MakeLine, so it is trimmed and cut as if loaded from a file. An
// existing entry is replaced at its place in the section, otherwise the line goes to the end.
BOOL IniDocSetRaw(IniDoc *doc, const WCHAR *section, const WCHAR *key, const WCHAR *value) {
  if (!doc || Empty(section) || Empty(key) || Empty(value)) return Fail(ERROR_INVALID_PARAMETER);
  try {
    std::u16string raw = std::u16string(key) + u"=" + value;
    auto *target = const_cast<IniSection *>(FindSection(doc, section));
    // Made before a missing section is added, so a failure here leaves no empty section behind.
    IniLine *line = MakeLine(raw);
    if (!target) {
      try {
        target = AppendSection(doc, section);
      } catch (...) {
        delete line;
        throw;
      }
    }
    if (IniLine *old = FindEntry(target, key)) {
      line->prev = old->prev;
      line->next = old->next;
      (old->prev ? old->prev->next : target->first) = line;
      (old->next ? old->next->prev : target->last) = line;
      // The parsed key can differ from the one looked up: old may be a line without "=" whose key
      // kept its blanks, while the new key is trimmed.
      const bool same_key = line->kind == IniLineKind::Entry && line->key == old->key;
      delete old;
      // With the same key, only the pointer to the deleted line needs replacing. Otherwise the old
      // key must leave the index, and a later duplicate of it may take its place, so the index is
      // built again.
      if (same_key) target->entries[line->key] = line;
      else IndexEntries(target);
    } else {
      AppendLine(target, line);
    }
    return TRUE;
  } catch (const std::bad_alloc &) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL IniDocSetInt(IniDoc *doc, const WCHAR *section, const WCHAR *key, LONG value) {
  std::string digits = std::to_string(value);
  // Digits and the minus sign are ASCII, so widening them one by one is exact.
  std::u16string text(digits.begin(), digits.end());
  return IniDocSetRaw(doc, section, key, text.c_str());
}

BOOL IniDocGetInt(const IniDoc *doc, const WCHAR *section, const WCHAR *key, LONG *value) {
  if (!value) return Fail(ERROR_INVALID_PARAMETER);
  WCHAR text[64];
  // A missing key gives 0 and TRUE; callers that must tell it from a stored 0 ask IniDocHasValue
  // first. Only the first 63 characters count.
  if (!IniDocGetRaw(doc, section, key, text, 64, u"0")) return FALSE;
  *value = DecimalValue(text);
  return TRUE;
}

BOOL IniDocSetString(IniDoc *doc, const WCHAR *section, const WCHAR *key, const WCHAR *text) {
  if (!text) return Fail(ERROR_INVALID_PARAMETER);
  try {
    return IniDocSetRaw(doc, section, key, Quoted(text).c_str());
  } catch (const std::bad_alloc &) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL IniDocGetString(const IniDoc *doc, const WCHAR *section, const WCHAR *key, WCHAR *buffer, DWORD count) {
  if (!buffer || count == 0) return Fail(ERROR_INVALID_PARAMETER);
  // Room for the longest value MakeLine keeps, plus the terminator, so the quoted form is not cut
  // again before unquoting.
  WCHAR raw[kIniKeyValueMax + 1];
  if (!IniDocGetRaw(doc, section, key, raw, kIniKeyValueMax + 1, nullptr)) return FALSE;
  // Without a value the buffer keeps what it had, and SectionIo::Wide relies on that. A stored
  // pair of quotes is a value and empties the buffer.
  if (!raw[0]) return TRUE;
  try {
    std::u16string text = Unquoted(raw);
    std::fill_n(buffer, count, 0);
    CopyText(buffer, count, text);
    return TRUE;
  } catch (const std::bad_alloc &) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL IniDocSetAnsiString(IniDoc *doc, const WCHAR *section, const WCHAR *key, const char *text) {
  if (!text) return Fail(ERROR_INVALID_PARAMETER);
  int length = static_cast<int>(std::strlen(text));
  std::u16string wide;
  // The conversion call fails for length 0, so an empty text skips it and is stored as a pair of
  // quotes.
  if (length > 0) {
    int chars = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    if (chars <= 0) return FALSE;
    try {
      wide.resize(chars);
    } catch (const std::bad_alloc &) {
      return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (MultiByteToWideChar(CP_ACP, 0, text, length, wide.data(), chars) != chars) return FALSE;
  }
  return IniDocSetString(doc, section, key, wide.c_str());
}

BOOL IniDocGetAnsiString(const IniDoc *doc, const WCHAR *section, const WCHAR *key, char *buffer, DWORD bytes) {
  if (!buffer || bytes == 0) return Fail(ERROR_INVALID_PARAMETER);
  // Zeroed because IniDocGetString leaves it alone when there is no value. Here a missing key
  // therefore clears the caller's buffer.
  WCHAR wide[kIniKeyValueMax + 1] = {};
  if (!IniDocGetString(doc, section, key, wide, kIniKeyValueMax + 1)) return FALSE;
  std::memset(buffer, 0, bytes);
  int length = static_cast<int>(std::char_traits<char16_t>::length(wide));
  if (length == 0) return TRUE;
  int size = WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return FALSE;
  // Equality fails too, since the terminator needs a byte: 8 bytes of text need a buffer of 9.
  // Unlike the wide texts, these are refused and not cut, with the buffer left zeroed.
  if (static_cast<DWORD>(size) >= bytes) return Fail(ERROR_INSUFFICIENT_BUFFER);
  if (WideCharToMultiByte(CP_ACP, 0, wide, length, buffer, size, nullptr, nullptr) != size) {
    std::memset(buffer, 0, bytes);
    return FALSE;
  }
  return TRUE;
}
