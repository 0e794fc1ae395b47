/*
 * Reads, edits and rewrites INI files held as a list of raw text lines. load() maps the Windows
 * name to a host file, detects its encoding and splits it; lookups and edits parse lines again on
 * demand, so comments, blank lines and untouched entries keep their text. Edits change memory
 * only, until save() writes the whole list back in the remembered encoding. Spans and line indexes
 * are positions in that list and go stale as soon as lines are inserted or erased.
 */
#include "profile/ini_file.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "qv/paths.h"
#include "qv/text.h"
#include "win/codepage.h"
#include "win/strings.h"

namespace qv::profile {
namespace {

// The closing backslash matters both for joining a bare name and for the prefix test in load(),
// where "C:\WindowsOld\a.ini" must not match.
constexpr std::u16string_view kWindowsFolder = u"C:\\Windows\\";

// Ordinal comparison that ignores case. Lengths are passed because the views are not
// null-terminated.
bool same_name(std::u16string_view a, std::u16string_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

std::u16string_view trim(std::u16string_view s) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Removes one matching pair: "a b" in double or single quotes loses them, while mixed quotes or a
// lone quote stay. It runs after trim(), so blanks inside the quotes survive.
std::u16string_view unquote(std::u16string_view v) {
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
  return v;
}

enum class Kind { Blank, Comment, Header, Entry };

// The views point into the line that was parsed, so they must be copied before that line is
// changed or removed.
struct Parsed {
  Kind kind;
  std::u16string_view name;   // section name or key
  std::u16string_view value;  // entries only
};

// The first '=' divides an entry: "k = a=b" gives the name "k" and the value "a=b". A line without
// '=' is an entry with an empty value.
Parsed parse(std::u16string_view line) {
  const auto t = trim(line);
  if (t.empty()) return {Kind::Blank, {}, {}};
  if (t.front() == u';') return {Kind::Comment, {}, {}};
  if (t.front() == u'[') {
    auto inner = t.substr(1);
    const size_t close = inner.find(u']');
    // Text after ']' is ignored. Without a ']' find returns npos and the rest of the line is the
    // section name.
    return {Kind::Header, trim(inner.substr(0, close)), {}};
  }
  const size_t eq = t.find(u'=');
  if (eq == std::u16string_view::npos) return {Kind::Entry, t, {}};
  return {Kind::Entry, trim(t.substr(0, eq)), unquote(trim(t.substr(eq + 1)))};
}

// The byte order mark selects the encoding, and bytes without one are read as ANSI. enc is
// reported back so that save() can write the file in the same form.
std::u16string decode(const std::string &bytes, Encoding &enc) {
  if (bytes.size() >= 2 && static_cast<BYTE>(bytes[0]) == 0xFF && static_cast<BYTE>(bytes[1]) == 0xFE) {
    enc = Encoding::Utf16;
    std::u16string out;
    // Low byte first: 41 00 becomes 0x0041. An odd byte at the end is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      out += static_cast<char16_t>(static_cast<BYTE>(bytes[i]) | static_cast<BYTE>(bytes[i + 1]) << 8);
    return out;
  }
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    enc = Encoding::Utf8;
    return qv::to_utf16(std::string_view(bytes).substr(3));
  }
  enc = Encoding::Ansi;
  return qv::ansi_to_utf16(std::string_view(bytes));
}

// Writes the mark that decode() looks for; without it the next load would take the text for ANSI.
std::string encode(const std::u16string &text, Encoding enc) {
  switch (enc) {
    case Encoding::Utf16: {
      std::string out = "\xFF\xFE";
      for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
      }
      return out;
    }
    case Encoding::Utf8: return "\xEF\xBB\xBF" + qv::to_utf8(text);
    default: return qv::utf16_to_ansi(text);
  }
}

// "a\r\n\r\nb\r\n" gives "a", "" and "b". The final line break adds no empty line, so loading and
// saving again does not make the file grow.
std::vector<std::u16string> split_lines(const std::u16string &text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find(u'\n', start);
    if (nl == std::u16string::npos) nl = text.size();
    std::u16string line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(std::move(line));
    start = nl + 1;
  }
  return lines;
}

}  // namespace

