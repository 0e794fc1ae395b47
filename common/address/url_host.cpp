// The text parsers of the address lookup: a URL's host, an IPP port name's host and port, a UNC port's server.
// Port names and device URLs come from the spooler and the device enumeration: every parser reads only the text
// it is given and refuses what it cannot take apart.
#include <cstring>

#include "port_address.h"
#include "qv/text.h"

namespace {

bool StartsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && qv::iequals(s.substr(0, prefix.size()), prefix);
}

std::u16string_view Unbracket(std::u16string_view host) {
  if (host.size() >= 2 && host.front() == u'[' && host.back() == u']') return host.substr(1, host.size() - 2);
  return host;
}

}  // namespace

std::optional<std::u16string> ParseUrlHost(std::u16string_view url) {
  std::size_t start = url.find(u"//");
  if (start == std::u16string_view::npos) return std::nullopt;
  std::u16string_view authority = url.substr(start + 2);
  authority = authority.substr(0, authority.find_first_of(u"/?#"));
  // User information ends at the last '@' of the authority.
  std::size_t at = authority.rfind(u'@');
  if (at != std::u16string_view::npos) authority.remove_prefix(at + 1);
  std::u16string_view host;
  if (!authority.empty() && authority.front() == u'[') {
    std::size_t close = authority.find(u']');
    if (close == std::u16string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
  } else {
    host = authority.substr(0, authority.find(u':'));
  }
  if (host.empty()) return std::nullopt;
  return std::u16string(host);
}

std::optional<std::u16string> ParseIppPortHost(std::u16string_view port) {
  std::u16string_view rest;
  if (StartsWithNoCase(port, u"http://"))
    rest = port.substr(7);
  else if (StartsWithNoCase(port, u"https://"))
    rest = port.substr(8);
  else
    return std::nullopt;
  std::size_t slash = rest.find(u'/');
  if (slash == 0 || slash == std::u16string_view::npos || !StartsWithNoCase(rest.substr(slash), u"/ipp"))
    return std::nullopt;
  return std::u16string(rest.substr(0, slash));
}

std::optional<std::u16string> ParseUncServer(std::u16string_view port) {
  if (port.size() < 2 || port[0] != u'\\' || port[1] != u'\\') return std::nullopt;
  std::u16string_view server = port.substr(2);
  server = server.substr(0, server.find(u'\\'));
  if (server.empty()) return std::nullopt;
  return std::u16string(server);
}

BOOL ExtractUrlHost(LPCWSTR url, WCHAR *out, DWORD length) {
  if (!url || !out || length == 0) return FALSE;
  out[0] = 0;
  std::optional<std::u16string> host;
  if (CrackUrlProc crack = GetAddressCalls().crackUrl) {
    WCHAR buffer[kUrlHostChars] = {};
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = buffer;
    parts.dwHostNameLength = kUrlHostChars;
    if (crack(url, 0, ICU_DECODE, &parts) && buffer[0])
      host = std::u16string(Unbracket(qv::wview(buffer)));
  }
  if (!host) host = ParseUrlHost(qv::wview(url));
  if (!host || host->empty()) return FALSE;
  if (host->size() + 1 > length) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(out, host->c_str(), (host->size() + 1) * sizeof(WCHAR));
  return TRUE;
}
