// Directive parsing and rendering. Widths and precisions are bounded so that a format from data cannot ask
// for gigabytes of padding; %n never writes anywhere.
#include "strings/format_engine.h"

#include <cstdio>
#include <optional>

#include "win/codepage.h"

namespace qv::fmt {
namespace {

constexpr int kCheckedLimit = 1024;  // largest width or precision a checked format may ask for
constexpr int kHardLimit = 65536;    // bound for every other format

enum class Size { None, HalfHalf, Half, Long, LongLong, Int64, Int32, SizeT, Wide };

// One parsed directive. -1 means no width or precision was given, which differs from a precision
// of 0; the `_arg` flags mark a '*' whose value is fetched later by star_values.
struct Conversion {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = -1;
  bool width_arg = false;
  int precision = -1;
  bool precision_arg = false;
  Size size = Size::None;
  char32_t conv = 0;
};

// A cursor over the format that never reads past its end.
template <class C>
class Cursor {
 public:
  explicit Cursor(std::basic_string_view<C> s) : s_(s) {}
  bool done() const { return i_ >= s_.size(); }
  // Past the end this gives 0, which matches no flag, digit or size letter, so the parsers need no
  // end checks of their own.
  char32_t peek(size_t ahead = 0) const { return i_ + ahead < s_.size() ? static_cast<char32_t>(s_[i_ + ahead]) : 0; }
  char32_t take() { return done() ? 0 : static_cast<char32_t>(s_[i_++]); }
  void skip(size_t n) { i_ = std::min(s_.size(), i_ + n); }
  size_t pos() const { return i_; }
  std::basic_string_view<C> since(size_t start) const { return s_.substr(start, i_ - start); }

 private:
  std::basic_string_view<C> s_;
  size_t i_ = 0;
};

template <class C>
int parse_number(Cursor<C> &c) {
  int n = 0;
  while (c.peek() >= '0' && c.peek() <= '9') {
    // Capped at 655360 on each step, so a long run of digits cannot overflow an int, yet the
    // result stays above both limits and is still refused or clamped later.
    n = std::min(n * 10 + static_cast<int>(c.take() - '0'), 10 * kHardLimit);
  }
  return n;
}

template <class C>
void parse_flags(Cursor<C> &c, Conversion &s) {
  // Flags may come in any order and repeat. Leading zeros are consumed here, which is why a width
  // starts with 1 to 9.
  for (;;) {
    switch (c.peek()) {
      case '-': s.left = true; break;
      case '+': s.plus = true; break;
      case ' ': s.space = true; break;
      case '#': s.alt = true; break;
      case '0': s.zero = true; break;
      default: return;
    }
    c.take();
  }
}

template <class C>
void parse_size(Cursor<C> &c, Conversion &s) {
  switch (c.peek()) {
    case 'h':
      c.take();
      s.size = Size::Half;
      if (c.peek() == 'h') {
        c.take();
        s.size = Size::HalfHalf;
      }
      return;
    case 'l':
      c.take();
      s.size = Size::Long;
      if (c.peek() == 'l') {
        c.take();
        s.size = Size::LongLong;
      }
      return;
    case 'L':
    case 'q':
      c.take();
      s.size = Size::LongLong;
      return;
    case 'w':
      c.take();
      s.size = Size::Wide;
      return;
    case 'z':
    case 'j':
    case 't':
      c.take();
      s.size = Size::SizeT;
      return;
    case 'I':
      // Looks ahead without consuming, so a plain 'I' followed by other characters takes only
      // itself.
      if (c.peek(1) == '6' && c.peek(2) == '4') {
        c.skip(3);
        s.size = Size::Int64;
      } else if (c.peek(1) == '3' && c.peek(2) == '2') {
        c.skip(3);
        s.size = Size::Int32;
      } else {
        c.take();
        s.size = Size::SizeT;
      }
      return;
    default: return;
  }
}

Want integer_want(const Conversion &s, bool is_signed) {
  switch (s.size) {
    case Size::HalfHalf: return is_signed ? Want::Char8 : Want::UChar8;
    case Size::Half: return is_signed ? Want::Short : Want::UShort;
    case Size::LongLong:
    case Size::Int64:
    case Size::SizeT: return is_signed ? Want::Int64 : Want::UInt64;
    default: return is_signed ? Want::Int : Want::UInt;  // long is 32-bit on Windows
  }
}

// Casts what the source gave to the width the directive names, as va_arg would have read it.
long long sized(Want w, long long v) {
  switch (w) {
    case Want::Int: return static_cast<int32_t>(v);
    case Want::UInt: return static_cast<uint32_t>(v);
    case Want::Short: return static_cast<int16_t>(v);
    case Want::UShort: return static_cast<uint16_t>(v);
    case Want::Char8: return static_cast<int8_t>(v);
    case Want::UChar8: return static_cast<uint8_t>(v);
    default: return v;
  }
}

// Renders one format into `out_`: run copies plain text and passes each '%' to directive, which
// parses, fetches any '*' values and lets convert fetch and print the argument. A false result
// stops at once and leaves the text so far in `out_`.
template <class C>
class Renderer {
 public:
  Renderer(ArgSource &args, const Options &opt, std::basic_string<C> &out) : args_(args), opt_(opt), out_(out) {}

