// The internet handles over libcurl: a session keeps the agent, a connection the server, port and login, a
// request (or an opened URL) makes its whole exchange on send and then hands out the body in reads.
// libcurl is loaded at the first session, not at process start: few processes make a transfer, and the
// library with what it loads (TLS, Kerberos, LDAP, SSH) was about half of every process start.
#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "modules/host_library.h"
#include "qv/text.h"
#include "windows.h"
#include "wininet.h"

namespace {

enum class Kind { Session, Connection, Request };

struct Handle {
  Kind kind;
  std::string agent;
  std::string server, user, password;
  bool has_login = false;
  INTERNET_PORT port = 0;
  DWORD service = 0;
  Handle *parent = nullptr;
  std::string url;
  bool secure = false;
  DWORD security_flags = 0;
  // After the exchange.
  bool sent = false;
  long status = 0;
  std::string headers, body;
  size_t read_at = 0;
  bool truncated = false;
  curl_off_t content_length = -1;
};

std::mutex &HandlesLock() {
  static auto *m = new std::mutex;
  return *m;
}
std::set<Handle *> &LiveHandles() {
  static auto *s = new std::set<Handle *>;
  return *s;
}

Handle *Find(HINTERNET h, Kind kind) {
  std::lock_guard lock(HandlesLock());
  auto *p = static_cast<Handle *>(h);
  if (!LiveHandles().count(p)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (p->kind != kind) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return p;
}

HINTERNET Keep(std::unique_ptr<Handle> h) {
  std::lock_guard lock(HandlesLock());
  Handle *p = h.release();
  LiveHandles().insert(p);
  return p;
}

std::string Utf8(LPCWSTR text) { return text ? qv::to_utf8(qv::wview(text)) : std::string(); }

size_t Append(char *data, size_t size, size_t count, void *target) {
  static_cast<std::string *>(target)->append(data, size * count);
  return size * count;
}

// The libcurl calls the transfers make, resolved from the loaded library.
// (Named without their prefix: curl's headers make some of the full names macros.)
#define QV_CURL_CALLS(X) X(global_init) X(easy_init) X(easy_setopt) X(easy_perform) X(easy_getinfo) X(easy_cleanup)
struct CurlCalls {
#define QV_DECLARE(name) decltype(&::curl_##name) name;
  QV_CURL_CALLS(QV_DECLARE)
#undef QV_DECLARE
};

// The loaded calls, or null with the last error set when the library cannot be used.
const CurlCalls *Curl() {
  static CurlCalls calls;
  static qv::platform::HostLibrary library("curl", QV_CURL_SONAME);
  DWORD error = library.load([](qv::platform::HostLibrary::Symbols &symbol) -> DWORD {
#define QV_RESOLVE(name) symbol("curl_" #name, calls.name);
    QV_CURL_CALLS(QV_RESOLVE)
#undef QV_RESOLVE
    if (!symbol.missing().empty()) return ERROR_PROC_NOT_FOUND;
    return calls.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK ? 0 : ERROR_INTERNET_INTERNAL_ERROR;
  });
  if (error) {
    SetLastError(error);
    return nullptr;
  }
  return &calls;
}

DWORD CurlError(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_PEER_FAILED_VERIFICATION: return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_CONNECT_ERROR: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_LOGIN_DENIED: return ERROR_INTERNET_LOGIN_FAILURE;
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return ERROR_INTERNET_CONNECTION_RESET;
    default: return ERROR_INTERNET_EXTENDED_ERROR;
  }
}

bool Perform(Handle &r) {
  const CurlCalls *api = Curl();
  if (!api) return false;
  CURL *curl = api->easy_init();
  if (!curl) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  r.headers.clear();
  r.body.clear();
  r.read_at = 0;
  r.truncated = false;
  api->easy_setopt(curl, CURLOPT_URL, r.url.c_str());
  api->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
  api->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  api->easy_setopt(curl, CURLOPT_PROXY, "");
  api->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  api->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 60L);
  api->easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
  api->easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 1L);
  const Handle *session = r.parent && r.parent->kind == Kind::Connection ? r.parent->parent : r.parent;
  if (session && !session->agent.empty()) api->easy_setopt(curl, CURLOPT_USERAGENT, session->agent.c_str());
  if (r.parent && r.parent->kind == Kind::Connection && r.parent->has_login) {
    api->easy_setopt(curl, CURLOPT_USERNAME, r.parent->user.c_str());
    api->easy_setopt(curl, CURLOPT_PASSWORD, r.parent->password.c_str());
    api->easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
  }
  if (r.security_flags & SECURITY_FLAG_IGNORE_UNKNOWN_CA) api->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
  if (r.security_flags & SECURITY_FLAG_IGNORE_CERT_CN_INVALID) api->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
  if ((r.security_flags & SECURITY_FLAG_IGNORE_CERT_DATE_INVALID) && !(r.security_flags & SECURITY_FLAG_IGNORE_UNKNOWN_CA))
    api->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);  // the client checks dates only as part of the chain
  api->easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
  api->easy_setopt(curl, CURLOPT_WRITEDATA, &r.body);
  api->easy_setopt(curl, CURLOPT_HEADERFUNCTION, Append);
  api->easy_setopt(curl, CURLOPT_HEADERDATA, &r.headers);
  CURLcode code = api->easy_perform(curl);
  api->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
  api->easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &r.content_length);
  api->easy_cleanup(curl);
  if (code == CURLE_PARTIAL_FILE && r.status) {
    r.truncated = true;  // the status came; the body fails when it runs out
    code = CURLE_OK;
  }
  if (code != CURLE_OK) {
    SetLastError(CurlError(code));
    return false;
  }
  r.sent = true;
  return true;
}

}  // namespace

