// Runs a block as the other build of the settings library would: the common sources ask LibraryGeneration().
#pragma once

#include "model_generation.h"

namespace qvtest {

class LibraryGenerationScope {
 public:
  explicit LibraryGenerationScope(ModelGeneration generation) : before_(LibraryGeneration()) {
    SetLibraryGeneration(generation);
  }
  ~LibraryGenerationScope() { SetLibraryGeneration(before_); }
  LibraryGenerationScope(const LibraryGenerationScope &) = delete;
  LibraryGenerationScope &operator=(const LibraryGenerationScope &) = delete;

 private:
  ModelGeneration before_;
};

constexpr ModelGeneration kBothGenerations[] = {ModelGeneration::k2016, ModelGeneration::k2012};
inline const char *GenerationName(ModelGeneration g) { return g == ModelGeneration::k2012 ? "2012" : "2016"; }

}  // namespace qvtest
