// Printer creation over the spooler: port by port type, print processor, queue under a unique name, colour
// profiles, PnP data; taking back the port a failed creation made.
#include "setuplib/lt_add_printer.h"

#include <cfgmgr32.h>
#include <setupapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/bound_library.h"
#include "engine/os_type.h"
#include "setuplib/lt_add_port.h"
#include "setuplib/lt_inf_install.h"
#include "setuplib/lt_os.h"
#include "setuplib/lt_printers.h"
#include "setuplib/lt_state.h"

namespace {

// Builds a working print queue in fixed steps, because each step uses what the one before left
// behind. LTAddPrinter first settles the port through make_port, then offers the print processor
// to the spooler, adds the queue under a name makePrinterName found free, attaches the colour
// profiles and finally writes the PnP values. A queue that cannot be added gives back the port
// made for it, while later failures leave the queue standing and change only the result. Failing
// steps store their system error through LTsetLastError. The remaining functions find the INF,
// install or read the driver, and answer questions about installed drivers and printers.
constexpr int kFailed = -99;

// Cuts the text to 259 bytes and always terminates it, so the target needs MAX_PATH bytes, or at
// least the text's length plus one when the text is shorter.
void set_text(LPSTR out, const std::string &text) {
  size_t n = text.size() < MAX_PATH - 1 ? text.size() : MAX_PATH - 1;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// A null text counts as no match, so a queue description without a port can be tested too.
bool starts_with(const char *text, const char *prefix) { return text && !std::strncmp(text, prefix, std::strlen(prefix)); }

// Walks strings stored back to back until an empty one: "a\0b\0\0" gives "a" and "b". A null
// pointer gives an empty list, so callers can pass an unset field of the record.
std::vector<std::string> multi_string(const char *multi) {
  std::vector<std::string> out;
  for (const char *p = multi; p && *p; p += std::strlen(p) + 1) out.emplace_back(p);
  return out;
}

// Keeps a failure from being reported as 0, which callers would read as success.
DWORD error_or(DWORD fallback) {
  DWORD e = GetLastError();
  return e ? e : fallback;
}

// The port for the record's port type; what LTAddPrinter may take back when the queue cannot be made.
struct PortChoice {
  // Stays false until a port name is known, so a default-constructed choice already means failure.
  bool ok = false;
  // A copy, because the port functions return a buffer that their next call overwrites.
  std::string name;
  // True only when this call made the port; it decides whether a failed queue may remove it.
  bool created = false;
};

// Turns the port type into one call of the matching port function and copies its answer into a
// PortChoice. For types without a case the caller's name passes through unchanged and counts as
// not created.
PortChoice make_port(const DriverData *d, LPCSTR port, BYTE reuse, DWORD snmp_enabled, DWORD snmp_index,
                     LPCSTR community, LPCSTR lpr_queue, LPCSTR settings_file, LPCSTR prefix, DWORD auto_confirm,
                     HWND owner) {
  PortChoice c;
  LTPortMade made{port, false};
  switch (d->PortType) {
    // This function returns only a name and cannot tell whether it made the port, so the port is
    // recorded as existing and is never taken back.
    case 0: made = {LTaddPort_USB(port), false}; break;
    case 2: made = LTmakeStdTcpPort(port, reuse, snmp_enabled, snmp_index, community); break;
    case 3: made = LTmakeVexelPort(port); break;
    case 4:
      // The settings file and the prefix count only as a pair; if either is null or empty, both
      // are dropped and the function gets nulls.
      made = settings_file && *settings_file && prefix && *prefix
                 ? LTmakeP2P98Port(port, d->ModelName, settings_file, prefix)
                 : LTmakeP2P98Port(port, d->ModelName, nullptr, nullptr);
      break;
    case 5: made = LTmakeNt4DialogPort(owner, port, auto_confirm, lpr_queue, true); break;
    case 6:
      // Success keeps the caller's own name as the port; a 0 clears it, which the null check below
      // turns into a failure.
      if (!LTaddPort_NET(port)) made = {};
      break;
    case 7: made = LTmakeNt4DialogPort(owner, port, auto_confirm, nullptr, false); break;
    default: break;  // 1, 8, 9, 10 and others: the caller's name as it is
  }
  // Also catches a null port passed by the caller for a type that takes the name as it is.
  if (!made.Name) return c;
  c.ok = true;
  c.name = made.Name;
  c.created = made.Created;
  return c;
}

// The bound PnP writer; the values are written only where the record has them.
void write_pnp_data(HANDLE printer, const DriverData *d, DWORD(WINAPI *set)(HANDLE, LPCSTR, LPCSTR, DWORD, LPBYTE, DWORD)) {
  // The size includes the terminating NUL, as a REG_SZ value requires.
  auto put = [&](const char *name, const std::string &value) {
    set(printer, "PnPData", name, REG_SZ, reinterpret_cast<LPBYTE>(const_cast<char *>(value.c_str())),
        static_cast<DWORD>(value.size() + 1));
  };
  // Hardware id and manufacturer are written as a pair or not at all.
  if (d->HardwareId && d->MfgSection) {
    put("HardwareID", d->HardwareId);
    std::string mfg = d->MfgSection;
    // Keeps the part before the first dot or comma: "Maker.NTx86" becomes "Maker". With neither
    // character present the whole section name is used.
    put("Manufacturer", mfg.substr(0, mfg.find_first_of(".,")));
  }
  if (d->OemUrl) put("OEM URL", d->OemUrl);
}

}  // namespace

int LTGetInfFile(LPCSTR path, LPCSTR inf_class, LPSTR inf_path, LPSTR section) {
  if (!path || !inf_path) return 0;
  std::string folder = path;
  if (section) section[0] = 0;
  DWORD attributes = GetFileAttributesA(folder.c_str());
  // A file path is accepted as it is, without being opened. A path that does not exist yields
  // INVALID_FILE_ATTRIBUTES, which has every bit set, so it takes the folder branch below.
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    set_text(inf_path, folder);
    return 1;
  }
  inf_path[0] = 0;
  DWORD needed = 0;
  // The size query succeeds without a buffer; a short one fails with ERROR_INSUFFICIENT_BUFFER.
  if (!SetupGetInfFileListA(folder.c_str(), INF_STYLE_WIN4, nullptr, 0, &needed) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    LTlog(2, "LTGetInfFile() can't find valid inf file(%d)", static_cast<int>(GetLastError()));
    return 0;
  }
  // The extra zero byte keeps the list terminated for multi_string whatever size the query
  // reported.
  std::vector<char> names(needed + 1, 0);
  if (!SetupGetInfFileListA(folder.c_str(), INF_STYLE_WIN4, names.data(), needed, &needed)) return 0;
  for (const std::string &name : multi_string(names.data())) {
    std::string candidate = folder + "\\" + name;
    // Written before the INF is tried, so after a failed search the buffer can still hold the last
    // candidate; only the return value tells whether it is valid.
    set_text(inf_path, candidate);
    // Opening with the class is the test itself: an INF of another class fails to open and the
    // search moves on to the next name.
    HINF inf = SetupOpenInfFileA(candidate.c_str(), inf_class, INF_STYLE_WIN4, nullptr);
    if (inf != INVALID_HANDLE_VALUE) {
      SetupCloseInfFile(inf);
      return 1;
    }
  }
  LTlog(2, "LTGetInfFile() can't find valid inf file(%d)", static_cast<int>(GetLastError()));
  return 0;
}

