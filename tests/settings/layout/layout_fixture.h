// A hand-made model (a few paper rows, the booklet and media switches) and a settings block to ask the layout
// rules about.
#pragma once

#include <cstring>
#include <initializer_list>
#include <vector>

#include "layout_geometry.h"
#include "oemdev_block.h"

struct PaperRow {
  const char *key;
  LONG code;
  bool shortEdge = false;
  const char *halfSize = "";
};

class LayoutModel {
 public:
  explicit LayoutModel(std::initializer_list<PaperRow> rows = {}) : papers_(rows.size() + 1) {
    std::size_t i = 0;
    for (const PaperRow &row : rows) {
      PaperSizeItem &item = papers_[i++];
      std::strncpy(item.head.szKey, row.key, sizeof item.head.szKey - 1);
      item.head.nValue = row.code;
      item.anPair[0] = row.shortEdge ? 1 : 0;
      std::strncpy(item.szExtraName, row.halfSize, sizeof item.szExtraName - 1);
    }
    info_.pPaperSize = papers_.data();
  }
  ModelInfo *operator->() { return &info_; }
  ModelInfo *get() { return &info_; }

 private:
  std::vector<PaperSizeItem> papers_;
  ModelInfo info_{};
};

inline OEMDEV TemplateBlock() { return GetOEMDevTemplate(); }
