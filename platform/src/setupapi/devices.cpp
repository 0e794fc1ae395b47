// Device nodes and device information sets. A node is an instance key below HKLM\SYSTEM\CurrentControlSet\Enum
// (three levels: bus, device, instance); its "HardwareID" is the id list and its "Parent" the parent's instance
// id. Node numbers are handed out per process, the root being 1, and stay with their instance id.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qv/text.h"
#include "win/cfgmgr.h"
#include "win/setupapi.h"
#include "windows.h"

namespace {

// The root has no key below Enum, so functions that read the registry treat this number apart.
constexpr DEVINST kDeviceRoot = 1;
constexpr const char16_t *kEnumKey = u"SYSTEM\\CurrentControlSet\\Enum";

// by_id and ids change together under lock: the number stored for an id is its index in ids.
// Entries are never removed, so a number stays bound to its id after the device is gone, and a
// device that returns gets its old number back.
struct NodeTable {
  std::mutex lock;
  std::map<std::u16string, DEVINST> by_id;  // case-folded instance id
  // Slot 0 is empty so that 0 is never a valid node, and slot 1 is the root. The first device met
  // therefore gets number 2.
  std::vector<std::u16string> ids{u"", u"HTREE\\ROOT\\0"};  // by node number
};
NodeTable &nodes() {
  static NodeTable table;
  return table;
}

// Makes ids that differ only in case share one map entry; ids keeps the spelling that was seen
// first.
std::u16string folded(std::u16string s) {
  for (auto &c : s) c = qv::fold_case(c);
  return s;
}

// Finds or assigns the number in one step. emplace leaves an existing entry alone, so the
// placeholder 0 is replaced only when the id is new. It does not check that the device exists.
DEVINST node_of(const std::u16string &id) {
  auto &t = nodes();
  std::lock_guard g(t.lock);
  auto [it, added] = t.by_id.emplace(folded(id), 0);
  if (added) {
    it->second = static_cast<DEVINST>(t.ids.size());
    t.ids.push_back(id);
  }
  return it->second;
}

// Returns an empty string for 0 and for numbers not handed out yet. The result is a copy because
// ids may reallocate once the lock is released.
std::u16string id_of(DEVINST node) {
  auto &t = nodes();
  std::lock_guard g(t.lock);
  return node < t.ids.size() ? t.ids[node] : std::u16string();
}

std::vector<std::u16string> subkeys(HKEY key) {
  std::vector<std::u16string> out;
  // Registry key names have at most 255 characters, so 256 leaves room for the terminator.
  WCHAR name[256];
  for (DWORD i = 0;; ++i) {
    // Reset on each pass, because the call overwrites it with the length of the name just read.
    DWORD len = 256;
    // Any error ends the list, the normal end of the enumeration included.
    if (RegEnumKeyExW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    out.emplace_back(name, len);
  }
  return out;
}

// Every instance id, in the enumeration order of the keys.
std::vector<std::u16string> all_instances() {
  std::vector<std::u16string> out;
  HKEY root;
  // Without an Enum key there are simply no devices. A bus or device key that cannot be opened is
  // skipped below, and the walk goes on.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEnumKey, 0, KEY_READ, &root) != ERROR_SUCCESS) return out;
  for (const auto &bus : subkeys(root)) {
    HKEY b;
    if (RegOpenKeyExW(root, bus.c_str(), 0, KEY_READ, &b) != ERROR_SUCCESS) continue;
    for (const auto &device : subkeys(b)) {
      HKEY d;
      if (RegOpenKeyExW(b, device.c_str(), 0, KEY_READ, &d) != ERROR_SUCCESS) continue;
      for (const auto &instance : subkeys(d)) out.push_back(bus + u"\\" + device + u"\\" + instance);
      RegCloseKey(d);
    }
    RegCloseKey(b);
  }
  RegCloseKey(root);
  return out;
}

// Asks the registry each time, so a removed device is noticed at once. Callers rule out an empty
// id first, since that would leave only the Enum path.
bool exists(const std::u16string &id) {
  HKEY k;
  std::u16string path = std::u16string(kEnumKey) + u"\\" + id;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// A value of the instance key: its type and bytes; false when missing.
bool node_value(const std::u16string &id, const char16_t *name, DWORD &type, std::vector<BYTE> &data) {
  std::u16string path = std::u16string(kEnumKey) + u"\\" + id;
  DWORD size = 0;
  // The first call gets the size and the second the bytes. If the value disappears or grows in
  // between, the second call fails and the value counts as missing.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), name, RRF_RT_ANY, &type, nullptr, &size) != ERROR_SUCCESS)
    return false;
  data.resize(size);
  return RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), name, RRF_RT_ANY, &type, data.data(), &size) ==
         ERROR_SUCCESS;
}

std::u16string parent_id(const std::u16string &id) {
  DWORD type;
  std::vector<BYTE> data;
  // A missing value, another type or less than one character all mean that no parent is recorded.
  if (!node_value(id, u"Parent", type, data) || type != REG_SZ || data.size() < 2) return {};
  std::u16string p(reinterpret_cast<const char16_t *>(data.data()), data.size() / 2);
  // The registry's byte count includes the terminator, so the string is cut at its first null.
  // Without this it would not compare equal to an id.
  p.resize(std::char_traits<char16_t>::length(p.c_str()));
  return p;
}

bool same_id(const std::u16string &a, const std::u16string &b) { return qv::iequals(a, b); }

// The children of a node in enumeration order (the root's are the nodes without a parent).
std::vector<std::u16string> children_of(DEVINST node) {
  std::vector<std::u16string> out;
  std::u16string self = node == kDeviceRoot ? std::u16string() : id_of(node);
  for (const auto &id : all_instances()) {
    std::u16string p = parent_id(id);
    // The root adopts each node whose parent is unrecorded or no longer exists. CM_Get_Parent
    // applies the same rule, and the two must agree, or CM_Get_Sibling would not find a node among
    // its parent's children.
    if (node == kDeviceRoot ? (p.empty() || !exists(p)) : same_id(p, self)) out.push_back(id);
  }
  return out;
}

// A number outlives its device, so a known number is not enough: the key must still be there.
bool valid_node(DEVINST node) { return node == kDeviceRoot || (!id_of(node).empty() && exists(id_of(node))); }

// A snapshot of the instance ids taken when the set is made. Devices that come or go later do not
// change it.
struct DeviceSet {
  std::vector<std::u16string> ids;
};
std::mutex g_sets_lock;
// Owns the sets. A handle is the address of a DeviceSet, which stays the same when this vector
// grows because the sets are allocated separately.
std::vector<std::unique_ptr<DeviceSet>> g_sets;

// Compares addresses without reading through the handle, so a foreign or already destroyed one
// just gives null.
DeviceSet *set_of(HDEVINFO h) {
  std::lock_guard g(g_sets_lock);
  for (auto &s : g_sets)
    if (s.get() == h) return s.get();
  return nullptr;
}

// Shared entry check of the SetupDi calls on one device: it needs a live set, a structure of the
// expected size and a device whose key still exists. On success id holds the instance id; on
// failure the last error is set, so the caller just returns FALSE.
bool member(HDEVINFO h, PSP_DEVINFO_DATA data, std::u16string &id) {
  DeviceSet *set = set_of(h);
  if (!set || !data || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  id = id_of(data->DevInst);
  if (id.empty() || !exists(id)) {
    SetLastError(ERROR_NO_SUCH_DEVINST);
    return false;
  }
  return true;
}

// The node's property as the registry keeps it; CM_DRP_ and SPDRP_ numbers differ by one.
bool property(const std::u16string &id, DWORD spdrp, DWORD &type, std::vector<BYTE> &data) {
  // Takes SPDRP_ numbers. Properties not listed here count as missing.
  switch (spdrp) {
    case SPDRP_HARDWAREID:
      return node_value(id, u"HardwareID", type, data);
    case SPDRP_DEVICEDESC:
      return node_value(id, u"DeviceDesc", type, data);
    default:
      return false;
  }
}

}  // namespace

QVAPI CONFIGRET WINAPI CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
  if (!pdnDevInst) return CR_INVALID_POINTER;
  *pdnDevInst = 0;
  if (ulFlags) return CR_INVALID_FLAG;
  if (!valid_node(dnDevInst)) return CR_INVALID_DEVNODE;
  // Unlike an unknown number, the root is a valid node; it just has nothing above it.
  if (dnDevInst == kDeviceRoot) return CR_NO_SUCH_DEVNODE;
  // A parent whose key is gone is replaced by the root, so the walk upwards still ends there.
  std::u16string p = parent_id(id_of(dnDevInst));
  *pdnDevInst = p.empty() || !exists(p) ? kDeviceRoot : node_of(p);
  return CR_SUCCESS;
}

