// The printer selection step: the printers the USB and network searches found, in three lists by protocol
// (basic, IPP, IPPS) with check boxes, or one printer typed by hand; Next hands the choice to the install
// engine's install list. The page runs the searches and searches again when USB devices come and go.
#pragma once
#include <array>
#include <memory>
#include <string>

#include "engine/printer_entry.h"
#include "wizard/page_core.h"

class PageSelectPrtS;
class PageSearching;
class PageSrchManu;
class PageSetAddr;

class PageSelectPrt : public PageCore {
 public:
  PageSelectPrt(PageSelectPrtS *bar, PageSearching *searching, PageSrchManu *manual);
  ~PageSelectPrt() override;
  UINT GetIDD() const override;
  const CtrlTextRow *GetCtrlTextTable() const override;
  void UpdateCtrlStates() override;
  void LoadLangTexts() override;
  BOOL CreatePage(HWND parent, const RECT &rect) override;
  // Back to the first state: mode by the system, nothing found, no manual input, no subnet.
  void ResetSelectSetting();
  // Adds the entries to the found list, sorts it and fills the lists again.
  void MergeEntries(const PrinterEntry *entries, int count);
  // Builds the install list from the choice: 1 when a printer was handed over.
  int HandOver();

  PageSelectPrtS *bar_page_link;
  PageSearching *searching_page;
  PageSrchManu *manual_page;
  PageSetAddr *set_addr_page = nullptr;  // registered by the dialog when it first opens
  std::unique_ptr<PrinterEntry> manual_entry;
  int usb_received = 0, snmp_received = 0;
  PrinterEntryList found;
  int default_list = 0, visible_list = 1009;
  std::array<std::array<int, 7>, 3> sort_direction{};
  bool offer_basic = false, offer_ipp = false, offer_ipps = false;
  int address_flag = 0;
  PrinterEntry *address_entry = nullptr;  // in the found list
  std::u16string placeholder;             // what the manual field shows while empty
  void *device_notify = nullptr;  // the USB arrival and removal registration

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) override;

 private:
  void InsertColumns(int list, bool titles_only);
  void SortFound();
  void RefillLists();
  void ClearFound();
  void Refresh();
  void OnShown();
  void OnListNotify(const NMHDR &header, LPARAM lparam);
  void SortListByColumn(int list, int column);
  void FillProtocolBox();
  bool AnyChecked(int list) const;
  void EnableNext(bool enable);
  void OnSearchSettings();
  void OnManualEntry();
  void OnDeviceAddress();
};

class PageSelectPrtS : public PageCore {
 public:
  PageSelectPrtS();
  UINT GetIDD() const override;
  const CtrlTextRow *GetCtrlTextTable() const override;
  BOOL CreatePage(HWND parent, const RECT &rect) override;
  void DoCancel() override { NotifyMang(1024); }
  UINT SetDataMessage() const { return set_data_message_; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

 private:
  void OnNext();
  UINT set_data_message_;
};

// The address as it stands in a URL: an IPv6 literal in brackets.
std::u16string UrlHost(const std::u16string &address);