int LTInstallPrinterDriver(LPCSTR source_folder, LPCSTR inf_path, LPCSTR model_filter, LONG drv_os, LONG port_type,
                           DWORD *reboot_flags, DriverData **result, HWND progress_window, UINT progress_message) {
  if (!source_folder) return -1;
  std::vector<char> short_folder(std::strlen(source_folder) + 1, 0);
  DWORD n = GetShortPathNameA(source_folder, short_folder.data(), static_cast<DWORD>(short_folder.size()));
  // The buffer is only as long as the original path. A failed call, or a short form that does not
  // fit, falls back to the path as given.
  if (n == 0 || n >= short_folder.size()) set_text(short_folder.data(), source_folder);
  // The progress target is process state, so it is set just for this installation and cleared
  // straight afterwards, on success and failure alike.
  LTsetProgressTarget(progress_window, progress_message);
  int ok = InstallPrinterDriverFromInf(short_folder.data(), inf_path, model_filter, drv_os, port_type, reboot_flags,
                                       result, 0);
  LTsetProgressTarget(nullptr, 0);
  // Turns the installer's non-zero success into this function's 0, and its 0 into -1.
  return ok ? 0 : -1;
}

// Passes the reader's result on unchanged, without the 0 and -1 mapping of LTInstallPrinterDriver.
int LTGetDriverData(LPCSTR inf_path, LPCSTR model_filter, LONG drv_os, LONG port_type, DriverData **result) {
  return GetDriverData(inf_path, model_filter, drv_os, port_type, result);
}

