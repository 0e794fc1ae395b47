// Security identifiers: the binary layout {revision, count, 6-byte authority, count dwords} and its checks.
#include <cstdlib>
#include <cstring>

#include "security/identity.h"

namespace qv::security {

// Checks, measures, builds, copies and compares binary SIDs in caller memory. A SID has an 8-byte
// header followed by 4 bytes per sub-authority, so its length follows from the count byte. The
// calls that compare, copy or measure run valid_sid first, since sid_length trusts that count.
// valid_sid itself looks at two header bytes and cannot tell whether the memory behind them is
// long enough.
bool valid_sid(const void *sid) {
  if (!sid) return false;
  const auto *s = static_cast<const SID *>(sid);
  return s->Revision == SID_REVISION && s->SubAuthorityCount <= SID_MAX_SUB_AUTHORITIES;
}

size_t sid_length(const void *sid) {
  return 8 + 4 * static_cast<size_t>(static_cast<const SID *>(sid)->SubAuthorityCount);
}

}  // namespace qv::security

using qv::security::sid_length;
using qv::security::valid_sid;

QVAPI BOOL WINAPI IsValidSid(PSID pSid) { return valid_sid(pSid) ? TRUE : FALSE; }

QVAPI DWORD WINAPI GetLengthSid(PSID pSid) {
  if (!valid_sid(pSid)) {
    SetLastError(ERROR_INVALID_SID);
    return 0;
  }
  return static_cast<DWORD>(sid_length(pSid));
}

QVAPI DWORD WINAPI GetSidLengthRequired(UCHAR nSubAuthorityCount) { return 8 + 4u * nSubAuthorityCount; }

QVAPI BOOL WINAPI EqualSid(PSID pSid1, PSID pSid2) {
  if (!valid_sid(pSid1) || !valid_sid(pSid2)) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  // Clearing the error lets callers tell unequal SIDs from an invalid one, as both return FALSE.
  SetLastError(ERROR_SUCCESS);
  size_t n = sid_length(pSid1);
  return n == sid_length(pSid2) && std::memcmp(pSid1, pSid2, n) == 0;
}

QVAPI BOOL WINAPI CopySid(DWORD nDestinationSidLength, PSID pDestinationSid, PSID pSourceSid) {
  if (!valid_sid(pSourceSid)) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  size_t n = sid_length(pSourceSid);
  if (nDestinationSidLength < n || !pDestinationSid) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // memmove allows the source and destination to overlap.
  std::memmove(pDestinationSid, pSourceSid, n);
  return TRUE;
}

// Fills in the header alone; the sub-authorities keep their old bytes until the caller writes them
// through GetSidSubAuthority. The buffer must hold GetSidLengthRequired bytes, which is not
// checked.
QVAPI BOOL WINAPI InitializeSid(PSID Sid, PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority, BYTE nSubAuthorityCount) {
  if (!Sid || !pIdentifierAuthority || nSubAuthorityCount > SID_MAX_SUB_AUTHORITIES) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto *s = static_cast<SID *>(Sid);
  s->Revision = SID_REVISION;
  s->SubAuthorityCount = nSubAuthorityCount;
  s->IdentifierAuthority = *pIdentifierAuthority;
  return TRUE;
}

QVAPI BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority, BYTE nSubAuthorityCount,
                                           DWORD n0, DWORD n1, DWORD n2, DWORD n3, DWORD n4, DWORD n5, DWORD n6,
                                           DWORD n7, PSID *pSid) {
  if (!pIdentifierAuthority || !pSid || nSubAuthorityCount > 8) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD subs[8] = {n0, n1, n2, n3, n4, n5, n6, n7};
  // This comes from calloc, so it must be released with FreeSid and not LocalFree, unlike SIDs
  // made from text.
  auto *s = static_cast<SID *>(std::calloc(1, GetSidLengthRequired(nSubAuthorityCount)));
  if (!s) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  InitializeSid(s, pIdentifierAuthority, nSubAuthorityCount);
  // Just the first nSubAuthorityCount values are copied; the remaining arguments are ignored.
  std::memcpy(reinterpret_cast<BYTE *>(s) + 8, subs, 4u * nSubAuthorityCount);
  *pSid = s;
  return TRUE;
}

QVAPI PVOID WINAPI FreeSid(PSID pSid) {
  std::free(pSid);
  return nullptr;
}

// The accessors check nothing, as on Windows: they are for SIDs the caller has validated.
QVAPI PSID_IDENTIFIER_AUTHORITY WINAPI GetSidIdentifierAuthority(PSID pSid) {
  SetLastError(ERROR_SUCCESS);
  return &static_cast<SID *>(pSid)->IdentifierAuthority;
}

// Returns a writable pointer into the SID: index 1 is at byte 12.
QVAPI PDWORD WINAPI GetSidSubAuthority(PSID pSid, DWORD nSubAuthority) {
  SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<PDWORD>(static_cast<BYTE *>(pSid) + 8 + 4 * static_cast<size_t>(nSubAuthority));
}

QVAPI PUCHAR WINAPI GetSidSubAuthorityCount(PSID pSid) {
  SetLastError(ERROR_SUCCESS);
  return &static_cast<SID *>(pSid)->SubAuthorityCount;
}
