/*
 * Builds and tears down the install manager, keeps its printer list and subnet search settings,
 * and hands the setup configuration to the component set readers. The first manager built
 * registers the window messages, so DrvMangMessageId gives 0 before that. The destructor waits for
 * the search, install and uninstall threads before it frees the tool sets.
 */
#include "engine/drv_mang.h"

#include <array>

#include "engine/printer_address.h"
#include "engine/setup_mang.h"

namespace {

std::array<UINT, kDrvMangMessageCount> g_message_ids{};

}  // namespace

UINT DrvMangMessageId(DrvMangMessage which) { return g_message_ids[which]; }

DrvMang::DrvMang() {
  printers.owner = this;
  // The first id doubles as the sign that the messages are registered.
  if (g_message_ids[0]) return;
  static constexpr const char16_t *kNames[kDrvMangMessageCount] = {
      u"RIZORAZAZI-SRCHMSG-USB",     u"RIZORAZAZI-SRCHMSG-SNMP",    u"RIZORAZAZI-INSTALLINGMSG1",
      u"RIZORAZAZI-INSTALLINGMSG2", u"RIZORAZAZI-INSTALLINGMSG3", u"RIZORAZAZI-INSTALLINGMSG4",
      u"RIZORAZAZI-INSTALLINGMSGF"};
  for (int i = 0; i < kDrvMangMessageCount; ++i) g_message_ids[i] = RegisterWindowMessageW(kNames[i]);
}

DrvMang::~DrvMang() {
  for (HANDLE t : search_threads) {
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
  }
  for (HANDLE t : {install_thread, uninstall_thread}) {
    if (!t) continue;
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
  }
  FreeComponentSetList(tool_list);
  StopWizardMonitor();
}

int DrvMang::AddPrinterEntry(const PrinterEntry *entry) {
  if (!entry) {
    ClearPrinterEntryList(printers);
    return 1;
  }
  int before = printers.count;
  int index = AddPrinterEntryCopy(printers, entry);
  // An unchanged count means that no copy joined the list.
  if (printers.count == before) return 0;
  PrinterEntry &added = *printers.items[index];
  added.owner = this;
  if (!added.display_name) added.display_name = DupText(GetCurrentComponentSet().name.c_str());
  return 1;
}

int DrvMang::SetSNMPSearchUC(BOOL enable, LPCWSTR address, LPCWSTR mask) {
  if (!enable) {
    subnet_search = 0;
    subnet_address = subnet_mask = 0;
    return 1;
  }
  if (!address || !mask) return 0;
  DWORD a = TextToIPv4(address), m = TextToIPv4(mask);
  if (a == 0 || a == 0xFFFFFFFF || m == 0 || m == 0xFFFFFFFF) return 0;
  subnet_search = 1;
  subnet_address = a;
  subnet_mask = m;
  return 1;
}

// With the subnet search off, neither buffer is written.
int DrvMang::GetSNMPSearchSetting(LPWSTR address, LPWSTR mask) const {
  if (subnet_search) {
    FormatIPv4(subnet_address, address);
    FormatIPv4(subnet_mask, mask);
  }
  return subnet_search;
}

DrvMang &TheDrvMang() {
  static DrvMang manager;
  return manager;
}

void FillComponentEnvironment(const SetupMang &setup) {
  ComponentEnvironment &env = CurrentComponentEnvironment();
  env.dest_code = LOWORD(setup.dest_code);
  env.web_update_allowed = setup.web_update != 0;
  env.tool_folder = setup.GetToolDir();
  // The lambda captures nothing, so it converts to the plain function pointer the environment
  // holds.
  void (*copy_lists)(DWORD) = [](DWORD code) { TheSetupMang().BuildP2PCopyLists(code); };
  env.p2p_copy_lists = setup.p2p_type == 0 ? copy_lists : nullptr;
}
