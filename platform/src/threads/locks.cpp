// Critical sections, one-time initialisation, interlocked operations and thread-local storage.
#include <pthread.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

#include "win/errors.h"
#include "win/threads.h"

namespace {

// Provides Windows locking, one-time initialisation, atomics and thread-local storage on top of
// host primitives. A critical section carries a recursive pthread mutex inside its own HostLock
// bytes, hence this size check, and must be initialised before it is entered. One-time
// initialisation keeps its state in the caller's INIT_ONCE and sleeps on a mutex and condition
// variable shared by all of them. Thread-local storage pairs a process-wide slot table with a
// vector of values in each thread, matched by generation numbers.
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::HostLock));
static_assert(alignof(pthread_mutex_t) <= 8);

pthread_mutex_t *host_lock(LPCRITICAL_SECTION cs) { return reinterpret_cast<pthread_mutex_t *>(cs->HostLock); }

HANDLE owner_value(DWORD tid) { return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(tid)); }

// Call with the host lock held: that is what makes the plain increment sound. The owner is written
// on the step from 0 to 1, not on nested entries.
void entered(LPCRITICAL_SECTION cs) {
  if (cs->RecursionCount++ == 0) cs->OwningThread = owner_value(GetCurrentThreadId());
}

}  // namespace

QVAPI BOOL WINAPI InitializeCriticalSectionEx(LPCRITICAL_SECTION cs, DWORD spin, DWORD) {
  cs->DebugInfo = nullptr;
  cs->LockCount = -1;
  cs->RecursionCount = 0;
  cs->OwningThread = nullptr;
  cs->LockSemaphore = nullptr;
  cs->SpinCount = spin;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Windows lets the owning thread enter again, which would block forever on a normal mutex.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  // Builds the mutex in place, in the caller's structure, so the section must not be copied or
  // moved afterwards.
  pthread_mutex_init(new (cs->HostLock) pthread_mutex_t, &attr);
  pthread_mutexattr_destroy(&attr);
  return TRUE;
}

QVAPI BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spin) {
  return InitializeCriticalSectionEx(cs, spin, 0);
}

QVAPI void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) { InitializeCriticalSectionEx(cs, 0, 0); }

QVAPI void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutex_lock(host_lock(cs));
  entered(cs);
}

QVAPI BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  // Also succeeds for the thread that already owns the section, as the mutex is recursive.
  if (pthread_mutex_trylock(host_lock(cs)) != 0) return FALSE;
  entered(cs);
  return TRUE;
}

QVAPI void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  // Leaving a section the thread does not hold is a caller fault; ignoring it keeps the lock consistent.
  if (cs->RecursionCount <= 0 || cs->OwningThread != owner_value(GetCurrentThreadId())) return;
  // Bookkeeping comes before the unlock; afterwards another thread may already be writing these
  // fields. After two enters, the first leave brings the count to 1 and keeps the owner.
  if (--cs->RecursionCount == 0) cs->OwningThread = nullptr;
  pthread_mutex_unlock(host_lock(cs));
}

QVAPI void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  // No thread may hold or wait for the section here, since destroying a locked pthread mutex is
  // undefined.
  pthread_mutex_destroy(host_lock(cs));
  cs->RecursionCount = 0;
  cs->OwningThread = nullptr;
}

// INIT_ONCE keeps its state in the low bits of the pointer: 0 not run, 1 running, 2 done (context above).
namespace {
// The two low bits are free only if contexts are 4-byte aligned: 0x1000 is stored as 0x1002 when
// done and masked back on reading.
constexpr uintptr_t kRunning = 1, kDone = 2, kStateMask = 3;
// One pair serves every INIT_ONCE, so a wake-up may concern another object and waiters recheck
// their own state.
std::mutex g_once_mutex;
std::condition_variable g_once_cv;
}  // namespace

QVAPI void WINAPI InitOnceInitialize(PINIT_ONCE once) { once->Ptr = nullptr; }

// The thread that swaps 0 for kRunning leaves the loop and runs fn; the others sleep until the
// state changes, then look again. After a failed run the state is 0, so one of them takes over.
QVAPI BOOL WINAPI InitOnceExecuteOnce(PINIT_ONCE once, PINIT_ONCE_FN fn, PVOID param, LPVOID *context) {
  std::atomic_ref<PVOID> state(once->Ptr);
  auto bits = [](PVOID p) { return reinterpret_cast<uintptr_t>(p); };
  for (;;) {
    PVOID v = state.load(std::memory_order_acquire);
    if ((bits(v) & kStateMask) == kDone) {
      if (context) *context = reinterpret_cast<LPVOID>(bits(v) & ~kStateMask);
      return TRUE;
    }
    if (v == nullptr && state.compare_exchange_strong(v, reinterpret_cast<PVOID>(kRunning))) break;
    std::unique_lock lock(g_once_mutex);
    g_once_cv.wait(lock, [&] { return (bits(state.load()) & kStateMask) != kRunning; });
  }
  PVOID ctx = nullptr;
  // Runs without g_once_mutex, so other objects can initialise meanwhile. fn must not execute the
  // same INIT_ONCE, as it would wait for itself.
  BOOL ok = fn(once, param, &ctx);
  {
    // Storing under the mutex closes the gap between a waiter's check and its sleep, in which the
    // notification could be lost.
    std::lock_guard lock(g_once_mutex);
    uintptr_t c = reinterpret_cast<uintptr_t>(ctx);
    if (ok && (c & kStateMask)) ok = FALSE;  // a context must leave the reserved bits clear
    // The release store pairs with the acquire load above: a thread that sees kDone also sees what
    // fn wrote.
    state.store(reinterpret_cast<PVOID>(ok ? (c | kDone) : 0), std::memory_order_release);
  }
  g_once_cv.notify_all();
  if (!ok) return FALSE;
  if (context) *context = ctx;
  return TRUE;
}

