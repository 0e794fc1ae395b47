// The box shown while a printer search runs; it ends only when the search's results are all in.
#pragma once
#include "wizard/wait_box.h"

class PageSearching : public WaitBoxPage {
 public:
  PageSearching() : WaitBoxPage(u"RIZORAZAZI-SRCHMSG-END") {}
  UINT GetIDD() const override;
  const CtrlTextRow *GetCtrlTextTable() const override;
  // Esc does not end the wait: the search does.
  void DoCancel() override {}
};

// Set while a search the wizard started runs (device changes then start no other).
bool &SearchInProgress();
