// InternetCrackUrlW: splits "scheme://user:password@host:port/path?extra" into its components. A URL without
// "//" after its scheme has only a path (mailto:, file names after file:).
#include <cstring>
#include <string>

#include "qv/text.h"
#include "win/errors.h"
#include "win/wininet.h"

namespace {

struct Part {
  std::u16string_view text;
  bool present = false;
};

int hex_digit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// %XX escapes of single bytes; a byte above 0x7F is taken as a Latin-1 character, as WinINet does.
std::u16string decode(std::u16string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'%' && i + 2 < s.size()) {
      int hi = hex_digit(s[i + 1]), lo = hex_digit(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char16_t>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

INTERNET_SCHEME scheme_of(std::u16string_view s) {
  static constexpr struct {
    const char16_t *name;
    INTERNET_SCHEME scheme;
  } kSchemes[] = {{u"ftp", INTERNET_SCHEME_FTP},     {u"gopher", INTERNET_SCHEME_GOPHER},
                  {u"http", INTERNET_SCHEME_HTTP},   {u"https", INTERNET_SCHEME_HTTPS},
                  {u"file", INTERNET_SCHEME_FILE},   {u"news", INTERNET_SCHEME_NEWS},
                  {u"mailto", INTERNET_SCHEME_MAILTO}};
  for (const auto &k : kSchemes)
    if (qv::iequals(s, k.name)) return k.scheme;
  return INTERNET_SCHEME_UNKNOWN;
}

INTERNET_PORT default_port(INTERNET_SCHEME s) {
  switch (s) {
    case INTERNET_SCHEME_FTP: return INTERNET_DEFAULT_FTP_PORT;
    case INTERNET_SCHEME_HTTP: return INTERNET_DEFAULT_HTTP_PORT;
    case INTERNET_SCHEME_HTTPS: return INTERNET_DEFAULT_HTTPS_PORT;
    case INTERNET_SCHEME_GOPHER: return 70;
    default: return INTERNET_INVALID_PORT_NUMBER;
  }
}

// Hands one component out as the caller asked; false (with ERROR_INSUFFICIENT_BUFFER) when a buffer is short.
bool hand_out(const Part &part, LPWSTR &buffer, DWORD &length, bool decoded) {
  if (length == 0 && !buffer) return true;
  if (!buffer) {  // a pointer into the caller's URL
    buffer = part.present ? const_cast<LPWSTR>(part.text.data()) : nullptr;
    length = static_cast<DWORD>(part.text.size());
    return true;
  }
  std::u16string value = decoded ? decode(part.text) : std::u16string(part.text);
  if (value.size() + 1 > length) {
    length = static_cast<DWORD>(value.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  std::memcpy(buffer, value.c_str(), (value.size() + 1) * sizeof(char16_t));
  length = static_cast<DWORD>(value.size());
  return true;
}

}  // namespace

QVAPI BOOL WINAPI InternetCrackUrlW(LPCWSTR lpszUrl, DWORD dwUrlLength, DWORD dwFlags,
                                    LPURL_COMPONENTSW c) {
  if (!lpszUrl || !c || c->dwStructSize != sizeof(URL_COMPONENTSW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string_view url = dwUrlLength ? std::u16string_view(lpszUrl, dwUrlLength) : qv::wview(lpszUrl);
  size_t colon = url.find(u':');
  if (colon == std::u16string_view::npos || colon == 0) {
    SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    return FALSE;
  }
  Part scheme{url.substr(0, colon), true}, host, user, password, path, extra;
  INTERNET_SCHEME kind = scheme_of(scheme.text);
  std::u16string_view rest = url.substr(colon + 1);
  INTERNET_PORT port = default_port(kind);
  if (rest.substr(0, 2) == u"//") {
    rest.remove_prefix(2);
    size_t end = rest.find_first_of(u"/?#");
    std::u16string_view authority = rest.substr(0, end);
    rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end);
    size_t at = authority.rfind(u'@');
    if (at != std::u16string_view::npos) {
      std::u16string_view info = authority.substr(0, at);
      authority.remove_prefix(at + 1);
      size_t split = info.find(u':');
      user = {info.substr(0, split), true};
      if (split != std::u16string_view::npos) password = {info.substr(split + 1), true};
    }
    size_t port_colon = std::u16string_view::npos;
    if (!authority.empty() && authority[0] == u'[') {
      size_t close = authority.find(u']');
      if (close == std::u16string_view::npos) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return FALSE;
      }
      if (close + 1 < authority.size()) {
        if (authority[close + 1] != u':') {
          SetLastError(ERROR_INTERNET_INVALID_URL);
          return FALSE;
        }
        port_colon = close + 1;
      }
    } else {
      port_colon = authority.find(u':');
    }
    host = {authority.substr(0, port_colon), true};
    if (port_colon != std::u16string_view::npos) {
      std::u16string_view digits = authority.substr(port_colon + 1);
      unsigned long value = 0;
      for (char16_t d : digits) {
        if (d < u'0' || d > u'9' || (value = value * 10 + (d - u'0')) > 65535) {
          SetLastError(ERROR_INTERNET_INVALID_URL);
          return FALSE;
        }
      }
      if (!digits.empty()) port = static_cast<INTERNET_PORT>(value);
    }
  }
  size_t query = rest.find_first_of(u"?#");
  path = {rest.substr(0, query), true};
  if (query != std::u16string_view::npos) extra = {rest.substr(query), true};

  const bool decoded = dwFlags & ICU_DECODE;
  c->nScheme = kind;
  c->nPort = port;
  if (!hand_out(scheme, c->lpszScheme, c->dwSchemeLength, false) ||
      !hand_out(host, c->lpszHostName, c->dwHostNameLength, decoded) ||
      !hand_out(user, c->lpszUserName, c->dwUserNameLength, decoded) ||
      !hand_out(password, c->lpszPassword, c->dwPasswordLength, decoded) ||
      !hand_out(path, c->lpszUrlPath, c->dwUrlPathLength, decoded) ||
      !hand_out(extra, c->lpszExtraInfo, c->dwExtraInfoLength, decoded))
    return FALSE;
  return TRUE;
}
