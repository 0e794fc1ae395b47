/*
 * Turns a My Tab layout into a list of controls to clone and a rectangle for each, working on
 * plain data. The built-in group list is filtered into the sheet's item table, the table and a
 * layout give the clone plan, and the plan with its template items gives the geometry. One walker
 * reads the flat id lists for filtering, counting and searching. Nothing is kept between calls, so
 * each step depends only on what the caller passes on. Template items are matched to clones by
 * index, so both lists must keep the same order.
 */
#include "mytab_clones.h"

#include <algorithm>
#include <array>
#include <cwctype>

const MyTabPageRow kMyTabPageTable[kMyTabPageSlots] = {
    {100, "Prop_Basic"},        {101, "Prop_Layout"},          {109, "Prop_Finisher"}, {105, "Prop_Quality"},
    {112, "Prop_CoverPage"},    {190, "Prop_WatermarksForms"}, {187, "Prop_Other"},
};

int MyTabPageSlot(int pageId) {
  for (int i = 0; i < kMyTabPageSlots; ++i)
    if (kMyTabPageTable[i].pageId == pageId) return i;
  return -1;
}

namespace {

constexpr LONG kGroupEnd = -1;
constexpr LONG kPageEnd = -2;

// clang-format off
constexpr LONG kGroupList[] = {
    100, 1063, 1211, 1020, 1023, -1, 1001, 1000, -1, 1036, 1141, 1040, -1,
    1178, 1115, 1227, 1228, 1033, 1206, 1067, -1, 1008, 1006, 1110, -1, 1005, 1003, 1108, -1, 1898, -1,
    1136, 1138, 1140, 1285, -1, 2170, 2504, -1, 1064, 1011, 1012, 1126, 2260, -1, 1014, 1111, 1203, -1,
    1018, 2242, 1145, -1, 1193, 1195, -1, 1287, -1, -2,
    101, 1779, 1112, 1025, 1124, 1125, -1, 1296, 2210, 1031, -1, 1289, -1, 1290, 2279, -1,
    1294, 2211, 1035, 1147, -1, 1204, -1, 1065, 1286, 1113, -1, 1230, 2209, -1, 1128, -1,
    1049, 1046, 2223, -1, 1288, 1052, 2224, -1, 1291, 2212, 1212, -1, 2306, 2307, -1, -2,
    112, 1148, 1217, 1305, 1308, 1151, 1311, -1, 1150, 1152, 1314, 1315, 1153, 1316, -1,
    1149, 1158, 1317, 1156, 1160, 1327, -1, 1214, 1154, 1320, 1321, 1155, 1322, -1, -2,
    190, 1208, 2216, 1280, 2215, 1255, -1, 3103, 3105, 3104, 1326, 3106, 3107, -1, 1276, 2533, -1,
    1205, 1219, 1326, 1279, -1, -2,
    105, 1292, 1060, 1061, -1, 1832, 2280, 1833, -1, 1834, 1835, 2220, -1, 2355, 2356, 2354, -1, 1295, -1,
    1019, 1117, 1028, 1007, 1119, -1, 1165, 1297, 1013, -1, 3156, 3159, -1, 3157, 3160, 3158, -1,
    1304, 1307, -1, 1299, 2544, 1300, -1, 1298, 2213, -1, 1310, 1168, -1, 1009, 1167, -1,
    2347, 2346, 2348, -1, 1301, -1, -2,
    187, 2263, 2264, -1, 2261, 2262, -1, 1218, 1880, 2501, -1, 2527, 2528, -1, 2592, 2591, -1,
    2597, 2596, 2598, -1, 1865, -1, -2,
    0,
};
// clang-format on

// Walks a table's groups: visit(pageId, ids of the group) until it answers true.
template <class Visit>
bool ForEachGroup(std::span<const LONG> table, Visit visit) {
  // The markers are not passed to the visitor: 100, 1063, 1211, -1, 1001, -1, -2, 0 gives two
  // visits for page 100, with {1063, 1211} and {1001}. A table must not contain an empty group,
  // because visitors read the first id unchecked. The size tests end the walk even if the closing
  // 0 is absent.
  size_t i = 0;
  while (i < table.size() && table[i] != 0) {
    const int pageId = int(table[i++]);
    while (i < table.size() && table[i] != kPageEnd && table[i] != 0) {
      const size_t start = i;
      while (i < table.size() && table[i] != kGroupEnd && table[i] != kPageEnd && table[i] != 0) ++i;
      if (visit(pageId, std::span<const LONG>(table.data() + start, i - start))) return true;
      if (i < table.size() && table[i] == kGroupEnd) ++i;
    }
    if (i < table.size() && table[i] == kPageEnd) ++i;
  }
  return false;
}

struct Offset {
  LONG id, dx, dy;
};
// A marker in `dx`, not a distance: the item is pushed against its column's right limit.
constexpr LONG kRightAlign = 0x7FFF;
// These move a whole item, while kControlOffsets moves one control; a control listed in both gets
// the two added.
constexpr Offset kItemOffsets[] = {
    {1036, 12, 0}, {1014, 46, 5}, {1018, 46, 5}, {1295, kRightAlign, 0}, {1834, kRightAlign, 0},
    {2355, kRightAlign, 0},
};
// Only when the item heads its column.
constexpr LONG kHeadOffsetIds[] = {1298, 2213, 1009, 1167, 1310, 1168, 2256, 2257, 2258, 2259};
constexpr Offset kControlOffsets[] = {{2264, 5, 1}, {2262, 5, 1}, {2501, 5, 1}, {2528, 5, 1}, {2596, 5, 1},
                                      {2354, 0, 5}};
// From this control on, the room saved by unavailable controls earlier in the item is no longer
// taken off.
constexpr LONG kShiftStop = 3107;
constexpr LONG kTallComboId = 1053;

const Offset *FindOffset(std::span<const Offset> table, LONG id) {
  for (const Offset &o : table)
    if (o.id == id) return &o;
  return nullptr;
}

}  // namespace

