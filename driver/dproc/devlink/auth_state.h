// What the authentication paths ask of the model and a device-option state: user authentication, account
// track, the middle server; the device's key kind; the login outcome's message; and the device options a
// session's capability sets.
#pragma once

#include <windows.h>

#include "device_options.h"
#include "devmode.h"
#include "media_type_lists.h"
#include "linkapi_session.h"

namespace qv::devlink {

// The option selections of a device-option block (DeviceOptionBlock).
inline const DeviceOptionSelections *SelectionsOf(const void *deviceOptionBlock) {
  return deviceOptionBlock ? reinterpret_cast<const DeviceOptionSelections *>(
                                 static_cast<const BYTE *>(deviceOptionBlock) + offsetof(DeviceOptionBlock, OptionCount))
                           : nullptr;
}

// The model and its device options these questions read (the settings library's by default; tests set their own).
struct AuthModel {
  const ModelInfo *model = nullptr;
  const DeviceOptionFeature *deviceOptions = nullptr;
  const MediaTypeLists *mediaLists = nullptr;  // what a tray's reported paper keys are looked up in
  const DeviceOptionBlock *defaultOptions = nullptr;  // the model's default block: the trays' default media
};
void SetAuthModel(const AuthModel *model);
AuthModel CurrentAuthModel();

BOOL IsUserAuthenticationOn(const DeviceOptionSelections *state);
BOOL IsAccountTrackOn(const DeviceOptionSelections *state);
BOOL IsInterimServerAuth(const DeviceOptionSelections *state);
BOOL ModelHasMiddleServer();
// "FactoryDefault" 1, "UserDefined" 2, "Unidentified" 3, else 0 (letter case ignored).
int16_t GetPassphraseKind(const char *kind);

// The session's authentication type and account mode as the block's DevUserAuthentication and DevAccountTrack;
// FALSE when the session names neither.
BOOL MapAuthTypeToDeviceOptions(const LinkApiSession *session, DeviceOptionBlock *block, BOOL *changed);

}  // namespace qv::devlink

// The message for a login outcome (null when the outcome needs none) and an authentication message by id.
extern "C" QV_EXPORT const WCHAR *WINAPI GetAuthErrorMessage(LONG status, const WCHAR *detail);
extern "C" QV_EXPORT const WCHAR *WINAPI GetAuthMessageById(LONG id);