QVAPI CONFIGRET WINAPI CM_Get_Child(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
  if (!pdnDevInst) return CR_INVALID_POINTER;
  *pdnDevInst = 0;
  if (ulFlags) return CR_INVALID_FLAG;
  if (!valid_node(dnDevInst)) return CR_INVALID_DEVNODE;
  auto kids = children_of(dnDevInst);
  // A valid node without children is not a bad argument. This code is how a caller walking the
  // tree learns that it has reached a leaf.
  if (kids.empty()) return CR_NO_SUCH_DEVNODE;
  *pdnDevInst = node_of(kids.front());
  return CR_SUCCESS;
}

QVAPI CONFIGRET WINAPI CM_Get_Sibling(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
  if (!pdnDevInst) return CR_INVALID_POINTER;
  *pdnDevInst = 0;
  if (ulFlags) return CR_INVALID_FLAG;
  // The root has no siblings, so asking for one is treated as a bad node.
  if (!valid_node(dnDevInst) || dnDevInst == kDeviceRoot) return CR_INVALID_DEVNODE;
  DEVINST parent;
  CM_Get_Parent(&parent, dnDevInst, 0);
  auto kids = children_of(parent);
  std::u16string self = id_of(dnDevInst);
  // Siblings are neighbours in the parent's list of children. The loop stops one short because the
  // last child has no successor, and writing i + 1 also keeps an empty list from wrapping below
  // zero.
  for (size_t i = 0; i + 1 < kids.size(); ++i)
    if (same_id(kids[i], self)) {
      *pdnDevInst = node_of(kids[i + 1]);
      return CR_SUCCESS;
    }
  return CR_NO_SUCH_DEVNODE;
}

