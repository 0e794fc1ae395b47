// QVPDRJ1O.DLL: the device web-service (LinkAPI) client. Every exchange runs over TLS; the device's
// certificate must chain to the trust file beside this library and name the address asked, else nothing
// is sent. Settings beside the library in QVPDRJ1O.ini, [LinkAPI]: ConfigurationPort (where the
// configuration check asks, 50000), Timeout (seconds per exchange, 10), TrustFile (QVPDRJ1O.pem).
#include <windows.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "linkapi_records.h"
#include "wire.h"

using namespace qv::linkapi;

namespace {

// Speaks a request-and-answer protocol to a device over verified TLS. LAPIAccessInit opens a
// Connection and gives it out as an opaque handle; the calls on it go through Call and Exchange,
// which frame the request, read a fixed head, then the payload that head announces, and decode it
// into the caller's buffer. LAPIAccessEnd closes it. LAPIConfigurationCheck instead opens and
// drops a connection of its own. Failure text lives in the connection, or per thread where no
// handle exists.
HMODULE g_module = nullptr;
// The text of the last failure without a handle (a configuration check, an access that did not open), one per
// calling thread. Not thread-local data: the library is unloaded while its callers' threads live on, and a
// thread-local block of an unloaded library is left dangling in each of them.
std::mutex g_detail_lock;
std::unordered_map<DWORD, std::string> g_details;

// Empty text removes the thread's entry, so the map holds only threads whose last such call left a
// text.
void SetDetail(const std::string &text) {
  std::lock_guard<std::mutex> hold(g_detail_lock);
  if (text.empty()) {
    g_details.erase(GetCurrentThreadId());
    return;
  }
  g_details[GetCurrentThreadId()] = text;
}

// The pointer outlives the lock because map elements do not move when other threads insert; it
// holds until the same thread's next SetDetail.
const char *LastDetail() {
  std::lock_guard<std::mutex> hold(g_detail_lock);
  const auto it = g_details.find(GetCurrentThreadId());
  return it == g_details.end() ? "" : it->second.c_str();
}

std::u16string SiblingPath(const std::u16string &name) {
  WCHAR path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(g_module, path, MAX_PATH);
  // A return equal to MAX_PATH means the path was cut short, so it is refused like a failure and
  // the result is empty.
  if (n == 0 || n >= MAX_PATH) return {};
  std::u16string full(path, n);
  size_t slash = full.find_last_of(u"\\/");
  return full.substr(0, slash == std::u16string::npos ? 0 : slash + 1) + name;
}

struct Settings {
  UINT configurationPort;
  UINT timeoutSeconds;
  std::u16string trustFile;
};

Settings ReadSettings() {
  const std::u16string ini = SiblingPath(u"QVPDRJ1O.ini");
  Settings s{};
  s.configurationPort = GetPrivateProfileIntW(u"LinkAPI", u"ConfigurationPort", 50000, ini.c_str());
  s.timeoutSeconds = GetPrivateProfileIntW(u"LinkAPI", u"Timeout", 10, ini.c_str());
  // Zero or more than ten minutes falls back to 10 seconds: 600 is kept, 601 becomes 10. The bound
  // also keeps the later conversion to milliseconds well within an int.
  if (s.timeoutSeconds == 0 || s.timeoutSeconds > 600) s.timeoutSeconds = 10;
  WCHAR trust[MAX_PATH] = {};
  GetPrivateProfileStringW(u"LinkAPI", u"TrustFile", u"QVPDRJ1O.pem", trust, MAX_PATH, ini.c_str());
  s.trustFile = SiblingPath(trust);
  return s;
}

// The trust file's certificates; null when there is none to trust.
X509_STORE *LoadTrust(const std::u16string &path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  std::vector<char> text;
  char chunk[4096];
  DWORD got = 0;
  // Stops at about 1 MiB; certificates beyond that point are not read.
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got && text.size() < (1u << 20))
    text.insert(text.end(), chunk, chunk + got);
  CloseHandle(file);
  if (text.empty()) return nullptr;
  BIO *bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  X509_STORE *store = X509_STORE_new();
  int added = 0;
  while (X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    // The store takes its own reference, so the certificate is released here whether or not it was
    // added.
    added += X509_STORE_add_cert(store, cert) == 1;
    X509_free(cert);
  }
  // The loop ends on a failed read, which leaves an error queued; it is cleared so that later TLS
  // calls on this thread do not pick it up.
  ERR_clear_error();
  BIO_free(bio);
  if (!added) {
    X509_STORE_free(store);
    return nullptr;
  }
  return store;
}

