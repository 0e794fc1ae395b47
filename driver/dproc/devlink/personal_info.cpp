#include "personal_info.h"

#include <openssl/crypto.h>

#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace qv::devlink {
namespace {

bool Blank(WCHAR c) { return c == u' ' || c == u'\t'; }

std::u16string_view Line(const WCHAR *line) { return line ? std::u16string_view(line) : std::u16string_view(); }

std::u16string_view SkipBlanks(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && Blank(s[i])) ++i;
  return s.substr(i);
}

std::u16string_view TrimEnd(std::u16string_view s) {
  while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    WCHAR x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x -= 32;
    if (y >= u'a' && y <= u'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

void Put(std::u16string_view text, WCHAR *out, size_t size) {
  if (!out || !size) return;
  const size_t n = std::min(text.size(), size - 1);
  for (size_t i = 0; i < n; ++i) out[i] = text[i];
  out[n] = 0;
}

// The section's name when the line is one, else nothing.
bool SectionName(const WCHAR *line, std::u16string_view *name) {
  std::u16string_view s = SkipBlanks(Line(line));
  if (s.empty() || s[0] != u'[') return false;
  const size_t close = s.find(u']', 1);
  if (close == std::u16string_view::npos) return false;
  *name = s.substr(1, close - 1);
  return true;
}

}  // namespace

PersonalInfoLine::PersonalInfoLine(const WCHAR *source, size_t length) {
  text = new (std::nothrow) WCHAR[length + 1];
  if (!text) return;
  for (size_t i = 0; i < length; ++i) text[i] = source[i];
  text[length] = 0;
}

// A line may hold a password in the clear.
PersonalInfoLine::~PersonalInfoLine() {
  if (text) OPENSSL_cleanse(text, std::char_traits<WCHAR>::length(text) * sizeof(WCHAR));
  delete[] text;
}

PersonalInfoDocument::~PersonalInfoDocument() {
  for (PersonalInfoLine *l = head; l;) {
    PersonalInfoLine *next = l->next;
    delete l;
    l = next;
  }
}

BOOL AppendPersonalInfoLine(PersonalInfoDocument *document, const WCHAR *text, size_t length) {
  if (!document) return FALSE;
  auto *line = new (std::nothrow) PersonalInfoLine(text, length);
  if (!line || !line->text) {
    delete line;
    return FALSE;
  }
  if (document->tail) document->tail->next = line;
  else document->head = line;
  document->tail = line;
  return TRUE;
}

BOOL ReadPersonalInfoFile(PersonalInfoDocument *document, const WCHAR *fileName) {
  HANDLE file = CreateFileW(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  LARGE_INTEGER size{};
  std::vector<char> bytes;
  bool read = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart < 0x7FFFFFFF;
  if (read) {
    try {
      bytes.resize(static_cast<size_t>(size.QuadPart));
    } catch (const std::bad_alloc &) {
      read = false;
    }
  }
  for (size_t at = 0; read && at < bytes.size();) {
    DWORD got = 0;
    if (!ReadFile(file, bytes.data() + at, static_cast<DWORD>(bytes.size() - at), &got, nullptr) || got == 0) read = false;
    at += got;
  }
  CloseHandle(file);
  // The file's bytes and text hold the password in the clear: wiped however the read ends.
  struct Wiped {
    std::vector<char> &bytes;
    std::u16string text;
    ~Wiped() {
      OPENSSL_cleanse(bytes.data(), bytes.size());
      OPENSSL_cleanse(text.data(), text.size() * sizeof(char16_t));
    }
  } held{bytes, {}};
  if (!read || bytes.empty()) return FALSE;
  // Code page 1252 whatever the system's: bytes above 127 are its characters.
  const int n = MultiByteToWideChar(1252, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return FALSE;
  std::u16string &text = held.text;
  text.assign(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(1252, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
  const size_t end = std::char_traits<char16_t>::length(text.c_str());  // the text ends at its first zero character
  size_t start = 0;
  for (size_t at = text.find(u"\r\n"); at != std::u16string::npos && at < end; at = text.find(u"\r\n", start)) {
    if (!AppendPersonalInfoLine(document, text.data() + start, at - start)) return FALSE;
    start = at + 2;
  }
  if (start < end && !AppendPersonalInfoLine(document, text.data() + start, end - start)) return FALSE;
  return TRUE;
}

BOOL IsPersonalInfoSectionLine(const WCHAR *line, const WCHAR *name) {
  std::u16string_view found;
  if (!SectionName(line, &found)) return FALSE;
  return name ? SameText(found, name) : !found.empty();
}

BOOL ParsePersonalInfoKeyValue(const WCHAR *line, WCHAR *key, WCHAR *value) {
  const std::u16string_view s = SkipBlanks(Line(line));
  const size_t eq = s.find(u'=');
  if (eq == std::u16string_view::npos) return FALSE;
  std::u16string_view v = TrimEnd(SkipBlanks(s.substr(eq + 1)));
  if (!v.empty() && v.front() == u'"' && v.back() == u'"') v = v.size() >= 2 ? v.substr(1, v.size() - 2) : v.substr(1);
  Put(TrimEnd(s.substr(0, eq)), key, kPersonalInfoTextChars);
  Put(v, value, kPersonalInfoTextChars);
  return TRUE;
}

const PersonalInfoLine *FindPersonalInfoValue(const PersonalInfoDocument *, const PersonalInfoLine *section,
                                              const WCHAR *key, WCHAR *value, size_t size) {
  for (const PersonalInfoLine *l = section ? section->next : nullptr; l; l = l->next) {
    std::u16string_view name;
    if (SectionName(l->text, &name)) return nullptr;
    const std::u16string_view s = SkipBlanks(Line(l->text));
    if (!s.empty() && s[0] == u';') return nullptr;
    WCHAR k[kPersonalInfoTextChars] = {}, v[kPersonalInfoTextChars] = {};
    if (!ParsePersonalInfoKeyValue(l->text, k, v)) return nullptr;
    const bool found = SameText(k, Line(key));
    if (found) Put(v, value, size);
    OPENSSL_cleanse(v, sizeof v);
    if (found) return l;
  }
  return nullptr;
}

size_t GetPersonalInfoUserKey(const PersonalInfoDocument *document, WCHAR *value, size_t size) {
  const PersonalInfoLine *section = nullptr;
  for (const PersonalInfoLine *l = document ? document->head : nullptr; l && !section; l = l->next)
    if (IsPersonalInfoSectionLine(l->text, u"PersonalInfo")) section = l;
  if (!section || !value || !size) return 0;
  if (!FindPersonalInfoValue(document, section, u"VQUserKey", value, size)) value[0] = 0;
  return std::u16string_view(value).size();
}

}  // namespace qv::devlink

// Offered to the settings tools; it shows nothing.
QV_EXPORT DWORD WINAPI Popup_UserSettingSecurityDlg() { return 5; }
