// pclxldump [--figures] FILE: prints a PJL + PCL XL job as a readable listing, or with --figures the painted
// figures of each page (box, pen, brush); on a fault the offset and reason.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pclxl_figures.h"

int main(int argc, char **argv) {
  bool figures = argc == 3 && std::strcmp(argv[1], "--figures") == 0;
  if (argc != 2 && !figures) {
    std::fprintf(stderr, "usage: pclxldump [--figures] FILE\n");
    return 2;
  }
  const char *path = argv[argc - 1];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "pclxldump: cannot open %s\n", path);
    return 2;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto r = qv::pclxl::decode_job(bytes);
  if (!r) {
    std::fprintf(stderr, "pclxldump: %s: offset 0x%zx: %s\n", path, r.error.offset, r.error.message.c_str());
    return 1;
  }
  std::string text;
  if (figures) {
    auto f = qv::pclxl::painted_figures(*r.job);
    if (!f) {
      std::fprintf(stderr, "pclxldump: %s: %s\n", path, f.error.c_str());
      return 1;
    }
    for (const auto &figure : f.figures) text += figure.describe() + "\n";
  } else {
    text = qv::pclxl::listing(*r.job);
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
