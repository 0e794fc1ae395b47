// The My Tab page (800) and its child dialog (802): clones of the chosen controls of the other pages, whose
// messages go to those pages' own procedures with the child standing in for the page window.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "mytab_clones.h"
#include "mytab_layout.h"
#include "sheet_context.h"

// The sheet's My Tab record; SheetUiState::myTabState points at it. Its first DWORD is the marker.
struct MyTabState {
  DWORD marker = 0;  // "VQMT" while My Tab is active and forwards to the hosted pages
  DWORD flags = 0;   // kMyTabFlag*
  HWND child = nullptr;
  LONG scrollPosition = 0, scrollMaximum = 0, pageStep = 0, viewHeight = 0;  // pixels
  LONG contentHeight = 0;                                                    // dialog units
  LONG handled = 0;  // a hosted page's Default changed something
  std::vector<LONG> itemTable;
  std::vector<LONG> layout;
  MyTabPlan plan;
  std::vector<std::vector<DWORD>> templateCopies;  // one per hosted page, DWORD-aligned
  std::vector<HWND> clones;                        // one per clone entry (null: none made)
  std::vector<WNDPROC> savedProcedures;
  std::vector<RECT> cloneRows;  // each clone's top and counted bottom in content pixels (unscrolled)
  RECT introBox{};  // child client coordinates; empty when the box is hidden
  MyTabRights rights{};
  bool rightsKnown = false;
};

constexpr DWORD kMyTabFlagRebuild = 1;  // the layout changed: rebuild when My Tab is next shown
constexpr DWORD kMyTabFlagForwardedActivate = 2;
constexpr DWORD kMyTabFlagKeepMarker = 4;
constexpr DWORD kMyTabFlagMenuShown = 8;
constexpr DWORD kMyTabFlagRebuilding = 16;  // the child's content is being torn down and made again

constexpr int kMyTabScrollBarId = 836;
constexpr int kMyTabEditorId = 820;
constexpr int kMyTabPlaceholderId = 1878;

// The sheet's My Tab record, or null.
MyTabState *GetMyTabState(HWND window, const SheetContext *ctx);
// The page procedures My Tab calls for a hosted page id; null for another id.
DLGPROC MyTabHostedProcedure(int pageId);
// Calls the hosted pages' procedures with the child as window, the clones' own procedures in place; the last
// page's answer.
INT_PTR MyTabDispatchToPages(MyTabState *state, UINT message, WPARAM wParam, LPARAM lParam);
// Scrolls the child's content to `position` pixels (kept inside the range).
void MyTabScrollTo(HWND page, MyTabState *state, LONG position);

// Writes the sheet's layout as MyTabData.
void SaveMyTabLayout(const SheetContext *ctx);
// The name the editor lists an item key by: the pages' display strings, else the page template's label.
std::u16string MyTabItemName(LONG key);
// Edit My Tab (template 820); IDOK after the layout was saved.
INT_PTR CALLBACK MyTabSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// A push button's face with a 16x16 icon of the template library: the icon at left + 3, vertically centred,
// the caption centred in the room right of it (grey when disabled, one pixel down and right while pushed), the
// focus rectangle inset 3. With `frame` the push-button frame is drawn first (an owner-drawn button; a
// custom-drawn one has drawn its own).
void DrawIconButtonFace(HWND button, HDC dc, RECT rc, UINT iconId, bool pushed, bool focused, bool disabled,
                        bool frame);
// NM_CUSTOMDRAW of a push button at its paint stage: the icon face; CDRF_SKIPDEFAULT, or 0 for another stage.
LRESULT DrawCustomIconButton(const NMCUSTOMDRAW *cd, UINT iconId);

// The help id of a control of My Tab's page (800), its child (802, the clones among them) or its editor
// (820); 0 for a control without help.
DWORD MyTabHelpId(int dialogId, int controlId);

// The control menu of a control My Tab may take (screen point; -1, -1 from the keyboard): TRUE when it was
// shown, whatever was chosen. A layout change is saved at once; inside My Tab the page is rebuilt at once,
// from another page when My Tab is next shown.
BOOL MyTab_ShowControlMenu(HWND window, HWND control, POINT screen);

extern "C" QV_EXPORT INT_PTR WINAPI Prc_DocMyTabProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" QV_EXPORT INT_PTR WINAPI Prc_DocMyTabChildProc(HWND child, UINT message, WPARAM wParam, LPARAM lParam);
