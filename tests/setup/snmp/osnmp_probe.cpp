// A small manager for tests that run inside a network namespace: waits until each given agent answers by
// unicast, then sends one GET of sysDescr.0 and sysObjectID.0 to the broadcast address and prints one line
// per answer ("ANSWER <address> <sysDescr> <sysObjectID>") and "TIMEOUT" when the request expires.
//   osnmp_probe <broadcast address> <port> <community> <time-out ms> [agent address ...]
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "snmp/osnmp.h"

namespace {

// Sends one request per session through the engine and turns what the callback sees into printed
// lines and an exit code. main calls ask for each listed agent until it answers, then once for the
// broadcast address. ask opens a socket and session, sends the PDU from system_request and runs
// the loop, which report ends through OSnmpStop. The callback's user pointer selects the mode:
// non-null for the silent unicast rounds, null for the printed broadcast round.
sockaddr_in address_of(const char *text, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = inet_addr(text);
  return a;
}

OSnmpPdu system_request(const char *community) {
  OSnmpPdu pdu{};
  pdu.type = OSNMP_PDU_GET;
  pdu.communityLength = static_cast<uint16_t>(std::strlen(community));
  std::memcpy(pdu.community, community, pdu.communityLength);
  for (uint16_t object : {1, 2}) {
    OSnmpVarBind *cell = OSnmpNewVarBind(0, nullptr);
    // The two rounds give 1.3.6.1.2.1.1.1.0 and 1.3.6.1.2.1.1.2.0, nine arcs each.
    const uint16_t arcs[] = {1, 3, 6, 1, 2, 1, 1, object, 0};
    cell->name.count = 9;
    std::memcpy(cell->name.arcs, arcs, sizeof arcs);
    cell->type = OSNMP_TYPE_NULL;
    // The list now owns the cell. Returning the PDU by value copies only the pointers, so ask
    // clears the list exactly once.
    pdu.request.list.cells[pdu.request.list.count++] = cell;
  }
  return pdu;
}

std::string describe(const OSnmpVarBindList &list) {
  std::string out;
  for (int i = 0; i < list.count; ++i) {
    const OSnmpVarBind *cell = list.cells[i];
    if (cell->type == OSNMP_TYPE_OCTETS) {
      // An octet value starts with a 16-bit length in host order, followed by the bytes. The text
      // is built from that length, since no terminating null is relied on.
      uint16_t n;
      std::memcpy(&n, OSnmpValueArea(cell), 2);
      out += " " + std::string(reinterpret_cast<const char *>(OSnmpValueArea(cell)) + 2, n);
    } else if (cell->type == OSNMP_TYPE_OID) {
      OSnmpOid o;
      std::memcpy(&o, OSnmpValueArea(cell), sizeof o);
      out += " ";
      for (int k = 0; k < o.count; ++k) out += (k ? "." : "") + std::to_string(o.arcs[k]);
    }
  }
  return out;
}

int report(int, OSnmpPdu *pdu, OSnmpVarBindList *, const sockaddr *sender, void *user, intptr_t) {
  bool quiet = user != nullptr;
  // A null sender marks a time-out. It is the only end of a broadcast round, because an answer
  // there must not stop the loop while other agents may still reply.
  if (!sender) {
    if (!quiet) std::printf("TIMEOUT\n");
    OSnmpStop(0, 2);
    return 0;
  }
  if (!quiet) {
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(sender)->sin_addr, text, sizeof text);
    std::printf("ANSWER %s%s\n", text, describe(pdu->request.list).c_str());
  } else {
    OSnmpStop(0, 1);
  }
  return 0;
}

// One request; the loop's stop value: 1 answered (quiet), 2 timed out.
int ask(const sockaddr_in &to, const char *community, int timeout_ms, bool broadcast) {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  int on = 1;
  // Without this option the system refuses to send to a broadcast address.
  if (broadcast) setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char *>(&on), sizeof on);
  sockaddr_in any = address_of("0.0.0.0", 0);
  if (bind(s, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0 || OSnmpOpenEx(s, OSNMP_ROLE_MANAGER) != 0) {
    std::printf("ERROR socket %d\n", WSAGetLastError());
    return -1;
  }
  OSnmpPdu pdu = system_request(community);
  int sent = OSnmpSendEx(0, &pdu, reinterpret_cast<const sockaddr *>(&to), timeout_ms);
  // The PDU's address serves only as a non-null flag; report never reads through it.
  int result = sent < 0 ? sent : OSnmpReceiveLoop(0, report, broadcast ? nullptr : &pdu, 0);
  if (sent < 0) std::printf("ERROR send %d\n", sent);
  OSnmpClose(0, 1);
  OSnmpClearVarBinds(&pdu.request.list);
  return result;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: osnmp_probe <broadcast> <port> <community> <time-out ms> [agent ...]\n");
    return 2;
  }
  WSADATA data;
  WSAStartup(0x0202, &data);
  uint16_t port = static_cast<uint16_t>(std::atoi(argv[2]));
  for (int i = 5; i < argc; ++i) {
    int tries = 0;
    // Thirty tries of 300 ms give an agent about 9 seconds to come up before the probe exits with
    // 1.
    while (ask(address_of(argv[i], port), argv[3], 300, false) != 1)
      if (++tries == 30) {
        std::printf("ERROR agent %s silent\n", argv[i]);
        return 1;
      }
  }
  // The result is ignored: the exit code is 0 even if nobody answers, and the caller judges by the
  // printed lines.
  ask(address_of(argv[1], port), argv[3], std::atoi(argv[4]), true);
  std::fflush(stdout);
  WSACleanup();
  return 0;
}
