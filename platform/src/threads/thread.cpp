// Threads: CreateThread over pthreads, suspension before start, exit codes, priorities.
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "threads/threads.h"
#include "win/errors.h"
#include "win/threads.h"

namespace qv::threads {
namespace {

// State of one thread, shared between the thread itself and holders of its handle. Apart from tid,
// which settles before CreateThread hands the handle out, the fields that change are written under
// kernel::wait_lock(). A null start marks a thread that CreateThread did not make.
struct ThreadObject : kernel::Object {
  ThreadObject() : kernel::Object(kernel::Kind::Thread) {}
  bool waitable() const override { return true; }
  // finished does not go back to false, so an ended thread satisfies later waits as well as the
  // one that first saw it end.
  bool ready(DWORD) override { return finished; }
  DWORD tid = 0;
  bool finished = false;
  DWORD exit_code = STILL_ACTIVE;
  int suspend_count = 0;
  int priority = THREAD_PRIORITY_NORMAL;
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID arg = nullptr;
};

// One condition variable serves the start handshake and the suspension of all threads, paired with
// kernel::wait_lock(). Since waiters have different predicates, wakeups must use notify_all. It is
// not destroyed, so detached threads can still use it while the process exits.
std::condition_variable &state_cv() {
  static auto *cv = new std::condition_variable;
  return *cv;
}

// The calling thread's object; threads the layer did not start get one on first use.
struct Self {
  std::shared_ptr<ThreadObject> object;
  bool adopted = false;
  // Records the end of an adopted thread that simply returns, with exit code 0. Threads from
  // CreateThread have adopted false and are recorded by the guard in trampoline instead.
  ~Self() {
    if (object && adopted) {
      abandon_owned_mutexes();
      std::lock_guard lock(kernel::wait_lock());
      object->finished = true;
      object->exit_code = 0;
      kernel::changed();
    }
  }
};
thread_local Self t_self;
thread_local DWORD t_exit_code = 0;

// Threads started by CreateThread that have not ended yet.
std::atomic<int> g_running{0};

// Mutexes are given up before finished is set, so whoever wakes on the thread's end finds them
// already released.
void finish(ThreadObject &t, DWORD code) {
  abandon_owned_mutexes();
  std::lock_guard lock(kernel::wait_lock());
  g_running.fetch_sub(1);
  t.finished = true;
  t.exit_code = code;
  kernel::changed();
  state_cv().notify_all();
}

// Runs on the new thread; ExitThread unwinds through here, so the guard records the exit either way.
void *trampoline(void *p) {
  // Takes over the heap copy made by CreateThread. The local reference keeps the object alive even
  // if its handles are closed while the thread runs.
  auto self = *static_cast<std::shared_ptr<ThreadObject> *>(p);
  delete static_cast<std::shared_ptr<ThreadObject> *>(p);
  t_self.object = self;
  // If the start routine returns 7, normal is true and 7 is recorded. If it calls ExitThread(5),
  // the unwinding skips the assignments below, normal stays false and 5 comes from t_exit_code.
  struct Guard {
    ThreadObject &t;
    bool normal = false;
    DWORD code = 0;
    ~Guard() { finish(t, normal ? code : t_exit_code); }
  } guard{*self};
  {
    std::unique_lock lock(kernel::wait_lock());
    // The id must be published before the suspension wait: CreateThread blocks until tid is
    // nonzero, and with CREATE_SUSPENDED the two threads would otherwise wait for each other.
    self->tid = static_cast<DWORD>(gettid());
    state_cv().notify_all();
    state_cv().wait(lock, [&] { return self->suspend_count == 0; });
  }
  guard.code = self->start(self->arg);
  guard.normal = true;
  return nullptr;
}

std::shared_ptr<ThreadObject> thread_of(HANDLE h) {
  auto t = kernel::lookup_as<ThreadObject>(h, kernel::Kind::Thread);
  if (!t) SetLastError(ERROR_INVALID_HANDLE);
  return t;
}

}  // namespace

// Adopted threads are not counted in g_running, so the caller is subtracted only if CreateThread
// started it. With three such threads running, one of them gets 2 and the main thread gets 3.
int other_running_threads() {
  const bool started_here = t_self.object && !t_self.adopted;
  return g_running.load() - (started_here ? 1 : 0);
}

}  // namespace qv::threads

namespace qv::kernel {

Ref current_thread_object() {
  auto &self = threads::t_self;
  if (!self.object) {
    auto t = std::make_shared<threads::ThreadObject>();
    t->tid = static_cast<DWORD>(gettid());
    self.object = t;
    self.adopted = true;
  }
  return self.object;
}

}  // namespace qv::kernel

using namespace qv::threads;
using qv::kernel::wait_lock;

