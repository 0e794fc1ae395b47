/*
 * Packs raster rows as byte runs or as differences against a seed row, and tests rows for ink. The
 * encoders write through a bare pointer and return the bytes written, 0 for a null or empty row,
 * so the caller must provide room for the worst case. The ink tests return at the first pixel that
 * isn't white; the one for indexed rows judges palette entries, not the row's own bytes.
 */
#include "image/raster_coders.h"

#include <algorithm>

namespace qv::render {

size_t RunLengthEncode(uint8_t *out, const uint8_t *row, size_t length) {
  if (row == nullptr || length == 0) return 0;
  size_t o = 0, i = 0;
  while (i + 1 < length) {
    if (row[i] == row[i + 1]) {
      size_t n = 2;
      while (n < 128 && i + n < length && row[i + n] == row[i]) ++n;
      // A run of n goes out as 1 - n in two's complement: 2 gives 0xFF and 128 gives 0x81.
      out[o++] = static_cast<uint8_t>(1 - static_cast<int>(n));
      out[o++] = row[i];
      i += n;
    } else {
      // The byte that repeats its successor still ends this literal; the run starts after it.
      size_t n = 1;
      while (n < 128 && i + n < length && row[i + n] != row[i + n - 1]) ++n;
      // A literal's command is its length less one, 0 to 127. The row A B B B becomes 01 A B, then
      // FF B.
      out[o++] = static_cast<uint8_t>(n - 1);
      std::copy(row + i, row + i + n, out + o);
      o += n;
      i += n;
    }
  }
  // The loop compares pairs, so a single last byte is left over here and goes out as a literal of
  // one.
  if (i + 1 == length) {
    out[o++] = 0;
    out[o++] = row[i];
  }
  return o;
}

namespace {

// One replacement: the command byte, the offset's extra bytes, the replaced bytes.
size_t WriteReplacement(uint8_t *out, size_t offset, const uint8_t *bytes, size_t count) {
  size_t o = 0;
  // The top three bits hold count - 1, so count must be 1 to 8, as both encoders ensure.
  uint8_t command = static_cast<uint8_t>((count - 1) << 5);
  if (offset < 31) {
    out[o++] = static_cast<uint8_t>(command | offset);
  } else {
    out[o++] = static_cast<uint8_t>(command | 31);
    size_t rest = offset - 31;
    // A byte of 255 says another follows, so the last one is written even when it is 0: offset 300
    // leaves 269 and gives 255, 14, while offset 31 gives a single 0.
    while (rest >= 255) {
      out[o++] = 255;
      rest -= 255;
    }
    out[o++] = static_cast<uint8_t>(rest);
  }
  std::copy(bytes, bytes + count, out + o);
  return o + count;
}

}  // namespace

size_t DeltaRowEncode(const uint8_t *row, const uint8_t *seed, uint8_t *out, size_t length) {
  if (row == nullptr || seed == nullptr || length == 0) return 0;
  size_t o = 0, last_end = 0, i = 0;
  while (i < length) {
    if (row[i] == seed[i]) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < length && i - start < 8 && row[i] != seed[i]) ++i;
    // The offset counts unchanged bytes since the last replacement. Ten changed bytes after five
    // equal ones give 0xE5 with eight bytes, then 0x20 with two at offset 0.
    o += WriteReplacement(out + o, start - last_end, row + start, i - start);
    last_end = i;
  }
  return o;
}

size_t DeltaRowEncodeFirst(const uint8_t *row, uint8_t *out, size_t length) {
  if (row == nullptr || length == 0) return 0;
  size_t o = 0;
  // Zeros are sent too, so 20 bytes go out in groups of 8, 8 and 4, which makes 23 bytes of
  // output.
  for (size_t i = 0; i < length; i += 8) o += WriteReplacement(out + o, 0, row + i, std::min<size_t>(8, length - i));
  return o;
}

bool IsWhiteTriple(const uint8_t *p) {
  static constexpr uint8_t kWhites[6][3] = {{255, 255, 255}, {254, 254, 254}, {255, 254, 255},
                                            {254, 254, 255}, {255, 255, 254}, {254, 255, 254}};
  for (const auto &w : kWhites) {
    if (p[0] == w[0] && p[1] == w[1] && p[2] == w[2]) return true;
  }
  return false;
}

bool RasterHasInk(const uint8_t *row, size_t row_bytes, int bits_per_pixel, size_t pixel_count) {
  if (row == nullptr) return false;
  switch (bits_per_pixel) {
    case 1:
    case 4: {
      // Pixel by pixel: 0xFE in a 1-bit row is seven white pixels and one with ink.
      size_t bits = std::min(pixel_count * bits_per_pixel, row_bytes * 8);
      for (size_t b = 0; b < bits; ++b) {
        if ((row[b / 8] & (0x80 >> (b % 8))) == 0) return true;
      }
      return false;
    }
    case 8:
      for (size_t i = 0; i < std::min(pixel_count, row_bytes); ++i) {
        if (row[i] != 0xFF && row[i] != 0xFE) return true;
      }
      return false;
    case 16:
      for (size_t i = 0; i < std::min(pixel_count, row_bytes / 2); ++i) {
        // Low byte first: white is stored as FF 7F.
        if ((row[2 * i] | row[2 * i + 1] << 8) != 0x7FFF) return true;
      }
      return false;
    case 24:
    case 32: {
      size_t step = bits_per_pixel / 8;
      for (size_t i = 0; i < std::min(pixel_count, row_bytes / step); ++i) {
        if (!IsWhiteTriple(row + i * step)) return true;
      }
      return false;
    }
    default:
      return false;
  }
}

bool IndexedRasterHasInk(const uint8_t *row, size_t row_bytes, uint8_t color_space, const uint8_t *palette,
                         size_t palette_length, int bitmap_format, size_t pixel_count) {
  if (row == nullptr) return false;
  size_t entry_size = color_space == 2 ? 3 : 1;
  size_t entries = palette == nullptr ? 0 : palette_length / entry_size;
  auto white = [&](size_t index) {
    if (index >= entries) return true;
    const uint8_t *e = palette + index * entry_size;
    return entry_size == 3 ? IsWhiteTriple(e) : (e[0] == 0xFF || e[0] == 0xFE);
  };
  size_t white_count = 0;
  for (size_t i = 0; i < entries; ++i) white_count += white(i) ? 1 : 0;
  // A wholly white palette settles the answer without reading a pixel.
  if (white_count == entries && entries > 0) return false;
  int bits = bitmap_format == 1 ? 1 : bitmap_format == 2 ? 4 : 8;
  size_t count = std::min(pixel_count, row_bytes * 8 / bits);
  for (size_t p = 0; p < count; ++p) {
    size_t index;
    if (bits == 8) {
      index = row[p];
    } else if (bits == 4) {
      // The left pixel sits in the high half: 0x3A holds index 3, then 10.
      index = (p % 2 == 0) ? row[p / 2] >> 4 : row[p / 2] & 0x0F;
    } else {
      index = (row[p / 8] >> (7 - p % 8)) & 1;
    }
    if (!white(index)) return true;
  }
  return false;
}

}  // namespace qv::render
