/*
 * Runs the USB and SNMP printer searches on threads of their own and loads the component sets that
 * decide which devices are supported. Each thread enumerates devices, filters them by the current
 * set, builds an array of entries, sends it to the search window and then deletes it. The first
 * supported SNMP device also settles the destination code; a changed code reloads the sets in the
 * middle of the search, so later devices are matched against the new ones. Driver sets load in a
 * language that is looked up once and cached.
 */
#include "engine/search_threads.h"

#include <cstring>
#include <string>

#include "engine/drv_mang.h"
#include "engine/ini_keys.h"
#include "engine/installed_check.h"
#include "engine/printer_address.h"
#include "engine/ansi_text.h"
#include "engine/setup_mang.h"
#include "setuplib/lt_unf.h"
#include "setuplib/lt_usb.h"

namespace {

bool g_dest_checked = false;

std::vector<std::u16string> Tokens(const std::u16string &text) {
  std::vector<std::u16string> out;
  std::u16string t;
  // The space added at the end flushes the last token. Runs of separators give no empty tokens:
  // "0409, 0411" yields "0409" and "0411".
  for (char16_t c : text + u" ") {
    if (c == u' ' || c == u',') {
      if (!t.empty()) out.push_back(t);
      t.clear();
    } else {
      t += c;
    }
  }
  return out;
}

std::u16string DestValue(LPCWSTR ini, const std::u16string &key) {
  std::u16string out(1024, u'\0');
  DWORD size = 1024;
  if (!ReadIniWithSentinel(u"Dest", key.c_str(), nullptr, out.data(), size, ini)) return {};
  // Cuts the buffer at its first null. Without this the text would keep its 1024 characters and
  // never equal a word such as "PCL" in CheckDestCode.
  out.resize(std::char_traits<char16_t>::length(out.c_str()));
  return out;
}

// Keeps tokens of exactly three characters, at most 32 of them. They are read in base 10, so "012"
// is 12 and not an octal 10.
std::vector<LONG> FontList(LPCWSTR ini, const std::u16string &key) {
  std::vector<LONG> out;
  for (const auto &t : Tokens(DestValue(ini, key)))
    if (t.size() == 3 && out.size() < 32) out.push_back(std::stol(std::string(t.begin(), t.end()), nullptr, 10));
  return out;
}

// The two lists end differently: the wanted one at a 0, the device's at a -1, and both after 32
// values at the latest. An empty wanted list never matches.
bool AnyFont(const LONG *device, const std::vector<LONG> &wanted) {
  for (size_t w = 0; w < wanted.size() && w < 32 && wanted[w] != 0; ++w)
    for (int d = 0; d < 32 && device[d] != -1; ++d)
      if (device[d] == wanted[w]) return true;
  return false;
}

std::u16string AddressText(const DrvSNMP_PrinterInfo &r) {
  if (r.Sender.Family.sa_family == AF_INET) {
    WCHAR text[16];
    return FormatIPv4(r.Sender.V4.sin_addr.s_addr, text);
  }
  sockaddr_in6 at = r.Sender.V6;
  // A port of zero keeps WSAAddressToStringW from adding brackets and a port number, so
  // BuildSnmpEntries compares and stores bare addresses.
  at.sin6_port = 0;
  WCHAR text[200];
  DWORD n = 200;
  if (WSAAddressToStringW(reinterpret_cast<sockaddr *>(&at), sizeof at, nullptr, text, &n) != 0) return {};
  return text;
}

// SendMessageW returns only after the window has handled the message, which is why the threads may
// delete the entries straight afterwards. The receiver must take what it wants to keep before it
// returns. The window's thread must also not block waiting for a search thread, or neither gets
// on.
void Send(DrvMang &m, DrvMangMessage which, int count, PrinterEntry *entries) {
  if (m.search_window)
    SendMessageW(m.search_window, DrvMangMessageId(which), static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(entries));
}

}  // namespace

void ResetDestCheck() { g_dest_checked = false; }

// A zero code or a null record matches nothing, and neither does a condition outside 1 to 4.
// Condition 3 needs a hit in both font lists, so it fails if either wanted list is empty.
bool MatchDestFonts(const DrvSNMP_PrinterInfo *r, DWORD code, int condition, const std::vector<LONG> &pcl,
                    const std::vector<LONG> &ps) {
  if (!code || !r) return false;
  bool pcl_match = AnyFont(r->PclFonts, pcl), ps_match = AnyFont(r->PsFonts, ps);
  switch (condition) {
    case 1: return pcl_match;
    case 2: return ps_match;
    case 3: return pcl_match && ps_match;
    case 4: return pcl_match || ps_match;
    default: return false;
  }
}