// Interlocked operations: full barriers, results as Windows returns them.
QVAPI LONG WINAPI InterlockedIncrement(LONG volatile *p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
// Increment and decrement return the new value, so the caller that drops a count to 0 sees 0.
QVAPI LONG WINAPI InterlockedDecrement(LONG volatile *p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
QVAPI LONG WINAPI InterlockedExchange(LONG volatile *p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
// Returns the old value: adding 3 to 5 leaves 8 and returns 5.
QVAPI LONG WINAPI InterlockedExchangeAdd(LONG volatile *p, LONG v) {
  return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
QVAPI LONG WINAPI InterlockedCompareExchange(LONG volatile *p, LONG exchange, LONG comperand) {
  // On failure the builtin writes the current value into comperand; on success comperand already
  // equals the old value. Returning it therefore gives the previous content either way, and the
  // caller detects success by comparing.
  __atomic_compare_exchange_n(p, &comperand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comperand;
}
QVAPI LONGLONG WINAPI InterlockedIncrement64(LONGLONG volatile *p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
QVAPI LONGLONG WINAPI InterlockedDecrement64(LONGLONG volatile *p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
QVAPI LONGLONG WINAPI InterlockedExchange64(LONGLONG volatile *p, LONGLONG v) {
  return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
QVAPI LONGLONG WINAPI InterlockedExchangeAdd64(LONGLONG volatile *p, LONGLONG v) {
  return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
QVAPI LONGLONG WINAPI InterlockedCompareExchange64(LONGLONG volatile *p, LONGLONG exchange, LONGLONG comperand) {
  __atomic_compare_exchange_n(p, &comperand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comperand;
}
QVAPI PVOID WINAPI InterlockedExchangePointer(PVOID volatile *p, PVOID v) {
  return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
QVAPI PVOID WINAPI InterlockedCompareExchangePointer(PVOID volatile *p, PVOID exchange, PVOID comperand) {
  __atomic_compare_exchange_n(p, &comperand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comperand;
}

// Thread-local storage. A slot's generation changes when it is freed, so a value stored before TlsFree
// reads as NULL after the index is handed out again.
namespace {
constexpr DWORD kTlsSlots = 1088;
// The mutex guards used. The generations are atomic because getting and setting a value read them
// after the lock is released.
struct TlsSlots {
  std::mutex mutex;
  std::array<bool, kTlsSlots> used{};
  std::array<std::atomic<uint32_t>, kTlsSlots> generation{};
};
TlsSlots &tls() {
  // Never deleted, so threads still running during process exit can use the table.
  static auto *t = new TlsSlots;
  return *t;
}
struct TlsValue {
  uint32_t generation = 0;
  LPVOID value = nullptr;
};
thread_local std::vector<TlsValue> t_values;

// The bound is tested first because std::array's operator[] doesn't check it.
bool tls_valid(DWORD index) {
  if (index >= kTlsSlots) return false;
  std::lock_guard lock(tls().mutex);
  return tls().used[index];
}
}  // namespace

QVAPI DWORD WINAPI TlsAlloc(void) {
  auto &t = tls();
  std::lock_guard lock(t.mutex);
  for (DWORD i = 0; i < kTlsSlots; ++i)
    if (!t.used[i]) {
      t.used[i] = true;
      // Moves a fresh slot from 0 to 1, so a default TlsValue, generation 0, doesn't match. A
      // value set then carries 1; freeing makes it 2 and the next allocation 3, and the old value
      // no longer matches.
      t.generation[i].fetch_add(1);
      return i;
    }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return TLS_OUT_OF_INDEXES;
}

QVAPI LPVOID WINAPI TlsGetValue(DWORD index) {
  if (!tls_valid(index)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);  // callers tell a stored NULL from failure this way
  // This thread has stored nothing at or above the index; that reads as NULL with no error.
  if (index >= t_values.size()) return nullptr;
  const TlsValue &v = t_values[index];
  return v.generation == tls().generation[index].load() ? v.value : nullptr;
}

QVAPI BOOL WINAPI TlsSetValue(DWORD index, LPVOID value) {
  if (!tls_valid(index)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Grows just as far as this thread needs; skipped entries get generation 0 and NULL.
  if (index >= t_values.size()) t_values.resize(index + 1);
  t_values[index] = {tls().generation[index].load(), value};
  return TRUE;
}

QVAPI BOOL WINAPI TlsFree(DWORD index) {
  auto &t = tls();
  std::lock_guard lock(t.mutex);
  // Tested directly, because tls_valid would lock the same non-recursive mutex again and deadlock.
  if (index >= kTlsSlots || !t.used[index]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t.used[index] = false;
  // Other threads' vectors can't be reached from here, so their values are made stale instead.
  // Whatever the pointers refer to remains the caller's to release.
  t.generation[index].fetch_add(1);
  return TRUE;
}
