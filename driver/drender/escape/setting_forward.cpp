/*
 * Both functions compute the library's path afresh and hold it in a scoped object for one call. A
 * support query and the escape that may follow therefore share no state, and each loads the
 * library for itself.
 */
#include "setting_forward.h"

#include <string>

#include "image/context_load.h"
#include "model_hold.h"
#include "sibling_path.h"

namespace qv::render {
namespace {

// The settings library goes in under the render core's own activation context.
HMODULE LoadInOwnContext(const char16_t *path) { return LoadLibraryInContextOf(RenderModule(), path); }

std::u16string SettingsLibraryPath() { return ModuleSiblingPath(RenderModule(), u"QVPDRJ1U.DLL"); }

}  // namespace

bool SettingEscapeSupported(ULONG code) {
  settings_escape::ScopedSettingsLibrary library(SettingsLibraryPath().c_str(), LoadInOwnContext);
  // A library that fails to load and one without this export both have to end as a null binding.
  return library.bind(code) != nullptr;
}

ULONG ForwardSettingEscape(ULONG code, ULONG cjIn, const void *in, ULONG cjOut, void *out) {
  settings_escape::ScopedSettingsLibrary library(SettingsLibraryPath().c_str(), LoadInOwnContext);
  return settings_escape::Forward(library, code, cjIn, in, cjOut, out);
}

}  // namespace qv::render
