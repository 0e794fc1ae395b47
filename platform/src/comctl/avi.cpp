// RIFF AVI reading: the main header's frame time, the video stream's BITMAPINFOHEADER and palette, and the
// '##db' / '##dc' chunks of the movie list decoded into pixels. Every read is checked against its chunk's end.
#include "comctl/avi.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace qv::comctl {
namespace {

// Turns the bytes of an AVI file into fully decoded frames. parse_avi checks the RIFF header, then
// walk splits a list into chunks with a Cursor and hands them to on_chunk, which calls walk again
// for a nested LIST. The stream format has to come before the frames, as a frame chunk met without
// one is skipped. Frames are stored top row first as COLORREF values, and the latest one is also
// held as the base for RLE8.
class Cursor {
 public:
  explicit Cursor(std::span<const uint8_t> b) : b_(b) {}
  bool has(size_t n) const { return b_.size() - pos_ >= n; }
  bool u32(uint32_t *v) {
    if (!has(4)) return false;
    *v = uint32_t(b_[pos_]) | uint32_t(b_[pos_ + 1]) << 8 | uint32_t(b_[pos_ + 2]) << 16 | uint32_t(b_[pos_ + 3]) << 24;
    pos_ += 4;
    return true;
  }
  bool tag(char out[5]) {
    if (!has(4)) return false;
    std::memcpy(out, b_.data() + pos_, 4);
    out[4] = 0;
    pos_ += 4;
    return true;
  }
  // The next `n` bytes as their own cursor; false when they are not all there.
  bool take(size_t n, std::span<const uint8_t> *out) {
    if (!has(n)) return false;
    *out = b_.subspan(pos_, n);
    pos_ += n + (n & 1);  // chunks are padded to even length
    // The last chunk may lack its padding byte; holding pos_ at the size keeps the subtraction in
    // has from wrapping.
    if (pos_ > b_.size()) pos_ = b_.size();
    return true;
  }
  bool done() const { return pos_ >= b_.size(); }

 private:
  std::span<const uint8_t> b_;
  size_t pos_ = 0;
};

uint32_t le32(std::span<const uint8_t> b, size_t at) {
  return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                  uint32_t(b[at + 3]) << 24
                            : 0;
}
uint16_t le16(std::span<const uint8_t> b, size_t at) {
  return at + 2 <= b.size() ? uint16_t(b[at] | b[at + 1] << 8) : 0;
}

struct Format {
  int width = 0, height = 0, bpp = 0;
  uint32_t compression = 0;
  std::vector<COLORREF> palette;
  bool top_down = false;
};

constexpr uint32_t kRgb = 0, kRle8 = 1;

bool read_format(std::span<const uint8_t> f, Format *out) {
  if (f.size() < 40) return false;
  int32_t h = int32_t(le32(f, 8));
  out->width = int(int32_t(le32(f, 4)));
  out->top_down = h < 0;
  out->height = h < 0 ? -h : h;
  out->bpp = le16(f, 14);
  out->compression = le32(f, 16);
  // size is the header's own length, where the palette starts; used is its number of colours, with
  // 0 meaning all 256.
  uint32_t size = le32(f, 0), used = le32(f, 32);
  // The 4096 limit bounds a frame to 4096 * 4096 pixels, 64 MiB as COLORREF, whatever the header
  // claims.
  if (out->width <= 0 || out->height <= 0 || out->width > 4096 || out->height > 4096) return false;
  if (out->compression == kRle8 ? out->bpp != 8 : (out->compression != kRgb || (out->bpp != 8 && out->bpp != 24 && out->bpp != 32)))
    return false;
  if (out->bpp == 8) {
    size_t count = used ? used : 256;
    // Stops at the end of the chunk, so a short palette is accepted. Entries are stored as blue,
    // green, red and a spare byte.
    for (size_t i = 0; i < count && size + i * 4 + 4 <= f.size() && size >= 40; ++i) {
      size_t at = size + i * 4;
      out->palette.push_back(RGB(f[at + 2], f[at + 1], f[at]));
    }
    // Exactly 256 entries, missing ones black, so both decoders can index with any byte value.
    out->palette.resize(256, 0);
  }
  return true;
}

// Rows of an uncompressed frame, bottom-up unless the height was negative.
std::vector<COLORREF> decode_rgb(const Format &fmt, std::span<const uint8_t> data) {
  std::vector<COLORREF> px(size_t(fmt.width) * size_t(fmt.height), 0);
  // Rows are padded to four bytes: 5 pixels of 24 bits take 15 bytes, so stride is 16.
  size_t stride = (size_t(fmt.width) * size_t(fmt.bpp) / 8 + 3) & ~size_t(3);
  for (int y = 0; y < fmt.height; ++y) {
    size_t row = size_t(fmt.top_down ? y : fmt.height - 1 - y) * stride;
    for (int x = 0; x < fmt.width; ++x) {
      size_t at = row + size_t(x) * size_t(fmt.bpp) / 8;
      if (at + size_t(fmt.bpp) / 8 > data.size()) return px;
      COLORREF c = fmt.bpp == 8 ? fmt.palette[data[at]] : RGB(data[at + 2], data[at + 1], data[at]);
      px[size_t(y) * size_t(fmt.width) + size_t(x)] = c;
    }
  }
  return px;
}

// RLE8 on top of the previous frame: runs, literal runs, end of line, end of picture and position deltas.
std::vector<COLORREF> decode_rle8(const Format &fmt, std::span<const uint8_t> d, std::vector<COLORREF> px) {
  // px is a copy of the previous frame, so pixels the data skips keep their old colour. For the
  // first frame it is empty and resize makes it black.
  px.resize(size_t(fmt.width) * size_t(fmt.height), 0);
  int x = 0, y = 0;  // y counts from the bottom row
  // Pixels beyond the right edge or above the top are dropped, and x stops at the width, so a long
  // run does not wrap to the next row.
  auto put = [&](uint8_t index) {
    if (x < fmt.width && y < fmt.height) px[size_t(fmt.height - 1 - y) * size_t(fmt.width) + size_t(x)] = fmt.palette[index];
    if (x < fmt.width) ++x;
  };
  size_t i = 0;
  while (i + 1 < d.size()) {
    uint8_t n = d[i], v = d[i + 1];
    i += 2;
    // A non-zero count is a run: 05 03 draws palette entry 3 five times. A zero count is an escape
    // chosen by v.
    if (n) {
      for (int k = 0; k < n; ++k) put(v);
    } else if (v == 0) {
      x = 0;
      y = std::min(y + 1, fmt.height);
    } else if (v == 1) {
      break;
    } else if (v == 2) {
      if (i + 1 >= d.size()) break;
      x = std::min(x + d[i], fmt.width);
      y = std::min(y + d[i + 1], fmt.height);
      i += 2;
    } else {
      for (int k = 0; k < v && i < d.size(); ++k) put(d[i++]);
      // Literal runs are padded to an even length: 00 03 is followed by three index bytes and one
      // filler.
      if (v & 1) ++i;
    }
  }
  return px;
}

bool is(const char *tag, std::string_view want) { return std::string_view(tag, 4) == want; }

// Walks a list's chunks, calling `each(tag, body)`; false when the list is malformed.
template <typename Each>
bool walk(std::span<const uint8_t> list, Each each) {
  Cursor c(list);
  while (!c.done()) {
    char tag[5];
    uint32_t size;
    std::span<const uint8_t> body;
    if (!c.tag(tag) || !c.u32(&size) || !c.take(size, &body)) return false;
    if (!each(tag, body)) return false;
  }
  return true;
}

}  // namespace

