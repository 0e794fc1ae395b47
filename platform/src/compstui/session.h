// One CommonPropertySheetUIW call: the tree of groups and pages its PFNPROPSHEETUI callers added.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "win/compstui.h"

namespace qv::compstui {

enum class Kind { Ui, Page, Items };

struct Node {
  Kind kind = Kind::Page;
  Node *parent = nullptr;
  PFNPROPSHEETUI pfn = nullptr;  // Ui
  PROPSHEETUI_INFO info{};       // Ui
  LPARAM lparam = 0;             // Ui: the caller's lParam
  HPROPSHEETPAGE page = nullptr;  // Page, Items
  PCOMPROPSHEETUI items = nullptr;  // Items
};

struct Session {
  std::vector<std::unique_ptr<Node>> nodes;
  Node *start = nullptr;
  HWND sheet = nullptr;
  Node *find(HANDLE h);
};

// The page that shows an OPTITEM tree and reports to its callback.
HPROPSHEETPAGE create_items_page(Session &s, Node &node);
// Tells the group that added `node` the result of it.
LONG_PTR set_result(Session &s, Node *node, LRESULT result);
// The indices of the items the page shows: hidden items hide the items below them.
std::vector<WORD> visible_items(const COMPROPSHEETUI &ui);
// The lines the item page shows for the visible items, indented by level.
std::vector<std::u16string> item_lines(const COMPROPSHEETUI &ui);

}  // namespace qv::compstui
