// The model lookups (common/layout) and the one the render core answers from its loaded model.
#pragma once

#include "job_model_lookups.h"

LONG GetModelCapabilityValue(DWORD type);  // of the loaded model
