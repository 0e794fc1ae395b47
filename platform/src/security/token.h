// Token objects behind token handles, and the calling thread's impersonation token.
#pragma once

#include "security/identity.h"

namespace qv::security {

struct TokenData {
  Identity who;
  TOKEN_TYPE type = TokenPrimary;
  SECURITY_IMPERSONATION_LEVEL level = SecurityAnonymous;
};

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
