// The device-data library's entries the pages call: its message hook and the logo painters. The start-up binds
// them; a null pointer skips the step.
#pragma once

#include <windows.h>

using DDProcDlgProcFn = LRESULT(WINAPI *)(int hookId, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                          BOOL *handled);
using DrawLogoImageFn = BOOL(WINAPI *)(HDC dc, HWND page, const RECT *client, int mode);
using DrawLogoVersionTabFn = BOOL(WINAPI *)(HDC dc, HWND page, int x, int y);

struct DeviceDataHooks {
  DDProcDlgProcFn dlgProc = nullptr;
  DrawLogoImageFn drawLogoImage = nullptr;
  DrawLogoVersionTabFn drawLogoVersionTab = nullptr;
};

DeviceDataHooks &GetDeviceDataHooks();

// Offers the message to the hook; TRUE when the hook handled it, with its result in *result.
bool OfferToDeviceDataHook(int hookId, HWND window, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR *result);
