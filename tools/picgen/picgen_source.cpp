// The picture source: headers that open a picture ("pair ID/MASK WxH name", "single ID WxH name",
// "palette ID/MASK WxH name", "colour ID/MASK WxH name"), indented drawing operations under them, and macros ("def NAME" ... "end",
// "call NAME words...", the words replacing $1 to $9). "#" starts a comment line.
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "picgen.h"

namespace picgen {
namespace {

std::vector<std::string> Words(const std::string &line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) {
    if (w.front() == '"') {  // a quoted text keeps its spaces
      std::string rest;
      while (w.size() < 2 || w.back() != '"') {
        if (!(in >> rest)) throw std::runtime_error("unterminated text");
        w += " " + rest;
      }
      w = w.substr(1, w.size() - 2);
    }
    words.push_back(w);
  }
  return words;
}

int Number(const std::string &text) {
  std::size_t used = 0;
  const int value = std::stoi(text, &used);
  if (used != text.size()) throw std::runtime_error("not a number: " + text);
  return value;
}

Picture Header(const std::vector<std::string> &w) {
  if (w.size() != 4) throw std::runtime_error("a picture header is: kind ID[/MASK] WxH name");
  Picture p;
  p.kind = w[0] == "pair"      ? Kind::Pair
           : w[0] == "palette" ? Kind::Palette
           : w[0] == "colour"  ? Kind::Colour
                               : Kind::Single;
  const auto slash = w[1].find('/');
  if ((p.kind == Kind::Single) != (slash == std::string::npos))
    throw std::runtime_error(w[0] + " pictures " + (slash == std::string::npos ? "need" : "have no") + " a mask id");
  p.id = Number(w[1].substr(0, slash));
  if (slash != std::string::npos) p.mask = Number(w[1].substr(slash + 1));
  const auto x = w[2].find('x');
  if (x == std::string::npos) throw std::runtime_error("size is WxH: " + w[2]);
  p.width = Number(w[2].substr(0, x));
  p.height = Number(w[2].substr(x + 1));
  if (p.id <= 0 || p.id > 65535 || p.mask < 0 || p.mask > 65535 || p.width <= 0 || p.height <= 0 ||
      p.width > 1024 || p.height > 1024)
    throw std::runtime_error("id or size out of range");
  p.name = w[3];
  return p;
}

}  // namespace

void ReadSource(const std::string &file, Source &into) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error(file + ": cannot be read");
  std::vector<Op> *target = nullptr;  // where operations go: the open picture's or macro's list
  bool inMacro = false;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    try {
      const auto w = Words(line);
      if (w.empty() || w[0][0] == '#') continue;
      const bool indented = line[0] == ' ' || line[0] == '\t';
      if (!indented) {
        if (inMacro && w[0] != "end") throw std::runtime_error("macro not ended");
        if (w[0] == "def") {
          if (w.size() != 2) throw std::runtime_error("def NAME");
          // Macros are shared by every source: a second definition would silently redraw another file's pictures.
          if (into.macros.count(w[1])) throw std::runtime_error("macro " + w[1] + " defined twice");
          target = &into.macros[w[1]];
          inMacro = true;
        } else if (w[0] == "end") {
          if (!inMacro) throw std::runtime_error("end without def");
          inMacro = false;
          target = nullptr;
        } else if (w[0] == "pair" || w[0] == "single" || w[0] == "palette" || w[0] == "colour") {
          into.pictures.push_back(Header(w));
          into.pictures.back().line = number;
          target = &into.pictures.back().ops;
        } else {
          throw std::runtime_error("unknown header " + w[0]);
        }
        continue;
      }
      if (!target) throw std::runtime_error("operation outside a picture");
      target->push_back({w[0], {w.begin() + 1, w.end()}, number});
    } catch (const std::exception &e) {
      throw std::runtime_error(file + ":" + std::to_string(number) + ": " + e.what());
    }
  }
  if (inMacro) throw std::runtime_error(file + ": macro not ended");
}

}  // namespace picgen
