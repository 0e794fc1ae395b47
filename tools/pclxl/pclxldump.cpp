// pclxldump FILE: prints a PJL + PCL XL job as a readable listing, or the offset and reason of the first fault.
#include <cstdio>
#include <fstream>
#include <string>
#include <iterator>
#include <vector>

#include "pclxl_decode.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pclxldump FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "pclxldump: cannot open %s\n", argv[1]);
    return 2;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto r = qv::pclxl::decode_job(bytes);
  if (!r) {
    std::fprintf(stderr, "pclxldump: %s: offset 0x%zx: %s\n", argv[1], r.error.offset, r.error.message.c_str());
    return 1;
  }
  std::string text = qv::pclxl::listing(*r.job);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
