#include "model_generation.h"

namespace {
ModelGeneration g_generation = ModelGeneration::k2016;
}  // namespace

ModelGeneration LibraryGeneration() { return g_generation; }

void SetLibraryGeneration(ModelGeneration generation) { g_generation = generation; }

const char16_t *LibraryModelFileName() {
  return g_generation == ModelGeneration::k2012 ? u"QVPDRA1D.VMD" : u"QVPDRJ1D.VMD";
}
