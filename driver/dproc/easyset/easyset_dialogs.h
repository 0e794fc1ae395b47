// The Easy Set dialogs: Save Easy Set (167), Edit Easy Set (168) and Easy Set Option Setting (170).
//
// Edit works on clones of the sheet's entries; the sheet's list and the stores change only on OK, and only
// when every store write succeeded. The working settings, which the summary picture shows each selected entry
// in, are put back when the dialog ends, whatever the result.
#pragma once

#include <windows.h>

#include "easyset_sheet.h"

inline constexpr int kSaveEasySetTemplate = 167;
inline constexpr int kEditEasySetTemplate = 168;
inline constexpr int kEasySetFileTemplate = 169;
inline constexpr int kEasySetOptTemplate = 170;
// Posted by the Edit dialog's list when another item was drawn selected.
inline constexpr UINT kEditSelectionMessage = WM_USER + 768;

// One item of the Edit dialog's list (its item data); the entry comes first, the list's drawing reads it there.
struct EasySetEditItem {
  EasySetEntry *clone;
  BOOL wasCurrent;
  void *record;  // the settings view's record of the entry
  OEMDEV block;  // the working settings at opening
};

// What Option Setting gets: the sheet context first (the frame reads it there) and the clone's flags.
struct EasySetOptRequest {
  const SheetContext *ctx;
  BYTE flags[8];
};

INT_PTR CALLBACK SaveEasySetDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK EditEasySetDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK EasySetOptDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Save's sharing box: {checked, enabled} by the right and the counts (built-in and presets among the shared).
struct SharingBoxState {
  bool checked, enabled;
};
SharingBoxState SaveSharingBoxState(bool administers, DWORD shared, DWORD privateCount);
// Edit's counter: 50 less all stored entries for an administrator, else 20 less the private ones.
int EditEasySetRemaining(bool administers, DWORD shared, DWORD privateCount);
// The HintStr slots of the Edit dialog's situation (33 fixed for an administrator, 34 fixed or shared for a
// user, 35 an empty name); their count.
int EditEasySetSituation(HWND dialog, const SheetContext *ctx, int *slots, int max);
// The process-wide selected item of the Edit dialog; -1 none.
LONG EditEasySetSelection();
