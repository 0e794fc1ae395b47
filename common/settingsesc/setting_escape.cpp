/*
 * Answers the setting escapes by finding the library export for a code and calling it.
 * ScopedSettingsLibrary owns the module and frees it when it goes out of scope, so the pointer
 * bind returns is good only while that object lives. Forward checks the buffers before each call,
 * and a 0 from it means that the export was not called.
 */
#include "setting_escape.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace qv::settings_escape {
namespace {

using PFN_SettingCall = DWORD(WINAPI *)(LPCSTR printer, LPCSTR path);
using PFN_ErrorMsg = LPCSTR(WINAPI *)(int code);

// Indexed by code - kSettingExport, so 10004 picks entry 4; the order must follow the escape
// codes.
const char *const kExports[] = {"SPRINST_SettingExport", "SPRINST_SettingImport", "SPRINST_PersonalInfoImport",
                                "SPRINST_DefaultSetting", "SPRINST_GetErrorMsg"};

}  // namespace

ScopedSettingsLibrary::ScopedSettingsLibrary(const char16_t *path, Loader load) {
  if (path == nullptr || path[0] == 0 || std::char_traits<char16_t>::length(path) >= MAX_PATH) return;
  module_ = load != nullptr ? load(path) : LoadLibraryW(path);
}

ScopedSettingsLibrary::~ScopedSettingsLibrary() {
  if (module_ != nullptr) FreeLibrary(module_);
}

void *ScopedSettingsLibrary::bind(ULONG code) const {
  if (module_ == nullptr || !IsSettingEscape(code)) return nullptr;
  return reinterpret_cast<void *>(GetProcAddress(module_, kExports[code - kSettingExport]));
}

ULONG Forward(const ScopedSettingsLibrary &library, ULONG code, ULONG cjIn, const void *in, ULONG cjOut,
              void *out) {
  void *entry = library.bind(code);
  if (entry == nullptr || in == nullptr || out == nullptr) return 0;
  if (code == kGetErrorMsg) {
    if (cjIn < 4 || cjOut < 1) return 0;
    int32_t error = 0;
    std::memcpy(&error, in, sizeof error);
    LPCSTR text = reinterpret_cast<PFN_ErrorMsg>(entry)(error);
    auto *to = static_cast<char *>(out);
    std::memset(to, 0, cjOut);
    // Copying at most cjOut - 1 characters keeps a zero from the memset at the end; with a cjOut
    // of 1 the answer is empty.
    if (text != nullptr) std::memcpy(to, text, strnlen(text, cjOut - 1));
    return 1;
  }
  if (cjIn < kTransferSize || cjOut < 4) return 0;
  const auto *bytes = static_cast<const char *>(in);
  // Both halves must end inside their 4096 bytes: an unterminated text would be read past its half.
  if (!std::memchr(bytes, 0, kTransferHalf) || !std::memchr(bytes + kTransferHalf, 0, kTransferHalf)) return 0;
  // The library takes the printer first, though the block holds the path first.
  DWORD result = reinterpret_cast<PFN_SettingCall>(entry)(bytes + kTransferHalf, bytes);
  std::memcpy(out, &result, sizeof result);
  return 1;
}

}  // namespace qv::settings_escape
