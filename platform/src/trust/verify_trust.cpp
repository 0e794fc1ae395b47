// Code signatures of cabinets with OpenSSL. A signed cabinet's header reserves 20 bytes: a marker, the
// offset and size of the PKCS #7 signature at the cabinet's end, and zeros. The signed digest covers the header
// without its reserved words, set number and signature fields, then everything from the first folder entry
// to the signature. The signature's content names the cabinet form and holds that digest.
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/host_library.h"
#include "qv/paths.h"
#include "qv/text.h"
#include "security/identity.h"
#include "win/wintrust.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;

// The signed header ends at 60: the 36 fixed bytes, 4 bytes of reserve sizes and the 20 reserved
// bytes.
constexpr size_t kHeaderSize = 36, kReserveSize = 20, kSignedHeaderEnd = 60;
// Both identifiers are compared with OBJ_obj2txt output requested in numeric form, so they must
// stay dotted numbers.
constexpr const char *kIndirectDataOid = "1.3.6.1.4.1.311.2.1.4";
constexpr const char *kCabDataOid = "1.3.6.1.4.1.311.2.1.25";

// libcrypto is loaded at the first signature call, not at every process start: few processes check one.
#define QV_CRYPTO_CALLS(X)                                                                                       \
  X(ASN1_OBJECT_free) X(ASN1_STRING_get0_data) X(ASN1_STRING_length) X(BIO_free_all) X(BIO_new_mem_buf)           \
  X(EVP_DigestFinal_ex) X(EVP_DigestInit_ex) X(EVP_DigestUpdate) X(EVP_MD_CTX_free) X(EVP_MD_CTX_new)             \
  X(EVP_MD_get_size) X(EVP_get_digestbyname) X(EVP_sha1) X(OBJ_nid2sn) X(OBJ_obj2nid) X(OBJ_obj2txt)              \
  X(OPENSSL_sk_free) X(OPENSSL_sk_num) X(OPENSSL_sk_value) X(PEM_read_bio_X509) X(PKCS7_free)                     \
  X(PKCS7_get0_signers) X(PKCS7_verify) X(X509_STORE_CTX_free) X(X509_STORE_CTX_get_error) X(X509_STORE_CTX_init) \
  X(X509_STORE_CTX_new) X(X509_STORE_CTX_set_purpose) X(X509_STORE_add_cert) X(X509_STORE_free) X(X509_STORE_new) \
  X(X509_cmp) X(X509_digest) X(X509_free) X(X509_verify_cert) X(d2i_ASN1_OBJECT) X(d2i_PKCS7) X(d2i_X509)
// One function pointer for each name in the list above, typed from the OpenSSL headers. A new
// libcrypto call has to be added to that list before ssl() can reach it.
struct CryptoCalls {
#define QV_DECLARE(name) decltype(&::name) name;
  QV_CRYPTO_CALLS(QV_DECLARE)
#undef QV_DECLARE
};
CryptoCalls the_calls;

// 0 once libcrypto is loaded, else why it cannot be used.
DWORD load_crypto() {
  static qv::platform::HostLibrary library("crypto", QV_CRYPTO_SONAME);
  // Fills the_calls by looking up each listed name; the result must be checked before any use of
  // ssl().
  return library.load([](qv::platform::HostLibrary::Symbols &symbol) -> DWORD {
#define QV_RESOLVE(name) symbol(#name, the_calls.name);
    QV_CRYPTO_CALLS(QV_RESOLVE)
#undef QV_RESOLVE
    return 0;
  });
}

// The calls, for code that runs only after load_crypto succeeded.
const CryptoCalls &ssl() { return the_calls; }

// One deleter for the OpenSSL types below, chosen by overload. It calls through ssl(), so these
// pointers may hold an object only after load_crypto succeeded.
struct Freer {
  void operator()(PKCS7 *p) const { ssl().PKCS7_free(p); }
  void operator()(X509 *p) const { ssl().X509_free(p); }
  void operator()(X509_STORE *p) const { ssl().X509_STORE_free(p); }
  void operator()(X509_STORE_CTX *p) const { ssl().X509_STORE_CTX_free(p); }
  void operator()(BIO *p) const { ssl().BIO_free_all(p); }
  void operator()(EVP_MD_CTX *p) const { ssl().EVP_MD_CTX_free(p); }
};
using Pkcs7Ptr = std::unique_ptr<PKCS7, Freer>;
using X509Ptr = std::unique_ptr<X509, Freer>;
using StorePtr = std::unique_ptr<X509_STORE, Freer>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Freer>;
using BioPtr = std::unique_ptr<BIO, Freer>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Freer>;

