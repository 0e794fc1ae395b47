// Access tokens and security identifiers. The process runs as the user whose SID and administrator flag are
// settings of the platform root; a thread may impersonate another user, whose token then answers for it.
#pragma once

#include "win/types.h"
#include "win/errors.h"

#ifdef __cplusplus
#include <string>
#include <string_view>
#endif

// Declares the structures, rights and calls for asking who the code runs as and for changing that
// on one thread. A token is opened from a process or thread, queried with GetTokenInformation for
// its user, groups or privileges, and closed with CloseHandle. SIDs travel as untyped PSID
// pointers and are compared, copied or turned into text by the SID calls. Several structures end
// in an array declared with one element whose real length is in a count field, so their sizeof is
// not the size of the data.
typedef void *PSID;

// The bytes are in big-endian order, so authority 5 has its 5 in the last byte.
typedef struct _SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
} SID_IDENTIFIER_AUTHORITY, *PSID_IDENTIFIER_AUTHORITY;
static_assert(sizeof(SID_IDENTIFIER_AUTHORITY) == 6);

#define SID_REVISION 1
#define SID_MAX_SUB_AUTHORITIES 15
// The 8-byte header plus 15 subauthorities of 4 bytes each.
#define SECURITY_MAX_SID_SIZE 68
#define ANYSIZE_ARRAY 1

// Variable in length: 8 + 4 * SubAuthorityCount bytes. S-1-5-32-544 has two subauthorities and
// takes 16, while sizeof(SID) is 12, so assigning the struct would drop the last one; use CopySid.
typedef struct _SID {
  BYTE Revision;
  BYTE SubAuthorityCount;
  SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
  DWORD SubAuthority[ANYSIZE_ARRAY];
} SID, *PISID;
static_assert(sizeof(SID) == 12 && offsetof(SID, SubAuthority) == 8);

// The outer braces are for the struct and the inner ones for its Value array, so these macros work
// only as initializers.
#define SECURITY_NULL_SID_AUTHORITY {{0, 0, 0, 0, 0, 0}}
#define SECURITY_WORLD_SID_AUTHORITY {{0, 0, 0, 0, 0, 1}}
#define SECURITY_LOCAL_SID_AUTHORITY {{0, 0, 0, 0, 0, 2}}
#define SECURITY_CREATOR_SID_AUTHORITY {{0, 0, 0, 0, 0, 3}}
#define SECURITY_NT_AUTHORITY {{0, 0, 0, 0, 0, 5}}
// A RID has meaning only under its authority: this 0 makes S-1-1-0, while the equal
// SECURITY_LOCAL_RID makes S-1-2-0.
#define SECURITY_WORLD_RID 0x00000000L
#define SECURITY_LOCAL_RID 0x00000000L
#define SECURITY_INTERACTIVE_RID 0x00000004L
#define SECURITY_AUTHENTICATED_USER_RID 0x0000000BL
#define SECURITY_LOCAL_SYSTEM_RID 0x00000012L
#define SECURITY_BUILTIN_DOMAIN_RID 0x00000020L
// 0x220 is 544; below the builtin domain, 0x20 or 32, it gives the administrators group
// S-1-5-32-544.
#define DOMAIN_ALIAS_RID_ADMINS 0x00000220L
#define DOMAIN_ALIAS_RID_USERS 0x00000221L
#define DOMAIN_ALIAS_RID_GUESTS 0x00000222L
#define DOMAIN_ALIAS_RID_POWER_USERS 0x00000223L

typedef struct _SID_AND_ATTRIBUTES {
  PSID Sid;
  DWORD Attributes;
} SID_AND_ATTRIBUTES, *PSID_AND_ATTRIBUTES;
// 8 bytes of pointer, 4 of attributes and 4 of padding, so this layout holds only on a 64-bit
// build.
static_assert(sizeof(SID_AND_ATTRIBUTES) == 16);

