// The process's handle table and the calls that act on any handle.
#include <unordered_map>

#include "handles/kernel.h"
#include "win/errors.h"
#include "win/security.h"
#include "win/threads.h"

namespace qv::kernel {
namespace {

constexpr uintptr_t kFirstHandle = 0x1000;
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

struct Table {
  std::mutex mutex;
  std::unordered_map<uintptr_t, Ref> objects;
  uintptr_t next = kFirstHandle;
};

Table &table() {
  static Table *t = new Table;  // lives to process exit: threads may still close handles then
  return *t;
}

}  // namespace

HANDLE insert(Ref object) {
  Table &t = table();
  std::lock_guard lock(t.mutex);
  uintptr_t h = t.next;
  t.next += 4;
  t.objects.emplace(h, std::move(object));
  return reinterpret_cast<HANDLE>(h);
}

Ref lookup(HANDLE h) {
  if (h == kCurrentThread) return current_thread_object();
  if (h == kCurrentProcess) return current_process_object();
  Table &t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  return it == t.objects.end() ? nullptr : it->second;
}

bool remove(HANDLE h) {
  Ref gone;  // released after the table lock, so an object's destructor may use the table
  Table &t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  if (it == t.objects.end()) return false;
  gone = std::move(it->second);
  t.objects.erase(it);
  return true;
}

}  // namespace qv::kernel

using namespace qv::kernel;

QVAPI BOOL WINAPI CloseHandle(HANDLE h) {
  if (h == kCurrentThread) return TRUE;  // closing a pseudo handle does nothing
  if (remove(h) || qv::close_token_handle(h)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

QVAPI BOOL WINAPI DuplicateHandle(HANDLE source_process, HANDLE source, HANDLE target_process, LPHANDLE target,
                                  DWORD, BOOL, DWORD options) {
  // Only this process's table exists; other processes' handles cannot be reached.
  Ref sp = lookup(source_process), tp = lookup(target_process);
  if (!sp || sp->kind != Kind::Process || !tp || tp->kind != Kind::Process || sp != current_process_object() ||
      tp != current_process_object()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Ref obj = lookup(source);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (options & DUPLICATE_CLOSE_SOURCE) remove(source);
  if (target) *target = insert(std::move(obj));
  return TRUE;
}
