// The internet handles against loopback HTTP and HTTPS peers: statuses, binary bodies in reads, no redirects,
// short bodies, logins, the certificate check and the flags that relax it, handle misuse; and the transfer
// library loaded only by the first session, with a clear error where it is missing.
#include <gtest/gtest.h>
#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../../support/mapped_libraries.h"
#include "../../support/peers/http_peer.h"
#include "qv/host_libraries.h"

namespace {

// Owns the three nested handles and closes them child first: request, then connection, then
// session. Null members are skipped, so an object that was only partly opened cleans up as well.
struct Request {
  HINTERNET session = nullptr, connection = nullptr, request = nullptr;
  ~Request() {
    for (HINTERNET h : {request, connection, session})
      if (h) InternetCloseHandle(h);
  }
};

// Passes each handle on to the next call unchecked and tests all three at the end; a failure
// leaves the handles already made in r for its destructor to close. No request goes out here: the
// caller still has to call HttpSendRequestW, which leaves room to set options first.
bool Open(Request &r, int port, const char16_t *path, bool secure, const char16_t *user = nullptr,
          const char16_t *password = nullptr) {
  r.session = InternetOpenW(u"test agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  r.connection = InternetConnectW(r.session, u"127.0.0.1", static_cast<INTERNET_PORT>(port), user, password,
                                  INTERNET_SERVICE_HTTP, 0, 1);
  r.request = HttpOpenRequestW(r.connection, u"GET", path, nullptr, nullptr, nullptr,
                               INTERNET_FLAG_KEEP_CONNECTION | (secure ? INTERNET_FLAG_SECURE : 0), 1);
  return r.session && r.connection && r.request;
}

// The number flag makes the query store a DWORD instead of text, so size is given as that
// variable's bytes. A failed query yields 0, which is no HTTP status and therefore fails the
// callers' comparisons.
DWORD Status(HINTERNET request) {
  DWORD status = 0, size = sizeof status;
  return HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) ? status : 0;
}

// The body in reads of 4096 bytes; false when a read failed.
bool ReadAll(HINTERNET h, std::string &body) {
  char buffer[4096];
  for (;;) {
    DWORD n = 0;
    if (!InternetReadFile(h, buffer, sizeof buffer, &n)) return false;
    // A successful read of zero bytes marks the end of the body. On a failed read the bytes
    // gathered so far stay in the caller's string, which the /short case counts.
    if (n == 0) return true;
    body.append(buffer, n);
  }
}

TEST(InternetSession, StatusesAndBodies) {
  peers::HttpPeer peer(false);
  ASSERT_NE(peer.port(), 0);
  // length is what ReadAll has gathered when it stops, not what the peer announced: /short still
  // answers 200 and delivers 10 bytes before the read fails. The 10000-byte body exceeds two full
  // buffers (4096 + 4096 + 1808), so it takes at least three reads.
  struct Case {
    const char16_t *path;
    DWORD status;
    size_t length;
    bool read_ok;
  } cases[] = {
      {u"/data/10000", 200, 10000, true},
      {u"/missing", 404, 0, true},
      {u"/moved", 302, 0, true},  // not followed
      {u"/short", 200, 10, false},
  };
  for (const auto &c : cases) {
    Request r;
    ASSERT_TRUE(Open(r, peer.port(), c.path, false));
    ASSERT_TRUE(HttpSendRequestW(r.request, nullptr, 0, nullptr, 0)) << GetLastError();
    EXPECT_EQ(Status(r.request), c.status);
    std::string body;
    EXPECT_EQ(ReadAll(r.request, body), c.read_ok);
    EXPECT_EQ(body.size(), c.length);
    // The error comes from the failing read inside ReadAll; another internet call placed in
    // between could overwrite it.
    if (!c.read_ok) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_CONNECTION_RESET));
    }
  }
  Request r;
  ASSERT_TRUE(Open(r, peer.port(), u"/data/300", false));
  ASSERT_TRUE(HttpSendRequestW(r.request, nullptr, 0, nullptr, 0));
  WCHAR text[32];
  // The size is in bytes, 64 for 32 two-byte characters. Without the number flag the length
  // arrives as text, hence the string comparison.
  DWORD size = sizeof text;
  ASSERT_TRUE(HttpQueryInfoW(r.request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr));
  EXPECT_EQ(std::u16string(text), u"300");
  std::string body;
  ASSERT_TRUE(ReadAll(r.request, body));
  // The peer's byte at index i is expected to be i * 7 modulo 256: 299 * 7 = 2093, and its low
  // eight bits are 45. The cast keeps values above 127 from comparing as negative where char is
  // signed.
  EXPECT_EQ(static_cast<unsigned char>(body[299]), (299 * 7) & 0xFF) << "binary, unchanged";
}

