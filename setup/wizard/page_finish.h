// The finish step: the printers just installed, the system's default printer chosen among them (or the one
// from before the installation), and the actions on a printer (review, rename, properties, printing
// preferences, test page, sharing), each checking first that the printer still exists; and the rename and
// review dialogs it opens.
#pragma once
#include <string>
#include <vector>

#include "wizard/page_core.h"

struct PrinterEntry;

class PageFinish : public PageCore {
 public:
  UINT GetIDD() const override;
  const CtrlTextRow *GetCtrlTextTable() const override;
  BOOL CreatePage(HWND parent, const RECT &rect) override;
  void UpdateCtrlStates() override;

  // The selected printer's name when it still exists. `code`: 0 found, 1 nothing selected, 2 gone (reported
  // and dropped from the lists).
  std::u16string GetSelectedPrinter(int *code = nullptr);
  int CheckSelectedPrinter();
  int CheckPrinterExists(const std::u16string &name);
  // After an action that may have renamed the row's printer: 1 when the row took a new name.
  int FindNewPrinterName(int row);
  void FillPrinterLists();
  // The printer name of a row of the list (and of the same row of the box); empty past the printers.
  std::u16string RowPrinter(int row) const;

  std::vector<std::u16string> snapshot;
  int default_lost = 0;
  std::u16string saved_default;
  int applied_index = -1;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) override;

 private:
  struct Row {
    PrinterEntry *entry;
    int slot;
  };
  void OnShown();
  void TakeSnapshot();
  void OnBtnRename();
  void OnBtnProperty();
  void OnBtnPrintSetting();
  void OnBtnTestPage();
  void OnDefaultChanged();
  // Reports a vanished printer and drops it: its slot no longer counts as installed.
  void DropVanished(const std::u16string &name);
  void SelectListRow(int row);
  int SelectedListRow() const;
  std::vector<Row> rows_;
};

class PageFinishS : public PageCore {
 public:
  UINT GetIDD() const override;
  const CtrlTextRow *GetCtrlTextTable() const override;
  BOOL CreatePage(HWND parent, const RECT &rect) override;
  void DoCancel() override { NotifyMang(1033); }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
};

class PageRenPrt : public PageCore {
 public:
  explicit PageRenPrt(PageFinish *source) : source_(source) {}
  UINT GetIDD() const override;
  const CtrlTextRow *GetCtrlTextTable() const override;
  void DoCancel() override { EndDialog(1080); }

  std::u16string old_name, new_name;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

 private:
  void OnBtnOk();
  PageFinish *source_;
};

class PageReview : public PageCore {
 public:
  UINT GetIDD() const override;
  const CtrlTextRow *GetCtrlTextTable() const override;
  void DoCancel() override { EndDialog(1079); }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
};

// The characters a printer name may not hold on the running system.
std::u16string_view ForbiddenPrinterNameChars(DWORD os_type);
// Trims white space at both ends.
std::u16string TrimBlanks(std::u16string_view text);
// Whether the system's printers (exactly as named) include `name`.
bool PrinterNameExists(const std::u16string &name);

#include "wizard/page_share_set.h"

class PageMang;

struct FinishPages {
  PageFinish finish;
  PageFinishS finish_bar;
  PageRenPrt rename{&finish};
  PageShareSet share{&finish};
  PageReview review;
};

FinishPages &TheFinishPages();
// Puts the finish pair, the rename, sharing and review dialogs into their steps.
void AttachFinishPages(PageMang &manager, FinishPages &pages = TheFinishPages());
