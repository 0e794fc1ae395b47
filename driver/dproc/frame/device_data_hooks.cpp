/*
 * Holds the one process-wide set of hooks and offers messages to its dialog hook, cutting a
 * handled result to 32 bits with its sign kept.
 */
#include "device_data_hooks.h"

DeviceDataHooks &GetDeviceDataHooks() {
  static DeviceDataHooks hooks;
  return hooks;
}

bool OfferToDeviceDataHook(int hookId, HWND window, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR *result) {
  DDProcDlgProcFn hook = GetDeviceDataHooks().dlgProc;
  if (!hook) return false;
  BOOL handled = FALSE;
  const LRESULT value = hook(hookId, window, message, wParam, lParam, &handled);
  // An unhandled message leaves *result as it was.
  if (!handled) return false;
  *result = static_cast<INT_PTR>(static_cast<LONG>(value));
  return true;
}
