// BER coding of SNMPv1 messages (RFC 1157): a PDU record to a message and back. Pure computation over
// caller buffers and fixed stack scratch areas; every read stops at the end of the datagram, and a
// malformed, truncated or hostile message is refused with a negative code.
//
// Unsigned values (Counter, Gauge, TimeTicks, and ENUMERATED on reading) are written the way BER requires:
// the shortest big-endian form with a leading zero byte when the top bit would be set, so 4294967295 is
// 41 05 00 FF FF FF FF; such 5-byte contents are accepted on reading.
#include <chrono>
#include <cstring>

#include "snmp/osnmp.h"
#include "snmp_ber.h"

namespace {

using qvsnmp::BerSink;
using qvsnmp::kBerHighTag;
using qvsnmp::kTagCounter;
using qvsnmp::kTagEnumerated;
using qvsnmp::kTagGauge;
using qvsnmp::kTagInteger;
using qvsnmp::kTagIpAddress;
using qvsnmp::kTagNull;
using qvsnmp::kTagOctets;
using qvsnmp::kTagOid;
using qvsnmp::kTagPdu;
using qvsnmp::kTagSequence;
using qvsnmp::kTagTimeTicks;
using Sink = qvsnmp::BerSink;
template <size_t N>
using Scratch = qvsnmp::BerScratch<N>;

// BER puts an element's length before its content, so each level is built in a stack scratch of
// its own and then copied into the level above.
constexpr size_t kMessageScratch = 4096;
constexpr size_t kVarBindScratch = 1024;
constexpr size_t kOidScratch = 1024;
constexpr size_t kReadCellScratch = 4096;
constexpr uint32_t kHighTag = kBerHighTag;
// Codes from the BER helpers are returned to callers unchanged, so these values must stay equal to
// the engine's own.
static_assert(qvsnmp::kBerTooLong == OSNMP_ERR_OID_TOO_LONG && qvsnmp::kBerUnsupported == OSNMP_ERR_UNSUPPORTED &&
              qvsnmp::kBerTooSmall == OSNMP_ERR_TOO_SMALL && qvsnmp::kBerMalformed == OSNMP_ERR_MALFORMED);

size_t identifier_size(uint32_t tag) { return qvsnmp::BerIdentifierSize(tag); }
size_t length_size(size_t length) { return qvsnmp::BerLengthSize(length); }
int write_element(Sink &sink, uint32_t tag, const uint8_t *content, size_t n) {
  return qvsnmp::BerWriteElement(sink, tag, content, n);
}
int write_integer(Sink &sink, uint8_t tag, int32_t value) { return qvsnmp::BerWriteInteger(sink, tag, value); }
int write_unsigned(Sink &sink, uint8_t tag, uint32_t value) { return qvsnmp::BerWriteUnsigned(sink, tag, value); }

// The first two arcs share one byte, 40 * first + second, so 1.3 becomes 2B. Each later arc is
// written in base 128 with the top bit set on every byte but its last, so 57013 becomes 83 BD 35.
// A name of fewer than two arcs is written as a single zero byte, and arcs past OSNMP_MAX_ARCS are
// dropped.
int write_oid(Sink &sink, const OSnmpOid &oid) {
  Scratch<kOidScratch> s;
  int count = oid.count > OSNMP_MAX_ARCS ? OSNMP_MAX_ARCS : oid.count;
  if (count < 2) {
    s.sink.put(0);
  } else {
    uint32_t arcs[OSNMP_MAX_ARCS];
    for (int i = 0; i < count; ++i) arcs[i] = oid.arcs[i];
    s.sink.put(static_cast<uint8_t>(40 * arcs[0] + arcs[1]));
    for (int i = 2; i < count; ++i) qvsnmp::BerPutBase128(s.sink, arcs[i]);
  }
  return write_element(sink, kTagOid, s.sink.data(), s.sink.size());
}

uint32_t read_u32(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The layout of the value area depends on the type: a 16-bit length and then the text for OCTETS,
// a whole OSnmpOid record for OID, four address bytes in order for IPADDRESS, and a 32-bit integer
// in host order for the numbers. read_value fills the area in the same layout.
int write_value(Sink &sink, const OSnmpVarBind &cell) {
  const uint8_t *value = OSnmpValueArea(&cell);
  switch (cell.type) {
    case OSNMP_TYPE_INTEGER: return write_integer(sink, kTagInteger, static_cast<int32_t>(read_u32(value)));
    case OSNMP_TYPE_COUNTER: return write_unsigned(sink, kTagCounter, read_u32(value));
    case OSNMP_TYPE_GAUGE: return write_unsigned(sink, kTagGauge, read_u32(value));
    case OSNMP_TYPE_TIMETICKS: return write_unsigned(sink, kTagTimeTicks, read_u32(value));
    case OSNMP_TYPE_OCTETS: {
      uint16_t n;
      std::memcpy(&n, value, 2);
      if (n > OSnmpValueRoom(&cell) - 2) return OSNMP_ERR_TOO_SMALL;  // never read past the cell
      return write_element(sink, kTagOctets, value + 2, n);
    }
    case OSNMP_TYPE_OID: {
      OSnmpOid oid;
      std::memcpy(&oid, value, sizeof oid);
      return write_oid(sink, oid);
    }
    case OSNMP_TYPE_IPADDRESS: return write_element(sink, kTagIpAddress, value, 4);
    case OSNMP_TYPE_NULL: return write_element(sink, kTagNull, nullptr, 0);
    default: return OSNMP_ERR_UNSUPPORTED;
  }
}

int write_varbind(Sink &sink, const OSnmpVarBind &cell) {
  Scratch<kVarBindScratch> s;
  if (int r = write_oid(s.sink, cell.name)) return r;
  if (int r = write_value(s.sink, cell)) return r;
  return write_element(sink, kTagSequence, s.sink.data(), s.sink.size());
}

// An empty list still gives a sequence, with no content (30 00), because the message form requires
// the list to be present.
int write_varbind_list(Sink &sink, const OSnmpVarBindList &list) {
  Scratch<kMessageScratch> s;
  for (int i = 0; i < list.count && i < OSNMP_MAX_VARBINDS; ++i)
    if (int r = write_varbind(s.sink, *list.cells[i])) return r;
  return write_element(sink, kTagSequence, s.sink.data(), s.sink.size());
}

int write_request_body(Sink &body, const OSnmpRequestForm &form) {
  if (int r = write_integer(body, kTagInteger, form.requestId)) return r;
  if (int r = write_integer(body, kTagInteger, form.errorStatus)) return r;
  if (int r = write_integer(body, kTagInteger, form.errorIndex)) return r;
  return write_varbind_list(body, form.list);
}

uint32_t tick_count() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<uint32_t>(ms.count());
}

// A zero time stamp in the form means "now" and is filled in from the steady clock: 12345 ms
// becomes 1234 ticks.
int write_trap_body(Sink &body, const OSnmpTrapForm &form) {
  if (int r = write_oid(body, form.enterprise)) return r;
  if (int r = write_element(body, kTagIpAddress, form.agentAddress, 4)) return r;
  if (int r = write_integer(body, kTagInteger, form.genericTrap)) return r;
  if (int r = write_integer(body, kTagInteger, form.specificTrap)) return r;
  // TimeTicks count hundredths of a second.
  uint32_t stamp = form.timeStamp ? form.timeStamp : tick_count() / 10;
  if (int r = write_unsigned(body, kTagTimeTicks, stamp)) return r;
  return write_varbind_list(body, form.list);
}

}  // namespace

