// What the UI driver hands the settings library's print-time authentication dialogs: the job's private
// settings block (edited in place), its device-option block (read only), the address of the variable holding
// the printer handle, and the UI driver's LinkAPI cache (or null). One layout for both sides.
#pragma once

#include <windows.h>

#include <cstddef>

struct OEMDEV;
struct DeviceOptionBlock;

struct AuthPopupArgs {
  OEMDEV *settings;
  DeviceOptionBlock *options;
  HANDLE *printer;
  void *cache;
  UINT_PTR reserved;  // 0
};
static_assert(sizeof(AuthPopupArgs) == 40 && offsetof(AuthPopupArgs, cache) == 24);