QVAPI CONFIGRET WINAPI CM_Get_Device_IDW(DEVINST dnDevInst, LPWSTR Buffer, ULONG BufferLen, ULONG ulFlags) {
  if (!Buffer) return CR_INVALID_POINTER;
  if (ulFlags) return CR_INVALID_FLAG;
  if (!valid_node(dnDevInst)) return CR_INVALID_DEVNODE;
  std::u16string id = id_of(dnDevInst);
  // BufferLen counts characters, terminator included. The root's id has 12 characters, so 12 is
  // too small and 13 fits.
  if (id.size() + 1 > BufferLen) return CR_BUFFER_SMALL;
  std::memcpy(Buffer, id.c_str(), (id.size() + 1) * sizeof(WCHAR));
  return CR_SUCCESS;
}

QVAPI CONFIGRET WINAPI CM_Get_DevNode_Registry_PropertyW(DEVINST dnDevInst, ULONG ulProperty, PULONG pulRegDataType,
                                                         PVOID Buffer, PULONG pulLength, ULONG ulFlags) {
  if (!pulLength) return CR_INVALID_POINTER;
  if (ulFlags) return CR_INVALID_FLAG;
  if (!valid_node(dnDevInst) || dnDevInst == kDeviceRoot) return CR_INVALID_DEVNODE;
  DWORD type;
  std::vector<BYTE> data;
  // Zero is refused before the subtraction, which would otherwise wrap. A ulProperty of 2 becomes
  // 1, SPDRP_HARDWAREID.
  if (ulProperty == 0 || !property(id_of(dnDevInst), ulProperty - 1, type, data)) return CR_NO_SUCH_VALUE;
  if (pulRegDataType) *pulRegDataType = type;
  // pulLength is the buffer size in bytes on entry and the data size on return. A null buffer
  // therefore works as a size query, answered with CR_BUFFER_SMALL.
  if (!Buffer || *pulLength < data.size()) {
    *pulLength = static_cast<ULONG>(data.size());
    return CR_BUFFER_SMALL;
  }
  std::memcpy(Buffer, data.data(), data.size());
  *pulLength = static_cast<ULONG>(data.size());
  return CR_SUCCESS;
}