// Builds the message from the inside out: version and community go into one scratch, the body into
// another, and the body is then added to the first under its PDU tag. *length holds the buffer's
// room on entry and the message size on success.
int OSnmpEncode(OSnmpPdu *pdu, uint8_t *buffer, int *length) {
  if (!pdu || !length) return OSNMP_ERR_BAD_ARGUMENT;
  if (pdu->type < 0 || pdu->type > OSNMP_PDU_TRAP) return OSNMP_ERR_UNSUPPORTED;
  if (pdu->communityLength > OSNMP_COMMUNITY_ROOM) return OSNMP_ERR_TOO_SMALL;
  Scratch<kMessageScratch> message;
  if (int r = write_integer(message.sink, kTagInteger, pdu->version)) return r;
  if (int r = write_element(message.sink, kTagOctets, reinterpret_cast<const uint8_t *>(pdu->community),
                            pdu->communityLength))
    return r;
  Scratch<kMessageScratch> body;
  int r = pdu->type == OSNMP_PDU_TRAP ? write_trap_body(body.sink, pdu->trap) : write_request_body(body.sink, pdu->request);
  if (r) return r;
  if (int e = write_element(message.sink, kTagPdu + static_cast<uint32_t>(pdu->type), body.sink.data(), body.sink.size()))
    return e;
  // The outer header is sized before anything is written to the caller's buffer: 200 bytes of
  // content need 1 tag byte and 2 length bytes (81 C8), so total is 203.
  size_t total = identifier_size(kTagSequence) + length_size(message.sink.size()) + message.sink.size();
  // A null buffer is a size query: *length receives the size and the result is 0. A buffer that is
  // too small also gets the needed size in *length, but with OSNMP_ERR_TOO_SMALL and nothing
  // written. A negative *length counts as no room.
  if (!buffer || total > static_cast<size_t>(*length < 0 ? 0 : *length)) {
    *length = static_cast<int>(total);
    return buffer ? OSNMP_ERR_TOO_SMALL : 0;
  }
  Sink out(buffer, total);
  write_element(out, kTagSequence, message.sink.data(), message.sink.size());
  *length = static_cast<int>(total);
  return 0;
}

