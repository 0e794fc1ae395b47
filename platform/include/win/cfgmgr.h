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

// Device nodes below the root: every instance key HKLM\SYSTEM\CurrentControlSet\Enum\<bus>\<device>\<instance>
// is one, its "HardwareID" the id list and its "Parent" value the parent's instance id (the root without one).
#define CR_BUFFER_SMALL 0x0000001A
#define CR_NO_SUCH_VALUE 0x00000025
#define CM_DRP_DEVICEDESC 0x00000001
#define CM_DRP_HARDWAREID 0x00000002
#define MAX_DEVICE_ID_LEN 200
QVAPI CONFIGRET WINAPI CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags);
QVAPI CONFIGRET WINAPI CM_Get_Child(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags);
QVAPI CONFIGRET WINAPI CM_Get_Sibling(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags);
QVAPI CONFIGRET WINAPI CM_Get_Device_IDW(DEVINST dnDevInst, LPWSTR Buffer, ULONG BufferLen, ULONG ulFlags);
QVAPI CONFIGRET WINAPI CM_Get_DevNode_Registry_PropertyW(DEVINST dnDevInst, ULONG ulProperty, PULONG pulRegDataType,
                                                         PVOID Buffer, PULONG pulLength, ULONG ulFlags);