// The credentials are given to InternetConnectW, not to the request. Without them the send still
// succeeds, because a 401 is a complete answer and only the status tells the two cases apart.
TEST(InternetSession, LoginAndOpenUrl) {
  peers::HttpPeer peer(false);
  {
    Request r;
    ASSERT_TRUE(Open(r, peer.port(), u"/auth", false, u"u", u"p"));
    ASSERT_TRUE(HttpSendRequestW(r.request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(Status(r.request), 200u);
  }
  {
    Request r;
    ASSERT_TRUE(Open(r, peer.port(), u"/auth", false));
    ASSERT_TRUE(HttpSendRequestW(r.request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(Status(r.request), 401u);
  }
  HINTERNET session = InternetOpenW(u"a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  // One call does the work of connect, open request and send, so the returned handle can be
  // queried and read at once.
  HINTERNET file = InternetOpenUrlW(session, peer.url("/data/5000").c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(Status(file), 200u);
  std::string body;
  EXPECT_TRUE(ReadAll(file, body));
  EXPECT_EQ(body.size(), 5000u);
  InternetCloseHandle(file);
  EXPECT_EQ(InternetOpenUrlW(session, u"gopher://127.0.0.1/", nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_UNRECOGNIZED_SCHEME));
  InternetCloseHandle(session);
}

TEST(InternetSession, SelfSignedCertificateOnlyWithTheRelaxingFlags) {
  peers::HttpPeer peer(true);
  ASSERT_NE(peer.port(), 0);
  {
    // The certificate is judged during the send, so opening the handles succeeds and only
    // HttpSendRequestW fails. The scope closes this request before a fresh one is given the
    // relaxed flags.
    Request r;
    ASSERT_TRUE(Open(r, peer.port(), u"/data/3", true));
    EXPECT_FALSE(HttpSendRequestW(r.request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_CA));
  }
  Request r;
  ASSERT_TRUE(Open(r, peer.port(), u"/data/3", true));
  DWORD flags = 0, size = sizeof flags;
  // The current flags are read first and the new ones are added to them, so the secure bit goes
  // back unchanged. This must happen before the send, where the certificate is checked.
  ASSERT_TRUE(InternetQueryOptionW(r.request, INTERNET_OPTION_SECURITY_FLAGS, &flags, &size));
  EXPECT_EQ(flags & SECURITY_FLAG_SECURE, static_cast<DWORD>(SECURITY_FLAG_SECURE));
  flags |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
  ASSERT_TRUE(InternetSetOptionW(r.request, INTERNET_OPTION_SECURITY_FLAGS, &flags, sizeof flags));
  ASSERT_TRUE(HttpSendRequestW(r.request, nullptr, 0, nullptr, 0)) << GetLastError();
  EXPECT_EQ(Status(r.request), 200u);
}

TEST(InternetSession, HandleMisuseAndUnreachablePeers) {
  HINTERNET session = InternetOpenW(u"a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  // A session is passed where a connection is required; the handle is valid but of the wrong kind,
  // which has its own error code.
  EXPECT_EQ(HttpOpenRequestW(session, u"GET", u"/", nullptr, nullptr, nullptr, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
  // An unreachable port is not reported here. The failure to connect appears only at the send
  // below, so the request can be opened and misused first.
  HINTERNET connection = InternetConnectW(session, u"127.0.0.1", 1, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET request = HttpOpenRequestW(connection, u"GET", u"/", nullptr, nullptr, nullptr, 0, 0);
  DWORD n = 0;
  char buffer[8];
  EXPECT_FALSE(InternetReadFile(request, buffer, sizeof buffer, &n)) << "nothing sent yet";
  EXPECT_FALSE(HttpSendRequestW(request, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
  EXPECT_TRUE(InternetCloseHandle(request));
  EXPECT_FALSE(InternetCloseHandle(request));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(InternetCloseHandle(session));
  EXPECT_TRUE(InternetCloseHandle(connection)) << "a child outlives its closed session";
}

// One way the transfer library can turn out, with the result expected from InternetOpenW.
struct LoadCase {
  const char *name;
  const char *soname;  // null: the usual library
  DWORD error;         // InternetOpenW's error, 0 when it opens
};

// Runs in a process of its own (the library is looked for once per process); the exit code names the step
// that went wrong.
int OpenWithLibrary(const LoadCase &c) {
  if (qvtest::library_mapped("libcurl")) return 2;  // loaded at start, before any internet call
  // The replacement has to come before the first InternetOpenW, since the name can no longer be
  // changed after that.
  if (c.soname && !qv::platform::replace_host_library("curl", c.soname)) return 3;
  // The second attempt checks that the outcome is stable: a failed load must report the same error
  // again. Clearing the last error each time stops the first attempt's code from passing for the
  // second's.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SetLastError(0);
    HINTERNET session = InternetOpenW(u"test agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    DWORD error = session ? 0 : GetLastError();
    if (session) InternetCloseHandle(session);
    if (error != c.error) {
      std::fprintf(stderr, "attempt %d: error %lu\n", attempt, static_cast<unsigned long>(error));
      return 4;
    }
  }
  // The library must be mapped exactly when opening succeeded; after either kind of failure no
  // libcurl may be in the process.
  if (qvtest::library_mapped("libcurl") != (c.error == 0)) return 5;
  if (qv::platform::replace_host_library("curl", "libcurl-elsewhere.so.4")) return 6;  // the name is fixed once looked for
  return 0;
}

TEST(InternetSession, TransferLibraryLoadedByTheFirstSession) {
  const LoadCase cases[] = {
      {"usual library", nullptr, 0},
      {"missing library", "libqv-absent-transfers.so.4", ERROR_MOD_NOT_FOUND},
      {"library without the calls", "libm.so.6", ERROR_PROC_NOT_FOUND},
  };
  // The threadsafe style runs the test program afresh for each case, so no child inherits a
  // library lookup already made by this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(std::exit(OpenWithLibrary(c)), ::testing::ExitedWithCode(0), "");
  }
}


}  // namespace
