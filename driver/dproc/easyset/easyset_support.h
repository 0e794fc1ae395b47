// What the Easy Set code takes from the rest of the settings library: the printer's default block and the
// model's built-in default watermarks.
#pragma once

#include <windows.h>

#include "default_oemdev.h"
#include "oemdev.h"

// The printer's "DefaultOEMDEV" when it holds a whole block, else the model's default block, else the template.
OEMDEV PrinterDefaultBlock(HANDLE printer);
// The model's default block (the template before the model is loaded).
const OEMDEV &ModelDefaultBlock();
const DefaultWatermarks &BuiltInDefaultWatermarks();
