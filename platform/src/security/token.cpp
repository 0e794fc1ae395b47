// Token handles, impersonation and the identity the rest of the layer asks for.
//
// A token handle is the address of a live entry of the token table, so a stale or foreign handle is refused
// rather than read. The thread's impersonation token lives in thread-local storage and is tied to the
// platform generation: after qv::platform::reset() every thread runs as the process again.
#include <atomic>
#include <memory>
#include <mutex>
#include <set>

#include "qv/platform.h"
#include "security/token.h"

namespace qv::security {
namespace {

const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

struct TokenObject {
  TokenData data;
  ACCESS_MASK access;
};

std::mutex g_mutex;
std::set<TokenObject *> g_tokens;
std::atomic<unsigned> g_generation{0};
// The process token's privileges, shared by every handle OpenProcessToken gives.
std::shared_ptr<Privileges> g_process_privileges;

struct ThreadToken {
  unsigned generation = 0;
  std::optional<TokenData> token;
};
thread_local ThreadToken t_token;

void drop_all_tokens() {
  std::lock_guard lock(g_mutex);
  for (auto *t : g_tokens) delete t;
  g_tokens.clear();
  g_process_privileges.reset();
  ++g_generation;
}

void register_reset() {
  static std::once_flag once;
  std::call_once(once, [] { platform::on_reset(drop_all_tokens); });
}

ACCESS_MASK map_token_access(DWORD desired) {
  if (desired & (MAXIMUM_ALLOWED | GENERIC_ALL)) return TOKEN_ALL_ACCESS;
  ACCESS_MASK m = desired & 0x00FFFFFF;
  if (desired & GENERIC_READ) m |= TOKEN_READ;
  if (desired & GENERIC_WRITE) m |= TOKEN_WRITE;
  if (desired & GENERIC_EXECUTE) m |= STANDARD_RIGHTS_EXECUTE | TOKEN_IMPERSONATE;
  return m;
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

TokenData process_token() {
  register_reset();
  Identity who = process_identity();
  std::lock_guard lock(g_mutex);
  if (!g_process_privileges) g_process_privileges = initial_privileges(who);
  return {who, TokenPrimary, SecurityAnonymous, g_process_privileges};
}

TokenData duplicate(const TokenData &t, SECURITY_IMPERSONATION_LEVEL level) {
  TokenData copy = t;
  copy.type = TokenImpersonation;
  copy.level = level;
  copy.privileges = copy_privileges(t.privileges);
  return copy;
}

Identity process_identity() {
  auto s = platform::current_settings();
  return {s->user_sid, s->is_admin && !s->admin_deny_only, s->is_power_user, s->admin_deny_only};
}

std::optional<TokenData> thread_token() {
  if (t_token.generation != g_generation.load()) return std::nullopt;
  return t_token.token;
}

void set_thread_token(std::optional<TokenData> token) {
  register_reset();
  t_token.generation = g_generation.load();
  t_token.token = std::move(token);
}

std::optional<Identity> thread_identity() {
  auto t = thread_token();
  if (!t) return std::nullopt;
  return t->who;
}

Identity effective_identity() {
  if (auto t = thread_identity()) return *t;
  return process_identity();
}

HANDLE new_token_handle(const TokenData &data, ACCESS_MASK access) {
  register_reset();
  auto *t = new TokenObject{data, access};
  std::lock_guard lock(g_mutex);
  g_tokens.insert(t);
  return t;
}

std::optional<TokenRef> lookup_token(HANDLE h) {
  std::lock_guard lock(g_mutex);
  auto it = g_tokens.find(static_cast<TokenObject *>(h));
  if (it == g_tokens.end()) return std::nullopt;
  return TokenRef{(*it)->data, (*it)->access};
}

}  // namespace qv::security

namespace qv {

bool close_token_handle(HANDLE h) {
  std::lock_guard lock(security::g_mutex);
  auto it = security::g_tokens.find(static_cast<security::TokenObject *>(h));
  if (it == security::g_tokens.end()) return false;
  delete *it;
  security::g_tokens.erase(it);
  return true;
}

ScopedImpersonation::ScopedImpersonation(std::u16string_view sid, bool is_admin)
    : previous_(new std::optional<security::TokenData>(security::thread_token())) {
  security::Identity who{std::u16string(sid), is_admin, false, false};
  security::set_thread_token(
      security::TokenData{who, TokenImpersonation, SecurityImpersonation, security::initial_privileges(who)});
}

ScopedImpersonation::~ScopedImpersonation() {
  auto *previous = static_cast<std::optional<security::TokenData> *>(previous_);
  security::set_thread_token(*previous);
  delete previous;
}

}  // namespace qv

using namespace qv::security;

QVAPI BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle) {
  if (!TokenHandle) return fail(ERROR_INVALID_PARAMETER);
  *TokenHandle = nullptr;
  if (ProcessHandle != kCurrentProcess) return fail(ERROR_INVALID_HANDLE);
  *TokenHandle = new_token_handle(process_token(), map_token_access(DesiredAccess));
  return TRUE;
}

QVAPI BOOL WINAPI OpenThreadToken(HANDLE ThreadHandle, DWORD DesiredAccess, BOOL OpenAsSelf, PHANDLE TokenHandle) {
  (void)OpenAsSelf;
  if (!TokenHandle) return fail(ERROR_INVALID_PARAMETER);
  *TokenHandle = nullptr;
  if (ThreadHandle != kCurrentThread) return fail(ERROR_INVALID_HANDLE);
  auto token = thread_token();
  if (!token) return fail(ERROR_NO_TOKEN);
  *TokenHandle = new_token_handle(*token, map_token_access(DesiredAccess));
  return TRUE;
}

QVAPI BOOL WINAPI DuplicateToken(HANDLE ExistingTokenHandle, SECURITY_IMPERSONATION_LEVEL ImpersonationLevel,
                                 PHANDLE DuplicateTokenHandle) {
  if (!DuplicateTokenHandle) return fail(ERROR_INVALID_PARAMETER);
  *DuplicateTokenHandle = nullptr;
  auto token = lookup_token(ExistingTokenHandle);
  if (!token) return fail(ERROR_INVALID_HANDLE);
  if (!(token->access & TOKEN_DUPLICATE)) return fail(ERROR_ACCESS_DENIED);
  if (ImpersonationLevel < SecurityAnonymous || ImpersonationLevel > SecurityDelegation)
    return fail(ERROR_BAD_IMPERSONATION_LEVEL);
  *DuplicateTokenHandle = new_token_handle(duplicate(token->data, ImpersonationLevel), TOKEN_IMPERSONATE | TOKEN_QUERY);
  return TRUE;
}

QVAPI BOOL WINAPI ImpersonateLoggedOnUser(HANDLE hToken) {
  auto token = lookup_token(hToken);
  if (!token) return fail(ERROR_INVALID_HANDLE);
  ACCESS_MASK needed = TOKEN_QUERY | (token->data.type == TokenPrimary ? TOKEN_DUPLICATE : TOKEN_IMPERSONATE);
  if ((token->access & needed) != needed) return fail(ERROR_ACCESS_DENIED);
  // A primary token is impersonated through a duplicate; an impersonation token is used as it is.
  set_thread_token(token->data.type == TokenPrimary ? duplicate(token->data, SecurityImpersonation) : token->data);
  return TRUE;
}

QVAPI BOOL WINAPI ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL ImpersonationLevel) {
  if (ImpersonationLevel < SecurityAnonymous || ImpersonationLevel > SecurityDelegation)
    return fail(ERROR_BAD_IMPERSONATION_LEVEL);
  set_thread_token(duplicate(process_token(), ImpersonationLevel));
  return TRUE;
}

