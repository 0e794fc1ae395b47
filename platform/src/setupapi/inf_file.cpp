// The INF reader: the syntax rules Windows applies to INF files, and the set of appended files.
#include "setupapi/inf_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "qv/paths.h"
#include "qv/text.h"
#include "win/codepage.h"
#include "win/setupapi.h"
#include "win/files.h"

namespace qv::inf {
namespace {

// Turns the bytes of an INF into sections of lines, each line an optional key and its fields, and
// answers lookups over one file or a set. InfFile::load reads the file; parse decodes it, splits
// it into physical lines and lets LineReader join continued ones and undo the quoting. %name%
// references are replaced once all sections are read, so [Strings] may stand anywhere and lookups
// see the final text. InfSet searches its files in the order they were added.
constexpr size_t kMaxFileBytes = 16u << 20;  // larger than any INF; refused unread
// Counted in UTF-16 units after trimming: 255 pass, 256 are refused.
constexpr size_t kMaxSectionName = 255;

std::u16string folded(std::u16string_view s) {
  std::u16string out(s);
  for (auto &c : out) c = fold_case(c);
  return out;
}

// The byte order mark picks the encoding: FF FE is little-endian UTF-16, EF BB BF is UTF-8, and
// text without either is read in the ANSI code page.
std::u16string decode(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    // The division drops an odd last byte: FF FE 41 00 42 gives just "A". The unsigned casts below
    // keep bytes from 0x80 up from being sign-extended into the other half.
    std::u16string out((bytes.size() - 2) / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                     static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
    return out;
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return to_utf16(bytes.substr(3));
  return ansi_to_utf16(bytes);
}

// Takes in Ctrl-Z, the old DOS end-of-file character, so one at the end of a file does not become
// a line. CR and LF are not needed here, as physical_lines removes them.
bool blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\f' || c == u'\v' || c == u'\x1A'; }

// Whether only blanks or a comment follow position `i` of `line`.
bool rest_is_empty(std::u16string_view line, size_t i) {
  for (; i < line.size(); ++i) {
    if (line[i] == u';') return true;
    if (!blank(line[i])) return false;
  }
  return true;
}

std::u16string_view trim(std::u16string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Splits the text into physical lines (CR, LF or CR LF end one).
std::vector<std::u16string_view> physical_lines(std::u16string_view text) {
  // The views point into `text`, which must outlive them.
  std::vector<std::u16string_view> out;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    out.push_back(text.substr(start, i - start));
    // CR LF counts as one line end; otherwise it would add an empty line and error line numbers
    // would be too high.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

// One logical line's key and fields, read from physical line `index` on (continued lines advance it).
struct LineReader {
  std::optional<std::u16string> key;
  std::vector<std::u16string> fields;
  std::u16string field;
  // Blanks seen after content wait here until more content follows, so inner blanks stay and
  // trailing ones go: "a  b  , c" gives "a  b" and "c".
  std::u16string pending_blanks;
  bool started = false;  // the current field has content (a quote counts)
  bool any = false;      // the line has anything at all

  void end_field() {
    fields.push_back(std::move(field));
    field.clear();
    pending_blanks.clear();
    started = false;
  }
  void put(char16_t c) {
    if (started) field += pending_blanks;
    pending_blanks.clear();
    field += c;
    started = any = true;
  }

  // Returns nullopt for a line with only blanks or a comment. `index` is left on the last physical
  // line used, so the caller's loop moves on to the next unread one.
  std::optional<Line> read(const std::vector<std::u16string_view> &lines, size_t &index) {
    bool in_quotes = false;
    for (;;) {
      std::u16string_view line = lines[index];
      bool continued = false;
      for (size_t i = 0; i < line.size(); ++i) {
        char16_t c = line[i];
        if (in_quotes) {
          if (c != u'"') {
            field += c;
          } else if (i + 1 < line.size() && line[i + 1] == u'"') {
            // A doubled quote inside quotes is one quote character: "a""b" gives a"b.
            field += u'"';
            ++i;
          } else {
            in_quotes = false;
          }
          continue;
        }
        if (c == u'"') {
          if (started) field += pending_blanks;
          pending_blanks.clear();
          in_quotes = started = any = true;
        } else if (c == u';') {
          break;
        } else if (c == u',') {
          any = true;
          end_field();
        } else if (c == u'=' && !key && fields.empty()) {
          // Only the first = before any comma ends a key. "k=a=b" has key k and field "a=b";
          // "a,b=c" has no key and the fields "a" and "b=c".
          any = true;
          key = std::move(field);
          field.clear();
          pending_blanks.clear();
          started = false;
        } else if (c == u'\\' && rest_is_empty(line, i + 1) && index + 1 < lines.size()) {
          // A backslash continues the line only if nothing but blanks or a comment follows, so the
          // one in C:\dir is plain text. On the last physical line it is also kept as text.
          continued = true;
          break;
        } else if (blank(c)) {
          if (started) pending_blanks += c;
        } else {
          put(c);
        }
      }
      in_quotes = false;  // a quote is never open across lines
      if (!continued) break;
      ++index;
    }
    if (!any) return std::nullopt;
    // The last field has no comma to end it. So "k=" has one empty field, and "a," has two fields,
    // the second empty.
    end_field();
    return Line{std::move(key), std::move(fields)};
  }
};

using Strings = std::map<std::u16string, std::u16string>;

// With a = Foo, "%a% 100%% %zz%" becomes "Foo 100% %zz%". The scan moves on in the input, so
// inserted text is not searched for names again, and a lone % stays with the rest.
std::u16string substitute(const std::u16string &s, const Strings &strings) {
  if (s.find(u'%') == std::u16string::npos) return s;
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    size_t open = s.find(u'%', i);
    if (open == std::u16string::npos) break;
    size_t close = s.find(u'%', open + 1);
    if (close == std::u16string::npos) break;
    out.append(s, i, open - i);
    std::u16string name = s.substr(open + 1, close - open - 1);
    if (name.empty()) {
      out += u'%';
    } else if (auto it = strings.find(folded(name)); it != strings.end()) {
      out += it->second;
    } else {
      out.append(s, open, close - open + 1);  // unknown: left as written
    }
    i = close + 1;
  }
  out.append(s, i);
  return out;
}

// A string's own text: "%%" is one percent sign there too; names are not replaced inside strings.
std::u16string percent_signs(const std::u16string &s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if (s[i] == u'%' && i + 1 < s.size() && s[i + 1] == u'%') ++i;
  }
  return out;
}

}  // namespace

// Index 0 is the key and fields count from 1: in "k = a, b", 1 is "a" and 3 gives nullopt. Without
// a key, 0 and 1 both give the first field.
std::optional<std::u16string> Line::field(size_t index) const {
  if (index == 0) {
    if (key) return *key;
    if (!fields.empty()) return fields[0];
    return std::nullopt;
  }
  if (index > fields.size()) return std::nullopt;
  return fields[index - 1];
}

// A line without a key but with a single field is found by that field; with several fields it has
// no match key. The view points into this Line.
std::optional<std::u16string_view> Line::match_key() const {
  if (key) return std::u16string_view(*key);
  if (fields.size() == 1) return std::u16string_view(fields[0]);
  return std::nullopt;
}

std::optional<InfFile> InfFile::parse(std::string_view bytes, DWORD &error, UINT &error_line) {
  error = 0;
  error_line = 0;
  if (bytes.size() > kMaxFileBytes) {
    error = ERROR_NOT_ENOUGH_MEMORY;
    return std::nullopt;
  }
  const std::u16string text = decode(bytes);
  const auto lines = physical_lines(text);
  InfFile inf;
  std::map<std::u16string, size_t> index_of;
  Section *current = nullptr;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::u16string_view t = trim(lines[i]);
    if (!t.empty() && t.front() == u'[') {
      size_t close = t.find(u']');
      if (close == std::u16string_view::npos) {
        error = ERROR_BAD_SECTION_NAME_LINE;
        error_line = static_cast<UINT>(i + 1);
        return std::nullopt;
      }
      std::u16string_view name = trim(t.substr(1, close - 1));
      if (name.size() > kMaxSectionName) {
        error = ERROR_SECTION_NAME_TOO_LONG;
        error_line = static_cast<UINT>(i + 1);
        return std::nullopt;
      }
      auto [it, fresh] = index_of.emplace(folded(name), inf.sections.size());
      if (fresh) inf.sections.push_back(Section{std::u16string(name), {}});
      // Set again at each header, because push_back may have moved the sections. Between headers
      // only lines are added, so the pointer stays valid.
      current = &inf.sections[it->second];  // a repeated section continues the first
      continue;
    }
    // read advances `i` over continued lines, so the start is kept to report the line where the
    // text began.
    size_t first = i;
    auto line = LineReader{}.read(lines, i);
    if (!line) continue;
    if (!current) {
      error = ERROR_EXPECTED_SECTION_NAME;
      error_line = static_cast<UINT>(first + 1);
      return std::nullopt;
    }
    current->lines.push_back(std::move(*line));
  }
  Strings strings;
  // emplace keeps the first definition of a name that appears twice. Lines without a key define
  // nothing, and fields after the first are not used.
  if (const Section *s = inf.section(u"Strings"))
    for (const auto &l : s->lines)
      if (l.key) strings.emplace(folded(*l.key), l.fields.empty() ? std::u16string() : percent_signs(l.fields[0]));
  if (!strings.empty())
    for (auto &s : inf.sections) {
      if (iequals(s.name, u"Strings")) continue;
      for (auto &l : s.lines) {
        if (l.key) l.key = substitute(*l.key, strings);
        for (auto &f : l.fields) f = substitute(f, strings);
      }
    }
  return inf;
}

std::optional<InfFile> InfFile::load(std::u16string_view windows_path, DWORD &error, UINT &error_line) {
  error_line = 0;
  auto host = host_path(windows_path);
  std::error_code ec;
  if (!host || !std::filesystem::is_regular_file(*host, ec)) {
    error = ERROR_FILE_NOT_FOUND;
    return std::nullopt;
  }
  if (std::filesystem::file_size(*host, ec) > kMaxFileBytes) {
    error = ERROR_NOT_ENOUGH_MEMORY;
    return std::nullopt;
  }
  std::ifstream in(*host, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A failed open sets failbit without eofbit and ends here, so it is not taken for an empty file.
  if (!in && !in.eof()) {
    error = ERROR_READ_FAULT;
    return std::nullopt;
  }
  auto inf = parse(bytes, error, error_line);
  // Kept as the caller gave it: InfSet::append compares this path to spot duplicates, and
  // append_inf takes the layout files' folder from it.
  if (inf) inf->path = windows_path;
  return inf;
}

const Section *InfFile::section(std::u16string_view name) const {
  for (const auto &s : sections)
    if (iequals(s.name, name)) return &s;
  return nullptr;
}

std::optional<std::u16string> InfFile::value(std::u16string_view section_name, std::u16string_view key,
                                             size_t index) const {
  const Section *s = section(section_name);
  if (!s) return std::nullopt;
  for (const auto &l : s->lines)
    if (auto k = l.match_key(); k && iequals(*k, key)) return l.field(index);
  return std::nullopt;
}

// A missing Signature gives false, which load in inf_calls.cpp treats as the old NT style.
bool InfFile::win4_style() const {
  auto sig = value(u"Version", u"Signature");
  if (!sig) return false;
  return iequals(*sig, u"$Windows NT$") || iequals(*sig, u"$Chicago$") || iequals(*sig, u"$Windows 95$");
}

// A Class entry decides alone. Only without one is ClassGUID compared with the GUID listed for the
// asked name, and a name not in the table gives false.
bool InfFile::has_class(std::u16string_view class_name) const {
  if (auto c = value(u"Version", u"Class")) return iequals(*c, class_name);
  struct Known {
    std::u16string_view name, guid;
  };
  static constexpr Known kKnown[] = {
      {u"Printer", u"{4D36E979-E325-11CE-BFC1-08002BE10318}"},
      {u"USB", u"{36FC9E60-C465-11CF-8056-444553540000}"},
      {u"Ports", u"{4D36E978-E325-11CE-BFC1-08002BE10318}"},
  };
  auto guid = value(u"Version", u"ClassGUID");
  if (!guid) return false;
  for (const auto &k : kKnown)
    if (iequals(k.name, class_name)) return iequals(k.guid, *guid);
  return false;
}

// Refuses a path already in the set, whatever its letter case; files with an empty path are not
// compared. Adding at the end keeps the file indexes in existing contexts valid.
bool InfSet::append(std::shared_ptr<const InfFile> file) {
  for (const auto &f : files_)
    if (!file->path.empty() && iequals(f->path, file->path)) return false;
  files_.push_back(std::move(file));
  return true;
}

// The pointers borrow from files the set shares, so they hold only as long as those files live.
std::vector<const Line *> InfSet::lines(std::u16string_view section) const {
  std::vector<const Line *> out;
  for (const auto &f : files_)
    if (const Section *s = f->section(section))
      for (const auto &l : s->lines) out.push_back(&l);
  return out;
}

bool InfSet::has_section(std::u16string_view section) const {
  for (const auto &f : files_)
    if (f->section(section)) return true;
  return false;
}

// The first matching line decides, so an earlier file wins over a later one. If that line lacks
// the field, the result is nullopt and later lines are not tried.
std::optional<std::u16string> InfSet::value(std::u16string_view section, std::u16string_view key, size_t index) const {
  for (const Line *l : lines(section))
    if (auto k = l->match_key(); k && iequals(*k, key)) return l->field(index);
  return std::nullopt;
}

// A name with a separator or colon is used as it is. Otherwise first_folder, the Windows Inf
// folder and the system folder are tried in that order.
std::u16string resolve_inf_path(std::u16string_view name, std::u16string_view first_folder) {
  if (name.find_first_of(u"\\/:") != std::u16string_view::npos) return std::u16string(name);
  WCHAR windows[MAX_PATH], system[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  GetSystemDirectoryW(system, MAX_PATH);
  std::vector<std::u16string> folders;
  if (!first_folder.empty()) folders.emplace_back(first_folder);
  folders.push_back(std::u16string(wview(windows)) + u"\\Inf");
  folders.emplace_back(wview(system));
  for (const auto &f : folders) {
    std::u16string candidate = f + u"\\" + std::u16string(name);
    std::error_code ec;
    if (auto host = host_path(candidate); host && std::filesystem::is_regular_file(*host, ec)) return candidate;
  }
  // Found nowhere: the path in the first folder is returned all the same, and loading it then
  // reports ERROR_FILE_NOT_FOUND.
  return folders.front() + u"\\" + std::u16string(name);
}

}  // namespace qv::inf
