// Model files for the render core's model tests: the demo model or a compiled fixture, placed in a folder of
// the test's platform root that the render core is pointed at, with or without the settings library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace modeltest {

// C:\model\ of the test's root, made empty, and the render core's model folder.
std::filesystem::path UseModelFolder();
void PlaceDemoModel();
void PlaceModel(const std::vector<std::byte> &bytes);
void PlaceSettingsLibrary();

// A compiled fixture whose named section's records are replaced by raw bytes appended to the file: the
// section's item array then points at the appended records (or its head record at the first of them).
class RawModel {
 public:
  explicit RawModel(std::string_view lines);
  // Appends bytes and returns their offset.
  uint32_t Append(const void *data, size_t size);
  uint32_t AppendAnsi(std::string_view text);
  uint32_t AppendWide(std::u16string_view text);
  void SetItem(std::string_view section, uint32_t index, uint32_t offset);
  void SetHead(std::string_view section, uint32_t offset);
  const std::vector<std::byte> &bytes() const { return bytes_; }

 private:
  uint32_t Entry(std::string_view section);
  std::vector<std::byte> bytes_;
};

}  // namespace modeltest