// Sid is a pointer, and GetTokenInformation puts the SID it points to in the same buffer. The
// buffer must therefore be larger than this struct and live as long as the SID is used.
typedef struct _TOKEN_USER {
  SID_AND_ATTRIBUTES User;
} TOKEN_USER, *PTOKEN_USER;

typedef struct _TOKEN_GROUPS {
  DWORD GroupCount;
  SID_AND_ATTRIBUTES Groups[ANYSIZE_ARRAY];
} TOKEN_GROUPS, *PTOKEN_GROUPS;
// The pointer in each element forces 4 bytes of padding after the count; n groups take 8 + 16 * n
// bytes, 56 for three, before the SIDs themselves.
static_assert(offsetof(TOKEN_GROUPS, Groups) == 8);

typedef struct _TOKEN_ELEVATION {
  DWORD TokenIsElevated;
} TOKEN_ELEVATION, *PTOKEN_ELEVATION;

typedef enum _TOKEN_ELEVATION_TYPE {
  TokenElevationTypeDefault = 1,
  TokenElevationTypeFull,
  TokenElevationTypeLimited
} TOKEN_ELEVATION_TYPE, *PTOKEN_ELEVATION_TYPE;

typedef enum _TOKEN_TYPE { TokenPrimary = 1, TokenImpersonation } TOKEN_TYPE, *PTOKEN_TYPE;

// Numbered from 0 in rising order of what the server may do, so a zeroed variable means
// SecurityAnonymous.
typedef enum _SECURITY_IMPERSONATION_LEVEL {
  SecurityAnonymous,
  SecurityIdentification,
  SecurityImpersonation,
  SecurityDelegation
} SECURITY_IMPERSONATION_LEVEL, *PSECURITY_IMPERSONATION_LEVEL;

// The values count up from 1 by position, which makes TokenElevation 20; an entry added in the
// middle would renumber those after it.
typedef enum _TOKEN_INFORMATION_CLASS {
  TokenUser = 1,
  TokenGroups,
  TokenPrivileges,
  TokenOwner,
  TokenPrimaryGroup,
  TokenDefaultDacl,
  TokenSource,
  TokenType,
  TokenImpersonationLevel,
  TokenStatistics,
  TokenRestrictedSids,
  TokenSessionId,
  TokenGroupsAndPrivileges,
  TokenSessionReference,
  TokenSandBoxInert,
  TokenAuditPolicy,
  TokenOrigin,
  TokenElevationType,
  TokenLinkedToken,
  TokenElevation,
  TokenHasRestrictions,
  TokenAccessInformation,
  TokenVirtualizationAllowed,
  TokenVirtualizationEnabled,
  TokenIntegrityLevel,
  TokenUIAccess,
  TokenMandatoryPolicy,
  TokenLogonSid
} TOKEN_INFORMATION_CLASS, *PTOKEN_INFORMATION_CLASS;

typedef struct _TOKEN_OWNER {
  PSID Owner;
} TOKEN_OWNER, *PTOKEN_OWNER;

typedef enum _SID_NAME_USE {
  SidTypeUser = 1,
  SidTypeGroup,
  SidTypeDomain,
  SidTypeAlias,
  SidTypeWellKnownGroup,
  SidTypeDeletedAccount,
  SidTypeInvalid,
  SidTypeUnknown,
  SidTypeComputer,
  SidTypeLabel
} SID_NAME_USE, *PSID_NAME_USE;

#ifndef QV_HAVE_LUID
#define QV_HAVE_LUID
// Two 32-bit halves instead of one 64-bit integer, so it aligns to 4 bytes. That keeps
// LUID_AND_ATTRIBUTES at 12 bytes and not 16.
typedef struct _LUID {
  DWORD LowPart;
  LONG HighPart;
} LUID, *PLUID;
#endif

