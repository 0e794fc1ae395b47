// Image blocks: rows padded to 32 bits without compression and with run-length coding, unpadded with delta
// row (whose seed runs through the image's blocks).
#include "pclxl_images.h"

#include <algorithm>
#include <cstdio>

#include "pclxl_transform.h"

namespace qv::pclxl {
namespace {

enum : uint8_t {
  ImgBeginPage = 0x43, ImgPopGS = 0x60, ImgPushGS = 0x61, ImgSetColorSpace = 0x6A, ImgSetCursor = 0x6B,
  ImgSetCursorRel = 0x6C, ImgBeginImage = 0xB0, ImgReadImage = 0xB1, ImgEndImage = 0xB2, ImgBeginRastPattern = 0xB3,
  ImgReadRastPattern = 0xB4, ImgEndRastPattern = 0xB5,
};
enum : uint16_t {
  ImgColorSpace = 3, ImgPaletteData = 6, ImgPoint = 76, ImgColorDepth = 98,
  ImgBlockHeight = 99, ImgColorMapping = 100, ImgCompressMode = 101, ImgDestinationSize = 103, ImgPatternDefineID = 105,
  ImgSourceHeight = 107, ImgSourceWidth = 108, ImgStartLine = 109,
};

// The fallback applies only when the attribute is absent. An attribute that is present but has too
// few numbers gives 0.
double number(const Operation &op, uint16_t id, size_t i = 0, double fallback = 0) {
  const Attribute *a = op.find(id);
  return a != nullptr ? a->value.number(i) : fallback;
}

}  // namespace

// Reads from pos until out holds exactly length bytes, and leaves pos at the next row. A run that
// would pass the row's end is refused, so runs cannot span rows. On false, out may hold part of a
// row.
bool decode_run_length_row(std::span<const uint8_t> data, size_t &pos, size_t length, std::vector<uint8_t> &out) {
  out.clear();
  while (out.size() < length) {
    if (pos >= data.size()) return false;
    // The count byte is signed: 02 copies the next three bytes, FE (-2) repeats the next byte
    // three times, and 80 (-128) is skipped without output.
    int n = static_cast<int8_t>(data[pos++]);
    if (n >= 0) {
      if (pos + n + 1 > data.size() || out.size() + n + 1 > length) return false;
      out.insert(out.end(), data.begin() + pos, data.begin() + pos + n + 1);
      pos += n + 1;
    } else if (n != -128) {
      if (pos >= data.size() || out.size() + 1 - n > length) return false;
      out.insert(out.end(), static_cast<size_t>(1 - n), data[pos++]);
    }
  }
  return true;
}

// Turns seed, the row before, into the new row by overwriting only the changed bytes. A count of 0
// therefore repeats the previous row. On false, the seed may be partly changed.
bool decode_delta_row(std::span<const uint8_t> data, size_t &pos, std::vector<uint8_t> &seed) {
  if (pos + 2 > data.size()) return false;
  size_t count = data[pos] | data[pos + 1] << 8;
  pos += 2;
  size_t end = pos + count;
  if (end > data.size()) return false;
  size_t at = 0;
  while (pos < end) {
    uint8_t command = data[pos++];
    // The top three bits hold the number of new bytes less one, the low five the bytes to skip.
    // Command 41 skips 1 byte and replaces 3.
    size_t replace = (command >> 5) + 1;
    size_t offset = command & 31;
    if (offset == 31) {
      uint8_t b;
      // A skip of 31 goes on in further bytes until one is not 255: 31, 255, 5 makes 291.
      do {
        if (pos >= end) return false;
        b = data[pos++];
        offset += b;
      } while (b == 255);
    }
    // The skip counts from the end of the last replacement, not from the start of the row.
    at += offset;
    if (pos + replace > end || at + replace > seed.size()) return false;
    std::copy(data.begin() + pos, data.begin() + pos + replace, seed.begin() + at);
    pos += replace;
    at += replace;
  }
  return true;
}

// Follows the transform, cursor and colour space through the job, and copies them into an Image
// when one begins. Read operators then fill that image's rows until its end operator. On a fault
// the result holds the error along with the images gathered so far, the last perhaps incomplete.
ImageResult decoded_images(const Job &job) {
  ImageResult r;
  int page = 0;
  // The cursor stays in user units; the transform is applied only when an image begins, so the one
  // in force at that moment counts.
  double cx = 0, cy = 0;
  Matrix ctm;
  std::vector<Matrix> saved;
  std::string transform_error;
  bool gray = true;
  std::vector<uint8_t> palette;
  // Points into r.images. It stays valid because no image can be added while another is open.
  Image *open = nullptr;
  std::vector<uint8_t> seed;
  auto fail = [&](const Operation &op, const char *what) {
    r.error = std::string(what) + " at offset " + std::to_string(op.offset);
    return r;
  };
  for (const Operation &op : job.operations) {
    if (apply_page_transform(op, ctm, transform_error)) continue;
    // A false return with no error text means that the operator is no page transform, and it goes
    // on to the switch.
    if (!transform_error.empty()) return fail(op, transform_error.c_str());
    switch (op.op) {
      case ImgBeginPage: ++page, ctm = Matrix{}, saved.clear(); break;
      case ImgPushGS: saved.push_back(ctm); break;
      case ImgPopGS:
        if (!saved.empty()) ctm = saved.back(), saved.pop_back();
        break;
      case ImgSetCursor: cx = number(op, ImgPoint, 0), cy = number(op, ImgPoint, 1); break;
      case ImgSetCursorRel: cx += number(op, ImgPoint, 0), cy += number(op, ImgPoint, 1); break;
      case ImgSetColorSpace: {
        // A missing ColorSpace falls back to 1, which selects grey.
        gray = number(op, ImgColorSpace, 0, 1) == 1;
        const Attribute *p = op.find(ImgPaletteData);
        palette = p != nullptr ? p->value.bytes : std::vector<uint8_t>{};
        break;
      }
      case ImgBeginImage:
      case ImgBeginRastPattern: {
        if (open != nullptr) return fail(op, "an image begins inside another");
        Image im;
        im.page = page;
        im.pattern = op.op == ImgBeginRastPattern;
        im.pattern_id = static_cast<int>(number(op, ImgPatternDefineID));
        im.offset = op.offset;
        im.width = static_cast<int>(number(op, ImgSourceWidth));
        im.height = static_cast<int>(number(op, ImgSourceHeight));
        im.dest_width = static_cast<int>(number(op, ImgDestinationSize, 0));
        im.dest_height = static_cast<int>(number(op, ImgDestinationSize, 1));
        Point at = ctm.apply({cx, cy});
        im.x = at.x, im.y = at.y;
        im.box = ctm.box_of(Box{cx, cy, cx + im.dest_width, cy + im.dest_height});
        im.rotation = ctm.degrees();
        im.mapping = static_cast<int>(number(op, ImgColorMapping));
        int depth = static_cast<int>(number(op, ImgColorDepth));
        im.depth_bits = depth == 0 ? 1 : depth == 1 ? 4 : 8;
        im.gray_space = gray;
        im.palette = palette;
        // Must come before the size sums below, where a negative width or height would turn into a
        // huge unsigned number.
        if (im.width < 1 || im.height < 1) return fail(op, "an image without size");
        // Rounds up to whole bytes: ten 1-bit pixels of one component take (10 + 7) / 8 = 2 bytes.
        // Row padding is not counted.
        im.row_bytes = (static_cast<size_t>(im.width) * im.depth_bits * im.components() + 7) / 8;
        // Lines that no block covers stay zero.
        im.rows.assign(im.row_bytes * im.height, 0);
        // The first delta row of each image starts from a row of zeros.
        seed.assign(im.row_bytes, 0);
        r.images.push_back(std::move(im));
        open = &r.images.back();
        break;
      }
      case ImgReadImage:
      case ImgReadRastPattern: {
        if (open == nullptr) return fail(op, "image data outside an image");
        int start = static_cast<int>(number(op, ImgStartLine));
        int height = static_cast<int>(number(op, ImgBlockHeight));
        int mode = static_cast<int>(number(op, ImgCompressMode));
        open->modes.push_back(mode);
        std::span<const uint8_t> data;
        if (op.data) data = *op.data;
        if (mode == 2) {
          if (open->pattern) return fail(op, "a JPEG raster pattern");
          // JPEG blocks are joined undecoded, and the image's rows stay zero.
          open->jpeg.insert(open->jpeg.end(), data.begin(), data.end());
          break;
        }
        // Keeps the row writes inside the image: StartLine 90 with BlockHeight 20 is refused for
        // an image of 100 lines.
        if (start < 0 || height < 0 || start + height > open->height) return fail(op, "a block past the image");
        // Rounds up to a multiple of four, so a row of 5 bytes takes 8 in the block. Only
        // row_bytes of them are kept.
        size_t padded = (open->row_bytes + 3) / 4 * 4;
        size_t pos = 0;
        std::vector<uint8_t> row;
        for (int y = start; y < start + height; ++y) {
          uint8_t *out = open->rows.data() + y * open->row_bytes;
          if (mode == 0) {
            if (pos + padded > data.size()) return fail(op, "an uncompressed block too short");
            std::copy(data.begin() + pos, data.begin() + pos + open->row_bytes, out);
            pos += padded;
          } else if (mode == 1) {
            // The coded row includes its padding, so it is expanded to the padded length and then
            // cut.
            if (!decode_run_length_row(data, pos, padded, row)) return fail(op, "a bad run-length row");
            std::copy(row.begin(), row.begin() + open->row_bytes, out);
          } else if (mode == 3) {
            if (!decode_delta_row(data, pos, seed)) return fail(op, "a bad delta row");
            std::copy(seed.begin(), seed.end(), out);
          } else {
            return fail(op, "an unknown compression");
          }
        }
        // The rows must use up the block's data exactly, so a block of height 0 must have no data.
        if (pos != data.size()) return fail(op, "bytes left after the block's rows");
        break;
      }
      case ImgEndImage:
      case ImgEndRastPattern:
        if (open == nullptr) return fail(op, "an image end without a begin");
        open = nullptr;
        break;
      default: break;
    }
  }
  // The unfinished image stays in the result beside the error.
  if (open != nullptr) r.error = "an image without its end";
  return r;
}

namespace {

// One JPEG block is enough to make the whole image count as JPEG.
bool is_jpeg(const Image &im) { return std::find(im.modes.begin(), im.modes.end(), 2) != im.modes.end(); }

// The value of pixel x of a row: a component or an index of depth_bits bits.
unsigned sample(const Image &im, const uint8_t *row, size_t i) {
  // Pixels are packed from the high bits down: at 1 bit, pixel 0 is bit 7 of the first byte, and
  // at 4 bits, even positions take the high half.
  switch (im.depth_bits) {
    case 1: return (row[i / 8] >> (7 - i % 8)) & 1;
    case 4: return (row[i / 2] >> (i % 2 ? 0 : 4)) & 0xF;
    default: return row[i];
  }
}

}  // namespace

// Writes a binary grey (P5) or colour (P6) map with every sample widened to 8 bits. The result is
// empty for a JPEG image, whose rows are not decoded.
std::vector<uint8_t> image_pnm(const Image &im) {
  if (is_jpeg(im) || im.rows.size() < im.row_bytes * im.height) return {};
  bool grey = im.gray_space;
  int channels = grey ? 1 : 3;
  char header[64];
  int n = std::snprintf(header, sizeof header, "P%d\n%d %d\n255\n", grey ? 5 : 6, im.width, im.height);
  std::vector<uint8_t> out(header, header + n);
  out.reserve(out.size() + static_cast<size_t>(im.width) * im.height * channels);
  // The largest sample value, used to stretch samples to 0..255. At 4 bits it is 15, so 7 becomes
  // 7 * 255 / 15 = 119.
  unsigned top = (1u << im.depth_bits) - 1;
  for (int y = 0; y < im.height; ++y) {
    const uint8_t *row = im.rows.data() + static_cast<size_t>(y) * im.row_bytes;
    for (int x = 0; x < im.width; ++x) {
      for (int c = 0; c < channels; ++c) {
        uint8_t v;
        if (im.mapping == 1) {
          // Palette entries are interleaved: index 5 in an RGB palette has its third component at
          // byte 5 * 3 + 2 = 17. An index past the palette gives 255, and without a palette the
          // index itself is scaled to a level.
          size_t at = static_cast<size_t>(sample(im, row, static_cast<size_t>(x))) * channels + c;
          if (!im.palette.empty()) {
            v = at < im.palette.size() ? im.palette[at] : uint8_t{255};
          } else {
            v = static_cast<uint8_t>(sample(im, row, static_cast<size_t>(x)) * 255 / top);
          }
        } else {
          v = static_cast<uint8_t>(sample(im, row, static_cast<size_t>(x) * channels + c) * 255 / top);
        }
        out.push_back(v);
      }
    }
  }
  return out;
}

// Covers the decoded rows, so the same pixels give the same sum whichever row compression was
// used. For JPEG it covers the compressed bytes, and two encodings of one picture will normally
// differ. The size is not part of the sum.
uint64_t image_checksum(const Image &im) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : is_jpeg(im) ? im.jpeg : im.rows) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

