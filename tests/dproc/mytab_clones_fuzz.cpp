// Mutated page templates through the clone builder: the template is walked with the bounded reader, every
// item of a hostable id is bound to a clone, and the geometry keeps each clone inside its column.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mytab_clones.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const bool intro = data[0] & 1;
  // The copy is exactly the template's size, so a read past it is caught by the sanitizer.
  std::vector<BYTE> copy(data + 1, data + size);
  auto t = qv::user::parse_dialog_template(copy.data(), copy.size());
  if (!t) return 0;
  const std::vector<LONG> table = BuildMyTabItemTable([](int, LONG) { return true; });
  std::vector<LONG> layout;
  for (const qv::user::ItemTemplate &item : t->items)
    if (IsMyTabItemKey(table, LONG(item.id))) layout.push_back(LONG(item.id));
  layout.insert(layout.begin() + LONG(layout.size() / 2), -1);
  layout.push_back(0);
  const MyTabPlan plan = PrepareMyTabClones(table, layout);
  std::vector<const qv::user::ItemTemplate *> bound;
  for (const MyTabCloneEntry &c : plan.clones) {
    const qv::user::ItemTemplate *found = nullptr;
    for (const qv::user::ItemTemplate &item : t->items)
      if (LONG(item.id) == c.id) found = &item;
    bound.push_back(found);
  }
  const MyTabGeometry g = LayoutMyTabClones(plan.clones, bound, [](const MyTabCloneEntry &c) { return c.id % 3; },
                                            intro);
  if (g.places.size() != plan.clones.size()) __builtin_trap();
  for (size_t i = 0; i < g.places.size(); ++i) {
    if (!bound[i]) continue;
    const RECT &r = g.places[i].rect;
    const LONG limit = plan.clones[i].right ? 264 : 132;
    if (r.right < r.left || (r.right > limit && r.right != r.left)) __builtin_trap();
    if (g.places[i].create && !MyTabCloneClassName(g.places[i].classCode)) __builtin_trap();
  }
  return 0;
}
