// The hand-written checks of the constraint pass: the conflicts no rule file can express (how the queue spools,
// which host shows the pages, the OS version, local or shared printer, the binding position against staple and
// punch), the change checks and silent resets with their control-state lists, the stop-icon explanations, and
// the Color Setting dialog state. They read and write the settings only through the constraint entries.
#pragma once

#include <windows.h>

#include "constraint_hints.h"
#include "model_info.h"
#include "sheet_context.h"

// ---- Printer facts of a pass ----

struct ConstraintFacts {
  LONG bRawOnly;  // the queue spools raw only
  LONG bAdmin;    // the user may administer the printer
  LONG bNt6;      // NT 6.0 or later
  LONG bLocal;    // the printer is this computer's, not a connection
  LONG bHost;     // the pages are hosted by the UI driver
  LONG bMono;
  LONG bValid;  // the printer could be asked
};

// Reads the facts of the sheet's printer and host.
ConstraintFacts ReadConstraintFacts(const SheetContext *ctx);
// The facts of the running pass (all zero outside a pass).
const ConstraintFacts &PassFacts();
BOOL HasPrinterAdminRight(HANDLE printer);

// ---- Services of the neighbouring dialogs and libraries ----

// The per-page setting dialog's edit state (template 137) and the paper dialogs' state (templates 130, 3154,
// 164); the dialogs set them, the checks read them.
struct PerPageEditState {
  LONG nKind;
  char szValue[2];
};
struct MediaDialogState {
  LONG nMode;         // 1 the automatic-tray dialog is open, 2 a Paper Setting dialog, 0 none
  LONG nSavedTray;    // nDefaultSource when the dialog opened
  LONG nSavedMedia;   // nMediaType when the dialog opened
};
PerPageEditState &ProcessPerPageEditState();
MediaDialogState &ProcessMediaDialogState();
// The paper dialogs' state of one sheet (a nested record shares its page record's), so a dialog on one sheet
// never sees another sheet's; without a context the process-wide record above. Clear drops a sheet's record.
MediaDialogState &SheetMediaDialogState(const SheetContext *ctx);
void ClearSheetMediaDialogState(const SheetContext *ctx);

// The device-data library's checks: (sheet context, changed control id, two UI-state values) -> non-zero when
// the device allows the setting or the change message is to be shown.
using DeviceFinishingCheck = LONG(WINAPI *)(const void *ctx, LONG changed, LONG a, LONG b);
// The colour pages' state updaters: (page window, sheet context, show state).
using ColorPageUpdater = void (*)(HWND page, const SheetContext *ctx, LONG show);
struct ConstraintServices {
  DeviceFinishingCheck availableStaple, availablePunch, changeMessageStaple, changeMessagePunch;
  BOOL (*isInstalledDLManager)();  // the colour-profile download tool
  ColorPageUpdater colorMatch, colorBalance, colorOther, iccProf;  // pages 147, 149, 162, 189
};
// The process's services; empty members mean "not loaded": the finishing checks then answer "available" and
// "show", the download tool counts as not installed. The settings library's start-up fills the finishing checks
// from the device-data library.
ConstraintServices &ProcessConstraintServices();

// ---- Layout and finishing conflicts ----

// Appends the booklet, N-up, spooling and overlay warnings (text mode 1) and marks the options the queue cannot
// print. 1 when a warning was appended.
LONG EvaluateBookletNupAvailability(HWND dialog, LONG changed, WCHAR *text, DWORD capacity, LONG textMode);
void ResetLayoutOptionMarks(HWND dialog, LONG changed);
// Sets or clears the conflict mark of an option of a feature; a clear keeps a mark a rule set in this pass.
void SetOptionConflictMark(const WCHAR *feature, const char *option, BOOL mark);
LONG StaplePunchPositionWarning(HWND dialog, LONG changed, WCHAR *text, DWORD capacity);
// The change message slot when the binding position needs another staple (punch) mode, with the replacement
// value out; 0 for no change.
LONG IsStapleAvailableOnDevice(const ModelInfo *model, LONG value, LONG position, LONG *replacement,
                               const SheetContext *ctx, LONG changed);
LONG IsPunchAvailableOnDevice(const ModelInfo *model, LONG value, LONG position, LONG *replacement,
                              const SheetContext *ctx, LONG changed);

// ---- Change checks and control-state lists ----

struct ControlStateRecord {
  LONG nControlId;  // 0 ends the list
  void *pField;
  LONG nValueType;
  LONG nValue;
  LONG nEntry;  // constraint-entry index + 1; 0 ends the list
};
// Room for every record the checks can add, and the terminator.
constexpr DWORD kControlStateRecords = 16;

// Whether the change check runs for the changed control.
bool IsChangeCheckControl(const ModelInfo *model, LONG changed);
// Collects the change messages and the control-state list; 1 when messages were collected (and shown).
LONG CheckChangeConsequences(HWND dialog, LONG changed, ControlStateRecord *list, WCHAR *text, DWORD capacity,
                             BOOL showMessages, LONG *hasList);
// The switches to turn off without asking.
LONG CollectSilentResets(HWND dialog, LONG changed, ControlStateRecord *list);
LONG ApplyControlStateList(HWND dialog, LONG changed, const ControlStateRecord *list);

// ---- Stop-icon tooltips ----

constexpr DWORD kStopIconMessagesMax = 20;
// The rules' 1031 lines, then the hand-written checks of every icon on the dialog.
LONG BuildStopIconTooltips(HWND dialog, LONG changed, BOOL deviceFlag, StopIconRow *table);
LONG EvaluateStopIconChecks(HWND dialog, StopIconRow *table);
// A rule's tooltip line for an option it marks (1023 rules); null when none.
const WCHAR *OptionTooltipText(LONG controlId, LONG optionValue);
void FreeOptionTooltips();

// For the pages: the row's tooltip window over its icon button on this dialog, created through the common
// controls' tooltip class on first use (and again when the dialog that owned the old one is gone). The pass sets
// its text; null when the dialog lacks the button.
HWND EnsureStopIconTooltip(HWND dialog, StopIconRow *row);

// ---- Color Setting dialog state ----

void SetObjectRadioButtons(HWND dialog, const SheetContext *ctx);
void SelectObjectTextItem(HWND dialog, const SheetContext *ctx);
BOOL IsColorAdjustAvailable(HWND dialog, const SheetContext *ctx);
// The colour dialog's UI state: its child pages' windows and the selected tab.
struct ColorDialogState {
  HWND hPage147, hPage148, hPage149, hPage162, hPage189;
  LONG nTab;
};
void RefreshColorSettingControls(HWND dialog, const SheetContext *ctx, const ColorDialogState &state);
// The 2012 library's Color Balance page (template 148) in `mode` (5 shown): its colours' picture buttons hidden and
// their sliders, labels, edits and spin controls disabled; on a read-only sheet its own list disabled too.
void UpdateColorAdjustControlsMode5(HWND window, const SheetContext *ctx, LONG mode);
