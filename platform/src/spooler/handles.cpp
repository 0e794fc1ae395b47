/*
 * Keeps the process-wide set of live spooler handles and answers who the caller is. A handle's
 * value is the address of its SplHandle: register_handle adds it, lookup searches for it without
 * dereferencing it, and unregister_handle takes it out without freeing the object. g_mutex covers
 * the set, not the fields of the objects in it. The user and machine names come from the platform
 * settings, while the SID is asked of the thread's or process's token first.
 */
#include "handles.h"

#include <mutex>
#include <unordered_set>

#include "qv/platform.h"
#include "qv/text.h"
#include "win/memory.h"
#include "win/security.h"

namespace qv::spooler {
namespace {

std::mutex g_mutex;
std::unordered_set<SplHandle *> &live() {
  // Allocated once and not destroyed, so handle calls made during process exit still find a valid
  // set.
  static auto *set = new std::unordered_set<SplHandle *>;
  return *set;
}

}  // namespace

HANDLE register_handle(SplHandle *h) {
  std::lock_guard lock(g_mutex);
  live().insert(h);
  return h;
}

SplHandle *lookup(HANDLE h) {
  std::lock_guard lock(g_mutex);
  auto *p = static_cast<SplHandle *>(h);
  if (!h || !live().count(p)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return p;
}

SplHandle *lookup_printer(HANDLE h) {
  SplHandle *p = lookup(h);
  if (p && p->kind != HandleKind::printer) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return p;
}

void unregister_handle(HANDLE h) {
  std::lock_guard lock(g_mutex);
  live().erase(static_cast<SplHandle *>(h));
}

std::u16string caller_user() { return platform::settings().user_name; }

std::u16string caller_sid() {
  // Pseudo handles of the current thread and process. The impersonated user's SID when the thread impersonates, else the process user's.
  HANDLE token = nullptr;
  if (!OpenThreadToken(reinterpret_cast<HANDLE>(LONG_PTR{-2}), TOKEN_QUERY, TRUE, &token) &&
      !OpenProcessToken(reinterpret_cast<HANDLE>(LONG_PTR{-1}), TOKEN_QUERY, &token))
    return platform::settings().user_sid;
  // Room enough for a TOKEN_USER and the longest SID, which is 68 bytes.
  BYTE buf[256];
  DWORD n = 0;
  std::u16string sid = platform::settings().user_sid;
  if (GetTokenInformation(token, TokenUser, buf, sizeof buf, &n)) {
    LPWSTR text = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buf)->User.Sid, &text)) {
      sid = wview(text);
      LocalFree(text);
    }
  }
  close_token_handle(token);
  return sid;
}

std::u16string machine_name() { return u"\\\\" + platform::settings().computer_name; }

}  // namespace qv::spooler
