// Device notification registrations: a window and the interface class it asked about (or every class). The
// announcements come from qv::devices::announce_interface, the stand-in for the plug-and-play manager.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qv/devices.h"
#include "windows.h"

namespace {

// Keeps a process-wide list of windows that asked to hear about device interface classes, and
// sends them WM_DEVICECHANGE when an event is announced. Registering appends a heap record whose
// address doubles as the handle, and unregistering finds the record by that address. Announcing
// picks the recipients under the mutex that guards the list, then lets go of it before sending
// anything.
struct Registration {
  HWND window;
  GUID interface_class;
  bool all_classes;
};

struct Registrations {
  std::mutex lock;
  std::vector<std::unique_ptr<Registration>> items;
};
Registrations &registrations() {
  static Registrations *r = new Registrations;  // lives past static destruction: windows may still unregister
  return *r;
}

}  // namespace

QVAPI HDEVNOTIFY WINAPI RegisterDeviceNotificationW(HANDLE hRecipient, LPVOID NotificationFilter, DWORD Flags) {
  const auto *filter = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W *>(NotificationFilter);
  const DWORD recipient_kind = Flags & ~DWORD{DEVICE_NOTIFY_ALL_INTERFACE_CLASSES};
  HWND window = static_cast<HWND>(hRecipient);
  // The size test covers the fixed part up to dbcc_name, which is as far as this function reads;
  // the name itself is ignored.
  if (recipient_kind != DEVICE_NOTIFY_WINDOW_HANDLE || !IsWindow(window) || !filter ||
      filter->dbcc_size < offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) ||
      filter->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto r = std::make_unique<Registration>();
  r->window = window;
  std::memcpy(&r->interface_class, &filter->dbcc_classguid, sizeof(GUID));
  r->all_classes = (Flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != 0;
  Registrations &all = registrations();
  std::lock_guard guard(all.lock);
  all.items.push_back(std::move(r));
  // The record's address is the handle. It stays valid while the vector grows, because the vector
  // holds pointers and not the records themselves.
  return all.items.back().get();
}

QVAPI BOOL WINAPI UnregisterDeviceNotification(HDEVNOTIFY Handle) {
  Registrations &all = registrations();
  std::lock_guard guard(all.lock);
  // Handle is compared but not dereferenced, so null or a value that matches no record ends in
  // ERROR_INVALID_HANDLE.
  for (auto it = all.items.begin(); it != all.items.end(); ++it)
    if (it->get() == Handle) {
      all.items.erase(it);
      return TRUE;
    }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

namespace qv::devices {

int announce_interface(WPARAM event, const GUID &interface_class, std::u16string_view path) {
  // Handles are copied out so that the messages go out without the lock: a window procedure may
  // register or unregister while it handles one, and std::mutex is not recursive.
  std::vector<HWND> told;
  {
    Registrations &all = registrations();
    std::lock_guard guard(all.lock);
    // A destroyed window's registration goes with it.
    std::erase_if(all.items, [](const std::unique_ptr<Registration> &r) { return !IsWindow(r->window); });
    // A window with two matching registrations is listed twice and gets the message twice.
    for (const auto &r : all.items)
      if (r->all_classes || std::memcmp(&r->interface_class, &interface_class, sizeof(GUID)) == 0)
        told.push_back(r->window);
  }
  // The record as Windows lays it out: the fixed part, then the path with its terminator.
  const size_t bytes = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (path.size() + 1) * sizeof(WCHAR);
  // The buffer starts zeroed, which supplies the path's terminator, and is never smaller than the
  // whole structure, even for an empty path. dbcc_size still carries the exact byte count.
  std::vector<std::byte> record(bytes < sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) ? sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)
                                                                                 : bytes);
  DEV_BROADCAST_DEVICEINTERFACE_W head{};
  head.dbcc_size = static_cast<DWORD>(bytes);
  head.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  std::memcpy(&head.dbcc_classguid, &interface_class, sizeof(GUID));
  std::memcpy(record.data(), &head, offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name));
  std::memcpy(record.data() + offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name), path.data(),
              path.size() * sizeof(WCHAR));
  int count = 0;
  for (HWND w : told) {
    // Handling an earlier message may have destroyed this window; it is then skipped and not
    // counted.
    if (!IsWindow(w)) continue;
    SendMessageW(w, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(record.data()));
    ++count;
  }
  return count;
}

}  // namespace qv::devices
