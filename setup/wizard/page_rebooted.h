// The page the copy of the program left by an update shows after the reboot: one line of text while a worker
// installs the recorded drivers, re-creates the recorded queues on their ports, registers the uninstaller and
// puts the saved settings back; it cannot be dismissed and closes itself with the outcome.
#pragma once
#include <string>

#include "wizard/page_core.h"
#include "wizard/restart_records.h"

constexpr UINT IDD_REBOOTED = 173;
constexpr UINT kRebootedDoneMessage = WM_USER + 1;  // wParam 1 success, 2 failure
// Restart.dat is renamed to this before its records run, so a second start shows the ordinary wizard; when a
// driver could not be installed it holds the records not done.
inline constexpr char16_t kRestartRunName[] = u"Restart.run";

class PageRebooted : public PageCore {
 public:
  UINT GetIDD() const override { return IDD_REBOOTED; }
  const CtrlTextRow *GetCtrlTextTable() const override;
  void DoCancel() override {}

 protected:
  BOOL OnInitDialog() override;
  bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) override;
};

// The worker's whole run over the program folder's Restart.dat: true when every record went through.
bool RunRestartRecords(const std::u16string &program_dir);
PageRebooted &TheRebootedPage();
class PageMang;
// Step 30: the page the manager runs instead of the wizard after the reboot.
void AttachRebootedPage(PageMang &manager);
