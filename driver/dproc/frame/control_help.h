// Per-control help topics of a page or dialog: pairs of control id and help id.
#pragma once

#include <windows.h>

#include <htmlhelp.h>

#include <span>

#include "dialog_functions.h"

struct ControlHelp {
  int control;
  DWORD help;
};

// The help id of `control` in `table`; 0 when it has none.
inline DWORD FindControlHelp(std::span<const ControlHelp> table, int control) {
  for (const ControlHelp &p : table)
    if (p.control == control) return p.help;
  return 0;
}

// Opens the topic of help id `help` for `window` by context, which both help systems reach; false for 0.
inline bool ShowHelpTopic(HWND window, DWORD help) {
  if (!help) return false;
  ShowContextHelp(window, HELP_CONTEXT, help);
  return true;
}
