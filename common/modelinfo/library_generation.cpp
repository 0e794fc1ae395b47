/*
 * Keeps one generation value for the whole module and derives file names from it on each call, so
 * a name asked for before the setter has run is the 2016 one.
 */
#include "model_generation.h"

#include <string_view>

namespace {
ModelGeneration g_generation = ModelGeneration::k2016;
}  // namespace

ModelGeneration LibraryGeneration() { return g_generation; }

void SetLibraryGeneration(ModelGeneration generation) { g_generation = generation; }

const char16_t *LibraryModelFileName() {
  return g_generation == ModelGeneration::k2012 ? u"QVPDRA1D.VMD" : u"QVPDRJ1D.VMD";
}

const char16_t *LibrarySiblingName(const char16_t *name2016) {
  struct Twin {
    const char16_t *of2016, *of2012;
  };
  static constexpr Twin kTwins[] = {{u"QVPDRJ1R.DLL", u"QVPDRA1R.DLL"},
                                    {u"QVPDRJ1S.DLL", u"QVPDRA1S.DLL"},
                                    {u"QVPDRJ1D.DLL", u"QVPDRA1D.DLL"}};
  if (g_generation != ModelGeneration::k2012 || !name2016) return name2016;
  // The views compare characters, not pointers, and case counts: "qvpdrj1r.dll" or an unlisted
  // name comes back unchanged.
  for (const Twin &t : kTwins)
    if (std::u16string_view(t.of2016) == name2016) return t.of2012;
  return name2016;
}