// Tries each resolved address in turn until one connects. The socket starts non-blocking so that
// poll can bound the connect; the timeout applies to each address, so a name with three silent
// addresses can take three times as long. Returns -1 when none connects, else a blocking socket
// owned by the caller.
int ConnectSocket(const std::string &address, uint16_t port, int timeoutMs) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo *found = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo *a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    int rc = connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int error = 0;
      socklen_t len = sizeof error;
      // A writable socket only means the attempt has finished; SO_ERROR tells whether it
      // succeeded.
      rc = (poll(&p, 1, timeoutMs) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0)
               ? 0
               : -1;
    }
    if (rc != 0) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) return -1;
  // Back to blocking, so the TLS reads and writes can simply wait; the two socket timeouts now
  // bound each wait. 10500 ms becomes 10 s and 500000 µs.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  return fd;
}

// One verified TLS connection to a device.
struct Connection {
  SSL_CTX *ctx = nullptr;
  SSL *ssl = nullptr;
  int fd = -1;
  // Set when the access opens and passed to BuildRequest with every request on this connection.
  uint8_t flag = 0;
  // An answer whose length could not be taken leaves the stream unframed: nothing more is read from it.
  bool unframed = false;
  std::string detail;
  // The TLS shutdown needs the socket still open, so the descriptor is closed after it. SSL_set_fd
  // leaves the descriptor with the caller, hence the separate close. Members a failed Open never
  // reached are still null or -1 and are passed over.
  ~Connection() {
    if (ssl) {
      SSL_shutdown(ssl);
      SSL_free(ssl);
    }
    if (fd >= 0) close(fd);
    SSL_CTX_free(ctx);
  }
};

// Fills the connection step by step and cleans up nothing on failure but the trust store it still
// owns; the destructor releases the rest. The trust file is read before any socket is opened, so
// without certificates the device is not even contacted.
int32_t Open(Connection &c, const std::string &address, uint16_t port) {
  const Settings settings = ReadSettings();
  X509_STORE *trust = LoadTrust(settings.trustFile);
  if (!trust) {
    c.detail = "no trusted device certificates";
    return kStatusUnverified;
  }
  c.ctx = SSL_CTX_new(TLS_client_method());
  if (!c.ctx) {
    X509_STORE_free(trust);
    c.detail = "TLS is not available";
    return kStatusCommunication;
  }
  // The context owns the store from here on, so the later error paths must not free it.
  SSL_CTX_set_cert_store(c.ctx, trust);
  SSL_CTX_set_min_proto_version(c.ctx, TLS1_2_VERSION);
  // With peer verification on, a rejected certificate fails SSL_connect itself, before any request
  // can be written.
  SSL_CTX_set_verify(c.ctx, SSL_VERIFY_PEER, nullptr);
  c.fd = ConnectSocket(address, port, static_cast<int>(settings.timeoutSeconds) * 1000);
  if (c.fd < 0) {
    c.detail = "the device did not answer";
    return kStatusCommunication;
  }
  c.ssl = SSL_new(c.ctx);
  SSL_set_fd(c.ssl, c.fd);
  // The certificate must name the address asked: an IP address as such, else the host name.
  X509_VERIFY_PARAM *param = SSL_get0_param(c.ssl);
  in6_addr probe{};
  // Only the parse result matters; the IPv6-sized buffer is large enough for either family.
  const bool ip = inet_pton(AF_INET, address.c_str(), &probe) == 1 || inet_pton(AF_INET6, address.c_str(), &probe) == 1;
  // An IP address is matched against the certificate's IP entries and sends no server name; a host
  // name is both checked and sent as SNI.
  if (ip ? X509_VERIFY_PARAM_set1_ip_asc(param, address.c_str()) != 1
         : (X509_VERIFY_PARAM_set1_host(param, address.c_str(), 0) != 1 ||
            SSL_set_tlsext_host_name(c.ssl, address.c_str()) != 1)) {
    c.detail = "the address cannot be checked";
    return kStatusArgument;
  }
  if (SSL_connect(c.ssl) != 1) {
    const long verify = SSL_get_verify_result(c.ssl);
    ERR_clear_error();
    // Separates a rejected certificate from other handshake failures, so the caller can tell an
    // unverified device from an unreachable one.
    if (verify != X509_V_OK) {
      c.detail = std::string("the device's certificate was not accepted: ") + X509_verify_cert_error_string(verify);
      return kStatusUnverified;
    }
    c.detail = "the secure connection failed";
    return kStatusCommunication;
  }
  return kStatusOk;
}

