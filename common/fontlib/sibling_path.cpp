/*
 * Builds the path of a file in a module's folder; a module path without a separator yields the
 * bare file name.
 */
#include "sibling_path.h"

std::u16string SiblingPath(std::u16string_view modulePath, std::u16string_view fileName) {
  const size_t slash = modulePath.find_last_of(u"\\/");
  std::u16string path(slash == std::u16string_view::npos ? std::u16string_view{} : modulePath.substr(0, slash + 1));
  path += fileName;
  return path;
}

std::u16string ModuleSiblingPath(HMODULE module, std::u16string_view fileName) {
  WCHAR own[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(module, own, MAX_PATH + 1);
  // A path that does not fit returns the buffer size, 261, so it is refused rather than used cut
  // short.
  if (length == 0 || length > MAX_PATH) return {};
  return SiblingPath(std::u16string_view(own, length), fileName);
}

HMODULE LinkedModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&LinkedModule), &module);
  return module;
}