QVAPI BOOL WINAPI RevertToSelf(void) {
  set_thread_token(std::nullopt);
  return TRUE;
}

QVAPI BOOL WINAPI SetThreadToken(PHANDLE Thread, HANDLE Token) {
  if (Thread && *Thread != kCurrentThread) return fail(ERROR_INVALID_HANDLE);
  if (!Token) {
    set_thread_token(std::nullopt);
    return TRUE;
  }
  auto token = lookup_token(Token);
  if (!token) return fail(ERROR_INVALID_HANDLE);
  constexpr DWORD kBadTokenType = 1349;  // ERROR_BAD_TOKEN_TYPE
  if (token->data.type != TokenImpersonation) return fail(kBadTokenType);
  if (!(token->access & TOKEN_IMPERSONATE)) return fail(ERROR_ACCESS_DENIED);
  set_thread_token(token->data);
  return TRUE;
}

// spoolss.dll's pair for driver code running in the spooler on a client's behalf: back to the spooler's own
// identity, handing out the client's token, and later back to the client with it (the handle is closed then).
// A thread that was not impersonating gets no token, and giving none back leaves it as itself.
QVAPI HANDLE WINAPI RevertToPrinterSelf(void) {
  auto token = thread_token();
  set_thread_token(std::nullopt);
  return token ? new_token_handle(*token, TOKEN_IMPERSONATE | TOKEN_QUERY) : nullptr;
}

QVAPI BOOL WINAPI ImpersonatePrinterClient(HANDLE hToken) {
  if (!hToken) return fail(ERROR_INVALID_HANDLE);
  BOOL ok = SetThreadToken(nullptr, hToken);
  qv::close_token_handle(hToken);
  return ok;
}
