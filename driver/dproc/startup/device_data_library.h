// The device-data library QVPDRJ1D.DLL beside the settings library: bound once per process, by name, 29 entry
// points. Every caller tests its entry before the call; an empty one skips the feature.
#pragma once

#include <windows.h>

#include <string_view>

enum class DeviceDataEntry {
  DrawPrinterView,
  MIB_IsAccessOK,
  MIB_IsModelOK,
  MIB_OptionRequest,
  MIB_MrkSupRequest,
  MIB_OverlayRequest,
  MIB_FreeOverlayInfo,
  MIB_ProfileRequest,
  MIB_FreeProfileInfo,
  GET_MrkSupItemList,
  DrawLogoImage,
  DrawLogoVersionTab,
  DDProc_DeviceCapabilities,
  DDProc_DlgProc,
  DDProc_FeatureNameItemTable,
  DDProc_FeatureNameValuePtr,
  DDProc_GetPrinterIPAddress,
  DDProc_IsEnableBdcLib,
  DDProc_GetPrinterInfo_MIB,
  DDProc_GetPrinterInfo_MIB2,
  DDProc_GetPrinterStatus_USB,
  DDProc_DeletePrinterStatus_USB,
  DDProc_IsSupportModel_USB,
  DDProc_OptionRequest_USB,
  DDProc_InputTrayStatus_USB,
  DDProc_Chk_ChangeMessage_Staple,
  DDProc_Chk_ChangeMessage_Punch,
  DDProc_Chk_AvailablePunch,
  DDProc_Chk_AvailableStaple,
};
constexpr size_t kDeviceDataEntryCount = 29;

// The name an entry is bound by.
const char *DeviceDataEntryName(DeviceDataEntry entry);
// The bound entry, or null.
FARPROC GetDeviceDataEntry(DeviceDataEntry entry);
template <class Fn>
Fn DeviceDataFunction(DeviceDataEntry entry) {
  return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetDeviceDataEntry(entry)));
}
HMODULE DeviceDataLibrary();

// The device-data library's path by the name form: the own module path with its last twelve characters (the
// length of "QVPDRJ1U.DLL") replaced. Empty when the path is cut short, longer than 256 characters or does not
// end in a twelve-character file name.
std::u16string DeviceDataLibraryPath(std::u16string_view ownModulePath);

// Binds from the library beside `ownModulePath`, loaded in the activation context of `own`; a second call while
// bound does nothing.
void BindDeviceDataLibraryAt(std::u16string_view ownModulePath, HMODULE own = nullptr);
void BindDeviceDataLibrary(HINSTANCE instance);
// Unloads the library and empties the handle and all 29 entries.
void UnbindDeviceDataLibrary();
