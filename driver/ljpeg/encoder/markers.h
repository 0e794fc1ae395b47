// Marker segments of the file, one emitter per segment, built from three byte primitives. Lengths are
// big-endian and count themselves but not the marker (T.81 B.1.1.4).
#pragma once

#include <cstdint>

#include "huffman.h"
#include "quantise.h"
#include "zigzag.h"

namespace qv::jpeg {

struct FrameComponent {
  uint8_t id;
  uint8_t h, v;       // sampling factors
  uint8_t table;      // quantisation table, and both Huffman tables
};

struct Frame {
  uint16_t width, height;
  int components;     // 1 or 3
  FrameComponent comp[3];
};

template <class Sink>
void write_u8(Sink &s, uint8_t v) { s.put_u8(v); }
template <class Sink>
void write_u16be(Sink &s, uint16_t v) {
  s.put_u8(static_cast<uint8_t>(v >> 8));
  s.put_u8(static_cast<uint8_t>(v));
}
template <class Sink>
void write_marker(Sink &s, uint8_t code) {
  s.put_u8(0xFF);
  s.put_u8(code);
}

template <class Sink>
void emit_soi(Sink &s) { write_marker(s, 0xD8); }

template <class Sink>
void emit_eoi(Sink &s) { write_marker(s, 0xD9); }

// JFIF APP0: version 1.01, no density units, 1 x 1 density, no thumbnail.
template <class Sink>
void emit_app0_jfif(Sink &s) {
  static constexpr uint8_t kBody[] = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  write_marker(s, 0xE0);
  write_u16be(s, 2 + sizeof kBody);
  s.put_bytes(kBody, sizeof kBody);
}

template <class Sink, size_t N>
void write_huffman_table(Sink &s, uint8_t class_and_id, const HuffmanTable<N> &table) {
  write_u8(s, class_and_id);
  s.put_bytes(table.bits.data(), table.bits.size());
  s.put_bytes(table.values.data(), table.values.size());
}

// One DHT with the luminance DC and AC tables, and for colour the chrominance ones after them.
template <class Sink>
void emit_dht(Sink &s, bool colour) {
  const uint16_t luma = 2 * 17 + kLuminanceDc.values.size() + kLuminanceAc.values.size();
  const uint16_t chroma = 2 * 17 + kChrominanceDc.values.size() + kChrominanceAc.values.size();
  write_marker(s, 0xC4);
  write_u16be(s, static_cast<uint16_t>(2 + luma + (colour ? chroma : 0)));
  write_huffman_table(s, 0x00, kLuminanceDc);
  write_huffman_table(s, 0x10, kLuminanceAc);
  if (!colour) return;
  write_huffman_table(s, 0x01, kChrominanceDc);
  write_huffman_table(s, 0x11, kChrominanceAc);
}

// One DQT with 8-bit tables in zigzag order: table 0, and for colour table 1.
template <class Sink>
void emit_dqt(Sink &s, const QuantTable &luma, const QuantTable *chroma) {
  write_marker(s, 0xDB);
  write_u16be(s, static_cast<uint16_t>(2 + 65 * (chroma ? 2 : 1)));
  const QuantTable *tables[2] = {&luma, chroma};
  for (uint8_t id = 0; id < 2 && tables[id]; ++id) {
    write_u8(s, id);  // precision 0 (8-bit) in the high nibble
    for (int k = 0; k < 64; ++k) write_u8(s, tables[id]->q[kZigzag[k]]);
  }
}

// Baseline frame header SOF0.
template <class Sink>
void emit_sof0(Sink &s, const Frame &f) {
  write_marker(s, 0xC0);
  write_u16be(s, static_cast<uint16_t>(8 + 3 * f.components));
  write_u8(s, 8);
  write_u16be(s, f.height);
  write_u16be(s, f.width);
  write_u8(s, static_cast<uint8_t>(f.components));
  for (int i = 0; i < f.components; ++i) {
    write_u8(s, f.comp[i].id);
    write_u8(s, static_cast<uint8_t>(f.comp[i].h << 4 | f.comp[i].v));
    write_u8(s, f.comp[i].table);
  }
}

// Scan header: every component in one interleaved scan, coefficients 0 to 63, no successive approximation.
template <class Sink>
void emit_sos(Sink &s, const Frame &f) {
  write_marker(s, 0xDA);
  write_u16be(s, static_cast<uint16_t>(6 + 2 * f.components));
  write_u8(s, static_cast<uint8_t>(f.components));
  for (int i = 0; i < f.components; ++i) {
    write_u8(s, f.comp[i].id);
    write_u8(s, static_cast<uint8_t>(f.comp[i].table << 4 | f.comp[i].table));
  }
  write_u8(s, 0);
  write_u8(s, 63);
  write_u8(s, 0);
}

}  // namespace qv::jpeg
