// The process's model as the DEVMODE functions see it.
#include "devmode.h"

namespace {

DevModeModel &Model() {
  static DevModeModel model;
  return model;
}

void (*g_startUp)() = nullptr;

}  // namespace

void SetDevModeModel(const DevModeModel &model) { Model() = model; }
void SetDevModeStartUp(void (*startUp)()) { g_startUp = startUp; }
const DevModeModel &GetDevModeModel() {
  if (g_startUp) g_startUp();
  return Model();
}
