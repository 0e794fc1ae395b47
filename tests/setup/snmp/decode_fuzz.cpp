// Random datagrams into the SNMP decoder; what decodes is encoded again and resolved against the agent
// table, as an agent session would.
#include <cstdint>
#include <cstring>

#include "snmp/osnmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool store = (OSnmpAgentInitStore(), true);
  (void)store;
  OSnmpPdu pdu;
  std::memset(&pdu, 0, sizeof pdu);
  if (OSnmpDecode(&pdu, data, static_cast<int>(size)) == 0) {
    uint8_t out[4096];
    int length = sizeof out;
    if (OSnmpEncode(&pdu, out, &length) == 0) {
      OSnmpPdu again;
      std::memset(&again, 0, sizeof again);
      if (OSnmpDecode(&again, out, length) != 0 || again.request.list.count != pdu.request.list.count) __builtin_trap();
      OSnmpFreePduVarBinds(&again);
    }
    for (int next = 0; next < 2; ++next) {
      OSnmpVarBindList response{};
      if (OSnmpAgentResolve(&response, &pdu.request.list, next) == 0) OSnmpAgentReadValues(&response);
      OSnmpClearVarBinds(&response);
    }
    if (pdu.type == OSNMP_PDU_SET)
      for (int i = 0; i < pdu.request.list.count; ++i) OSnmpAgentSetValue(pdu.request.list.cells[i]);
  }
  OSnmpFreePduVarBinds(&pdu);
  return 0;
}
