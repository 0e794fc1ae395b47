// Setup: the installer program. The application object does everything; the program ends when its start
// returns, with the exit code the uninstall pages may have set.
#include <windows.h>

#include "wizard/first_pages.h"
#include "wizard/page_finish.h"
#include "wizard/page_mang.h"
#include "wizard/page_rebooted.h"
#include "wizard/progress_pages.h"
#include "wizard/selection_pages.h"
#include "wizard/setup_app.h"
#include "wizard/uninstall_pages.h"
#include "wizard/update_pages.h"

int main() {
  AttachFirstPages();
  AttachProgressPages();
  AttachPageMangToFrame();
  AttachSelectionPages(ThePageMang());
  AttachRebootedPage(ThePageMang());
  AttachUninstallPages(ThePageMang());
  AttachUpdatePages(ThePageMang());
  AttachFinishPages(ThePageMang());
  CPrnSetupApp &app = TheApp();
  app.InitInstance();
  return app.ExitInstance();
}
