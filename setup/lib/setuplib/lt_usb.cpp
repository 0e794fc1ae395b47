/*
 * Reaches USB print devices through entry points of a library loaded for the length of one call.
 * The public functions mostly go through ForSetDevices, which checks the Windows type, loads the
 * library, binds the wanted entry point and lets WalkTree hand over each node while the library's
 * tree exists. Matches or SameIds decides whether a node belongs to the component set.
 * UsbEnumPrintDevices walks the tree itself because it copies the nodes into an array that
 * outlives tree and library. No node pointer may be kept after the tree is freed.
 */
#include "setuplib/lt_usb.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/bound_library.h"
#include "engine/component_set.h"
#include "engine/os_type.h"
#include "engine/setup_mang.h"
#include "setuplib/lt_os.h"

namespace {

using EnumerateFn = int(WINAPI *)(USBTREE *, DWORD *);
using FreeTreeFn = int(WINAPI *)(USBTREE *);
using NodeFn = int(WINAPI *)(UsbDeviceNode *);
using NodeValueFn = int(WINAPI *)(UsbDeviceNode *, DWORD);
using TextFn = int(WINAPI *)(LPCSTR);

bool usb_capable() {
  const DWORD os = GetOsTypeA();
  return os != kOsWin95 && os != kOsNt3 && os != kOsNt4;
}

std::u16string LibraryPath() {
  std::u16string path = TheSetupMang().GetSubDirPath();
  if (!path.empty()) path += u'\\';
  path += u"USBLIB64.dll";
  return path;
}

// The library for one operation: unloaded when it goes.
struct UsbLibrary {
  UsbLibrary() {
    const std::u16string path = LibraryPath();
    // A path of MAX_PATH characters or more is not tried; module then stays null, as it does after
    // a failed load.
    if (path.size() < MAX_PATH) module = LoadLibraryW(path.c_str());
  }
  ~UsbLibrary() {
    if (module) FreeLibrary(module);
  }
  UsbLibrary(const UsbLibrary &) = delete;
  UsbLibrary &operator=(const UsbLibrary &) = delete;
  HMODULE module = nullptr;
};

// Builds the tree, hands every node up to the count to `act`, frees the tree.
template <class Act>
bool WalkTree(HMODULE module, Act act) {
  // Both entry points are bound before the tree is built, since without the second one it could
  // not be released.
  auto enumerate = BindEntry<EnumerateFn>(module, "EnumerateHostControllers");
  auto free_tree = BindEntry<FreeTreeFn>(module, "FreeUSBTREE");
  if (!enumerate || !free_tree) return false;
  USBTREE tree{};
  DWORD count = 0;
  enumerate(&tree, &count);
  DWORD i = 0;
  // Two limits end the walk, the null link and the reported count, so a list longer than the count
  // is cut there.
  for (UsbDeviceNode *node = tree.Printers; node && i < count; node = node->Next, ++i) act(node);
  free_tree(&tree);
  return true;
}

// Size must be at least 1, because one byte is kept for the terminator. A null text gives an empty
// field; 300 characters into a 256-byte field keep 255.
void CopyCut(char *field, size_t size, const char *text) {
  size_t n = text ? strnlen(text, size - 1) : 0;
  if (n) std::memcpy(field, text, n);
  field[n] = 0;
}

bool SameIds(const ComponentSet &set, int entry, const UsbDeviceNode *node) {
  return set.usb_vendor_ids[entry] == node->VendorId && set.usb_product_ids[entry] == node->ProductId;
}

bool Matches(const ComponentSet &set, int entry, const UsbDeviceNode *node) {
  if (!SameIds(set, entry, node)) return false;
  // An entry without a model name takes a device by its ids alone.
  if (!set.usb_has_model[entry]) return true;
  char name[256] = {};
  WideCharToMultiByte(CP_ACP, 0, set.usb_model_names[entry].c_str(), -1, name, sizeof name, nullptr, nullptr);
  name[sizeof name - 1] = 0;
  const size_t n = std::strlen(name);
  // The entry's name is a prefix: "AB 10" accepts "AB 100" but not "AB 20". A name that converts
  // to nothing accepts any model, while a node without model text fails against any other name.
  return n == 0 || (node->Model && std::strncmp(node->Model, name, n) == 0);
}

int UsbEntryCount(const ComponentSet &set) { return set.usb_id_count < kMaxUsbIds ? set.usb_id_count : kMaxUsbIds; }

// One call of the entry point per node that some entry of the set's list accepts.
template <class Fn, class Accept, class Call>
void ForSetDevices(const ComponentSet &set, const char *entry_name, Accept accept, Call call) {
  if (!usb_capable()) return;
  UsbLibrary library;
  auto fn = BindEntry<Fn>(library.module, entry_name);
  if (!fn) return;
  WalkTree(library.module, [&](UsbDeviceNode *node) {
    for (int e = 0; e < UsbEntryCount(set); ++e)
      if (accept(set, e, node)) {
        // The call comes while the tree still exists, as the node belongs to it. Leaving the loop
        // afterwards keeps a device that fits two entries from being acted on twice.
        call(fn, node);
        break;
      }
  });
}

template <class Accept>
void CallOnSetDevices(const ComponentSet &set, const char *entry_name, Accept accept) {
  ForSetDevices<NodeFn>(set, entry_name, accept, [](NodeFn fn, UsbDeviceNode *node) { fn(node); });
}

}  // namespace