// Tries the wanted name, then the name with (1) to (100) appended, and keeps the first that no
// listed printer has. With "Office" and "Office(1)" taken, the name becomes "Office(2)" and the
// suffix 2.
int makePrinterName(LPSTR name, int *suffix) {
  const std::string wanted = name;
  char **names = nullptr;
  int count = LTgetPrinterNames(&names);
  // With no printers listed the name is kept as it stands and the suffix is left untouched, so
  // callers set it beforehand.
  if (count <= 0) {
    LTfreePrinterNames(names);
    return 1;
  }
  const bool short_names = (GetOsTypeA() & kOsFamily9x) != 0;
  std::string candidate;
  bool found = false;
  for (int n = 0; n <= 100 && !found; ++n) {
    candidate = wanted;
    if (n > 0) {
      char tail[8];
      std::snprintf(tail, sizeof tail, "(%d)", n);
      candidate += tail;
    }
    // The 9x family's printer names hold at most 31 characters: the suffix is written over the end.
    if (short_names && candidate.size() > 31) {
      // A 30-character name with "(3)" would need 33 characters, so its first 28 are kept and the
      // suffix makes 31. Without a suffix a longer name is simply cut to 31.
      size_t tail = candidate.size() - wanted.size();
      candidate = wanted.substr(0, 31 - tail) + candidate.substr(wanted.size());
    }
    found = true;
    for (int i = 0; i < count; ++i)
      if (candidate == names[i]) found = false;
    if (found && suffix) *suffix = n;
  }
  LTfreePrinterNames(names);
  // Also runs when the search failed, in which case the caller's buffer holds the last candidate,
  // the one ending in (100).
  set_text(name, candidate);
  if (!found) LTlog(2, "makePrinterName() couldn't make valid name");
  return found ? 1 : 0;
}

int MKDaddLocalPrinterIndirect(PRINTER_INFO_2A *description, LPSTR new_name, int *suffix) {
  if (!description) return 0;
  // A given name is made unique here and replaces the one in the description. Null means the
  // description already carries its final name, as it does when MKDaddLocalPrinter calls.
  if (new_name) {
    makePrinterName(new_name, suffix);
    description->pPrinterName = new_name;
  }
  HANDLE printer = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(description));
  if (!printer) {
    // After a first refusal the spooler's ports are listed to the debugger and the same request is
    // made once more; only the second refusal counts as failure.
    DWORD count = 0;
    BYTE *ports = EnumPorts(&count, 1);
    for (DWORD i = 0; ports && i < count; ++i) {
      const char *port = reinterpret_cast<PORT_INFO_1A *>(ports)[i].pName;
      OutputDebugStringA(port ? port : "");
    }
    delete[] ports;
    printer = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(description));
  }
  if (!printer) {
    // Read directly after the failed AddPrinterA, before another call can replace the error.
    LTsetLastError(GetLastError());
    return 0;
  }
  // Only the queue's existence is wanted here; LTAddPrinter opens it again by name later.
  ClosePrinter(printer);
  return 1;
}

int MKDaddLocalPrinter(LPCSTR driver, LPCSTR print_processor, LPCSTR datatype, LPCSTR port, LPCSTR location, LPSTR name,
                       int *suffix) {
  if (!name) return 0;
  makePrinterName(name, suffix);
  PRINTER_INFO_2A d{};
  d.pPrinterName = name;
  d.pPortName = const_cast<LPSTR>(port);
  d.pDriverName = const_cast<LPSTR>(driver);
  d.pLocation = const_cast<LPSTR>(location);
  d.pPrintProcessor = const_cast<LPSTR>(print_processor);
  d.pDatatype = const_cast<LPSTR>(datatype);
  d.Attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST;
  // A port that is a web address marks the queue as a network one in addition to local.
  if (starts_with(port, "http://") || starts_with(port, "https://")) d.Attributes |= PRINTER_ATTRIBUTE_NETWORK;
  // The nulls keep the name from being searched a second time, since it was made unique above.
  return MKDaddLocalPrinterIndirect(&d, nullptr, nullptr);
}

