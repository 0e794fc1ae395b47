// The sharing dialog of the finish step: shares the chosen printer under a name (proposed unique when it has
// none) and installs its driver for other systems' clients, showing per group of systems whether a driver is
// installed, can come from the media, or is not supported.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "wizard/page_core.h"

class PageFinish;

enum ShareDriverStatus : int { kShareNotSupported = 0, kShareAvailable = 1, kShareInstalled = 2, kShareUnknown = 3 };
constexpr int kShareOsEntries = 10;

// The share name proposed for `printer` on the running system, unique among `taken` (a counter "(n)" written
// over its last characters, never before its start).
std::u16string ProposeShareName(const std::u16string &printer, bool vista_or_later,
                                const std::vector<std::u16string> &taken);
// A group's status from its entries': installed when any is, else available when any is, else not supported.
int CombineShareStatus(const std::vector<int> &statuses);

class PageShareSet : public PageCore {
 public:
  explicit PageShareSet(PageFinish *source) : source_(source) {}
  UINT GetIDD() const override;
  const CtrlTextRow *GetCtrlTextTable() const override;
  void UpdateCtrlStates() override;
  void DoCancel() override { EndDialog(1083); }

  int component_index = -1;
  std::array<int, kShareOsEntries> os_status{3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
  std::vector<int> row_status;
  std::u16string share_name;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) override;

 private:
  void EvaluateSystems(const std::u16string &driver);
  void BuildRows();
  void OnRowChanged(int row);
  void OnBtnOk();
  // The OS table entries of a row of the running system's list.
  std::vector<int> RowEntries(int row) const;
  PageFinish *source_;
  bool vista_ = false, in_change_ = false;
};
