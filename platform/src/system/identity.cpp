// Computer and user names. GetComputerName counts without the terminator and fails with
// ERROR_BUFFER_OVERFLOW; GetUserName counts with it and fails with ERROR_INSUFFICIENT_BUFFER.
#include <string>

#include "qv/platform.h"
#include "win/codepage.h"
#include "win/system.h"

namespace {

// Shared by all four calls, which differ in the success count and the error code. For "ann" the
// size needed is 4; on success the caller gets 4 with count_terminator and 3 without.
template <class C>
BOOL answer(const std::basic_string<C> &value, C *buffer, LPDWORD size, bool count_terminator, DWORD too_small) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD needed = static_cast<DWORD>(value.size() + 1);
  // A failure reports the size with the terminator whichever way success counts, so a caller can
  // allocate that many characters and call again. A null buffer takes the same path, whatever size
  // was passed.
  if (!buffer || *size < needed) {
    *size = needed;
    SetLastError(too_small);
    return FALSE;
  }
  value.copy(buffer, value.size());
  buffer[value.size()] = 0;
  *size = count_terminator ? needed : needed - 1;
  return TRUE;
}

// NetBIOS names are at most 15 characters, upper case.
std::u16string computer_name() {
  std::u16string n = qv::platform::settings().computer_name.substr(0, MAX_COMPUTERNAME_LENGTH);
  // Upper-cased in place after the cut, over exactly the characters kept.
  CharUpperBuffW(n.data(), static_cast<DWORD>(n.size()));
  return n;
}

}  // namespace

QVAPI BOOL WINAPI GetComputerNameW(LPWSTR buffer, LPDWORD size) {
  return answer(computer_name(), buffer, size, false, ERROR_BUFFER_OVERFLOW);
}
QVAPI BOOL WINAPI GetComputerNameA(LPSTR buffer, LPDWORD size) {
  // Converted first, so the size counts ANSI bytes.
  return answer(qv::utf16_to_ansi(computer_name()), buffer, size, false, ERROR_BUFFER_OVERFLOW);
}
QVAPI BOOL WINAPI GetUserNameW(LPWSTR buffer, LPDWORD size) {
  return answer(qv::platform::settings().user_name, buffer, size, true, ERROR_INSUFFICIENT_BUFFER);
}
QVAPI BOOL WINAPI GetUserNameA(LPSTR buffer, LPDWORD size) {
  return answer(qv::utf16_to_ansi(qv::platform::settings().user_name), buffer, size, true,
                ERROR_INSUFFICIENT_BUFFER);
}