// Installs and associates each profile in the record, going on after a failure so that one bad
// profile does not hold back the rest. Returns 1 only if none failed, which includes a null record
// or an empty list.
int LTsetColorProfiles(LPCSTR printer, const DriverData *d) {
  using GetDirectory = BOOL(WINAPI *)(PCSTR, PSTR, PDWORD);
  using Install = BOOL(WINAPI *)(PCSTR, PCSTR);
  using Associate = BOOL(WINAPI *)(PCSTR, PCSTR, PCSTR);
  HMODULE mscms = LTcolorModule();
  auto get_directory = BindEntry<GetDirectory>(mscms, "GetColorDirectoryA");
  auto install = BindEntry<Install>(mscms, "InstallColorProfileA");
  auto associate = BindEntry<Associate>(mscms, "AssociateColorProfileWithDeviceA");
  int failed = 0;
  for (const std::string &profile : multi_string(d ? d->ColorProfiles : nullptr)) {
    bool done = false;
    DWORD size = 0;
    // The first call passes no buffer and is expected to fail with ERROR_INSUFFICIENT_BUFFER,
    // leaving the needed size behind.
    if (get_directory && !get_directory(nullptr, nullptr, &size) && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      std::vector<char> folder(size + 1, 0);
      if (get_directory(nullptr, folder.data(), &size)) {
        // Installation takes the full path inside the colour directory, so the file must already
        // be there; association takes the bare file name.
        std::string path = std::string(folder.data()) + "\\" + profile;
        done = install && associate && install(nullptr, path.c_str()) && associate(nullptr, profile.c_str(), printer);
      }
    }
    if (!done) {
      ++failed;
      // Without the module no system call was made, so GetLastError would report something
      // unrelated.
      LTsetLastError(mscms ? GetLastError() : ERROR_MOD_NOT_FOUND);
    }
  }
  if (failed) LTlog(2, "LTsetColorProfiles() failed to set some color profiles[%d]", failed);
  return failed ? 0 : 1;
}

