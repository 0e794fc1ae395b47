// Escapes 10000-10004: settings export and import and their error texts, forwarded to the settings library
// beside the rendering module, loaded for the one call and freed again.
#pragma once

#include <windows.h>

namespace qv::settings_escape {

inline constexpr ULONG kSettingExport = 10000, kSettingImport = 10001, kPersonalInfoImport = 10002,
                       kDefaultSetting = 10003, kGetErrorMsg = 10004;
inline constexpr ULONG kTransferSize = 8192, kTransferHalf = 4096;

inline bool IsSettingEscape(ULONG code) { return code >= kSettingExport && code <= kGetErrorMsg; }

// The settings library for one call; `load` stands in for LoadLibraryW where the module loads its
// siblings its own way.
class ScopedSettingsLibrary {
 public:
  using Loader = HMODULE (*)(const char16_t *path);
  explicit ScopedSettingsLibrary(const char16_t *path, Loader load = nullptr);
  ~ScopedSettingsLibrary();
  ScopedSettingsLibrary(const ScopedSettingsLibrary &) = delete;
  ScopedSettingsLibrary &operator=(const ScopedSettingsLibrary &) = delete;

  // The export behind `code`, or NULL.
  void *bind(ULONG code) const;

 private:
  HMODULE module_ = nullptr;
};

// The escape itself: 10000-10003 take the 8192-byte transfer block (the path in the first half, the printer in
// the second, both ended inside their half) and answer the library's DWORD; 10004 takes an error code and
// answers its text, cut to the buffer and zero-ended. 0 when the library, its export or the buffers fail.
ULONG Forward(const ScopedSettingsLibrary &library, ULONG code, ULONG cjIn, const void *in, ULONG cjOut, void *out);

}  // namespace qv::settings_escape
