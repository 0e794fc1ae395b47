// Events, mutexes and semaphores. Names are shared by the three kinds within the process; a named mutex is
// also seen by other processes through lock files under the platform root.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <map>
#include <vector>

#include "handles/ansi.h"
#include "qv/platform.h"
#include "qv/text.h"
#include "threads/threads.h"
#include "win/errors.h"
#include "win/threads.h"

namespace qv::threads {
namespace {

using kernel::Kind;
using kernel::wait_lock;

struct EventObject : kernel::Object {
  EventObject() : kernel::Object(Kind::Event) {}
  bool waitable() const override { return true; }
  bool ready(DWORD) override { return signaled || pulses > 0; }
  bool acquire(DWORD) override {
    if (signaled) {
      if (!manual) signaled = false;
    } else if (pulses > 0) {
      --pulses;
    }
    return false;
  }
  bool manual = false;
  bool signaled = false;
  int pulses = 0;  // waiters a PulseEvent may still release
};

struct SemaphoreObject : kernel::Object {
  SemaphoreObject() : kernel::Object(Kind::Semaphore) {}
  bool waitable() const override { return true; }
  bool ready(DWORD) override { return count > 0; }
  bool acquire(DWORD) override {
    --count;
    return false;
  }
  LONG count = 0, max = 0;
};

// A file lock shared by every process using one name under the platform root.
struct LockFile {
  int fd = -1;
  ~LockFile() {
    if (fd >= 0) close(fd);
  }
};

struct MutexObject : kernel::Object {
  MutexObject() : kernel::Object(Kind::Mutex) {}
  bool waitable() const override { return true; }
  bool polled() const override { return owner_lock.fd >= 0; }
  bool ready(DWORD tid) override {
    if (count > 0) return owner == tid;
    if (owner_lock.fd >= 0 && !file_locked) file_locked = flock(owner_lock.fd, LOCK_EX | LOCK_NB) == 0;
    return owner_lock.fd < 0 || file_locked;
  }
  bool acquire(DWORD tid) override;
  // The owner lock file holds '1' while a process owns the mutex: finding '1' on taking the lock means the
  // last owner ended without releasing it, and the mutex is reported abandoned.
  bool mark_owned_on_disk(bool owned) {
    char was = '0';
    if (pread(owner_lock.fd, &was, 1, 0) != 1) was = '0';
    char now = owned ? '1' : '0';
    if (pwrite(owner_lock.fd, &now, 1, 0) != 1) return false;
    return owned && was == '1';
  }
  void release_one() {
    if (--count > 0) return;
    owner = 0;
    if (file_locked) {
      mark_owned_on_disk(false);
      flock(owner_lock.fd, LOCK_UN);
    }
    file_locked = false;
    kernel::changed();
  }
  DWORD owner = 0;
  int count = 0;
  bool abandoned = false;
  LockFile owner_lock;  // held (exclusive) by the process that owns the mutex
  LockFile presence;    // held (shared) by every process that has the name open
  bool file_locked = false;
};

// Mutexes the calling thread owns, so they can be abandoned when it ends.
struct Owned {
  std::vector<std::weak_ptr<MutexObject>> mutexes;
  ~Owned();
};
thread_local Owned t_owned;
thread_local bool t_owned_gone = false;  // thread-local destructors run in no fixed order across files

Owned::~Owned() {
  abandon_owned_mutexes();
  t_owned_gone = true;
}

bool MutexObject::acquire(DWORD tid) {
  if (count++ == 0) {
    owner = tid;
    if (file_locked && mark_owned_on_disk(true)) abandoned = true;
    if (t_owned_gone) return false;
    std::weak_ptr<MutexObject> self = std::static_pointer_cast<MutexObject>(shared_from_this());
    t_owned.mutexes.push_back(self);
  }
  bool was = abandoned;
  abandoned = false;
  return was;
}


// Named objects of this process; the three kinds share one namespace, as on Windows.
std::map<std::u16string, std::weak_ptr<kernel::Object>> &names() {
  static auto *n = new std::map<std::u16string, std::weak_ptr<kernel::Object>>;
  return *n;
}

std::filesystem::path lock_folder() {
  auto dir = platform::root() / "kernel";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

// A file name for an object name: letters and digits stay, everything else is escaped.
std::string escaped(std::u16string_view name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : to_utf8(name)) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Opens the lock files of a named mutex and tells whether another process already has the name open.
// The check and the shared lock are taken under one guard lock so two creators cannot both be first.
bool open_named_mutex_files(MutexObject &m, std::u16string_view name, bool *exists_elsewhere) {
  auto dir = lock_folder();
  std::string base = escaped(name);
  LockFile guard;
  guard.fd = open((dir / "names.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  m.presence.fd = open((dir / (base + ".presence")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  m.owner_lock.fd = open((dir / (base + ".owner")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (guard.fd < 0 || m.presence.fd < 0 || m.owner_lock.fd < 0) return false;
  flock(guard.fd, LOCK_EX);
  *exists_elsewhere = flock(m.presence.fd, LOCK_EX | LOCK_NB) != 0;
  flock(m.presence.fd, LOCK_SH);
  flock(guard.fd, LOCK_UN);
  return true;
}

HANDLE fail_handle(DWORD error) {
  SetLastError(error);
  return nullptr;
}

// Finds a live named object: its handle (ERROR_ALREADY_EXISTS set) when the kind matches, else a failure.
std::optional<HANDLE> existing(std::u16string_view name, Kind kind) {
  auto it = names().find(std::u16string(name));
  if (it == names().end()) return std::nullopt;
  auto obj = it->second.lock();
  if (!obj) {
    names().erase(it);
    return std::nullopt;
  }
  if (obj->kind != kind) return fail_handle(ERROR_INVALID_HANDLE);
  SetLastError(ERROR_ALREADY_EXISTS);
  return kernel::insert(obj);
}

std::mutex &names_mutex() {
  static auto *m = new std::mutex;
  return *m;
}

HANDLE create_named(LPCWSTR name, Kind kind, const std::function<std::shared_ptr<kernel::Object>()> &make) {
  if (!name || !*name) {
    SetLastError(ERROR_SUCCESS);
    return kernel::insert(make());
  }
  std::lock_guard lock(names_mutex());
  if (auto h = existing(wview(name), kind)) return *h;
  SetLastError(ERROR_SUCCESS);
  auto obj = make();
  if (!obj) return nullptr;
  names()[std::u16string(wview(name))] = obj;
  if (GetLastError() != ERROR_ALREADY_EXISTS) SetLastError(ERROR_SUCCESS);
  return kernel::insert(obj);
}

HANDLE open_named(LPCWSTR name, Kind kind) {
  if (!name) return fail_handle(ERROR_INVALID_PARAMETER);
  std::lock_guard lock(names_mutex());
  if (auto h = existing(wview(name), kind)) {
    SetLastError(ERROR_SUCCESS);
    return *h;
  }
  if (kind == Kind::Mutex) {
    auto m = std::make_shared<MutexObject>();
    bool elsewhere = false;
    if (open_named_mutex_files(*m, wview(name), &elsewhere) && elsewhere) {
      names()[std::u16string(wview(name))] = m;
      SetLastError(ERROR_SUCCESS);
      return kernel::insert(m);
    }
  }
  return fail_handle(ERROR_FILE_NOT_FOUND);
}

template <class T>
std::shared_ptr<T> object_of(HANDLE h, Kind kind) {
  auto o = kernel::lookup_as<T>(h, kind);
  if (!o) SetLastError(ERROR_INVALID_HANDLE);
  return o;
}

HANDLE create_event(LPCWSTR name, bool manual, bool initial) {
  return create_named(name, Kind::Event, [&] {
    auto e = std::make_shared<EventObject>();
    e->manual = manual;
    e->signaled = initial;
    return e;
  });
}

HANDLE create_mutex(LPCWSTR name, bool initial_owner) {
  return create_named(name, Kind::Mutex, [&]() -> std::shared_ptr<kernel::Object> {
    auto m = std::make_shared<MutexObject>();
    bool elsewhere = false;
    if (name && *name) {
      if (!open_named_mutex_files(*m, wview(name), &elsewhere)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
    }
    SetLastError(elsewhere ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    if (initial_owner && !elsewhere) {
      std::lock_guard wl(wait_lock());
      if (m->ready(GetCurrentThreadId())) m->acquire(GetCurrentThreadId());
    }
    return m;
  });
}

HANDLE create_semaphore(LPCWSTR name, LONG initial, LONG max) {
  if (max <= 0 || initial < 0 || initial > max) return fail_handle(ERROR_INVALID_PARAMETER);
  return create_named(name, Kind::Semaphore, [&] {
    auto s = std::make_shared<SemaphoreObject>();
    s->count = initial;
    s->max = max;
    return s;
  });
}

}  // namespace

void abandon_owned_mutexes() {
  if (t_owned_gone) return;
  std::lock_guard lock(wait_lock());
  const DWORD tid = GetCurrentThreadId();
  for (auto &w : t_owned.mutexes) {
    auto m = w.lock();
    if (!m || m->owner != tid || m->count == 0) continue;
    m->abandoned = true;
    m->count = 1;
    m->release_one();
  }
  t_owned.mutexes.clear();
}

}  // namespace qv::threads

using namespace qv::threads;
using qv::kernel::Kind;
using qv::kernel::wait_lock;

namespace {
std::optional<std::u16string> wide(LPCSTR s) { return qv::kernel::from_ansi(s); }
LPCWSTR ptr(const std::optional<std::u16string> &s) { return s ? s->c_str() : nullptr; }
}  // namespace

QVAPI HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manual, BOOL initial, LPCWSTR name) {
  return create_event(name, manual, initial);
}
QVAPI HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manual, BOOL initial, LPCSTR name) {
  return CreateEventW(sa, manual, initial, ptr(wide(name)));
}
QVAPI HANDLE WINAPI CreateEventExW(LPSECURITY_ATTRIBUTES, LPCWSTR name, DWORD flags, DWORD) {
  return create_event(name, flags & CREATE_EVENT_MANUAL_RESET, flags & CREATE_EVENT_INITIAL_SET);
}
QVAPI HANDLE WINAPI OpenEventW(DWORD, BOOL, LPCWSTR name) { return open_named(name, Kind::Event); }

QVAPI BOOL WINAPI SetEvent(HANDLE h) {
  auto e = object_of<EventObject>(h, Kind::Event);
  if (!e) return FALSE;
  std::lock_guard lock(wait_lock());
  e->signaled = true;
  qv::kernel::changed();
  return TRUE;
}

QVAPI BOOL WINAPI ResetEvent(HANDLE h) {
  auto e = object_of<EventObject>(h, Kind::Event);
  if (!e) return FALSE;
  std::lock_guard lock(wait_lock());
  e->signaled = false;
  e->pulses = 0;
  return TRUE;
}

QVAPI BOOL WINAPI PulseEvent(HANDLE h) {
  auto e = object_of<EventObject>(h, Kind::Event);
  if (!e) return FALSE;
  std::lock_guard lock(wait_lock());
  // Releases the threads waiting now (one for an auto-reset event) and leaves the event reset.
  e->signaled = false;
  e->pulses = e->manual ? e->waiters : std::min(e->waiters, 1);
  qv::kernel::changed();
  return TRUE;
}

QVAPI HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initial_owner, LPCWSTR name) {
  return create_mutex(name, initial_owner);
}
QVAPI HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL initial_owner, LPCSTR name) {
  return CreateMutexW(sa, initial_owner, ptr(wide(name)));
}
QVAPI HANDLE WINAPI OpenMutexW(DWORD, BOOL, LPCWSTR name) { return open_named(name, Kind::Mutex); }

QVAPI BOOL WINAPI ReleaseMutex(HANDLE h) {
  auto m = object_of<MutexObject>(h, Kind::Mutex);
  if (!m) return FALSE;
  std::lock_guard lock(wait_lock());
  if (m->count == 0 || m->owner != GetCurrentThreadId()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  m->release_one();
  return TRUE;
}

QVAPI HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initial, LONG max, LPCWSTR name) {
  return create_semaphore(name, initial, max);
}
QVAPI HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES sa, LONG initial, LONG max, LPCSTR name) {
  return CreateSemaphoreW(sa, initial, max, ptr(wide(name)));
}
QVAPI HANDLE WINAPI OpenSemaphoreW(DWORD, BOOL, LPCWSTR name) { return open_named(name, Kind::Semaphore); }

QVAPI BOOL WINAPI ReleaseSemaphore(HANDLE h, LONG n, LPLONG previous) {
  auto s = object_of<SemaphoreObject>(h, Kind::Semaphore);
  if (!s) return FALSE;
  if (n <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(wait_lock());
  if (n > s->max - s->count) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  if (previous) *previous = s->count;
  s->count += n;
  qv::kernel::changed();
  return TRUE;
}