typedef struct _LUID_AND_ATTRIBUTES {
  LUID Luid;
  DWORD Attributes;
} LUID_AND_ATTRIBUTES, *PLUID_AND_ATTRIBUTES;
static_assert(sizeof(LUID_AND_ATTRIBUTES) == 12);

typedef struct _TOKEN_PRIVILEGES {
  DWORD PrivilegeCount;
  LUID_AND_ATTRIBUTES Privileges[ANYSIZE_ARRAY];
} TOKEN_PRIVILEGES, *PTOKEN_PRIVILEGES;
// n privileges take 4 + 12 * n bytes. The declared struct has room for one; two need a 28-byte
// buffer.
static_assert(sizeof(TOKEN_PRIVILEGES) == 16 && offsetof(TOKEN_PRIVILEGES, Privileges) == 4);

#define SE_PRIVILEGE_ENABLED_BY_DEFAULT 0x00000001L
#define SE_PRIVILEGE_ENABLED 0x00000002L
#define SE_PRIVILEGE_REMOVED 0x00000004L
#define SE_PRIVILEGE_USED_FOR_ACCESS 0x80000000L

#ifdef UNICODE
// Pastes a u prefix to make a UTF-16 literal. The SE_ names follow UNICODE, while the lookup calls
// are declared by their W and A names, so the call used must match the build.
#define QV_SE_NAME(s) u##s
#else
#define QV_SE_NAME(s) s
#endif
#define SE_SHUTDOWN_NAME QV_SE_NAME("SeShutdownPrivilege")
#define SE_REMOTE_SHUTDOWN_NAME QV_SE_NAME("SeRemoteShutdownPrivilege")
#define SE_BACKUP_NAME QV_SE_NAME("SeBackupPrivilege")
#define SE_RESTORE_NAME QV_SE_NAME("SeRestorePrivilege")
#define SE_DEBUG_NAME QV_SE_NAME("SeDebugPrivilege")
#define SE_CHANGE_NOTIFY_NAME QV_SE_NAME("SeChangeNotifyPrivilege")
#define SE_SECURITY_NAME QV_SE_NAME("SeSecurityPrivilege")
#define SE_TAKE_OWNERSHIP_NAME QV_SE_NAME("SeTakeOwnershipPrivilege")
#define SE_LOAD_DRIVER_NAME QV_SE_NAME("SeLoadDriverPrivilege")

#define SE_GROUP_MANDATORY 0x00000001L
#define SE_GROUP_ENABLED_BY_DEFAULT 0x00000002L
#define SE_GROUP_ENABLED 0x00000004L
#define SE_GROUP_OWNER 0x00000008L
#define SE_GROUP_USE_FOR_DENY_ONLY 0x00000010L
// Two bits: compare the masked value with the whole constant, as a nonzero test would accept
// either bit alone.
#define SE_GROUP_LOGON_ID 0xC0000000L

#ifndef DELETE
#define DELETE 0x00010000L
#endif
#ifndef READ_CONTROL
#define READ_CONTROL 0x00020000L
#endif
#ifndef WRITE_DAC
#define WRITE_DAC 0x00040000L
#endif
#ifndef WRITE_OWNER
#define WRITE_OWNER 0x00080000L
#endif
#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000L
#endif
#ifndef STANDARD_RIGHTS_REQUIRED
// DELETE, READ_CONTROL, WRITE_DAC and WRITE_OWNER together; STANDARD_RIGHTS_ALL adds SYNCHRONIZE.
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
#endif
#ifndef STANDARD_RIGHTS_READ
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_EXECUTE READ_CONTROL
#define STANDARD_RIGHTS_ALL 0x001F0000L
#endif
#ifndef MAXIMUM_ALLOWED
#define MAXIMUM_ALLOWED 0x02000000L
#endif
#ifndef GENERIC_READ
// This guard covers all four generic rights, so a header that defines GENERIC_READ first must
// define the other three as well.
#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
#define GENERIC_EXECUTE 0x20000000L
#define GENERIC_ALL 0x10000000L
#endif

