/*
 * Runs the ICM colour dialog through the shared SettingDialogProc, which gets its callbacks and
 * tables from one static description. Two groups of buttons stand for the nMethod and nIntent
 * values of ColorICM in the sheet's work block: Fill shows the stored values, Command stores a
 * click at once, and Accept reads both groups again and passes the choices to the host. ReadGroup
 * and ShowGroup translate between buttons and values, and leave alone a value that no button
 * stands for.
 */
#include "icm_dialog.h"

#include "settings_helpers.h"
#include "setting_dialog.h"

namespace {

constexpr int kHost = 1355, kPrinter = 1356, kCalibrated = 1357, kPictures = 1358, kGraphics = 1359, kProof = 1360,
              kMatch = 1361, kStopIcon = 1464;

// Buttons and the field value each stands for, in the order a read-back tries them.
struct Choice {
  int id;
  BYTE value;
};
constexpr Choice kMethods[] = {{kHost, 2}, {kPrinter, 3}, {kCalibrated, 4}};
constexpr Choice kIntents[] = {{kPictures, 2}, {kGraphics, 1}, {kProof, 3}, {kMatch, 4}};

// Returns the value of the first checked button; with none checked, `kept` comes back, so a stored
// value that has no button survives Accept.
template <size_t N>
BYTE ReadGroup(HWND dialog, const Choice (&group)[N], BYTE kept) {
  for (const Choice &c : group)
    if (IsDlgButtonChecked(dialog, c.id) == BST_CHECKED) return c.value;
  return kept;
}

// A value no button stands for leaves the buttons as they are; the host system also shows the method 1.
template <size_t N>
void ShowGroup(HWND dialog, const Choice (&group)[N], BYTE value) {
  const Choice *shown = nullptr;
  // The extra test touches only the methods: kIntents has its own button for 1 and no kHost. A
  // method 1 therefore shows as kHost, and Accept then stores it as 2.
  for (const Choice &c : group)
    if (c.value == value || (value == 1 && c.id == kHost)) shown = &c;
  if (!shown) return;
  for (const Choice &c : group) CheckDlgButton(dialog, c.id, &c == shown ? BST_CHECKED : BST_UNCHECKED);
}

void Fill(HWND dialog, const SheetContext *ctx) {
  const OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  ShowGroup(dialog, kMethods, b->ColorICM.nMethod);
  ShowGroup(dialog, kIntents, b->ColorICM.nIntent);
}

void Start(HWND dialog, const SheetContext *) {
  // From Vista on the printer-handled methods are not offered; a stored one stays shown and kept.
  if (IsVistaOrLater())
    for (int id : {kPrinter, kCalibrated}) EnableWindow(GetDlgItem(dialog, id), FALSE);
}

INT_PTR Command(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  // The button ids run without a gap from kHost to kMatch, with the methods up to kCalibrated, so
  // plain comparisons sort them; a new button must keep that order.
  if (!b || id < kHost || id > kMatch) return -1;
  if (code != BN_CLICKED) return TRUE;
  if (id <= kCalibrated) {
    RunDialogChange(dialog, id, Field(b->ColorICM.nMethod), ReadGroup(dialog, kMethods, b->ColorICM.nMethod), {});
    // Drawn again from the block, so the buttons show what it holds after the change rather than
    // what was clicked.
    ShowGroup(dialog, kMethods, b->ColorICM.nMethod);
  } else {
    RunDialogChange(dialog, id, Field(b->ColorICM.nIntent), ReadGroup(dialog, kIntents, b->ColorICM.nIntent), {});
    ShowGroup(dialog, kIntents, b->ColorICM.nIntent);
  }
  return TRUE;
}

bool Accept(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return true;
  b->ColorICM.nMethod = ReadGroup(dialog, kMethods, b->ColorICM.nMethod);
  b->ColorICM.nIntent = ReadGroup(dialog, kIntents, b->ColorICM.nIntent);
  // The common-UI items of a plug-in host; nothing on the UI driver's sheets.
  SetHostItemSel(ctx, 10, LONG(b->ColorICM.nMethod) - 1);
  // Each selection is the stored value less 1: intent 3 (kProof) goes out as 2, a stored 0 as -1.
  SetHostItemSel(ctx, 11, LONG(b->ColorICM.nIntent) - 1);
  return true;
}

std::vector<DisplayStringRow> Strings() {
  auto row = &DialogStringRow;
  return {row(kIcmSettingTemplate, "Dlg_ICM"), row(1381, "ICM_Method"),      row(kHost, "ICM_Host"),
          row(kPrinter, "ICM_Printer"),       row(kCalibrated, "ICM_PrinterCalib"), row(1382, "ICM_Intent"),
          row(kPictures, "ICM_Pictures"),     row(kGraphics, "ICM_Graphics"),    row(kProof, "ICM_Proof"),
          row(kMatch, "ICM_Match")};
}

constexpr HelpIdPair kHelpIds[] = {{kStopIcon, 6525}, {1381, 6525},      {kHost, 6530},  {kPrinter, 6535},
                                   {kCalibrated, 6540}, {1382, 6545},    {kPictures, 6550}, {kGraphics, 6555},
                                   {kProof, 6560},    {kMatch, 6565},    {1069, DWORD(-1)}, {1032, 9510},
                                   {0, 0}};
constexpr int kReadOnly[] = {1381, kHost, kPrinter, kCalibrated, 1382, kPictures, kGraphics, kProof, kMatch, 1032, 0};

const SettingDialog &Description() {
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = s.hintId = kIcmSettingTemplate;
    s.section = "Dlg_ICM";
    s.strings = &Strings;
    s.helpIds = kHelpIds;
    s.helpContext = 6520;
    s.readOnly = kReadOnly;
    s.stopIcons = true;
    s.fill = &Fill;
    s.takeDefaults = [](HWND, OEMDEV &w, const OEMDEV &d) { w.ColorICM = d.ColorICM; };
    s.accept = &Accept;
    s.command = &Command;
    return s;
  }();
  return d;
}

}  // namespace

INT_PTR CALLBACK IcmSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const INT_PTR r = SettingDialogProc(Description(), dialog, message, wParam, lParam);
  // Comes after the shared handling, so that the buttons are disabled last; a disabled button can
  // still be checked, and ReadGroup still finds it.
  if (message == WM_INITDIALOG) Start(dialog, GetSheetContext(dialog));
  return r;
}
