// The built-in tray table: each input tray's value and command and, for the seven tray features, the option
// key that stands for that tray. The model's "ALL_InTray" section may replace a row's value and command.
// Also the built-in binding-edge values of the MFP binding list.
#pragma once

#include <windows.h>

#include <array>
#include <string_view>

#include "model_info.h"

struct TrayTableRow {
  char szName[32];
  SHORT nValue;
  char szCommand[128];
  char aszFeatureKey[kTrayFeatureCount][32];
};

constexpr size_t kTrayTableRows = 11;

// The process's tray table (an empty name would end it; every built-in row is named).
std::array<TrayTableRow, kTrayTableRows> &TrayTable();
// Back to the built-in rows (the model load does this before it applies "ALL_InTray").
void ResetTrayTable();

// The feature's number from its section name, or -1.
int TrayFeatureIndex(std::string_view feature);
// 1 and the tray value of the first row whose key for `feature` equals `key`; 0 and nothing written.
BOOL MapTrayFeatureOption(LPCSTR feature, LPCSTR key, SHORT *value);

struct BindingEdgeRow {
  const char *key;
  LONG value;
};
inline constexpr std::array<BindingEdgeRow, 4> kBindingEdgeTable = {{
    {"AutoBinding", 14},
    {"LeftBinding", 15},
    {"RightBinding", 16},
    {"TopBinding", 17},
}};
static_assert(kBindingEdgeTable.size() == 4);