std::u16string resolve_name(std::u16string_view name) {
  // A bare "app.ini" means "C:\Windows\app.ini", not a file in the current folder.
  if (name.find_first_of(u"\\/:") == std::u16string_view::npos) return std::u16string(kWindowsFolder) + std::u16string(name);
  return std::u16string(name);
}

// Returns nothing, with error set, for an unusable name or a folder. A missing file is no failure:
// it comes back without lines, ready to be filled and saved.
std::optional<IniFile> IniFile::load(std::u16string_view windows_name, DWORD &error) {
  const std::u16string resolved = resolve_name(windows_name);
  auto host = qv::host_path(resolved);
  // The empty name needs its own test because resolve_name() turns it into the Windows folder
  // itself.
  if (windows_name.empty() || !host) {
    error = ERROR_PATH_NOT_FOUND;
    return std::nullopt;
  }
  IniFile f;
  f.host_path_ = *host;
  std::error_code ec;
  if (std::filesystem::is_directory(*host, ec)) {
    error = ERROR_ACCESS_DENIED;
    return std::nullopt;
  }
  // The Windows folder always exists on Windows.
  if (resolved.size() > kWindowsFolder.size() && same_name(std::u16string_view(resolved).substr(0, kWindowsFolder.size()), kWindowsFolder))
    std::filesystem::create_directories(std::filesystem::path(*host).parent_path(), ec);
  std::ifstream in(*host, std::ios::binary);
  if (!in) return f;
  f.exists_ = true;
  // Copied through the stream buffer in blocks, not a character at a time: a profile call reads the file again
  // each time.
  std::ostringstream bytes;
  bytes << in.rdbuf();
  f.lines_ = split_lines(decode(bytes.str(), f.encoding_));
  return f;
}

