// The driver generation a model record or default block is built for: the PCL XL driver (2016), or the
// PostScript plug-ins and their settings library (2012).
#pragma once

#include "model_info.h"

enum class ModelGeneration { k2016, k2012 };

// BuildModelInfo for a generation; BuildModelInfo(file) is the 2016 form.
ModelInfo *BuildModelInfo(VmdFile *file, ModelGeneration generation);
// The 2012 form reads neither "PrintWithBlack" nor "AddDevInfoToRec" (both stay 0) and starts "SelectColorUI" at 0.
void VmdLoadFeatureSetting2(VmdFile *file, ModelInfo *info, ModelGeneration generation);