// Does no bounds check: the caller must have made sure that at + 4 bytes exist. Each byte is
// widened before its shift, so a high top byte cannot reach a sign bit.
uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t> &b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// One DER element: where its contents start and how long they are.
struct Der {
  int tag = -1;
  // start is an offset in the whole buffer, not in the parent, so start leads to the first child
  // and start + length to the next sibling.
  size_t start = 0, length = 0;
};
// Reads the header at the given offset and returns nothing if the header or the contents would run
// past size.
std::optional<Der> der_at(const uint8_t *p, size_t size, size_t at) {
  if (at + 2 > size) return std::nullopt;
  Der d;
  d.tag = p[at];
  size_t len = p[at + 1], head = 2;
  if (len & 0x80) {
    // In the long form the low seven bits count the length bytes that follow. The bytes 30 82 01
    // 0A give n 2, length 266 and contents four bytes in. A count of 0, the indefinite form that
    // DER forbids, and counts over 4 are refused.
    size_t n = len & 0x7F;
    if (n == 0 || n > 4 || at + 2 + n > size) return std::nullopt;
    len = 0;
    for (size_t i = 0; i < n; ++i) len = len << 8 | p[at + 2 + i];
    head += n;
  }
  if (at + head + len > size) return std::nullopt;
  d.start = at + head;
  d.length = len;
  return d;
}

// Expects the complete element, tag and length included, and returns an empty string if it does
// not parse.
std::string oid_text(const uint8_t *p, size_t len) {
  const uint8_t *q = p;
  ASN1_OBJECT *obj = ssl().d2i_ASN1_OBJECT(nullptr, &q, static_cast<long>(len));
  if (!obj) return {};
  char buf[128] = {};
  ssl().OBJ_obj2txt(buf, sizeof buf, obj, 1);
  ssl().ASN1_OBJECT_free(obj);
  return buf;
}

