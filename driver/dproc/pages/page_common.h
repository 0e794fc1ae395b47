// What every document page of the settings library shares: the message order and the change cycle, the model
// the pages list and check against, the one control-availability rule, the pages' display-string tables, the
// option combos (item data = the option's value, as the constraint pass matches them) and the page's own
// stop-icon tooltip window.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "display_strings.h"
#include "easyset_host_items.h"
#include "model_info.h"
#include "oemdev.h"
#include "option_item.h"
#include "page_hints.h"
#include "sheet_context.h"

// Page ids (hook, hints, My Tab).
constexpr int kBasicsPageId = 100;
constexpr int kLayoutPageId = 101;
constexpr int kQualityPageId = 105;
constexpr int kWatermarksPageId = 190;

// Constraint pass answers that undo a change.
constexpr int kConstraintDeclined = 100;
constexpr int kConstraintWarned = 101;

// The model the pages show: the settings library's own when its start-up set one, else the constraint
// engine's (read once beside the library). Null only without memory.
const ModelInfo *PageModel();
// The default private block of the model (the "Default" buttons and values missing from a list).
const OEMDEV &PageDefaultBlock();
// The sheet's default settings: the printer's stored default block, else the model's.
OEMDEV SheetDefaultBlock(const SheetContext *ctx);

// Whether the model offers the control on the page; controls no rule names are always available.
BOOL IsPageControlAvailable(const SheetContext *ctx, int pageId, int controlId);

// The dialog-template library the sub-dialogs open from: the one the start-up set, else the sibling beside
// the library (QVPDRJ1S.DLL for QVPDRJ1U.DLL), loaded once.
HINSTANCE PageTemplateLibrary();

// Opens a sub-dialog of the page through MyDialogBox with the sheet context, the sheet's changed flag set
// while it runs; 1 when the user confirmed. Until the dialogs' own procedures are there, a stand-in that
// ends with OK or Cancel runs them.
INT_PTR OpenSubDialog(HWND page, int templateId);
// The setting dialogs' procedures by template id (null: the stand-in); the library binds it at load.
using SubDialogLookup = DLGPROC (*)(int templateId);
void SetSubDialogLookup(SubDialogLookup lookup);

// A password kept enciphered in the block ({bytes, size} and its cipher length): its length in characters once
// deciphered (code page 1252 is one byte a character); 0 when none is kept.
LONG StoredPasswordLength(const SheetContext *ctx, const BYTE *field, size_t size, SHORT cipherLength);

// The Basics page's authentication button on a middle-server device: the opener gives the dialog's result
// (1 after OK), or -1 when the device does not authenticate through a middle server.
using MiddleServerOpener = INT_PTR (*)(HWND page, const SheetContext *ctx);
void SetMiddleServerOpener(MiddleServerOpener opener);
INT_PTR OpenMiddleServerFromPage(HWND page);
// The Quality page's custom colour setting: the opener gives the Color Setting dialog's result (IDOK after
// OK), or -1 when the library set none.
using ColorSettingOpener = INT_PTR (*)(HWND page, const SheetContext *ctx);
void SetColorSettingOpener(ColorSettingOpener opener);
INT_PTR OpenColorSettingFromPage(HWND page);

// The copy-guard kinds the Watermarks/Forms page's combo 3175 lists (the copy-protect editors' rows, in the
// model's order); the library binds the source at load. Null without one.
using CopyGuardRowsSource = const OptionItem *(*)();
void SetCopyGuardRows(CopyGuardRowsSource source);
const OptionItem *CopyGuardRows();

// The Quality page's option tables, read once with the page texts: colour matching, edge strength and print
// with black hold the rows the model lists, in its order; pattern and image compression keep their built-in rows
// and take the model's texts. Each ends with an empty row.
enum class QualityList { kColorMatch, kPattern, kCompression, kEdgeType, kPrintBlack, kBlackOverPrint };
const OptionItem *QualityOptionTable(QualityList list);

// The Watermarks/Forms page's overlay pages (1272) and front-or-back (1275) rows: built-in values, the model's
// texts ("Ovl_Pages", "Ovl_Placement"). Each ends with an empty row.
enum class OverlayList { kPages, kPlacement };
const OptionItem *OverlayOptionTable(OverlayList list);

// Whether the printer spools EMF (the device options' switch), and whether the system is Vista or later: both
// keep job-bound features (overlay printing, the blank-page check) off on the UI driver's host.
BOOL SheetSpoolsEmf(const SheetContext *ctx);
BOOL RunsOnVistaOrLater();

// The built-in display-string table of a page (control ids and keys; texts from the model's section), or
// null for another page id.
const DisplayStringRow *PageDisplayStrings(int pageId);

// Whether My Tab is hosting the pages: the sheet's My Tab record exists and carries its marker "VQMT". The page
// procedures then run on My Tab's child with clones of their controls.
BOOL IsInMyTab(const SheetContext *ctx);

// ---- Option probes ----

