// MultiByteToWideChar / WideCharToMultiByte: argument checks, the size query, the -1 length with its
// terminator and the buffer-too-small answer, around the codecs.
#include <climits>
#include <cstring>

#include "codepage/tables.h"
#include "qv/text.h"

namespace {

using namespace qv::codepage;

// Both entry points check their arguments, turn the code page into a real number with resolve,
// then branch: UTF-8 has its own codec, other pages need a Table. The whole conversion is built in
// a local string and handed over by deliver at the end, so a size query does the same work as a
// real call. Failures set the last error and yield 0. The two qv functions use the same codecs but
// report no errors and fall back to page 1252.
constexpr DWORD kMbFlags = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
constexpr DWORD kWcFlags =
    WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS;

int fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// Copies a finished conversion to the caller: 0 as the size is a query.
template <class C>
int deliver(const std::basic_string<C> &out, C *dst, int capacity) {
  if (out.size() > static_cast<size_t>(INT_MAX)) return fail(ERROR_NOT_ENOUGH_MEMORY);
  const int n = static_cast<int>(out.size());
  if (capacity == 0) return n;
  // A short buffer still gets the units that fit: with n = 4 and capacity = 2, two units are
  // copied and the call returns 0.
  if (n > capacity) {
    std::memcpy(dst, out.data(), static_cast<size_t>(capacity) * sizeof(C));
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(dst, out.data(), static_cast<size_t>(n) * sizeof(C));
  return n;
}

// The single default character a caller passes: one byte, or a lead/trail pair on double-byte pages.
std::string_view default_char_of(const Table &t, LPCSTR given) {
  if (!given || !given[0]) return {};
  if (t.dbcs && t.lead[static_cast<BYTE>(given[0])] && given[1]) return std::string_view(given, 2);
  return std::string_view(given, 1);
}

}  // namespace

QVAPI int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                     LPWSTR lpWideCharStr, int cchWideChar) {
  // An input length of 0 is refused, and -1 is the only negative one accepted. A null output is
  // fine only with a capacity of 0.
  if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && !lpWideCharStr) ||
      static_cast<const void *>(lpMultiByteStr) == static_cast<const void *>(lpWideCharStr))
    return fail(ERROR_INVALID_PARAMETER);
  // The -1 length counts the terminator, so it is converted and included in the result: the text
  // ab gives len 3. With an explicit length no terminator is added.
  const size_t len = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  const std::string_view in(lpMultiByteStr, len);
  const UINT cp = resolve(CodePage);
  const bool strict = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
  std::u16string out;
  bool ok;
  if (cp == CP_UTF8) {
    if (dwFlags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) return fail(ERROR_INVALID_FLAGS);
    ok = decode_utf8(in, strict, out);
  } else {
    const Table *t = table(cp);
    // The page is looked up before the flags are judged, so an unknown page with bad flags reports
    // ERROR_INVALID_PARAMETER.
    if (!t) return fail(ERROR_INVALID_PARAMETER);
    if ((dwFlags & ~kMbFlags) || ((dwFlags & MB_PRECOMPOSED) && (dwFlags & MB_COMPOSITE)))
      return fail(ERROR_INVALID_FLAGS);
    ok = decode_table(*t, in, strict, out);
  }
  if (!ok) return fail(ERROR_NO_UNICODE_TRANSLATION);
  return deliver(out, lpWideCharStr, cchWideChar);
}

QVAPI int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                     LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                     LPBOOL lpUsedDefaultChar) {
  if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && !lpMultiByteStr) ||
      static_cast<const void *>(lpMultiByteStr) == static_cast<const void *>(lpWideCharStr))
    return fail(ERROR_INVALID_PARAMETER);
  const size_t len = cchWideChar == -1 ? qv::wlen(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
  const std::u16string_view in(lpWideCharStr, len);
  const UINT cp = resolve(CodePage);
  std::string out;
  if (cp == CP_UTF8) {
    if (lpDefaultChar || lpUsedDefaultChar) return fail(ERROR_INVALID_PARAMETER);
    if (dwFlags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) return fail(ERROR_INVALID_FLAGS);
    if (!encode_utf8(in, (dwFlags & WC_ERR_INVALID_CHARS) != 0, out)) return fail(ERROR_NO_UNICODE_TRANSLATION);
  } else {
    const Table *t = table(cp);
    if (!t) return fail(ERROR_INVALID_PARAMETER);
    // WC_ERR_INVALID_CHARS is not in kWcFlags, so it is refused here though the UTF-8 branch
    // accepts it.
    if (dwFlags & ~kWcFlags) return fail(ERROR_INVALID_FLAGS);
    EncodeOptions opt;
    opt.best_fit = (dwFlags & WC_NO_BEST_FIT_CHARS) == 0;
    opt.default_char = default_char_of(*t, lpDefaultChar);
    bool used = false;
    encode_table(*t, in, opt, out, used);
    // Set before deliver runs, so the caller gets the answer on a size query and with a short
    // buffer as well.
    if (lpUsedDefaultChar) *lpUsedDefaultChar = used ? TRUE : FALSE;
  }
  return deliver(out, lpMultiByteStr, cbMultiByte);
}

namespace qv {

// Never strict, so bad bytes become replacements. A page without a table is read as 1252; if that
// has no table either, the result is empty.
std::u16string ansi_to_utf16(std::string_view s, UINT code_page) {
  std::u16string out;
  const UINT cp = codepage::resolve(code_page);
  if (cp == CP_UTF8) {
    codepage::decode_utf8(s, false, out);
  } else if (const codepage::Table *t = codepage::table(cp)) {
    codepage::decode_table(*t, s, false, out);
  } else if (const codepage::Table *fallback = codepage::table(1252)) {
    codepage::decode_table(*fallback, s, false, out);
  }
  return out;
}

std::string utf16_to_ansi(std::u16string_view s, UINT code_page) {
  std::string out;
  const UINT cp = codepage::resolve(code_page);
  const codepage::Table *t = cp == CP_UTF8 ? nullptr : codepage::table(cp);
  if (!t && cp != CP_UTF8) t = codepage::table(1252);
  // t is null for UTF-8, and also when neither the page nor 1252 has a table, so that case is
  // written as UTF-8 too.
  if (!t) {
    codepage::encode_utf8(s, false, out);
  } else {
    bool used = false;
    codepage::encode_table(*t, s, codepage::EncodeOptions{}, out, used);
  }
  return out;
}

}  // namespace qv
