// The UI driver's own module, recorded at load, and what it binds of the settings library beside it.
#pragma once

#include <windows.h>

#include "devmode.h"

HMODULE UiModule();
void SetUiModule(HMODULE module);

// The settings library's DEVMODE exports, bound by name once per process; the library stays loaded for the
// process. A missing library or export leaves its pointer empty.
struct SettingsLibrary {
  HMODULE module = nullptr;
  decltype(&Prc_GetDriverVersion) getDriverVersion = nullptr;
  decltype(&Prc_ResetDocDMode) resetDocDMode = nullptr;
  decltype(&Prc_ResetDevDMode) resetDevDMode = nullptr;
  decltype(&Prc_UpdateCmnDModeArea) updateCmnDModeArea = nullptr;
  decltype(&Prc_MergeDMode) mergeDMode = nullptr;
};
const SettingsLibrary &BindSettingsLibrary();

// The model's maximum copy count from the model description beside the UI driver; 0 without one.
LONG ModelMaximumCopies();
