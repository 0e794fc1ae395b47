// The picture generator's parts: the source reader, the canvas the drawing operations paint on, and the BMP
// writer. A picture is drawn once in colour on a transparent canvas; a pair (image/mask) is split from it so
// that blitting the mask with AND and the image with XOR shows exactly what was drawn.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace picgen {

// 0xAARRGGBB; alpha 0 is transparent (the canvas's start for pairs), anything else opaque.
using Pixel = std::uint32_t;
constexpr Pixel kClear = 0;

struct Canvas {
  int width = 0, height = 0;
  std::vector<Pixel> pixels;  // rows top to bottom
  Canvas(int w, int h, Pixel fill) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
  void set(int x, int y, Pixel p) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<std::size_t>(y) * width + x] = p;
  }
  Pixel at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// One drawing operation as written: its name and its words after the name.
struct Op {
  std::string name;
  std::vector<std::string> args;
  int line = 0;
};

enum class Kind {
  Pair,     // ID/MASK: image and mask split from a transparent canvas
  Single,   // ID: one opaque picture on white (drawn with AND or SRCCOPY)
  Palette,  // ID/MASK as a pair, both written as 8-bit palette DIBs
  Colour,   // ID/MASK as a pair: the image an 8-bit palette DIB of exactly its colours, the mask 1-bit
};

struct Picture {
  int id = 0, mask = 0;
  int width = 0, height = 0;
  Kind kind = Kind::Single;
  std::string name;
  std::vector<Op> ops;
  int line = 0;
};

struct Source {
  std::vector<Picture> pictures;
  std::map<std::string, std::vector<Op>> macros;  // def NAME ... end; $1.. replaced by the call's words
};

// Reads every source file in order; throws std::runtime_error naming file and line on a fault.
void ReadSource(const std::string &file, Source &into);
// Runs a picture's operations on a canvas of its size (transparent for pairs, white for single pictures).
Canvas Draw(const Picture &picture, const Source &source);
// A BMP file: 24-bit, or 8-bit with a colour table of the canvas's colours when `palette`.
std::string EncodeBmp(const Canvas &canvas, bool palette);
// A 1-bit BMP of a black and white canvas (black index 0, white 1; any other colour counts as white).
std::string EncodeMonoBmp(const Canvas &canvas);
// Splits a transparent canvas into the image (colour where drawn, black elsewhere) and mask (black where drawn,
// white elsewhere).
void SplitPair(const Canvas &drawn, Canvas &image, Canvas &mask);

}  // namespace picgen
