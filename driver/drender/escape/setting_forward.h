// Escapes 10000-10004: settings export and import, forwarded to the settings library beside the render core,
// loaded for the one call and freed again.
#pragma once

#include <windows.h>

namespace qv::render {

inline constexpr ULONG kEscSettingExport = 10000, kEscSettingImport = 10001, kEscPersonalInfoImport = 10002,
                       kEscDefaultSetting = 10003, kEscGetErrorMsg = 10004;
inline constexpr ULONG kSettingTransferSize = 8192, kSettingTransferHalf = 4096;

// Whether the library binds the export behind `code` (10000-10004).
bool SettingEscapeSupported(ULONG code);
// The escape itself; its caller has checked the transfer buffer (10000-10003) or the code's input (10004).
ULONG ForwardSettingEscape(ULONG code, ULONG cjIn, const void *in, ULONG cjOut, void *out);

}  // namespace qv::render
