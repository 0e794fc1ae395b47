// The client's wire to a device: one frame per request and per answer, inside TLS (docs/linkapi-wire.md).
// Pure encoding and decoding, kept apart from the connection so the decoder can be fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "linkapi_records.h"

namespace qv::linkapi::wire {

enum Op : uint16_t {
  kOpConfiguration = 1,
  kOpCapability = 2,
  kOpLogin = 3,
  kOpLogout = 4,
  kOpEncryption = 5,
  kOpPermanent = 6,
  kOpFileInfo = 7,
  kOpMiddleServer = 8,
};

inline constexpr size_t kHeadSize = 16;
inline constexpr size_t kDetailMax = 1024;  // longest error text an answer may carry
inline constexpr size_t kTextMax = 1024;    // longest text a login sends per field
inline constexpr uint16_t kVersion = 1;

#pragma pack(push, 1)
struct RequestHead {
  char magic[4];  // "QVLA"
  uint16_t version;
  uint16_t op;
  uint8_t flag;  // the configuration's flag, echoed
  uint8_t reserved[3];
  uint32_t length;  // payload bytes that follow
};
struct AnswerHead {
  char magic[4];  // "QVLR"
  uint16_t op;    // the op answered
  uint16_t reserved;
  int32_t status;
  uint32_t length;
};
#pragma pack(pop)
static_assert(sizeof(RequestHead) == kHeadSize && offsetof(RequestHead, length) == 12);
static_assert(sizeof(AnswerHead) == kHeadSize && offsetof(AnswerHead, status) == 8);

// Bytes that are wiped when they go: a login's payload carries passwords.
class SecretBytes {
 public:
  SecretBytes() = default;
  SecretBytes(const SecretBytes &) = delete;
  SecretBytes &operator=(const SecretBytes &) = delete;
  ~SecretBytes();
  std::vector<uint8_t> &bytes() { return bytes_; }
  const std::vector<uint8_t> &bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// A request frame: head and payload.
void BuildRequest(uint16_t op, uint8_t flag, const uint8_t *payload, size_t length, std::vector<uint8_t> &out);

// The login's payload; null pointers and texts send as absent or empty, texts are cut at kTextMax bytes,
// at most ten items with at most one value each.
void EncodeLogin(const LoginRecord *record, const char *interimName, const InterimLoginItems *items,
                 SecretBytes &out);

// The payload an answer head announces, or -1 when it is no answer to `op` or longer than such an answer
// may be (`answerSize` bytes when it succeeded, kDetailMax when it carries a refusal).
long AnswerPayloadLength(uint16_t op, const uint8_t *head, size_t answerSize);

// A whole answer frame to `op`: a success copies its payload into `out` (at most `outSize` bytes; the rest
// keeps what the caller put there); any other status leaves `out` alone and gives the text it carries in
// `detail`. kStatusMalformed for a frame that does not decode.
int32_t DecodeAnswer(uint16_t op, const uint8_t *frame, size_t length, uint8_t *out, size_t outSize,
                     std::string *detail);

}  // namespace qv::linkapi::wire