  bool run(std::basic_string_view<C> format) {
    Cursor<C> c(format);
    while (!c.done()) {
      char32_t ch = c.take();
      if (ch != '%') {
        out_ += static_cast<C>(ch);
        continue;
      }
      if (!directive(c)) return false;
    }
    return true;
  }

 private:
  bool directive(Cursor<C> &c) {
    // Taken just behind the '%', so an unknown directive can be copied back in full.
    const size_t start = c.pos();
    Conversion s;
    parse_flags(c, s);
    if (c.peek() == '*') {
      c.take();
      s.width_arg = true;
    } else if (c.peek() >= '1' && c.peek() <= '9') {
      s.width = parse_number(c);
    }
    if (c.peek() == '.') {
      c.take();
      if (c.peek() == '*') {
        c.take();
        s.precision_arg = true;
      } else {
        // A '.' without digits gives precision 0, not an absent one.
        s.precision = parse_number(c);
      }
    }
    parse_size(c, s);
    if (c.done()) return !opt_.checked;  // a lone '%' at the end prints nothing
    s.conv = c.take();
    if (s.conv == '%') {
      out_ += static_cast<C>('%');
      return true;
    }
    // In checked mode %n falls through to known(), which rejects it, so the whole format is
    // refused.
    if (s.conv == 'n' && !opt_.checked) {
      Value ignored;  // %n's pointer is taken off the list and never written through
      return args_.next(Want::Pointer, -1, ignored);
    }
    if (!known(s.conv)) {
      if (opt_.checked) return false;
      // The CRT prints an unknown directive's character; keep the text that was there instead.
      out_ += static_cast<C>('%');
      for (C x : c.since(start)) out_ += x;
      return true;
    }
    // The '*' values come off the list before the converted argument, width first, matching the
    // order in which the caller passes them.
    if (!star_values(s)) return false;
    // Checked formats are refused above the limit; others are clamped below and still print. An
    // absent value, -1, passes both steps unchanged.
    if (opt_.checked && (s.width > kCheckedLimit || s.precision > kCheckedLimit)) return false;
    s.width = std::min(s.width, kHardLimit);
    s.precision = std::min(s.precision, kHardLimit);
    return convert(s);
  }

  static bool known(char32_t conv) {
    switch (conv) {
      case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c': case 'C': case 's': case 'S':
      case 'p': case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        return true;
      default:
        return false;  // %n among them: it would write through an argument
    }
  }

  bool star_values(Conversion &s) {
    Value v;
    if (s.width_arg) {
      if (!args_.next(Want::Int, -1, v)) return false;
      int w = static_cast<int32_t>(v.integer);
      if (w < 0) {
        // A negative width argument means left-aligned in its absolute value, so -8 acts like
        // "%-8". INT32_MIN has no positive counterpart and is replaced by the largest int.
        s.left = true;
        w = w == INT32_MIN ? INT32_MAX : -w;
      }
      s.width = w;
    }
    if (s.precision_arg) {
      if (!args_.next(Want::Int, -1, v)) return false;
      // A negative precision argument counts as none given.
      s.precision = static_cast<int32_t>(v.integer) < 0 ? -1 : static_cast<int32_t>(v.integer);
    }
    return true;
  }

