// The process's model as the DEVMODE functions see it.
#include "devmode.h"

namespace {

DevModeModel &Model() {
  static DevModeModel model;
  return model;
}

}  // namespace

void SetDevModeModel(const DevModeModel &model) { Model() = model; }
const DevModeModel &GetDevModeModel() { return Model(); }
