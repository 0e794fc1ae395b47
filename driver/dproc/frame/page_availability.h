// Whether a control of a document page applies to the printer model and the sheet's host at all: the pages hide
// what it rejects, and My Tab offers only what it accepts. A pure function of the model record, the host and,
// for two controls, the printer and the settings.
#pragma once

#include <windows.h>

#include <functional>

#include "model_info.h"
#include "option_item.h"
#include "sheet_context.h"

// Nonzero when the control is available; a control the rules do not name always is. The model is the settings
// library's (else the constraint engine's).
BOOL IsPageControlAvailable(const SheetContext *ctx, int controlId);
BOOL IsControlAvailableFor(const ModelInfo *model, const SheetContext *ctx, int controlId);
// Whether the rules name the control at all.
bool IsRuledPageControl(int controlId);

// The rows of a model option list, each row's size taken from its head; stops at the empty key.
void ForEachOptionHead(const void *list, const std::function<void(const OptionItemHead &, const BYTE *row)> &visit);