bool IniFile::save(DWORD &error) const {
  std::u16string text;
  // Line ends are normalised: a file that had bare "\n" is written with "\r\n" throughout.
  for (const auto &l : lines_) text += l + u"\r\n";
  const std::filesystem::path target(host_path_);
  std::error_code ec;
  if (!std::filesystem::is_directory(target.parent_path(), ec)) {
    error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  // The temporary file lies beside the target, so the rename stays on one filesystem and replaces
  // the old file in a single step; a failed write leaves the old one intact. The process id keeps
  // two programs from writing to the same temporary file.
  std::filesystem::path tmp = target;
  tmp += ".qvtmp" + std::to_string(getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    const std::string bytes = encode(text, encoding_);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Output is buffered, so a full disk may show up only at the flush. It has to be checked
    // before the rename below.
    if (!out.flush()) {
      error = ERROR_WRITE_FAULT;
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  std::filesystem::rename(tmp, target, ec);
  if (ec) {
    error = ERROR_ACCESS_DENIED;
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

std::vector<std::u16string> IniFile::section_names() const {
  std::vector<std::u16string> names;
  for (const auto &l : lines_) {
    const Parsed p = parse(l);
    if (p.kind == Kind::Header) names.emplace_back(p.name);
  }
  return names;
}

// The first section with the name wins, and later ones of the same name are not merged in. The
// span runs from the header to the next header or the end of the file, with end exclusive.
std::optional<IniFile::Span> IniFile::find_section(std::u16string_view name) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Parsed p = parse(lines_[i]);
    if (p.kind != Kind::Header || !same_name(p.name, name)) continue;
    size_t end = i + 1;
    while (end < lines_.size() && parse(lines_[end]).kind != Kind::Header) ++end;
    return Span{i, end};
  }
  return std::nullopt;
}

std::optional<size_t> IniFile::find_key(const Span &s, std::u16string_view key) const {
  for (size_t i = s.header + 1; i < s.end; ++i) {
    const Parsed p = parse(lines_[i]);
    if (p.kind == Kind::Entry && same_name(p.name, key)) return i;
  }
  return std::nullopt;
}

// An absent section gives nullopt, while one that holds no entries gives an empty list. Repeated
// keys are all returned, in file order.
std::optional<std::vector<Entry>> IniFile::section(std::u16string_view name) const {
  auto s = find_section(name);
  if (!s) return std::nullopt;
  std::vector<Entry> entries;
  for (size_t i = s->header + 1; i < s->end; ++i) {
    const Parsed p = parse(lines_[i]);
    if (p.kind == Kind::Entry) entries.push_back({std::u16string(p.name), std::u16string(p.value)});
  }
  return entries;
}

std::optional<std::u16string> IniFile::value(std::u16string_view section, std::u16string_view key) const {
  auto s = find_section(section);
  if (!s) return std::nullopt;
  auto i = find_key(*s, key);
  if (!i) return std::nullopt;
  // A key without '=' yields an empty string, which callers can tell from the nullopt of a missing
  // key.
  return std::u16string(parse(lines_[*i]).value);
}

size_t IniFile::append_section(std::u16string_view name) {
  // Separates the new section from the text before it, unless the file is empty or already ends in
  // a blank line.
  if (!lines_.empty() && !trim(lines_.back()).empty()) lines_.emplace_back();
  lines_.push_back(u"[" + std::u16string(name) + u"]");
  return lines_.size() - 1;
}

// New keys go after the section's last non-blank line, so a blank line before the next section stays.
size_t IniFile::insertion_point(const Span &s) const {
  // With the header at 4, keys at 5 and 6, a blank at 7 and end 8, the result is 7. The bound at
  // header + 1 keeps an all-blank section from placing the key above its own header.
  size_t at = s.end;
  while (at > s.header + 1 && trim(lines_[at - 1]).empty()) --at;
  return at;
}

void IniFile::set(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  auto s = find_section(section);
  if (!s) {
    const size_t header = append_section(section);
    s = Span{header, header + 1};
  }
  if (auto i = find_key(*s, key)) {
    // The key keeps its place and spelling, but spacing around '=' and old quotes are lost. The
    // new text is complete before it is assigned, which matters because the parsed name points
    // into the old line.
    lines_[*i] = std::u16string(parse(lines_[*i]).name) + u"=" + std::u16string(value);
    return;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertion_point(*s)),
                std::u16string(key) + u"=" + std::u16string(value));
}

void IniFile::erase_key(std::u16string_view section, std::u16string_view key) {
  auto s = find_section(section);
  if (!s) return;
  // Removes the first match only; a repeated key further down then becomes the one that is found.
  if (auto i = find_key(*s, key)) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*i));
}

void IniFile::erase_section(std::u16string_view section) {
  auto s = find_section(section);
  if (!s) return;
  // Takes the header and everything up to the next one, comments and blank lines included.
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(s->header), lines_.begin() + static_cast<std::ptrdiff_t>(s->end));
}

// The given lines are stored as they are, in place of the whole old body including its comments.
// With the header at 2, end 5 and a section following, two new lines go in at 3 and 4 and a blank
// at 5. A section that ends the file gets no blank.
void IniFile::replace_section(std::u16string_view section, const std::vector<std::u16string> &lines) {
  auto s = find_section(section);
  if (!s) {
    const size_t header = append_section(section);
    s = Span{header, header + 1};
  }
  std::vector<std::u16string> body = lines;
  if (s->end < lines_.size()) body.emplace_back();  // keep a blank line before the next section
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(s->header + 1), lines_.begin() + static_cast<std::ptrdiff_t>(s->end));
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(s->header + 1), body.begin(), body.end());
}

}  // namespace qv::profile
