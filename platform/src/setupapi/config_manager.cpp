// The configuration manager's root device node. Devices appear under it when the platform learns of them;
// re-enumerating the root is what an installer asks after adding a driver, and there is nothing to look for.
#include "win/cfgmgr.h"
#include "windows.h"

namespace {

constexpr DEVINST kRootNode = 1;

CONFIGRET locate(PDEVINST node, bool has_id, bool root_id, ULONG flags) {
  if (!node) return CR_INVALID_POINTER;
  *node = 0;
  if (flags & ~ULONG{CM_LOCATE_DEVNODE_PHANTOM}) return CR_INVALID_FLAG;
  // The root is named by no id, an empty one or its own.
  if (has_id && !root_id) return CR_NO_SUCH_DEVNODE;
  *node = kRootNode;
  return CR_SUCCESS;
}

}  // namespace

QVAPI CONFIGRET WINAPI CM_Locate_DevNodeA(PDEVINST pdnDevInst, LPSTR pDeviceID, ULONG ulFlags) {
  bool has = pDeviceID && *pDeviceID;
  return locate(pdnDevInst, has, has && lstrcmpiA(pDeviceID, "HTREE\\ROOT\\0") == 0, ulFlags);
}

QVAPI CONFIGRET WINAPI CM_Locate_DevNodeW(PDEVINST pdnDevInst, LPWSTR pDeviceID, ULONG ulFlags) {
  bool has = pDeviceID && *pDeviceID;
  return locate(pdnDevInst, has, has && lstrcmpiW(pDeviceID, u"HTREE\\ROOT\\0") == 0, ulFlags);
}

QVAPI CONFIGRET WINAPI CM_Reenumerate_DevNode(DEVINST dnDevInst, ULONG ulFlags) {
  if (dnDevInst != kRootNode) return CR_INVALID_DEVNODE;
  if (ulFlags & ~ULONG{0x7}) return CR_INVALID_FLAG;
  return CR_SUCCESS;
}
