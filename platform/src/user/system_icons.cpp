// The system icons are drawn once, at first use, into the same RT_ICON form a module's icons have, so that
// DrawIconEx, GetIconInfo and image lists treat them like any other icon.
#include "user/system_icons.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace qv::user {
namespace {

constexpr int kSize = 32;
constexpr int kSamples = 4;  // per axis: edges are smoothed over 16 samples a pixel

struct Rgb {
  uint8_t r, g, b;
};

// A picture is a stack of shapes, painted in order; each says whether a point lies inside it.
struct Shape {
  enum Kind { disc, ring_arc, segment, triangle, box } kind;
  Rgb colour;
  float a, b, c, d, e, f;  // disc: cx cy r; arc: cx cy r half-width from-angle to-angle; segment: x0 y0 x1 y1 half-width;
                           // triangle: three corners; box: left top right bottom
};

bool inside(const Shape &s, float x, float y) {
  switch (s.kind) {
    case Shape::disc: return (x - s.a) * (x - s.a) + (y - s.b) * (y - s.b) <= s.c * s.c;
    case Shape::ring_arc: {
      float dx = x - s.a, dy = y - s.b;
      float r = std::sqrt(dx * dx + dy * dy);
      if (std::fabs(r - s.c) > s.d) return false;
      float angle = std::atan2(dy, dx) * 180.0f / 3.14159265f;  // 0 right, 90 down (y grows downwards)
      if (angle < s.e) angle += 360.0f;
      return angle <= s.f;
    }
    case Shape::segment: {
      float vx = s.c - s.a, vy = s.d - s.b;
      float t = ((x - s.a) * vx + (y - s.b) * vy) / (vx * vx + vy * vy);
      t = t < 0 ? 0 : (t > 1 ? 1 : t);
      float px = s.a + t * vx - x, py = s.b + t * vy - y;
      return px * px + py * py <= s.e * s.e;
    }
    case Shape::triangle: {
      auto side = [&](float x0, float y0, float x1, float y1) { return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0); };
      float d0 = side(s.a, s.b, s.c, s.d), d1 = side(s.c, s.d, s.e, s.f), d2 = side(s.e, s.f, s.a, s.b);
      return (d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0);
    }
    case Shape::box: return x >= s.a && x < s.c && y >= s.b && y < s.d;
  }
  return false;
}

constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{204, 32, 32}, kBlue{32, 96, 200}, kYellow{250, 204, 24},
    kDarkYellow{150, 110, 0}, kGrey{128, 128, 128}, kTitle{40, 80, 170}, kGreen{40, 160, 60};

std::vector<Shape> picture(WORD id) {
  switch (id) {
    case 32512:  // application: a window with its title bar
      return {{Shape::box, kGrey, 2, 5, 30, 27, 0, 0},
              {Shape::box, kWhite, 3, 10, 29, 26, 0, 0},
              {Shape::box, kTitle, 3, 6, 29, 10, 0, 0}};
    case 32513:  // hand (error): a red disc with a white cross
      return {{Shape::disc, kRed, 16, 16, 15, 0, 0, 0},
              {Shape::segment, kWhite, 10, 10, 22, 22, 2.2f, 0},
              {Shape::segment, kWhite, 22, 10, 10, 22, 2.2f, 0}};
    case 32514:  // question: a blue disc with a white question mark
      return {{Shape::disc, kBlue, 16, 16, 15, 0, 0, 0},
              {Shape::ring_arc, kWhite, 16, 12.5f, 4.5f, 1.8f, 150, 405},
              {Shape::segment, kWhite, 18.8f, 16, 16, 18.5f, 1.8f, 0},
              {Shape::segment, kWhite, 16, 18.5f, 16, 20, 1.8f, 0},
              {Shape::disc, kWhite, 16, 24.5f, 2.0f, 0, 0, 0}};
    case 32515:  // exclamation (warning): a yellow triangle with a black mark
      return {{Shape::triangle, kDarkYellow, 16, 1, 31, 29, 1, 29},
              {Shape::triangle, kYellow, 16, 3.5f, 29, 27.8f, 3, 27.8f},
              {Shape::segment, kBlack, 16, 11, 16, 19, 1.8f, 0},
              {Shape::disc, kBlack, 16, 23.5f, 1.9f, 0, 0, 0}};
    case 32516:  // asterisk (information): a blue disc with a white "i"
      return {{Shape::disc, kBlue, 16, 16, 15, 0, 0, 0},
              {Shape::disc, kWhite, 16, 9, 2.2f, 0, 0, 0},
              {Shape::box, kWhite, 14, 13, 18, 25, 0, 0}};
    case 32517:  // the system's own logo: four coloured panes
      return {{Shape::box, kRed, 3, 3, 15, 15, 0, 0},
              {Shape::box, kGreen, 17, 3, 29, 15, 0, 0},
              {Shape::box, kBlue, 3, 17, 15, 29, 0, 0},
              {Shape::box, kYellow, 17, 17, 29, 29, 0, 0}};
    case 32518:  // shield: blue and yellow halves under a pointed base
      return {{Shape::box, kBlue, 5, 3, 16, 18, 0, 0},
              {Shape::box, kYellow, 16, 3, 27, 18, 0, 0},
              {Shape::triangle, kBlue, 5, 18, 16, 18, 16, 30},
              {Shape::triangle, kYellow, 16, 18, 27, 18, 16, 30}};
  }
  return {};
}

