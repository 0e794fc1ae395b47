// The update list step: the installed drivers of the package older than the media's (or of another language),
// one ticked row per driver and system column, and its bar whose Update saves and removes the ticked drivers'
// printers, leaves the program, the drivers and the restart records in a work folder below Program Files and
// registers the commands that finish the update after the next logon.
#pragma once
#include "wizard/page_core.h"

enum UpdatePageIds : int {
  IDD_UPDATABLE = 166,
  IDD_UPDATABLE_BAR = 167,
  IDC_UPDATE_LIST = 1159,
  IDC_USE_CURRENT_DRIVERS = 1149,
  IDC_UPDATE = 1171,
};

class PageUpdable : public PageCore {
 public:
  explicit PageUpdable(PageCore *bar) : bar_(bar) {}
  UINT GetIDD() const override { return IDD_UPDATABLE; }
  const CtrlTextRow *GetCtrlTextTable() const override;
  void LoadLangTexts() override;
  BOOL CreatePage(HWND parent, const RECT &rect) override;
  void FillUpdatableList();
  // Clears the update flag of every listed row (the user keeps the installed drivers).
  void ClearListedFlags();
  bool UseCurrentDrivers() const;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) override;

 private:
  void Columns(bool titles_only);
  void EnableUpdate();
  PageCore *bar_;
};

class PageUpdableS : public PageCore {
 public:
  UINT GetIDD() const override { return IDD_UPDATABLE_BAR; }
  const CtrlTextRow *GetCtrlTextTable() const override;
  BOOL CreatePage(HWND parent, const RECT &rect) override;
  void DoCancel() override { NotifyMang(1174); }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

 private:
  void OnBtnUpdate();
};

// A row's item data: the driver slot in the low half, the column's system code in the high half (0xFFFF for
// the running system's), as an unsigned 32-bit value whatever the width of LPARAM.
constexpr DWORD UpdateRowData(int slot, DWORD os_code) { return (os_code << 16) | (static_cast<DWORD>(slot) & 0xFFFF); }
constexpr DWORD kRunningSystemColumn = 0xFFFF;

struct UpdatePages {
  PageUpdableS bar;
  PageUpdable list{&bar};
};
UpdatePages &TheUpdatePages();
class PageMang;
// Step 23.
void AttachUpdatePages(PageMang &manager, UpdatePages &pages = TheUpdatePages());