// The certificates of a machine store.
std::vector<X509Ptr> store_certificates(const char16_t *store) {
  std::vector<X509Ptr> out;
  auto folder = qv::host_path(std::u16string(u"C:\\Windows\\System32\\CertStore\\") + store);
  std::error_code ec;
  // A store whose folder does not exist counts as empty rather than as an error.
  if (!folder || !fs::is_directory(*folder, ec)) return out;
  for (const auto &entry : fs::directory_iterator(*folder, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    // A file may hold DER or PEM. DER is tried first, and d2i_X509 moves the pointer it is given,
    // so p is a separate copy and the PEM attempt starts again from bytes. Files that are neither
    // are skipped.
    X509 *cert = ssl().d2i_X509(nullptr, &p, static_cast<long>(bytes.size()));
    if (!cert) {
      BioPtr bio(ssl().BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
      cert = ssl().PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    }
    if (cert) out.emplace_back(cert);
  }
  return out;
}

// Returns 0 only if each stage passes in turn: the layout, the cabinet's digest, the PKCS #7
// signature over that digest, the chain to a Root certificate and the signer's presence in
// TrustedPublisher. Otherwise the result names the first stage that failed.
LONG verify_cabinet(const std::vector<uint8_t> &cab) {
  if (cab.size() < kHeaderSize || std::memcmp(cab.data(), "MSCF", 4) != 0) return TRUST_E_SUBJECT_FORM_UNKNOWN;
  // Bit 0x0004 says the header has a reserve area; without it there is no room for a signature.
  const uint16_t flags = le16(cab, 30);
  if (!(flags & 0x0004)) return TRUST_E_NOSIGNATURE;
  // Only a single cabinet with the signature's reserve alone is a signed form.
  if (flags != 0x0004 || cab.size() < kSignedHeaderEnd || le16(cab, 36) != kReserveSize || cab[38] || cab[39])
    return TRUST_E_SUBJECT_FORM_UNKNOWN;
  if (le32(cab, 40) != 0x00100000) return TRUST_E_NOSIGNATURE;
  const size_t sig_at = le32(cab, 44), sig_size = le32(cab, 48);
  // The signature must begin where the cabinet's own size field says its data ends, and finish at
  // the end of the file. With a size field of 1000 and a signature of 500 bytes, the file must
  // have exactly 1500, which leaves no bytes outside both the digest and the signature.
  if (sig_at < kSignedHeaderEnd || sig_size == 0 || sig_at != le32(cab, 8) || sig_at + sig_size != cab.size())
    return TRUST_E_NOSIGNATURE;

  if (load_crypto()) return TRUST_E_PROVIDER_UNKNOWN;  // nothing to check the signature with
  const unsigned char *p = cab.data() + sig_at;
  // d2i_PKCS7 advances p, so the later code works from cab and sig_at instead.
  Pkcs7Ptr p7(ssl().d2i_PKCS7(nullptr, &p, static_cast<long>(sig_size)));
  // The type is tested before d.sign is read because d is a union whose active member depends on
  // it.
  if (!p7 || ssl().OBJ_obj2nid(p7->type) != NID_pkcs7_signed) return TRUST_E_NOSIGNATURE;
  PKCS7 *inner = p7->d.sign->contents;
  if (!inner || !inner->type) return TRUST_E_NOSIGNATURE;
  char type[128] = {};
  ssl().OBJ_obj2txt(type, sizeof type, inner->type, 1);
  // value is a union as well, so the V_ASN1_SEQUENCE test has to come before value.sequence is
  // used.
  if (std::string(type) != kIndirectDataOid || !inner->d.other || inner->d.other->type != V_ASN1_SEQUENCE)
    return TRUST_E_NOSIGNATURE;
  const ASN1_STRING *seq = inner->d.other->value.sequence;
  // Points into memory owned by p7, which must outlive content and the offsets taken from it. The
  // bytes include the outer SEQUENCE header.
  const uint8_t *content = ssl().ASN1_STRING_get0_data(seq);
  const size_t content_size = static_cast<size_t>(ssl().ASN1_STRING_length(seq));

  // SpcIndirectDataContent: { { type, value }, { { algorithm, parameters }, digest } }.
  auto outer = der_at(content, content_size, 0);
  if (!outer || outer->tag != 0x30) return TRUST_E_NOSIGNATURE;
  // The walk enters an element through its start and passes over it with start + length. Each tag
  // is checked before its contents are used.
  auto data = der_at(content, content_size, outer->start);
  if (!data || data->tag != 0x30) return TRUST_E_NOSIGNATURE;
  auto data_type = der_at(content, content_size, data->start);
  if (!data_type || data_type->tag != 0x06) return TRUST_E_NOSIGNATURE;
  // Stepping back 2 bytes includes the tag and the length again, which relies on the one-byte
  // length form used for contents under 128 bytes.
  if (oid_text(content + data_type->start - 2, data_type->length + 2) != kCabDataOid)
    return TRUST_E_SUBJECT_FORM_UNKNOWN;
  // The sibling after data holds the digest algorithm followed by the digest.
  auto digest_info = der_at(content, content_size, data->start + data->length);
  if (!digest_info || digest_info->tag != 0x30) return TRUST_E_NOSIGNATURE;
  auto algorithm = der_at(content, content_size, digest_info->start);
  if (!algorithm || algorithm->tag != 0x30) return TRUST_E_NOSIGNATURE;
  auto algorithm_oid = der_at(content, content_size, algorithm->start);
  auto digest = der_at(content, content_size, algorithm->start + algorithm->length);
  if (!algorithm_oid || algorithm_oid->tag != 0x06 || !digest || digest->tag != 0x04) return TRUST_E_NOSIGNATURE;
  const uint8_t *oid_p = content + algorithm_oid->start - 2;
  ASN1_OBJECT *alg = ssl().d2i_ASN1_OBJECT(nullptr, &oid_p, static_cast<long>(algorithm_oid->length + 2));
  // Goes from the identifier to libcrypto's number, then its short name, then the digest. An
  // identifier that does not parse or has no digest leaves md null and is refused below.
  const EVP_MD *md = alg ? ssl().EVP_get_digestbyname(ssl().OBJ_nid2sn(ssl().OBJ_obj2nid(alg))) : nullptr;
  ssl().ASN1_OBJECT_free(alg);
  // Digests weaker than SHA-256 are not trusted.
  if (!md || ssl().EVP_MD_get_size(md) < 32) return TRUST_E_BAD_DIGEST;

  MdCtxPtr ctx(ssl().EVP_MD_CTX_new());
  unsigned char computed[EVP_MAX_MD_SIZE];
  unsigned int computed_size = 0;
  // Hashes bytes 0 to 3, 8 to 33, 56 to 59 and then 60 up to the signature, in this order. Bytes 4
  // to 7 and 34 to 55 are left out; the latter include the signature's offset and size, so filling
  // those in does not change the digest.
  if (!ctx || !ssl().EVP_DigestInit_ex(ctx.get(), md, nullptr) || !ssl().EVP_DigestUpdate(ctx.get(), cab.data(), 4) ||
      !ssl().EVP_DigestUpdate(ctx.get(), cab.data() + 8, 26) || !ssl().EVP_DigestUpdate(ctx.get(), cab.data() + 56, 4) ||
      !ssl().EVP_DigestUpdate(ctx.get(), cab.data() + kSignedHeaderEnd, sig_at - kSignedHeaderEnd) ||
      !ssl().EVP_DigestFinal_ex(ctx.get(), computed, &computed_size))
    return TRUST_E_BAD_DIGEST;
  // The lengths are compared first, so memcmp stays inside the digest element.
  if (computed_size != digest->length || std::memcmp(computed, content + digest->start, computed_size) != 0)
    return TRUST_E_BAD_DIGEST;

  // The signed attributes cover the content without its outer header.
  StorePtr store(ssl().X509_STORE_new());
  auto roots = store_certificates(u"Root");
  // The store takes its own reference to each certificate, so roots goes on owning its entries.
  for (auto &r : roots) ssl().X509_STORE_add_cert(store.get(), r.get());
  // Reads content in place without copying. Verifying these bytes ties the digest compared above
  // to the signer's key.
  BioPtr body(ssl().BIO_new_mem_buf(content + outer->start, static_cast<int>(outer->length)));
  // PKCS7_NOVERIFY leaves out the certificate chain, which is checked separately below so that its
  // failures get their own result codes. PKCS7_BINARY prevents line-ending conversion, which would
  // alter the signed bytes.
  if (ssl().PKCS7_verify(p7.get(), nullptr, store.get(), body.get(), nullptr, PKCS7_NOVERIFY | PKCS7_BINARY) != 1)
    return TRUST_E_BAD_DIGEST;

  // The caller owns the returned stack but not the certificates in it, so it is released with
  // OPENSSL_sk_free alone. Anything other than exactly one signer is refused.
  STACK_OF(X509) *signers = ssl().PKCS7_get0_signers(p7.get(), nullptr, 0);
  if (!signers || ssl().OPENSSL_sk_num(reinterpret_cast<const OPENSSL_STACK *>(signers)) != 1) {
    ssl().OPENSSL_sk_free(reinterpret_cast<OPENSSL_STACK *>(signers));
    return TRUST_E_NOSIGNATURE;
  }
  // signer is borrowed from p7 and stays valid after the stack is freed.
  X509 *signer = static_cast<X509 *>(ssl().OPENSSL_sk_value(reinterpret_cast<const OPENSSL_STACK *>(signers), 0));
  ssl().OPENSSL_sk_free(reinterpret_cast<OPENSSL_STACK *>(signers));
  StoreCtxPtr chain(ssl().X509_STORE_CTX_new());
  // The certificates carried in the signature only help to build the chain; its root has to come
  // from store.
  if (!chain || !ssl().X509_STORE_CTX_init(chain.get(), store.get(), signer, p7->d.sign->cert)) return CERT_E_CHAINING;
  ssl().X509_STORE_CTX_set_purpose(chain.get(), X509_PURPOSE_ANY);
  if (ssl().X509_verify_cert(chain.get()) != 1) {
    // Separates a date problem from a missing or unlisted root; any other chain error becomes
    // CERT_E_CHAINING.
    switch (ssl().X509_STORE_CTX_get_error(chain.get())) {
      case X509_V_ERR_CERT_HAS_EXPIRED:
      case X509_V_ERR_CERT_NOT_YET_VALID:
        return CERT_E_EXPIRED;
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
      case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
      case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        return CERT_E_UNTRUSTEDROOT;
      default:
        return CERT_E_CHAINING;
    }
  }
  // A valid chain is not enough: the signer's own certificate must equal one in this store.
  for (auto &publisher : store_certificates(u"TrustedPublisher"))
    if (ssl().X509_cmp(publisher.get(), signer) == 0) return 0;
  return TRUST_E_SUBJECT_NOT_TRUSTED;
}

}  // namespace

// The result is the return value itself, with 0 for success; the last error is not set here.
QVAPI LONG WINAPI WinVerifyTrust(HWND, GUID *pgActionID, LPVOID pWVTData) {
  static const GUID kVerifyV2 = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  if (!pgActionID || std::memcmp(pgActionID, &kVerifyV2, sizeof(GUID)) != 0) return TRUST_E_ACTION_UNKNOWN;
  auto *data = static_cast<WINTRUST_DATA *>(pWVTData);
  // cbStruct is checked before the later fields are read, so a caller with a shorter structure is
  // refused.
  if (!data || data->cbStruct < sizeof(WINTRUST_DATA) || data->dwUnionChoice != WTD_CHOICE_FILE || !data->pFile ||
      !data->pFile->pcwszFilePath)
    return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  // Verification keeps no state between calls, so closing has nothing to release.
  if (data->dwStateAction == WTD_STATEACTION_CLOSE) return 0;
  auto path = qv::host_path(qv::wview(data->pFile->pcwszFilePath));
  if (!path) return CRYPT_E_FILE_ERROR;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return CRYPT_E_FILE_ERROR;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    return verify_cabinet(bytes);
  } catch (const std::bad_alloc &) {
    return static_cast<LONG>(ERROR_NOT_ENOUGH_MEMORY);
  }
}

