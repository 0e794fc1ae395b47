// The drawing operations. Coordinates are the picture's pixels from its top-left corner; sizes are inclusive
// of both ends only for lines. Colours are names (white, black, grey, ...) or #RRGGBB.
//
//   fill X Y W H C        frame X Y W H C        line X0 Y0 X1 Y1 C       disc CX CY R C      ring CX CY R C
//   tri X0 Y0 X1 Y1 X2 Y2 C                       text X Y C "TEXT"  (5 x 7 glyphs, 1 pixel apart)
//   page X Y W H COLS ROWS C PCT [turned]  a printed page cut into COLS x ROWS pages, each with a picture block
//                                            in C and text lines, the content scaled to PCT percent
//   turn                   turns what is drawn so far by 180 degrees      call NAME WORDS...
#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "picgen.h"

namespace picgen {
namespace {

const std::map<std::string, Pixel> &Colours() {
  static const std::map<std::string, Pixel> colours = {
      {"white", 0xFFFFFFFF},   {"black", 0xFF000000}, {"grey", 0xFF808080},   {"ltgrey", 0xFFC0C0C0},
      {"dkgrey", 0xFF404040},  {"red", 0xFFE02020},   {"green", 0xFF20A040},  {"blue", 0xFF2040E0},
      {"cyan", 0xFF20C0E0},    {"magenta", 0xFFD020C0}, {"yellow", 0xFFF0D020}, {"shadow", 0xFF606060},
      {"paper", 0xFFFCFCFC},   {"navy", 0xFF203060},  {"orange", 0xFFF08020}, {"sky", 0xFFA0C8F0},
      {"ltred", 0xFFF0A0A0},   {"ltgreen", 0xFFA0E0A0}, {"ltblue", 0xFFA0B0F0}, {"brown", 0xFF906030},
  };
  return colours;
}

Pixel Colour(const std::string &name) {
  if (name.size() == 7 && name[0] == '#') return 0xFF000000 | static_cast<Pixel>(std::stoul(name.substr(1), nullptr, 16));
  const auto it = Colours().find(name);
  if (it == Colours().end()) throw std::runtime_error("unknown colour " + name);
  // Pure black in a pair's image would read as transparent after the split; keep it one step above.
  return it->second;
}

// 5 x 7 glyphs, rows top to bottom.
const std::map<char, const char *> &Glyphs() {
  static const std::map<char, const char *> glyphs = {
      {'0', ".###.#...##..###.#.###..##...#.###."}, {'1', "..#...##....#....#....#....#...###."},
      {'2', ".###.#...#....#...#...#...#...#####"}, {'3', "####.....#...#...##.....##...#.###."},
      {'4', "...#...##..#.#.#..#.#####...#....#."}, {'5', "######....####.....#....##...#.###."},
      {'6', "..##..#...#....####.#...##...#.###."}, {'7', "#####....#...#...#...#....#....#..."},
      {'8', ".###.#...##...#.###.#...##...#.###."}, {'9', ".###.#...##...#.####....#...#..##.."},
      {'A', ".###.#...##...#######...##...##...#"}, {'B', "####.#...##...#####.#...##...#####."},
      {'C', ".###.#...##....#....#....#...#.###."}, {'D', "####.#...##...##...##...##...#####."},
      {'E', "######....#....####.#....#....#####"}, {'F', "######....#....####.#....#....#...."},
      {'G', ".###.#...##....#.####...##...#.####"}, {'H', "#...##...##...#######...##...##...#"},
      {'I', ".###...#....#....#....#....#...###."}, {'J', "..###...#....#....#....#.#..#..##.."},
      {'K', "#...##..#.#.#..##...#.#..#..#.#...#"},
      {'L', "#....#....#....#....#....#....#####"}, {'M', "#...###.###.#.##...##...##...##...#"},
      {'N', "#...###..##.#.##..###...##...##...#"}, {'O', ".###.#...##...##...##...##...#.###."},
      {'P', "####.#...##...#####.#....#....#...."}, {'R', "####.#...##...#####.#.#..#..#.#...#"},
      {'S', ".#####....#.....###.....#....#####."}, {'T', "#####..#....#....#....#....#....#.."},
      {'U', "#...##...##...##...##...##...#.###."}, {'V', "#...##...##...##...##...#.#.#...#.."}, {'W', "#...##...##...##.#.##.#.###.###...#"},
      {'X', "#...##...#.#.#...#...#.#.#...##...#"}, {'Y', "#...##...#.#.#...#....#....#....#.."},
      {'x', "..........#...#.#.#...#...#.#.#...#"}, {'+', ".......#....#..#####..#....#......."},
      {'-', "...............#####..............."}, {'?', ".###.#...#....#...#...#.........#.."},
  };
  return glyphs;
}

struct Painter {
  Canvas &c;
  const Source &source;