// Whether the model's double-sided row "Booklet" carries no mark (the constraint pass leaves it unmarked):
// the Layout page then draws its plain booklet picture.
BOOL NoBookletOption();
// Whether none of the N-up rows "2x2", "3x3", "4x4" carries a mark: the poster pictures of the Layout page's and
// the Style Setting dialog's N-up lists are then the plain ones.
BOOL NoPosterNupOption();

// ---- Option combos ----

// The option rows of a model list, each row's size taken from its head; stops at the empty key.
void ForEachOptionRow(const void *list, const std::function<void(const OptionItemHead &, const WCHAR *text)> &visit);
// A row's display text, read no further than its own field and cut to 47 characters.
std::u16string OptionRowText(const OptionItemHead &head, const WCHAR *text);
// Resets the combo and adds one item a row: the row's text with its value as item data; the dropped list is as
// wide as its widest row needs (FitDroppedList).
void FillOptionCombo(HWND page, int comboId, const void *list);
// Widens the combo's dropped list to hold every row's text (never narrower than the combo).
void FitDroppedList(HWND page, int comboId);
// The pixel width of `text` in the control's font.
int TextWidth(HWND control, const std::u16string &text);
// Adds one item; its index.
int AddComboItem(HWND page, int comboId, const WCHAR *text, LONG value);
// Selects the item whose data is `value`; none (and FALSE) when no item has it.
BOOL SelectComboValue(HWND page, int comboId, LONG value);
// The data of the selected item; FALSE without a selection.
BOOL SelectedComboValue(HWND page, int comboId, LONG *value);
// Draws one item of an option combo: background, the warning icon of a restricted row, text, focus.
void DrawOptionComboItem(const DRAWITEMSTRUCT *item, const void *list);

// ---- The page's window, hints and change notification ----

// The constraint pass over the page (control 0) or for one control.
int RunPageConstraints(HWND page, int controlId);
// PSM_CHANGED to the sheet.
void NotifyPageChanged(HWND page);

// A sub-dialog ended with OK: PSM_CHANGED, unless the sheet's settings may not be edited (the dialog, locked
// then, changed nothing and the settings keep their Easy Set).
void NotifyDialogAccepted(HWND page);
// Keeps the page: DWLP_MSGRESULT 1.
void RejectPageChange(HWND page);
// Moves the sheet's focus to its tab control (first step of every refresh).
void FocusSheetTabs(HWND page);
// Disables every control of the lock list when the sheet's settings may not be edited.
void ApplyLockList(HWND page, const SheetContext *ctx, const int *ids, size_t count);
// Enables a control only when it is visible (a control hidden for the model stays hidden and disabled).
void ShowControl(HWND page, int controlId, BOOL enable);
// Shows or hides a control that comes and goes with the settings; a hidden stop icon stays hidden through later
// constraint passes until it is shown again.
void ShowAvailable(HWND page, int controlId, BOOL available);
// Hides the control unless the model offers it (as ShowAvailable).
void HideUnavailable(HWND page, const SheetContext *ctx, int pageId, std::initializer_list<int> ids);

// A field of the block read and written as a number, whatever its width.
struct BlockField {
  void *at;
  int width;  // 1, 2 or 4 bytes
  LONG get() const;
  void set(LONG v) const;
};
template <class T>
BlockField Field(T &member) {
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);
  return BlockField{&member, int(sizeof(T))};
}

// One change of a control: remember the field, read the control (FALSE: nothing more happens and the
// answer is 0), the constraint pass for the control (a refusal puts the old value back and shows it), the
// follow-up and PSM_CHANGED when the value changed, then the control states and a repaint. 1.
struct ChangeStep {
  BlockField field;
  std::function<bool()> read;
  std::function<void()> show;
  std::function<void()> followUp;   // may be empty
  std::function<void()> states;     // may be empty
  bool constraints = true;
};
INT_PTR RunChangeCycle(HWND page, int controlId, const ChangeStep &step);

// A check box or an option combo read into its field through the change cycle.
INT_PTR CheckBoxChange(HWND page, int id, BlockField field, std::function<void()> followUp,
                       std::function<void()> states);
INT_PTR OptionComboChange(HWND page, int id, BlockField field, std::function<void()> followUp,
                          std::function<void()> states);
void ShowCheck(HWND page, int id, LONG on);

// Whether the administrator fixed the feature (by its model key, any case) for the sheet; "Default" leaves such
// a setting as it is.
bool IsSheetSettingFixed(const SheetContext *ctx, const char *feature);

// "Default": each listed field {offset, size} of the block takes the default block's bytes; TRUE when one differed.
// Then, when something changed, the constraint pass over the page and PSM_CHANGED.
bool CopyDefaultFields(OEMDEV &block, std::initializer_list<std::pair<size_t, size_t>> fields);
void FinishDefault(HWND page, bool changed);

