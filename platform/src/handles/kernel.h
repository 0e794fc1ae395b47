// The layer's kernel objects: one handle table for every kind (files, find handles, threads, processes,
// events, mutexes, semaphores) and one wait protocol over the waitable ones.
//
// Every waitable object's state is read and changed under the single wait lock; a change that may release a
// waiter calls changed(). Objects whose state can move without anyone in this process telling us (a child
// process ending, a named mutex released by another process) say polled() and are re-checked often.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "win/types.h"

namespace qv::kernel {

enum class Kind { File, Find, Thread, Process, Event, Mutex, Semaphore };

struct Object : std::enable_shared_from_this<Object> {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Object(const Object &) = delete;
  Object &operator=(const Object &) = delete;
  const Kind kind;

  // Wait protocol, called with the wait lock held.
  virtual bool waitable() const { return false; }
  virtual bool polled() const { return false; }
  // Whether a wait by thread `tid` would be satisfied now.
  virtual bool ready(DWORD) { return false; }
  // Takes what the wait consumes (an auto-reset signal, a semaphore count, mutex ownership). Returns true
  // when the acquisition reports an abandoned mutex.
  virtual bool acquire(DWORD) { return false; }
  // Number of threads currently waiting on this object (kept by the wait loop).
  int waiters = 0;
};

using Ref = std::shared_ptr<Object>;

std::mutex &wait_lock();
// Wakes every waiter so it re-checks; call after a state change (with or without the lock held).
void changed();

// The handle table. Handles are small multiples of four, never reused within a process run.
HANDLE insert(Ref object);
// The object behind a handle (pseudo handles included); null when the handle is not open.
Ref lookup(HANDLE h);
// Removes a handle; false when it was not open.
bool remove(HANDLE h);

template <class T>
std::shared_ptr<T> lookup_as(HANDLE h, Kind k) {
  Ref r = lookup(h);
  if (!r || r->kind != k) return nullptr;
  return std::static_pointer_cast<T>(r);
}

// Objects for the pseudo handles GetCurrentThread() and GetCurrentProcess(), provided by the thread and
// process areas.
Ref current_thread_object();
Ref current_process_object();

// Waits on up to MAXIMUM_WAIT_OBJECTS objects; returns a WAIT_* result.
DWORD wait(const Ref *objects, DWORD count, bool all, DWORD ms);

}  // namespace qv::kernel
