/*
 * Shows what an install would do and carries out the press of Install. Each time the page is
 * shown, its list is emptied and refilled from the summary rows. On the button bar, an Install
 * press passes a chain of checks in fixed order, and the first one that stops it returns early:
 * something must be selected, no installed copy may be outdated, and a web driver must be fetched
 * again. Only then is the manager told to install, and the partner page's last_ok_page reports how
 * that went. The default printer is saved on the way, ahead of the checks that can leave for
 * another step.
 */
#include "wizard/page_install.h"

#include <utility>
#include <vector>

#include "commctrl.h"
#include "engine/component_set.h"
#include "engine/drv_mang.h"
#include "engine/newest_driver.h"
#include "engine/os_type.h"
#include "engine/settings_transfer.h"
#include "engine/setup_mang.h"
#include "engine/uninstaller.h"
#include "engine/unf_mang.h"
#include "setuplib/lt_printers.h"
#include "wizard/first_pages.h"
#include "wizard/install_summary.h"
#include "wizard/lang_key.h"
#include "wizard/setup_ids.h"

namespace {

constexpr char16_t kInstallSection[] = u"UI.Install";
constexpr int kSummaryList = 1014;
// These ids double as the codes passed to NotifyMang. PageInstallS::DoCancel in the header sends
// 1031 as a literal, so it has to change together with kInstallCancel.
constexpr int kInstallHelp = 1028, kInstallBack = 1029, kInstallButton = 1030, kInstallCancel = 1031;
constexpr int kToUpdateList = 1150, kToFinish = 102;
constexpr DWORD kOsNtFamily = 0x100, kOs2000OrLater = 0x80F800, kOs64Bit = 0x800000;
constexpr DWORD kColumn9x = 13, kColumnNt4 = 1280, kColumn2000 = 2304;

// A different DriverCode counts whatever the dates are. With equal codes only an older date
// counts: installed 5 against media 7 is outdated, 7 against 7 is not.
bool PairOutdated(const UnfRecord *installed, const UnfRecord *media) {
  if (!installed || !media) return false;
  return installed->DriverCode != media->DriverCode || installed->DateNumber < media->DateNumber;
}

// The array ends at the first record whose OSType is 0; a null array gives no match.
const UnfRecord *InstalledForColumn(const UnfMang &r, DWORD column) {
  for (const UnfRecord *x = r.installed_others; x && x->OSType; ++x)
    if (static_cast<DWORD>(x->OSType) == column) return x;
  return nullptr;
}

// The range is tested before the array is indexed, and the pointer before valid is read, so the
// order of the conditions matters.
bool PresentAndSelected(const ComponentSet &set, int index) {
  return index >= 0 && index < set.component_count && set.components[static_cast<size_t>(index)] &&
         set.components[static_cast<size_t>(index)]->valid && IsComponentSelected(set, index);
}

}  // namespace

// The running system's own pair is compared first, then each column whose mask shares a bit with
// os_type. The masks overlap: an os_type of 0x800000 meets both 0x80F800 and 0x800000, so columns
// 1280 and 2304 are compared and column 13 is not.
bool DriverOutdated(const UnfMang &r, DWORD os_type) {
  if (PairOutdated(r.installed, &r.media)) return true;
  for (const auto &[wanted, column] : {std::pair{kOsNtFamily, kColumn9x}, std::pair{kOs2000OrLater, kColumnNt4},
                                      std::pair{kOs64Bit, kColumn2000}}) {
    if (!(os_type & wanted)) continue;
    if (PairOutdated(InstalledForColumn(r, column), FindUnfInfoByCode(r, column))) return true;
  }
  return false;
}

// One string for the whole process, handed out by reference so that the Install handler can write
// it and other pages can read it.
std::u16string &SavedDefaultPrinter() {
  static std::u16string name;
  return name;
}

UINT PageInstall::GetIDD() const { return IDD_INSTALL; }

