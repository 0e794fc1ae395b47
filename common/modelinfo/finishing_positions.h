// The finishing positions of the staple and punch options: for each binding position (left, right, top) a group
// {conflict flag, warning slot, replacement option value, change message slot}. The model lists which options
// exist; which of them clash with a binding edge, and what replaces them, is the system's own table.
#pragma once

#include <windows.h>

#include "model_info.h"

constexpr int kFinishingPositionGroups = 3;  // left, right and top binding
constexpr int kFinishingGroupValues = 4;
constexpr LONG kStapleMovedMessage = 5, kPunchMovedMessage = 6;  // ChgMessageStr slots

// One row of a built-in position table: the option's key and, per binding position, whether it clashes and the
// key of the option that replaces it there.
struct FinishingPositionRow {
  const char *key;
  struct {
    bool conflicts;
    const char *replacement;
  } binding[kFinishingPositionGroups];
};

// Writes the groups into the model's staple and punch options that a built-in row names. A replacement the model
// lacks is -1, so the conflict is marked but nothing is changed into an option the device does not have.
void ApplyFinishingPositionTable(ModelInfo *info);
