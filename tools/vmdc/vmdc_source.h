// The text source form of the model description files: a line-oriented document of section headers
// ("[Name] kind attr=value"), record lines ("KEY "text" field=value ...") and directives ("@group NAME").
// This file holds the parsed form, the parser and the printer; the printer's output parses back to the same
// document, which is what lets a dump compile to the bytes it came from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::vmdc {

// One word of a line: a bare word or a quoted text, as code points (a raw UTF-16 unit, such as an unpaired
// surrogate, is kept as its own value).
struct Atom {
  std::u32string text;
  bool quoted = false;
};

struct Field {
  std::string name;
  std::vector<Atom> atoms;  // comma-separated in the source
  int line = 0;
};

struct Line {
  bool directive = false;   // the line began with '@'; words[0] is the directive's name
  std::vector<Atom> words;  // the key (or directive name) and the positional words after it
  std::vector<Field> fields;
  int line = 0;
  std::string note;         // printed as a trailing comment; the dumper explains what it could not
};

struct Section {
  std::string name;
  std::string kind;
  std::vector<Field> attrs;
  std::vector<Line> lines;
  int line = 0;
  std::vector<std::string> notes;  // printed as comment lines under the header
};

struct Document {
  std::vector<Line> preamble;  // lines before the first section; the first is "file KIND ..."
  std::vector<Section> sections;
  std::vector<std::string> notes;  // printed at the top
};

struct Diagnostic {
  std::string file;
  int line = 0;
  std::string message;
  std::string text() const;  // "file:line: message"
};

// Parses `text`; on a syntax error returns nothing and appends to `errors`.
std::optional<Document> ParseDocument(std::string_view text, std::string_view file,
                                      std::vector<Diagnostic> &errors);
std::string PrintDocument(const Document &doc);

// Code points to UTF-8 and back (a raw surrogate unit passes through as its value).
std::u32string FromUtf8(std::string_view s, bool *ok = nullptr);
std::string ToUtf8(std::u32string_view s);
inline std::string Narrow(const Atom &a) { return ToUtf8(a.text); }
inline Atom Word(std::string_view s, bool quoted = false) { return Atom{FromUtf8(s), quoted}; }

const Field *FindField(const std::vector<Field> &fields, std::string_view name);

}  // namespace qv::vmdc
