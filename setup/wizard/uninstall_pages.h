// The uninstall steps: the list of installed drivers of the package to tick, the printers that go with the
// ticked drivers, and the modal progress page over the install engine's uninstall thread (which the update
// runs too, with the engine's work folder set).
#pragma once
#include <functional>

#include "wizard/page_core.h"

enum UninstallPageIds : int {
  IDD_UNINSTALLING = 168,
  IDD_UINSABLE = 169,
  IDD_UINS_PRT_CFM = 170,
  IDD_UINSABLE_BAR = 171,
  IDD_UINS_PRT_CFM_BAR = 172,
  IDC_UINS_DRIVER_LIST = 1148,
  IDC_UINS_PRINTER_LIST = 1161,
  IDC_UINS_PRINTER_TEXT = 1160,
  IDC_UINS_DELETE = 1162,
  IDC_UINS_OK = 1168,
  IDC_UNINSTALL_PROGRESS = 1154,
  IDC_UNINSTALL_PRINTER_ICON = 1151,
  IDC_UNINSTALL_DRIVER_ICON = 1175,
};

class PageUinsable : public PageCore {
 public:
  explicit PageUinsable(PageCore *bar) : bar_(bar) {}
  UINT GetIDD() const override { return IDD_UINSABLE; }
  const CtrlTextRow *GetCtrlTextTable() const override;
  void LoadLangTexts() override;
  BOOL CreatePage(HWND parent, const RECT &rect) override;
  void FillUninstallableList();

 protected:
  BOOL OnInitDialog() override;
  bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) override;

 private:
  void Columns(bool titles_only);
  PageCore *bar_;
};

class PageUinsableS : public PageCore {
 public:
  UINT GetIDD() const override { return IDD_UINSABLE_BAR; }
  const CtrlTextRow *GetCtrlTextTable() const override;
  BOOL CreatePage(HWND parent, const RECT &rect) override;
  void DoCancel() override { NotifyMang(1165); }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
};

class PageUinsPrtCfm : public PageCore {
 public:
  UINT GetIDD() const override { return IDD_UINS_PRT_CFM; }
  const CtrlTextRow *GetCtrlTextTable() const override;
  void LoadLangTexts() override;
  BOOL CreatePage(HWND parent, const RECT &rect) override;
  void FillAffectedPrinters();

 protected:
  BOOL OnInitDialog() override;
  bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) override;
};

class PageUninstalling;

class PageUinsPrtCfmS : public PageCore {
 public:
  explicit PageUinsPrtCfmS(PageUninstalling *progress) : progress_(progress) {}
  UINT GetIDD() const override { return IDD_UINS_PRT_CFM_BAR; }
  const CtrlTextRow *GetCtrlTextTable() const override;
  BOOL CreatePage(HWND parent, const RECT &rect) override;
  void DoCancel() override { NotifyMang(1169); }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

 private:
  void OnBtnOK();
  PageUninstalling *progress_;
};

class PageUninstalling : public PageCore {
 public:
  UINT GetIDD() const override { return IDD_UNINSTALLING; }
  const CtrlTextRow *GetCtrlTextTable() const override;
  void DoCancel() override {}  // the work goes on

  int reboot_needed = 0;
  int all_removed = 0;

 protected:
  BOOL OnInitDialog() override;
  bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) override;

 private:
  bool updating_ = true;
};

// How the uninstalling page starts the uninstall thread for its window (the engine's; a test reports itself).
std::function<int(HWND window)> &UninstallThreadStarter();

struct UninstallPages {
  PageUinsableS list_bar;
  PageUinsable list{&list_bar};
  PageUninstalling progress;
  PageUinsPrtCfm confirm;
  PageUinsPrtCfmS confirm_bar{&progress};
};
UninstallPages &TheUninstallPages();
class PageMang;
// Steps 24, 25 and 26.
void AttachUninstallPages(PageMang &manager, UninstallPages &pages = TheUninstallPages());
