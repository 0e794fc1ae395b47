// The device address dialog: a fixed IPv4 address, mask and gateway for a printer that runs on an automatic
// link-local address, set by SNMP, then the printer looked for at its new address.
#pragma once
#include <atomic>
#include <functional>
#include <string>

#include "engine/printer_entry.h"

#include "wizard/octet_fields.h"
#include "wizard/page_core.h"

class PageSelectPrt;
class PageFinding;

class PageSetAddr : public PageCore {
 public:
  PageSetAddr(PageSelectPrt *select, PageFinding *finding);
  UINT GetIDD() const override;
  const CtrlTextRow *GetCtrlTextTable() const override;
  void DoCancel() override { EndDialog(IDCANCEL); }
  void ClearFields() { octets.Clear(); }

  OctetFields octets;
  PageSelectPrt *select_page;
  PageFinding *finding_page;
  // The SNMP write of the new settings (the engine's; a test puts a peer of its own here).
  std::function<int(const PrinterEntry &, LPCWSTR, LPCWSTR, LPCWSTR)> set_address;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) override;

 private:
  void OnOctetChange(int id);
  void OnSet();
};

// Set by the find worker when the printer answered at its new address.
std::atomic<bool> &PrinterFoundAtNewAddress();
// How the find worker waits between its tries (Sleep unless a test keeps its own clock).
std::function<void(DWORD milliseconds)> &FindWorkerWait();
// The find worker's tries at the new address: 45 s, then 5 s and 10 s more when nothing answered. 1 found.
DWORD WINAPI FindPrinterAtNewAddress(LPVOID address_copy);
