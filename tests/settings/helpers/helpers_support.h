// What the helper tests share: a compiled model fixture with its model-info record, and a way to change the
// platform's answers about the machine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model_info.h"
#include "qv/platform.h"
#include "vmdc.h"

struct ModelFixture {
  explicit ModelFixture(const std::string &lines)
      : bytes(qv::vmdc::CompileFixture(lines)), file(VmdOpenMemory(bytes)), info(BuildModelInfo(file)) {}
  ~ModelFixture() {
    FreeModelInfo(info);
    VmdCloseFile(file);
  }
  std::vector<std::byte> bytes;
  VmdFile *file;
  ModelInfo *info;
};

template <class Change>
void ChangeMachine(Change change) {
  qv::platform::Settings s = qv::platform::settings();
  change(s);
  qv::platform::save_settings(s);
  qv::platform::reset();
}