QVAPI HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stack, LPTHREAD_START_ROUTINE start, LPVOID arg,
                                 DWORD flags, LPDWORD thread_id) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto t = std::make_shared<ThreadObject>();
  t->start = start;
  t->arg = arg;
  // Set before pthread_create, so the new thread cannot slip past its suspension check.
  t->suspend_count = (flags & CREATE_SUSPENDED) ? 1 : 0;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // Zero keeps the default size. Small requests are raised because pthread_attr_setstacksize
  // rejects anything under PTHREAD_STACK_MIN.
  if (stack) pthread_attr_setstacksize(&attr, std::max<SIZE_T>(stack, PTHREAD_STACK_MIN));
  pthread_t th;
  auto *arg_copy = new std::shared_ptr<ThreadObject>(t);
  // Counted before the thread exists, because a short thread could reach the decrement in finish
  // first. The failure path undoes this and frees arg_copy, which trampoline would otherwise own.
  g_running.fetch_add(1);
  int r = pthread_create(&th, &attr, trampoline, arg_copy);
  pthread_attr_destroy(&attr);
  if (r != 0) {
    g_running.fetch_sub(1);
    delete arg_copy;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    std::unique_lock lock(wait_lock());
    state_cv().wait(lock, [&] { return t->tid != 0; });
  }
  if (thread_id) *thread_id = t->tid;
  return qv::kernel::insert(t);
}

// Returns the count before the call. From 2 it returns 2 and leaves 1, so the thread stays held;
// only the step from 1 to 0 wakes it.
QVAPI DWORD WINAPI ResumeThread(HANDLE h) {
  auto t = thread_of(h);
  if (!t) return static_cast<DWORD>(-1);
  std::lock_guard lock(wait_lock());
  DWORD previous = static_cast<DWORD>(t->suspend_count);
  if (t->suspend_count > 0 && --t->suspend_count == 0) state_cv().notify_all();
  return previous;
}

QVAPI DWORD WINAPI SuspendThread(HANDLE h) {
  auto t = thread_of(h);
  if (!t) return static_cast<DWORD>(-1);
  std::unique_lock lock(wait_lock());
  if (t->finished) {
    SetLastError(ERROR_ACCESS_DENIED);
    return static_cast<DWORD>(-1);
  }
  // A thread can be held only where it checks: before it starts, or when it suspends itself.
  bool self = t->tid == static_cast<DWORD>(gettid());
  // Also true for a CreateThread thread that suspended itself: a nonzero count means it is parked
  // in one of the two waits, so raising the count is enough.
  bool not_started = t->start && t->suspend_count > 0;
  if (!self && !not_started) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return static_cast<DWORD>(-1);
  }
  DWORD previous = static_cast<DWORD>(t->suspend_count++);
  // The wait releases the lock, which lets another thread call ResumeThread. The previous count is
  // returned only after that resume.
  if (self) state_cv().wait(lock, [&] { return t->suspend_count == 0; });
  return previous;
}

QVAPI void WINAPI ExitThread(DWORD code) {
  t_exit_code = code;
  if (t_self.object && t_self.adopted) {
    abandon_owned_mutexes();
    std::lock_guard lock(wait_lock());
    t_self.object->finished = true;
    t_self.object->exit_code = code;
    // Stops ~Self, which runs during pthread_exit, from replacing the code with 0.
    t_self.adopted = false;
    qv::kernel::changed();
  }
  pthread_exit(nullptr);
}

QVAPI BOOL WINAPI TerminateThread(HANDLE h, DWORD) {
  if (!thread_of(h)) return FALSE;
  // Killing a thread at an arbitrary point would leave the process's locks and heap broken.
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

QVAPI BOOL WINAPI GetExitCodeThread(HANDLE h, LPDWORD code) {
  auto t = thread_of(h);
  if (!t) return FALSE;
  if (!code) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(wait_lock());
  *code = t->finished ? t->exit_code : STILL_ACTIVE;
  return TRUE;
}

QVAPI DWORD WINAPI GetCurrentThreadId(void) { return static_cast<DWORD>(gettid()); }
QVAPI DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }
QVAPI HANDLE WINAPI GetCurrentThread(void) { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }
QVAPI HANDLE WINAPI GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

QVAPI DWORD WINAPI GetThreadId(HANDLE h) {
  auto t = thread_of(h);
  return t ? t->tid : 0;
}

QVAPI int WINAPI GetThreadPriority(HANDLE h) {
  auto t = thread_of(h);
  if (!t) return THREAD_PRIORITY_ERROR_RETURN;
  std::lock_guard lock(wait_lock());
  return t->priority;
}

QVAPI BOOL WINAPI SetThreadPriority(HANDLE h, int priority) {
  auto t = thread_of(h);
  if (!t) return FALSE;
  // Accepts -2 to 2, -15 and 15; a value such as 3 is refused.
  bool valid = (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST) ||
               priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL;
  if (!valid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Kept for GetThreadPriority; the host scheduler is left alone.
  std::lock_guard lock(wait_lock());
  t->priority = priority;
  return TRUE;
}

QVAPI DWORD WINAPI SleepEx(DWORD ms, BOOL) {
  // Taken literally, INFINITE would end after about 49.7 days, hence the endless loop.
  if (ms == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  if (ms == 0) sched_yield();
  else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return 0;
}

QVAPI void WINAPI Sleep(DWORD ms) { SleepEx(ms, FALSE); }

QVAPI BOOL WINAPI SwitchToThread(void) {
  sched_yield();
  return TRUE;
}
