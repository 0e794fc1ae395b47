// Huffman coding of the scan: the Annex K tables as the standard lists them (code counts per length and the
// symbols in code order), the code words derived from them by the procedure of T.81 Annex C, and the block
// coder of T.81 F.1.2 writing through a bit buffer that stuffs a zero after every 0xFF byte.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace qv::jpeg {

// A table as a DHT segment carries it: bits[i] codes of length i + 1, then the symbols in code order.
template <size_t N>
struct HuffmanTable {
  std::array<uint8_t, 16> bits;
  std::array<uint8_t, N> values;
};

// ITU-T T.81 K.3, Table K.3: luminance DC differences.
inline constexpr HuffmanTable<12> kLuminanceDc = {
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
};

// ITU-T T.81 K.3, Table K.4: chrominance DC differences.
inline constexpr HuffmanTable<12> kChrominanceDc = {
    {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
};

// ITU-T T.81 K.3, Table K.5: luminance AC coefficients.
inline constexpr HuffmanTable<162> kLuminanceAc = {
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
     0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
     0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
     0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
     0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
     0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
     0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
     0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
     0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa},
};

// ITU-T T.81 K.3, Table K.6: chrominance AC coefficients.
inline constexpr HuffmanTable<162> kChrominanceAc = {
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
     0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
     0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
     0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
     0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
     0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
     0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
     0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
     0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa},
};

// Code word and length per symbol; length 0 for a symbol the table does not hold.
struct HuffmanCodes {
  std::array<uint16_t, 256> code{};
  std::array<uint8_t, 256> length{};
};

// T.81 C.2: code sizes in order (Figure C.1), codes counting up and shifting at each new length (Figure C.2),
// then ordered by symbol (Figure C.3).
template <size_t N>
constexpr HuffmanCodes derive_codes(const HuffmanTable<N> &table) {
  HuffmanCodes out{};
  uint32_t code = 0;
  size_t k = 0;
  for (int len = 1; len <= 16; ++len) {
    for (int i = 0; i < table.bits[len - 1]; ++i, ++k) {
      out.code[table.values[k]] = static_cast<uint16_t>(code);
      out.length[table.values[k]] = static_cast<uint8_t>(len);
      ++code;
    }
    code <<= 1;
  }
  return out;
}

inline constexpr HuffmanCodes kLuminanceDcCodes = derive_codes(kLuminanceDc);
inline constexpr HuffmanCodes kChrominanceDcCodes = derive_codes(kChrominanceDc);
inline constexpr HuffmanCodes kLuminanceAcCodes = derive_codes(kLuminanceAc);
inline constexpr HuffmanCodes kChrominanceAcCodes = derive_codes(kChrominanceAc);

// Bits of the entropy-coded segment, most significant first, handed to the sink four bytes at a time.
template <class Sink>
class BitWriter {
 public:
  explicit BitWriter(Sink &sink) : sink_(sink) {}

  // Appends the low `len` bits of `bits` (len <= 32).
  void put(uint32_t bits, int len) {
    acc_ = (acc_ << len) | bits;
    fill_ += len;
    if (fill_ >= 32) {
      fill_ -= 32;
      const uint32_t w = static_cast<uint32_t>(acc_ >> fill_);
      sink_.put_entropy4(w, count_ff(w));
    }
  }

  // Pads the last partial byte with 1-bits and hands over what is left, stuffing as it goes.
  void finish() {
    if (fill_ % 8 != 0) put((1u << (8 - fill_ % 8)) - 1, 8 - fill_ % 8);
    while (fill_ >= 8) {
      fill_ -= 8;
      const uint8_t b = static_cast<uint8_t>(acc_ >> fill_);
      sink_.put_u8(b);
      if (b == 0xFF) sink_.put_u8(0);
    }
  }

 private:
  static unsigned count_ff(uint32_t w) {
    // A byte of ~w is zero exactly where w holds 0xFF.
    const uint32_t v = ~w;
    if (((v - 0x01010101u) & ~v & 0x80808080u) == 0) return 0;
    unsigned n = 0;
    for (int s = 0; s < 32; s += 8) n += ((w >> s) & 0xFF) == 0xFF;
    return n;
  }

  Sink &sink_;
  uint64_t acc_ = 0;
  int fill_ = 0;
};

// Codes one block given in zigzag order (T.81 F.1.2.1 and F.1.2.2): the DC difference to `dc_pred`, then the
// AC coefficients as (run, size) symbols with ZRL and EOB. `nonzero` has bit k set where zz[k] is not zero,
// so the coder steps from one non-zero coefficient to the next.
template <class Sink>
inline void encode_block(BitWriter<Sink> &out, const int16_t *zz, uint64_t nonzero, int &dc_pred,
                         const HuffmanCodes &dc, const HuffmanCodes &ac) {
  const int diff = zz[0] - dc_pred;
  dc_pred = zz[0];
  {
    const uint32_t mag = static_cast<uint32_t>(diff < 0 ? -diff : diff);
    const int size = std::bit_width(mag);
    const uint32_t low = static_cast<uint32_t>(diff < 0 ? diff - 1 : diff) & ((1u << size) - 1);
    out.put((static_cast<uint32_t>(dc.code[size]) << size) | low, dc.length[size] + size);
  }
  uint64_t rest = nonzero & ~uint64_t{1};
  int last = 0;
  while (rest) {
    const int k = std::countr_zero(rest);
    rest &= rest - 1;
    int run = k - last - 1;
    last = k;
    while (run > 15) {
      out.put(ac.code[0xF0], ac.length[0xF0]);
      run -= 16;
    }
    const int v = zz[k];
    const uint32_t mag = static_cast<uint32_t>(v < 0 ? -v : v);
    const int size = std::bit_width(mag);
    const uint32_t low = static_cast<uint32_t>(v < 0 ? v - 1 : v) & ((1u << size) - 1);
    const int symbol = (run << 4) | size;
    out.put((static_cast<uint32_t>(ac.code[symbol]) << size) | low, ac.length[symbol] + size);
  }
  if (last != 63) out.put(ac.code[0x00], ac.length[0x00]);
}

}  // namespace qv::jpeg
