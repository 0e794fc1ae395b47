// Escapes 10000-10004: settings export and import, forwarded to the settings library beside the render core,
// loaded for the one call and freed again.
#pragma once

#include <windows.h>

#include "setting_escape.h"

namespace qv::render {

inline constexpr ULONG kEscSettingExport = settings_escape::kSettingExport,
                       kEscSettingImport = settings_escape::kSettingImport,
                       kEscPersonalInfoImport = settings_escape::kPersonalInfoImport,
                       kEscDefaultSetting = settings_escape::kDefaultSetting,
                       kEscGetErrorMsg = settings_escape::kGetErrorMsg;
inline constexpr ULONG kSettingTransferSize = settings_escape::kTransferSize,
                       kSettingTransferHalf = settings_escape::kTransferHalf;

// Whether the library binds the export behind `code` (10000-10004).
bool SettingEscapeSupported(ULONG code);
// The escape itself; its caller has checked the transfer buffer (10000-10003) or the code's input (10004).
ULONG ForwardSettingEscape(ULONG code, ULONG cjIn, const void *in, ULONG cjOut, void *out);

}  // namespace qv::render
