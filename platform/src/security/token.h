// Token objects behind token handles, and the calling thread's impersonation token.
#pragma once

#include <memory>
#include <mutex>

#include "security/identity.h"

namespace qv::security {

// A token's privileges and whether each is enabled. Shared by every handle to the same token.
struct Privileges {
  std::mutex mutex;
  std::vector<LUID_AND_ATTRIBUTES> list;
};
// The privileges a token of `who` starts with: a user's few, an administrator's more, most disabled.
std::shared_ptr<Privileges> initial_privileges(const Identity &who);
// An independent copy, as a duplicated token gets.
std::shared_ptr<Privileges> copy_privileges(const std::shared_ptr<Privileges> &p);

struct TokenData {
  Identity who;
  TOKEN_TYPE type = TokenPrimary;
  SECURITY_IMPERSONATION_LEVEL level = SecurityAnonymous;
  std::shared_ptr<Privileges> privileges;
};

// A TOKEN_PRIVILEGES record of the token's privileges.
std::vector<uint8_t> privileges_record(const TokenData &t);

// The process's own token.
TokenData process_token();
// The same token as a new, separate token object (DuplicateToken, impersonating with a primary token).
TokenData duplicate(const TokenData &t, SECURITY_IMPERSONATION_LEVEL level);

// The token behind `h` with its granted access, if `h` is a live token handle.
struct TokenRef {
  TokenData data;
  ACCESS_MASK access = 0;
};
std::optional<TokenRef> lookup_token(HANDLE h);
HANDLE new_token_handle(const TokenData &data, ACCESS_MASK access);

// The thread's impersonation token; nullopt when the thread runs as the process.
std::optional<TokenData> thread_token();
void set_thread_token(std::optional<TokenData> token);

}  // namespace qv::security
