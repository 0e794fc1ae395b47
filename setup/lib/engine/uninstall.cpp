/*
 * Removes the chosen printer drivers with their queues, ports, files and USB device entries, on a
 * thread of its own that reports to the install page by messages. StartUninstallThread hands the
 * thread a copy of the backup folder's path; a path that is not empty makes the run an update,
 * which exports each queue's settings before deleting the queue. The thread deletes all chosen
 * queues first, restarts the service and only then removes the drivers. It works directly on the
 * slots of the driver list, so these must not be reloaded while it runs. ImportAllPrinterSettings
 * later reads back what the export listed.
 */
#include "engine/uninstall.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "engine/ansi_text.h"
#include "engine/drv_mang.h"
#include "engine/installed_check.h"
#include "engine/os_type.h"
#include "engine/printer_entry.h"
#include "engine/settings_transfer.h"
#include "engine/setup_mang.h"
#include "engine/unf_mang.h"
#include "setuplib/lt_add_printer.h"
#include "setuplib/lt_ports.h"
#include "setuplib/lt_remove.h"
#include "setuplib/lt_state.h"
#include "setuplib/lt_usb.h"
#include "setupapi.h"
#include "winspool.h"

namespace {

// What one run works from: the manager and the backup folder as it was when the run started.
struct UninstallRun {
  DrvMang *manager;
  std::u16string backup_dir;
};

void SendToPage(DrvMang &m, DrvMangMessage which, WPARAM value) {
  // SendMessageW returns only after the window has handled the message, so the thread waits for
  // the page at each report, and the page must not block on the thread.
  if (m.install_window) SendMessageW(m.install_window, DrvMangMessageId(which), value, 0);
}

bool TakesPart(const UnfMang &slot) {
  // OS type 0 asks for any chosen record of another system, so a slot takes part even when its
  // driver for the running system stays.
  return IsUnfLoaded(slot) && (IsRemoveSelected(slot) || IsOsGroupRemoveSelected(slot, 0));
}

// The other records of a slot, up to the all-zero one.
int OtherCount(const UnfMang &slot) {
  int n = 0;
  while (slot.installed_others && n < 16 && slot.installed_others[n].OSType) ++n;
  return n;
}

// The port a queue prints to; empty when the queue or its record cannot be read.
std::u16string QueuePort(LPCWSTR printer) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, &defaults)) return {};
  std::u16string port;
  DWORD needed = 0;
  // The first call has no buffer and only asks for the size needed.
  GetPrinterW(h, 2, nullptr, 0, &needed);
  if (needed) {
    std::vector<BYTE> block(needed);
    if (GetPrinterW(h, 2, block.data(), needed, &needed)) {
      auto *info = reinterpret_cast<PRINTER_INFO_2W *>(block.data());
      // The name points into the block, so it is copied before the block goes.
      if (info->pPortName) port = info->pPortName;
    }
  }
  ClosePrinter(h);
  return port;
}

