// BMP files as windres embeds them: the file header, a BITMAPINFOHEADER, for 8-bit pictures a colour table,
// and the rows bottom-up, each padded to four bytes.
#include <algorithm>
#include <stdexcept>

#include "picgen.h"

namespace picgen {
namespace {

// Writes the low 16 bits, low byte first as BMP requires, whatever the host's byte order.
void U16(std::string &out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
// Low half first, so 0x11223344 is written as 44 33 22 11.
void U32(std::string &out, std::uint32_t v) {
  U16(out, v & 0xFFFF);
  U16(out, v >> 16);
}

// The file header and the BITMAPINFOHEADER of a bottom-up, uncompressed picture with `colours` table entries.
std::string Headers(const Canvas &canvas, int bits, std::uint32_t stride, std::uint32_t colours) {
  // Where the pixel rows start: with 2 colours, 14 + 40 + 8 = 62. The caller must append exactly
  // `colours` four-byte entries before the rows, or this offset and the file size are wrong.
  const std::uint32_t offset = 14 + 40 + colours * 4;
  std::string out;
  out += "BM";
  U32(out, offset + stride * canvas.height);
  U32(out, 0);
  U32(out, offset);
  U32(out, 40);
  U32(out, static_cast<std::uint32_t>(canvas.width));
  U32(out, static_cast<std::uint32_t>(canvas.height));
  U16(out, 1);
  U16(out, static_cast<unsigned>(bits));
  U32(out, 0);  // BI_RGB
  U32(out, stride * canvas.height);
  U32(out, 2835);
  U32(out, 2835);
  U32(out, colours);
  U32(out, 0);
  return out;
}

}  // namespace

std::string EncodeBmp(const Canvas &canvas, bool palette) {
  std::vector<Pixel> table;
  if (palette) {
    // Colours enter in order of first appearance. Forcing alpha to opaque makes a clear pixel
    // share black's entry; the row loop does the same, so each lookup finds its entry.
    for (Pixel p : canvas.pixels)
      if (std::find(table.begin(), table.end(), p | 0xFF000000) == table.end()) table.push_back(p | 0xFF000000);
    // An index is written as one byte, which can address 256 entries at most.
    if (table.size() > 256) throw std::runtime_error("more than 256 colours in a palette picture");
  }
  const int bits = palette ? 8 : 24;
  // Rounds up to a multiple of four: 5 pixels at 24 bits are 15 bytes, and (15 + 3) & ~3 gives 16.
  const std::uint32_t stride = (static_cast<std::uint32_t>(canvas.width) * bits / 8 + 3) & ~3u;
  std::string out = Headers(canvas, bits, stride, static_cast<std::uint32_t>(table.size()));
  for (Pixel p : table) U32(out, p & 0xFFFFFF);  // blue, green, red, reserved
  for (int y = canvas.height - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < canvas.width; ++x) {
      const Pixel p = canvas.at(x, y) | 0xFF000000;
      if (palette) {
        row += static_cast<char>(std::find(table.begin(), table.end(), p) - table.begin());
      } else {
        row += static_cast<char>(p & 0xFF);
        row += static_cast<char>((p >> 8) & 0xFF);
        row += static_cast<char>((p >> 16) & 0xFF);
      }
    }
    row.resize(stride, '\0');
    out += row;
  }
  return out;
}

std::string EncodeMonoBmp(const Canvas &canvas) {
  // Counts whole 32-bit words: 33 pixels give 64 / 32 = 2 words, so 8 bytes.
  const std::uint32_t stride = ((static_cast<std::uint32_t>(canvas.width) + 31) / 32) * 4;
  std::string out = Headers(canvas, 1, stride, 2);
  U32(out, 0);         // black
  U32(out, 0xFFFFFF);  // white
  for (int y = canvas.height - 1; y >= 0; --y) {
    // Every bit starts as 0, black. A non-black pixel sets its bit, the leftmost pixel in the high
    // bit: x = 9 sets 0x40 in byte 1.
    std::string row(stride, '\0');
    for (int x = 0; x < canvas.width; ++x)
      if ((canvas.at(x, y) & 0xFFFFFF) != 0) row[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    out += row;
  }
  return out;
}

}  // namespace picgen
