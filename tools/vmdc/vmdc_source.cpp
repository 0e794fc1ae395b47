// Tokeniser, parser and printer of the source form. A line is: a section header "[Name] kind attr=v ...",
// a record "KEY word... field=v,v ...", a directive "@name word... field=v", or a continuation line that
// holds only fields and adds them to the line above. '#' at the start of a word begins a comment.
#include "vmdc_source.h"

#include <cstdio>

namespace qv::vmdc {

std::string Diagnostic::text() const { return file + ":" + std::to_string(line) + ": " + message; }

const Field *FindField(const std::vector<Field> &fields, std::string_view name) {
  for (const Field &f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

// Decoding does not stop at a bad sequence: it yields U+FFFD and clears *ok, and the caller
// decides whether the text is still usable.
std::u32string FromUtf8(std::string_view s, bool *ok) {
  std::u32string out;
  if (ok) *ok = true;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    bool good = extra >= 0 && i + static_cast<size_t>(extra) < s.size();
    // The mask keeps the lead byte's payload bits, 0x3F >> 2 = 0x0F for a three-byte sequence. E2
    // 82 AC starts as 2, becomes 0x82 after the second byte and 0x20AC after the third.
    char32_t cp = good ? (extra == 0 ? b : b & (0x3F >> extra)) : 0;
    for (int k = 1; good && k <= extra; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      good = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!good || cp > 0x10FFFF) {
      if (ok) *ok = false;
      out.push_back(0xFFFD);
      // Only one byte is skipped, so a valid character right after a broken lead byte is still
      // found.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::string ToUtf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

namespace {

bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\r'; }
// '#' and ']' are not in this set, so A#1 is one bare word; '#' begins a comment only where
// SkipSpace meets it.
bool EndsBare(char32_t c) { return IsSpace(c) || c == '"' || c == '\'' || c == '=' || c == ','; }

int HexValue(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// Reads the words of one line.
class LineLexer {
 public:
  LineLexer(std::u32string_view text, int line, std::string_view file, std::vector<Diagnostic> &errors)
      : s_(text), line_(line), file_(file), errors_(errors) {}

  // Returns false so that a caller can report and give up in a single return statement.
  bool Fail(const std::string &message) {
    errors_.push_back({std::string(file_), line_, message});
    return false;
  }

  void SkipSpace() {
    while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
    // A comment is skipped by moving to the end of the line, which AtEnd then reports like a blank
    // rest.
    if (pos_ < s_.size() && s_[pos_] == '#') pos_ = s_.size();
  }
  bool AtEnd() {
    SkipSpace();
    return pos_ >= s_.size();
  }
  char32_t Peek() const { return pos_ < s_.size() ? s_[pos_] : 0; }
  void Advance() { ++pos_; }

  // Expects pos_ on the opening quote. Between single quotes a backslash is an ordinary character;
  // between double quotes it starts an escape.
  bool Quoted(Atom &out) {
    char32_t quote = s_[pos_++];
    out.quoted = true;
    while (pos_ < s_.size() && s_[pos_] != quote) {
      char32_t c = s_[pos_++];
      if (quote == '\'' || c != '\\') {
        out.text.push_back(c);
        continue;
      }
      // A backslash as the last character leaves the loop and is reported below as text not
      // closed.
      if (pos_ >= s_.size()) break;
      char32_t e = s_[pos_++];
      switch (e) {
        case 'n': out.text.push_back('\n'); break;
        case 'r': out.text.push_back('\r'); break;
        case 't': out.text.push_back('\t'); break;
        case '\\': out.text.push_back('\\'); break;
        case '"': out.text.push_back('"'); break;
        case 'x':
        case 'u': {
          int digits = e == 'x' ? 2 : 4;
          char32_t v = 0;
          // The digit count is fixed, so what follows cannot be drawn in: \x41B is 4 * 16 + 1 =
          // 65, the letter A, and then a plain B.
          for (int k = 0; k < digits; ++k) {
            int h = pos_ < s_.size() ? HexValue(s_[pos_]) : -1;
            if (h < 0) return Fail(std::string("\\") + static_cast<char>(e) + " takes " + std::to_string(digits) +
                                   " hexadecimal digits");
            v = v * 16 + static_cast<char32_t>(h);
            ++pos_;
          }
          out.text.push_back(v);
          break;
        }
        default: return Fail(std::string("unknown escape \\") + ToUtf8(std::u32string(1, e)));
      }
    }
    if (pos_ >= s_.size()) return Fail("text not closed on this line");
    ++pos_;
    return true;
  }

  bool Bare(Atom &out) {
    size_t start = pos_;
    while (pos_ < s_.size() && !EndsBare(s_[pos_])) ++pos_;
    out.text = std::u32string(s_.substr(start, pos_ - start));
    return true;
  }

  bool Value(Atom &out) {
    char32_t c = Peek();
    if (c == '"' || c == '\'') return Quoted(out);
    // Refuses an empty value, as in "a=", "a=1,,2" or "a= 1"; an empty text has to be written with
    // quotes.
    if (c == 0 || EndsBare(c)) return Fail("a value must follow '=' or ','");
    return Bare(out);
  }

  // One word or field; `isField` tells which was read.
  bool Next(Atom &word, Field &field, bool &isField) {
    isField = false;
    char32_t c = Peek();
    // A quoted word ends here without a look at '=', so it cannot name a field: in "k"=1 the next
    // call meets the '=' and fails.
    if (c == '"' || c == '\'') return Quoted(word);
    if (c == '=' || c == ',') return Fail("'" + ToUtf8(std::u32string(1, c)) + "' without a field name before it");
    Bare(word);
    if (Peek() != '=') return true;
    Advance();
    isField = true;
    field = Field{ToUtf8(word.text), {}, line_};
    // One value per round, as long as a comma follows directly: size=1,2,3 gives a field with
    // three atoms.
    for (;;) {
      Atom v;
      if (!Value(v)) return false;
      field.atoms.push_back(std::move(v));
      if (Peek() != ',') break;
      Advance();
    }
    // Catches leftovers stuck to a value, such as a="x"y or a=1=2, which would otherwise be taken
    // for the start of another word.
    if (pos_ < s_.size() && !IsSpace(s_[pos_]))
      return Fail("unexpected '" + ToUtf8(std::u32string(1, s_[pos_])) + "' after field " + field.name);
    return true;
  }

  bool SectionName(std::string &name) {
    Advance();  // '['
    Atom a;
    if (Peek() == '"' || Peek() == '\'') {
      if (!Quoted(a)) return false;
    } else {
      // An unquoted name runs to the first ']' and may hold spaces and '#'; a name with ']' in it
      // needs quotes.
      size_t start = pos_;
      while (pos_ < s_.size() && s_[pos_] != ']') ++pos_;
      a.text = std::u32string(s_.substr(start, pos_ - start));
    }
    if (Peek() != ']') return Fail("section name not closed with ']'");
    Advance();
    name = ToUtf8(a.text);
    return true;
  }

 private:
  std::u32string_view s_;
  size_t pos_ = 0;
  int line_;
  std::string_view file_;
  std::vector<Diagnostic> &errors_;
};

// The document is changed only once the whole line has been accepted; on false an error has been
// added and doc is as before.
bool ParseLine(std::u32string_view text, int lineNo, std::string_view file, Document &doc,
               std::vector<Diagnostic> &errors) {
  LineLexer lex(text, lineNo, file, errors);
  // Blank and comment lines add nothing, so a continuation line below them still reaches the
  // record above.
  if (lex.AtEnd()) return true;
  if (lex.Peek() == '[') {
    Section section;
    section.line = lineNo;
    if (!lex.SectionName(section.name)) return false;
    while (!lex.AtEnd()) {
      Atom word;
      Field field;
      bool isField = false;
      if (!lex.Next(word, field, isField)) return false;
      if (isField) {
        // Attributes may stand before or after the kind, but a second word, or a quoted one, is an
        // error.
        section.attrs.push_back(std::move(field));
      } else if (section.kind.empty() && !word.quoted) {
        section.kind = Narrow(word);
      } else {
        return lex.Fail("a section header holds the name, one kind and attributes");
      }
    }
    doc.sections.push_back(std::move(section));
    return true;
  }
  Line line;
  line.line = lineNo;
  bool first = true, continuation = false;
  while (!lex.AtEnd()) {
    Atom word;
    Field field;
    bool isField = false;
    if (!lex.Next(word, field, isField)) return false;
    // The first item decides what the line is: "a=1 B" is refused, while "B a=1" is a record with
    // one field.
    if (first && isField) continuation = true;
    if (isField) {
      line.fields.push_back(std::move(field));
    } else {
      if (continuation) return lex.Fail("a continuation line holds only fields");
      // Only an unquoted '@' on the first word makes a directive, and it is removed from the text;
      // a key that really starts with '@' is written in quotes.
      if (first && !word.quoted && !word.text.empty() && word.text[0] == '@') {
        line.directive = true;
        word.text.erase(0, 1);
      }
      line.words.push_back(std::move(word));
    }
    first = false;
  }
  // Lines before the first section header belong to the preamble.
  std::vector<Line> &lines = doc.sections.empty() ? doc.preamble : doc.sections.back().lines;
  if (continuation) {
    // Directly after a header the section has no lines yet, so header attributes cannot be carried
    // over to a line of their own.
    if (lines.empty()) return lex.Fail("fields with no line above to continue");
    for (Field &f : line.fields) lines.back().fields.push_back(std::move(f));
    return true;
  }
  lines.push_back(std::move(line));
  return true;
}

}  // namespace

std::optional<Document> ParseDocument(std::string_view text, std::string_view file,
                                      std::vector<Diagnostic> &errors) {
  Document doc;
  // errors may already hold messages from earlier calls, so success is judged by whether this call
  // added to it.
  size_t before = errors.size();
  int lineNo = 0;
  // The bound includes text.size(), so text ending in a newline gives one more, empty line: for
  // "a\n" pos goes 0, 2, 3 and the loop stops. Empty text is read as one empty line.
  for (size_t pos = 0; pos <= text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    ++lineNo;
    bool utf8 = true;
    std::u32string line = FromUtf8(text.substr(pos, end - pos), &utf8);
    if (!utf8)
      errors.push_back({std::string(file), lineNo, "line is not UTF-8 text"});
    else
      ParseLine(line, lineNo, file, doc, errors);
    pos = end + 1;
  }
  if (errors.size() != before) return std::nullopt;
  return doc;
}

namespace {

// A word printed bare reads back as the same bare word; '@' and '[' only mean something at a line's start.
bool BareSafe(const std::u32string &s, bool inField) {
  if (s.empty() || s[0] == '#' || (!inField && (s[0] == '@' || s[0] == '['))) return false;
  // Anything outside visible ASCII is quoted too, although the lexer would accept such letters in
  // a bare word.
  for (char32_t c : s)
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '\'' || c == '=' || c == ',') return false;
  return true;
}

bool Printable(char32_t c) { return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && !(c >= 0xD800 && c < 0xE000); }

std::string PrintAtom(const Atom &a, bool inField = false) {
  if (!a.quoted && BareSafe(a.text, inField)) return ToUtf8(a.text);
  // Single quotes save escaping when the text has a double quote or backslash, but they offer no
  // escapes, so the text must hold no single quote and only printable characters.
  bool raw = a.text.find_first_of(U"\"\\") != std::u32string::npos && a.text.find('\'') == std::u32string::npos;
  for (char32_t c : a.text) raw = raw && Printable(c);
  if (raw) return "'" + ToUtf8(a.text) + "'";
  std::string out = "\"";
  for (char32_t c : a.text) {
    char buf[16];
    switch (c) {
      // These continue statements go on to the next character of the text, past the general output
      // below the switch.
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (Printable(c)) {
      out += ToUtf8(std::u32string(1, c));
    } else if (c < 0x100) {
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
      out += buf;
    } else {
      // Among characters from 0x100 up only surrogates are unprintable, so four digits are enough.
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out + "\"";
}

std::string PrintField(const Field &f) {
  std::string out = f.name + "=";
  for (size_t i = 0; i < f.atoms.size(); ++i) out += (i ? "," : "") + PrintAtom(f.atoms[i], true);
  return out;
}

void PrintLine(const Line &line, std::string &out) {
  std::string text;
  for (size_t i = 0; i < line.words.size(); ++i) {
    if (i) text += ' ';
    // The '@' is added outside the word, since ParseLine takes it off; an ordinary first word
    // starting with '@' gets quotes from PrintAtom instead.
    if (i == 0 && line.directive) text += '@';
    text += PrintAtom(line.words[i]);
  }
  std::string pending;
  for (const Field &f : line.fields) {
    std::string field = PrintField(f);
    // Breaks before a field that would pass 110 characters: 100 of text, a space and 10 of field
    // make 111. The rest reads back as a continuation line. The first field stays beside the
    // words, and a single field is not split.
    if (text.size() + 1 + field.size() > 110 && !line.words.empty() && &f != &line.fields.front()) {
      out += text + "\n";
      text = "    " + field;
    } else {
      text += (text.empty() ? "" : " ") + field;
    }
  }
  // The note is written as a comment, so it is dropped when the output is parsed again.
  if (!line.note.empty()) text += "  # ! " + line.note;
  out += text + "\n";
}

}  // namespace

std::string PrintDocument(const Document &doc) {
  std::string out;
  for (const std::string &n : doc.notes) out += "# ! " + n + "\n";
  for (const Line &line : doc.preamble) PrintLine(line, out);
  for (const Section &s : doc.sections) {
    Atom name{FromUtf8(s.name), false};
    // Stricter than the reader, which would take spaces in an unquoted name; whatever is not plain
    // is forced into quotes by the quoted flag.
    bool plain = !s.name.empty() && s.name.find_first_of("]\"' \t#") == std::string::npos;
    for (char32_t c : name.text) plain = plain && c > 0x20 && c < 0x7F;
    out += "\n[" + (plain ? s.name : PrintAtom(Atom{name.text, true})) + "]";
    if (!s.kind.empty()) out += " " + s.kind;
    for (const Field &f : s.attrs) out += " " + PrintField(f);
    out += "\n";
    for (const std::string &n : s.notes) out += "# ! " + n + "\n";
    for (const Line &line : s.lines) PrintLine(line, out);
  }
  return out;
}

}  // namespace qv::vmdc
