#include "setting_forward.h"

#include <cstring>
#include <string>

#include "image/context_load.h"
#include "model_hold.h"
#include "sibling_path.h"

namespace qv::render {
namespace {

using PFN_SettingCall = DWORD(WINAPI *)(LPCSTR printer, LPCSTR path);
using PFN_ErrorMsg = LPCSTR(WINAPI *)(int code);

const char *ExportName(ULONG code) {
  switch (code) {
    case kEscSettingExport: return "SPRINST_SettingExport";
    case kEscSettingImport: return "SPRINST_SettingImport";
    case kEscPersonalInfoImport: return "SPRINST_PersonalInfoImport";
    case kEscDefaultSetting: return "SPRINST_DefaultSetting";
    case kEscGetErrorMsg: return "SPRINST_GetErrorMsg";
    default: return nullptr;
  }
}

// The settings library for one call, loaded under the render core's own activation context; freed when it
// goes.
class SettingsLibrary {
 public:
  SettingsLibrary() {
    HMODULE own = RenderModule();
    std::u16string path = ModuleSiblingPath(own, u"QVPDRJ1U.DLL");
    if (!path.empty() && path.size() <= MAX_PATH - 1) module_ = LoadLibraryInContextOf(own, path.c_str());
  }
  ~SettingsLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  SettingsLibrary(const SettingsLibrary &) = delete;
  SettingsLibrary &operator=(const SettingsLibrary &) = delete;

  template <typename F>
  F bind(ULONG code) const {
    const char *name = ExportName(code);
    if (module_ == nullptr || name == nullptr) return nullptr;
    return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(module_, name)));
  }

 private:
  HMODULE module_ = nullptr;
};

}  // namespace

bool SettingEscapeSupported(ULONG code) {
  SettingsLibrary library;
  return library.bind<void *>(code) != nullptr;
}

ULONG ForwardSettingEscape(ULONG code, ULONG cjIn, const void *in, ULONG cjOut, void *out) {
  SettingsLibrary library;
  if (code == kEscGetErrorMsg) {
    auto message = library.bind<PFN_ErrorMsg>(code);
    if (message == nullptr || in == nullptr || cjIn < 4 || out == nullptr || cjOut < 1) return 0;
    int32_t error = 0;
    std::memcpy(&error, in, sizeof error);
    LPCSTR text = message(error);
    auto *to = static_cast<char *>(out);
    std::memset(to, 0, cjOut);
    if (text != nullptr) std::memcpy(to, text, strnlen(text, cjOut - 1));
    return 1;
  }
  auto call = library.bind<PFN_SettingCall>(code);
  if (call == nullptr || in == nullptr || cjIn < kSettingTransferSize || out == nullptr || cjOut < 4) return 0;
  const auto *bytes = static_cast<const char *>(in);
  DWORD result = call(bytes + kSettingTransferHalf, bytes);
  std::memcpy(out, &result, sizeof result);
  return 1;
}

}  // namespace qv::render