std::string FolderOf(const std::string &path) {
  // The backslash is kept, so a file name can be appended directly: C:\a\b.ini gives C:\a\, and a
  // bare file name gives an empty text.
  size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ProfileText(const std::string &file, const std::string &key) {
  // A missing key gives an empty text, which the callers take as the end of the list; longer
  // values are cut to 254 characters.
  char value[255] = {};
  GetPrivateProfileStringA("INFO", key.c_str(), "", value, sizeof value, file.c_str());
  return value;
}

std::string NumberedKey(const char *stem, int n) { return stem + std::to_string(n); }

bool IdStartsWith(const std::u16string &id, const std::u16string &prefix) {
  // The comparison minds case, so prefixes must be written as the system reports its ids, in
  // capitals.
  return id.size() >= prefix.size() && id.compare(0, prefix.size(), prefix) == 0;
}

// The first ids of a multi-string (at most ten).
std::vector<std::u16string> MultiStringIds(const BYTE *data, size_t bytes) {
  std::vector<std::u16string> ids;
  const auto *p = reinterpret_cast<const char16_t *>(data);
  // The count bounds both loops, so data without its closing NULs ends at the last full character.
  // A, NUL, B, NUL, NUL gives two ids.
  size_t count = bytes / 2, at = 0;
  while (at < count && p[at] && ids.size() < 10) {
    size_t end = at;
    while (end < count && p[end]) ++end;
    ids.emplace_back(p + at, end - at);
    at = end + 1;
  }
  return ids;
}

std::vector<std::u16string> NodeIds(DEVINST node) {
  BYTE buffer[512];
  ULONG size = sizeof buffer;
  // Ids that do not fit the buffer make the call fail and count as no ids.
  if (CM_Get_DevNode_Registry_PropertyW(node, CM_DRP_HARDWAREID, nullptr, buffer, &size, 0) != CR_SUCCESS) return {};
  return MultiStringIds(buffer, size);
}

bool RemoveNode(HDEVINFO set, SP_DEVINFO_DATA &data) { return SetupDiRemoveDevice(set, &data) != FALSE; }

// The device of that node in a fresh list, removed: true when it went.
bool RemoveNodeById(DEVINST node) {
  // The node is found again by its id text because the removal needs device data that belongs to
  // an open list, and the caller's list is already closed.
  WCHAR wanted[MAX_DEVICE_ID_LEN] = {};
  if (CM_Get_Device_IDW(node, wanted, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return false;
  HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
  if (set == INVALID_HANDLE_VALUE) return false;
  bool removed = false;
  SP_DEVINFO_DATA data{sizeof(SP_DEVINFO_DATA), {}, 0, 0};
  for (DWORD i = 0; i < 10000 && SetupDiEnumDeviceInfo(set, i, &data); ++i) {
    WCHAR id[MAX_DEVICE_ID_LEN] = {};
    if (CM_Get_Device_IDW(data.DevInst, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS || lstrcmpiW(id, wanted) != 0) continue;
    removed = RemoveNode(set, data);
    break;
  }
  SetupDiDestroyDeviceInfoList(set);
  return removed;
}

// Deletes the key below `parent`, with the administrators' access granted first when `grant`; a grant is
// taken back when the key could not go.
bool DeleteDeviceKey(HKEY parent, const std::u16string &key, const std::u16string &object, bool grant) {
  std::vector<BYTE> previous;
  // The old access list is kept only for a grant that worked. When the grant fails the deletion is
  // still tried with the access there is.
  const bool granted = grant && GrantFullAccess(object.c_str(), &previous) != 0;
  const bool emptied = DeleteRegistryTree(parent, key.c_str()) != 0;
  // DeleteRegistryTree empties the key but leaves the key itself, so it is deleted here; a key
  // that is already missing counts as gone.
  LSTATUS rc = RegDeleteKeyW(parent, key.c_str());
  const bool gone = emptied && (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND);
  if (granted && !gone) RestoreAccess(object.c_str(), previous);
  return gone;
}

}  // namespace

BOOL CALLBACK DeletePrinterDlg(HWND window, LPARAM printer_name) {
  auto *printer = reinterpret_cast<LPCWSTR>(printer_name);
  WCHAR title[513] = {};
  GetWindowTextW(window, title, 512);
  // The shell titles a queue's window with the printer's name alone; a longer title is another window.
  if (!printer || !*printer || lstrcmpW(title, printer) != 0) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
  if (!process) return TRUE;
  HMODULE psapi = LoadLibraryW(u"psapi.dll");
  using ImagePath = DWORD(WINAPI *)(HANDLE, HMODULE, LPWSTR, DWORD);
  auto image_path =
      psapi ? reinterpret_cast<ImagePath>(reinterpret_cast<void *>(GetProcAddress(psapi, "GetModuleFileNameExW"))) : nullptr;
  // The title alone could belong to any program, so the window is closed only when its process
  // image is explorer.exe. Without psapi or its function the window is left open.
  if (image_path) {
    WCHAR path[513] = {};
    image_path(process, nullptr, path, 512);
    // Ends up behind the last backslash, or at the start when the path has none.
    const WCHAR *name = path;
    for (const WCHAR *p = path; *p; ++p)
      if (*p == u'\\') name = p + 1;
    if (lstrcmpiW(name, u"explorer.exe") == 0) SendMessageW(window, WM_CLOSE, 0, 0);
  }
  if (psapi) FreeLibrary(psapi);
  CloseHandle(process);
  return TRUE;
}

int RemoveUsbDevice(WORD vendor, WORD product) {
  // Vendor 0 stands for an unused id; without this test the pattern would be built from it.
  if (GetOsType() == kOsNt4 || vendor == 0) return 0;
  WCHAR pattern_text[32];
  // Vendor 0x1234 and product 0xAB give USB\VID_1234&PID_00AB. Since only the start is compared,
  // ids that go on with a revision match too.
  wsprintfW(pattern_text, u"USB\\VID_%04X&PID_%04X", vendor, product);
  const std::u16string pattern = pattern_text;
  // The matching devices first, then their print functions and themselves: removing changes the list.
  std::vector<DEVINST> matched;
  HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
  if (set == INVALID_HANDLE_VALUE) return 0;
  SP_DEVINFO_DATA data{sizeof(SP_DEVINFO_DATA), {}, 0, 0};
  for (DWORD i = 0; i < 10000 && SetupDiEnumDeviceInfo(set, i, &data); ++i) {
    BYTE buffer[1024];
    DWORD size = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, &data, SPDRP_HARDWAREID, nullptr, buffer, sizeof buffer, &size))
      continue;
    for (const auto &id : MultiStringIds(buffer, size))
      if (IdStartsWith(id, pattern)) {
        matched.push_back(data.DevInst);
        // One matching id is enough; going on would list the same device twice.
        break;
      }
  }
  SetupDiDestroyDeviceInfoList(set);
  int removed = 0;
  for (DEVINST device : matched) {
    DEVINST child = 0;
    // The child is looked up while its parent still exists. Only the first child is tried, and
    // only when its first id starts with USBPRINT; a child and its device that both go count as 2.
    if (CM_Get_Child(&child, device, 0) == CR_SUCCESS) {
      auto ids = NodeIds(child);
      if (!ids.empty() && IdStartsWith(ids[0], u"USBPRINT") && RemoveNodeById(child)) ++removed;
    }
    if (RemoveNodeById(device)) ++removed;
  }
  return removed;
}

int GrantFullAccess(LPCWSTR object, std::vector<BYTE> *previous) {
  PACL old_list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(object, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old_list, nullptr,
                            &descriptor) != ERROR_SUCCESS)
    return 0;
  if (previous) {
    previous->clear();
    // The old list lies inside the descriptor, so its bytes are copied out for a later
    // RestoreAccess before the descriptor is freed. A key without a list leaves the vector empty.
    if (old_list) previous->assign(reinterpret_cast<BYTE *>(old_list), reinterpret_cast<BYTE *>(old_list) + old_list->AclSize);
  }
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  int result = 0;
  if (AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                               &admins)) {
    EXPLICIT_ACCESS_W access{};
    access.grfAccessPermissions = KEY_ALL_ACCESS;
    // The administrators' entry is merged with the old list, so the entries of others are kept.
    access.grfAccessMode = GRANT_ACCESS;
    // Sub-keys inherit the entry, which the deletion of a whole tree relies on.
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_GROUP;
    access.Trustee.ptstrName = static_cast<LPWSTR>(admins);
    PACL new_list = nullptr;
    if (SetEntriesInAclW(1, &access, old_list, &new_list) == ERROR_SUCCESS) {
      result = SetNamedSecurityInfoW(const_cast<LPWSTR>(object), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr,
                                     nullptr, new_list, nullptr) == ERROR_SUCCESS;
      LocalFree(new_list);
    }
    FreeSid(admins);
  }
  // This has to wait until the new list is built, because old_list points into the descriptor.
  LocalFree(descriptor);
  return result;
}

