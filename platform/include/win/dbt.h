// Device notifications: a window asks for WM_DEVICECHANGE about devices of an interface class, and hears each
// arrival and removal with the device's interface path.
#pragma once

#include <cstddef>

#include "win/user.h"

#define DBT_DEVICEARRIVAL 0x8000
#define DBT_DEVICEREMOVECOMPLETE 0x8004
#define DBT_DEVTYP_DEVICEINTERFACE 0x00000005
#define DEVICE_NOTIFY_WINDOW_HANDLE 0x00000000
#define DEVICE_NOTIFY_ALL_INTERFACE_CLASSES 0x00000004

typedef PVOID HDEVNOTIFY;

typedef struct _DEV_BROADCAST_HDR {
  DWORD dbch_size;
  DWORD dbch_devicetype;
  DWORD dbch_reserved;
} DEV_BROADCAST_HDR, *PDEV_BROADCAST_HDR;
static_assert(sizeof(DEV_BROADCAST_HDR) == 12);

typedef struct _DEV_BROADCAST_DEVICEINTERFACE_W {
  DWORD dbcc_size;
  DWORD dbcc_devicetype;
  DWORD dbcc_reserved;
  GUID dbcc_classguid;
  WCHAR dbcc_name[1];
} DEV_BROADCAST_DEVICEINTERFACE_W, *PDEV_BROADCAST_DEVICEINTERFACE_W;
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == 32 && offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) == 28);

// Only window recipients (DEVICE_NOTIFY_WINDOW_HANDLE) and device-interface filters are taken; anything else
// fails with ERROR_INVALID_PARAMETER.
QVAPI HDEVNOTIFY WINAPI RegisterDeviceNotificationW(HANDLE hRecipient, LPVOID NotificationFilter, DWORD Flags);
QVAPI BOOL WINAPI UnregisterDeviceNotification(HDEVNOTIFY Handle);