const CtrlTextRow *PageInstall::GetCtrlTextTable() const {
  // Static, because the caller gets a bare pointer into the vector and it must outlive this call.
  static const std::vector<CtrlTextRow> rows = {LangRow(1015, kInstallSection, u"Outline"), LangRowsEnd()};
  return rows.data();
}

BOOL PageInstall::CreatePage(HWND parent, const RECT &rect) {
  // The list view class has to be registered before the dialog is created, since a dialog template
  // that holds a control of an unknown class fails to create.
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&classes);
  RECT r = rect;
  // Only the left edge moves: a rectangle from 180 to 600 is passed on as 0 to 600.
  r.left = 0;
  if (!PageCore::CreatePage(parent, r)) return FALSE;
  static constexpr CtrlLayoutRow kLayout[] = {
      {1015, 1, 2, 1, 38, 0}, {kSummaryList, 0, 3, 3, 37, 15}, {0, -1, 0, 0, 0, 0}};
  ApplyCtrlLayout(kLayout);
  return TRUE;
}

// Serves both the first insertion and a later change of language. With titles_only the width is
// left out of the mask, so widths the user has dragged survive. The position counts the columns
// that got a title, not the keys: without a title for Item, Content is column 0.
void PageInstall::InsertColumns(bool titles_only) {
  HWND list = Item(kSummaryList);
  if (!list) return;
  int position = 0;
  for (const char16_t *key : {u"Item", u"Content"}) {
    std::u16string title;
    if (!LangTextOf(kInstallSection, key, &title)) continue;  // a column without its title is left out
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_FMT | (titles_only ? 0 : LVCF_WIDTH);
    column.fmt = LVCFMT_LEFT;
    column.cx = 257;
    column.pszText = title.data();
    SendMessageW(list, titles_only ? LVM_SETCOLUMNW : LVM_INSERTCOLUMNW, static_cast<WPARAM>(position++),
                 reinterpret_cast<LPARAM>(&column));
  }
}

BOOL PageInstall::OnInitDialog() {
  if (!PageCore::OnInitDialog()) return FALSE;
  InsertColumns(false);
  UpdateCtrlStates();
  return TRUE;
}

void PageInstall::LoadLangTexts() { InsertColumns(true); }

void PageInstall::FillSummary() {
  HWND list = Item(kSummaryList);
  // The page can be shown many times, and without this each showing would add the rows again.
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  for (const SummaryRow &row : InstallSummaryRows(kInstallSection, u"", false)) AddSummaryRow(list, row);
  SetHeaderStepText(LangKey(kInstallSection, u"StepTitle"));
}

bool PageInstall::WindowProc(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR *result) {
  // A nonzero wparam means the window is being shown; hiding it sends the same message with zero.
  // The message still goes on to the base class.
  if (message == WM_SHOWWINDOW && wparam) FillSummary();
  return PageCore::WindowProc(message, wparam, lparam, result);
}

// ---- the button bar ----

UINT PageInstallS::GetIDD() const { return IDD_INSTALL_BAR; }

const CtrlTextRow *PageInstallS::GetCtrlTextTable() const {
  static const std::vector<CtrlTextRow> rows = {
      LangRow(kInstallButton, kInstallSection, u"Install"), LangRow(kInstallBack, kInstallSection, u"Prev"),
      LangRow(kInstallCancel, kInstallSection, u"Cancel"),  LangRow(kInstallHelp, kInstallSection, u"Help"),
      LangRowsEnd(),
  };
  return rows.data();
}

BOOL PageInstallS::CreatePage(HWND parent, const RECT &rect) {
  if (!PageCore::CreatePage(parent, rect)) return FALSE;
  static constexpr CtrlLayoutRow kLayout[] = {
      {kInstallHelp, 1, 2, 1, 7, 0},     {kInstallBack, 1, 18, 1, 7, 0}, {kInstallButton, 1, 25, 1, 7, 0},
      {kInstallCancel, 1, 33, 1, 7, 0}, {0, -1, 0, 0, 0, 0},
  };
  ApplyCtrlLayout(kLayout);
  return TRUE;
}

