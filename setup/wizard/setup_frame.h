// The wizard's frame: the one top-level window, its start-up checks, the banner and side picture, the page and
// button areas, and the relay of button commands to the pages that subscribed to them.
#pragma once
#include <string>
#include <vector>

#include "wizard/custom_controls.h"
#include "wizard/page_core.h"
#include "wizard/wiz_dialog.h"

// Lang.ini rows the frame reads.
enum FrameLangKey : int {
  kKeyVerTitle = 264,
  kKeyVerInfo1 = 265,
  kKeyVerInfo2 = 266,
  kKeyVerInfo3 = 267,
  kKeyVerOk = 268,
  kKeyMessageTitle = 269,
  kKeyNoAvailableDriver = 278,
  kKeyLprNotInstalledNt4 = 279,
  kKeyNeedAdmin = 280,
  kKeyNeedPowerUser = 281,
  kKeyNeedAdminOsAddPrinter = 282,
  kKeyNt4WithoutSp6 = 283,
  kKeyUnderIe4 = 284,
  kKeyOutOfDiskSpace = 285,
  kKeySpoolerNotRun = 286,
  kKeyUnsupportedOs = 287,
};

// What the rights check needs of the token: enabled membership of Administrators and of Power Users.
struct UserRights {
  bool admin = false;
  bool power_user = false;
};
// Groups of the thread's token (the process token when the thread has none) that are enabled; a group kept for
// deny only grants nothing.
UserRights CurrentUserRights();
// The Lang.ini key of the rights failure for this system and Setup.ini's NeedAdmin/NeedPoweruser; 0 when the
// user may go on.
int RightsFailureKey(DWORD os_type, bool need_admin, bool need_power_user, UserRights rights);
// The browser's version from shdocvw.dll's DllGetVersion is 4.71 or later.
bool BrowserRecentEnough();
// Free space of the Windows folder's drive the user may use, in KB (64 bits); -1 when unknown.
long long FreeWindowsDriveKb();

struct FrameSubscription {
  HWND page;
  int code;
  int id;
};

class CPrnSetupDlg : public wiz::Dialog {
 public:
  CPrnSetupDlg();
  ~CPrnSetupDlg() override;
  INT_PTR DoModal();
  int Subscribe(HWND page, int code, int id);

  // The banner and side picture the checks chose: a file, or a "DIB" resource id.
  std::u16string banner_file, picture_file;
  int banner_resource = 154, picture_resource = 156;
  bool mirrored = false;
  COLORREF title_color = 0xFFFFFF;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;
  bool WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) override;

 private:
  // The checks before the wizard shows: false when the dialog ends.
  bool RunStartupChecks();
  void PlaceControls();
  void BindPictures();
  void AddVersionMenu();
  wiz::CStaticBmp banner_, side_;
  HICON icon_ = nullptr;
  std::vector<FrameSubscription> subscriptions_;
  UINT search_usb_ = 0, search_snmp_ = 0;
};

// The frame of the running wizard (null outside its run).
CPrnSetupDlg *TheFrame();

// The wizard's pages hook into the frame here: InitPages runs once the frame's controls are placed, and the
// cancel of the frame goes to the current step. Set by the page manager; without it the frame shows no pages.
struct FramePageHooks {
  void (*init_pages)(HWND frame, HWND page_area, HWND button_area) = nullptr;
  void (*cancel_current_step)() = nullptr;
};
FramePageHooks &TheFramePageHooks();

// The version box of the system menu.
// The version box: a modal page without a manager, so an old system's setup font and a right-to-left language
// reach it through its template as they reach every modal page.
class CAboutDlg : public PageCore {
 public:
  CAboutDlg();
  UINT GetIDD() const override;
  const CtrlTextRow *GetCtrlTextTable() const override { return nullptr; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  void OnCancel() override { EndDialog(IDOK); }
};
