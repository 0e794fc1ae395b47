// The settings library's model: everything the start-up reads from QVPDRJ1D.VMD, kept for the process.
#pragma once

#include <windows.h>

#include "default_oemdev.h"
#include "devmode.h"
#include "device_options.h"
#include "media_type_lists.h"
#include "model_info.h"
#include "oemdev.h"

struct SettingsModel {
  ModelInfo *info = nullptr;
  OEMDEV defaultBlock{};
  DeviceOptionBlock defaultOptions{};
  DeviceOptionFeature *deviceOptions = nullptr;
  MediaTypeLists *mediaLists = nullptr;
  DefaultWatermarks watermarks{};
  char localePaperKey[32] = {};
  WCHAR modelPath[MAX_PATH] = {};
  DeviceDataCapabilitiesFn deviceCapabilities = nullptr;  // the bound device-data library's
};

SettingsModel &GetSettingsModel();

// Reads the model file beside `instance` (or at `modelPath`) into the process's model and hands it to the
// DEVMODE functions. Without the file every table stays built-in and the default block is the template.
void LoadModelVmd(HINSTANCE instance);
void LoadModelVmdFrom(LPCWSTR modelPath);
// The device-data library's capability answer for Prc_DeviceCapabilities (null: none bound).
void SetModelDeviceCapabilities(DeviceDataCapabilitiesFn answer);
// Frees what the load built and takes the model back from the DEVMODE functions.
void FreeModelVmdData();
