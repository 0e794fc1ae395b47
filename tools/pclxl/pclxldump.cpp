// pclxldump [--figures | --images[=DIR]] FILE: prints a PJL + PCL XL job as a readable listing; with --figures
// the painted figures of each page (box, pen, brush); with --images each image and raster pattern (place,
// size, colour space, compression and a checksum of its expanded rows), and with a folder also writes each
// as a PNM file there (a JPEG image as its JPEG block). On a fault the offset and reason.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pclxl_figures.h"
#include "pclxl_images.h"

namespace {

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char **argv) {
  std::string mode = argc == 3 ? argv[1] : "";
  bool figures = mode == "--figures";
  bool images = mode == "--images" || mode.rfind("--images=", 0) == 0;
  std::string folder = mode.size() > 9 && images ? mode.substr(9) : "";
  if (argc != 2 && !figures && !images) {
    std::fprintf(stderr, "usage: pclxldump [--figures | --images[=DIR]] FILE\n");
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
  } else if (images) {
    auto found = qv::pclxl::decoded_images(*r.job);
    if (!found) {
      std::fprintf(stderr, "pclxldump: %s: %s\n", path, found.error.c_str());
      return 1;
    }
    int n = 0;
    for (const auto &im : found.images) {
      text += qv::pclxl::describe_image(im);
      if (!folder.empty()) {
        std::vector<uint8_t> file = qv::pclxl::image_pnm(im);
        const char *ext = file.empty() ? "jpg" : im.gray_space ? "pgm" : "ppm";
        if (file.empty()) file = im.jpeg;
        char name[64];
        std::snprintf(name, sizeof name, "page%d-%s%03d.%s", im.page, im.pattern ? "pattern" : "image", ++n, ext);
        std::string out = folder + "/" + name;
        if (!write_file(out, file)) {
          std::fprintf(stderr, "pclxldump: cannot write %s\n", out.c_str());
          return 2;
        }
        text += std::string(" ") + name;
      }
      text += "\n";
    }
  } else {
    text = qv::pclxl::listing(*r.job);
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
