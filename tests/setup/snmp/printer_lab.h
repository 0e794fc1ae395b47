// The discovery lab the search and wizard tests share: two snmpsim printers (Printer-1 with a hardware
// address, Printer-2 without), each in a namespace of its own on the lab's bridge with an IPv4 and an IPv6
// address; the searcher's side is the manager namespace, with one global IPv6 address and no link-local ones.
#pragma once

#include <winspool.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../platform/spooler/spooler_fixture.h"
#include "netns.h"
#include "qv/text.h"
#include "qvtest.h"
#include "snmpsim.h"

namespace snmptest {

// Builds a small network with two simulated printers and says whether it can be used. Start checks
// the tools, makes the namespaces, adds the IPv6 addresses, starts one simulator per namespace and
// then polls each address, so success means both devices answer over both families. Serve stands
// apart from that sequence: it is static and needs only the fixed address scheme to create a
// spooler port and queue for a device.
class PrinterLab {
 public:
  // kUnavailable means the machine lacks a tool or the rights, which the search fixture turns into
  // a skip; kBroken means set-up failed after that point and fails the test. why() has the reason
  // for both.
  enum class State { kRunning, kUnavailable, kBroken };

  // `extra`: snmprec lines per agent, after its system and interface groups (in OID order).
  State Start(const std::vector<std::string> &extra) {
    if (!Snmpsim::installed()) return Fail(State::kUnavailable, "snmpsimd (Debian package snmpsim) is not installed");
    if (qvtest::run("command -v ip >/dev/null && command -v snmpget >/dev/null") != 0)
      return Fail(State::kUnavailable, "ip and snmpget (Debian packages iproute2, snmp) are needed");
    lab_ = std::make_unique<NetnsLab>(2);
    if (!lab_->ok()) return Fail(State::kUnavailable, lab_->why());
    const std::string m = lab_->manager();
    // nodad skips duplicate address detection, so the address is usable at once instead of staying
    // tentative.
    std::string setup = "ip -n " + m + " addr add fd77::1/64 dev br0 nodad && ip -n " + m +
                        " -6 addr flush dev br0 scope link";
    // The shell finds the interface name when the command runs: a line such as "2: qv12n0a@if7:
    // ..." is cut at the colons and then at the @, leaving qv12n0a.
    for (int i = 0; i < 2; ++i)
      setup += " && ip -n " + lab_->agent(i) + " addr add " + Ipv6(i) + "/64 dev " + "$(ip -n " + lab_->agent(i) +
               " -o link show type veth | cut -d: -f2 | cut -d@ -f1 | tr -d ' ')" + " nodad";
    std::string out;
    if (qvtest::run(setup + " 2>&1", &out) != 0) return Fail(State::kBroken, out);
    // The bridge's ports carry link-local addresses of their own, so they are flushed as well as
    // br0.
    qvtest::run("for d in $(ip -n " + m + " -o link show master br0 | cut -d: -f2 | cut -d@ -f1); do ip -n " + m +
                " -6 addr flush dev $d scope link; done");
    // Six bytes for the first printer, five for the second: too short for a hardware address, so
    // the searches show Printer-2 without one.
    const char *macs[] = {"0200000a0b0c", "0200000a0b"};
    for (int i = 0; i < 2; ++i) {
      // Each line is OID, type and value: type 4 is a string, 6 an OID and 4x a string given in
      // hex.
      std::string data = "1.3.6.1.2.1.1.1.0|4|" + std::string(600, 'x') + "\n"
                         "1.3.6.1.2.1.1.2.0|6|" + kObjectId + "\n"
                         "1.3.6.1.2.1.1.5.0|4|" + Name(i) + "\n"
                         "1.3.6.1.2.1.1.6.0|4|Room-" + std::to_string(i) + "\n"
                         "1.3.6.1.2.1.2.2.1.6.1|4x|" + macs[i] + "\n";
      // The list may be shorter than the number of agents; with one entry, the second printer
      // serves only the common lines.
      if (i < static_cast<int>(extra.size())) data += extra[static_cast<size_t>(i)];
      agents_.push_back(
          std::make_unique<Snmpsim>("ns" + std::to_string(i), std::map<std::string, std::string>{{"public", data}}));
      // Both simulators can bind port 161 because each has a namespace of its own.
      if (!lab_->start(lab_->agent(i),
                       agents_.back()->command("--agent-udpv4-endpoint=0.0.0.0:161 --agent-udpv6-endpoint=[::]:161"),
                       agents_.back()->log_path()))
        return Fail(State::kBroken, "snmpsimd did not start");
    }
    for (int i = 0; i < 2; ++i)
      for (const std::string &peer : {NetnsLab::address(i), "udp6:[" + Ipv6(i) + "]"}) {
        bool ready = false;
        // A started process may not be listening yet. Sixty tries of 0.3 s, without retries inside
        // snmpget, allow about 18 seconds per address.
        for (int k = 0; k < 60 && !ready; ++k)
          ready = lab_->run(m, "snmpget -v1 -c public -t 0.3 -r 0 " + peer + " 1.3.6.1.2.1.1.5.0", &out) == 0;
        if (!ready) return Fail(State::kBroken, peer + " never answered: " + agents_[static_cast<size_t>(i)]->log());
      }
    return State::kRunning;
  }
  const std::string &why() const { return why_; }
  // Start must have returned kRunning first: the pointer is null until the tool checks have
  // passed.
  NetnsLab &net() { return *lab_; }
  static std::string Ipv6(int i) { return "fd77::" + std::to_string(2 + i); }
  static std::string Name(int i) { return "Printer-" + std::to_string(i + 1); }

