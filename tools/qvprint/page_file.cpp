// The page-file reader: one command a line, tokens split by blanks, text in double quotes. Each command
// has one reader; a reader checks its operands and says what is wrong in the words of the format.
#include "page_file.h"

#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "qv/text.h"
#include "windows.h"

namespace qvprint {
namespace {

// Turns the text of a page file into a Document, or into the first error met. The parse loop cuts
// the text into lines, splits each into tokens and passes them to one Reader, which lives for the
// whole parse and keeps the current style and the pages so far. Style commands change only that
// style; drawing commands copy it into a new element at the end of the last page. Operands takes
// the tokens from left to right, and a failure below travels up unchanged until the loop puts the
// line number before it.
constexpr double kMaxMm = 5000;
constexpr size_t kMaxPoints = 10000;
constexpr size_t kMaxTextBytes = 10000;

// The quoted mark keeps a text apart from a bare word with the same letters: number() refuses a
// quoted token and quoted() a bare one.
struct Token {
  std::string text;
  bool quoted = false;
};

struct PaperName {
  std::string_view name;
  short code;
};
// Both lookups scan this table. A new paper needs the array size raised with it; too large a size
// would leave an entry with an empty name.
constexpr std::array<PaperName, 8> kPapers = {{
    {"A3", DMPAPER_A3}, {"A4", DMPAPER_A4}, {"A5", DMPAPER_A5}, {"B4", DMPAPER_B4}, {"B5", DMPAPER_B5},
    {"Letter", DMPAPER_LETTER}, {"Legal", DMPAPER_LEGAL}, {"Executive", DMPAPER_EXECUTIVE},
}};
static_assert(kPapers.size() == 8);

// The sizes are compared first, so one index serves both views. tolower is undefined for negative
// values other than EOF, hence the casts to unsigned char.
bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Splits a line into tokens; a quoted token keeps its blanks and takes \" and \\ as escapes.
Result<std::vector<Token>> tokenize(std::string_view line) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    Token t;
    if (c == '"') {
      t.quoted = true;
      for (++i;; ++i) {
        if (i >= line.size()) return Failure{"text without its closing quote"};
        if (line[i] == '"') break;
        // A backslash before any other character stays as it is: "a\"b" gives a"b, while "C:\new"
        // keeps its backslash.
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) ++i;
        t.text += line[i];
      }
      ++i;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') t.text += line[i++];
    }
    out.push_back(std::move(t));
  }
  return out;
}

// The operands of one command, read left to right.
class Operands {
 public:
  // Token 0 is the command name, so reading starts at 1; the token list must not be empty, or
  // left() would wrap around.
  Operands(const std::vector<Token> &tokens) : tokens_(tokens), next_(1) {}
  bool empty() const { return next_ >= tokens_.size(); }
  size_t left() const { return tokens_.size() - next_; }
  const Token &peek() const { return tokens_[next_]; }
  void skip() { ++next_; }

  Result<double> number(const char *what, double low, double high) {
    if (empty() || peek().quoted) return Failure{std::string("missing ") + what};
    const std::string &s = tokens_[next_++].text;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole token must be used up, so 12mm is refused, and isfinite turns away the inf and nan
    // that from_chars accepts.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
      return Failure{std::string(what) + " is not a number: " + s};
    if (v < low || v > high)
      return Failure{std::string(what) + " " + s + " is outside " + trim(low) + " to " + trim(high)};
    return v;
  }
  Result<PointMm> point() {
    auto x = number("x", -kMaxMm, kMaxMm);
    if (!x) return Failure{x.error()};
    auto y = number("y", -kMaxMm, kMaxMm);
    if (!y) return Failure{y.error()};
    return PointMm{x.value(), y.value()};
  }
  Result<std::string> quoted(const char *what) {
    if (empty() || !peek().quoted) return Failure{std::string("missing ") + what + " in double quotes"};
    return tokens_[next_++].text;
  }
  Result<Colour> colour() {
    if (empty()) return Failure{"missing colour"};
    const std::string &s = tokens_[next_++].text;
    if (iequal(s, "none")) return Colour{};
    uint32_t rgb = 0;
    auto [end, ec] = std::from_chars(s.data() + 1, s.data() + s.size(), rgb, 16);
    if (s.size() != 7 || s[0] != '#' || ec != std::errc() || end != s.data() + s.size())
      return Failure{"colour " + s + " is not #RRGGBB or none"};
    // Swaps red and blue, as a COLORREF has red in its low byte: #FF8000 is read as 0xFF8000 and
    // stored as 0x0080FF.
    return Colour{((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16)};
  }
  Result<bool> done() {
    if (!empty()) return Failure{"unexpected " + peek().text};
    return true;
  }

 private:
  static std::string trim(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
  }
  const std::vector<Token> &tokens_;
  size_t next_;
};

// Points until the line ends: at least `min`, and (count - first) a multiple of `step`.
Result<std::vector<PointMm>> points(Operands &ops, size_t min, size_t first, size_t step, const char *shape) {
  if (ops.left() % 2) return Failure{"coordinates come in x y pairs"};
  std::vector<PointMm> out;
  while (!ops.empty()) {
    auto p = ops.point();
    if (!p) return Failure{p.error()};
    out.push_back(p.value());
    if (out.size() > kMaxPoints) return Failure{std::string(shape) + " with more than 10000 points"};
  }
  // The size test comes first, so with `first` no larger than `min` the subtraction cannot wrap. A
  // bezier passes 4, 1, 3: 7 points are accepted as (7 - 1) % 3 is 0, and 6 are refused.
  if (out.size() < min || (out.size() - first) % step)
    return Failure{std::string(shape) + " needs " + std::to_string(min) + " points" +
                   (step > 1 ? " and then 3 for each further segment" : " or more")};
  return out;
}

struct Reader {
  Document doc;
  // Carries over from line to line and across pages; a page command does not reset it.
  Style style;
  std::filesystem::path base;
  bool header = false;

