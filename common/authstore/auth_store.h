// The per-user authentication store: what a user entered for devices that check users or bill departments,
// under "Software\<company>\<driver>\<printer>" of the user's hive (Authentication, AccountTrack, SecurePrint,
// OutputMethod, PassCopy) and its "Middle Server Setting" subkey. Passwords stay as the cipher stored them; the
// store never enciphers or deciphers. Every reader takes a value only when it is present and within its limit.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "oemdev.h"
#include "user_auth_values.h"

namespace qv::auth {

inline constexpr DWORD kInterimRecordSize = 4472;

#pragma pack(push, 1)
// The record the values travel in (and the render core receives with its escape 0x2000f).
struct AuthSettingsRecord {
  BYTE nUserType;
  BYTE reserved1;
  WCHAR szUserName[81];
  BYTE UserPass[81];
  BYTE reserved245;
  SHORT nUserPassLen;
  WCHAR szDepartmentName[13];
  BYTE DepartmentPass[73];
  BYTE reserved347;
  SHORT nDepartmentPassLen;
  SHORT nServerSetting;
  BYTE SecurePrintPass[73];
  BYTE reserved425;
  SHORT nSecurePrintPassLen;
  BYTE PassCopyPass[73];
  BYTE reserved501;
  SHORT nPassCopyPassLen;
  BYTE nOutputMethod;
  BYTE reserved505[97];
};

#pragma pack(pop)
static_assert(sizeof(AuthSettingsRecord) == 602);
static_assert(offsetof(AuthSettingsRecord, szUserName) == 2 && offsetof(AuthSettingsRecord, UserPass) == 164 &&
              offsetof(AuthSettingsRecord, nUserPassLen) == 246 && offsetof(AuthSettingsRecord, szDepartmentName) == 248 &&
              offsetof(AuthSettingsRecord, DepartmentPass) == 274 && offsetof(AuthSettingsRecord, nDepartmentPassLen) == 348 &&
              offsetof(AuthSettingsRecord, nServerSetting) == 350 && offsetof(AuthSettingsRecord, SecurePrintPass) == 352 &&
              offsetof(AuthSettingsRecord, nSecurePrintPassLen) == 426 && offsetof(AuthSettingsRecord, PassCopyPass) == 428 &&
              offsetof(AuthSettingsRecord, nPassCopyPassLen) == 502 && offsetof(AuthSettingsRecord, nOutputMethod) == 504);
// The job's authentication values after the print-time dialogs, the per-user value "UserAuth": the one layout
// the settings library writes and the render core reads.
using JobUserAuthRecord = ::UserAuthValues;

// A zeroed record with the defaults a user without stored values gets: user type 0, server 1, the output method.
AuthSettingsRecord FreshAuthSettings(BYTE outputMethod);
// The record's values (the output method aside) into the block: texts end in their fields, no password length
// exceeds its field or goes below 0. Nothing for a null pointer; the checksum is left to the caller.
void ApplyAuthSettingsToPageData(OEMDEV *block, const AuthSettingsRecord *record);
void CopyAuthSettingsFromPageData(AuthSettingsRecord *record, const OEMDEV *block);
// The job's authentication fields as "UserAuth" holds them.
JobUserAuthRecord MakeJobUserAuthRecord(const OEMDEV &block);

// Where the store of one printer lies: the company word (the model's vendor) and the printer handle.
struct StorePlace {
  HANDLE printer;
  const WCHAR *company;
};
// "Software\<company>\<driver>\<printer>" (the printer name as the spooler gives it), with "\<sub>" when given;
// empty when the company is null or a name cannot be read.
std::u16string PrinterKeyPath(const StorePlace &place, const WCHAR *sub = nullptr);

BOOL ReadUserAuthentication(const StorePlace &place, AuthSettingsRecord *record);
BOOL ReadAccountTrack(const StorePlace &place, AuthSettingsRecord *record);
BOOL ReadSecurePrintPass(const StorePlace &place, AuthSettingsRecord *record);
BOOL ReadOutputMethod(const StorePlace &place, AuthSettingsRecord *record);
BOOL ReadPassCopyPass(const StorePlace &place, AuthSettingsRecord *record);
// The five groups into `record`; TRUE when all five were read (the others keep the record's values).
BOOL ReadAllAuthSettings(const StorePlace &place, AuthSettingsRecord *record);
BOOL ReadAuthType(const StorePlace &place, BYTE *type);
BOOL WriteAuthType(const StorePlace &place, DWORD type);
BOOL WriteUserType(const StorePlace &place, DWORD type);

// The middle-server values (printer name without its leading backslashes).
BOOL ReadInterimUI(const StorePlace &place, BYTE (&record)[kInterimRecordSize]);
BOOL ReadInterimUITmp(const StorePlace &place, BYTE (&record)[kInterimRecordSize]);
BOOL WriteInterimUITmp(const StorePlace &place, const BYTE (&record)[kInterimRecordSize]);
BOOL ReadUpdateCount(const StorePlace &place, DWORD *value);
BOOL ReadLastUpdateCount(const StorePlace &place, DWORD *value);
BOOL WriteLastUpdateCount(const StorePlace &place, DWORD value);

// The settings library's place: the company word it was started with.
StorePlace LibraryPlace(HANDLE printer);

// All five groups into the block through a fresh record (user type 0, server 1, `defaultOutputMethod`); a value
// that is missing or too long leaves the record's default. TRUE when all five were read. `flag` (when given)
// is cleared once the Authentication subkey opens, never set.
BOOL LoadAuthSettings(const StorePlace &place, OEMDEV *block, BOOL *flag, BYTE defaultOutputMethod);
// The block's authentication values into the five subkeys, every group tried; TRUE when every value was written.
BOOL SaveAuthSettings(const StorePlace &place, const OEMDEV *block);
// UserType, UserName, UserPass and UserServerSetting.
BOOL WriteUserAuthentication(const StorePlace &place, const AuthSettingsRecord *record);

BOOL WriteInterimUI(const StorePlace &place, const BYTE (&record)[kInterimRecordSize]);
BOOL DeleteInterimUI(const StorePlace &place);
BOOL DeleteInterimUITmp(const StorePlace &place);
// UpdateFlag: 0 no refresh, 1 refresh when stale (also when missing), 2 print-start check. The readers accept a
// null out pointer and then only report presence.
BOOL SetUpdateFlag(const StorePlace &place, DWORD value);
BOOL ReadUpdateFlag(const StorePlace &place, DWORD *value);
BOOL WriteUpdateCount(const StorePlace &place, DWORD value);
// The middle-server key, opened (created) with all access; null when it cannot be. The caller closes it.
HKEY OpenMiddleServerKey(const StorePlace &place);

}  // namespace qv::auth