std::string describe_image(const Image &im) {
  char text[400];
  std::string modes;
  // Lists the modes in order of first use: blocks coded 1, 1, 3 give "rle,delta".
  for (int m : im.modes) {
    std::string name = m == 0 ? "none" : m == 1 ? "rle" : m == 2 ? "jpeg" : m == 3 ? "delta" : std::to_string(m);
    if (modes.find(name) == std::string::npos) modes += (modes.empty() ? "" : ",") + name;
  }
  std::string space = im.gray_space ? "gray" : "rgb";
  space += im.mapping == 1 ? " indexed " + std::to_string(im.depth_bits) + "-bit" : " direct";
  // Counts entries, not bytes: 768 bytes are 256 RGB colours.
  if (im.mapping == 1) space += " palette " + std::to_string(im.palette.size() / (im.gray_space ? 1 : 3));
  std::string kind = im.pattern ? "pattern " + std::to_string(im.pattern_id) : "image";
  std::snprintf(text, sizeof text,
                "page %d %s at %.0f,%.0f box %.0f,%.0f-%.0f,%.0f rotation %d size %dx%d to %dx%d %s compression %s "
                "%s %016llx",
                im.page, kind.c_str(), im.x, im.y, im.box.left, im.box.top, im.box.right, im.box.bottom, im.rotation,
                im.width, im.height, im.dest_width, im.dest_height, space.c_str(), modes.empty() ? "-" : modes.c_str(),
                is_jpeg(im) ? "jpeg-bytes" : "rows", static_cast<unsigned long long>(image_checksum(im)));
  return text;
}

}  // namespace qv::pclxl
