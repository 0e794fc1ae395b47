// DDProc_DlgProc over the built members, and the services the hosted dialogs share.
#include "hosted_dialogs.h"

#include <cstring>
#include <iterator>
#include <string>

#include "color_frame.h"
#include "ddproc_state.h"
#include "media_dialogs.h"
#include "dialog_functions.h"
#include "model_text.h"
#include "mono_driver.h"
#include "settings_helpers.h"

namespace ddproc {

namespace {

constexpr int kDefaultButton = 1032;
// The last twelve characters of the module path are taken as the file name. The names put in their
// place are twelve characters long too, so the path keeps its length.
constexpr size_t kOwnNameChars = 12;  // "QVPDRJ1D.DLL"

// `object` indexes the lists: 0 text, 1 image, 2 graphics. It is not range-checked, so callers
// pass only these.
const ProfileChoiceEntry *RgbList(const SheetContext *ctx, size_t object) {
  ColorChoiceLists &l = ColorLists();
  return OnUiDriverHost(ctx) ? l.rgbShort[object] : l.rgbLong[object];
}

}  // namespace

// A null context or a null state counts as the plug-in's host and so gets the long RGB lists.
bool OnUiDriverHost(const SheetContext *ctx) {
  const auto *state = ctx ? reinterpret_cast<const BYTE *>(ctx->lParam) : nullptr;
  return state && state[0] == 0;
}

bool GetDefaultOEMDev(const SheetContext *ctx, OEMDEV *out) {
  const DeviceDataState &d = DeviceData();
  if (!ctx || !out || !d.model.info) return false;
  HANDLE printer = GetSheetPrinter(ctx);
  // Both "no printer" values become null, so the tests below need only one check.
  if (printer == INVALID_HANDLE_VALUE) printer = nullptr;
  if (printer && ReadDefaultOEMDev(printer, out)) return true;
  // The layers go on in order: model defaults, locale paper, mono colours. Each may overwrite the
  // one before. If the model file can't be opened, the paper step is skipped and the result is
  // still true.
  std::memcpy(out, &d.model.defaultBlock, sizeof(OEMDEV));
  // The locale's paper over the model's defaults, from the model file read anew.
  const std::u16string path = DeviceModelPath(d.self);
  if (VmdFile *file = path.empty() ? nullptr : VmdOpenFile(path.c_str())) {
    ApplyLocalePaperDefaults(d.model.info, file, out);
    VmdCloseFile(file);
  }
  if (printer && IsMonoDriver(printer, nullptr)) ForceMonoSettings(out);
  return true;
}

const HostedDialogTable &BuiltHostedDialogs() {
  static constexpr HostedDialogTable::Row rows[] = {
      {122, ColorSetting122_DlgProc},   {123, ColorSetting123_DlgProc},   {124, ColorSetting124_DlgProc},
      {125, ColorSetting125_DlgProc},   {128, ColorSetting128_DlgProc},   {2505, ColorSetting2505_DlgProc},
      {2506, ColorSetting2506_DlgProc}, {2507, ColorSetting2507_DlgProc}, {2508, ColorSetting2508_DlgProc},
      {2529, ColorSetting2529_DlgProc}, {2530, ColorSetting2530_DlgProc}, {2589, ColorSetting2589_DlgProc},
      {2590, ColorSetting2590_DlgProc}};
  static const HostedDialogTable table{rows, std::size(rows), ColorSetting123Type3_DlgProc, OpenMediaTypeDialog};
  return table;
}

void FocusDefaultButton(HWND dialog) {
  HWND button = GetDlgItem(dialog, kDefaultButton);
  // With lParam 1 the message takes a window handle and also moves the default-button border,
  // which SetFocus alone would leave behind.
  if (button && GetFocus() != button) SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(button), 1);
}

std::u16string GetSettingsLibraryPath(WCHAR *destination) {
  WCHAR own[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(DeviceData().self, own, MAX_PATH);
  std::u16string path;
  // A result of MAX_PATH means the path was cut off. That, a failed call or too short a path
  // leaves the result empty. A path of 17 characters keeps its first 5, the folder with its
  // backslash.
  if (n >= kOwnNameChars && n < MAX_PATH) {
    path.assign(own, n - kOwnNameChars);
#if QV_GEN_2012
    path += u"QVPDRA1U.DLL";
#else
    path += u"QVPDRJ1U.DLL";
#endif
  }
  // The destination must hold MAX_PATH characters.
  if (destination) CopyWideField(destination, MAX_PATH, path.c_str());
  return path;
}

const ProfileChoiceEntry *GetTextRGBProfileList(const SheetContext *ctx) { return RgbList(ctx, 0); }
const ProfileChoiceEntry *GetImageRGBProfileList(const SheetContext *ctx) { return RgbList(ctx, 1); }
const ProfileChoiceEntry *GetGraphicsRGBProfileList(const SheetContext *ctx) { return RgbList(ctx, 2); }

// A list ends at the entry with an empty key; a null list finds nothing.
const ProfileChoiceEntry *FindChoice(const ProfileChoiceEntry *list, LONG id) {
  for (; list && list->head.szKey[0]; ++list)
    if (list->head.nValue == id) return list;
  return nullptr;
}

}  // namespace ddproc

using namespace ddproc;

QV_EXPORT LRESULT WINAPI DDProc_DlgProc(int hookId, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                                        BOOL *handled) {
  const DeviceDataState &state = DeviceData();
  // Without a model the class is 1, so hook 123 keeps its table procedure; only class 3 swaps it.
  const LONG colourClass = state.model.info ? state.model.info->Dlg_ColorSetting : 1;
  return DispatchDeviceDialog(BuiltHostedDialogs(), colourClass, hookId, dialog, message, wParam, lParam, handled);
}