  // A queue already prints to the agent's IPv4 address over a raw port: by default one of the spooler's test
  // driver (installed here), else of an installed driver of that name.
  static bool Serve(int i, const std::u16string &driver = spltest::kDriver, const std::u16string &queue = {}) {
    if (driver == spltest::kDriver) spltest::add_test_driver();
    HANDLE xcv = nullptr;
    PRINTER_DEFAULTSW admin{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    std::u16string monitor = u",XcvMonitor Standard TCP/IP Port";
    // Adding a port goes through a handle to the port monitor itself, which must be opened with
    // administer access.
    if (!OpenPrinterW(monitor.data(), &xcv, &admin)) return false;
    const std::u16string address = qv::to_utf16(NetnsLab::address(i)), name = u"IP_" + address;
    PORT_DATA_1 port{};
    // The extra character copied is the terminating null.
    std::char_traits<char16_t>::copy(port.sztPortName, name.c_str(), name.size() + 1);
    std::char_traits<char16_t>::copy(port.sztHostAddress, address.c_str(), address.size() + 1);
    port.dwVersion = 1;
    port.dwProtocol = PROTOCOL_RAWTCP_TYPE;
    port.dwPortNumber = 9100;
    port.cbSize = sizeof port;
    DWORD needed = 0, status = 0;
    const bool added =
        XcvDataW(xcv, u"AddPort", reinterpret_cast<PBYTE>(&port), sizeof port, nullptr, 0, &needed, &status);
    ClosePrinter(xcv);
    if (!added) return false;
    if (driver == spltest::kDriver) {
      spltest::add_test_printer(name);
      return true;
    }
    // The structure takes non-const pointers, so the strings are copied into locals that outlive
    // the AddPrinterW call.
    std::u16string queue_name = queue, driver_name = driver, port_name = name, processor = u"WinPrint";
    PRINTER_INFO_2W info{};
    info.pPrinterName = queue_name.data();
    info.pDriverName = driver_name.data();
    info.pPortName = port_name.data();
    info.pPrintProcessor = processor.data();
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE *>(&info));
    if (h) ClosePrinter(h);
    return h != nullptr;
  }

  static constexpr const char *kObjectId = "1.3.6.1.4.1.57013.1.1.2";

 private:
  State Fail(State state, const std::string &why) {
    why_ = why;
    return state;
  }
  // Declared before agents_ and so destroyed after them; its destructor kills the processes
  // started through it and removes the namespaces.
  std::unique_ptr<NetnsLab> lab_;
  std::vector<std::unique_ptr<Snmpsim>> agents_;
  std::string why_;
};

}  // namespace snmptest
