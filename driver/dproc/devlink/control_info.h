// The middle server's control information cached per user and printer: the registry form ControlInfo
// (54,752 bytes, texts enciphered with the password cipher), RenewalFlag (the id of what is cached) and
// ResetFlag (the stored interim answers were reset to new control information's defaults).
#pragma once

#include <windows.h>

#include "linkapi_records.h"

namespace qv::devlink {

inline constexpr DWORD kControlInfoSize = 54752;
inline constexpr DWORD kControlInfoItemSize = 5464;

void WriteControlInfo(HANDLE printer, int32_t id, const qv::linkapi::MiddleServerSettingRecord *record);
// TRUE when a valid ControlInfo is stored; with a record, restores it (at most ten definitions).
BOOL ReadControlInfo(HANDLE printer, qv::linkapi::MiddleServerSettingRecord *record);
void DeleteControlInfo(HANDLE printer);
BOOL ReadRenewalFlag(HANDLE printer, int32_t *value);
void WriteRenewalFlag(HANDLE printer, int32_t value);
void DeleteRenewalFlag(HANDLE printer);
BOOL ReadResetFlag(HANDLE printer, int32_t *value);
void WriteResetFlag(HANDLE printer, int32_t value);

// One definition into its stored item (kControlInfoItemSize bytes) and back.
void StoreControlInfoItem(HANDLE printer, const qv::linkapi::InterimItemDefinition *definition, BYTE *item);
void LoadControlInfoItem(HANDLE printer, const BYTE *item, qv::linkapi::InterimItemDefinition *definition);

}  // namespace qv::devlink