#define TOKEN_ASSIGN_PRIMARY 0x0001
#define TOKEN_DUPLICATE 0x0002
#define TOKEN_IMPERSONATE 0x0004
#define TOKEN_QUERY 0x0008
#define TOKEN_QUERY_SOURCE 0x0010
#define TOKEN_ADJUST_PRIVILEGES 0x0020
#define TOKEN_ADJUST_GROUPS 0x0040
#define TOKEN_ADJUST_DEFAULT 0x0080
#define TOKEN_ADJUST_SESSIONID 0x0100
#define TOKEN_ALL_ACCESS 0x000F01FFL
#define TOKEN_READ (STANDARD_RIGHTS_READ | TOKEN_QUERY)
// Comes to 0x200E0, without TOKEN_QUERY; code that also reads the token must ask for that too.
#define TOKEN_WRITE (STANDARD_RIGHTS_WRITE | TOKEN_ADJUST_PRIVILEGES | TOKEN_ADJUST_GROUPS | TOKEN_ADJUST_DEFAULT)

#ifndef ERROR_NO_IMPERSONATION_TOKEN
#define ERROR_NO_IMPERSONATION_TOKEN 1309L
#endif
#ifndef ERROR_NONE_MAPPED
#define ERROR_NONE_MAPPED 1332L
#endif
#ifndef ERROR_NOT_ALL_ASSIGNED
#define ERROR_NOT_ALL_ASSIGNED 1300L
#endif
#ifndef ERROR_NO_SUCH_PRIVILEGE
#define ERROR_NO_SUCH_PRIVILEGE 1313L
#endif
#ifndef ERROR_BAD_IMPERSONATION_LEVEL
#define ERROR_BAD_IMPERSONATION_LEVEL 1346L
#endif

// Tokens. The current process and thread are named by their pseudo-handles, (HANDLE)-1 and (HANDLE)-2.
// A token handle is closed with CloseHandle.
QVAPI BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle);
// Fails when the thread is not impersonating; callers wanting the effective user then fall back to
// OpenProcessToken.
QVAPI BOOL WINAPI OpenThreadToken(HANDLE ThreadHandle, DWORD DesiredAccess, BOOL OpenAsSelf, PHANDLE TokenHandle);
// Usually called twice: first with no buffer, which fails but sets ReturnLength, then with a
// buffer of that many bytes.
QVAPI BOOL WINAPI GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass,
                                      LPVOID TokenInformation, DWORD TokenInformationLength, PDWORD ReturnLength);
QVAPI BOOL WINAPI DuplicateToken(HANDLE ExistingTokenHandle, SECURITY_IMPERSONATION_LEVEL ImpersonationLevel,
                                 PHANDLE DuplicateTokenHandle);
QVAPI BOOL WINAPI ImpersonateLoggedOnUser(HANDLE hToken);
QVAPI BOOL WINAPI ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL ImpersonationLevel);
QVAPI BOOL WINAPI RevertToSelf(void);
// Thread is a pointer to a handle, NULL for the calling thread; a NULL Token ends the
// impersonation.
QVAPI BOOL WINAPI SetThreadToken(PHANDLE Thread, HANDLE Token);
// The return value says only whether the check ran; the answer is in IsMember.
QVAPI BOOL WINAPI CheckTokenMembership(HANDLE TokenHandle, PSID SidToCheck, PBOOL IsMember);
QVAPI BOOL WINAPI IsUserAnAdmin(void);
// Privileges. A token holds a fixed set (more for an administrator); enabling one it does not hold succeeds
// with ERROR_NOT_ALL_ASSIGNED as the last error, as on Windows.
QVAPI BOOL WINAPI LookupPrivilegeValueW(LPCWSTR lpSystemName, LPCWSTR lpName, PLUID lpLuid);
QVAPI BOOL WINAPI LookupPrivilegeValueA(LPCSTR lpSystemName, LPCSTR lpName, PLUID lpLuid);
QVAPI BOOL WINAPI AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, PTOKEN_PRIVILEGES NewState,
                                        DWORD BufferLength, PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength);