BOOL PageInstallS::OnInitDialog() {
  const BOOL focus = PageCore::OnInitDialog();
  // The 0 ends the list of buttons.
  static constexpr int kButtons[] = {kInstallButton, kInstallBack, kInstallCancel, kInstallHelp, 0};
  SubscribeButtons(kButtons);
  return focus;
}

// Each early return leaves the user on this page or sends them to the update list; past the last
// check, the finish step is reached whether or not the installation succeeded.
void PageInstallS::OnBtnInstall() {
  DrvMang &engine = TheDrvMang();
  const ComponentSet &set = engine.GetCurrentComponentSet();
  bool any = false;
  for (int i = 0; i < set.component_count && !any; ++i) any = PresentAndSelected(set, i);
  if (!any) {
    const std::u16string text = LangTextOr(kInstallSection, u"NoInstallingDriver", u"*No Driver to be Installed*");
    ShowMessageBoxText(text.c_str(), 0);
    return;
  }
  WCHAR printer[512] = {};
  DWORD size = 512;
  // When the query fails, the name saved by an earlier press stays as it was.
  if (LTGetDefaultPrinterW(printer, &size)) SavedDefaultPrinter() = printer;

  const DWORD os = GetOsType();
  // The same index names the driver slot and the component in the current set. A slot that is
  // unselected, absent or fails to load is passed over and cannot hold up the installation.
  for (int i = 0; i < UnfSlotCount() && i < kUnfSlots; ++i) {
    UnfMang *slot = GetUnfSlot(i);
    if (!IsComponentSelected(set, i) || !slot || !LoadUnfForDriverList(*slot, set)) continue;
    if (DriverOutdated(*slot, os)) {
      // The first outdated slot is enough to leave; the remaining slots are not looked at.
      NotifyMang(kToUpdateList);
      return;
    }
  }

  // A driver accepted from the web is fetched again now; when that fails the media's drivers take its place and
  // the summary shows them, for the user to press Install again. No driver slots: an install takes every selected
  // component, where the slots' flags are the update list's ticks (cleared here by the outdated check).
  if (TheNewerDriverFlag() && !CheckNewestDriver(engine, nullptr)) {
    // Cleared so that the next press skips this block and goes on with the media's drivers.
    TheNewerDriverFlag() = false;
    engine.downloaded_current = 0;
    UnfTableSelector() = 0;
    SetupMang &setup = TheSetupMang();
    engine.LoadDriverIni(setup.GetDriverDir());
    engine.LoadToolIni(setup.GetToolDir());
    // The message is sent by hand and does not change the window's visibility; PageInstall answers
    // it by refilling its summary from the sets just reloaded.
    if (partner_page && partner_page->hwnd()) SendMessageW(partner_page->hwnd(), WM_SHOWWINDOW, TRUE, 0);
    return;
  }

  // Cleared first, so that a non-null value afterwards can only come from this run. Reading it
  // right after NotifyMang relies on that call returning only when the installing step is over.
  if (partner_page) partner_page->last_ok_page = nullptr;
  NotifyMang(kInstallButton);
  const bool installed = partner_page && partner_page->last_ok_page;
  // The uninstaller is registered only after a successful installation; a failure of either one
  // shows the same message.
  if (!installed || !installUninstaller(engine)) {
    const std::u16string text = LangTextOr(u"UI.ALL", u"Abort", u"*Error Occured*");
    ShowMessageBoxText(text.c_str(), MB_ICONEXCLAMATION);
  }
  NotifyMang(kToFinish);
}

BOOL PageInstallS::OnCommand(WORD id, WORD code, HWND control) {
  if (code == BN_CLICKED) {
    switch (id) {
      // Install is not passed on directly like the other buttons: OnBtnInstall notifies the
      // manager itself once its checks are passed.
      case kInstallButton: return OnBtnInstall(), TRUE;
      case kInstallHelp:
      case kInstallBack:
      case kInstallCancel: return NotifyMang(id), TRUE;
      default: break;
    }
  }
  return PageCore::OnCommand(id, code, control);
}
