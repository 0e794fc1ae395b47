// The configuration manager (cfgmgr32.dll): the device tree's root node, which installers ask to look for
// new devices.
#pragma once
#include "win/types.h"

typedef DWORD DEVINST, *PDEVINST;
typedef DWORD CONFIGRET;

#define CR_SUCCESS 0x00000000
#define CR_INVALID_POINTER 0x00000003
#define CR_INVALID_FLAG 0x00000004
#define CR_INVALID_DEVNODE 0x00000005
#define CR_NO_SUCH_DEVNODE 0x0000000D
#define CM_LOCATE_DEVNODE_NORMAL 0x00000000
#define CM_LOCATE_DEVNODE_PHANTOM 0x00000001
#define CM_REENUMERATE_NORMAL 0x00000000

QVAPI CONFIGRET WINAPI CM_Locate_DevNodeA(PDEVINST pdnDevInst, LPSTR pDeviceID, ULONG ulFlags);
QVAPI CONFIGRET WINAPI CM_Locate_DevNodeW(PDEVINST pdnDevInst, LPWSTR pDeviceID, ULONG ulFlags);
QVAPI CONFIGRET WINAPI CM_Reenumerate_DevNode(DEVINST dnDevInst, ULONG ulFlags);
