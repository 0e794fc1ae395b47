// The service-control calls the installer uses for the spooler service: it can be stopped and started,
// and while it is stopped the printer calls fail as they do on Windows.
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "convert.h"
#include "handles.h"
#include "qv/platform.h"
#include "qv/text.h"

namespace qv::spooler {
namespace {

// What an SC_HANDLE from this file points to. The manager flag separates service managers from
// opened services, and access keeps the rights asked for at opening, which start_service and
// ControlService check later.
struct ServiceHandle {
  bool manager = false;
  ACCESS_MASK access = 0;
};

std::mutex g_mutex;
// Allocated once and not deleted, so the set outlives static destruction. Callers hold g_mutex
// while they use it.
std::unordered_set<ServiceHandle *> &handles() {
  static auto *set = new std::unordered_set<ServiceHandle *>;
  return *set;
}

SC_HANDLE add(ServiceHandle *h) {
  std::lock_guard lock(g_mutex);
  handles().insert(h);
  return reinterpret_cast<SC_HANDLE>(h);
}

// Membership is tested before p->manager is read, so a closed or made-up handle value is not
// dereferenced. A handle of the wrong kind fails just like an unknown one.
ServiceHandle *find(SC_HANDLE h, bool manager) {
  std::lock_guard lock(g_mutex);
  auto *p = reinterpret_cast<ServiceHandle *>(h);
  if (!h || !handles().count(p) || p->manager != manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return p;
}

SC_HANDLE open_manager(std::u16string machine, DWORD access) {
  if (!machine.empty()) {
    // Drops a leading double backslash, so \\PC1 is compared as PC1.
    std::u16string m = machine.rfind(u"\\\\", 0) == 0 ? machine.substr(2) : machine;
    if (!iequals(m, platform::settings().computer_name)) {
      SetLastError(RPC_S_SERVER_UNAVAILABLE);
      return nullptr;
    }
  }
  // Masking out the three read-only rights leaves the bits that need an administrator. Access
  // 0x0005 leaves 0, while 0x0007 leaves 0x0002 and is refused for ordinary users.
  bool wants_change = (access & ~(SC_MANAGER_CONNECT | 0x0004 /* ENUMERATE_SERVICE */ | 0x20000 /* READ_CONTROL */)) != 0;
  if (wants_change && !platform::settings().is_admin) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return add(new ServiceHandle{true, access});
}

SC_HANDLE open_service(SC_HANDLE manager, std::u16string name, DWORD access) {
  if (!find(manager, true)) return nullptr;
  if (!iequals(name, u"Spooler")) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  // Other rights need no administrator here, so an ordinary user can still open the service to
  // query it.
  if ((access & (SERVICE_START | SERVICE_STOP)) && !platform::settings().is_admin) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return add(new ServiceHandle{false, access});
}

void fill_status(bool running, LPSERVICE_STATUS s) {
  // Clearing first leaves the exit codes, checkpoint and wait hint at zero.
  std::memset(s, 0, sizeof *s);
  s->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  s->dwCurrentState = running ? SERVICE_RUNNING : SERVICE_STOPPED;
  s->dwControlsAccepted = running ? SERVICE_ACCEPT_STOP : 0;
}

// Runs body once the tables exist, and turns a db::Error into a last-error code and FALSE so that
// it does not cross the C-style API boundary.
template <class F>
BOOL service_call(F &&body) {
  try {
    ensure_schema();
    return body();
  } catch (const db::Error &e) {
    SetLastError(e.win32_error());
    return FALSE;
  }
}

BOOL start_service(SC_HANDLE h) {
  ServiceHandle *s = find(h, false);
  if (!s) return FALSE;
  // The rights recorded at opening decide here; administrator status is not looked up again.
  if (!(s->access & SERVICE_START)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return service_call([&]() -> BOOL {
    if (service_running()) {
      SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
      return FALSE;
    }
    set_service_running(true);
    return TRUE;
  });
}

}  // namespace
}  // namespace qv::spooler

using namespace qv::spooler;

QVAPI SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR lpMachineName, LPCWSTR lpDatabaseName, DWORD dwDesiredAccess) {
  (void)lpDatabaseName;
  return open_manager(wide(lpMachineName), dwDesiredAccess);
}

QVAPI SC_HANDLE WINAPI OpenSCManagerA(LPCSTR lpMachineName, LPCSTR lpDatabaseName, DWORD dwDesiredAccess) {
  (void)lpDatabaseName;
  return open_manager(from_ansi(lpMachineName), dwDesiredAccess);
}

QVAPI SC_HANDLE WINAPI OpenServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, DWORD dwDesiredAccess) {
  return open_service(hSCManager, wide(lpServiceName), dwDesiredAccess);
}

QVAPI SC_HANDLE WINAPI OpenServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, DWORD dwDesiredAccess) {
  return open_service(hSCManager, from_ansi(lpServiceName), dwDesiredAccess);
}

QVAPI BOOL WINAPI StartServiceW(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCWSTR *lpServiceArgVectors) {
  (void)dwNumServiceArgs;
  (void)lpServiceArgVectors;
  return start_service(hService);
}

QVAPI BOOL WINAPI StartServiceA(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCSTR *lpServiceArgVectors) {
  (void)dwNumServiceArgs;
  (void)lpServiceArgVectors;
  return start_service(hService);
}

QVAPI BOOL WINAPI ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus) {
  ServiceHandle *s = find(hService, false);
  if (!s) return FALSE;
  if (!lpServiceStatus) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return service_call([&]() -> BOOL {
    bool running = service_running();
    switch (dwControl) {
      case SERVICE_CONTROL_STOP:
        // Rights come before state, so a handle without SERVICE_STOP gets ERROR_ACCESS_DENIED even
        // when the service is already stopped.
        if (!(s->access & SERVICE_STOP)) {
          SetLastError(ERROR_ACCESS_DENIED);
          return FALSE;
        }
        if (!running) {
          SetLastError(ERROR_SERVICE_NOT_ACTIVE);
          return FALSE;
        }
        set_service_running(false);
        fill_status(false, lpServiceStatus);
        return TRUE;
      case SERVICE_CONTROL_INTERROGATE:
        // Filled before the running check, so a caller that gets ERROR_SERVICE_NOT_ACTIVE still
        // receives SERVICE_STOPPED in the structure. A refused stop leaves the structure
        // untouched.
        fill_status(running, lpServiceStatus);
        if (!running) {
          SetLastError(ERROR_SERVICE_NOT_ACTIVE);
          return FALSE;
        }
        return TRUE;
      default:
        SetLastError(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
        return FALSE;
    }
  });
}

// Needs no particular access right, and unlike SERVICE_CONTROL_INTERROGATE it succeeds for a
// stopped service.
QVAPI BOOL WINAPI QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus) {
  if (!find(hService, false)) return FALSE;
  if (!lpServiceStatus) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return service_call([&]() -> BOOL {
    fill_status(service_running(), lpServiceStatus);
    return TRUE;
  });
}

QVAPI BOOL WINAPI CloseServiceHandle(SC_HANDLE hSCObject) {
  std::lock_guard lock(g_mutex);
  auto *p = reinterpret_cast<ServiceHandle *>(hSCObject);
  // Accepts managers and services alike. erase returns 0 for a pointer that is not in the set, so
  // delete is reached just for handles that add registered.
  if (!handles().erase(p)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete p;
  return TRUE;
}
