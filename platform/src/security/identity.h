// Who the calling code runs as, for the registry's access checks and HKEY_CURRENT_USER, and the binary and
// text forms of SIDs shared by the security calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/security.h"

namespace qv::security {

struct Identity {
  std::u16string sid;  // text form
  bool admin = false;
  bool power_user = false;
  bool admin_deny_only = false;  // Administrators is in the token for deny only
};

// The process user (the platform settings).
Identity process_identity();
// The user the calling thread impersonates, if it does.
std::optional<Identity> thread_identity();
// The thread's user when it impersonates, else the process's.
Identity effective_identity();

// A SID from its text form ("S-1-5-21-..." or a two-letter alias); nullopt when malformed.
std::optional<std::vector<uint8_t>> parse_sid(std::u16string_view text);
// The text form of a valid SID.
std::u16string format_sid(const SID *sid);
// True when the bytes at `sid` form a SID of a known revision and sub-authority count.
bool valid_sid(const void *sid);
size_t sid_length(const void *sid);

// A block the caller frees with LocalFree; nullptr when out of memory.
void *alloc_for_caller(size_t bytes);

}  // namespace qv::security
