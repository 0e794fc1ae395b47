/*
 * Places model files in an emptied folder under the test root and patches compiled fixtures at
 * byte level. Placing a model clears the folder first, so the settings library has to be copied in
 * afterwards. RawModel holds the file as one growing byte vector: Append hands out an offset, and
 * SetItem or SetHead stores it through the section's list header, which Entry finds by opening the
 * bytes as a model file again.
 */
#include "model_fixture.h"

#include <cstring>
#include <fstream>

#include "qvtest.h"
#include "model/render_model_load.h"
#include "vmd_file.h"
#include "vmdc.h"

namespace modeltest {

namespace fs = std::filesystem;

fs::path UseModelFolder() {
  fs::path folder = qvtest::root() / "drive_c" / "model";
  fs::remove_all(folder);
  fs::create_directories(folder);
  qv::render::SetRenderModelFolder(u"C:\\model");
  return folder;
}

void PlaceDemoModel() {
  fs::copy_file(qvtest::driver_dir() / "QVPDRJ1D.VMD", UseModelFolder() / "QVPDRJ1D.VMD");
}

void PlaceModel(const std::vector<std::byte> &bytes) {
  std::ofstream out(UseModelFolder() / "QVPDRJ1D.VMD", std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void PlaceSettingsLibrary() {
  fs::copy_file(QV_FAKE_SETTINGS_LIBRARY, qvtest::root() / "drive_c" / "model" / "QVPDRJ1U.DLL");
}

RawModel::RawModel(std::string_view lines) : bytes_(qv::vmdc::CompileFixture(lines)) {}

// Zero bytes fill up to a multiple of 4 first: after 10 bytes the data starts at 12, and 12 is
// returned.
uint32_t RawModel::Append(const void *data, size_t size) {
  while (bytes_.size() % 4 != 0) bytes_.push_back(std::byte{0});
  auto at = static_cast<uint32_t>(bytes_.size());
  const auto *p = static_cast<const std::byte *>(data);
  bytes_.insert(bytes_.end(), p, p + size);
  return at;
}

uint32_t RawModel::AppendAnsi(std::string_view text) {
  std::string s(text);
  return Append(s.c_str(), s.size() + 1);
}

uint32_t RawModel::AppendWide(std::u16string_view text) {
  std::u16string s(text);
  return Append(s.c_str(), (s.size() + 1) * sizeof(char16_t));
}

uint32_t RawModel::Entry(std::string_view section) {
  VmdFile *file = VmdOpenMemory(bytes_);
  uint32_t entry = file != nullptr ? VmdFindSection(file, std::string(section).c_str()) : 0;
  VmdCloseFile(file);
  return entry;
}

// The header field at +8 is the file offset of an array of 4-byte offsets, so index 2 lands 8
// bytes into it. The array is not grown: the index must be one the fixture compiled.
void RawModel::SetItem(std::string_view section, uint32_t index, uint32_t offset) {
  uint32_t array = 0;
  std::memcpy(&array, bytes_.data() + Entry(section) + kVmdListHeaderAt + 8, 4);
  std::memcpy(bytes_.data() + array + 4 * index, &offset, 4);
}

void RawModel::SetHead(std::string_view section, uint32_t offset) {
  std::memcpy(bytes_.data() + Entry(section) + kVmdListHeaderAt + 4, &offset, 4);
}

}  // namespace modeltest