  Result<bool> command(const std::vector<Token> &tokens);
  Result<bool> page(Operands &ops);
  Result<bool> font(Operands &ops);
  Result<bool> pen(Operands &ops);
  Result<bool> add(Element e) {
    if (doc.pages.empty()) return Failure{"drawing before the first page"};
    doc.pages.back().elements.push_back(std::move(e));
    return true;
  }
  Result<Rect> rect(Operands &ops);
};

// Expands to two statements and declares var in the enclosing scope, so it cannot be the body of
// an if without braces. var is the Result itself, not its value.
#define QVPRINT_TRY(var, expr)              \
  auto var = (expr);                        \
  if (!var) return Failure{var.error()}

Result<bool> Reader::page(Operands &ops) {
  Page p;
  while (!ops.empty()) {
    const std::string &word = ops.peek().text;
    if (iequal(word, "portrait") || iequal(word, "landscape")) {
      p.orientation = iequal(word, "portrait") ? Orientation::portrait : Orientation::landscape;
    } else if (auto code = paper_code(word)) {
      p.paper = code;
    } else {
      return Failure{"unknown paper or orientation " + word};
    }
    ops.skip();
  }
  doc.pages.push_back(std::move(p));
  return true;
}

Result<bool> Reader::font(Operands &ops) {
  QVPRINT_TRY(face, ops.quoted("font name"));
  if (face->empty() || face->size() > 31) return Failure{"font name must have 1 to 31 characters"};
  QVPRINT_TRY(size, ops.number("font size", 1, 1000));
  // Built anew, so bold, italic, device, angle and character set fall back to their defaults with
  // each font command, unlike the width in pen(), which is kept when left out.
  Font f{qv::to_utf16(face.value()), size.value(), false, false};
  while (!ops.empty()) {
    if (iequal(ops.peek().text, "bold")) f.bold = true;
    else if (iequal(ops.peek().text, "italic")) f.italic = true;
    else if (iequal(ops.peek().text, "device")) f.device = true;
    else if (iequal(ops.peek().text, "angle")) {
      ops.skip();
      QVPRINT_TRY(angle, ops.number("text angle", -360, 360));
      f.angle_deg = angle.value();
      // number() has already moved past the angle; falling through to the skip below would lose
      // the next token.
      continue;
    } else if (iequal(ops.peek().text, "charset")) {
      ops.skip();
      QVPRINT_TRY(set, ops.number("character set", 0, 255));
      f.char_set = static_cast<int>(set.value());
      continue;
    } else return Failure{"unknown font style " + ops.peek().text};
    ops.skip();
  }
  style.font = f;
  return true;
}

Result<bool> Reader::pen(Operands &ops) {
  QVPRINT_TRY(colour, ops.colour());
  double width = style.pen.width_mm;
  if (!ops.empty()) {
    QVPRINT_TRY(w, ops.number("pen width", 0, 50));
    width = w.value();
  }
  style.pen = Pen{colour.value(), width};
  return ops.done();
}

Result<Rect> Reader::rect(Operands &ops) {
  QVPRINT_TRY(at, ops.point());
  QVPRINT_TRY(w, ops.number("width", 0, kMaxMm));
  QVPRINT_TRY(h, ops.number("height", 0, kMaxMm));
  return Rect{at.value(), w.value(), h.value()};
}

Result<bool> Reader::command(const std::vector<Token> &tokens) {
  Operands ops(tokens);
  const std::string &name = tokens[0].text;
  // Until the header has been seen, no other command is accepted. Its spelling must match exactly,
  // as for the command names, while paper and style words ignore case.
  if (!header) {
    if (name != "qvprint" || tokens.size() != 2 || tokens[1].text != "1")
      return Failure{"the file must begin with the line \"qvprint 1\""};
    header = true;
    return true;
  }
  if (tokens[0].quoted) return Failure{"a line must begin with a command"};
  if (name == "page") return page(ops);
  if (name == "font") return font(ops);
  if (name == "pen") return pen(ops);
  if (name == "fill" || name == "textcolour" || name == "textcolor") {
    QVPRINT_TRY(colour, ops.colour());
    (name == "fill" ? style.fill : style.text_colour) = colour.value();
    return ops.done();
  }
  if (name == "text") {
    QVPRINT_TRY(at, ops.point());
    QVPRINT_TRY(text, ops.quoted("text"));
    if (text->size() > kMaxTextBytes) return Failure{"text longer than 10000 bytes"};
    QVPRINT_TRY(end, ops.done());
    return add({Text{at.value(), qv::to_utf16(text.value())}, style});
  }
  if (name == "line") {
    // points() reads to the end of the line, so there is no done() here.
    QVPRINT_TRY(pts, points(ops, 2, 0, 1, "line"));
    return add({Polyline{pts.value()}, style});
  }
  if (name == "polygon") {
    QVPRINT_TRY(pts, points(ops, 3, 0, 1, "polygon"));
    return add({Polygon{pts.value()}, style});
  }
  if (name == "bezier") {
    QVPRINT_TRY(pts, points(ops, 4, 1, 3, "bezier"));
    return add({Bezier{pts.value()}, style});
  }
  if (name == "rect") {
    QVPRINT_TRY(r, rect(ops));
    QVPRINT_TRY(end, ops.done());
    return add({r.value(), style});
  }
  if (name == "image") {
    QVPRINT_TRY(r, rect(ops));
    QVPRINT_TRY(file, ops.quoted("PNG file name"));
    // Leftover operands are refused before the image is opened and decoded.
    QVPRINT_TRY(end, ops.done());
    // An absolute file name replaces base, as the path operator / does; a relative one is joined
    // to it.
    QVPRINT_TRY(image, read_png(base / std::filesystem::u8path(file.value())));
    return add({Picture{r.value(), std::move(image.value())}, style});
  }
  return Failure{"unknown command " + name};
}

}  // namespace

