// The list view's items and columns, apart from the window that shows them.
#pragma once

#include <string>
#include <vector>

#include "win/commctrl.h"

namespace qv::comctl::listview {

struct Item {
  std::vector<std::u16string> texts{1};  // by sub-item number
  bool text_callback = false;
  LPARAM param = 0;
  UINT state = 0;
  int image = 0;
  int indent = 0;
  const std::u16string &text(int sub) const {
    static const std::u16string empty;
    return sub >= 0 && size_t(sub) < texts.size() ? texts[size_t(sub)] : empty;
  }
  void set_text(int sub, std::u16string t) {
    if (size_t(sub) >= texts.size()) texts.resize(size_t(sub) + 1);
    texts[size_t(sub)] = std::move(t);
  }
};

struct Column {
  int fmt = LVCFMT_LEFT;
  int sub_item = 0;
  int image = -1;
  std::u16string text;
};

}  // namespace qv::comctl::listview