// The codes are tried in the order they are listed and the first match wins, so their order in the
// file is their priority. A token must have four characters and is read as hexadecimal: "0409"
// becomes 0x409, or 1033.
DWORD CheckDestCode(const DrvSNMP_PrinterInfo *record, LPCWSTR ini) {
  std::u16string codes = DestValue(ini, u"DestCodes");
  if (codes.empty()) return 0;
  for (const auto &t : Tokens(codes)) {
    if (t.size() != 4) continue;
    std::u16string cond = DestValue(ini, u"DestCond." + t);
    // An unknown or absent condition becomes 0, which MatchDestFonts rejects.
    int condition = cond == u"PCL" ? 1 : cond == u"PS" ? 2 : cond == u"PCLandPS" ? 3 : cond == u"PCLorPS" ? 4 : 0;
    DWORD code = static_cast<DWORD>(std::stoul(std::string(t.begin(), t.end()), nullptr, 16));
    if (MatchDestFonts(record, code, condition, FontList(ini, u"SupportPCLFont." + t), FontList(ini, u"SupportPSFont." + t)))
      return code;
  }
  return 0;
}

bool IsDuplicateAnswer(const DrvSNMP_PrinterInfo *records, int count, int i, DWORD ip_mode) {
  const DrvSNMP_PrinterInfo &r = records[i];
  if (!r.HardwareAddress[0]) return false;
  for (int j = 0; j < count; ++j) {
    if (j == i || std::u16string_view(records[j].HardwareAddress) != r.HardwareAddress) continue;
    const DrvSNMP_PrinterInfo &s = records[j];
    bool r4 = r.Sender.Family.sa_family == AF_INET, s4 = s.Sender.Family.sa_family == AF_INET;
    // The first other record with the same hardware address decides. With mode 64, an IPv4 answer
    // at 0 and an IPv6 answer at 1, record 0 gives way and record 1 stays; mode 46 turns that
    // round. Within one family the lower index stays, so that two equal answers do not drop each
    // other.
    bool kept = (ip_mode == 46 && r4 && !s4) || (ip_mode == 64 && !r4 && s4) || (r4 == s4 && i < j);
    return !kept;
  }
  return false;
}

// The array is sized for all kept records, but *count can end lower because a repeated address is
// skipped. Slots from *count on hold no device, so readers must go by *count.
PrinterEntry *BuildSnmpEntries(DrvMang &m, const DrvSNMP_PrinterInfo *records, const std::vector<int> &kept,
                               int *count) {
  *count = 0;
  if (kept.empty()) return nullptr;
  const SetupMang &setup = TheSetupMang();
  const ComponentSet &set = m.GetCurrentComponentSet();
  auto *entries = new PrinterEntry[kept.size()];
  for (int k : kept) {
    const DrvSNMP_PrinterInfo &r = records[k];
    std::u16string address = AddressText(r);
    bool seen = false;
    for (int i = 0; i < *count && !seen; ++i) seen = address == entries[i].address;
    if (seen) continue;
    PrinterEntry &e = entries[*count];
    e.owner = &m;
    e.connection_type = kConnSnmp;
    e.address = DupText(address.c_str());
    // The address has to be set before these checks, which take it as input. *count does not
    // include the current entry yet, so only the finished ones before it are passed along.
    e.installed = IsInstalled(m, kConnSnmp, e.address, entries, *count, &e.installed_printer_name);
    if (r.IppEnabled) e.ipp_installed = IsInstalled(m, kConnHttp, e.address, entries, *count, nullptr);
    if (r.IppsEnabled) e.ipps_installed = IsInstalled(m, kConnHttps, e.address, entries, *count, nullptr);
    e.device_name = DupText(r.DeviceName);
    e.description = DupText(r.Description);
    e.location = DupText(r.Location);
    if (setup.IsProtocolSupported(kProtoIpp | kProtoIpps)) e.ipp_capability = r.IppsEnabled ? 2 : r.IppEnabled ? 1 : 0;
    if (setup.auto_ip) e.auto_ip = r.Flags != 0;
    if (r.Sender.Family.sa_family == AF_INET)
      e.ipv4 = r.Sender.V4.sin_addr.s_addr;
    else
      std::memcpy(e.ipv6, &r.Sender.V6.sin6_addr, 16);
    e.duplex = static_cast<LONG>(r.DuplexState);
    if (r.DeviceName[0]) {
      e.display_name = DupText(r.DeviceName);
      e.printer_name = TruncateDbcsName(r.DeviceName, 31);
      e.short_printer_name = TruncateDbcsName(r.DeviceName, 15);
    } else if (r.Description[0]) {
      e.display_name = DupText(r.Description);
      if (setup.use_sys_desc) e.printer_name = TruncateDbcsName(r.Description, 31);
    } else {
      e.display_name = DupText(set.name.c_str());
    }
    ++*count;
  }
  return entries;
}

