// The printf-style engine behind wsprintf, _snwprintf, swprintf and the checked formatter. It reads a format
// with a cursor, asks an argument source for each value by the type the directive names, and renders into a
// string; the entry points only differ in where arguments come from and how the result reaches the caller.
#pragma once
#include <string>
#include <string_view>

#include "win/types.h"

namespace qv::fmt {

// The type a directive reads.
enum class Want { Int, Int64, Short, Char8, UInt, UInt64, UShort, UChar8, Real, WideText, NarrowText, Pointer };

struct Value {
  long long integer = 0;
  double real = 0;
  const void *pointer = nullptr;
  bool narrow = false;  // which of the views below holds the text
  std::u16string_view wide_text;
  std::string_view narrow_text;
};

class ArgSource {
 public:
  virtual ~ArgSource() = default;
  // Fills `out` with the next argument read as `want`; false refuses the format. `max_chars` bounds how far a
  // string is scanned (-1: to its terminator).
  virtual bool next(Want want, int max_chars, Value &out) = 0;
};

struct Options {
  bool checked = false;  // refuse what does not fit rather than render it as the CRT would
};

// Renders `format`; false only in checked mode, when the format is refused.
bool render(std::u16string_view format, ArgSource &args, const Options &opt, std::u16string &out);
bool render(std::string_view format, ArgSource &args, const Options &opt, std::string &out);

}  // namespace qv::fmt
