// An INI file as lines, with the reading rules Windows applies: ';' comment lines, names without regard to
// case, whitespace trimmed around names and values, one pair of matching quotes taken off a value.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace qv::profile {

enum class Encoding { Ansi, Utf16, Utf8 };

struct Entry {
  std::u16string key;
  std::u16string value;
};

class IniFile {
 public:
  // nullopt when the file cannot be read (`error` says why); a missing file is an empty one with `exists` false.
  static std::optional<IniFile> load(std::u16string_view windows_name, DWORD &error);
  // Writes the whole file through a temporary and a rename, in the encoding it was read in.
  bool save(DWORD &error) const;

  bool exists() const { return exists_; }
  std::vector<std::u16string> section_names() const;
  // nullopt when the section is absent.
  std::optional<std::vector<Entry>> section(std::u16string_view name) const;
  std::optional<std::u16string> value(std::u16string_view section, std::u16string_view key) const;

  void set(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  void erase_key(std::u16string_view section, std::u16string_view key);
  void erase_section(std::u16string_view section);
  // Replaces the section's lines with `lines` ("key=value"), creating the section when absent.
  void replace_section(std::u16string_view section, const std::vector<std::u16string> &lines);

 private:
  struct Span {
    size_t header;  // index of the [section] line
    size_t end;     // one past the section's last line
  };
  std::optional<Span> find_section(std::u16string_view name) const;
  std::optional<size_t> find_key(const Span &s, std::u16string_view key) const;
  size_t append_section(std::u16string_view name);
  size_t insertion_point(const Span &s) const;

  std::string host_path_;
  Encoding encoding_ = Encoding::Ansi;
  bool exists_ = false;
  std::vector<std::u16string> lines_;
};

// The Windows path a profile call means: a bare file name is in the Windows folder.
std::u16string resolve_name(std::u16string_view name);

}  // namespace qv::profile