DWORD WINAPI threadSrchSNMP(LPVOID arg) {
  auto &m = *static_cast<DrvMang *>(arg);
  m.snmp_search_busy = true;
  SetupMang &setup = TheSetupMang();
  DWORD target = m.subnet_search ? (m.subnet_address | ~m.subnet_mask) : 0xFFFFFFFF;
  DrvSNMP_PrinterInfo *records = nullptr;
  int n = DrvSNMP_SearchAllNets(&records, target);
  std::vector<int> kept;
  for (int i = 0; records && i < n; ++i) {
    // The current set is fetched anew for each record because the reload below can change it
    // during the loop.
    if (!MatchSnmpId(m.GetCurrentComponentSet(), records[i].DeviceType)) continue;
    if (!g_dest_checked) {
      bool v4 = records[i].Sender.Family.sa_family == AF_INET;
      // Both font lists, PCL and then PS, must be in the record before CheckDestCode compares
      // them.
      for (int pcl : {1, 0}) (v4 ? DrvSNMP_GetFonts : DrvSNMP_GetFontsV6)(pcl, &records[i]);
      DWORD code = CheckDestCode(&records[i], setup.GetSetupIniPath());
      // Set whatever the outcome, so a device that matches no code also ends the check until
      // ResetDestCheck.
      g_dest_checked = true;
      if (code != setup.dest_code) {
        // Both sets are read again for the printer's market; a downloaded one stays the one in use.
        setup.dest_code = code;
        // Has to be read before LoadDriverIni, which sets downloaded_current back to 0.
        const bool downloaded = m.downloaded_current != 0;
        m.LoadDriverIni(setup.GetDriverDir());
        if (downloaded) m.LoadComponentSets();
      }
    }
    // Dropped before the IPP query, so that only answers that stay cost another request to the
    // device.
    if (IsDuplicateAnswer(records, n, i, setup.ip_mode)) continue;
    DrvSNMP_GetIPPSupport(&records[i]);
    kept.push_back(i);
  }
  int count = 0;
  PrinterEntry *entries = BuildSnmpEntries(m, records, kept, &count);
  DrvSNMP_FreeRecords(records);
  // Also sent with 0 and null when nothing was found, since the window learns from this message
  // that the search has ended.
  Send(m, kMsgSearchSnmp, count, count ? entries : nullptr);
  delete[] entries;
  m.snmp_search_busy = false;
  return 0;
}

// Returns null when no device with a port matches the set. The entries show the set's name, and
// IsInstalled gets a null address and a count of 0, so one device's check is given no other
// entries.
PrinterEntry *BuildUsbEntries(DrvMang &m, const UsbPrintDevice *devices, int found, int *count) {
  *count = 0;
  const ComponentSet &set = m.GetCurrentComponentSet();
  std::vector<int> kept;
  for (int i = 0; devices && i < found; ++i)
    if (devices[i].Port[0] && MatchUsbId(set, devices[i].VendorId, devices[i].ProductId, devices[i].Model))
      kept.push_back(i);
  if (kept.empty()) return nullptr;
  auto *entries = new PrinterEntry[kept.size()];
  for (int k : kept) {
    PrinterEntry &e = entries[*count];
    e.owner = &m;
    e.connection_type = kConnUsb;
    e.address = DupText(WideText(devices[k].Port).c_str());
    e.display_name = DupText(set.name.c_str());
    e.installed = IsInstalled(m, kConnUsb, nullptr, &e, 0, &e.installed_printer_name);
    ++*count;
  }
  return entries;
}

DWORD WINAPI threadSrchUSB(LPVOID arg) {
  auto &m = *static_cast<DrvMang *>(arg);
  m.usb_search_busy = true;
  UsbPrintDevice *devices = nullptr;
  const int found = UsbEnumPrintDevices(&devices);
  int count = 0;
  PrinterEntry *entries = BuildUsbEntries(m, devices, found, &count);
  UsbFreePrintDevices(devices);
  Send(m, kMsgSearchUsb, count, count ? entries : nullptr);
  delete[] entries;
  m.usb_search_busy = false;
  return 0;
}