// What a page adds to the shared message order.
struct DocumentPage {
  int pageId;
  UINT helpContext;
  void (*init)(HWND page, const SheetContext *ctx);  // after the context, texts and tooltip window
  void (*destroy)(HWND page);                        // may be null
  UINT (*itemHeight)(UINT controlId);                // 0: not an owner-drawn combo of the page
  INT_PTR (*drawItem)(HWND page, const DRAWITEMSTRUCT *item);
  INT_PTR (*command)(HWND page, WPARAM wParam);
  void (*refresh)(HWND page);       // PSN_SETACTIVE after the focus moved to the tabs
  INT_PTR (*validate)(HWND page);   // PSN_KILLACTIVE: TRUE keeps the page
  INT_PTR destroyResult;
  int frameId = 0;                // hook and hint id when it differs from pageId
  bool paperTablesFirst = false;  // the paper tables before the common page command
  void (*apply)(HWND page) = nullptr;  // PSN_APPLY, before the host is told to apply
  // The selection field's height of an owner-drawn combo; null or 0 leaves the combo's own.
  UINT (*fieldHeight)(UINT controlId) = nullptr;
};
// The state-update routines of the Basics, Layout, Quality and Watermarks/Forms pages: show and enable the
// page's controls the window has from the settings (My Tab runs them on its child after a forwarded change).
void DocPaper1_UpdateStates(HWND window);
void DocPaper2_UpdateStates(HWND window);
void DocQuality_UpdateStates(HWND window);
void DocWO_UpdateStates(HWND window);
// The page's hook and hint id (recorded at WM_INITDIALOG).
int PageFrameId(HWND page);
// The message order every document page follows: the device-data hook first, then the page's parts.
INT_PTR DocumentPageProc(const DocumentPage &p, HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// What My Tab does on the other pages: it notes their controls at init and forgets them at destroy, and a
// right-click on a page may open its control menu (nonzero: handled). My Tab's library sets them; without
// them nothing happens.
struct PageMyTabHooks {
  void (*collect)(HWND page, const SheetContext *ctx, int pageId);
  void (*release)(HWND page, const SheetContext *ctx, int pageId);
  BOOL (*contextMenu)(HWND page, int pageId, HWND window, POINT point);
};
void SetPageMyTabHooks(const PageMyTabHooks *hooks);

// The first steps of every page's message order: the device-data hook. TRUE when the hook handled the message
// (its answer in *result).
bool OfferPageMessage(int pageId, HWND page, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR *result);
// The common part of WM_INITDIALOG: context into DWLP_USER, the page's texts, the tooltip window.
const SheetContext *InitDocumentPage(HWND page, int pageId, LPARAM lParam);
// The notification code of a WM_NOTIFY, 0 for another message.
UINT NotifyCode(UINT message, LPARAM lParam);

// A picture of the image library in the item: frame `frame` of the image/mask strip (vertical cells as wide
// as the picture), centred; nothing when the pictures are missing.
void DrawPagePicture(const DRAWITEMSTRUCT *item, UINT imageId, UINT maskId, int frame);

// The picture a Layout combo (1025 N-up, 1031 combination, 1286 double sides, 1046 binding) draws beside a row
// of that value: a bitmap pair, the 32-pixel cell of its strip and the restricted-row overlay 779/780.
struct ComboPicture {
  UINT image = 0, mask = 0;
  int frame = 0;
  bool restricted = false;
  bool inField = false;  // the selection field shows the picture too (a field as tall as a cell)
};
ComboPicture LayoutComboPicture(int comboId, const OEMDEV &block, LONG row);
// One row of a picture combo: background, the picture (nothing for a cell past its strip), the text, focus.
// The selection field shows the text alone unless the picture is meant for it as well.
void DrawPictureComboItem(const DRAWITEMSTRUCT *item, ComboPicture picture);

// The preview pane (1235, 1236 on Quality) and the icon panel (1123) of every document page; false for
// another control.
bool DrawPreviewItem(int pageId, HWND page, const DRAWITEMSTRUCT *item);
int PreviewControlId(int pageId);
// Repaints the page with its preview pane and icon panel (after every settings change).
void RepaintPreview(HWND page);

// On the plug-in's host: the watermark's size at each of the model's resolutions, lowered until it fits the
// printable area; a lowered size at the job's resolution becomes the model record's reduction values (dpi and
// size) the constraint pass shows at the watermark's information icon. Nothing on the UI driver's host.
void FitWatermarkToResolutions(const SheetContext *ctx, const OEMDEV *block);

// The display's TrueType faces of a sheet (no device fonts, no vertical "@" faces, none starting with "&" or
// "$"), each once with its LOGFONT; filled by the first Watermarks/Forms page of the sheet and kept while one
// is live. Null while none is.
struct PageFaceName {
  std::u16string name;
  LOGFONTW font;
};
const std::vector<PageFaceName> *PageFaceNames(const SheetContext *ctx);
// Those faces of the window's display, each once, in the order the display lists them.
std::vector<PageFaceName> ListDisplayFaces(HWND window);
