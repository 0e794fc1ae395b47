/*
 * Packs login data and request heads into byte vectors and checks answer frames before any of
 * their payload reaches the caller. EncodeLogin produces a payload that BuildRequest can put
 * behind a 16-byte head. On the way back, AnswerPayloadLength judges the head alone, and
 * DecodeAnswer relies on it before touching the body. The functions share no state; buffers belong
 * to the caller.
 */
#include "wire.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

namespace qv::linkapi::wire {
namespace {

void Put(std::vector<uint8_t> &out, const void *data, size_t n) {
  const auto *p = static_cast<const uint8_t *>(data);
  out.insert(out.end(), p, p + n);
}
// Copies the value's in-memory bytes, so integers go out in the host's byte order.
template <class T>
void PutValue(std::vector<uint8_t> &out, T value) {
  Put(out, &value, sizeof value);
}
// A 16-bit byte count precedes the text and no terminator is sent: "ab" takes 4 bytes.
void PutText(std::vector<uint8_t> &out, const char *text) {
  const uint16_t n = text ? static_cast<uint16_t>(strnlen(text, kTextMax)) : 0;
  PutValue(out, n);
  if (n) Put(out, text, n);
}

}  // namespace

SecretBytes::~SecretBytes() {
  // A plain memset on memory about to be freed could be optimised away; OPENSSL_cleanse is not.
  if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

void BuildRequest(uint16_t op, uint8_t flag, const uint8_t *payload, size_t length, std::vector<uint8_t> &out) {
  // Zero-initialising keeps the reserved bytes at 0 on the wire.
  RequestHead head{};
  std::memcpy(head.magic, "QVLA", 4);
  head.version = kVersion;
  head.op = op;
  head.flag = flag;
  head.length = static_cast<uint32_t>(length);
  out.clear();
  out.reserve(kHeadSize + length);
  Put(out, &head, sizeof head);
  if (length) Put(out, payload, length);
}

void EncodeLogin(const LoginRecord *record, const char *interimName, const InterimLoginItems *items,
                 SecretBytes &secret) {
  std::vector<uint8_t> &out = secret.bytes();
  // Room for the largest login up front, so no reallocation leaves a copy of a password behind.
  out.clear();
  // The terms follow the write order below: two presence bytes, kind, server number, five record
  // texts, two interim texts, item count, items. A new field needs its room added here.
  out.reserve(2 + 4 + 2 + 5 * (2 + kTextMax) + 2 * (2 + kTextMax) + 2 +
              kInterimLoginItemMax * (2 + kTextMax + 2 + 2 + kTextMax));
  PutValue<uint8_t>(out, record ? 1 : 0);
  if (record) {
    PutValue<int32_t>(out, record->kind);
    PutValue<uint16_t>(out, record->serverNumber);
    PutText(out, record->userName);
    PutText(out, record->userPassword);
    PutText(out, record->departmentName);
    PutText(out, record->departmentPassword);
    PutText(out, record->extra);
  }
  const bool interim = interimName && items;
  PutValue<uint8_t>(out, interim ? 1 : 0);
  if (!interim) return;
  PutText(out, interimName);
  PutText(out, items->head.closingText);
  // A negative count sends no items, and one above the maximum is cut to it.
  const int count = std::clamp<int>(items->head.itemCount, 0, kInterimLoginItemMax);
  PutValue<uint16_t>(out, static_cast<uint16_t>(count));
  for (int i = 0; i < count; ++i) {
    const InterimLoginItem &item = items->items[i];
    const bool hasValue = item.valueCount > 0 && item.values[0];
    PutText(out, item.name);
    PutValue<uint16_t>(out, hasValue ? 1 : 0);
    if (hasValue) PutText(out, item.values[0]);
  }
}

// `head` must have kHeadSize readable bytes, since they are copied before any check.
long AnswerPayloadLength(uint16_t op, const uint8_t *head, size_t answerSize) {
  AnswerHead h;
  std::memcpy(&h, head, sizeof h);
  if (std::memcmp(h.magic, "QVLR", 4) != 0 || h.op != op) return -1;
  const size_t limit = h.status == kStatusOk ? answerSize : kDetailMax;
  if (h.length > limit) return -1;
  return static_cast<long>(h.length);
}

int32_t DecodeAnswer(uint16_t op, const uint8_t *frame, size_t length, uint8_t *out, size_t outSize,
                     std::string *detail) {
  if (detail) detail->clear();
  if (!frame || length < kHeadSize) return kStatusMalformed;
  const long payload = AnswerPayloadLength(op, frame, outSize);
  // The length must match exactly: a payload of 20 needs a frame of 36 bytes, neither more nor
  // less.
  if (payload < 0 || length != kHeadSize + static_cast<size_t>(payload)) return kStatusMalformed;
  AnswerHead h;
  std::memcpy(&h, frame, sizeof h);
  const uint8_t *body = frame + kHeadSize;
  if (h.status == kStatusOk) {
    if (payload && out) std::memcpy(out, body, static_cast<size_t>(payload));
    return kStatusOk;
  }
  if (detail) {
    const auto *text = reinterpret_cast<const char *>(body);
    // The text ends at the first zero byte or at the payload's end, so it needs no terminator.
    detail->assign(text, strnlen(text, static_cast<size_t>(payload)));
  }
  return h.status;
}

}  // namespace qv::linkapi::wire