std::span<const LONG> MyTabGroupList() { return kGroupList; }

std::vector<LONG> BuildMyTabItemTable(const MyTabAvailability &available) {
  std::vector<LONG> out;
  int current = 0;
  size_t pageStart = 0;
  // Runs when the page changes and once after the walk, as the walker does not report the end of a
  // page. With no page open it does nothing.
  auto closePage = [&] {
    if (!current) return;
    // Just one entry since pageStart means that only the page id was written.
    if (out.size() == pageStart + 1) out.pop_back();  // a page keeping no group leaves
    else out.push_back(kPageEnd);
  };
  ForEachGroup(kGroupList, [&](int pageId, std::span<const LONG> ids) {
    if (pageId != current) {
      closePage();
      current = pageId;
      pageStart = out.size();
      out.push_back(pageId);
    }
    // Only the group's first id is asked about; the others come along with it. If nothing is
    // available the table is just the closing 0.
    if (available(pageId, ids.front())) {
      out.insert(out.end(), ids.begin(), ids.end());
      out.push_back(kGroupEnd);
    }
    return false;
  });
  closePage();
  out.push_back(0);
  return out;
}

size_t MyTabLayoutCapacity(const std::vector<LONG> &itemTable) {
  size_t n = 0;
  ForEachGroup(itemTable, [&](int, std::span<const LONG> ids) {
    n += ids.size();
    return false;
  });
  // The two extra entries hold the -1 between the columns and the closing 0.
  return n + 2;
}

// The first group in table order wins when an id stands in several, as 1326 does on page 190. A
// null `group` makes this a plain test.
bool FindMyTabGroup(const std::vector<LONG> &itemTable, LONG id, MyTabGroup *group) {
  if (id <= 0) return false;
  return ForEachGroup(itemTable, [&](int pageId, std::span<const LONG> ids) {
    auto at = std::find(ids.begin(), ids.end(), id);
    if (at == ids.end()) return false;
    if (group) {
      group->pageId = pageId;
      // Copies from `id` to the group's end: in 1063, 1211, 1020, 1023 the id 1020 gives 1020 and
      // 1023.
      group->ids.assign(at, ids.end());
    }
    return true;
  });
}

LONG MyTabItemKeyOf(const std::vector<LONG> &itemTable, LONG id) {
  LONG key = 0;
  if (id > 0)
    ForEachGroup(itemTable, [&](int, std::span<const LONG> ids) {
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) return false;
      key = ids.front();
      return true;
    });
  return key;
}

