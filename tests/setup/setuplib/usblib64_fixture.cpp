// A stand-in for the media's USBLIB64.dll: the device tree comes from the text file QV_USBLIB_SCENARIO names
// ("count N" to report another count; "device <vid hex> <pid hex> <port or -> <model text or ->"), and every
// load and call is appended to the file QV_USBLIB_LOG names. Built once more without FreeUSBTREE.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "setuplib/lt_usb.h"

namespace {

// Plays the print library out of two files: EnumerateHostControllers turns the scenario text into
// a linked list under the caller's tree, and FreeUSBTREE releases that list. The exports that take
// a node or a device id change nothing; they log their name and argument through note and return
// 1. Log lines are appended, the file being opened anew for each, so their order is the call
// order, and nothing is written while QV_USBLIB_LOG is unset.
void note(const std::string &line) {
  if (const char *log = std::getenv("QV_USBLIB_LOG")) std::ofstream(log, std::ios::app) << line << "\n";
}

std::string ids(const UsbDeviceNode *node) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x:%04x", node->VendorId, node->ProductId);
  return text;
}

// Constructed as the library is loaded, before an export can run, so a load leaves a line even if
// no entry point is called after it.
struct Loaded {
  Loaded() { note("load"); }
} loaded;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int EnumerateHostControllers(USBTREE *tree, DWORD *count) {
  note("EnumerateHostControllers");
  const char *scenario = std::getenv("QV_USBLIB_SCENARIO");
  std::ifstream in(scenario ? scenario : "");
  std::string line;
  DWORD n = 0;
  long reported = -1;
  // Points at the link to fill next, first Printers and then the last node's Next, which keeps the
  // list in file order.
  UsbDeviceNode **tail = &tree->Printers;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "count") {
      words >> reported;
    } else if (kind == "device") {
      unsigned vid = 0, pid = 0;
      std::string port, model;
      words >> std::hex >> vid >> pid >> port;
      // Takes the rest of the line, so a model may hold spaces: "USB001 XYZ 1000" gives port
      // USB001 and model "XYZ 1000".
      std::getline(words >> std::ws, model);
      // Zeroed memory supplies the null Next that ends the list, the null Model of a "-" entry and
      // the terminator behind a cut Port.
      auto *node = static_cast<UsbDeviceNode *>(std::calloc(1, sizeof(UsbDeviceNode)));
      node->VendorId = static_cast<WORD>(vid);
      node->ProductId = static_cast<WORD>(pid);
      if (model != "-") node->Model = strdup(model.c_str());
      if (port != "-") std::strncpy(node->Port, port.c_str(), sizeof node->Port - 1);
      *tail = node;
      tail = &node->Next;
      ++n;
    }
  }
  *count = reported >= 0 ? static_cast<DWORD>(reported) : n;
  return 1;
}

#ifndef USBLIB_WITHOUT_FREE
__attribute__((visibility("default"))) int FreeUSBTREE(USBTREE *tree) {
  note("FreeUSBTREE");
  for (UsbDeviceNode *node = tree->Printers; node;) {
    UsbDeviceNode *next = node->Next;
    std::free(const_cast<char *>(node->Model));
    std::free(node);
    node = next;
  }
  tree->Printers = nullptr;
  return 1;
}
#endif

__attribute__((visibility("default"))) int ResetUSBPRINTconfig(UsbDeviceNode *node) {
  note("ResetUSBPRINTconfig " + ids(node));
  return 1;
}
__attribute__((visibility("default"))) int SetUSBPRINTdriver(UsbDeviceNode *node) {
  note("SetUSBPRINTdriver " + ids(node));
  return 1;
}
__attribute__((visibility("default"))) int InstallUSBPRINTdevice(UsbDeviceNode *node, DWORD value) {
  note("InstallUSBPRINTdevice " + ids(node) + " " + std::to_string(value));
  return 1;
}
__attribute__((visibility("default"))) int RestartUSBPRINTdevice(UsbDeviceNode *node) {
  note("RestartUSBPRINTdevice " + ids(node));
  return 1;
}
__attribute__((visibility("default"))) int RemoveUSBPRINTdevice(UsbDeviceNode *node) {
  note("RemoveUSBPRINTdevice " + ids(node));
  return 1;
}
__attribute__((visibility("default"))) int SetflagUSBPRINTdevice(UsbDeviceNode *node) {
  note("SetflagUSBPRINTdevice " + ids(node));
  return 1;
}
__attribute__((visibility("default"))) int ResetLPTPRINTconfig(const char *device_id) {
  note(std::string("ResetLPTPRINTconfig ") + device_id);
  return 1;
}
}
