// What the default-block tests share: a model file and its model-info record, and the block built over them.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "default_oemdev.h"
#include "oemdev_block.h"

// The model line that makes the device a colour one.
inline const std::string kColour = "[DevInfo] pairs32\nColorDevice TRUE\n";

struct BuiltDefaults {
  OEMDEV block;
  LibraryDefaults library;
};

// Builds the model-info record and the default block (from the template) over `file`, which stays open.
inline std::unique_ptr<BuiltDefaults> BuildOver(VmdFile *file, LPCSTR localeKey, LONG ownFlag = 1) {
  auto out = std::make_unique<BuiltDefaults>();
  ModelInfo *info = BuildModelInfo(file);
  out->block = GetOEMDevTemplate();
  GetLibraryDefaults() = {};
  BuildDefaultOEMDev(file, info, &out->block, ownFlag, localeKey, u"/nowhere/QVPDRJ1P.DLL", u"QVPDRJ1F.DLL");
  out->library = GetLibraryDefaults();
  FreeModelInfo(info);
  return out;
}