bool IsMyTabItemKey(const std::vector<LONG> &itemTable, LONG id) {
  return id > 0 && ForEachGroup(itemTable, [&](int, std::span<const LONG> ids) { return ids.front() == id; });
}

// Walks the layout once: -1 switches to the right column for good and 0 ends it. Pages are hosted
// in order of first use, and a key whose page would exceed the slots is skipped.
MyTabPlan PrepareMyTabClones(const std::vector<LONG> &itemTable, const std::vector<LONG> &layout) {
  MyTabPlan plan;
  bool right = false;
  for (LONG key : layout) {
    if (key == 0) break;
    if (key == -1) {
      right = true;
      continue;
    }
    MyTabGroup group;
    if (!FindMyTabGroup(itemTable, key, &group)) continue;
    if (std::find(plan.hostedPages.begin(), plan.hostedPages.end(), group.pageId) == plan.hostedPages.end()) {
      if (plan.hostedPages.size() >= size_t(kMyTabPageSlots)) continue;
      plan.hostedPages.push_back(group.pageId);
    }
    // The first control brought in is flagged as key even when it is not its group's key, because
    // the geometry starts a new item at that flag.
    for (size_t i = 0; i < group.ids.size(); ++i)
      plan.clones.push_back(MyTabCloneEntry{group.ids[i], group.pageId, i == 0, right});
  }
  return plan;
}

WORD MyTabCloneClassCode(const qv::user::SzOrOrd &cls) {
  if (!cls.present) return 0;
  if (cls.is_ordinal) return cls.ordinal >= 0x80 && cls.ordinal <= 0x85 ? cls.ordinal : 0;
  static const std::pair<const char16_t *, WORD> kNames[] = {
      {u"button", 0x80},           {u"edit", 0x81},           {u"static", 0x82},
      {u"listbox", 0x83},          {u"scrollbar", 0x84},      {u"combobox", 0x85},
      {u"msctls_updown32", 144},   {u"msctls_trackbar32", 145}, {u"msctls_progress32", 146},
      {u"msctls_statusbar32", 147}, {u"msctls_hotkey32", 148},
  };
  std::u16string lower;
  // Only ASCII letters are lowered, which is enough to match the ASCII names in the table.
  for (char16_t c : cls.text) lower.push_back(c < 0x80 ? char16_t(std::towlower(c)) : c);
  for (const auto &[name, code] : kNames)
    if (lower == name) return code;
  return 0;
}

const WCHAR *MyTabCloneClassName(WORD code) {
  switch (code) {
    case 0x80: return u"Button";
    case 0x81: return u"Edit";
    case 0x82: return u"Static";
    case 0x83: return u"ListBox";
    case 0x84: return u"ScrollBar";
    case 0x85: return u"ComboBox";
    case 144: return u"msctls_updown32";
    case 145: return u"msctls_trackbar32";
    case 146: return u"msctls_progress32";
  }
  return nullptr;
}

