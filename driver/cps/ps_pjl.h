// The plug-in's side of the job header: the per-user values it reads into the job.
#pragma once

#include <windows.h>

#include "pjl_interim.h"
#include "pjl_value_services.h"
#include "ps_plugin.h"

namespace qv::ps {

// "OptionIdList" (binary, at most 260 bytes): its count (at most the indices it holds and the block's 64) at
// offset 692 of the 972-byte block, the indices from 696. False leaves the block as it was.
bool LoadOptionIdList(HANDLE printer, BYTE *block);
// "EncryptionKeyChk", "EncryptionKeyData" (at most 73 bytes) and "EncryptionKeyLen" (0..73) into the block's
// passphrase fields (480, 482, 556); all three or nothing.
bool LoadDeviceEncryptionKey(HANDLE printer, BYTE *block);
// The job's stored authentication: with "UserAuthSet" on, "UserAuth" (at most 604 bytes) and
// "UserAuth_MiddleServer" (at most 4472), each zeroed first; true when either was read. Otherwise (false) the
// interim record is the user's "InterimUITmp" (zero when missing) and the job's block holds the credentials.
bool ReadStoredAuthentication(HANDLE printer, UserAuthValues &auth, BYTE (&interim)[qv::render::kPjlInterimRecordSize]);
// At the beginning of the stream: the authentication values the user's store holds (authentication, account
// track, secure print, output method, copy protection) into the job's block; one not stored leaves the block's.
void LoadUserAuthSettings(PDEVOBJ obj);
// The job-value cipher service of the plug-in: the user's device passphrase in a copy of the block.
int EncryptPluginPjlValue(HANDLE printer, int cipher_flag, const BYTE *device_options, const void *list, LPSTR value,
                          DWORD room);

}  // namespace qv::ps
