// Test support: a whole file's bytes in one read. Test code is built without optimisation, where reading
// through a stream iterator costs a call or more per byte: seconds of a suite on a job file or a rendered page.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace qvtest {

// The bytes of the file at `path` (std::string, std::vector<char> or std::vector<uint8_t>); empty when it cannot
// be opened. A file still being written is read to the end it has now.
template <class Bytes = std::string>
Bytes read_file(const std::filesystem::path &path) {
  static_assert(sizeof(typename Bytes::value_type) == 1);
  Bytes bytes;
  std::ifstream in(path, std::ios::binary);
  if (!in) return bytes;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // One byte more than the size, so that a file of the size it had is read in one call that meets its end.
  size_t chunk = ec ? 65536 : size_t(size) + 1, used = 0;
  for (;;) {
    bytes.resize(used + chunk);
    in.read(reinterpret_cast<char *>(bytes.data()) + used, std::streamsize(chunk));
    used += size_t(in.gcount());
    if (!in) break;
    chunk = 65536;
  }
  bytes.resize(used);
  return bytes;
}

}  // namespace qvtest