int LTAddPrinter(HWND owner, DriverData *d, LPCSTR printer_name, LPCSTR port_or_address, int add_port, BYTE reuse,
                 LPCSTR location, DWORD snmp_enabled, DWORD snmp_index, LPCSTR community, LPSTR printer_name_out,
                 int *suffix, LPCSTR lpr_queue, LPCSTR p2p_settings_file, LPCSTR p2p_prefix, DWORD auto_confirm,
                 LPSTR port_out) {
  if (!d) return -1;
  // The port dialogs below get their owner by reading this stored window back.
  LTsetOwnerWindow(owner);
  PortChoice port;
  if (add_port) {
    port = make_port(d, port_or_address, reuse, snmp_enabled, snmp_index, community, lpr_queue, p2p_settings_file,
                     p2p_prefix, auto_confirm, LTgetOwnerWindow());
    if (!port.ok) return -1;
    if (!port.created) LTlog(0, "LTAddPrinter() use exisiting port %s", port.name.c_str());
  } else {
    // With add_port zero the name is taken on trust of the caller and marked as not created, so a
    // failed queue leaves that port alone.
    port = {true, port_or_address ? port_or_address : "", false};
  }
  char name[MAX_PATH] = {};
  // A working copy, because the queue functions change the name in place to the unique one.
  set_text(name, printer_name ? printer_name : "");
  std::string where = location ? location : "";

  // No failure here ends the call. An already installed processor is an ordinary case, and after
  // other errors the queue is still tried.
  if (d->PrintProcessorDll && !AddPrintProcessorA(nullptr, d->DriverInfo6.pEnvironment, d->PrintProcessorDll,
                                                  d->PrinterTemplate.pPrintProcessor)) {
    DWORD e = GetLastError();
    LTsetLastError(e);
    if (e == ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED)
      LTlog(1, "AddPrintProcessor() use existing print processor(%d)", static_cast<int>(e));
    else
      LTlog(2, "AddPrintProcessor() env[%s],path[%s],pp[%s] failed(%d)", d->DriverInfo6.pEnvironment,
            d->PrintProcessorDll, d->PrinterTemplate.pPrintProcessor, static_cast<int>(e));
  }

  int made = 0;
  if (d->PortType == 6 && d->SharedPrinterInfo) {
    // The copy is shallow: the changes below do not touch the record's structure, but the strings
    // not replaced are still the record's own.
    PRINTER_INFO_2A copy = *d->SharedPrinterInfo;
    // Clears the two bits of the mask from what the shared printer reported, sets the local bit
    // and carries the other attributes over.
    copy.Attributes = (copy.Attributes & ~DWORD{0x18}) | PRINTER_ATTRIBUTE_LOCAL;
    // A null server name makes the queue one of this machine.
    copy.pServerName = nullptr;
    copy.pPortName = port.name.data();
    copy.pDriverName = d->DriverInfo6.pName;
    copy.pLocation = where.data();
    made = MKDaddLocalPrinterIndirect(&copy, name, suffix);
  } else {
    made = MKDaddLocalPrinter(d->ModelName, d->PrinterTemplate.pPrintProcessor, d->PrinterTemplate.pDatatype,
                              port.name.c_str(), where.c_str(), name, suffix);
  }
  int result = 0;
  if (made) {
    if (printer_name_out) set_text(printer_name_out, name);
  } else {
    // Taken before logging and before the port is removed, as those calls may replace the thread's
    // error.
    DWORD e = GetLastError();
    LTsetLastError(e);
    result = e ? static_cast<int>(e) : kFailed;
    LTlog(2, "LTAddPrinter() failed to add printer [%d]", result);
    // Only a port this call made goes again: one the caller named or an existing one stays for its printers.
    if (port.created && d->PortType != 6) LTtakeBackPort(port.name.c_str(), p2p_settings_file);
  }

  if (result == 0) {
    LTlog(0, "LTAddPrinter() last step, call LTsetColorProfiles() for %s", name);
    // The queue stays and its name has already been handed out, so -99 can come back although a
    // printer exists.
    if (!LTsetColorProfiles(name, d)) result = kFailed;
  }

  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version)) result = static_cast<int>(error_or(static_cast<DWORD>(kFailed)));

  // PnP values are written only from Windows NT 6.0 on, and only when the steps so far succeeded.
  if (result == 0 && version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 6) {
    using SetDataEx = DWORD(WINAPI *)(HANDLE, LPCSTR, LPCSTR, DWORD, LPBYTE, DWORD);
    Library spooler(u"WINSPOOL.DRV");
    // If the entry point is absent, the step is skipped and the result stays 0.
    if (auto set = BindEntry<SetDataEx>(spooler.module, "SetPrinterDataExA")) {
      // Without these defaults the printer would be opened with lesser rights than writing its
      // data needs.
      PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
      HANDLE printer = nullptr;
      if (OpenPrinterA(name, &printer, &all)) {
        write_pnp_data(printer, d, set);
        ClosePrinter(printer);
      } else {
        result = kFailed;
      }
    }
  }
  // Filled after a failed queue as well; only the early -1 returns leave it untouched.
  if (port_out) set_text(port_out, port.name);
  return result;
}