// SIDs.
QVAPI BOOL WINAPI IsValidSid(PSID pSid);
QVAPI DWORD WINAPI GetLengthSid(PSID pSid);
QVAPI BOOL WINAPI EqualSid(PSID pSid1, PSID pSid2);
QVAPI BOOL WINAPI CopySid(DWORD nDestinationSidLength, PSID pDestinationSid, PSID pSourceSid);
QVAPI DWORD WINAPI GetSidLengthRequired(UCHAR nSubAuthorityCount);
// Sets the header only; the caller must still fill each subauthority through GetSidSubAuthority.
QVAPI BOOL WINAPI InitializeSid(PSID Sid, PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority, BYTE nSubAuthorityCount);
// Takes at most 8 subauthorities, though a SID may hold 15, and those past nSubAuthorityCount are
// ignored. The result goes to FreeSid, not LocalFree.
QVAPI BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority, BYTE nSubAuthorityCount,
                                           DWORD nSubAuthority0, DWORD nSubAuthority1, DWORD nSubAuthority2,
                                           DWORD nSubAuthority3, DWORD nSubAuthority4, DWORD nSubAuthority5,
                                           DWORD nSubAuthority6, DWORD nSubAuthority7, PSID *pSid);
QVAPI PVOID WINAPI FreeSid(PSID pSid);
QVAPI PSID_IDENTIFIER_AUTHORITY WINAPI GetSidIdentifierAuthority(PSID pSid);
// Points into the SID itself, so writing through it changes the SID; the index must be below the
// subauthority count.
QVAPI PDWORD WINAPI GetSidSubAuthority(PSID pSid, DWORD nSubAuthority);
QVAPI PUCHAR WINAPI GetSidSubAuthorityCount(PSID pSid);
// The text form "S-1-5-21-...". The result is freed with LocalFree.
QVAPI BOOL WINAPI ConvertSidToStringSidW(PSID Sid, LPWSTR *StringSid);
QVAPI BOOL WINAPI ConvertSidToStringSidA(PSID Sid, LPSTR *StringSid);
// Accepts "S-1-..." and the two-letter aliases of the well-known groups ("BA", "WD", "SY", ...). The
// result is freed with LocalFree.
QVAPI BOOL WINAPI ConvertStringSidToSidW(LPCWSTR StringSid, PSID *Sid);
QVAPI BOOL WINAPI ConvertStringSidToSidA(LPCSTR StringSid, PSID *Sid);
// Names for the process user and the well-known groups; other SIDs give ERROR_NONE_MAPPED.
QVAPI BOOL WINAPI LookupAccountSidW(LPCWSTR lpSystemName, PSID Sid, LPWSTR Name, LPDWORD cchName,
                                    LPWSTR ReferencedDomainName, LPDWORD cchReferencedDomainName,
                                    PSID_NAME_USE peUse);

#ifdef __cplusplus
namespace qv {

// For tests: the calling thread impersonates the user `sid` (text form) until the object goes, then gets
// back the token it had before.
class QV_PLATFORM_API ScopedImpersonation {
 public:
  explicit ScopedImpersonation(std::u16string_view sid, bool is_admin = false);
  // Impersonation belongs to a thread, so the object must be destroyed on the thread that made it,
  // and nested objects in reverse order.
  ~ScopedImpersonation();
  // A copy would restore the same previous token a second time.
  ScopedImpersonation(const ScopedImpersonation &) = delete;
  ScopedImpersonation &operator=(const ScopedImpersonation &) = delete;

 private:
  void *previous_;
};

// Releases a token handle; false when `h` is not one. CloseHandle hands token handles here.
QV_PLATFORM_API bool close_token_handle(HANDLE h);

}  // namespace qv
#endif
