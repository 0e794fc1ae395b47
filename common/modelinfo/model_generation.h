// The driver generation a model record or default block is built for: the PCL XL driver (2016), or the
// PostScript plug-ins and their settings library (2012).
#pragma once

#include "model_info.h"

enum class ModelGeneration { k2016, k2012 };

// BuildModelInfo for a generation; BuildModelInfo(file) is the 2016 form.
ModelInfo *BuildModelInfo(VmdFile *file, ModelGeneration generation);
// The 2012 form reads neither "PrintWithBlack" nor "AddDevInfoToRec" (both stay 0) and starts "SelectColorUI" at 0.
void VmdLoadFeatureSetting2(VmdFile *file, ModelInfo *info, ModelGeneration generation);

// The generation the settings library in this module was built for: one process-wide choice per module (each
// deliverable links its own copy), set once by the library when it is loaded. The 2016 form until then, which
// every test and tool that links the common sources directly gets unless it asks for the other.
ModelGeneration LibraryGeneration();
void SetLibraryGeneration(ModelGeneration generation);
// The model file beside the settings library: "QVPDRJ1D.VMD", or the 2012 library's "QVPDRA1D.VMD".
const char16_t *LibraryModelFileName();
// A sibling of the settings library by its 2016 name ("QVPDRJ1R.DLL"): the same name, or for the 2012 library
// its twin ("QVPDRA1R.DLL").
const char16_t *LibrarySiblingName(const char16_t *name2016);