int UsbEnumPrintDevices(UsbPrintDevice **out) {
  if (out) *out = nullptr;
  if (!out) return -1;
  if (!usb_capable()) return 0;
  UsbLibrary library;
  int filled = 0;
  UsbPrintDevice *devices = nullptr;
  {
    auto enumerate = BindEntry<EnumerateFn>(library.module, "EnumerateHostControllers");
    auto free_tree = BindEntry<FreeTreeFn>(library.module, "FreeUSBTREE");
    if (!enumerate || !free_tree) return -1;
    USBTREE tree{};
    DWORD count = 0;
    enumerate(&tree, &count);
    // With no memory the array stays null, the loop below is skipped and the function returns 0
    // after freeing the tree.
    if (count > 0) devices = static_cast<UsbPrintDevice *>(std::calloc(count, sizeof(UsbPrintDevice)));
    for (UsbDeviceNode *node = tree.Printers; devices && node && static_cast<DWORD>(filled) < count;
         node = node->Next, ++filled) {
      UsbPrintDevice &d = devices[filled];
      d.VendorId = node->VendorId;
      d.ProductId = node->ProductId;
      d.HasModel = node->Model ? 1 : 0;
      CopyCut(d.Model, sizeof d.Model, node->Model);
      // The library's port field may fill all its 24 bytes without a terminator; the extra zero
      // byte here supplies one before the text is measured.
      char port[sizeof node->Port + 1] = {};
      std::memcpy(port, node->Port, sizeof node->Port);
      CopyCut(d.Port, sizeof d.Port, port);
    }
    free_tree(&tree);
  }
  if (filled == 0) {
    std::free(devices);
    devices = nullptr;
  }
  *out = devices;
  return filled;
}

void UsbFreePrintDevices(UsbPrintDevice *devices) { std::free(devices); }

void UsbResetPrintConfig(const ComponentSet &set) { CallOnSetDevices(set, "ResetUSBPRINTconfig", Matches); }

void UsbSetPrintDriver(const ComponentSet &set) {
  const DWORD os = GetOsTypeA();
  if (os != kOsVista && os != kOsVistaX64) return;
  CallOnSetDevices(set, "SetUSBPRINTdriver", Matches);
}

void UsbResetLptPrintConfig(LPCSTR device_id) {
  if (!device_id || !*device_id || !usb_capable()) return;
  UsbLibrary library;
  if (auto fn = BindEntry<TextFn>(library.module, "ResetLPTPRINTconfig")) fn(device_id);
}

void UsbInstallPrintDevices(const ComponentSet &set, DWORD value) {
  // SameIds ignores model names, so here an entry that names a model still takes every device with
  // its two ids.
  ForSetDevices<NodeValueFn>(set, "InstallUSBPRINTdevice", SameIds,
                             [value](NodeValueFn fn, UsbDeviceNode *node) { fn(node, value); });
}

void UsbRestartPrintDevices(const ComponentSet &set) { CallOnSetDevices(set, "RestartUSBPRINTdevice", SameIds); }
void UsbRemovePrintDevices(const ComponentSet &set) { CallOnSetDevices(set, "RemoveUSBPRINTdevice", SameIds); }
void UsbSetFlagPrintDevices(const ComponentSet &set) { CallOnSetDevices(set, "SetflagUSBPRINTdevice", SameIds); }
