// Loading a library under the activation context of the loading module's manifest (resource 2).
#include <windows.h>
#include <commctrl.h>

#include "settings_helpers.h"

HMODULE LoadLibraryInContextOf(HMODULE own, const char16_t *path) {
  ACTCTXW ctx{};
  ctx.cbSize = sizeof ctx;
  ctx.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
  ctx.lpResourceName = MAKEINTRESOURCEW(2);
  ctx.hModule = own;
  HANDLE context = own != nullptr ? CreateActCtxW(&ctx) : INVALID_HANDLE_VALUE;
  ULONG_PTR cookie = 0;
  bool active = context != INVALID_HANDLE_VALUE && ActivateActCtx(context, &cookie);
  HMODULE module = LoadLibraryW(path);
  DWORD error = module == nullptr ? GetLastError() : 0;
  if (active) DeactivateActCtx(0, cookie);
  if (context != INVALID_HANDLE_VALUE) ReleaseActCtx(context);
  if (module == nullptr) SetLastError(error);  // the load's own reason, not the context's
  return module;
}
