/*
 * Finds the device-data library beside the own module, loads it and looks up its entry points by
 * name. The library handle doubles as the bound mark, and the entries lie in a table indexed by
 * DeviceDataEntry. Binding fills the table first and then publishes some entries as dialog hooks
 * and as the constraint pass's staple and punch checks. Unbinding goes the other way: table and
 * hooks are emptied before the library is freed.
 */
#include "device_data_library.h"

#include "constraint_checks.h"

#include <array>
#include <string>

#include "device_data_hooks.h"
#include "model_generation.h"
#include "settings_helpers.h"

namespace {

// Indexed by DeviceDataEntry, so the order must match the enum exactly: a swapped pair would bind
// a function under the wrong signature.
constexpr std::array<const char *, kDeviceDataEntryCount> kEntryNames = {
    "DrawPrinterView",
    "MIB_IsAccessOK",
    "MIB_IsModelOK",
    "MIB_OptionRequest",
    "MIB_MrkSupRequest",
    "MIB_OverlayRequest",
    "MIB_FreeOverlayInfo",
    "MIB_ProfileRequest",
    "MIB_FreeProfileInfo",
    "GET_MrkSupItemList",
    "DrawLogoImage",
    "DrawLogoVersionTab",
    "DDProc_DeviceCapabilities",
    "DDProc_DlgProc",
    "DDProc_FeatureNameItemTable",
    "DDProc_FeatureNameValuePtr",
    "DDProc_GetPrinterIPAddress",
    "DDProc_IsEnableBdcLib",
    "DDProc_GetPrinterInfo_MIB",
    "DDProc_GetPrinterInfo_MIB2",
    "DDProc_GetPrinterStatus_USB",
    "DDProc_DeletePrinterStatus_USB",
    "DDProc_IsSupportModel_USB",
    "DDProc_OptionRequest_USB",
    "DDProc_InputTrayStatus_USB",
    "DDProc_Chk_ChangeMessage_Staple",
    "DDProc_Chk_ChangeMessage_Punch",
    "DDProc_Chk_AvailablePunch",
    "DDProc_Chk_AvailableStaple",
};

constexpr size_t kOwnNameChars = 12;   // "QVPDRJ1U.DLL"
constexpr size_t kLongestOwnPath = 256;
constexpr char16_t kDeviceDataName[] = u"QVPDRJ1D.DLL";

HMODULE g_library = nullptr;
std::array<FARPROC, kDeviceDataEntryCount> g_entries{};

// Copies from the table whatever it holds, so the same function installs the hooks after binding
// and clears them after the table was emptied. An entry the library lacks is published as null.
void PublishHooks() {
  DeviceDataHooks &hooks = GetDeviceDataHooks();
  hooks.dlgProc = DeviceDataFunction<DDProcDlgProcFn>(DeviceDataEntry::DDProc_DlgProc);
  hooks.drawLogoImage = DeviceDataFunction<DrawLogoImageFn>(DeviceDataEntry::DrawLogoImage);
  hooks.drawLogoVersionTab = DeviceDataFunction<DrawLogoVersionTabFn>(DeviceDataEntry::DrawLogoVersionTab);
  // The constraint pass's staple and punch checks.
  ConstraintServices &checks = ProcessConstraintServices();
  checks.availableStaple = DeviceDataFunction<DeviceFinishingCheck>(DeviceDataEntry::DDProc_Chk_AvailableStaple);
  checks.availablePunch = DeviceDataFunction<DeviceFinishingCheck>(DeviceDataEntry::DDProc_Chk_AvailablePunch);
  checks.changeMessageStaple = DeviceDataFunction<DeviceFinishingCheck>(DeviceDataEntry::DDProc_Chk_ChangeMessage_Staple);
  checks.changeMessagePunch = DeviceDataFunction<DeviceFinishingCheck>(DeviceDataEntry::DDProc_Chk_ChangeMessage_Punch);
}

}  // namespace

const char *DeviceDataEntryName(DeviceDataEntry entry) { return kEntryNames[static_cast<size_t>(entry)]; }
FARPROC GetDeviceDataEntry(DeviceDataEntry entry) { return g_entries[static_cast<size_t>(entry)]; }
HMODULE DeviceDataLibrary() { return g_library; }

// "C:\drv\QVPDRJ1U.DLL" has 19 characters: the first 7, "C:\drv\", are kept and the sibling's name
// is appended.
std::u16string DeviceDataLibraryPath(std::u16string_view path) {
  if (path.size() <= kOwnNameChars || path.size() > kLongestOwnPath) return {};
  std::u16string_view name = path.substr(path.size() - kOwnNameChars);
  // The twelve characters replaced must be the whole file name: a shorter name would cut into the folder.
  if (name.find_first_of(u"\\/:") != std::u16string_view::npos) return {};
  // A separator must stand right before the twelve characters; otherwise they are only the tail of
  // a longer file name.
  char16_t before = path[path.size() - kOwnNameChars - 1];
  if (before != u'\\' && before != u'/' && before != u':') return {};
  return std::u16string(path.substr(0, path.size() - kOwnNameChars)) + LibrarySiblingName(kDeviceDataName);
}

void BindDeviceDataLibraryAt(std::u16string_view ownModulePath, HMODULE own) {
  if (g_library) return;
  std::u16string path = DeviceDataLibraryPath(ownModulePath);
  HMODULE library = path.empty() ? nullptr : LoadLibraryInContextOf(own, path.c_str());
  if (!library) return;
  // A name the library does not export leaves null in its slot and does not stop the binding.
  for (size_t i = 0; i < kDeviceDataEntryCount; ++i) g_entries[i] = GetProcAddress(library, kEntryNames[i]);
  // Set only after a successful load, so a failed attempt can be repeated by a later call.
  g_library = library;
  PublishHooks();
}

void BindDeviceDataLibrary(HINSTANCE instance) {
  if (g_library) return;
  WCHAR path[MAX_PATH + 1] = {};
  // A cut path returns the full buffer size, MAX_PATH + 1, which the length test below catches.
  DWORD length = GetModuleFileNameW(instance, path, MAX_PATH + 1);
  // A path the buffer cut short names some other file: bind nothing.
  if (length == 0 || length > MAX_PATH) return;
  BindDeviceDataLibraryAt(std::u16string_view(path, length), instance);
}

void UnbindDeviceDataLibrary() {
  // The hooks are emptied while the library is still loaded; freeing it first would leave them
  // pointing into unmapped code for a time.
  g_entries.fill(nullptr);
  PublishHooks();
  if (g_library) FreeLibrary(g_library);
  g_library = nullptr;
}
