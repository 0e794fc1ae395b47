// The control table's row layout (the rows are in control_table.cpp).
#pragma once

#include <windows.h>

#include <iterator>
#include <span>

constexpr DWORD kMaxRowIds = 10;
constexpr size_t kControlTableRows = 336;

enum ControlKind : LONG {
  kControlCombo = 1,
  kControlList = 2,
  kControlRadio = 3,
  kControlEdit = 4,
  kControlCheck = 5,
  kControlPush = 6,
};

struct ControlTableRow {
  LONG anDialogs[kMaxRowIds];  // template ids of the pages and dialogs holding the control; 0 ends
  LONG nControlId;
  LONG nKind;
  char szFeature[32];
  char szOption[32];  // radio buttons: the option this button stands for
  LONG nIconControl;  // the stop-icon button beside the control; 0 none
  LONG anCompanions[kMaxRowIds];
  LONG bDeviceData;   // option list and field come from the device-data library
};

// The rows without the terminator.
std::span<const ControlTableRow> ControlTable();
