// The hook the settings library offers every page and dialog message to, and the services the hosted dialogs
// share (help, focus, the settings library's path, the RGB source lists by host, list-combo items).
#pragma once

#include <windows.h>

#include <string>

#include "color_lists.h"
#include "sheet_context.h"

namespace ddproc {

using HostedDialogProc = LRESULT (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled);
// Opens the media type dialog over the Configure page whose button was clicked.
using OpenMediaDialogFn = void (*)(HWND page);

// The procedure of each hook id; a member not in the table leaves its messages unhandled.
struct HostedDialogTable {
  struct Row {
    int hookId;
    HostedDialogProc proc;
  };
  const Row *rows;
  size_t count;
  HostedDialogProc class3Of123;  // hook 123 on models of colour-dialog class 3
  OpenMediaDialogFn openMediaDialog;
};
const HostedDialogTable &BuiltHostedDialogs();

constexpr int kHookConfigurePage = 156;
constexpr WPARAM kMediaTypeButton = 1847;  // BN_CLICKED of "Media Type Setting..."

LRESULT DispatchDeviceDialog(const HostedDialogTable &table, LONG colourClass, int hookId, HWND dialog, UINT message,
                             WPARAM wParam, LPARAM lParam, BOOL *handled);

// ---- Shared services ----

// Whether the sheet is the UI driver's (its state's first byte 0) rather than the plug-in's.
bool OnUiDriverHost(const SheetContext *ctx);
void FocusDefaultButton(HWND dialog);
// The sheet's default private settings into `out`: its printer's stored "DefaultOEMDEV" when that holds exactly
// one block; else the library's model defaults with the locale's paper laid over them and, for a driver whose
// name ends with "Mono", the mono colours. FALSE without a context or a model.
bool GetDefaultOEMDev(const SheetContext *ctx, OEMDEV *out);
// The settings library beside this one: the own path with its last twelve characters replaced.
std::u16string GetSettingsLibraryPath(WCHAR *destination);
// The object's RGB source list for the sheet's host: the short list on the UI driver's, else the long one.
const ProfileChoiceEntry *GetTextRGBProfileList(const SheetContext *ctx);
const ProfileChoiceEntry *GetImageRGBProfileList(const SheetContext *ctx);
const ProfileChoiceEntry *GetGraphicsRGBProfileList(const SheetContext *ctx);
// The entry whose id is `id`, or null.
const ProfileChoiceEntry *FindChoice(const ProfileChoiceEntry *list, LONG id);
// An owner-drawn combo item of a list: the entry whose id is the item data, its icon when flagged (the
// profile drawers beside it are in color_frame.h).
void DrawListComboItem(HWND dialog, const DRAWITEMSTRUCT *item, const ProfileChoiceEntry *list);

}  // namespace ddproc
