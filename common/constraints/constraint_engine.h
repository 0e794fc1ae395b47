// The constraint pass: DoConstraints binds the constraint table to the sheet's settings, evaluates the
// model's rules, forces dependent settings (asking first when the rules announce it), marks conflicting
// options, warns on picking one, enables and disables controls and fills the hint lists and stop-icon tips.
#pragma once

#include <windows.h>

#include "constraint_file.h"
#include "constraint_hints.h"
#include "constraint_table.h"

// Pass results.
constexpr int kPassDone = 199;
constexpr int kPassWarned = 101;
constexpr int kPassDeclined = 100;

// Evaluation results.
constexpr LONG kEvaluated = 110;
constexpr LONG kNotAmongItems = 111;

extern "C" QV_EXPORT int WINAPI DoConstraints(int flag, HWND dialog, LPARAM data, int controlId, int deviceOptionIndex);

// The process's rule index and group tables over the loaded rules and the built constraint table.
void BuildRuleIndexTables();
void FreeRuleIndexTables();
// Loads the model (QVPDRJ1D.VMD) and rule file beside the library once and builds every table; later calls
// do nothing. FALSE when no table could be built.
BOOL EnsureConstraintTables();
// Tests and hosts that build the tables from their own model: rules, model and device options given.
void SetUpConstraintTables(VmdFile *ruleFile, const ModelInfo *model, const DeviceOptionFeature *deviceOptions);
void TearDownConstraintTables();

LONG EvaluateRuleExpression(const LONG *values, LONG count, const LONG *itemResults, LONG itemCount);
// The fixed-settings list the pass uses, kept in the sheet's UI state.
FixedSettingsList *SheetFixedSettings(const void *uiState);
