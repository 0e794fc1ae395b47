// Themes and activation contexts have nothing behind them here; they remember what callers asked so that
// paired calls (activate and deactivate, enable and query) stay consistent.
#include <windows.h>

#include <atomic>
#include <vector>

#include "win/commctrl.h"

namespace {

// Keeps the state behind the theme and activation-context calls. The texture choice is a window
// property and the application flags are one process-wide atomic. Contexts are reference-counted
// objects; each thread has its own stack of activations, while cookies come from a counter all
// threads share. ActivateActCtx pushes an entry, DeactivateActCtx pops the top one, and
// GetCurrentActCtx reads it.
constexpr const char16_t *kTextureProp = u"qv.theme.dialog_texture";
std::atomic<DWORD> g_app_properties{STAP_ALLOW_NONCLIENT | STAP_ALLOW_CONTROLS | STAP_ALLOW_WEBCONTENT};

struct ActCtx {
  std::atomic<int> refs{1};
};

struct Activation {
  ULONG_PTR cookie;
  HANDLE ctx;
};
thread_local std::vector<Activation> t_active;
std::atomic<ULONG_PTR> g_next_cookie{1};

}  // namespace

HRESULT WINAPI EnableThemeDialogTexture(HWND hwnd, DWORD flags) {
  if (!IsWindow(hwnd)) return HRESULT(0x80070578);  // HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE)
  // A non-null property means enabled, which is all the query tests; ETDT_DISABLE wins when both
  // flags are given.
  SetPropW(hwnd, kTextureProp, reinterpret_cast<HANDLE>(ULONG_PTR((flags & ETDT_ENABLE) && !(flags & ETDT_DISABLE))));
  return 0;
}

BOOL WINAPI IsThemeDialogTextureEnabled(HWND hwnd) { return GetPropW(hwnd, kTextureProp) != nullptr; }
void WINAPI SetThemeAppProperties(DWORD flags) { g_app_properties = flags; }
DWORD WINAPI GetThemeAppProperties(void) { return g_app_properties; }

HANDLE WINAPI CreateActCtxW(PCACTCTXW actctx) {
  if (!actctx || actctx->cbSize < offsetof(ACTCTXW, wProcessorArchitecture)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return new ActCtx;
}

void WINAPI AddRefActCtx(HANDLE h) {
  if (h && h != INVALID_HANDLE_VALUE) ++static_cast<ActCtx *>(h)->refs;
}

void WINAPI ReleaseActCtx(HANDLE h) {
  if (h && h != INVALID_HANDLE_VALUE && --static_cast<ActCtx *>(h)->refs == 0) delete static_cast<ActCtx *>(h);
}

BOOL WINAPI ActivateActCtx(HANDLE h, ULONG_PTR *cookie) {
  if (!cookie || h == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The stack entry holds its own reference, so the context outlives a release by its creator. A
  // null handle is pushed too, without a count.
  AddRefActCtx(h);
  *cookie = g_next_cookie++;
  t_active.push_back({*cookie, h});
  return TRUE;
}

// Cookies come back last in, first out; one that is not the innermost is refused and nothing changes.
BOOL WINAPI DeactivateActCtx(DWORD, ULONG_PTR cookie) {
  if (t_active.empty() || t_active.back().cookie != cookie) {
    bool known = false;
    for (auto &a : t_active) known = known || a.cookie == cookie;
    // A cookie deeper in this thread's stack is early; one from another thread or already popped
    // is invalid.
    SetLastError(known ? ERROR_SXS_EARLY_DEACTIVATION : ERROR_SXS_INVALID_DEACTIVATION);
    return FALSE;
  }
  ReleaseActCtx(t_active.back().ctx);
  t_active.pop_back();
  return TRUE;
}

BOOL WINAPI GetCurrentActCtx(HANDLE *out) {
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *out = t_active.empty() ? nullptr : t_active.back().ctx;
  // The caller receives its own reference and must release it; with nothing active the result is a
  // null handle and TRUE.
  AddRefActCtx(*out);
  return TRUE;
}
