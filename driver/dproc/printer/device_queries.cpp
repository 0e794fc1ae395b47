// The device questions of the Configure page outside a sheet: the device's authentication and account-track
// modes as device options, and its printer-encryption setting.
#include <openssl/crypto.h>

#include <cstring>

#include "auth_state.h"
#include "devmode.h"
#include "linkapi_session.h"
#include "oemdev.h"

extern "C" {
void *LAPI_StartupAndGetAuth(HANDLE printer, const char *address);
void *LAPI_StartupAndConnect(HWND parent, HANDLE printer, const OEMDEV *block, const char *address, BOOL useInterim,
                             BOOL *failed);
void *LAPI_Hidden_StartupAndConnect(HANDLE printer, const OEMDEV *block, const char *address, BOOL useInterim,
                                    BOOL departmentOnly);
void LAPI_Cleanup(void *session);
}

using namespace qv::devlink;

// TRUE when the device named a mode; the block's DevUserAuthentication and DevAccountTrack take it.
extern "C" QV_EXPORT BOOL WINAPI LAPI_GetAuthDevOption(HANDLE printer, const char *address, DeviceOptionBlock *block,
                                                       BOOL *changed) {
  if (!address || !address[0] || !block) return FALSE;
  if (changed) *changed = FALSE;
  void *session = LAPI_StartupAndGetAuth(printer, address);
  if (!session) return FALSE;
  BOOL moved = FALSE;
  const BOOL named = MapAuthTypeToDeviceOptions(static_cast<LinkApiSession *>(session), block, &moved);
  LAPI_Cleanup(session);
  if (named && changed) *changed = moved;
  return named;
}

// The device's printer-encryption setting (kind, then the key) into the 64-byte `out`; with an owner the login
// may tell the user why it failed.
extern "C" QV_EXPORT BOOL WINAPI LAPI_GetEncryption(HWND owner, HANDLE printer, const char *address,
                                                    const DeviceOptionBlock *block, const OEMDEV *settings,
                                                    BOOL *succeeded, void *out) {
  const DeviceOptionSelections *selections = SelectionsOf(block);
  const BOOL interim = selections && IsInterimServerAuth(selections);
  const BOOL userAuthenticationOff = !selections || !IsUserAuthenticationOn(selections);
  if (!address || !address[0] || !block || !out) return FALSE;
  if (succeeded) *succeeded = FALSE;
  void *session = owner ? LAPI_StartupAndConnect(owner, printer, settings, address, interim, nullptr)
                        : LAPI_Hidden_StartupAndConnect(printer, settings, address, interim, userAuthenticationOff);
  if (!session) return FALSE;
  auto *s = static_cast<LinkApiSession *>(session);
  // The hidden connect hands back a session whose login may have been refused: the key is the logged-in user's.
  BYTE record[64] = {};
  const BOOL read = s->loggedIn && LinkApiGetEncryptionSetting(s, record);
  if (read) {
    std::memcpy(out, record, sizeof record);
    if (succeeded) *succeeded = TRUE;
  }
  // The caller's record is the one clear copy.
  OPENSSL_cleanse(record, sizeof record);
  LAPI_Cleanup(session);
  return read;
}
