// WaitForSingleObject / WaitForMultipleObjects over every waitable kind.
#include <chrono>
#include <vector>

#include "handles/kernel.h"
#include "win/errors.h"
#include "win/threads.h"

namespace qv::kernel {
namespace {

std::condition_variable &wait_cv() {
  static auto *cv = new std::condition_variable;
  return *cv;
}

// How often objects that change behind our back are re-checked.
constexpr auto kPollInterval = std::chrono::milliseconds(2);

// Counts this waiter on each object while it waits.
struct Waiting {
  const Ref *objects;
  DWORD count;
  Waiting(const Ref *o, DWORD n) : objects(o), count(n) {
    for (DWORD i = 0; i < count; ++i) ++objects[i]->waiters;
  }
  ~Waiting() {
    for (DWORD i = 0; i < count; ++i) --objects[i]->waiters;
  }
};

// One pass over the objects: the WAIT_* result when the wait is satisfied, or WAIT_TIMEOUT when not yet.
DWORD try_satisfy(const Ref *objects, DWORD count, bool all, DWORD tid) {
  if (all) {
    for (DWORD i = 0; i < count; ++i)
      if (!objects[i]->ready(tid)) return WAIT_TIMEOUT;
    bool abandoned = false;
    for (DWORD i = 0; i < count; ++i) abandoned |= objects[i]->acquire(tid);
    return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
  }
  for (DWORD i = 0; i < count; ++i)
    if (objects[i]->ready(tid)) return (objects[i]->acquire(tid) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
  return WAIT_TIMEOUT;
}

}  // namespace

std::mutex &wait_lock() {
  static auto *m = new std::mutex;
  return *m;
}

void changed() { wait_cv().notify_all(); }

DWORD wait(const Ref *objects, DWORD count, bool all, DWORD ms) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
  const DWORD tid = GetCurrentThreadId();
  bool polled = false;
  for (DWORD i = 0; i < count; ++i) polled |= objects[i]->polled();

  std::unique_lock lock(wait_lock());
  Waiting counted(objects, count);
  for (;;) {
    DWORD r = try_satisfy(objects, count, all, tid);
    if (r != WAIT_TIMEOUT) return r;
    if (ms == 0) return WAIT_TIMEOUT;
    auto now = clock::now();
    if (ms != INFINITE && now >= deadline) return WAIT_TIMEOUT;
    if (polled) {
      auto until = now + kPollInterval;
      wait_cv().wait_until(lock, ms == INFINITE ? until : std::min(until, deadline));
    } else if (ms == INFINITE) {
      wait_cv().wait(lock);
    } else {
      wait_cv().wait_until(lock, deadline);
    }
  }
}

}  // namespace qv::kernel

using namespace qv::kernel;

QVAPI DWORD WINAPI WaitForMultipleObjectsEx(DWORD count, const HANDLE *handles, BOOL all, DWORD ms, BOOL) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<Ref> objects(count);
  for (DWORD i = 0; i < count; ++i) {
    objects[i] = lookup(handles[i]);
    if (!objects[i] || !objects[i]->waitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    // Waiting for all of a set that names one object twice is refused, as Windows does.
    for (DWORD j = 0; all && j < i; ++j)
      if (objects[j] == objects[i]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
      }
  }
  return wait(objects.data(), count, all, ms);
}

QVAPI DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL all, DWORD ms) {
  return WaitForMultipleObjectsEx(count, handles, all, ms, FALSE);
}

QVAPI DWORD WINAPI WaitForSingleObjectEx(HANDLE h, DWORD ms, BOOL alertable) {
  return WaitForMultipleObjectsEx(1, &h, FALSE, ms, alertable);
}

QVAPI DWORD WINAPI WaitForSingleObject(HANDLE h, DWORD ms) { return WaitForMultipleObjectsEx(1, &h, FALSE, ms, FALSE); }
