// The settings document's text form: the line rules of parsing, the text written back, and the UTF-8 file.
#include "ini_doc.h"
#include "ini_doc_internal.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

namespace {

// Only space and tab count as blank, so a lone carriage return or line feed inside a line is kept
// as part of its text.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::u16string_view Cut(std::u16string_view text, std::size_t max) { return text.substr(0, max); }

// The section name of a header line, or nothing: the trimmed line begins with "[" and its first "]" comes
// after at least one character.
bool HeaderName(std::u16string_view line, std::u16string *name) {
  // The name itself is not trimmed and whatever follows the first "]" is ignored: "  [ab] x" has
  // its bracket at 3 and gives "ab".
  std::u16string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() != u'[') return false;
  std::size_t close = trimmed.find(u']', 1);
  // The search starts at 1, so "[]" finds its bracket at 1 and is refused; the line then goes to
  // MakeLine like any other.
  if (close == std::u16string_view::npos || close < 2) return false;
  name->assign(Cut(trimmed.substr(1, close - 1), kIniSectionNameMax));
  return true;
}

// Owns a document while a parse can still fail. release() leaves null behind, which IniDocFree
// ignores.
struct ScopedDoc {
  IniDoc *doc;
  ~ScopedDoc() { IniDocFree(doc); }
  IniDoc *release() { return std::exchange(doc, nullptr); }
};

struct ScopedHandle {
  HANDLE handle;
  ~ScopedHandle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

constexpr unsigned char kBom[3] = {0xEF, 0xBB, 0xBF};

}  // namespace

namespace qv::settingsdoc {

// The comment test comes before the search for "=", so "; a=1" never becomes an entry.
// DocumentText writes raw and not key and value, so spacing and text beyond the cut survive a
// save.
IniLine *MakeLine(std::u16string_view raw) {
  auto *line = new IniLine;
  line->raw.assign(raw);
  std::u16string_view trimmed = Trim(raw);
  if (!trimmed.empty() && trimmed.front() == u';') {
    line->kind = IniLineKind::Comment;
  } else if (std::size_t eq = raw.find(u'='); eq != std::u16string_view::npos) {
    // The first "=" splits the line: " a = b=c " gives the key "a" and the value "b=c".
    std::u16string_view key = Trim(raw.substr(0, eq));
    // A line with a blank key, such as "=5", keeps the kind a new IniLine has and stays out of the
    // index, but its raw text is still written back.
    if (!key.empty()) {
      line->kind = IniLineKind::Entry;
      line->key.assign(Cut(key, kIniKeyValueMax));
      line->value.assign(Cut(Trim(raw.substr(eq + 1)), kIniKeyValueMax));
    }
  } else if (!raw.empty()) {
    // Without "=" the whole raw text, blanks included, is the key. The value stays empty, so
    // IniDocHasValue answers FALSE for such a line.
    line->kind = IniLineKind::Entry;
    line->key.assign(raw);
  }
  return line;
}

IniSection *AppendSection(IniDoc *doc, std::u16string_view name) {
  auto *section = new IniSection;
  try {
    section->name.assign(name);
    // emplace keeps an existing element: when a name occurs twice, both sections are in the list
    // but lookups reach the first one.
    doc->sections.emplace(section->name, section);
  } catch (...) {
    delete section;
    throw;
  }
  // Linking follows the index insertion because only the insertion can throw; a failure leaves the
  // list as it was.
  section->prev = doc->last;
  (doc->last ? doc->last->next : doc->first) = section;
  doc->last = section;
  return section;
}

void AppendLine(IniSection *section, IniLine *line) {
  if (line->kind == IniLineKind::Entry) {
    try {
      // The first line with a key stays the indexed one; a later duplicate is only linked, and so
      // still written back.
      section->entries.emplace(line->key, line);
    } catch (...) {
      delete line;
      throw;
    }
  }
  line->prev = section->last;
  (section->last ? section->last->next : section->first) = line;
  section->last = line;
}

void IndexEntries(IniSection *section) {
  section->entries.clear();
  // Walking from last to first lets the earliest duplicate overwrite the later ones, which gives
  // the same winner as emplace in AppendLine.
  for (IniLine *line = section->last; line; line = line->prev)
    if (line->kind == IniLineKind::Entry) section->entries[line->key] = line;
}

void ParseInto(IniDoc *doc, std::u16string_view text) {
  IniSection *current = nullptr;
  auto take_line = [&](std::u16string_view raw) {
    std::u16string name;
    if (HeaderName(raw, &name)) {
      current = AppendSection(doc, name);
      return;
    }
    if (!current) {
      // Lines before the first header: the unnamed section at the start of the document.
      auto *unnamed = new IniSection;
      try {
        doc->sections[unnamed->name] = unnamed;
      } catch (...) {
        delete unnamed;
        throw;
      }
      unnamed->next = doc->first;
      (doc->first ? doc->first->prev : doc->last) = unnamed;
      doc->first = unnamed;
      current = unnamed;
    }
    AppendLine(current, MakeLine(raw));
  };
  std::size_t start = 0;
  // Only the pair CR LF ends a line. Comparing i + 1 with the size, not i with size - 1, keeps an
  // empty text from wrapping around.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == u'\r' && text[i + 1] == u'\n') {
      take_line(text.substr(start, i - start));
      start = i + 2;
      ++i;
    }
  }
  // Takes a last line that has no line end. For "a=1\r\n" start is already 5, the size, so no
  // extra empty line is added.
  if (start < text.size()) take_line(text.substr(start));
}

