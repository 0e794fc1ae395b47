// The search settings dialog: an IPv4 network and mask the printer search covers, or none for the local
// networks; it runs the search and keeps the printers found for the selection page.
#pragma once
#include "engine/printer_entry.h"
#include "wizard/octet_fields.h"
#include "wizard/page_core.h"

class PageSearching;

class PageSrchSet : public PageCore {
 public:
  explicit PageSrchSet(PageSearching *searching);
  UINT GetIDD() const override;
  const CtrlTextRow *GetCtrlTextTable() const override;
  void DoCancel() override { EndDialog(IDCANCEL); }

  OctetFields octets;
  PrinterEntryList results;  // copies of what the last search found
  PageSearching *searching_page;
  int found = 0;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) override;

 private:
  void OnOctetChange(int id);
  void OnSearch();
  void RunSearch();
};
