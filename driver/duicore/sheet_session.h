// The per-sheet state of the document and printer sheets: made at INIT, checked at every call, gone at DESTROY.
#pragma once

#include <windows.h>
#include <winddiui.h>

#include "sheet_state.h"

enum class SheetKind { Document, Printer };

// The state for a sheet, or null when the heap, the state or the page table cannot be made.
SheetState *CreateSheetSession(SheetKind kind, const void *header);
void DestroySheetSession(SheetState *state);

// The page table of the sheet's mode with the model's titles; cut to 20 pages.
void BuildSheetPageTable(SheetState *state);
void SetSheetPageTitles(SheetState *state);
// The My Tab mode of a document sheet's printer: 0 off, 1 with the other pages, 2 alone.
int SheetMyTabMode(HANDLE printer);

// The forwarding procedure of a page; null for a dialog id the table does not know.
DLGPROC SheetPageProcedure(DWORD dialogId);
