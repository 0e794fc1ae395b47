// The colour setting dialogs' shared frame: the binding to the settings library, the sheet's printer-resident
// profiles, the catalogue of controls (fill, select and store of each), and one procedure that runs every
// member from its table.
#pragma once

#include <windows.h>

#include <cstddef>
#include <span>

#include "color_lists.h"
#include "display_strings.h"
#include "oemdev.h"
#include "sheet_context.h"

namespace ddproc {

// ---- Printer-resident profiles of the sheet ----

enum class DeviceProfileKind { RgbSource, Simulation, Destination };
constexpr DWORD kMaxDeviceProfiles = 12;  // the records each of the sheet's lists holds
// The number of profiles (bounded to the records the list holds); 0 without a sheet.
DWORD DeviceProfileCount(const SheetContext *ctx, DeviceProfileKind kind);
// Copies profile `index` out of the sheet's list; FALSE when there is none.
bool DeviceProfileAt(const SheetContext *ctx, DeviceProfileKind kind, DWORD index, OEMDevProfile *out);
// The profile's caption (kProfileCaptionChars characters) with the model's location texts.
bool DeviceProfileCaption(const SheetContext *ctx, DeviceProfileKind kind, DWORD index, WCHAR *out);

// ---- The settings library while a colour dialog is up ----

using DoConstraintsFn = int(WINAPI *)(int flag, HWND dialog, LPARAM tooltip, int controlId, int option);
using DispHintControlFn = void(WINAPI *)(HWND dialog, const SheetContext *ctx, int dialogId);
using ReqDrawStopInfoIconExpFn = void(WINAPI *)(HWND dialog, int iconId, const DRAWITEMSTRUCT *item);

struct ColorDialogBinding {
  HMODULE library = nullptr;
  DoConstraintsFn doConstraints = nullptr;
  DispHintControlFn dispHint = nullptr;
  ReqDrawStopInfoIconExpFn drawIcon = nullptr;
  HWND tooltip = nullptr;
  WORD hintId = 0;
  int users = 0;  // dialogs that bound it and are not yet destroyed
};
ColorDialogBinding &ColorBinding();
// Keeps the context on the dialog, loads the settings library (first user only) and runs its set-up entries.
void BindColorDialogServices(HWND dialog, const SheetContext *ctx, WORD hintId);
// The dialog's end: the last user frees the library and clears every bound entry.
void ReleaseColorDialogServices();
// The same for any hosted dialog, with its own label table; and a plain use of the library (the opener's).
void BindSettingsLibrary(HWND dialog, const SheetContext *ctx, WORD hintId, const DisplayStringRow *labels);
HMODULE AcquireSettingsLibrary();
void ReleaseSettingsLibrary();

// ---- The catalogue ----

enum class ColorControlKind : BYTE {
  List,            // a plain list: item data is the field's value
  RgbSource,       // the object's RGB list, then the device RGB profiles at 256 + i; value and record
  Destination,     // the model's one entry, then device destination profiles at 128 + i; by index
  Simulation,      // "SimulationProf", then device simulation profiles at 128 + i
  Check,           // a check box: 1 or 0
  GraphicsMatch,   // the radio pair 1477/1475 and the graphics fields taken from image or text
};

struct ColorControl {
  int id;
  ColorControlKind kind;
  const ProfileChoiceEntry *(*list)(const SheetContext *ctx);
  WORD field, width;  // the value's place in OEMDEV
  WORD record;        // the profile record's place, 0 for none
  bool fallback;      // no matching item: item 0 is selected and stored
  DeviceProfileKind profiles;
};
// The catalogue row of control `id` (1475 answers the radio pair's row); null for other ids.
const ColorControl *FindColorControl(int id);

struct FieldSpan {
  WORD offset, size;
};

// What a member does when it becomes active again (after a message box or the profile manager).
enum class OnActivate : BYTE {
  Nothing,        // not taken
  Select,         // constraints and hint, then every select
  Refill,         // constraints and hint, then fill and select
  SelectOnly,     // constraints and hint, then the selects of `activateSelect`
};

// What the graphics radios take from the object they follow besides its colour match, gray and halftone.
enum class GraphicsFollow : BYTE {
  Settings,           // nothing more
  Source,             // the RGB source's value
  SourceWithProfile,  // the RGB source's value and its profile record
};

// What a member is made of; ids name catalogue rows.
struct ColorMember {
  int templateId;
  WORD hintId;
  DWORD helpContext;
  std::span<const int> fill, select, store;
  std::span<const int> changes;   // combos (CBN_SELENDOK) and buttons (clicks) run through the change step
  std::span<const int> measured;  // combos measured 16 pixels high
  std::span<const int> icons;     // owner-drawn icon buttons the settings library draws
  std::span<const int> readOnly;
  const DWORD *helpIds;           // {control, context} pairs ended by {0, 0}
  std::span<const FieldSpan> defaults;
  bool downloadManager = false;   // has 1393
  bool manageProfiles = false;    // 1529 and 1528 follow the model's profile-management switch
  GraphicsFollow graphics = GraphicsFollow::Settings;
  bool rgbIndexOnly = false;      // an RGB source stores its value alone, never the profile record
  bool refill = true;             // takes the host's message 1124 (refill after the profile manager)
  bool storeGraphicsAfterRefill = false;
  OnActivate activate = OnActivate::Nothing;
  std::span<const int> activateSelect = {};
};

void FillColorControl(HWND dialog, const SheetContext *ctx, const ColorControl &c);
void SelectColorControl(HWND dialog, const SheetContext *ctx, const ColorControl &c, const ColorMember *member);
void StoreColorControl(HWND dialog, const SheetContext *ctx, const ColorControl &c, const ColorMember *member);

// Runs message `message` of `member`'s dialog; sets *handled for what it takes.
LRESULT RunColorMember(const ColorMember &member, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                       BOOL *handled);

// ---- Shared services of the hosted dialogs ----

// The device RGB profiles after the combo's items (none on the UI driver's host), item data 256 + i.
void AppendDeviceRGBProfiles(HWND dialog, int comboId);
// nSimProfileMode and SimProfile from combo 1524's choice.
void StoreSimulationProf(HWND dialog);
void DrawRGBProfileItem(HWND dialog, const DRAWITEMSTRUCT *item, const ProfileChoiceEntry *list);
void DrawSimulationProfileItem(HWND dialog, const DRAWITEMSTRUCT *item, const ProfileChoiceEntry *list);
void DrawDestinationProfileItem(HWND dialog, const DRAWITEMSTRUCT *item, const ProfileChoiceEntry *list);

// The built members' procedures.
LRESULT ColorSetting2505_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled);
LRESULT ColorSetting122_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled);
LRESULT ColorSetting123_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled);
LRESULT ColorSetting123Type3_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled);
LRESULT ColorSetting124_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled);
LRESULT ColorSetting125_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled);
LRESULT ColorSetting128_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled);
LRESULT ColorSetting2506_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled);
LRESULT ColorSetting2507_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled);
LRESULT ColorSetting2508_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled);
LRESULT ColorSetting2529_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled);
LRESULT ColorSetting2530_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled);
LRESULT ColorSetting2589_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled);
LRESULT ColorSetting2590_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, BOOL *handled);

}  // namespace ddproc
