/*
 * Chooses a default settings block, falling from the printer's stored one to the model's and then
 * to the template, and hands out the model's default watermarks.
 */
#include "easyset_support.h"

#include "devmode.h"
#include "model_load.h"
#include "oemdev_block.h"
#include "settings_helpers.h"

const OEMDEV &ModelDefaultBlock() {
  if (const OEMDEV *given = GetDevModeModel().defaultBlock) return *given;
  return GetOEMDevTemplate();
}

OEMDEV PrinterDefaultBlock(HANDLE printer) {
  OEMDEV block;
  if (printer && ReadDefaultOEMDev(printer, &block)) return block;
  return ModelDefaultBlock();
}

const DefaultWatermarks &BuiltInDefaultWatermarks() { return GetSettingsModel().watermarks; }
