// InternetCrackUrlW: components copied into buffers (decoded with ICU_DECODE) or pointed into the URL, the
// scheme's default port, and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "win/errors.h"
#include "win/wininet.h"
#include "windows.h"

namespace {

struct Cracked {
  BOOL ok = FALSE;
  DWORD error = 0;
  std::u16string scheme, host, user, password, path, extra;
  INTERNET_PORT port = 0;
  INTERNET_SCHEME kind = INTERNET_SCHEME_DEFAULT;
};

Cracked Crack(const char16_t *url, DWORD flags = 0) {
  WCHAR scheme[32], host[64], user[32], password[32], path[128], extra[64];
  URL_COMPONENTSW c{};
  c.dwStructSize = sizeof c;
  c.lpszScheme = scheme, c.dwSchemeLength = 32;
  c.lpszHostName = host, c.dwHostNameLength = 64;
  c.lpszUserName = user, c.dwUserNameLength = 32;
  c.lpszPassword = password, c.dwPasswordLength = 32;
  c.lpszUrlPath = path, c.dwUrlPathLength = 128;
  c.lpszExtraInfo = extra, c.dwExtraInfoLength = 64;
  Cracked r;
  SetLastError(0);
  r.ok = InternetCrackUrlW(url, 0, flags, &c);
  r.error = GetLastError();
  if (!r.ok) return r;
  r.scheme = scheme, r.host = host, r.user = user, r.password = password, r.path = path, r.extra = extra;
  r.port = c.nPort;
  r.kind = c.nScheme;
  return r;
}

TEST(InternetCrackUrlW, SplitsTheComponents) {
  Cracked r = Crack(u"https://admin:se%63ret@printer.example:8443/ipp/print?job=1#top", ICU_DECODE);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.scheme, u"https");
  EXPECT_EQ(r.kind, INTERNET_SCHEME_HTTPS);
  EXPECT_EQ(r.user, u"admin");
  EXPECT_EQ(r.password, u"secret");
  EXPECT_EQ(r.host, u"printer.example");
  EXPECT_EQ(r.port, 8443);
  EXPECT_EQ(r.path, u"/ipp/print");
  EXPECT_EQ(r.extra, u"?job=1#top");

  const struct {
    const char16_t *url;
    const char16_t *host;
    INTERNET_PORT port;
  } rows[] = {
      {u"http://10.0.0.1/", u"10.0.0.1", 80},
      {u"ftp://files.example", u"files.example", 21},
      {u"http://[fe80::1]:5357/x", u"[fe80::1]", 5357},
      {u"http://[::1]", u"[::1]", 80},
      {u"ipp://printer:631/ipp", u"printer", 631},
  };
  for (const auto &row : rows) {
    Cracked c = Crack(row.url);
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_EQ(c.host, row.host);
    EXPECT_EQ(c.port, row.port);
  }
  // Without ICU_DECODE escapes stay as they are.
  EXPECT_EQ(Crack(u"http://h%41st/").host, u"h%41st");
  EXPECT_EQ(Crack(u"http://h%41st/", ICU_DECODE).host, u"hAst");
}

TEST(InternetCrackUrlW, PointsIntoTheUrlWithoutBuffers) {
  const char16_t *url = u"http://host.example:81/path";
  URL_COMPONENTSW c{};
  c.dwStructSize = sizeof c;
  c.dwHostNameLength = 1;
  c.dwUrlPathLength = 1;
  ASSERT_TRUE(InternetCrackUrlW(url, 0, 0, &c));
  EXPECT_EQ(c.lpszHostName, url + 7);
  EXPECT_EQ(c.dwHostNameLength, 12u);
  EXPECT_EQ(std::u16string(c.lpszUrlPath, c.dwUrlPathLength), u"/path");
  EXPECT_EQ(c.lpszScheme, nullptr);  // not asked for
}

TEST(InternetCrackUrlW, RefusesWhatItCannotSplit) {
  EXPECT_EQ(Crack(u"no scheme here").error, static_cast<DWORD>(ERROR_INTERNET_UNRECOGNIZED_SCHEME));
  EXPECT_EQ(Crack(u"http://[fe80::1/").error, static_cast<DWORD>(ERROR_INTERNET_INVALID_URL));
  EXPECT_EQ(Crack(u"http://host:99999/").error, static_cast<DWORD>(ERROR_INTERNET_INVALID_URL));
  EXPECT_EQ(Crack(u"http://host:8x/").error, static_cast<DWORD>(ERROR_INTERNET_INVALID_URL));
  WCHAR small[4];
  URL_COMPONENTSW c{};
  c.dwStructSize = sizeof c;
  c.lpszHostName = small;
  c.dwHostNameLength = 4;
  SetLastError(0);
  EXPECT_FALSE(InternetCrackUrlW(u"http://longhost/", 0, 0, &c));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(c.dwHostNameLength, 9u);
  c.dwStructSize = 0;
  EXPECT_FALSE(InternetCrackUrlW(u"http://h/", 0, 0, &c));
}

}  // namespace
