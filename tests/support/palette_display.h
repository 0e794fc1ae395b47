// The display switched to 8 bits (a palette display) for a scope's length, and back to true colour after it.
#pragma once

#include <windows.h>

namespace qvtest {

struct PaletteDisplay {
  PaletteDisplay() {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_BITSPERPEL;
    mode.dmBitsPerPel = 8;
    ok = ChangeDisplaySettingsW(&mode, 0) == DISP_CHANGE_SUCCESSFUL;
  }
  ~PaletteDisplay() { ChangeDisplaySettingsW(nullptr, 0); }
  PaletteDisplay(const PaletteDisplay &) = delete;
  PaletteDisplay &operator=(const PaletteDisplay &) = delete;
  bool ok = false;
};

}  // namespace qvtest