namespace {

using Reader = qvsnmp::BerReader;

int read_integer_content(Reader &in, size_t n, bool sign, uint32_t &out) {
  return qvsnmp::BerReadIntegerContent(in, n, sign, out);
}

int read_integer(Reader &in, int32_t &out) { return qvsnmp::BerReadInteger(in, out); }

// OCTET STRING content into `room` bytes, a zero after it when shorter.
int read_octets_content(Reader &in, size_t n, uint8_t *dest, size_t room, uint16_t &stored) {
  // The datagram's end is tested before the room, so a length that runs past the data is malformed
  // even when it would not fit either. With n equal to room no zero is added, so readers must go
  // by the stored length.
  if (n > in.left()) return OSNMP_ERR_MALFORMED;
  if (n > room) return OSNMP_ERR_TOO_SMALL;
  std::memcpy(dest, in.here(), n);
  if (n < room) dest[n] = 0;
  in.skip(n);
  stored = static_cast<uint16_t>(n);
  return 0;
}

// The record keeps 16 bits of an arc: a larger arc is refused rather than cut, so that it never names
// another object.
int read_oid_content(Reader &in, size_t n, OSnmpOid &oid) {
  // At most OSNMP_MAX_ARCS - 1 arcs are accepted, one fewer than the record can hold.
  uint32_t arcs[OSNMP_MAX_ARCS - 1];
  size_t count = 0;
  std::memset(&oid, 0, sizeof oid);
  if (int r = qvsnmp::BerReadOidContent(in, n, arcs, OSNMP_MAX_ARCS - 1, count)) return r;
  for (size_t i = 0; i < count; ++i) {
    // Cut to 16 bits, 65537 would turn into arc 1.
    if (arcs[i] > 0xFFFF) return OSNMP_ERR_MALFORMED;
    oid.arcs[i] = static_cast<uint16_t>(arcs[i]);
  }
  oid.count = static_cast<uint16_t>(count);
  return 0;
}

int read_oid(Reader &in, OSnmpOid &oid) {
  size_t n;
  if (int r = in.header(kTagOid, n)) return r;
  return read_oid_content(in, n, oid);
}

// Reads one value into the cell; *known is false for a tag without a type code (content skipped).
int read_value(Reader &in, OSnmpVarBind &cell, bool &known) {
  uint32_t tag;
  size_t n;
  if (int r = in.identifier(tag)) return r;
  if (int r = in.length(n)) return r;
  uint8_t *value = OSnmpValueArea(&cell);
  known = true;
  uint32_t v = 0;
  switch (tag) {
    case kTagInteger:
    case kTagEnumerated:
      cell.type = OSNMP_TYPE_INTEGER;
      // Only INTEGER is read as signed. ENUMERATED is read as unsigned but stored under the
      // INTEGER type code.
      if (int r = read_integer_content(in, n, tag == kTagInteger, v)) return r;
      std::memcpy(value, &v, 4);
      return 0;
    case kTagCounter:
    case kTagGauge:
    case kTagTimeTicks:
      cell.type = tag == kTagCounter ? OSNMP_TYPE_COUNTER : tag == kTagGauge ? OSNMP_TYPE_GAUGE : OSNMP_TYPE_TIMETICKS;
      if (int r = read_integer_content(in, n, false, v)) return r;
      std::memcpy(value, &v, 4);
      return 0;
    case kTagOctets: {
      cell.type = OSNMP_TYPE_OCTETS;
      uint16_t stored;
      // The text goes in after the two length bytes, and the length is stored only once the text
      // has been accepted.
      if (int r = read_octets_content(in, n, value + 2, OSnmpValueRoom(&cell) - 2, stored)) return r;
      std::memcpy(value, &stored, 2);
      return 0;
    }
    case kTagOid: {
      cell.type = OSNMP_TYPE_OID;
      OSnmpOid oid;
      if (int r = read_oid_content(in, n, oid)) return r;
      std::memcpy(value, &oid, sizeof oid);
      return 0;
    }
    case kTagIpAddress:
      cell.type = OSNMP_TYPE_IPADDRESS;
      if (n != 4) return OSNMP_ERR_UNSUPPORTED;
      if (in.left() < 4) return OSNMP_ERR_MALFORMED;
      std::memcpy(value, in.here(), 4);
      in.skip(4);
      return 0;
    case kTagNull: cell.type = OSNMP_TYPE_NULL; break;
    default: known = false; break;
  }
  // NULL and unknown tags end up here. Their content must be stepped over so that the next varbind
  // is read from its own first byte.
  if (n > in.left()) return OSNMP_ERR_MALFORMED;
  in.skip(n);
  return 0;
}

// One varbind into a new cell of the list; values without a type code are left out.
int read_varbind(Reader &in, OSnmpVarBindList &list) {
  // The size of a cell is known only after its value has been read, so the varbind is read into a
  // large stack cell first and then copied to a heap cell of the right size. extra is set before
  // read_value because the room for text is taken from the cell.
  alignas(OSnmpVarBind) uint8_t scratch[kReadCellScratch];
  auto *cell = reinterpret_cast<OSnmpVarBind *>(scratch);
  std::memset(cell, 0, sizeof *cell);
  cell->extra = static_cast<int32_t>(kReadCellScratch - sizeof(OSnmpVarBind));
  size_t n;
  if (int r = in.header(kTagSequence, n)) return r;
  if (int r = read_oid(in, cell->name)) return r;
  bool known = false;
  if (int r = read_value(in, *cell, known)) return r;
  if (!known) return 0;
  int32_t extra = 0;
  if (cell->type == OSNMP_TYPE_OCTETS) {
    uint16_t stored;
    std::memcpy(&stored, OSnmpValueArea(cell), 2);
    // Room is needed for the 2-byte length, the text and two bytes after it, the first of which
    // takes the closing zero. A text of 300 bytes needs 304, and only the part beyond
    // OSNMP_VALUE_BASE counts as extra.
    extra = stored + 4 > OSNMP_VALUE_BASE ? stored + 4 - OSNMP_VALUE_BASE : 0;
  }
  OSnmpVarBind *kept = OSnmpNewVarBind(extra, nullptr);
  if (!kept) return OSNMP_ERR_TOO_SMALL;
  std::memcpy(kept, cell, sizeof(OSnmpVarBind) + static_cast<size_t>(extra));
  // The copy above brought along the scratch cell's much larger extra, which would overstate the
  // room of the heap cell.
  kept->extra = extra;
  list.cells[list.count++] = kept;
  return 0;
}

int read_message_head(Reader &in, OSnmpPdu &pdu, int total) {
  size_t n;
  if (int r = in.header(kTagSequence, n)) return r;
  // The outer sequence must fill the datagram exactly: after a 2-byte header, a 45-byte datagram
  // must announce 43. Trailing bytes are refused as well as missing ones.
  if (n != in.left() || in.left() > static_cast<size_t>(total)) return OSNMP_ERR_MALFORMED;
  if (int r = read_integer(in, pdu.version)) return r;
  size_t community;
  if (int r = in.header(kTagOctets, community)) return r;
  return read_octets_content(in, community, reinterpret_cast<uint8_t *>(pdu.community), OSNMP_COMMUNITY_ROOM - 2,
                             pdu.communityLength);
}

int read_pdu_type(Reader &in, OSnmpPdu &pdu) {
  uint32_t tag;
  if (int r = in.identifier(tag)) return r;
  if ((tag & kTagPdu) != kTagPdu || (tag & kHighTag)) return OSNMP_ERR_MALFORMED;
  uint32_t type = tag & ~static_cast<uint32_t>(kTagPdu);
  // A trap has a different body that is not read here, so it is reported as unsupported. This test
  // must come before the next one, which would call it malformed.
  if (type == OSNMP_PDU_TRAP) return OSNMP_ERR_UNSUPPORTED;
  if (type > OSNMP_PDU_SET) return OSNMP_ERR_MALFORMED;
  pdu.type = static_cast<int32_t>(type);
  size_t n;
  return in.length(n);  // the body is read to the end of the datagram
}

}  // namespace