  int N(const Op &op, std::size_t i) const {
    if (i >= op.args.size()) throw std::runtime_error(op.name + ": too few words");
    return std::stoi(op.args[i]);
  }
  const std::string &W(const Op &op, std::size_t i) const {
    if (i >= op.args.size()) throw std::runtime_error(op.name + ": too few words");
    return op.args[i];
  }

  void Fill(int x, int y, int w, int h, Pixel p) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) c.set(i, j, p);
  }
  void Frame(int x, int y, int w, int h, Pixel p) {
    Fill(x, y, w, 1, p);
    Fill(x, y + h - 1, w, 1, p);
    Fill(x, y, 1, h, p);
    Fill(x + w - 1, y, 1, h, p);
  }
  void Line(int x0, int y0, int x1, int y1, Pixel p) {
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int s = 0; s <= steps; ++s) {
      const double t = steps ? static_cast<double>(s) / steps : 0;
      c.set(static_cast<int>(std::lround(x0 + (x1 - x0) * t)), static_cast<int>(std::lround(y0 + (y1 - y0) * t)), p);
    }
  }
  void Disc(int cx, int cy, int r, Pixel p, bool ring) {
    for (int j = -r; j <= r; ++j)
      for (int i = -r; i <= r; ++i) {
        const int d = i * i + j * j;
        if (d <= r * r + r && (!ring || d >= (r - 1) * (r - 1) + (r - 1))) c.set(cx + i, cy + j, p);
      }
  }
  void Triangle(int x0, int y0, int x1, int y1, int x2, int y2, Pixel p) {
    const auto edge = [](int ax, int ay, int bx, int by, int px, int py) {
      return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    const int area = edge(x0, y0, x1, y1, x2, y2);
    for (int y = std::min({y0, y1, y2}); y <= std::max({y0, y1, y2}); ++y)
      for (int x = std::min({x0, x1, x2}); x <= std::max({x0, x1, x2}); ++x) {
        const int a = edge(x0, y0, x1, y1, x, y), b = edge(x1, y1, x2, y2, x, y), d = edge(x2, y2, x0, y0, x, y);
        if (area >= 0 ? (a >= 0 && b >= 0 && d >= 0) : (a <= 0 && b <= 0 && d <= 0)) c.set(x, y, p);
      }
  }
  void Text(int x, int y, Pixel p, const std::string &text) {
    for (char ch : text) {
      const auto it = Glyphs().find(ch);
      if (ch != ' ' && it == Glyphs().end()) throw std::runtime_error(std::string("no glyph for ") + ch);
      if (ch != ' ')
        for (int r = 0; r < 7; ++r)
          for (int k = 0; k < 5; ++k)
            if (it->second[r * 5 + k] == '#') c.set(x + k, y + r, p);
      x += 6;
    }
  }
  // One printed page: a white sheet with a thin frame, a picture block in the top third and grey text lines,
  // all scaled about the page's centre; `turned` puts the block at the foot (the page is upside down).
  void Page(int x, int y, int w, int h, int cols, int rows, Pixel p, int pct, bool turned) {
    Fill(x, y, w, h, 0xFFFFFFFF);
    Frame(x, y, w, h, 0xFF909090);
    if (cols <= 0 || rows <= 0) throw std::runtime_error("page: grid must be positive");
    for (int r = 0; r < rows; ++r)
      for (int k = 0; k < cols; ++k) {
        const int cx0 = x + 1 + (w - 2) * k / cols, cx1 = x + 1 + (w - 2) * (k + 1) / cols;
        const int cy0 = y + 1 + (h - 2) * r / rows, cy1 = y + 1 + (h - 2) * (r + 1) / rows;
        if (k) Fill(cx0, cy0, 1, cy1 - cy0, 0xFFD0D0D0);
        if (r) Fill(cx0, cy0, cx1 - cx0, 1, 0xFFD0D0D0);
        const int cw = cx1 - cx0, ch = cy1 - cy0;
        // The content box, scaled about the cell's centre and cut at the cell.
        const int bw = std::max(1, cw * 3 / 4 * pct / 100), bh = std::max(1, ch * 3 / 4 * pct / 100);
        const int bx = cx0 + (cw - bw) / 2, by = cy0 + (ch - bh) / 2;
        const auto put = [&](int px, int py, int pw, int ph, Pixel q) {
          const int l = std::max(px, cx0 + 1), t = std::max(py, cy0 + 1);
          const int rr = std::min(px + pw, cx1 - 1), b = std::min(py + ph, cy1 - 1);
          if (rr > l && b > t) Fill(l, t, rr - l, b - t, q);
        };
        const int block = std::max(1, bh / 3);
        put(bx, turned ? by + bh - block : by, bw, block, p);
        for (int ly = turned ? by : by + block + 2; ly < (turned ? by + bh - block - 1 : by + bh); ly += 3)
          put(bx, ly, bw * ((ly / 3) % 3 == 2 ? 2 : 3) / 3, 1, 0xFF909090);
      }
  }
  void Turn() { std::reverse(c.pixels.begin(), c.pixels.end()); }

  void Run(const std::vector<Op> &ops, int depth) {
    if (depth > 8) throw std::runtime_error("macros nest too deep");
    for (const Op &op : ops) {
      try {
        const std::string &n = op.name;
        if (n == "fill") Fill(N(op, 0), N(op, 1), N(op, 2), N(op, 3), Colour(W(op, 4)));
        else if (n == "frame") Frame(N(op, 0), N(op, 1), N(op, 2), N(op, 3), Colour(W(op, 4)));
        else if (n == "line") Line(N(op, 0), N(op, 1), N(op, 2), N(op, 3), Colour(W(op, 4)));
        else if (n == "disc" || n == "ring") Disc(N(op, 0), N(op, 1), N(op, 2), Colour(W(op, 3)), n == "ring");
        else if (n == "tri") Triangle(N(op, 0), N(op, 1), N(op, 2), N(op, 3), N(op, 4), N(op, 5), Colour(W(op, 6)));
        else if (n == "text") Text(N(op, 0), N(op, 1), Colour(W(op, 2)), W(op, 3));
        else if (n == "page")
          Page(N(op, 0), N(op, 1), N(op, 2), N(op, 3), N(op, 4), N(op, 5), Colour(W(op, 6)), N(op, 7),
               op.args.size() > 8 && op.args[8] == "turned");
        else if (n == "turn") Turn();
        else if (n == "call") Call(op, depth);
        else throw std::runtime_error("unknown operation " + n);
      } catch (const std::exception &e) {
        throw std::runtime_error("line " + std::to_string(op.line) + ": " + e.what());
      }
    }
  }
  void Call(const Op &op, int depth) {
    const auto it = source.macros.find(W(op, 0));
    if (it == source.macros.end()) throw std::runtime_error("no macro " + op.args[0]);
    std::vector<Op> body = it->second;
    for (Op &inner : body)
      for (std::string &word : inner.args)
        for (std::size_t at; (at = word.find('$')) != std::string::npos;) {
          const std::size_t k = at + 1 < word.size() ? static_cast<std::size_t>(word[at + 1] - '0') : 0;
          if (k < 1 || k >= op.args.size()) throw std::runtime_error("macro word $" + std::to_string(k) + " missing");
          word.replace(at, 2, op.args[k]);
        }
    Run(body, depth + 1);
  }
};

}  // namespace

Canvas Draw(const Picture &picture, const Source &source) {
  Canvas canvas(picture.width, picture.height, picture.kind == Kind::Single ? 0xFFFFFFFF : kClear);
  Painter{canvas, source}.Run(picture.ops, 0);
  return canvas;
}

void SplitPair(const Canvas &drawn, Canvas &image, Canvas &mask) {
  image = Canvas(drawn.width, drawn.height, 0xFF000000);
  mask = Canvas(drawn.width, drawn.height, 0xFFFFFFFF);
  for (std::size_t i = 0; i < drawn.pixels.size(); ++i)
    if (drawn.pixels[i] >> 24) {
      image.pixels[i] = drawn.pixels[i];
      mask.pixels[i] = 0xFF000000;
    }
}

}  // namespace picgen
