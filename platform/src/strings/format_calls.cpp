// The CRT and user32 formatting calls: arguments from a va_list, read exactly as the directive names them
// (the caller's contract, as on Windows), and each call's own rule for a buffer that is too small.
#include <cstring>

#include "strings/format_engine.h"
#include "win/strings.h"

namespace {

using qv::fmt::Value;
using qv::fmt::Want;

constexpr size_t kWsprintfLimit = 1024;  // wsprintf's buffer, terminator included

// Tests the limit before reading, so a text with a precision need not be terminated. A negative
// limit means read to the NUL.
template <class T>
size_t bounded_length(const T *s, int max_chars) {
  size_t n = 0;
  while ((max_chars < 0 || n < static_cast<size_t>(max_chars)) && s[n]) ++n;
  return n;
}

// Feeds the renderer from a va_list. It works on its own copy, so the caller's list is left for
// the caller to end, and it cannot be copied because each va_copy needs exactly one va_end.
class VaSource : public qv::fmt::ArgSource {
 public:
  explicit VaSource(va_list ap) { va_copy(ap_, ap); }
  ~VaSource() override { va_end(ap_); }
  VaSource(const VaSource &) = delete;
  VaSource &operator=(const VaSource &) = delete;

  bool next(Want want, int max_chars, Value &out) override {
    switch (want) {
      case Want::Int64:
      case Want::UInt64: out.integer = va_arg(ap_, long long); break;
      case Want::Real: out.real = va_arg(ap_, double); break;
      case Want::Pointer: out.pointer = va_arg(ap_, const void *); break;
      case Want::WideText: {
        const auto *s = va_arg(ap_, const char16_t *);
        out.narrow = false;
        // `narrow` tells the renderer which of the two views was filled. A null string becomes the
        // text "(null)", which the renderer still cuts to the precision.
        out.wide_text = s ? std::u16string_view(s, bounded_length(s, max_chars)) : std::u16string_view(u"(null)");
        break;
      }
      case Want::NarrowText: {
        const auto *s = va_arg(ap_, const char *);
        out.narrow = true;
        out.narrow_text = s ? std::string_view(s, bounded_length(s, max_chars)) : std::string_view("(null)");
        break;
      }
      // Types shorter than int are promoted when passed through "...", so an int is read and the
      // renderer narrows it.
      default: out.integer = va_arg(ap_, int); break;
    }
    // A va_list cannot tell when it has run out, so this source never refuses.
    return true;
  }

 private:
  va_list ap_;
};

template <class C>
std::basic_string<C> format_va(const C *format, va_list ap) {
  std::basic_string<C> out;
  // A view cannot be built from a null pointer, so a null format ends here as empty text.
  if (!format) return out;
  VaSource args(ap);
  qv::fmt::render(std::basic_string_view<C>(format), args, qv::fmt::Options{}, out);
  return out;
}

// `dst` must hold n units, and one more when `terminate` is set.
template <class C>
void put(C *dst, const std::basic_string<C> &s, size_t n, bool terminate) {
  std::memcpy(dst, s.data(), n * sizeof(C));
  if (terminate) dst[n] = 0;
}

template <class C>
int wsprintf_into(C *buffer, const C *format, va_list ap) {
  if (!buffer) return 0;
  auto s = format_va(format, ap);
  // At most 1023 characters are written. Longer text is cut silently and the cut length is
  // returned.
  const size_t n = std::min(s.size(), kWsprintfLimit - 1);
  put(buffer, s, n, true);
  return static_cast<int>(n);
}

// _snwprintf: no terminator when the text exactly fills `count`, -1 and a cut text when it is longer.
template <class C>
int snprintf_into(C *buffer, size_t count, const C *format, va_list ap) {
  auto s = format_va(format, ap);
  if (!format || (!buffer && count)) return -1;
  // With a count of 3, "ab" is terminated and returns 2, "abc" fills the buffer unterminated and
  // returns 3, and "abcd" leaves "abc" and returns -1.
  if (s.size() < count) {
    put(buffer, s, s.size(), true);
    return static_cast<int>(s.size());
  }
  put(buffer, s, count, false);
  return s.size() == count ? static_cast<int>(count) : -1;
}

// swprintf with a count: always terminated, -1 when cut.
int swprintf_into(WCHAR *buffer, size_t count, const WCHAR *format, va_list ap) {
  auto s = format_va(format, ap);
  if (!format || !buffer || count == 0) return -1;
  // Needs room for the terminator: with a count of 3, "abc" leaves "ab" and returns -1, unlike
  // snprintf_into.
  if (s.size() < count) {
    put(buffer, s, s.size(), true);
    return static_cast<int>(s.size());
  }
  put(buffer, s, count - 1, true);
  return -1;
}

// The _s forms: when the text does not fit, an empty buffer (or, with _TRUNCATE, a cut one) and -1.
int secure_into(WCHAR *buffer, size_t size, size_t count, const WCHAR *format, va_list ap) {
  if (!buffer || size == 0 || !format) return -1;
  auto s = format_va(format, ap);
  const bool truncate = count == _TRUNCATE;
  // The most characters allowed, always leaving one unit of `size` for the terminator.
  const size_t limit = truncate ? size - 1 : std::min(count, size - 1);
  if (s.size() <= limit) {
    put(buffer, s, s.size(), true);
    return static_cast<int>(s.size());
  }
  // A `count` below `size` is a requested cut: size 8, count 3 and "hello" leave "hel". With size
  // 4 and count 10 the buffer itself is too small, so it is emptied. Both return -1.
  if (truncate || count < size) {
    put(buffer, s, limit, true);
    return -1;
  }
  buffer[0] = 0;
  return -1;
}

}  // namespace