// The list count is reset without freeing old cells, so a reused PDU must be freed first. When an
// error is returned halfway through the list, the cells read so far stay in it and the caller has
// to release them with OSnmpFreePduVarBinds.
int OSnmpDecode(OSnmpPdu *pdu, const uint8_t *data, int length) {
  if (!pdu) return OSNMP_ERR_BAD_ARGUMENT;
  if (!data || length <= 0) return OSNMP_ERR_MALFORMED;
  Reader in(data, static_cast<size_t>(length));
  pdu->request.list.count = 0;
  if (int r = read_message_head(in, *pdu, length)) return r;
  if (int r = read_pdu_type(in, *pdu)) return r;
  OSnmpRequestForm &form = pdu->request;
  if (int r = read_integer(in, form.requestId)) return r;
  if (int r = read_integer(in, form.errorStatus)) return r;
  if (int r = read_integer(in, form.errorIndex)) return r;
  size_t n;
  if (int r = in.header(kTagSequence, n)) return r;
  // The end of the datagram closes the list, not the length in its header. Once OSNMP_MAX_VARBINDS
  // cells are held, the remaining varbinds are left unread and the result is still 0.
  while (!in.empty() && form.list.count < OSNMP_MAX_VARBINDS)
    if (int r = read_varbind(in, form.list)) return r;
  return 0;
}
