// The install manager: the component sets the pages install from, the printers chosen for installation and
// the pages that wait for the workers' reports.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/component_set.h"
#include "engine/printer_entry.h"
#include "windows.h"

// The registered messages, in registration order.
enum DrvMangMessage { kMsgSearchUsb, kMsgSearchSnmp, kMsgInstall1, kMsgInstall2, kMsgInstall3, kMsgInstall4,
                      kMsgInstallF, kDrvMangMessageCount };
UINT DrvMangMessageId(DrvMangMessage which);

class DrvMang {
 public:
  DrvMang();
  virtual ~DrvMang();
  DrvMang(const DrvMang &) = delete;
  DrvMang &operator=(const DrvMang &) = delete;

  ComponentSet &GetCurrentComponentSet() { return downloaded_current ? downloaded_set : media_set; }
  const ComponentSet &GetCurrentComponentSet() const { return downloaded_current ? downloaded_set : media_set; }
  ComponentSet *GetMediaComponentSet() { return &media_set; }
  // A null entry empties the list; otherwise a copy joins it (named after the set when it has no name).
  int AddPrinterEntry(const PrinterEntry *entry);
  int SetSNMPSearchUC(BOOL enable, LPCWSTR address, LPCWSTR mask);
  int GetSNMPSearchSetting(LPWSTR address, LPWSTR mask) const;
  ComponentSet *GetToolList() const { return tool_list; }
  // Starts the USB and SNMP searches (an empty report for a search not started): always 1.
  int StartSearchThreads(HWND window);
  int LoadDriverIni(LPCWSTR folder);
  int LoadToolIni(LPCWSTR folder);
  // The language of the package's driver as installed here (looked up once), else the current language.
  LANGID GetDriverLangId();
  // The LatestDriver folder's Driver.ini as the downloaded set, made current: 1; 0 and nothing changed.
  int LoadComponentSets();
  // The install thread over the printer list, reporting to the window: 1 started, 0 not.
  int StartInstallThread(HWND window);
  // The hardware-wizard monitor the 9x USB class driver needs: started once, stopped (joined, the windows it
  // hid cancelled) when the manager goes.
  void StartWizardMonitor();
  void StopWizardMonitor();

  HWND search_window = nullptr;
  HWND install_window = nullptr;
  bool usb_search_busy = false, snmp_search_busy = false;
  int subnet_search = 0;
  DWORD subnet_address = 0, subnet_mask = 0;
  bool p2p_monitor_present = false;
  ComponentSet media_set, downloaded_set;
  int downloaded_current = 0;
  PrinterEntryList printers;
  bool newer_driver = false, other_systems = false;
  bool tool_update = false;  // components are read for the selected code even when another is installed
  std::u16string settings_backup_dir;
  bool search_starting = false;
  ComponentSet *tool_list = nullptr;  // owned chain
  HANDLE install_thread = nullptr;
  HANDLE uninstall_thread = nullptr;
  std::vector<HANDLE> search_threads;
  std::vector<HWND> hidden_wizard_windows;
  std::atomic<int> monitor_stop{0};
  HANDLE monitor_thread = nullptr;
};

// The process's one manager.
DrvMang &TheDrvMang();

class SetupMang;
// What the set readers take of the setup configuration (its destination code, web-update switch and tool
// folder, and with the ordinary peer-to-peer monitor the copy lists that follow the components read); the
// manager fills it before each of its loads.
void FillComponentEnvironment(const SetupMang &setup);