void RestoreAccess(LPCWSTR object, const std::vector<BYTE> &previous) {
  std::vector<BYTE> copy = previous;
  // An empty vector stands for a key that had no access list, so a null list is set again.
  SetNamedSecurityInfoW(const_cast<LPWSTR>(object), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        copy.empty() ? nullptr : reinterpret_cast<PACL>(copy.data()), nullptr);
}

int DeleteRegistryTree(HKEY parent, LPCWSTR sub_key) {
  HKEY key = nullptr;
  // This call opens the key or creates it when missing, so a missing key comes back empty with
  // result 1 and the caller's own delete then removes it.
  if (RegCreateKeyExW(parent, sub_key, 0, nullptr, 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return 0;
  int all = 1;
  // A sub-key that will not go is stepped over, so the walk always ends.
  DWORD index = 0;
  for (;;) {
    WCHAR name[256];
    DWORD length = 256;
    // After a deletion the next sub-key moves up to the same index, so the index grows only past
    // one that stays. With a, b and c where b is stuck, a goes at 0, b fails at 0, and c goes at
    // 1.
    if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // The walk goes depth first because RegDeleteKeyW on NT systems refuses a key that still has
    // sub-keys.
    const int emptied = DeleteRegistryTree(key, name);
    if (!emptied || RegDeleteKeyW(key, name) != ERROR_SUCCESS) {
      all = 0;
      ++index;
    }
  }
  RegCloseKey(key);
  return all;
}

int deletePnPreg(WORD vendor, WORD product) {
  const DWORD os = GetOsType();
  if (os == kOsNt4) return 0;
  WCHAR name[32];
  // Vendor 0x1234 and product 0xAB give Vid_1234&Pid_00ab; registry key names ignore case, so the
  // small hex digits do no harm.
  wsprintfW(name, u"Vid_%04x&Pid_%04x", vendor, product);
  const bool nine_x = (os & kOsFamily9x) != 0;
  const bool nt5 = (os & kOsFamilyNt) != 0;  // NT 4.0 ended above
  HKEY top = nullptr;
  // The handle is closed at once: opening it only tests for full access, without which nothing is
  // deleted.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, nine_x ? u"Enum" : u"SYSTEM", 0, KEY_ALL_ACCESS, &top) != ERROR_SUCCESS)
    return 0;
  RegCloseKey(top);
  int all = 1;
  HKEY usb = nullptr;
  const char16_t *usb_path = nine_x ? u"Enum\\USB" : u"SYSTEM\\CurrentControlSet\\Enum\\USB";
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, usb_path, 0, nullptr, 0, KEY_READ, nullptr, &usb, nullptr) == ERROR_SUCCESS) {
    // This path is used only for the access grant, which is asked for on the NT family alone; the
    // deletion itself works from the open USB key.
    std::u16string object = std::u16string(u"MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\") + name;
    if (!DeleteDeviceKey(usb, name, object, nt5)) all = 0;
    RegCloseKey(usb);
  }
  if (!nt5) return all;
  HKEY system = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM", 0, KEY_READ, &system) != ERROR_SUCCESS) return all;
  // The other control sets hold their own copy of the device key, so each is cleaned as well. The
  // set behind CurrentControlSet comes up again here, and a key already deleted there counts as
  // gone.
  for (DWORD i = 0;; ++i) {
    WCHAR set[256];
    DWORD length = 256;
    if (RegEnumKeyExW(system, i, set, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // Names shorter than ten characters are compared whole, so the comparison does not read past
    // their end; ControlSet001 matches, while Select and CurrentControlSet do not.
    if (CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, set, length < 10 ? -1 : 10, u"ControlSet", 10) !=
        CSTR_EQUAL)
      continue;
    std::u16string enum_usb = std::u16string(set) + u"\\Enum\\USB";
    HKEY key = nullptr;
    if (RegOpenKeyExW(system, enum_usb.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    if (!DeleteDeviceKey(key, name, u"MACHINE\\SYSTEM\\" + enum_usb + u"\\" + name, true)) all = 0;
    RegCloseKey(key);
  }
  RegCloseKey(system);
  return all;
}

bool UsbDeviceInUse(const DrvMang &manager, WORD vendor, WORD product) {
  std::vector<std::u16string> ports;
  UsbPrintDevice *devices = nullptr;
  const int found = UsbEnumPrintDevices(&devices);
  for (int i = 0; i < found; ++i)
    if (devices[i].VendorId == vendor && devices[i].ProductId == product && devices[i].Port[0])
      ports.push_back(WideText(devices[i].Port));
  UsbFreePrintDevices(devices);
  if (found < 0) {
    // Which ports are the device's is not known: every USB port counts.
    LTPortW *list = nullptr;
    LTgetPortNamesW(&list);
    // The list ends with an entry whose name is null. Taking every USB port can only make the
    // answer true more often, so in doubt the device is kept.
    for (LTPortW *p = list; p && p->Name; ++p)
      if (CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, p->Name, 3, u"USB", 3) == CSTR_EQUAL) ports.push_back(p->Name);
    LTfreePortNamesW(list);
  }
  // The device is in use as soon as one of its ports has an installed queue; without any ports the
  // answer is false.
  for (const auto &port : ports) {
    PrinterEntry probe;
    probe.connection_type = kConnUsb;
    probe.address = DupText(port.c_str());
    if (IsInstalled(manager, kConnUsb, nullptr, &probe, 0, nullptr)) return true;
  }
  return false;
}

std::vector<std::pair<std::string, std::string>> ReadPrinterSettingsList(LPCSTR list_file) {
  std::vector<std::pair<std::string, std::string>> out;
  for (int n = 1;; ++n) {
    std::string name = ProfileText(list_file, NumberedKey("PRTNAME", n));
    // The numbering must be without gaps, since the first missing name ends the list. The file
    // text may be empty and is left for the reader to check.
    if (name.empty()) break;
    out.emplace_back(name, ProfileText(list_file, NumberedKey("PRTINFO", n)));
  }
  return out;
}

int ExportPrinterSettings(LPCSTR list_file, LPCSTR printer) {
  if (!list_file || !printer || !*printer) return 0;
  const std::string folder = FolderOf(list_file);
  if (folder.empty()) return 0;
  int n = 1;
  std::string listed;
  // Stops at the printer's own entry or at the first free number: with A and B listed, B gets 2
  // and C gets 3.
  for (;; ++n) {
    listed = ProfileText(list_file, NumberedKey("PRTNAME", n));
    if (listed.empty() || lstrcmpiA(listed.c_str(), printer) == 0) break;
  }
  std::string file;
  if (listed.empty()) {
    char name[32];
    // The low 24 bits of the time and the entry number make the name, so printers exported within
    // the same second do not share a file. Time bits 0xA1B2C3 and entry 3 give UPI00a1b2c303.ini.
    std::snprintf(name, sizeof name, "UPI%08x%02x.ini", static_cast<unsigned>(std::time(nullptr) & 0xFFFFFF),
                  static_cast<unsigned>(n));
    file = name;
  } else {
    file = ProfileText(list_file, NumberedKey("PRTINFO", n));
    // A listed printer keeps its file; one listed without a plain file name gets a new one.
    if (file.empty() || file.find_first_of("\\/:") != std::string::npos || file.find("..") != std::string::npos) {
      char name[32];
      std::snprintf(name, sizeof name, "UPI%08x%02x.ini", static_cast<unsigned>(std::time(nullptr) & 0xFFFFFF),
                    static_cast<unsigned>(n));
      file = name;
    }
  }
  // A file that is not there after the export holds no settings, whatever the export answered.
  const std::string path = folder + file;
  if (CallSettingExport(printer, path.c_str()) != 0 || GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
    return 0;
  // The list is written only after the settings file exists, so a failed export adds no entry. The
  // path is left out, as the import looks beside the list.
  if (!WritePrivateProfileStringA("INFO", NumberedKey("PRTNAME", n).c_str(), printer, list_file) ||
      !WritePrivateProfileStringA("INFO", NumberedKey("PRTINFO", n).c_str(), file.c_str(), list_file))
    return 0;
  return 1;
}

void ImportAllPrinterSettings(LPCSTR list_file) {
  if (!list_file) return;
  const std::string folder = FolderOf(list_file);
  if (folder.empty()) return;
  for (const auto &[printer, file] : ReadPrinterSettingsList(list_file)) {
    // The list names files beside it; anything else is not read.
    if (file.empty() || file.find_first_of("\\/:") != std::string::npos || file.find("..") != std::string::npos)
      continue;
    // The result is not looked at, so one printer that fails does not hold up the rest.
    CallSettingImport(printer.c_str(), (folder + file).c_str());
  }
}

DWORD WINAPI UninstallThread(LPVOID arg) {
  // The thread owns the run from here and frees it on every return.
  std::unique_ptr<UninstallRun> run(static_cast<UninstallRun *>(arg));
  DrvMang &m = *run->manager;
  const bool update = !run->backup_dir.empty();
  const DWORD os = GetOsType();
  const int slots = UnfSlotCount();
  // Each way out of the thread goes through here: the page gets the result while its window is
  // still known, then the window is forgotten. The result is 0 for success, 2 for a failed step
  // and 1182 when a restart is needed; the thread's own exit code is 0 in all cases.
  auto finish = [&](WPARAM result) {
    SendToPage(m, kMsgInstallF, result);
    m.install_window = nullptr;
    return DWORD{0};
  };

  // Open windows of the queues are closed before any queue is deleted, for the queues of every
  // slot and not just the chosen ones.
  if (os > kOsNt4)
    for (int s = 0; s < slots; ++s) {
      UnfMang &slot = *GetUnfSlot(s);
      for (int i = 0; i < GetPrinterCount(slot); ++i)
        if (LPCWSTR name = GetPrinterName(slot, i))
          EnumWindows(DeletePrinterDlg, reinterpret_cast<LPARAM>(name));
    }
  LTWait(3000);

  // Both totals are counted before anything is removed, because the progress messages divide by
  // them.
  int total = 0, removals = 0;
  for (int s = 0; s < slots; ++s) {
    const UnfMang &slot = *GetUnfSlot(s);
    if (!TakesPart(slot)) continue;
    total += GetPrinterCount(slot);
    if (IsRemoveSelected(slot) && GetInstalledUnf(slot)) ++removals;
    for (int k = 0; k < OtherCount(slot); ++k)
      if (slot.other_remove[k]) ++removals;
  }

  std::string list_file;
  if (update) {
    std::u16string dir = run->backup_dir;
    // An update implies a folder path that is not empty, so back() has a character to read.
    if (dir.back() != u'\\') dir += u'\\';
    list_file = AnsiText(dir, 260) + kUpdateSettingsList;
  }
  int done = 0;
  for (int s = 0; s < slots; ++s) {
    UnfMang &slot = *GetUnfSlot(s);
    if (!TakesPart(slot) || !IsRemoveSelected(slot)) continue;
    for (int i = 0; i < GetPrinterCount(slot); ++i) {
      LPCWSTR name = GetPrinterName(slot, i);
      if (!name) continue;
      const std::string ansi_name = AnsiText(name, 260);
      // A queue whose settings could not be kept for the new driver stays, and the update stops here.
      if (update && !ExportPrinterSettings(list_file.c_str(), ansi_name.c_str())) return finish(2);
      // The port has to be read now, since the queue can no longer be opened after its deletion.
      const std::u16string port = QueuePort(name);
      if (LTDeletePrinter(ansi_name.c_str()) != 0) return finish(2);
      // The queues cover the range from 20 to 100: with 4 queues the first sends 40 and the last
      // 100. The total is at least 1 here, as this queue was counted in it.
      SendToPage(m, kMsgInstall1, static_cast<WPARAM>((done + 1) / static_cast<double>(total) * 80 + 20));
      LTWait(3000);
      // An update keeps the port.
      if (TheSetupMang().delete_port && !update && !port.empty()) LTDeletePort(AnsiText(port, 260).c_str());
      ++done;
    }
  }

  SendToPage(m, kMsgInstall1, 0);
  ServiceStop();
  SendToPage(m, kMsgInstall1, 5);
  ServiceStart();
  SendToPage(m, kMsgInstall1, 15);
  SendToPage(m, kMsgInstall2, 0);

  int restart = 0, removed = 0;
  // With 3 removals the steps give 33, 66 and 100; with none the answer is 100, which also avoids
  // dividing by zero.
  auto progress = [&](int step) { return static_cast<WPARAM>(removals ? step * 100 / removals : 100); };
  const ComponentSet &set = m.GetCurrentComponentSet();
  for (int s = 0; s < slots; ++s) {
    UnfMang &slot = *GetUnfSlot(s);
    if (!TakesPart(slot)) continue;
    const std::string driver = AnsiText(GetUnfDriverName(slot), 260);
    // A chosen slot without an installed record has lost its queues above but has no driver to
    // remove here.
    if (IsRemoveSelected(slot) && GetInstalledUnf(slot)) {
      const UnfRecord &installed = *GetInstalledUnf(slot);
      LTDeleteDriverFiles(installed.UnfPath, driver.c_str(), os);
      if (LTDeletePrinterDriverEx(driver.c_str(), static_cast<LONG>(OsTypeToColumn(os))) != 0) return finish(2);
      SendToPage(m, kMsgInstall2, progress(removed));
      ServiceStop();
      ServiceStart();
      int reboot = 0;
      // This call reports failure with 0, unlike the delete calls around it, where anything but 0
      // is a failure. A record without a .unf path skips the step.
      if (installed.UnfPath[0] && LTuninstFromUnf(installed.UnfPath, os, &reboot) == 0) return finish(2);
      SendToPage(m, kMsgInstall2, progress(++removed));
      if (reboot) restart = 1;
      // An update leaves the USB entries alone.
      if (!update && os != kOsNt4)
        for (int k = 0; k < set.usb_id_count; ++k) {
          const WORD vendor = set.usb_vendor_ids[k], product = set.usb_product_ids[k];
          // This runs after the queues are deleted, so a device counts as in use only through a
          // queue that stayed, perhaps one with another driver.
          if (vendor == 0 || UsbDeviceInUse(m, vendor, product)) continue;
          // Ids marked as having a model, and all ids on Vista, are removed through the device
          // list; on the other systems the registry keys are deleted directly.
          if (set.usb_has_model[k] || os == kOsVista || os == kOsVistaX64) RemoveUsbDevice(vendor, product);
          else deletePnPreg(vendor, product);
        }
    }
    for (int k = 0; k < OtherCount(slot); ++k) {
      if (!slot.other_remove[k]) continue;
      const UnfRecord &other = slot.installed_others[k];
      const DWORD other_os = static_cast<DWORD>(other.OSType);
      // The driver is deleted for the record's own system, not the running one; the same OS type
      // goes to the uninstall step below.
      if (LTDeletePrinterDriverEx(driver.c_str(), static_cast<LONG>(OsTypeToColumn(other_os))) != 0) return finish(2);
      SendToPage(m, kMsgInstall2, progress(removed));
      int reboot = 0;
      if (other.UnfPath[0] && LTuninstFromUnf(other.UnfPath, other_os, &reboot) == 0) return finish(2);
      SendToPage(m, kMsgInstall2, progress(++removed));
      if (reboot) restart = 1;
    }
  }
  // A restart asked for by any one driver is reported once, after all are removed.
  return finish(restart ? 1182 : 0);
}

int StartUninstallThread(DrvMang &manager, HWND window) {
  // The window must be set before the thread starts, because the thread reports through it from
  // its first message.
  manager.install_window = window;
  auto *run = new UninstallRun{&manager, manager.settings_backup_dir};
  HANDLE thread = CreateThread(nullptr, 0, UninstallThread, run, 0, nullptr);
  if (!thread) {
    // The thread never took over the run, so it is freed here and the window is forgotten again.
    delete run;
    manager.install_window = nullptr;
    return 0;
  }
  // Closing the handle of an earlier run does not stop that thread; it only gives up the
  // reference.
  if (manager.uninstall_thread) CloseHandle(manager.uninstall_thread);
  manager.uninstall_thread = thread;
  return 1;
}

int ReinstallDriverForUpdate(HWND window, UINT, DrvMang &manager, DWORD os_type, int index) {
  int group = -1;
  for (size_t g = 0; g < kOtherOsGroups.size(); ++g)
    if (kOtherOsGroups[g] == os_type) group = static_cast<int>(g);
  // Windows 98 is matched by hand to group 0, whatever code the table has there.
  if (os_type == kOsWin98) group = 0;
  if (group < 0) return 0;
  const ComponentSet &set = manager.GetCurrentComponentSet();
  const auto &drivers = set.other_os_drivers[static_cast<size_t>(group)];
  if (index < 0 || static_cast<size_t>(index) >= drivers.size() || !drivers[static_cast<size_t>(index)] ||
      !drivers[static_cast<size_t>(index)]->valid)
    return 0;
  const DRVINI_COMP_INF &driver = *drivers[static_cast<size_t>(index)];
  const DWORD column = OsTypeToColumn(os_type);
  // The driver is installed once for each queue, with the port type of that queue's connection.
  // With no queues nothing is installed and the result is 1; the first failure ends the loop, and
  // installs already done stay.
  for (int e = 0; e < manager.printers.count; ++e) {
    const PrinterEntry &entry = *manager.printers.items[e];
    const int port_type = ConnectionPortType(entry.connection_type, column);
    // A connection that has no port type on that system ends the whole call with 0.
    if (port_type < 0) return 0;
    if (driver.kind != 0) continue;
    char inf_file[MAX_PATH] = {}, filter[MAX_PATH] = {};
    if (!LTGetInfFile(AnsiText(driver.inf_path, MAX_PATH).c_str(), "Printer", inf_file, filter)) return 0;
    // Any answer but 0 is a failure here, and an empty filter is passed as null.
    if (LTInstallPrinterDriver(AnsiText(driver.source_dir, MAX_PATH).c_str(), inf_file, filter[0] ? filter : nullptr,
                               static_cast<LONG>(column), port_type, nullptr, nullptr, window,
                               DrvMangMessageId(kMsgInstall2)) != 0)
      return 0;
  }
  return 1;
}

void DeleteOldOEMInf(DrvMang &manager) {
  const ComponentSet &set = manager.GetCurrentComponentSet();
  for (int i = 0; i < set.component_count; ++i) {
    const DRVINI_COMPBASE *base = set.components[static_cast<size_t>(i)].get();
    // The kind is checked before the cast, as only kind 0 carries the uninstall path; each such
    // component is handled whether or not it is marked valid.
    if (!base || base->kind != 0) continue;
    const auto &c = static_cast<const DRVINI_COMP_INF &>(*base);
    LTDeleteOldOEMInf(AnsiText(c.uninst_info, 1024).c_str(), GetOsType());
  }
}