MyTabGeometry LayoutMyTabClones(const std::vector<MyTabCloneEntry> &clones,
                                const std::vector<const qv::user::ItemTemplate *> &items,
                                const std::function<bool(const MyTabCloneEntry &)> &available, bool introBox) {
  // Left edges and right limits of the two columns, each 115 units wide.
  constexpr LONG kOrigin[2] = {17, 149};
  constexpr LONG kLimit[2] = {132, 264};
  const LONG top = introBox ? kMyTabIntroBottom : 1;
  LONG bottom[2] = {top, top};
  bool headed[2] = {false, false};
  MyTabGeometry g;
  g.places.resize(clones.size());

  int column = 0;
  // `shift` is the height given up by unavailable controls of the current item; later controls
  // move up by it.
  LONG shift = 0, itemY = 0, itemDx = 0, itemDy = 0, keyX = 0, keyY = 0;
  bool inItem = false;
  // Column bottoms are kept unshifted while an item is open, so the saved height comes off here.
  // This must run before `column` changes, or the wrong column would be corrected.
  auto endItem = [&] {
    if (inItem) bottom[column] -= shift;
    shift = 0;
    inItem = false;
  };
  for (size_t i = 0; i < clones.size(); ++i) {
    const MyTabCloneEntry &c = clones[i];
    const qv::user::ItemTemplate *t = i < items.size() ? items[i] : nullptr;
    if (c.key || !inItem) {
      endItem();
      column = c.right ? 1 : 0;
      inItem = true;
      itemY = bottom[column] + 4;
      // The key's template position becomes the item's origin, and the other controls keep their
      // template distance from it.
      keyX = t ? t->x : 0;
      keyY = t ? t->y : 0;
      itemDx = itemDy = 0;
      if (const Offset *o = FindOffset(kItemOffsets, c.id)) {
        if (o->dx == kRightAlign) {
          const Offset *own = FindOffset(kControlOffsets, c.id);
          // The control's own offset is taken off here because it is added again below. A key 50
          // wide in the left column gets 65, so it runs from 82 to the limit 132.
          itemDx = kLimit[column] - kOrigin[column] - (own ? own->dx : 0) - (t ? t->cx : 0);
        } else {
          itemDx = o->dx;
          itemDy = o->dy;
        }
      } else if (!headed[column] && std::find(std::begin(kHeadOffsetIds), std::end(kHeadOffsetIds), c.id) !=
                                          std::end(kHeadOffsetIds)) {
        itemDy = 5;
      }
      headed[column] = true;
    }
    if (!t) continue;
    if (c.id == kShiftStop) shift = 0;
    LONG cdx = 0, cdy = 0;
    if (const Offset *o = FindOffset(kControlOffsets, c.id)) cdx = o->dx, cdy = o->dy;
    MyTabClonePlace &p = g.places[i];
    p.classCode = MyTabCloneClassCode(t->cls);
    p.create = MyTabCloneClassName(p.classCode) != nullptr;
    p.style = t->style;
    p.exstyle = t->exstyle;
    const LONG left = kOrigin[column] + itemDx + cdx + (t->x - keyX);
    const LONG rawTop = itemY + itemDy + cdy + (t->y - keyY);
    LONG counted = t->cy;
    // A combo box's template height includes its drop-down list, so the column counts only the
    // closed height. The rectangle keeps the full height.
    if (p.classCode == 0x85) counted = (c.id == kTallComboId || (t->style & CBS_OWNERDRAWVARIABLE)) ? 27 : 16;
    const LONG rawBottom = rawTop + counted;
    // With the bottom at 20, an unavailable control from 24 to 34 adds 14, and a control at 36
    // then lands at 22. This must come before the bottom is raised, since it measures the growth.
    if (!available(c) && rawBottom > bottom[column]) shift += rawBottom - bottom[column];
    // The right edge is cut at the column's limit (a control past it gets no width).
    const LONG right = std::max(left, std::min<LONG>(left + t->cx, kLimit[column]));
    p.rect = RECT{left, rawTop - shift, right, rawTop - shift + t->cy};
    p.countedBottom = rawBottom - shift;
    bottom[column] = std::max(bottom[column], rawBottom);
  }
  endItem();
  const LONG content = std::max(bottom[0], bottom[1]);
  const LONG lineTop = introBox ? kMyTabIntroBottom - 1 : 0;
  g.contentHeight = content;
  // The line ends 4 units below the content with or without the introduction box: content 200
  // gives 72 to 204 with it, 4 to 204 without.
  g.separator = RECT{139, lineTop + 4, 140, lineTop + 4 + std::max<LONG>(0, content - lineTop)};
  return g;
}

MyTabScroll MyTabScrollFor(LONG contentUnits, const std::function<LONG(LONG units)> &toPixels) {
  MyTabScroll s;
  if (contentUnits <= kMyTabViewHeight) return s;
  s.shown = true;
  s.viewHeight = toPixels(kMyTabViewHeight);
  s.maximum = toPixels(contentUnits + 2);
  // At 2 pixels a unit, content 245 gives a view of 390 and a maximum of 494; the page step is
  // 104, smaller than four fifths of the view, 312.
  s.pageStep = std::min(s.maximum - s.viewHeight, s.viewHeight - s.viewHeight / 5);
  return s;
}
