// The box shown while the printer is looked for at the address it was just given; the user may close it.
#pragma once
#include "wizard/wait_box.h"

class PageFinding : public WaitBoxPage {
 public:
  PageFinding() : WaitBoxPage(u"RIZORAZAZI-FINDMSG-END") {}
  UINT GetIDD() const override;
  const CtrlTextRow *GetCtrlTextTable() const override;
  void DoCancel() override { EndDialog(IDCANCEL); }

 protected:
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
};