// A search that is not allowed, is already busy or gets no thread is answered at once with an
// empty result, so the window hears about each search either way. The window is stored first
// because the threads read it when they send.
int DrvMang::StartSearchThreads(HWND window) {
  search_window = window;
  struct Search {
    DrvMangMessage which;
    bool busy;
    LPTHREAD_START_ROUTINE proc;
    bool allowed;
  } searches[] = {
      {kMsgSearchUsb, usb_search_busy, threadSrchUSB, TheSetupMang().IsProtocolSupported(kProtoUsb) != 0},
      {kMsgSearchSnmp, snmp_search_busy, threadSrchSNMP, true},
  };
  for (const Search &s : searches) {
    HANDLE thread = s.allowed && !s.busy ? CreateThread(nullptr, 0, s.proc, this, 0, nullptr) : nullptr;
    if (thread)
      search_threads.push_back(thread);
    else
      SendMessageW(window, DrvMangMessageId(s.which), 0, 0);
  }
  return 1;
}

// Makes the media's set the current one, even when the load fails, because the flag is cleared
// first. The old contents of media_set are dropped only once the new set has loaded.
int DrvMang::LoadDriverIni(LPCWSTR folder) {
  downloaded_current = 0;
  FillComponentEnvironment(TheSetupMang());
  ComponentSet *set = nullptr;
  if (!LoadDriverSet(folder, GetDriverLangId(), &set)) return 0;
  ResetComponentSet(media_set);
  CopyComponentSet(media_set, *set);
  FreeComponentSetList(set);
  return 1;
}

int DrvMang::LoadToolIni(LPCWSTR folder) {
  FreeComponentSetList(tool_list);
  // Cleared before the load so that no pointer to the freed sets remains if nothing is loaded.
  tool_list = nullptr;
  FillComponentEnvironment(TheSetupMang());
  LoadToolSets(folder, TheSetupMang().GetCurrentLangId(), &tool_list);
  return 1;
}

namespace {

// 0xFFFF not yet looked up; 0 no installed driver of the package (the current language applies).
LANGID g_driver_lang = 0xFFFF;

// The language of the first driver of the media's set that is installed here with its description file.
LANGID InstalledDriverLang() {
  const SetupMang &setup = TheSetupMang();
  ComponentSet *sets = nullptr;
  LANGID found = 0;
  FillComponentEnvironment(setup);
  // Loads with the UI language on purpose of order: GetDriverLangId would call this function again
  // while the cache is still 0xFFFF, and never return.
  if (!LoadDriverSet(setup.GetDriverDir(), setup.GetUILangId(), &sets)) return 0;
  const ComponentSet &set = *sets;
  for (int c = 0; c < set.component_count && !found; ++c) {
    const DRVINI_COMPBASE *base = set.components[c].get();
    // The kind must be tested before the cast below, as only components of kind 0 are treated as
    // DRVINI_COMP_INF.
    if (!base || !base->valid || base->kind != 0) continue;
    const std::string name = AnsiText(static_cast<const DRVINI_COMP_INF &>(*base).driver_name, 260);
    UnfRecord *current = nullptr, *others = nullptr;
    int has_file = 0, installed_here = 0;
    LTenumUnfLangs(name.c_str(), &current, &others, &has_file, &installed_here);
    if (current && has_file && installed_here) found = LOWORD(static_cast<DWORD>(current->DriverCode));
    LTfreeUnfRecords(current);
    LTfreeUnfRecords(others);
  }
  FreeComponentSetList(sets);
  return found;
}

}  // namespace

void ResetDriverLangCache() { g_driver_lang = 0xFFFF; }

// A result of 0 is cached too, so the scan is not repeated when no driver is installed. In that
// case the current language is asked for on each call and a later change of it takes effect.
LANGID DrvMang::GetDriverLangId() {
  if (g_driver_lang == 0xFFFF) g_driver_lang = InstalledDriverLang();
  return g_driver_lang ? g_driver_lang : TheSetupMang().GetCurrentLangId();
}

// The downloaded set becomes current only after it has loaded. On failure the flag and the old set
// stay as they were; after LoadDriverIni that means the media's set remains in use.
int DrvMang::LoadComponentSets() {
  ComponentSet *set = nullptr;
  FillComponentEnvironment(TheSetupMang());
  if (!LoadDriverSet(TheSetupMang().GetLatestDriverDir().c_str(), GetDriverLangId(), &set)) return 0;
  ResetComponentSet(downloaded_set);
  CopyComponentSet(downloaded_set, *set);
  FreeComponentSetList(set);
  downloaded_current = 1;
  return 1;
}
