// The one source of the settings library that is compiled once per generation (QV_GEN_2012): every variant
// of the shared sources asks LibraryGeneration(), which DllMain sets from here.
#include "build_generation.h"

ModelGeneration BuiltGeneration() {
#if QV_GEN_2012
  return ModelGeneration::k2012;
#else
  return ModelGeneration::k2016;
#endif
}
