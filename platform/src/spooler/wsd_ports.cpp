// Web-service device ports. Tests add them with qv::spooler::add_wsd_port; the device's own record (its URL in
// "LocationInformation") lies in the device enumeration keys the test writes.
#include "wsd_ports.h"

#include "handles.h"

#include <cstring>

#include "qv/spooler.h"
#include "qv/text.h"

namespace qv::spooler {

// Matches `cmd` exactly, case included; an unknown command fails without touching `needed`.
DWORD wsd_port_command(const PortRecord &port, std::u16string_view cmd, PBYTE out, DWORD cb_out, PDWORD needed) {
  if (cmd == u"IPAddress") {
    if (needed) *needed = 0;
    return ERROR_SUCCESS;
  }
  if (cmd == u"DeviceID") {
    std::u16string id(reinterpret_cast<const char16_t *>(port.config.data()), port.config.size() / 2);
    // The size is in bytes and counts the terminator, so a 10-character id needs 22. It is
    // reported before the buffer test, so a caller can pass a null buffer, learn the size and call
    // again.
    DWORD n = static_cast<DWORD>((id.size() + 1) * 2);
    if (needed) *needed = n;
    if (!out || cb_out < n) return ERROR_INSUFFICIENT_BUFFER;
    std::memcpy(out, id.c_str(), n);
    return ERROR_SUCCESS;
  }
  return ERROR_INVALID_PARAMETER;
}

void add_wsd_port(std::u16string_view name, std::u16string_view device_id) {
  PortRecord p;
  p.name = std::u16string(name);
  p.monitor = std::u16string(kWsdMonitor);
  p.description = u"WSD Port";
  p.port_type = PORT_TYPE_WRITE | PORT_TYPE_READ | PORT_TYPE_NET_ATTACHED;
  auto bytes = reinterpret_cast<const uint8_t *>(device_id.data());
  // Stored as raw UTF-16 bytes without a terminator; the DeviceID answer halves the byte count to
  // rebuild the text, so the two must change together.
  p.config.assign(bytes, bytes + device_id.size() * 2);
  guarded<int>(0, [&] {
    db::write([&](db::Db &db) { store_port(db, p); });
    return 0;
  });
}

}  // namespace qv::spooler

namespace qv::spooler {

// Stored the same way as a WSD port, but with no `config` set and without PORT_TYPE_NET_ATTACHED.
void add_usb_port(std::u16string_view name) {
  PortRecord p;
  p.name = std::u16string(name);
  p.monitor = u"Dynamic Print Monitor";
  p.description = u"Virtual printer port for USB";
  p.port_type = PORT_TYPE_WRITE | PORT_TYPE_READ;
  guarded<int>(0, [&] {
    db::write([&](db::Db &db) { store_port(db, p); });
    return 0;
  });
}

}  // namespace qv::spooler