QVAPI BOOL WINAPI CertAddEncodedCertificateToSystemStoreW(LPCWSTR szCertStoreName, const BYTE *pbCertEncoded,
                                                          DWORD cbCertEncoded) {
  if (!szCertStoreName || !pbCertEncoded || !cbCertEncoded) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string store = szCertStoreName;
  // The name becomes a folder name, so separators, colons and dots are refused: Root passes, while
  // ..\Root would lead out of CertStore.
  if (store.empty() || store.find_first_of(u"\\/:.") != std::u16string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (DWORD error = load_crypto()) {
    SetLastError(error);
    return FALSE;
  }
  const unsigned char *p = pbCertEncoded;
  X509Ptr cert(ssl().d2i_X509(nullptr, &p, static_cast<long>(cbCertEncoded)));
  // d2i_X509 leaves p after the certificate it parsed. Requiring the exact end refuses trailing
  // bytes, so the saved file holds one certificate and nothing else.
  if (!cert || p != pbCertEncoded + cbCertEncoded) {
    SetLastError(static_cast<DWORD>(CRYPT_E_FILE_ERROR));
    return FALSE;
  }
  // Entries in these stores decide which signatures verify_cabinet accepts, so adding one needs an
  // administrator.
  if (!qv::security::effective_identity().admin) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The same location that store_certificates reads, so a certificate added to Root or
  // TrustedPublisher counts from the next verification.
  auto folder = qv::host_path(u"C:\\Windows\\System32\\CertStore\\" + store);
  if (!folder) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // Named by the certificate's SHA-1 thumbprint, so adding it again changes nothing.
  unsigned char thumb[20];
  unsigned int n = 0;
  ssl().X509_digest(cert.get(), ssl().EVP_sha1(), thumb, &n);
  char name[48] = {};
  // Each byte writes two hex digits and a terminator that the next one overwrites. The 20 bytes
  // need 41 characters, which fit in name.
  for (unsigned i = 0; i < n; ++i) std::snprintf(name + 2 * i, 3, "%02X", thumb[i]);
  std::error_code ec;
  fs::create_directories(*folder, ec);
  std::ofstream out(fs::path(*folder) / (std::string(name) + ".cer"), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(pbCertEncoded), cbCertEncoded);
  // Also catches a folder that could not be created, since ec is not examined and the file then
  // fails to open.
  if (!out) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}
