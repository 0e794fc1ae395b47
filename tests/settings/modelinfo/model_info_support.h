// What the model-info tests share: the record as an owning pointer and the keys of a list.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model_info.h"

struct InfoDeleter {
  void operator()(ModelInfo *m) const { FreeModelInfo(m); }
};
using Info = std::unique_ptr<ModelInfo, InfoDeleter>;

// The keys of a list up to its ending row.
template <class Item>
std::vector<std::string> Keys(const Item *list) {
  std::vector<std::string> keys;
  for (; list && list->head.szKey[0]; ++list) keys.push_back(list->head.szKey);
  return keys;
}