// Has Plug and Play enumerate again from the root of the device tree, then tells the top-level
// windows. The timeout of one second keeps a hung window from blocking the setup for good.
int CM_Locate_Devnode() {
  DEVINST root = 0;
  if (CM_Locate_DevNodeA(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS) return 0;
  if (CM_Reenumerate_DevNode(root, 0) != CR_SUCCESS) return 0;
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(HWND_BROADCAST, WM_WININICHANGE, 0, 0, SMTO_NORMAL, 1000, &answer);
  return 1;
}

// Translates the system id into the spooler's environment name and driver version, then looks for
// a driver with exactly this name and version. For kOsVistaX64 that is "Windows x64" and 3; an id
// not listed gives 0.
int EnumPrinterDrivers(LPCSTR driver, DWORD os_type) {
  const char *environment = nullptr;
  DWORD version = 0;
  switch (os_type) {
    case kOsWin98: case kOsWin98A: case kOsWinMe: environment = "Windows 4.0"; version = 0; break;
    case kOsNt4: environment = "Windows NT x86"; version = 2; break;
    case kOsWin2000: case kOsWinXP: case kOsServer2003: case kOsVista: environment = "Windows NT x86"; version = 3; break;
    case kOsWinXPx64: case kOsServer2003x64: case kOsVistaX64: environment = "Windows x64"; version = 3; break;
    default: return 0;
  }
  if (!driver) return 0;
  DWORD needed = 0, count = 0;
  LPSTR env = const_cast<LPSTR>(environment);
  // Success without a buffer means there is nothing to list, so it returns 0 just like a real
  // error.
  if (EnumPrinterDriversA(nullptr, env, 3, nullptr, 0, &needed, &count) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return 0;
  std::vector<BYTE> buffer(needed);
  if (!EnumPrinterDriversA(nullptr, env, 3, buffer.data(), needed, &needed, &count)) return 0;
  auto *list = reinterpret_cast<DRIVER_INFO_3A *>(buffer.data());
  for (DWORD i = 0; i < count; ++i)
    if (list[i].pName && !std::strcmp(list[i].pName, driver) && (list[i].cVersion & 0xFF) == version) return 1;
  return 0;
}

namespace {

// A growing NUL-separated list in a malloc'd buffer.
struct TextList {
  // Allocated with realloc because the caller receives the pointer and releases it with free.
  char *data = nullptr;
  size_t size = 0, used = 0;
  bool grow_for(size_t n) {
    // Room is made before the text goes in, with the customary slack after it.
    while (size - used < n + 255) {
      // The result goes into a separate pointer, so after a failure data still names the old block
      // and can be freed.
      auto *bigger = static_cast<char *>(std::realloc(data, size + 1024));
      if (!bigger) return false;
      // The zeroed slack behind the last entry is what terminates the list, so add never writes a
      // final NUL of its own.
      std::memset(bigger + size, 0, 1024);
      data = bigger;
      size += 1024;
    }
    return true;
  }
  // A null text becomes an empty entry, which keeps the three lists in step: the entry at one
  // position belongs to the same printer in each.
  bool add(const char *text) {
    const char *t = text ? text : "";
    size_t n = std::strlen(t) + 1;
    if (!grow_for(n)) return false;
    std::memcpy(data + used, t, n);
    used += n;
    return true;
  }
};

}  // namespace

// Collects name, port and location of each printer whose driver name matches exactly. The outputs
// are assigned only at the end; the early failure returns leave them as the caller set them.
int LTgetPrinterPortDriver(LPCSTR driver, char **names, char **ports, char **locations) {
  DWORD needed = 0, count = 0;
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  std::vector<BYTE> buffer;
  if (!EnumPrintersA(flags, nullptr, 2, nullptr, 0, &needed, &count) && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    buffer.resize(needed);
    if (!EnumPrintersA(flags, nullptr, 2, buffer.data(), needed, &needed, &count)) return 0;
  } else {
    // No printers, or a size query that failed otherwise, is treated as an empty result rather
    // than an error.
    count = 0;
  }
  TextList n, p, l;
  // Allocates all three lists up front, so that even an empty one is a valid, terminated buffer.
  if (!n.grow_for(0) || !p.grow_for(0) || !l.grow_for(0)) {
    std::free(n.data);
    std::free(p.data);
    std::free(l.data);
    return 0;
  }
  int found = 0;
  auto *list = reinterpret_cast<PRINTER_INFO_2A *>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    if (!driver || !list[i].pDriverName || std::strcmp(list[i].pDriverName, driver) != 0) continue;
    if (!n.add(list[i].pPrinterName) || !p.add(list[i].pPortName) || !l.add(list[i].pLocation)) {
      std::free(n.data);
      std::free(p.data);
      std::free(l.data);
      return 0;
    }
    ++found;
  }
  // Without a match names and ports come back null, but locations remains an allocated empty list
  // that the caller still has to free.
  if (!found) {
    std::free(n.data);
    std::free(p.data);
    n.data = p.data = nullptr;
  }
  *names = n.data;
  *ports = p.data;
  *locations = l.data;
  return found;
}