std::u16string DocumentText(const IniDoc *doc) {
  std::u16string out;
  const IniLine *last_written = nullptr;
  for (const IniSection *section = doc->first; section; section = section->next) {
    // The unnamed section gets no header. It has to stay first in the list, or its lines would be
    // read back as part of the section before it.
    if (!section->name.empty()) out.append(u"[").append(section->name).append(u"]\r\n");
    for (const IniLine *line = section->first; line; line = line->next) {
      out.append(line->raw).append(u"\r\n");
      last_written = line;
    }
    // Separates sections by an empty line unless the last line written was already something other
    // than an entry, so repeated loading and saving does not pile up empty lines. last_written
    // carries over from earlier sections, so a section without lines is judged by the line before
    // it.
    if (section->next && last_written && last_written->kind == IniLineKind::Entry) out.append(u"\r\n");
  }
  return out;
}

}  // namespace qv::settingsdoc

using namespace qv::settingsdoc;

IniDoc *IniDocCreate() {
  auto *doc = new (std::nothrow) IniDoc;
  if (!doc) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return doc;
}

// An empty text is refused, not turned into an empty document; IniDocCreate makes those. The
// caller frees the result with IniDocFree.
IniDoc *IniDocParseText(const WCHAR *text, std::size_t count) {
  if (!text || count == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ScopedDoc doc{IniDocCreate()};
  if (!doc.doc) return nullptr;
  try {
    ParseInto(doc.doc, std::u16string_view(text, count));
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return doc.release();
}

IniDoc *IniDocLoadFile(const WCHAR *path) {
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ScopedHandle file{CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.handle, &size)) return nullptr;
  if (size.QuadPart > kIniDocMaxFileBytes) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return nullptr;
  }
  std::vector<unsigned char> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  DWORD got = 0;
  if (!bytes.empty() && !ReadFile(file.handle, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr))
    return nullptr;
  // The read may deliver fewer bytes than the size asked for earlier, so only those that arrived
  // are parsed.
  bytes.resize(got);
  return IniDocParseFileBytes(bytes.data(), bytes.size());
}