QVAPI HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID *ClassGuid, PCWSTR Enumerator, HWND, DWORD Flags) {
  // Without a class GUID the caller has to ask for all classes explicitly. Failure is
  // INVALID_HANDLE_VALUE, not null.
  if (!ClassGuid && !(Flags & DIGCF_ALLCLASSES)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto set = std::make_unique<DeviceSet>();
  if (Flags & DIGCF_ALLCLASSES) {
    for (auto &id : all_instances()) {
      if (Enumerator && *Enumerator) {
        std::u16string bus(Enumerator);
        // Enumerator must match the whole bus part: USB takes USB\X\1 but not USBSTOR\X\1, because
        // a backslash has to follow. The length test comes first so that the index below stays in
        // range.
        if (id.size() <= bus.size() || !qv::iequals(std::u16string_view(id).substr(0, bus.size()), bus) ||
            id[bus.size()] != u'\\')
          continue;
      }
      set->ids.push_back(std::move(id));
    }
  }
  std::lock_guard g(g_sets_lock);
  g_sets.push_back(std::move(set));
  return g_sets.back().get();
}

QVAPI BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData) {
  DeviceSet *set = set_of(DeviceInfoSet);
  if (!set || !DeviceInfoData || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Callers count up from 0 until this error, which marks the normal end of the list.
  if (MemberIndex >= set->ids.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  DeviceInfoData->ClassGuid = GUID{};
  // A device gets its node number here if nothing has asked for it before.
  DeviceInfoData->DevInst = node_of(set->ids[MemberIndex]);
  DeviceInfoData->Reserved = 0;
  return TRUE;
}

QVAPI BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                                    DWORD Property, PDWORD PropertyRegDataType,
                                                    PBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                                    PDWORD RequiredSize) {
  std::u16string id;
  if (!member(DeviceInfoSet, DeviceInfoData, id)) return FALSE;
  DWORD type;
  std::vector<BYTE> data;
  if (!property(id, Property, type, data)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (PropertyRegDataType) *PropertyRegDataType = type;
  // Stored before the buffer is checked, so a call with no buffer still learns the size to
  // allocate.
  if (RequiredSize) *RequiredSize = static_cast<DWORD>(data.size());
  if (!PropertyBuffer || PropertyBufferSize < data.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(PropertyBuffer, data.data(), data.size());
  return TRUE;
}

QVAPI BOOL WINAPI SetupDiRemoveDevice(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData) {
  std::u16string id;
  if (!member(DeviceInfoSet, DeviceInfoData, id)) return FALSE;
  // Goes by the effective identity, so a thread impersonating a plain user is refused even in an
  // administrator's process.
  if (!IsUserAnAdmin()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Children first, then the node; an empty device key goes with its last instance.
  std::vector<std::u16string> order{id};
  // order grows while it is walked, so children, grandchildren and so on are all collected before
  // anything is deleted. The index and the repeated size() are needed because push_back may
  // reallocate.
  for (size_t i = 0; i < order.size(); ++i)
    for (auto &kid : children_of(node_of(order[i]))) order.push_back(kid);
  // Each child was added after its parent, so going backwards deletes descendants first. With A,
  // its child B and B's child C the order is C, B, A.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    std::u16string path = std::u16string(kEnumKey) + u"\\" + *it;
    LSTATUS rc = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    // A key that is already gone counts as removed. Other errors stop here, and what was deleted
    // before stays deleted.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
      SetLastError(static_cast<DWORD>(rc));
      return FALSE;
    }
    // Cuts off the instance: Enum\USB\X\1 becomes Enum\USB\X, the device key that other instances
    // may still share.
    std::u16string device = path.substr(0, path.rfind(u'\\'));
    HKEY d;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, device.c_str(), 0, KEY_READ, &d) == ERROR_SUCCESS) {
      bool empty = subkeys(d).empty();
      RegCloseKey(d);
      if (empty) RegDeleteKeyW(HKEY_LOCAL_MACHINE, device.c_str());
    }
  }
  return TRUE;
}

QVAPI BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
  std::lock_guard g(g_sets_lock);
  auto it = std::find_if(g_sets.begin(), g_sets.end(), [&](auto &s) { return s.get() == DeviceInfoSet; });
  if (it == g_sets.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Frees the set, after which set_of no longer finds the handle. Node numbers handed out through
  // it stay valid.
  g_sets.erase(it);
  return TRUE;
}
