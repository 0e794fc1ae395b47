// The install review step: what will be installed (the printers, the driver language, the components), and
// the Install button that refuses without a driver, sends outdated installed drivers to the update list,
// runs the installing page, registers the uninstaller and goes on to the finish.
#pragma once
#include <string>

#include "wizard/page_core.h"

class UnfMang;

class PageInstall : public PageCore {
 public:
  UINT GetIDD() const override;
  const CtrlTextRow *GetCtrlTextTable() const override;
  void LoadLangTexts() override;
  BOOL CreatePage(HWND parent, const RECT &rect) override;

 protected:
  BOOL OnInitDialog() override;
  bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) override;

 private:
  void InsertColumns(bool titles_only);
  void FillSummary();
};

class PageInstallS : public PageCore {
 public:
  UINT GetIDD() const override;
  const CtrlTextRow *GetCtrlTextTable() const override;
  BOOL CreatePage(HWND parent, const RECT &rect) override;
  void DoCancel() override { NotifyMang(1031); }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

 private:
  void OnBtnInstall();
};

// An installed copy of the driver older than the media's, or of another language, for the running system or
// one of the other-system columns this system serves (a column without both records never counts).
bool DriverOutdated(const UnfMang &record, DWORD os_type);
// The system's default printer when Install was pressed (the finish page offers to keep it).
std::u16string &SavedDefaultPrinter();