QVAPI int WINAPI wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args) { return wsprintf_into(buffer, format, args); }
QVAPI int WINAPI wvsprintfA(LPSTR buffer, LPCSTR format, va_list args) { return wsprintf_into(buffer, format, args); }

QVAPI int WINAPIV wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
  va_list ap;
  va_start(ap, format);
  // The formatter reads a copy of `ap`, so this function still has to end its own.
  int n = wsprintf_into(buffer, format, ap);
  va_end(ap);
  return n;
}

QVAPI int WINAPIV wsprintfA(LPSTR buffer, LPCSTR format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = wsprintf_into(buffer, format, ap);
  va_end(ap);
  return n;
}

QVAPI int _vsnwprintf(WCHAR *buffer, size_t count, const WCHAR *format, va_list args) {
  return snprintf_into(buffer, count, format, args);
}

QVAPI int _snwprintf(WCHAR *buffer, size_t count, const WCHAR *format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = snprintf_into(buffer, count, format, ap);
  va_end(ap);
  return n;
}

QVAPI int _vsnprintf(char *buffer, size_t count, const char *format, va_list args) {
  return snprintf_into(buffer, count, format, args);
}

QVAPI int _snprintf(char *buffer, size_t count, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = snprintf_into(buffer, count, format, ap);
  va_end(ap);
  return n;
}

// Renders the whole text just to measure it. The length leaves out the terminator, so a buffer
// needs one unit more.
QVAPI int _vscwprintf(const WCHAR *format, va_list args) {
  if (!format) return -1;
  return static_cast<int>(format_va(format, args).size());
}

QVAPI int _scwprintf(const WCHAR *format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = _vscwprintf(format, ap);
  va_end(ap);
  return n;
}

QVAPI int _snwprintf_s(WCHAR *buffer, size_t size, size_t count, const WCHAR *format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = secure_into(buffer, size, count, format, ap);
  va_end(ap);
  return n;
}

QVAPI int vswprintf_s(WCHAR *buffer, size_t size, const WCHAR *format, va_list args) {
  // Passing `size` as the count rules out a requested cut, so text that does not fit empties the
  // buffer.
  return secure_into(buffer, size, size, format, args);
}

QVAPI int swprintf_s(WCHAR *buffer, size_t size, const WCHAR *format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = secure_into(buffer, size, size, format, ap);
  va_end(ap);
  return n;
}

int vswprintf(WCHAR *buffer, size_t count, const WCHAR *format, va_list args) {
  return swprintf_into(buffer, count, format, args);
}

int swprintf(WCHAR *buffer, size_t count, const WCHAR *format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = swprintf_into(buffer, count, format, ap);
  va_end(ap);
  return n;
}

// Has no count: `buffer` must already have room for the full text and its terminator.
int swprintf(WCHAR *buffer, const WCHAR *format, ...) {
  va_list ap;
  va_start(ap, format);
  auto s = format_va(format, ap);
  va_end(ap);
  if (!buffer || !format) return -1;
  put(buffer, s, s.size(), true);
  return static_cast<int>(s.size());
}
