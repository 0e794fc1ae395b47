#include "model_generation.h"

namespace {
ModelGeneration g_generation = ModelGeneration::k2016;
}  // namespace

ModelGeneration LibraryGeneration() { return g_generation; }

void SetLibraryGeneration(ModelGeneration generation) { g_generation = generation; }
