// The Color Setting dialogs' hook ids: each build offers the device-data library the template of the sheets it
// serves (the plug-in's for 2012, the UI driver's for 2016).
#include <gtest/gtest.h>

#include "color_setting_hooks.h"
#include "library_generation_scope.h"

namespace {

TEST(ColorSettingHooks, HookIdByTypeAndGeneration) {
  struct Case {
    LONG type;
    int of2016, of2012;
  };
  const Case cases[] = {{1, 123, 122},   {3, 123, 128},   {4, 2506, 2505}, {5, 2508, 2507}, {6, 2530, 2529},
                        {7, 2590, 2589}, {2, 125, 124},   {0, 125, 124},   {8, 125, 124},   {-1, 125, 124}};
  for (const Case &c : cases) {
    for (ModelGeneration g : qvtest::kBothGenerations) {
      qvtest::LibraryGenerationScope scope(g);
      EXPECT_EQ(ColorSettingHookId(c.type), g == ModelGeneration::k2012 ? c.of2012 : c.of2016)
          << c.type << " " << qvtest::GenerationName(g);
    }
  }
}

}  // namespace
