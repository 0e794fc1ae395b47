// Random datagrams into the device-data client's answer reader: every read stays inside the datagram, and
// what it accepts points only into it.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "snmp_get.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  for (const char *community : {"public", static_cast<const char *>(nullptr)}) {
    qvsnmp::SnmpAnswer answer;
    if (qvsnmp::SnmpDecodeResponse(data, size, community, answer) != 0) continue;
    const qvsnmp::SnmpAnswerValue &v = answer.value;
    if (answer.name < data || answer.name + answer.name_length > data + size) __builtin_trap();
    if (v.bytes && (v.bytes < data || v.bytes + v.length > data + size)) __builtin_trap();
    if (v.arc_count > qvsnmp::kSnmpValueArcs) __builtin_trap();
    // Copy what was accepted, as the client does.
    uint8_t copy[4096];
    if (v.bytes && v.length <= sizeof copy) std::memcpy(copy, v.bytes, v.length);
  }
  return 0;
}