std::optional<short> paper_code(std::string_view name) {
  for (const PaperName &p : kPapers)
    if (iequal(p.name, name)) return p.code;
  return std::nullopt;
}

// The view refers to a string literal in the table, so it stays valid. Callers need words of their
// own for a code outside the table.
std::optional<std::string_view> paper_name(short code) {
  for (const PaperName &p : kPapers)
    if (p.code == code) return p.name;
  return std::nullopt;
}

Result<Document> parse_page_file(std::string_view text, const std::filesystem::path &base) {
  Reader r;
  r.base = base;
  size_t line_no = 0;
  while (!text.empty()) {
    ++line_no;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    auto fail = [&](const std::string &why) { return Failure{"line " + std::to_string(line_no) + ": " + why}; };
    // Tested before the comment check, so a NUL is refused even in a comment line.
    if (line.find('\0') != std::string_view::npos) return fail("the file is not text");
    size_t first = line.find_first_not_of(" \t\r");
    // Only a # at the start makes a comment, so colours such as #FF0000 later in a line are kept.
    // Skipped lines still count in line_no.
    if (first == std::string_view::npos || line[first] == '#') continue;
    auto tokens = tokenize(line);
    if (!tokens) return fail(tokens.error());
    auto done = r.command(tokens.value());
    if (!done) return fail(done.error());
  }
  if (!r.header) return Failure{"the file is empty: it must begin with the line \"qvprint 1\""};
  if (r.doc.pages.empty()) return Failure{"the file has no page"};
  // A member is not moved implicitly on return; without std::move the pages and their decoded
  // images would be copied.
  return std::move(r.doc);
}

Result<Document> read_page_file(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Failure{file.string() + ": cannot be read"};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Relative image names start from the page file's own folder.
  auto doc = parse_page_file(text, file.parent_path());
  if (!doc) return Failure{file.string() + ": " + doc.error()};
  return doc;
}

}  // namespace qvprint