void put16(std::vector<std::byte> &out, size_t at, uint16_t v) {
  out[at] = std::byte(v & 0xFF);
  out[at + 1] = std::byte(v >> 8);
}
void put32(std::vector<std::byte> &out, size_t at, uint32_t v) {
  put16(out, at, uint16_t(v & 0xFFFF));
  put16(out, at + 2, uint16_t(v >> 16));
}

// BITMAPINFOHEADER (height doubled for the mask), 32-bit BGRA rows bottom-up, then the 1-bit AND mask.
std::vector<std::byte> render(const std::vector<Shape> &shapes) {
  constexpr size_t kHeader = 40, kColour = size_t(kSize) * kSize * 4, kMaskStride = ((kSize + 31) / 32) * 4;
  std::vector<std::byte> out(kHeader + kColour + kMaskStride * kSize);
  put32(out, 0, kHeader);
  put32(out, 4, kSize);
  put32(out, 8, kSize * 2);
  put16(out, 12, 1);
  put16(out, 14, 32);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      float r = 0, g = 0, b = 0, covered = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          float fx = x + (sx + 0.5f) / kSamples, fy = y + (sy + 0.5f) / kSamples;
          const Shape *top = nullptr;
          for (const Shape &s : shapes)
            if (inside(s, fx, fy)) top = &s;
          if (!top) continue;
          r += top->colour.r, g += top->colour.g, b += top->colour.b, covered += 1;
        }
      size_t at = kHeader + (size_t(kSize - 1 - y) * kSize + x) * 4;
      bool opaque = covered * 2 >= kSamples * kSamples;
      if (covered > 0) {
        out[at] = std::byte(uint8_t(b / covered + 0.5f));
        out[at + 1] = std::byte(uint8_t(g / covered + 0.5f));
        out[at + 2] = std::byte(uint8_t(r / covered + 0.5f));
      }
      out[at + 3] = std::byte(uint8_t(covered * 255 / (kSamples * kSamples) + 0.5f));
      if (!opaque) {
        size_t mask = kHeader + kColour + size_t(kSize - 1 - y) * kMaskStride + x / 8;
        out[mask] |= std::byte(0x80 >> (x % 8));
      }
    }
  }
  return out;
}

}  // namespace

std::span<const std::byte> system_icon_image(WORD id) {
  static std::mutex lock;
  static std::map<WORD, std::vector<std::byte>> made;
  std::lock_guard g(lock);
  auto it = made.find(id);
  if (it == made.end()) {
    std::vector<Shape> shapes = picture(id);
    it = made.emplace(id, shapes.empty() ? std::vector<std::byte>{} : render(shapes)).first;
  }
  return it->second;
}

}  // namespace qv::user
