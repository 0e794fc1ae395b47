// SNMPv1 request and GetResponse messages over the BER primitives: what a manager that only asks GET
// needs. Bindings carry object identifiers of 32-bit arcs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "snmp_ber.h"

namespace qvsnmp {

constexpr size_t kSnmpMaxNameBytes = 128;     // content bytes of a name that is still sent
constexpr size_t kSnmpValueArcs = 32;         // arcs kept of an answer's OBJECT IDENTIFIER value
constexpr int kSnmpForeignCommunity = -5;     // the answer names another community

struct SnmpRequestBinding {
  const uint32_t *arcs;
  size_t count;
  bool null_value;  // the value is NULL (a GET); otherwise no value element is written
};

// The whole message: SEQUENCE {version 0, community (left out when null), PDU {id, 0, 0, bindings}}.
// A name that cannot be encoded (see BerOidEncodable, or longer than kSnmpMaxNameBytes) goes without its
// OBJECT IDENTIFIER. Returns the message size, or kBerTooSmall when it does not fit `room`.
int SnmpEncodeRequest(uint8_t pdu_tag, int32_t request_id, const char *community, const SnmpRequestBinding *bindings,
                      size_t count, uint8_t *out, size_t room);

struct SnmpAnswerValue {
  uint8_t tag = kTagNull;
  int32_t number = 0;                 // INTEGER, Counter32, Gauge32, TimeTicks
  const uint8_t *bytes = nullptr;     // OCTET STRING, SEQUENCE, IpAddress, Opaque: inside the datagram
  size_t length = 0;
  uint32_t arcs[kSnmpValueArcs] = {};  // OBJECT IDENTIFIER
  size_t arc_count = 0;
};

struct SnmpAnswer {
  int32_t request_id = 0;
  int32_t error_status = 0;
  int32_t error_index = 0;
  const uint8_t *name = nullptr;  // the first binding's OBJECT IDENTIFIER content, inside the datagram
  size_t name_length = 0;
  SnmpAnswerValue value;  // the first binding's value
};

// A GetResponse: SEQUENCE, version, the expected community (kSnmpForeignCommunity when it differs), tag 0xA2,
// id, error status and index, the binding list and its first binding (name as raw content, value decoded). Every read stays inside the
// datagram; a wrong element or an unknown value type is kBerMalformed. A null community expects an empty one.
int SnmpDecodeResponse(const uint8_t *data, size_t n, const char *community, SnmpAnswer &out);

}  // namespace qvsnmp