std::optional<AviClip> parse_avi(std::span<const uint8_t> bytes) {
  Cursor c(bytes);
  char riff[5], form[5];
  uint32_t size;
  std::span<const uint8_t> body;
  if (!c.tag(riff) || !is(riff, "RIFF") || !c.u32(&size)) return std::nullopt;
  // Eight bytes have been read, so the subtraction cannot wrap. Taking the smaller value lets a
  // file shorter than its header says still be tried.
  if (!c.take(std::min<size_t>(size, bytes.size() - 8), &body) || body.size() < 4) return std::nullopt;
  std::memcpy(form, body.data(), 4);
  form[4] = 0;
  if (!is(form, "AVI ")) return std::nullopt;
  AviClip clip;
  Format fmt;
  bool have_format = false, ok = true;
  std::vector<COLORREF> last;
  auto on_chunk = [&](auto &self, const char *tag, std::span<const uint8_t> b) -> bool {
    if (is(tag, "LIST")) {
      if (b.size() < 4) return false;
      // The first four bytes name the list's type, which is not checked, so the chunks of any list
      // are visited.
      return walk(b.subspan(4), [&](const char *t, std::span<const uint8_t> x) { return self(self, t, x); });
    }
    if (is(tag, "avih")) {
      clip.frame_us = le32(b, 0);
    } else if (is(tag, "strf") && !have_format) {
      have_format = read_format(b, &fmt);
      if (!have_format) ok = false;
    } else if (have_format && std::isdigit(static_cast<unsigned char>(tag[0])) && std::isdigit(static_cast<unsigned char>(tag[1])) && tag[2] == 'd' &&
               (tag[3] == 'b' || tag[3] == 'c')) {
      last = fmt.compression == kRle8 ? decode_rle8(fmt, b, last) : decode_rgb(fmt, b);  // RLE builds on the last
      clip.frames.push_back(last);
    }
    return true;
  };
  if (!walk(body.subspan(4), [&](const char *t, std::span<const uint8_t> b) { return on_chunk(on_chunk, t, b); }) ||
      !ok || !have_format || clip.frames.empty())
    return std::nullopt;
  clip.width = fmt.width;
  clip.height = fmt.height;
  return clip;
}

}  // namespace qv::comctl
