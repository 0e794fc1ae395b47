/*
 * Maps a model's colour-setting type to dialog template ids through one table; the library
 * generation picks the column for hook ids, the calling host picks it for templates.
 */
#include "color_setting_hooks.h"

#include "model_generation.h"

namespace {

struct HookIds {
  LONG type;
  int plugInHosted, uiDriverHosted;
};

// Type 3 shares the UI driver's template with type 1, not the plug-in's.
constexpr HookIds kHookIds[] = {{1, 122, 123},   {3, 128, 123},   {4, 2505, 2506}, {5, 2507, 2508},
                                {6, 2529, 2530}, {7, 2589, 2590}};
constexpr HookIds kOtherType = {0, 124, 125};

HookIds RowOf(LONG colourSettingType) {
  // A type without a row keeps the fallback, so type 2 gives 124 or 125.
  HookIds ids = kOtherType;
  for (const HookIds &row : kHookIds)
    if (row.type == colourSettingType) ids = row;
  return ids;
}

}  // namespace

int ColorSettingHookId(LONG colourSettingType) {
  const HookIds ids = RowOf(colourSettingType);
  return LibraryGeneration() == ModelGeneration::k2012 ? ids.plugInHosted : ids.uiDriverHosted;
}

int ColorSettingTemplateId(LONG colourSettingType, BOOL pluginHost) {
  const HookIds ids = RowOf(colourSettingType);
  return pluginHost ? ids.plugInHosted : ids.uiDriverHosted;
}
