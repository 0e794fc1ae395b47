// The combined paper list of one call: the model's paper rows, the printer's custom papers and, when the
// device settings offer them, the spooler forms that pass the server-form filter. The custom papers and forms
// are read through the block's printer-handle slot each time a list is made.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "custom_paper.h"
#include "devmode.h"

struct PaperListForm {
  LONG code;  // 0x1000 + its position among every form the spooler lists
  std::u16string name;
  LONG width, length;  // thousandths of a millimetre
};

class PaperList {
 public:
  PaperList(const OEMDEV *block, const DeviceSettingsBlock *settings);

  LONG size() const { return modelCount_ + customCount() + static_cast<LONG>(forms_.size()); }
  LONG find(LONG code) const;
  std::optional<LONG> codeAt(LONG position) const;
  std::u16string nameAt(LONG position) const;
  // Tenths of a millimetre; nullopt past the list.
  std::optional<std::pair<LONG, LONG>> sizeAt(LONG position, const OEMDEV *block) const;
  // The model's paper row of a position, or null.
  const PaperSizeItem *modelRow(LONG position) const;

 private:
  LONG customCount() const { return custom_ ? custom_->count : 0; }

  const ModelInfo *info_;
  LONG modelCount_ = 0;
  std::optional<qv::stores::CustomPaperData> custom_;
  std::vector<PaperListForm> forms_;
};

// The model's paper row with the code, or null.
const PaperSizeItem *FindModelPaperRow(const ModelInfo *info, LONG code);