  bool convert(const Conversion &s) {
    switch (s.conv) {
      case 'd': case 'i': return integer(s, true, 10);
      case 'u': return integer(s, false, 10);
      case 'o': return integer(s, false, 8);
      case 'x': case 'X': return integer(s, false, 16);
      case 'p': return pointer(s);
      case 'c': case 'C': return character(s);
      case 's': case 'S': return text(s);
      // Only the floating-point letters get here, because known() has filtered the rest. A letter
      // added there needs its own case here.
      default: return real(s);
    }
  }

  // Which text width a %s, %S, %c or %C reads: %s and %c are this function's own width, the capital forms
  // the other, and h / l (or w) name narrow / wide outright.
  bool wants_wide(const Conversion &s) const {
    if (s.size == Size::Half) return false;
    if (s.size == Size::Long || s.size == Size::Wide) return true;
    const bool own = s.conv == 's' || s.conv == 'c';
    // In a UTF-16 format %s reads wide and %S narrow; in a narrow format it is the other way
    // round.
    return own == (sizeof(C) == 2);
  }

  void pad(int n, C fill) {
    if (n > 0) out_.append(static_cast<size_t>(n), fill);
  }

  // Puts `body` (with `prefix` before any zero padding) into the field width.
  void field(const Conversion &s, std::basic_string_view<C> prefix, std::basic_string_view<C> body, bool zero_pad) {
    const int len = static_cast<int>(prefix.size() + body.size());
    const int fill = s.width > len ? s.width - len : 0;
    // Left alignment wins over zero padding, so "%-05d" pads with spaces.
    if (s.left) {
      out_ += prefix;
      out_ += body;
      pad(fill, ' ');
    } else if (zero_pad) {
      // The prefix goes ahead of the zeros: -42 in width 6 gives "-00042", but "   -42" with
      // spaces.
      out_ += prefix;
      pad(fill, '0');
      out_ += body;
    } else {
      pad(fill, ' ');
      out_ += prefix;
      out_ += body;
    }
  }

  bool integer(const Conversion &s, bool is_signed, int base) {
    const Want w = integer_want(s, is_signed);
    Value v;
    if (!args_.next(w, -1, v)) return false;
    const long long value = sized(w, v.integer);
    const bool negative = is_signed && value < 0;
    // Subtracting from zero in unsigned arithmetic also works for the lowest 64-bit value, whose
    // negation does not fit in a long long.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                            : static_cast<unsigned long long>(value);
    std::basic_string<C> digits;
    const char *set = s.conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    for (unsigned long long m = magnitude; m; m /= static_cast<unsigned>(base)) digits.insert(digits.begin(), static_cast<C>(set[m % base]));
    // Zero yields no digits in the loop above. It prints as "0" unless the precision is exactly 0,
    // which prints nothing.
    if (digits.empty() && s.precision != 0) digits = static_cast<C>('0');
    // For integers the precision is a minimum number of digits: "%.5d" of 42 gives "00042".
    if (s.precision > static_cast<int>(digits.size()))
      digits.insert(digits.begin(), static_cast<size_t>(s.precision) - digits.size(), static_cast<C>('0'));
    std::basic_string<C> prefix;
    if (negative) prefix = static_cast<C>('-');
    else if (is_signed && s.plus) prefix = static_cast<C>('+');
    else if (is_signed && s.space) prefix = static_cast<C>(' ');
    // 0x belongs to the prefix so that padding falls behind it: "%#06x" of 255 gives "0x00ff".
    // Zero gets no 0x.
    if (s.alt && magnitude != 0 && base == 16) {
      prefix += static_cast<C>('0');
      prefix += static_cast<C>(s.conv);
    }
    // The octal marker is a digit, not a prefix, and is left out when precision has already put a
    // zero in front.
    if (s.alt && base == 8 && (digits.empty() || digits[0] != '0')) digits.insert(digits.begin(), static_cast<C>('0'));
    // A given precision switches off the 0 flag, and the field is then padded with spaces.
    field(s, prefix, digits, s.zero && s.precision < 0);
    return true;
  }

