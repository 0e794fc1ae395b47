// The manual entry dialog: one printer named by a local port, a shared printer's path, an address or host
// name, or an IPP URL, resolved by the install engine into the printer the selection page installs.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/printer_entry.h"
#include "wizard/custom_controls.h"
#include "wizard/page_core.h"

class PageSrchManu : public PageCore {
 public:
  PageSrchManu();
  ~PageSrchManu() override;
  UINT GetIDD() const override;
  const CtrlTextRow *GetCtrlTextTable() const override;
  void UpdateCtrlStates() override;
  void DoCancel() override { EndDialog(kCancelResult); }
  // Forgets the stored result and the choice it was made with.
  void DiscardResult();
  const PrinterEntry *Result() const { return result_.get(); }

  static constexpr int kCancelResult = 1064;
  int choice = -1;
  int result_choice = -1;
  std::vector<std::u16string> port_names;  // in the order of the port box

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

 private:
  void FillPortBox();
  void RestoreChoice();
  void OnSearch();
  void OnBrowse();
  void SetSharePlaceholder(const std::u16string &text);
  std::u16string ChoiceInput() const;
  std::unique_ptr<PrinterEntry> result_;
  wiz::CCommentEdit share_edit_;  // the share path, showing its placeholder while blank
};

// Windows NT 4.0 without the LPR monitor while lpr printing is wanted and the brand's monitor is not used:
// network addresses cannot be printed to.
bool LprMissingOnNt4();
// The longest share path the dialog resolves.
constexpr size_t kSharePathChars = 200;
