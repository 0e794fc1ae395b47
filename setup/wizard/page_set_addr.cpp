/*
 * Gives a printer a fixed IPv4 address, mask and gateway, then waits until it answers there. OnSet
 * writes the three values through set_address, starts FindPrinterAtNewAddress on a thread of its
 * own and opens the wait step. The thread reports in two parts: the flag of
 * PrinterFoundAtNewAddress carries the result, and NotifyEnd on the finding page ends the wait.
 * OnSet therefore reads the flag only after the wait step has returned.
 */
#include "wizard/page_set_addr.h"

#include <memory>
#include <vector>

#include "engine/drv_mang.h"
#include "engine/printer_address.h"
#include "engine/settings_transfer.h"
#include "wizard/lang_key.h"
#include "wizard/page_finding.h"
#include "wizard/page_select_prt.h"
#include "wizard/setup_ids.h"

namespace {

constexpr char16_t kSection[] = u"UI.PrinterSelect";
constexpr std::array<int, 4> kAddress = {1113, 1114, 1115, 1116}, kMask = {1117, 1118, 1119, 1120},
                             kGateway = {1121, 1122, 1123, 1124};
constexpr int kSet = 1126, kCancel = 1127, kHelp = 1125;
constexpr int kRunFind = 104;  // the step's pseudo id: the wait box until the printer is found or given up

// The worker is handed nothing but the address, so it reaches the wait page through this pointer,
// which the PageSetAddr constructor sets.
PageFinding *g_finding = nullptr;

void ShowIfText(std::u16string_view key) {
  std::u16string text;
  if (LangTextOf(kSection, key, &text)) ShowMessageBoxText(text.c_str(), MB_ICONEXCLAMATION);
}

}  // namespace

std::atomic<bool> &PrinterFoundAtNewAddress() {
  static std::atomic<bool> found{false};
  return found;
}

std::function<void(DWORD)> &FindWorkerWait() {
  static std::function<void(DWORD)> wait = [](DWORD ms) { Sleep(ms); };
  return wait;
}

// Each wait comes before its try, so the tries begin 45 s, 50 s and 60 s after the start, plus the
// time the lookups take.
DWORD WINAPI FindPrinterAtNewAddress(LPVOID address_copy) {
  // Takes over the heap copy made in OnSet and frees it when the worker returns.
  const std::unique_ptr<std::u16string> address(static_cast<std::u16string *>(address_copy));
  PrinterFoundAtNewAddress() = false;
  bool found = false;
  for (DWORD wait : {45000u, 5000u, 10000u}) {
    FindWorkerWait()(wait);
    int status = -1;
    std::unique_ptr<PrinterEntry> entry(ResolvePrinterHost(TheDrvMang(), address->c_str(), &status));
    // An entry for an address where nothing answered is no printer found.
    if (entry && status == 0) {
      found = true;
      break;
    }
  }
  // The flag first: the dialog reads it as soon as the wait box has closed on the end message.
  if (found) PrinterFoundAtNewAddress() = true;
  // Sent on success and failure alike, since the wait step holds the dialog until this message.
  if (g_finding) g_finding->NotifyEnd();
  return found ? 1 : 0;
}

PageSetAddr::PageSetAddr(PageSelectPrt *select, PageFinding *finding)
    : octets({1113, 1114, 1115, 1116, 1121, 1122, 1123, 1117, 1124, 1118, 1119, 1120}),
      select_page(select),
      finding_page(finding),
      set_address(SetIPAddress) {
  g_finding = finding;
}

UINT PageSetAddr::GetIDD() const { return IDD_SET_ADDR; }

const CtrlTextRow *PageSetAddr::GetCtrlTextTable() const {
  static const std::vector<CtrlTextRow> rows = {
      LangRow(kCaptionRowId, kSection, u"SATitle"), LangRow(1128, kSection, u"SAComment"),
      LangRow(1111, kSection, u"SAAddr"),           LangRow(1112, kSection, u"SAMask"),
      LangRow(1048, kSection, u"SADefGW"),          LangRow(kSet, kSection, u"SASet"),
      LangRow(kCancel, kSection, u"SACancel"),      LangRow(kHelp, kSection, u"SAHelp"),
      LangRowsEnd(),
  };
  return rows.data();
}

BOOL PageSetAddr::OnInitDialog() {
  const BOOL focus = PageCore::OnInitDialog();
  octets.LimitControls(hwnd_);
  UpdateCtrlStates();
  octets.ToControls(hwnd_);
  // 0 names no edit: the fields are read and the Set button follows, but OnEditChange is skipped.
  OnOctetChange(0);
  if (select_page) select_page->set_addr_page = this;
  return focus;
}

void PageSetAddr::OnOctetChange(int id) {
  octets.FromControls(hwnd_);
  EnableWindow(Item(kSet), octets.AllFilled() ? TRUE : FALSE);
  if (id)
    octets.OnEditChange(*this, id, {1113, 1114, 1115, 1116, 1117, 1118, 1119, 1120, 1121, 1122, 1123});
}

void PageSetAddr::OnSet() {
  octets.FromControls(hwnd_);
  const std::u16string address = octets.Joined(kAddress), mask = octets.Joined(kMask),
                       gateway = octets.Joined(kGateway);
  PrinterEntry *entry = select_page ? select_page->address_entry : nullptr;
  if (!entry || !set_address || !set_address(*entry, address.c_str(), mask.c_str(), gateway.c_str())) {
    ShowIfText(u"SASetFailed");
    return;
  }
  // Marked as soon as the write has succeeded, so the mark stays even when the search below finds
  // nothing.
  entry->address_changed = true;
  if (finding_page) finding_page->BeginWait();
  // Cleared before the thread starts: a value left from an earlier run would count as found, and
  // clearing it later could erase the worker's result.
  PrinterFoundAtNewAddress() = false;
  // Closing the handle leaves the thread running; its exit code is not needed, as the flag carries
  // the result.
  if (HANDLE worker = CreateThread(nullptr, 0, FindPrinterAtNewAddress, new std::u16string(address), 0, nullptr))
    CloseHandle(worker);
  NotifyMang(kRunFind);
  if (PrinterFoundAtNewAddress()) {
    EndDialog(IDOK);
    return;
  }
  ShowIfText(u"SACantFindAtNew");
  EndDialog(IDCANCEL);
}

BOOL PageSetAddr::OnCommand(WORD id, WORD code, HWND control) {
  if (id >= 1113 && id <= 1124 && code == EN_CHANGE) return OnOctetChange(id), TRUE;
  if (id >= 1117 && id <= 1120 && code == EN_SETFOCUS) {
    octets.ProposeMaskOnFocus(hwnd_, kAddress, kMask, [this](int edit) { OnOctetChange(edit); });
    return TRUE;
  }
  if (code == BN_CLICKED) {
    switch (id) {
      case kSet: return OnSet(), TRUE;
      case kCancel: return DoCancel(), TRUE;
      case kHelp: return NotifyMang(kHelp), TRUE;
      default: break;
    }
  }
  return PageCore::OnCommand(id, code, control);
}

bool PageSetAddr::WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) {
  // The octets are kept in the page object, so they are written to the edits again whenever the
  // page is shown.
  if (message == WM_SHOWWINDOW && wparam) octets.ToControls(hwnd_);
  return PageCore::WindowProc(message, wparam, lparam, result);
}
