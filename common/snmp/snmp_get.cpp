// GET request and GetResponse messages of the SNMP coder.
#include "snmp_get.h"

#include <cstring>

namespace qvsnmp {

namespace {

// Inner content is built in stack buffers of this size, so a binding list, PDU or message body
// beyond it gives kBerTooSmall however large `room` is.
constexpr size_t kScratch = 4096;

int write_binding(BerSink &list, const SnmpRequestBinding &b) {
  BerScratch<kScratch> s;
  if (b.arcs && BerOidEncodable(b.arcs, b.count)) {
    // Each arc takes at most five bytes; measure in a sink large enough for any name we keep.
    BerScratch<kSnmpMaxNameBytes * 5 + 8> content;
    // put does not test the room, so the arc count is limited first: 128 arcs give at most 1 + 126
    // * 5 = 631 bytes, within the 648 here.
    if (b.count <= kSnmpMaxNameBytes) BerPutOidContent(content.sink, b.arcs, b.count);
    if (b.count <= kSnmpMaxNameBytes && content.sink.size() <= kSnmpMaxNameBytes)
      if (int r = BerWriteElement(s.sink, kTagOid, content.sink.data(), content.sink.size())) return r;
  }
  if (b.null_value)
    if (int r = BerWriteElement(s.sink, kTagNull, nullptr, 0)) return r;
  return BerWriteElement(list, kTagSequence, s.sink.data(), s.sink.size());
}

}  // namespace

int SnmpEncodeRequest(uint8_t pdu_tag, int32_t request_id, const char *community, const SnmpRequestBinding *bindings,
                      size_t count, uint8_t *out, size_t room) {
  // Built from the inside out, since a header needs the length of its finished content: bindings,
  // PDU, message, then `out`.
  BerScratch<kScratch> list;
  for (size_t i = 0; i < count; ++i)
    if (int r = write_binding(list.sink, bindings[i])) return r;
  BerScratch<kScratch> pdu;
  if (int r = BerWriteInteger(pdu.sink, kTagInteger, request_id)) return r;
  if (int r = BerWriteInteger(pdu.sink, kTagInteger, 0)) return r;
  if (int r = BerWriteInteger(pdu.sink, kTagInteger, 0)) return r;
  if (int r = BerWriteElement(pdu.sink, kTagSequence, list.sink.data(), list.sink.size())) return r;
  BerScratch<kScratch> message;
  if (int r = BerWriteInteger(message.sink, kTagInteger, 0)) return r;
  // An empty community still writes its element, 04 00.
  if (community)
    if (int r = BerWriteElement(message.sink, kTagOctets, reinterpret_cast<const uint8_t *>(community),
                                std::strlen(community)))
      return r;
  if (int r = BerWriteElement(message.sink, pdu_tag, pdu.sink.data(), pdu.sink.size())) return r;
  // `out` is first touched here, so a failure returned above leaves it unchanged.
  BerSink sink(out, room);
  if (int r = BerWriteElement(sink, kTagSequence, message.sink.data(), message.sink.size())) return r;
  return static_cast<int>(sink.size());
}

namespace {

// The content of the element just announced, inside the datagram.
int content(BerReader &in, size_t n, const uint8_t *&p) {
  // skip does not check, and a cursor past the end would make left() wrap to a huge size.
  if (n > in.left()) return kBerMalformed;
  p = in.here();
  in.skip(n);
  return 0;
}

int read_value(BerReader &in, SnmpAnswerValue &v) {
  uint32_t tag;
  size_t n;
  if (int r = in.identifier(tag)) return r;
  if (int r = in.length(n)) return r;
  if (n > in.left()) return kBerMalformed;
  switch (tag) {
    case kTagInteger:
    case kTagCounter:
    case kTagGauge:
    case kTagTimeTicks: {
      uint32_t number;
      if (BerReadIntegerContent(in, n, tag == kTagInteger, number)) return kBerMalformed;
      // The unsigned kinds share this signed field: a counter of 4294967295 is stored as -1 and
      // has to be cast back to uint32_t.
      v.number = static_cast<int32_t>(number);
      break;
    }
    case kTagOctets:
    case kTagNull:
    case kTagSequence:
    case kTagIpAddress:
    case kTagOpaque:
      if (int r = content(in, n, v.bytes)) return r;
      v.length = n;
      break;
    case kTagOid:
      // Too many arcs is the one failure told apart. v.tag is then still kTagNull, though the
      // first 32 arcs are filled in.
      if (int r = BerReadOidContent(in, n, v.arcs, kSnmpValueArcs, v.arc_count)) return r == kBerTooLong ? r : kBerMalformed;
      break;
    default: return kBerMalformed;
  }
  // High tags have bit 31 set and ended in the default case, so the tag fits a byte here.
  v.tag = static_cast<uint8_t>(tag);
  return 0;
}

}  // namespace

int SnmpDecodeResponse(const uint8_t *data, size_t n, const char *community, SnmpAnswer &out) {
  out = SnmpAnswer{};
  if (!data) return kBerMalformed;
  BerReader in(data, n);
  size_t len;
  const uint8_t *p;
  if (in.header(kTagSequence, len) || len > in.left()) return kBerMalformed;
  // Each level gets a reader cut to its own length, so an inner length cannot reach past the
  // element around it.
  BerReader message(in.here(), len);
  int32_t version;
  if (BerReadInteger(message, version)) return kBerMalformed;
  if (message.header(kTagOctets, len) || content(message, len, p)) return kBerMalformed;
  size_t expected = community ? std::strlen(community) : 0;
  // Compared before the PDU is read, so a foreign answer leaves `out` at its defaults. The test of
  // len keeps a null community away from memcmp.
  if (len != expected || (len && std::memcmp(p, community, len) != 0)) return kSnmpForeignCommunity;
  if (message.header(kTagGetResponse, len) || len > message.left()) return kBerMalformed;
  BerReader pdu(message.here(), len);
  if (BerReadInteger(pdu, out.request_id) || BerReadInteger(pdu, out.error_status) ||
      BerReadInteger(pdu, out.error_index))
    return kBerMalformed;
  if (pdu.header(kTagSequence, len) || len > pdu.left()) return kBerMalformed;
  BerReader list(pdu.here(), len);
  // An empty binding list fails here, as it has no identifier to read.
  if (list.header(kTagSequence, len) || len > list.left()) return kBerMalformed;
  BerReader binding(list.here(), len);
  if (binding.header(kTagOid, len) || content(binding, len, out.name)) return kBerMalformed;
  out.name_length = len;
  int r = read_value(binding, out.value);
  if (r == kBerTooLong) return r;
  return r ? kBerMalformed : 0;
}

}  // namespace qvsnmp
