// Loading an INI file into ORegManC and looking values up in it.
#include "engine/oregman.h"

#include "qv/text.h"
#include "win/codepage.h"

namespace {

// The line feed is left out here; both trimming functions add it themselves.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f'; }

std::u16string TrimLeft(std::u16string s) {
  size_t i = 0;
  while (i < s.size() && (IsBlank(s[i]) || s[i] == u'\n')) ++i;
  return s.substr(i);
}

std::u16string TrimRight(std::u16string s) {
  while (!s.empty() && (IsBlank(s.back()) || s.back() == u'\n')) s.pop_back();
  return s;
}

// The whole file, or nothing when it cannot be opened.
struct FileBytes {
  bool opened = false;
  std::string bytes;
};

// An empty file is opened with no bytes, which LoadTextFile counts as loaded, unlike one that
// cannot be opened.
FileBytes ReadWholeFile(LPCWSTR path) {
  FileBytes out;
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return out;
  out.opened = true;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got) out.bytes.append(chunk, got);
  CloseHandle(h);
  return out;
}

// UTF-16 little-endian lines, each with its line feed; a last line without one still counts.
std::vector<std::u16string> SplitUtf16(const std::string &bytes) {
  // An odd last byte is dropped: five bytes give two characters.
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  size_t pos = !text.empty() && text[0] == 0xFEFF ? 1 : 0;
  std::vector<std::u16string> lines;
  while (pos < text.size()) {
    size_t end = text.find(u'\n', pos);
    end = end == std::u16string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

// ANSI text read line by line, as the text-mode reader gives it (CR LF becomes LF).
std::vector<std::u16string> SplitAnsi(const std::string &bytes) {
  std::vector<std::u16string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    end = end == std::string::npos ? bytes.size() : end + 1;
    std::string line = bytes.substr(pos, end - pos);
    if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') line.erase(line.size() - 2, 1);
    lines.push_back(qv::ansi_to_utf16(line));
    pos = end;
  }
  return lines;
}

}  // namespace

ORegManC::ORegManC() : sections_(1) {}
ORegManC::~ORegManC() = default;
int ORegManC::Open(LPCWSTR) { return 0; }
int ORegManC::ReadTable(void *) { return 0; }
int ORegManC::WriteTable(const void *) { return 0; }

// Adds one line to the section being filled. LoadTextFile holds current and seen_header across the
// calls, since a key belongs to the last header before it.
void ORegManC::AddLine(std::u16string line, IniSectionNode *&current, bool &seen_header) {
  line = TrimLeft(std::move(line));
  if (line.size() < 2) return;
  std::u16string cleaned;
  for (char16_t c : line)
    if (c != u'\n') cleaned.push_back(c);
  line = TrimRight(std::move(cleaned));
  if (line.empty()) return;
  if (line[0] == u'[') {
    // The first header takes over the section that already exists, and later ones append their
    // own. The pointer is taken again after each append, so it does not rely on earlier elements
    // staying in place.
    if (seen_header) {
      sections_.emplace_back();
      current = &sections_.back();
    }
    seen_header = true;
    // The last character is taken to be the closing bracket: "[Main]" gives "Main".
    current->name = line.size() >= 2 ? line.substr(1, line.size() - 2) : std::u16string();
    current->keys.clear();
    return;
  }
  const size_t eq = line.find(u'=');
  // Lines without an equals sign, with an empty key or ahead of the first header are dropped.
  if (eq == std::u16string::npos || eq == 0 || !seen_header) return;
  IniKeyNode node{TrimRight(line.substr(0, eq)), TrimLeft(line.substr(eq + 1))};
  // One quote is removed at each end, independently of the other, so a line Name = "Lab 2" stores
  // Lab 2 under Name. The second test for an empty value covers a value that was a single quote.
  if (!node.value.empty() && node.value.front() == u'"') node.value.erase(0, 1);
  if (!node.value.empty() && node.value.back() == u'"') node.value.pop_back();
  // Duplicates are kept, but FindKey returns the first, so a later one has no effect.
  current->keys.push_back(std::move(node));
}

// Expects the single empty section that the constructor or ReleaseTextFile leaves. Returns 0 when
// the file cannot be opened, and the path is remembered even then.
int ORegManC::LoadTextFile(LPCWSTR path) {
  text_mode_ = true;
  path_ = qv::wview(path);
  const FileBytes file = ReadWholeFile(path);
  if (!file.opened) return 0;
  // The second byte of the little-endian mark FF FE selects UTF-16; a file without the mark is
  // read as ANSI.
  const bool utf16 = file.bytes.size() >= 2 && static_cast<unsigned char>(file.bytes[1]) == 0xFE;
  IniSectionNode *current = &sections_.front();
  bool seen_header = false;
  for (auto &line : utf16 ? SplitUtf16(file.bytes) : SplitAnsi(file.bytes)) AddLine(std::move(line), current, seen_header);
  return 1;
}

void ORegManC::ReleaseTextFile() {
  if (!text_mode_) return;
  text_mode_ = false;
  // One section must remain, because LoadTextFile starts with the front one.
  sections_.resize(1);
  sections_.front() = IniSectionNode{};
}

// The first section of that name wins. The pointer leads into sections_ and must not be used after
// a release or another load.
const IniSectionNode *ORegManC::FindSection(LPCWSTR name) const {
  for (const auto &s : sections_)
    if (NodeValueEquals(s.name.c_str(), name) == 0) return &s;
  return nullptr;
}

const IniKeyNode *ORegManC::FindKey(const IniSectionNode *section, LPCWSTR key) {
  if (!section) return nullptr;
  for (const auto &k : section->keys)
    if (NodeValueEquals(k.key.c_str(), key) == 0) return &k;
  return nullptr;
}

// The default applies when the section or key is missing; a key with an empty value gives the
// empty text.
void ORegManC::GetNodeValue(LPCWSTR section, LPCWSTR key, LPCWSTR default_value, std::u16string &out) const {
  const IniKeyNode *node = FindKey(FindSection(section), key);
  out = node ? node->value : std::u16string(qv::wview(default_value));
}

// Works like a comparison and returns 0 for equal texts, ignoring case. "abc" against "ABD" gives
// -1 at the third character, and a text that ends early counts as 0 there.
int NodeValueEquals(LPCWSTR a, LPCWSTR b) {
  const std::u16string_view x = qv::wview(a), y = qv::wview(b);
  for (size_t i = 0;; ++i) {
    const int cx = i < x.size() ? qv::fold_case(x[i]) : 0;
    const int cy = i < y.size() ? qv::fold_case(y[i]) : 0;
    if (cx != cy || cx == 0) return cx - cy;
  }
}

std::u16string GetTextFilePath(const ORegManC &object) { return object.file_path(); }
