// The Easy Set strip of the document pages: combo 1132 with the sheet's Easy Sets (and "Untitled" while the
// settings match none), Save 1133 and Edit 1134, and the icon strip's availability rules.
#pragma once

#include <windows.h>

#include "easyset_sheet.h"

inline constexpr int kEasySetCombo = 1132;
inline constexpr int kEasySetSaveButton = 1133;
inline constexpr int kEasySetEditButton = 1134;

// Whether a user may save one more Easy Set: with the administer right while the list holds fewer than 50 in
// all, without it while fewer than 20 are private.
bool MaySaveAnotherEasySet(bool administers, DWORD total, DWORD privateCount);

// Icons 6, 7 and 32-43 need the model's Staple feature, 3-5 and 44-55 its HolePunch feature.
bool IsEasySetIconAvailable(int icon, bool staple, bool punch);
BOOL IsEasySetIconAvailable(int icon);
// The combo index of an icon: how many available icons lie below it; count - 1 when it is not available or not
// below the count; -1 without icons.
int GetEasySetIconComboIndex(int icon, int count, bool staple, bool punch);
// Adds "%03d" of every available icon below the count.
void FillEasySetIconCombo(HWND dialog, int control, int count);

// Sheet-level steps of the strip: the record, lists and list made on a page's first initialisation (with the
// edit rights cached per sheet), freed on the first page's destruction.
void EasySetCombo_OnInit(HWND page, const SheetContext *ctx);
void EasySetCombo_OnDestroy(const SheetContext *ctx);
// The first page to get PSN_APPLY saves the order and lists; others do nothing.
void EasySetCombo_OnApply(HWND page, const SheetContext *ctx);
void FillEasySetCombo(HWND page, const SheetContext *ctx);
void SelectEasySetInCombo(HWND page, const SheetContext *ctx);
void UpdateEasySetButtons(HWND page, const SheetContext *ctx);
// After a change of any setting: untitled, in the block, the list and the combo.
void MarkEasySetUntitled(HWND page, const SheetContext *ctx);
// The entry chosen in the combo applied (none for "Untitled"); the page is then re-activated.
void EasySetCombo_OnSelect(HWND page, const SheetContext *ctx);
