// A sheet's Easy Sets and lists: the lists loaded once per sheet (forms, watermarks with their order, the ten
// per-page lists), an Easy Set applied to the working settings, and the choice of the current Easy Set.
//
// Applying is all-or-nothing: the entry is read into a copy of the working block and of the lists, and they are
// committed only when the whole body was read.
#pragma once

#include <windows.h>

#include "device_options.h"
#include "easyset_item_tips.h"
#include "easyset_store.h"
#include "form_store.h"
#include "sheet_context.h"

// Easy Set states in the block.
inline constexpr BYTE kEasySetDefault = 0;
inline constexpr BYTE kEasySetShared = 1;
inline constexpr BYTE kEasySetPrivate = 2;
inline constexpr BYTE kEasySetUntitled = 3;

struct EasySetSheet {
  EasySetList *list = nullptr;
  bool formsLoaded = false, watermarksLoaded = false, interSheetsLoaded = false, profilesLoaded = false;
  qv::stores::FormList *forms = nullptr;               // overlay kinds 1 and 2
  qv::stores::DeviceOverlayList *deviceForms = nullptr;  // the other kinds
  qv::stores::InterSheetList *interSheets[10] = {};
  // The profile buffers this sheet read into the UI state (RGB source, simulation, destination): only these are
  // freed with the sheet, a buffer a host put there stays its own.
  void *ownProfiles[3] = {};
  // The administrator's fixed settings ("DD-FixSetting"), read at every load.
  FixSettingData fixSetting{};
  // The middle server's update count when the lists were loaded: the sheet's answers are stored at Apply only
  // while no one else has changed the server's record since.
  bool updateCountRead = false;
  DWORD updateCountAtLoad = 0;
  // Kept per sheet: another sheet's pages must not change this one's buttons.
  BOOL canEditEasySet = TRUE;
  BOOL isConnection = FALSE;
  HWND savingPage = nullptr;
  // The comments shown beside the strip combo's dropped items.
  ItemTipState tips;
};

// The sheet's record, made on first use when `create`; none without a UI state.
EasySetSheet *GetEasySetSheet(const SheetContext *ctx, bool create);
// Frees the list and the lists and forgets the record (the first page destroyed does it).
void FreeEasySetSheet(const SheetContext *ctx);

// Also the user's authentication settings and the middle server's answers, each once per sheet. TRUE when the
// printer holds the administrator's fixed settings (read into the sheet's record).
BOOL LoadSheetLists(const SheetContext *ctx);
// Writes back what the sheet loaded, the user's authentication settings with it; the middle-server answers the
// sheet edited become the stored ones only while UpdateCount is still what the load read.
BOOL SaveSheetLists(const SheetContext *ctx);
// The lists an Easy Set built from this sheet carries; `forms` holds the form rows the view points at.
EasySetListsView SheetListsView(const SheetContext *ctx, std::vector<EasySetForm> *forms);
// Before Vista a connection spooling EMF cannot keep a TYPE2 copy protect chosen at print time: it is switched off
// and its option put back to the printer's default. TRUE when the block changed.
BOOL FixCopyProtectForEmfSpool(const SheetContext *ctx, OEMDEV *block);
// The sheet's Easy Set list, loaded on first use with the current entry chosen from the settings.
EasySetList *GetSheetEasySetList(const SheetContext *ctx);

BOOL ParseEasySetText(const SheetContext *ctx, const EasySetEntry *entry, OEMDEV *block);
// TRUE when the entry was applied (the whole body read); otherwise nothing of the sheet changed.
BOOL ApplyEasySetLists(const EasySetEntry *entry, const SheetContext *ctx);
void SelectCurrentEasySet(const SheetContext *ctx, EasySetList *list, BOOL apply);
// The block's state and name for the list's current entry (untitled without one); TRUE when they changed.
BOOL SetEasySetStateFromEntry(const EasySetList *list, OEMDEV *block);
void MarkBlockUntitled(OEMDEV *block);

// 1 when the watermark position was out of range and reset.
int FixFormListPosition(DWORD formCount, DWORD publicCount, DWORD privateCount, OEMDEV *block);
int FixFormListPositionForSheet(const SheetContext *ctx, OEMDEV *block);
// The sheet's order built anew from carried rows: rows naming a watermark of their list, then every watermark
// no row names (public first).
void MergeWatermarkOrder(const SheetContext *ctx, const qv::stores::WatermarkOrderEntry *rows, DWORD count);