  bool pointer(const Conversion &s) {
    Value v;
    if (!args_.next(Want::Pointer, -1, v)) return false;
    auto bits = reinterpret_cast<uintptr_t>(v.pointer);
    std::basic_string<C> digits;
    // Always sixteen capital hex digits without 0x, as Windows prints a 64-bit pointer; precision
    // and the 0 flag have no effect.
    for (int i = 15; i >= 0; --i) digits += static_cast<C>("0123456789ABCDEF"[(bits >> (i * 4)) & 0xF]);
    field(s, {}, digits, false);
    return true;
  }

  // Brings text to the output's own width; `if constexpr` is needed because only one branch has
  // the right type for a given C.
  std::basic_string<C> from_wide(std::u16string_view w) {
    if constexpr (sizeof(C) == 2) return std::u16string(w);
    else return qv::utf16_to_ansi(w);
  }
  std::basic_string<C> from_narrow(std::string_view n) {
    if constexpr (sizeof(C) == 2) return qv::ansi_to_utf16(n);
    else return std::string(n);
  }

  bool character(const Conversion &s) {
    const bool wide = wants_wide(s);
    Value v;
    if (!args_.next(wide ? Want::UShort : Want::UChar8, -1, v)) return false;
    std::basic_string<C> body;
    if (wide) {
      const char16_t ch = static_cast<char16_t>(v.integer);
      body = from_wide(std::u16string_view(&ch, 1));
    } else {
      const char ch = static_cast<char>(v.integer);
      body = from_narrow(std::string_view(&ch, 1));
    }
    field(s, {}, body, s.zero);
    return true;
  }

  bool text(const Conversion &s) {
    const bool wide = wants_wide(s);
    Value v;
    // The precision goes to the source too, so that it can stop reading an unterminated string in
    // time.
    if (!args_.next(wide ? Want::WideText : Want::NarrowText, s.precision, v)) return false;
    // The source decides which view is valid, whatever width was requested: a typed source answers
    // %S with wide text.
    std::basic_string<C> body = v.narrow ? from_narrow(v.narrow_text) : from_wide(v.wide_text);
    // Cuts again, because a source may ignore the limit and conversion can change the length.
    if (s.precision >= 0 && body.size() > static_cast<size_t>(s.precision)) body.resize(static_cast<size_t>(s.precision));
    // The 0 flag applies to text as well: "%05s" of "ab" gives "000ab".
    field(s, {}, body, s.zero);
    return true;
  }

  bool real(const Conversion &s) {
    Value v;
    if (!args_.next(Want::Real, -1, v)) return false;
    // Rebuilds the directive for snprintf from the parsed parts. Size letters are left out since
    // the value is always a double, and '*' values appear as plain numbers.
    std::string crt_format = "%";
    if (s.left) crt_format += '-';
    if (s.plus) crt_format += '+';
    if (s.space) crt_format += ' ';
    if (s.alt) crt_format += '#';
    if (s.zero) crt_format += '0';
    if (s.width >= 0) crt_format += std::to_string(s.width);
    if (s.precision >= 0) crt_format += "." + std::to_string(s.precision);
    crt_format += static_cast<char>(s.conv);
    // The first call only measures, so a large value in %f, which can run to hundreds of digits,
    // gets a buffer of the right size.
    const int n = std::snprintf(nullptr, 0, crt_format.c_str(), v.real);
    // If snprintf fails, a checked format is refused, while others print nothing for this
    // directive and go on.
    if (n < 0) return !opt_.checked;
    // One extra char for the terminator snprintf writes; the resize afterwards drops it.
    std::string buf(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(buf.data(), buf.size(), crt_format.c_str(), v.real);
    buf.resize(static_cast<size_t>(n));
    for (char ch : buf) out_ += static_cast<C>(ch);
    return true;
  }

  // Held by reference, so source, options and output must outlive the renderer; render keeps it
  // for a single expression.
  ArgSource &args_;
  const Options &opt_;
  std::basic_string<C> &out_;
};

}  // namespace

// Appends to `out` without clearing it, and on false the text already appended stays there.
bool render(std::u16string_view format, ArgSource &args, const Options &opt, std::u16string &out) {
  return Renderer<char16_t>(args, opt, out).run(format);
}

bool render(std::string_view format, ArgSource &args, const Options &opt, std::string &out) {
  return Renderer<char>(args, opt, out).run(format);
}

}  // namespace qv::fmt
