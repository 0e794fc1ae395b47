// Logins of a session with what the user entered: the settings block's credentials made ready for the device,
// the middle server's answers turned into the login's item list, and the LAPI_ connect exports.
#pragma once

#include <windows.h>

#include <string>

#include "linkapi_session.h"
#include "oemdev.h"

namespace qv::devlink {

// The block's credentials as the device takes them (UTF-8). Passwords are clear only here; the destructor
// wipes them.
struct LoginCredentials {
  int userType = 0;
  char userName[243] = {};
  char userPassword[243] = {};
  char departmentName[39] = {};
  char departmentPassword[219] = {};
  uint16_t serverNumber = 0;
  LoginCredentials() = default;
  LoginCredentials(const LoginCredentials &) = delete;
  LoginCredentials &operator=(const LoginCredentials &) = delete;
  ~LoginCredentials();
};
// Deciphers the block's passwords with the settings library's cipher (code page 1252 text into UTF-8).
void PrepareLoginCredentials(HANDLE printer, const OEMDEV *block, LoginCredentials *out);

// The date and time text of an answer of kind 4: `fields` are year, month, day, hour, minute, zone hour and
// zone minute as deciphered (an empty field prints nothing).
std::string InterimDateText(int form, const char *const fields[7]);

// The login items of an InterimUIRecord (4472 bytes): its answers deciphered in a copy, at most ten. Every
// text is the list's own; FreeInterimLoginItems wipes and frees them.
qv::linkapi::InterimLoginItems *BuildInterimLoginItems(HANDLE printer, const BYTE *record);
void FreeInterimLoginItems(qv::linkapi::InterimLoginItems *items);

// The user's stored interim answers (InterimUITmp) as a login's name and items; FALSE when they cannot be read.
struct InterimAnswers {
  char name[33] = {};
  qv::linkapi::InterimLoginItems *items = nullptr;
  InterimAnswers() = default;
  InterimAnswers(const InterimAnswers &) = delete;
  InterimAnswers &operator=(const InterimAnswers &) = delete;
  ~InterimAnswers() { FreeInterimLoginItems(items); }
};
BOOL ReadInterimAnswers(HANDLE printer, InterimAnswers *out);

// Mode 1 checks what the user entered; mode 0 renews the login silently. `deviceOptions` (may be null) is the
// device-option block whose authentication state decides the user type of a check. TRUE only after the device
// accepted a login; every other outcome leaves a failure in the session's status: the device's, or
// kLoginNotVerified when no login could be tried (no block, unreadable answers, nothing to log in with).
inline constexpr int kLoginCheck = 1;
inline constexpr int32_t kLoginNotVerified = 1;
inline constexpr int kLoginRenew = 0;
BOOL LinkApiLoginWithSettings(int mode, LinkApiSession *session, HANDLE printer, const OEMDEV *block,
                              const void *deviceOptions, BOOL useInterim);
// What a check reports: 0 only for an accepted login, else the session's failure (never 0).
LONG LoginOutcome(const LinkApiSession *session, BOOL accepted);

}  // namespace qv::devlink