HINTERNET WINAPI InternetOpenW(LPCWSTR agent, DWORD, LPCWSTR, LPCWSTR, DWORD) {
  if (!Curl()) return nullptr;
  auto h = std::make_unique<Handle>();
  h->kind = Kind::Session;
  h->agent = Utf8(agent);
  return Keep(std::move(h));
}

HINTERNET WINAPI InternetConnectW(HINTERNET session, LPCWSTR server, INTERNET_PORT port, LPCWSTR user,
                                  LPCWSTR password, DWORD service, DWORD, DWORD_PTR) {
  Handle *s = Find(session, Kind::Session);
  if (!s) return nullptr;
  if (!server || !*server || (service != INTERNET_SERVICE_HTTP && service != INTERNET_SERVICE_FTP)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto h = std::make_unique<Handle>();
  h->kind = Kind::Connection;
  h->parent = s;
  h->server = Utf8(server);
  h->port = port;
  h->service = service;
  h->has_login = user && *user;
  h->user = Utf8(user);
  h->password = Utf8(password);
  return Keep(std::move(h));
}

HINTERNET WINAPI HttpOpenRequestW(HINTERNET connection, LPCWSTR verb, LPCWSTR object, LPCWSTR, LPCWSTR, LPCWSTR *,
                                  DWORD flags, DWORD_PTR) {
  Handle *c = Find(connection, Kind::Connection);
  if (!c) return nullptr;
  if (c->service != INTERNET_SERVICE_HTTP || (verb && Utf8(verb) != "GET")) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto h = std::make_unique<Handle>();
  h->kind = Kind::Request;
  h->parent = c;
  h->secure = flags & INTERNET_FLAG_SECURE;
  std::string path = object && *object ? Utf8(object) : "/";
  if (path[0] != '/') path = "/" + path;
  bool v6 = c->server.find(':') != std::string::npos;
  std::string host = v6 ? "[" + c->server + "]" : c->server;
  h->url = std::string(h->secure ? "https://" : "http://") + host + (c->port ? ":" + std::to_string(c->port) : "") + path;
  h->security_flags = h->secure ? SECURITY_FLAG_SECURE : 0;
  return Keep(std::move(h));
}

BOOL WINAPI HttpSendRequestW(HINTERNET request, LPCWSTR, DWORD, LPVOID, DWORD) {
  Handle *r = Find(request, Kind::Request);
  return r && Perform(*r) ? TRUE : FALSE;
}

HINTERNET WINAPI InternetOpenUrlW(HINTERNET session, LPCWSTR url, LPCWSTR, DWORD, DWORD, DWORD_PTR) {
  Handle *s = Find(session, Kind::Session);
  if (!s) return nullptr;
  std::string u = Utf8(url);
  std::string scheme = u.substr(0, u.find(':'));
  for (auto &ch : scheme) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (scheme != "http" && scheme != "https" && scheme != "ftp") {
    SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    return nullptr;
  }
  auto h = std::make_unique<Handle>();
  h->kind = Kind::Request;
  h->parent = s;
  h->url = u;
  h->secure = scheme == "https";
  if (!Perform(*h)) return nullptr;
  return Keep(std::move(h));
}

BOOL WINAPI HttpQueryInfoW(HINTERNET request, DWORD level, LPVOID buffer, LPDWORD length, LPDWORD) {
  Handle *r = Find(request, Kind::Request);
  if (!r) return FALSE;
  if (!length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!r->sent) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return FALSE;
  }
  long long value;
  switch (level & 0xFFFF) {
    case HTTP_QUERY_STATUS_CODE: value = r->status; break;
    case HTTP_QUERY_CONTENT_LENGTH:
      if (r->content_length < 0) {
        SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
        return FALSE;
      }
      value = r->content_length;
      break;
    default: SetLastError(ERROR_HTTP_HEADER_NOT_FOUND); return FALSE;
  }
  if (level & HTTP_QUERY_FLAG_NUMBER) {
    if (!buffer || *length < sizeof(DWORD)) {
      *length = sizeof(DWORD);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    DWORD v = static_cast<DWORD>(value);
    std::memcpy(buffer, &v, sizeof v);
    *length = sizeof v;
    return TRUE;
  }
  std::u16string text = qv::to_utf16(std::to_string(value));
  DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
  if (!buffer || *length < bytes) {
    *length = bytes;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, text.c_str(), bytes);
  *length = bytes - sizeof(WCHAR);
  return TRUE;
}

BOOL WINAPI InternetReadFile(HINTERNET file, LPVOID buffer, DWORD size, LPDWORD read) {
  Handle *r = Find(file, Kind::Request);
  if (!r) return FALSE;
  if (!read || (!buffer && size)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *read = 0;
  if (!r->sent) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return FALSE;
  }
  size_t n = std::min<size_t>(size, r->body.size() - r->read_at);
  if (n == 0 && size && r->truncated) {
    SetLastError(ERROR_INTERNET_CONNECTION_RESET);
    return FALSE;
  }
  std::memcpy(buffer, r->body.data() + r->read_at, n);
  r->read_at += n;
  *read = static_cast<DWORD>(n);
  return TRUE;
}

BOOL WINAPI InternetQueryOptionW(HINTERNET h, DWORD option, LPVOID buffer, LPDWORD length) {
  Handle *r = Find(h, Kind::Request);
  if (!r) return FALSE;
  if (option != INTERNET_OPTION_SECURITY_FLAGS || !length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!buffer || *length < sizeof(DWORD)) {
    *length = sizeof(DWORD);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, &r->security_flags, sizeof(DWORD));
  *length = sizeof(DWORD);
  return TRUE;
}

BOOL WINAPI InternetSetOptionW(HINTERNET h, DWORD option, LPVOID buffer, DWORD length) {
  Handle *r = Find(h, Kind::Request);
  if (!r) return FALSE;
  if (option != INTERNET_OPTION_SECURITY_FLAGS || !buffer || length < sizeof(DWORD)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD flags;
  std::memcpy(&flags, buffer, sizeof flags);
  r->security_flags = flags | (r->secure ? SECURITY_FLAG_SECURE : 0);
  return TRUE;
}

BOOL WINAPI InternetCloseHandle(HINTERNET h) {
  std::lock_guard lock(HandlesLock());
  auto *p = static_cast<Handle *>(h);
  if (!LiveHandles().erase(p)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Children keep a pointer to the parent: detach them so a later use finds no dangling parent.
  for (Handle *other : LiveHandles())
    if (other->parent == p) other->parent = nullptr;
  delete p;
  return TRUE;
}
