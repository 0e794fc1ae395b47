// The one INF reader of the layer: the Setup API calls and the spooler's driver store both read INFs through
// it. A file is sections of lines; a line has an optional key (text before '=') and comma-separated fields.
// Quotes group text (a doubled quote inside quotes is one quote), ';' outside quotes starts a comment, a '\'
// ending a line joins the next one, and %name% is replaced from the file's [Strings] section (%% is one '%').
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace qv::inf {

struct Line {
  std::optional<std::u16string> key;
  std::vector<std::u16string> fields;  // fields[0] is field 1
  // Field `index` as the Setup API numbers them: 0 is the key (a keyless line's first value), 1.. the values.
  std::optional<std::u16string> field(size_t index) const;
  // The text a key lookup matches: the key, else the sole value of a one-value line.
  std::optional<std::u16string_view> match_key() const;
};

struct Section {
  std::u16string name;
  std::vector<Line> lines;
};

class InfFile {
 public:
  // Bytes of an INF: UTF-16LE or UTF-8 with a byte-order mark, else ANSI (CP_ACP). nullopt for a syntax
  // error: `error` gets the Setup API's code, `error_line` the 1-based line.
  static std::optional<InfFile> parse(std::string_view bytes, DWORD &error, UINT &error_line);
  // The file at a Windows path; a missing or unreadable file fails with the system's error.
  static std::optional<InfFile> load(std::u16string_view windows_path, DWORD &error, UINT &error_line);

  const Section *section(std::u16string_view name) const;
  // Field `index` of the first line of `section` whose key is `key`.
  std::optional<std::u16string> value(std::u16string_view section, std::u16string_view key, size_t index = 1) const;
  // A Windows 4.0-style signature ("$Windows NT$", "$Chicago$", "$Windows 95$") in [Version].
  bool win4_style() const;
  // Whether [Version] names the class, by Class or, without it, by the class's ClassGUID.
  bool has_class(std::u16string_view class_name) const;

  std::u16string path;  // the Windows path it was loaded from (empty when parsed from bytes)
  std::vector<Section> sections;
};

// An opened INF with the INFs appended to it, in order. Sections of the same name in several files read as
// one: lines of the first file first.
class InfSet {
 public:
  explicit InfSet(std::shared_ptr<const InfFile> primary) { files_.push_back(std::move(primary)); }
  const InfFile &primary() const { return *files_.front(); }
  const std::vector<std::shared_ptr<const InfFile>> &files() const { return files_; }
  // Appends a file once (by path); false when it was there already.
  bool append(std::shared_ptr<const InfFile> file);
  // Every line of the section across the files; empty when no file has it.
  std::vector<const Line *> lines(std::u16string_view section) const;
  bool has_section(std::u16string_view section) const;
  std::optional<std::u16string> value(std::u16string_view section, std::u16string_view key, size_t index = 1) const;

 private:
  std::vector<std::shared_ptr<const InfFile>> files_;
};

// Where an INF named without a folder is looked for: `first_folder` (when given), C:\Windows\Inf, then the
// system folder. A name with a folder is taken as it stands.
std::u16string resolve_inf_path(std::u16string_view name, std::u16string_view first_folder = {});

}  // namespace qv::inf
