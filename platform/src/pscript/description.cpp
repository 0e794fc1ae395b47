// The host's own printer description: one statement a line.
//   model NAME | resolution DPI | colour yes|no | default-paper CODE
//   paper CODE "NAME" WIDTH LENGTH LEFT TOP RIGHT BOTTOM   (tenths of a millimetre)
//   tray CODE "NAME" | option "NAME" "VALUE"
//   custom-paper MINWIDTH MAXWIDTH MINLENGTH MAXLENGTH LEFT TOP RIGHT BOTTOM   (tenths of a millimetre)
#include <sstream>

#include "pscript/ps_host.h"

namespace qv::pscript {
namespace {

// Words of a line; a quoted word keeps its blanks.
bool split(const std::string &line, std::vector<std::string> &words) {
  // The caller passes the same vector for each line, so the last line's words must go first; a
  // blank line then returns true with no words.
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    if (line[i] == '"') {
      // There is no escape inside quotes: the next quote ends the word. Two quotes side by side
      // give an empty word, which still counts as one.
      size_t end = line.find('"', i + 1);
      if (end == std::string::npos) return false;
      words.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      // A quote in the middle of a bare word is an ordinary character: a"b c" splits into a"b and
      // c".
      size_t end = line.find_first_of(" \t\r", i);
      if (end == std::string::npos) end = line.size();
      words.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return true;
}

// Takes plain decimal digits only, so a sign, a point or a blank inside the word is refused. On
// failure the output keeps its earlier value.
bool number(const std::string &w, int &out, int lo, int hi) {
  // Nine digits reach at most 999999999, so the sum below cannot overflow an int.
  if (w.empty() || w.size() > 9) return false;
  int v = 0;
  for (char c : w) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

// The first paper with the code wins. The pointer goes into the papers vector and holds only until
// that vector changes.
const DescribedPaper *PrinterDescription::paper(int code) const {
  for (const auto &p : papers)
    if (p.code == code) return &p;
  return nullptr;
}

// Both size bits must be set along with DMPAPER_USER, and the limits themselves are accepted.
bool PrinterDescription::takes_custom(const DEVMODEW &dm) const {
  constexpr DWORD kSize = DM_PAPERWIDTH | DM_PAPERLENGTH;
  return custom && dm.dmPaperSize == DMPAPER_USER && (dm.dmFields & kSize) == kSize &&
         dm.dmPaperWidth >= custom->min_width && dm.dmPaperWidth <= custom->max_width &&
         dm.dmPaperLength >= custom->min_length && dm.dmPaperLength <= custom->max_length;
}

DescribedPaper PrinterDescription::paper_of(const DEVMODEW &dm) const {
  if (takes_custom(dm))
    return DescribedPaper{DMPAPER_USER, "Custom", dm.dmPaperWidth, dm.dmPaperLength,
                          custom->left, custom->top, custom->right, custom->bottom};
  // An unknown code falls back to the first paper, which needs a list that is not empty;
  // parse_description refuses a description without papers.
  const DescribedPaper *p = paper(dm.dmPaperSize);
  return p ? *p : papers.front();
}

bool parse_description(const std::string &text, PrinterDescription &out, std::string &error) {
  out = PrinterDescription{};
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> w;
  int n = 0;
  auto fail = [&](const std::string &why) {
    error = "line " + std::to_string(n) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so the number in an error matches the file.
    ++n;
    if (!split(line, w)) return fail("unended quote");
    if (w.empty() || w[0][0] == '#') continue;
    const std::string &k = w[0];
    // A statement matches by keyword and exact word count together, so a known keyword with a
    // missing word ends as an unknown statement.
    if (k == "model" && w.size() == 2) {
      out.model = w[1];
    } else if (k == "resolution" && w.size() == 2) {
      if (!number(w[1], out.resolution, 72, 2400)) return fail("bad resolution");
    } else if (k == "colour" && w.size() == 2 && (w[1] == "yes" || w[1] == "no")) {
      out.colour = w[1] == "yes";
    } else if (k == "default-paper" && w.size() == 2) {
      if (!number(w[1], out.default_paper, 1, 32767)) return fail("bad paper code");
    } else if (k == "paper" && w.size() == 9) {
      DescribedPaper p;
      p.name = w[2];
      // The side margins must leave some width, and top and bottom some length: a width of 2100
      // with margins of 1000 and 1000 leaves 200.
      if (!number(w[1], p.code, 1, 32767) || !number(w[3], p.width, 100, 20000) ||
          !number(w[4], p.length, 100, 20000) || !number(w[5], p.left, 0, 1000) || !number(w[6], p.top, 0, 1000) ||
          !number(w[7], p.right, 0, 1000) || !number(w[8], p.bottom, 0, 1000) ||
          p.left + p.right >= p.width || p.top + p.bottom >= p.length)
        return fail("bad paper");
      out.papers.push_back(p);
    } else if (k == "tray" && w.size() == 3) {
      DescribedTray t;
      if (!number(w[1], t.code, 1, 32767)) return fail("bad tray code");
      t.name = w[2];
      out.trays.push_back(t);
    } else if (k == "custom-paper" && w.size() == 9) {
      CustomPaperLimits c;
      // The minimum just read is the lower bound for the maximum, so the order of these tests
      // matters. Margins are held against the minimum size, which leaves a printable area at every
      // accepted size.
      if (!number(w[1], c.min_width, 100, 20000) || !number(w[2], c.max_width, c.min_width, 20000) ||
          !number(w[3], c.min_length, 100, 20000) || !number(w[4], c.max_length, c.min_length, 20000) ||
          !number(w[5], c.left, 0, 1000) || !number(w[6], c.top, 0, 1000) || !number(w[7], c.right, 0, 1000) ||
          !number(w[8], c.bottom, 0, 1000) || c.left + c.right >= c.min_width || c.top + c.bottom >= c.min_length)
        return fail("bad custom paper");
      out.custom = c;
    } else if (k == "option" && w.size() == 3) {
      out.options.push_back({w[1], w[2]});
    } else {
      return fail("unknown statement: " + k);
    }
  }
  if (out.papers.empty()) return fail("no paper");
  // Checked after the last line, so default-paper may stand before the paper it names.
  if (!out.paper(out.default_paper)) out.default_paper = out.papers.front().code;
  return true;
}

}  // namespace qv::pscript