// Null data is accepted with size 0, as an empty vector may give it; the length test below then
// refuses it.
IniDoc *IniDocParseFileBytes(const BYTE *data, std::size_t size) {
  if (!data && size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (size > kIniDocMaxFileBytes) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return nullptr;
  }
  std::size_t begin = size >= 3 && std::equal(kBom, kBom + 3, data) ? 3 : 0;
  // The text ends at the first zero byte or at the end of the data. A file holding just the byte
  // order mark has length 0 and is refused.
  std::size_t end = begin;
  while (end < size && data[end] != 0) ++end;
  const char *utf8 = reinterpret_cast<const char *>(data + begin);
  int length = static_cast<int>(end - begin);
  if (length == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The explicit length keeps a terminator out of the count, so chars is exactly the size the
  // string needs.
  int chars = MultiByteToWideChar(CP_UTF8, 0, utf8, length, nullptr, 0);
  if (chars <= 0) return nullptr;
  std::u16string text;
  try {
    text.resize(chars);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (MultiByteToWideChar(CP_UTF8, 0, utf8, length, text.data(), chars) != chars) return nullptr;
  return IniDocParseText(text.data(), text.size());
}

// The caller releases the block with LocalFree. *bytes is the size in bytes without a terminator,
// and none is written: five characters give 10.
WCHAR *IniDocToText(const IniDoc *doc, DWORD *bytes) {
  if (!doc || !bytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  try {
    std::u16string text = DocumentText(doc);
    std::size_t size = text.size() * sizeof(WCHAR);
    // LocalAlloc of 0 bytes still hands out a block the caller can free.
    auto *out = static_cast<WCHAR *>(LocalAlloc(LMEM_FIXED, std::max<std::size_t>(size, sizeof(WCHAR))));
    if (!out) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    std::copy(text.begin(), text.end(), out);
    *bytes = static_cast<DWORD>(size);
    return out;
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

BOOL IniDocSaveFile(const IniDoc *doc, const WCHAR *path) {
  if (!doc || !path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string utf8(reinterpret_cast<const char *>(kBom), 3);
  try {
    // The whole output is built before the file is opened, because CREATE_ALWAYS empties an
    // existing file; a failed conversion or allocation leaves the old file untouched.
    std::u16string text = DocumentText(doc);
    if (!text.empty()) {
      int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                     nullptr);
      if (size <= 0) return FALSE;
      // The first three bytes hold the byte order mark, so the converted text goes in at offset 3.
      utf8.resize(3 + static_cast<std::size_t>(size));
      if (WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data() + 3, size,
                              nullptr, nullptr) != size)
        return FALSE;
    }
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  ScopedHandle file{CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE) return FALSE;
  DWORD written = 0;
  if (!WriteFile(file.handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr)) return FALSE;
  if (written != utf8.size()) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

void IniDocFree(IniDoc *doc) {
  if (!doc) return;
  for (IniSection *section = doc->first; section;) {
    // exchange moves the pointer on to the next line before the old one is deleted, so freed
    // memory is not read.
    for (IniLine *line = section->first; line;) delete std::exchange(line, line->next);
    delete std::exchange(section, section->next);
  }
  delete doc;
}

// Removes every section of that name, since the list can hold duplicates that the index does not
// show. FALSE means bad arguments or no match; no error code is set here.
BOOL IniDocRemoveSection(IniDoc *doc, const WCHAR *section) {
  if (!doc || !section) return FALSE;
  BOOL removed = FALSE;
  for (IniSection *s = doc->first; s;) {
    // Read before s is deleted below.
    IniSection *next = s->next;
    if (s->name == section) {
      (s->prev ? s->prev->next : doc->first) = s->next;
      (s->next ? s->next->prev : doc->last) = s->prev;
      for (IniLine *line = s->first; line;) delete std::exchange(line, line->next);
      delete s;
      removed = TRUE;
    }
    s = next;
  }
  // One erase is enough, because the index holds a single element for a name.
  if (removed) doc->sections.erase(std::u16string(section));
  return removed;
}