// SSL_write takes an int length, so large data goes out in pieces of at most 1 MiB. Any error or
// timeout ends the loop with false, possibly after part has been sent.
bool WriteAll(SSL *ssl, const uint8_t *data, size_t n) {
  while (n) {
    const int w = SSL_write(ssl, data, static_cast<int>(std::min<size_t>(n, 1 << 20)));
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Fills exactly `n` bytes or fails; a connection closed early counts as failure.
bool ReadAll(SSL *ssl, uint8_t *data, size_t n) {
  while (n) {
    const int r = SSL_read(ssl, data, static_cast<int>(std::min<size_t>(n, 1 << 20)));
    if (r <= 0) return false;
    data += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// One request and its answer, decoded into `out` of `outSize` bytes.
int32_t Exchange(Connection &c, uint16_t op, const uint8_t *payload, size_t length, void *out, size_t outSize) {
  if (c.unframed) {
    c.detail = "the connection was dropped after an answer that was not understood";
    return kStatusCommunication;
  }
  std::vector<uint8_t> frame;
  wire::BuildRequest(op, c.flag, payload, length, frame);
  const bool sent = WriteAll(c.ssl, frame.data(), frame.size());
  // The frame can hold login data, so it is wiped before the result is checked, on success and
  // failure alike.
  OPENSSL_cleanse(frame.data(), frame.size());
  if (!sent) {
    c.detail = "the request could not be sent";
    return kStatusCommunication;
  }
  std::vector<uint8_t> answer(wire::kHeadSize);
  if (!ReadAll(c.ssl, answer.data(), wire::kHeadSize)) {
    c.detail = "the device did not answer";
    return kStatusCommunication;
  }
  // The head alone decides how much more to read. A negative result means the end of this answer
  // is unknown, so the next head could not be found and the connection takes no further requests.
  const long more = wire::AnswerPayloadLength(op, answer.data(), outSize);
  if (more < 0) {
    c.unframed = true;
    c.detail = "the device's answer was not understood";
    return kStatusMalformed;
  }
  answer.resize(wire::kHeadSize + static_cast<size_t>(more));
  // The data pointer is taken again because the resize may have moved the buffer.
  if (more && !ReadAll(c.ssl, answer.data() + wire::kHeadSize, static_cast<size_t>(more))) {
    c.detail = "the device's answer broke off";
    return kStatusCommunication;
  }
  const int32_t status =
      wire::DecodeAnswer(op, answer.data(), answer.size(), static_cast<uint8_t *>(out), outSize, &c.detail);
  // By now the whole answer has been read, so a payload that fails to decode does not mark the
  // connection as unframed. The general text is used only when the decoder left none.
  if (status == kStatusMalformed && c.detail.empty()) c.detail = "the device's answer was not understood";
  return status;
}

Connection *AsAccess(void *handle) { return static_cast<Connection *>(handle); }

// Common path of the calls on a handle. The detail is cleared first, so it describes the latest
// call only; a null handle is refused before anything is sent.
int32_t Call(void *handle, uint16_t op, const void *payload, size_t length, void *out, size_t outSize) {
  Connection *c = AsAccess(handle);
  if (!c) return kStatusArgument;
  c->detail.clear();
  return Exchange(*c, op, static_cast<const uint8_t *>(payload), length, out, outSize);
}

}  // namespace

QV_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  // Kept because the settings and trust files are located from this library's own path.
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

// A one-shot exchange: the connection closes on return. The two doubles form the 16-byte request
// in the order given. The text is kept for the thread, since the caller gets no handle to ask.
QV_EXPORT int32_t LAPIConfigurationCheck(double first, double version, const char *address, void *configuration) {
  SetDetail({});
  if (!address || !configuration) return kStatusArgument;
  Connection c;
  int32_t status = Open(c, address, static_cast<uint16_t>(ReadSettings().configurationPort));
  if (status == kStatusOk) {
    double asked[2] = {first, version};
    LinkApiConfiguration answer{};
    status = Exchange(c, wire::kOpConfiguration, reinterpret_cast<const uint8_t *>(asked), sizeof asked, &answer,
                      sizeof answer);
    // Decoded into a local first, so the caller's buffer stays untouched on failure.
    if (status == kStatusOk) std::memcpy(configuration, &answer, sizeof answer);
  }
  SetDetail(c.detail);
  return status;
}

// Runs OpenSSL's initialisation ahead of time, which would otherwise happen during the first
// connection.
QV_EXPORT void LAPIAccessWarmUp() { OPENSSL_init_ssl(0, nullptr); }

// The first three arguments are ignored. The caller owns the returned handle and ends it with
// LAPIAccessEnd. On null, the same thread can get the reason from LAPIGetErrorDetail with a null
// handle.
QV_EXPORT void *LAPIAccessInit(double, int, int, const char *address, uint16_t port, uint8_t flag) {
  SetDetail({});
  if (!address) return nullptr;
  auto c = std::make_unique<Connection>();
  c->flag = flag;
  if (Open(*c, address, port) != kStatusOk) {
    SetDetail(c->detail);
    return nullptr;
  }
  return c.release();
}

// Closes the connection; null does nothing. Detail pointers obtained from this handle end with it.
QV_EXPORT void LAPIAccessEnd(void *handle) { delete AsAccess(handle); }

// The handle's text stays valid until the next call on that handle or its end, so callers that
// keep it must copy it.
QV_EXPORT const char *LAPIGetErrorDetail(void *handle) {
  return handle ? AsAccess(handle)->detail.c_str() : LastDetail();
}

QV_EXPORT int32_t LAPIGetAuthCapability(void *handle, void *capability) {
  if (!capability) return kStatusArgument;
  return Call(handle, wire::kOpCapability, nullptr, 0, capability, kCapabilitySize);
}

QV_EXPORT int32_t LAPILogin(void *handle, const LoginRecord *record, const char *interimName,
                            const InterimLoginItems *items) {
  wire::SecretBytes payload;
  wire::EncodeLogin(record, interimName, items, payload);
  return Call(handle, wire::kOpLogin, payload.bytes().data(), payload.bytes().size(), nullptr, 0);
}

// Sends the request and drops the status. The connection stays open, so LAPIAccessEnd is still
// needed afterwards.
QV_EXPORT void LAPILogout(void *handle) {
  if (handle) Call(handle, wire::kOpLogout, nullptr, 0, nullptr, 0);
}

QV_EXPORT int32_t LAPIGetPrinterEncryptionSetting(void *handle, void *setting) {
  if (!setting) return kStatusArgument;
  return Call(handle, wire::kOpEncryption, nullptr, 0, setting, kEncryptionSettingSize);
}

// Only the header and footer kind is accepted; `list` must have room for kHeaderFooterListSize
// bytes.
QV_EXPORT int32_t LAPIGetDevicePermanentSetting(void *handle, int32_t kind, void *list) {
  if (!list || kind != kPermanentHeaderFooter) return kStatusArgument;
  return Call(handle, wire::kOpPermanent, &kind, sizeof kind, list, kHeaderFooterListSize);
}

// The kind fixes the answer size, so `list` must be as large as that kind's list; an unknown kind
// is refused before anything is sent.
QV_EXPORT int32_t LAPIGetFileInfo(void *handle, int32_t kind, const FileInfoRequest *request, void *list) {
  size_t size = 0;
  switch (kind) {
    case kFileKindCopyProtect: size = kCopyProtectListSize; break;
    case kFileKindColorProfile: size = kColorProfileListSize; break;
    case kFileKindOverlay: size = kOverlayListSize; break;
    default: return kStatusArgument;
  }
  if (!request || !list) return kStatusArgument;
  // The kind fills the first four bytes and the request follows directly, without padding.
  uint8_t payload[4 + sizeof(FileInfoRequest)];
  std::memcpy(payload, &kind, 4);
  std::memcpy(payload + 4, request, sizeof *request);
  return Call(handle, wire::kOpFileInfo, payload, sizeof payload, list, size);
}

QV_EXPORT int32_t LAPIGetMiddleServerSetting(void *handle, const char *language, void *setting) {
  if (!language || !setting) return kStatusArgument;
  char code[32] = {};
  // Copies at most 31 characters, so the zeroed field keeps its terminator; all 32 bytes are sent.
  // "en" goes out as two letters and 30 zeros.
  std::memcpy(code, language, strnlen(language, sizeof code - 1));
  return Call(handle, wire::kOpMiddleServer, code, sizeof code, setting, kMiddleServerSettingSize);
}

// Offered by the interface, not used by this driver.
QV_EXPORT int32_t LAPIGetDeviceInfo(void *, void *) { return kStatusUnsupported; }
QV_EXPORT int32_t LAPIGetDeviceInfoDetail(void *, void *) { return kStatusUnsupported; }
QV_EXPORT int32_t LAPIGetAbbrConfiguration(void *, void *) { return kStatusUnsupported; }
QV_EXPORT int32_t LAPIGetAbbr(void *, void *) { return kStatusUnsupported; }
