// The frame every modal setting dialog of the settings library stands on: the message order (device-data hook,
// combo tips, the dialog's own switch), start-up, the change protocol with the constraint pass and its undo,
// Default, OK, Cancel (the whole block back from the snapshot), Help and context help, the hint line and stop
// icons, spin-and-edit pairs and the range warning. A dialog is its description and handlers.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "display_strings.h"
#include "oemdev.h"
#include "page_common.h"
#include "sheet_context.h"

struct HelpIdPair {
  DWORD control;
  DWORD help;  // (DWORD)-1: no topic
};
struct ClipTestRow {
  int control;
  int kind;
};

struct SettingDialog {
  int templateId = 0;
  int hookId = 0;
  int hintId = 0;
  const char *section = nullptr;             // the model section of the display strings
  std::vector<DisplayStringRow> (*strings)() = nullptr;  // the built-in table (ids and keys)
  const HelpIdPair *helpIds = nullptr;       // ends with {0, 0}
  UINT helpContext = 0;
  const int *readOnly = nullptr;             // ends with 0
  const ClipTestRow *clipRows = nullptr;     // ends with {0, 0}
  const WCHAR *clipBanner = u"";
  const int *clipCombos = nullptr;           // ends with 0
  bool stopIcons = false;
  bool combos = false;
  bool initConstraints = true;  // the start-up's constraint pass
  // A dialog opened over another setting dialog keeps its restore point in a buffer of its own: the sheet's
  // saved block belongs to the dialog below it.
  bool ownRestorePoint = false;

  void (*reset)() = nullptr;                                  // the dialog variables
  void (*fill)(HWND dialog, const SheetContext *ctx) = nullptr;  // every control from the block
  // Default: the dialog's own fields from the default block.
  void (*takeDefaults)(HWND dialog, OEMDEV &work, const OEMDEV &defaults) = nullptr;
  // OK's checks and stores; false keeps the dialog open (the handler has warned and moved the focus).
  bool (*accept)(HWND dialog, const SheetContext *ctx) = nullptr;
  // The dialog's own commands and notifications; -1 when the frame should go on.
  INT_PTR (*command)(HWND dialog, const SheetContext *ctx, WORD id, WORD code) = nullptr;
  INT_PTR (*notify)(HWND dialog, const SheetContext *ctx, NMHDR *header) = nullptr;
  BOOL (*drawItem)(HWND dialog, const DRAWITEMSTRUCT *item) = nullptr;
  BOOL (*measureItem)(HWND dialog, MEASUREITEMSTRUCT *item) = nullptr;
  void (*destroy)(HWND dialog) = nullptr;
  // The text of a spin position in the dialog's current unit (default "%d").
  std::u16string (*spinText)(HWND dialog, int spinId, LONG position) = nullptr;
};

// A dialog's display-string table with the model's texts (ends with an empty row).
const DisplayStringRow *DialogDisplayStrings(const SettingDialog &d);
// The model the dialogs' texts come from: the one the library loaded, the one beside the library before any load.
std::u16string DialogModelPath();
// A row of a dialog's display-string table.
DisplayStringRow DialogStringRow(LONG controlId, const char *key);

// The message order of the frame; the dialog procedures call it with their description.
INT_PTR SettingDialogProc(const SettingDialog &d, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The context the dialog keeps in DWLP_USER; null before WM_INITDIALOG stored it.
const SheetContext *DialogContext(HWND dialog);
OEMDEV *DialogBlock(HWND dialog);
HWND DialogTooltip(HWND dialog);
// The sheet's dialog flag word (0 without a sheet state); the packed state is read and written by value.
DWORD DialogFlags(const SheetContext *ctx);
void SetDialogFlags(const SheetContext *ctx, DWORD flags);

// The pass the frame runs (DoConstraints; tests put their own).
using DialogConstraintPass = int (*)(int flag, HWND dialog, LPARAM tooltip, int controlId, int index);
void SetDialogConstraintPass(DialogConstraintPass pass);
int RunDialogConstraints(HWND dialog, int controlId);
// The same pass without the dialog's tooltip window (its notes are not shown).
int RunDialogConstraintsUntipped(HWND dialog, int controlId);
void RefreshDialogHint(HWND dialog);

// The change protocol: keep the field, write `value`, the pass for the control; a refusal (100, 101) puts the
// kept value back and calls `show` so the control shows it; then the hint. TRUE when the change stays.
BOOL RunDialogChange(HWND dialog, int controlId, BlockField field, LONG value, const std::function<void()> &show);

// Spin-and-edit pairs. The edit's text cut at the first character that is not a digit (a point and a minus
// where allowed), written back with the caret at the end when it changed.
std::u16string KeepNumericChars(HWND dialog, int editId, bool decimals, bool negative);
// EN_CHANGE's spin step: with the spin-text bit set it is cleared (the text came from the spin), otherwise the
// spin moves to `position`.
void FollowEditWithSpin(HWND dialog, int spinId, LONG position);
// Writes a text into an edit as the dialog's own (EN_CHANGE follows as for typing).
void SetEditText(HWND dialog, int editId, const std::u16string &text);

// A message text of the model (slot of "MessageStr").
std::u16string MessageText(int slot);
// The range warning: caption message 1, text message 2 (its "\x" escapes as breaks), a blank line, then message
// `slot`, formatted with the limits (as a rule the lower and upper limit as the dialog shows them).
int ShowRangeWarning(HWND dialog, int slot, std::initializer_list<qv::FormatArg> limits);
// The same for limits in hundredths whose message shows each as "%d.%02d": every such pair takes the signed
// text of its limit, so a limit between -1.00 and 0 keeps its minus sign.
int ShowHundredthsRangeWarning(HWND dialog, int slot, LONG minimum, LONG maximum);
// A format's two "%d.%02d" pairs filled with the signed hundredths texts ("-0.50"); a format without exactly
// two such pairs gets whole and fraction parts as integers.
std::u16string FormatHundredthsRange(std::u16string_view format, LONG minimum, LONG maximum);
// Focus to a control of the dialog as the dialog manager moves it.
void FocusDialogControl(HWND dialog, int controlId);

// A picture pair of the image library at the item's top-left corner in the image's size: the mask with SRCAND,
// then the image with SRCINVERT (text black, background white); nothing unless both load.
void DrawMaskedPicture(const DRAWITEMSTRUCT *item, UINT image, UINT mask);

// The procedure of a setting dialog by template id (the pages' lookup); null for one not built.
DLGPROC SettingDialogProcedure(int templateId);

// Enables a control only when it is shown by its own style: during WM_INITDIALOG the dialog itself is not
// visible yet, so IsWindowVisible would disable every control.
void EnableShownControl(HWND dialog, int controlId, bool on);

// The block Default copies from: the printer's stored default, else the model's.
OEMDEV DialogDefaultBlock(const SheetContext *ctx);
// A change the opening page must learn of: message 1128 to the dialog's owner, and the Easy Set choice marked
// untitled; each half alone for dialogs that do only one.
void ReportDialogChange(HWND dialog);
void SendChangeToOwner(HWND dialog);
void MarkOwnerUntitled(HWND dialog);

// Opens a setting dialog over `dialog` from the template library `dialog` came from (the pages' library when
// it has none), with the same sheet context.
INT_PTR OpenDialogOver(HWND dialog, int templateId, DLGPROC procedure);
