// Build-time generators write their outputs through a temporary file and only when the bytes differ, so an
// unchanged source leaves the outputs' times alone and nothing downstream rebuilds.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace qvtools {

inline void WriteIfChanged(const std::filesystem::path &path, const std::string &bytes) {
  std::ifstream old(path, std::ios::binary);
  if (old && std::string(std::istreambuf_iterator<char>(old), {}) == bytes) return;
  old.close();
  const std::filesystem::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error(temp.string() + ": cannot be written");
  }
  std::filesystem::rename(temp, path);
}

}  // namespace qvtools
