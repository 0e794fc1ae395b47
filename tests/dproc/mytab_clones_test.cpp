// My Tab's item table, the clone plan a layout gives and the clones' two-column geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "mytab_clones.h"
#include "qvtest.h"

namespace mytab_clones_test {

using qv::user::ItemTemplate;

std::vector<LONG> AllAvailable() {
  return BuildMyTabItemTable([](int, LONG) { return true; });
}

TEST(MyTabItemTable, KeepsOnlyGroupsWhoseKeyIsOfferedAndPagesKeepingOne) {
  const std::vector<LONG> all = AllAvailable();
  EXPECT_EQ(all, std::vector<LONG>(MyTabGroupList().begin(), MyTabGroupList().end()));
  // The Finish page has no controls My Tab may take.
  EXPECT_FALSE(FindMyTabGroup(all, 1302, nullptr));

  // No Cover Page key offered: the page leaves; a group whose key stays keeps its unavailable members.
  const std::vector<LONG> some =
      BuildMyTabItemTable([](int page, LONG id) { return page != 112 && id != 1001 && id != 1211; });
  EXPECT_EQ(std::count(some.begin(), some.end(), 112), 0);
  EXPECT_FALSE(FindMyTabGroup(some, 1148, nullptr));
  EXPECT_FALSE(FindMyTabGroup(some, 1000, nullptr));  // its key 1001 is not offered
  MyTabGroup orientation;
  ASSERT_TRUE(FindMyTabGroup(some, 1063, &orientation));
  EXPECT_EQ(orientation.ids, (std::vector<LONG>{1063, 1211, 1020, 1023}));
  EXPECT_EQ(MyTabLayoutCapacity(some) + 2 + 24, MyTabLayoutCapacity(all));  // 1001 1000, and 112's 24 ids

  // Nothing offered: the empty table, and a layout of two entries.
  EXPECT_EQ(BuildMyTabItemTable([](int, LONG) { return false; }), std::vector<LONG>{0});
  EXPECT_EQ(MyTabLayoutCapacity({0}), 2u);
}

TEST(MyTabPlan, WalksTheLayoutColumnByColumn) {
  const std::vector<LONG> table = AllAvailable();
  struct Case {
    const char *name;
    std::vector<LONG> layout;
    std::vector<int> pages;
    std::vector<LONG> ids;
    std::vector<bool> keys, right;
  } cases[] = {
      {"two left, one right",
       {1063, 1001, -1, 1148, 0},
       {100, 112},
       {1063, 1211, 1020, 1023, 1001, 1000, 1148, 1217, 1305, 1308, 1151, 1311},
       {1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0},
       {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}},
      {"a key inside a group brings the rest of it", {1020, -1, 0}, {100}, {1020, 1023}, {1, 0}, {0, 0}},
      {"keys of no group are skipped", {4242, -1, 1865, 0}, {187}, {1865}, {1}, {1}},
      {"only a right column", {-1, 1295, 1301, 0}, {105}, {1295, 1301}, {1, 1}, {1, 1}},
      {"empty", {-1, 0}, {}, {}, {}, {}},
  };
  for (const Case &c : cases) {
    const MyTabPlan plan = PrepareMyTabClones(table, c.layout);
    EXPECT_EQ(plan.hostedPages, c.pages) << c.name;
    std::vector<LONG> ids;
    std::vector<bool> keys, right;
    for (const MyTabCloneEntry &e : plan.clones) {
      ids.push_back(e.id);
      keys.push_back(e.key);
      right.push_back(e.right);
    }
    EXPECT_EQ(ids, c.ids) << c.name;
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_EQ(right, c.right) << c.name;
  }
}

TEST(MyTabCloneClass, OrdinalsNamesAndTheClassesNoCloneIsMadeOf) {
  auto ordinal = [](WORD o) {
    qv::user::SzOrOrd f;
    f.present = f.is_ordinal = true;
    f.ordinal = o;
    return f;
  };
  auto named = [](std::u16string n) {
    qv::user::SzOrOrd f;
    f.present = true;
    f.text = n;
    return f;
  };
  struct Case {
    qv::user::SzOrOrd cls;
    WORD code;
    bool created;
  } cases[] = {
      {ordinal(0x80), 0x80, true},          {ordinal(0x85), 0x85, true},         {ordinal(0x86), 0, false},
      {named(u"ComboBox"), 0x85, true},     {named(u"edit"), 0x81, true},        {named(u"msctls_updown32"), 144, true},
      {named(u"msctls_trackbar32"), 145, true}, {named(u"msctls_progress32"), 146, true},
      {named(u"msctls_statusbar32"), 147, false}, {named(u"msctls_hotkey32"), 148, false},
      {named(u"SysListView32"), 0, false},  {qv::user::SzOrOrd{}, 0, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(MyTabCloneClassCode(c.cls), c.code) << std::string(c.cls.text.begin(), c.cls.text.end());
    EXPECT_EQ(MyTabCloneClassName(c.code) != nullptr, c.created) << c.code;
  }
}

// Template items as a page lays them out: id, class ordinal, x, y, cx, cy.
ItemTemplate Item(DWORD id, WORD cls, short x, short y, short cx, short cy, DWORD style = 0) {
  ItemTemplate t;
  t.id = id;
  t.cls.present = t.cls.is_ordinal = true;
  t.cls.ordinal = cls;
  t.x = x, t.y = y, t.cx = cx, t.cy = cy;
  t.style = style | WS_CHILD | WS_VISIBLE;
  return t;
}

struct Fixture {
  std::map<LONG, ItemTemplate> items;
  std::set<LONG> unavailable;
  MyTabGeometry Layout(const std::vector<MyTabCloneEntry> &clones, bool intro = false) const {
    std::vector<const ItemTemplate *> bound;
    for (const MyTabCloneEntry &c : clones) {
      auto at = items.find(c.id);
      bound.push_back(at == items.end() ? nullptr : &at->second);
    }
    return LayoutMyTabClones(clones, bound, [this](const MyTabCloneEntry &c) { return !unavailable.count(c.id); },
                             intro);
  }
  RECT At(const MyTabGeometry &g, const std::vector<MyTabCloneEntry> &clones, LONG id) const {
    for (size_t i = 0; i < clones.size(); ++i)
      if (clones[i].id == id) return g.places[i].rect;
    ADD_FAILURE() << "no clone " << id;
    return {};
  }
};

Fixture BasicsLike() {
  Fixture f;
  // Label over its combo, and a tall combo list that counts as 16.
  f.items[1001] = Item(1001, 0x82, 124, 7, 122, 8);
  f.items[1000] = Item(1000, 0x85, 124, 17, 122, 120);
  // The output size label moves right by 12; its icon keeps its offset.
  f.items[1036] = Item(1036, 0x82, 124, 33, 110, 8);
  f.items[1141] = Item(1141, 0x82, 236, 32, 10, 10);
  f.items[1040] = Item(1040, 0x85, 124, 43, 122, 120);
  // A label, a hidden combo and a check box below it.
  f.items[1005] = Item(1005, 0x82, 124, 143, 110, 8);
  f.items[1003] = Item(1003, 0x85, 124, 153, 96, 120);
  f.items[1108] = Item(1108, 0x82, 124, 172, 60, 10);
  // An owner-draw-variable combo counts 27.
  f.items[1008] = Item(1008, 0x82, 124, 117, 110, 8);
  f.items[1006] = Item(1006, 0x85, 124, 127, 122, 120, CBS_OWNERDRAWVARIABLE);
  // A button right-aligned in its column.
  f.items[1295] = Item(1295, 0x80, 124, 60, 60, 14);
  return f;
}

std::vector<MyTabCloneEntry> Entries(std::initializer_list<std::pair<LONG, bool>> ids, bool right = false) {
  std::vector<MyTabCloneEntry> out;
  for (auto [id, key] : ids) out.push_back(MyTabCloneEntry{id, 100, key, right});
  return out;
}

TEST(MyTabGeometry, ItemsStackInTheirColumnAndCombosCountWithoutTheirList) {
  const Fixture f = BasicsLike();
  const auto clones = Entries({{1001, true}, {1000, false}, {1036, true}, {1141, false}, {1040, false}});
  const MyTabGeometry g = f.Layout(clones);
  // First item at the column origin, 1 + 4 down; the combo keeps its offset from the key, its list height.
  EXPECT_EQ(f.At(g, clones, 1001).left, 17);
  EXPECT_EQ(f.At(g, clones, 1001).top, 5);
  EXPECT_EQ(f.At(g, clones, 1000).top, 15);
  EXPECT_EQ(f.At(g, clones, 1000).bottom, 135);
  // 122 units wide from 17 end at the column's limit 132.
  EXPECT_EQ(f.At(g, clones, 1000).right, 132);
  // The combo counts 16: the next item starts at 15 + 16 + 4, its key 12 to the right.
  EXPECT_EQ(f.At(g, clones, 1036).top, 35);
  EXPECT_EQ(f.At(g, clones, 1036).left, 29);
  EXPECT_EQ(f.At(g, clones, 1141).left, 29 + 112);
  EXPECT_EQ(f.At(g, clones, 1141).top, 34);
  EXPECT_EQ(g.contentHeight, 35 + 10 + 16);
}

TEST(MyTabGeometry, RightColumnIntroBoxAndRightAlignedButtons) {
  const Fixture f = BasicsLike();
  auto clones = Entries({{1001, true}, {1000, false}}, true);
  const auto more = Entries({{1295, true}}, true);
  clones.insert(clones.end(), more.begin(), more.end());
  const MyTabGeometry g = f.Layout(clones, true);
  EXPECT_EQ(f.At(g, clones, 1001).left, 149);
  EXPECT_EQ(f.At(g, clones, 1001).top, kMyTabIntroBottom + 4);
  EXPECT_EQ(f.At(g, clones, 1000).right, 264);
  // 60 wide, its right edge on the column's limit.
  EXPECT_EQ(f.At(g, clones, 1295).right, 264);
  EXPECT_EQ(f.At(g, clones, 1295).left, 204);
  // Only the right column: the separator spans its height below the box.
  EXPECT_EQ(g.separator.left, 139);
  EXPECT_EQ(g.separator.top, kMyTabIntroBottom - 1 + 4);
  EXPECT_EQ(g.separator.bottom - g.separator.top, g.contentHeight - (kMyTabIntroBottom - 1));
}

TEST(MyTabGeometry, UnavailableControlsTakeNoRoom) {
  Fixture f = BasicsLike();
  const auto clones = Entries({{1005, true}, {1003, false}, {1108, false}, {1008, true}, {1006, false}});
  const MyTabGeometry shown = f.Layout(clones);
  f.unavailable = {1003};
  const MyTabGeometry hidden = f.Layout(clones);
  // The label at 5..13; the combo passes it by 10 + 16 - 8 = 18; the check box moves up by that much.
  EXPECT_EQ(f.At(shown, clones, 1108).top, 5 + 29);
  EXPECT_EQ(f.At(hidden, clones, 1108).top, 5 + 29 - 18);
  // The next item follows the check box; the owner-draw-variable combo counts 27.
  EXPECT_EQ(f.At(hidden, clones, 1008).top, 5 + 29 - 18 + 10 + 4);
  EXPECT_EQ(hidden.contentHeight, f.At(hidden, clones, 1006).top + 27);
  EXPECT_EQ(shown.contentHeight - hidden.contentHeight, 18);

  // A hidden last control gives back all of its room.
  f.unavailable = {1108};
  const auto two = Entries({{1005, true}, {1003, false}, {1108, false}});
  EXPECT_EQ(f.Layout(two).contentHeight, 5 + 10 + 16);
}

TEST(MyTabGeometry, EntriesWithoutTemplateOrOfAnotherClassCreateNothing) {
  Fixture f = BasicsLike();
  f.items[1000].cls.ordinal = 0x86;
  const auto clones = Entries({{1001, true}, {1000, false}, {4711, false}});
  const MyTabGeometry g = f.Layout(clones);
  ASSERT_EQ(g.places.size(), 3u);
  EXPECT_TRUE(g.places[0].create);
  EXPECT_FALSE(g.places[1].create);
  EXPECT_FALSE(g.places[2].create);
}


// Content of the view's 195 units shows no bar; one unit more does, with the view at 195 units, the range two
// units past the content and a page step that never passes the range left.
TEST(MyTabScrolling, ABarOnlyAboveTheViewsHeight) {
  const auto pixels = [](LONG units) { return units * 13 / 8; };  // a base height of 13 pixels
  struct Case {
    LONG content;
    bool shown;
    LONG view, maximum, step;
  } cases[] = {
      {0, false, 0, 0, 0},
      {195, false, 0, 0, 0},
      {196, true, 316, 321, 5},      // (196 + 2) * 13 / 8 = 321; 321 - 316 is less than 4/5 of the view
      {400, true, 316, 653, 253},    // 316 - 316 / 5
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.content);
    const MyTabScroll s = MyTabScrollFor(c.content, pixels);
    EXPECT_EQ(s.shown, c.shown);
    EXPECT_EQ(s.viewHeight, c.view);
    EXPECT_EQ(s.maximum, c.maximum);
    EXPECT_EQ(s.pageStep, c.step);
  }
}

// Every item the pages offer, taken from the shipped templates of both generations into either column, lies
// whole inside the column's 115 units: no control starts left of the column or is cut at its limit.
TEST(MyTabGeometry, EveryItemOfThePageTemplatesFitsAColumnWhole) {
  const std::span<const LONG> list = MyTabGroupList();
  for (const char *file : {"QVPDRJ1S.DLL", "QVPDRA1S.DLL"}) {
    std::u16string path = u"Z:" + (qvtest::driver_dir() / file).u16string();
    std::replace(path.begin(), path.end(), u'/', u'\\');
    HMODULE library = LoadLibraryW(path.c_str());
    ASSERT_NE(library, nullptr) << file;
    size_t at = 0;
    while (at < list.size() && list[at] != 0) {
      const int pageId = int(list[at++]);
      HRSRC found = FindResourceW(library, MAKEINTRESOURCEW(pageId), MAKEINTRESOURCEW(5));
      ASSERT_NE(found, nullptr) << file << " " << pageId;
      const auto tmpl = qv::user::parse_dialog_template(static_cast<const BYTE *>(LockResource(LoadResource(library, found))),
                                                        SizeofResource(library, found));
      ASSERT_TRUE(tmpl.has_value()) << pageId;
      for (; at < list.size() && list[at] != -2; ++at) {
        std::vector<LONG> group;
        for (; list[at] != -1; ++at) group.push_back(list[at]);
        for (const bool right : {false, true}) {
          std::vector<MyTabCloneEntry> clones;
          std::vector<const ItemTemplate *> bound;
          for (LONG id : group) {
            clones.push_back(MyTabCloneEntry{id, pageId, id == group.front(), right});
            auto item = std::find_if(tmpl->items.begin(), tmpl->items.end(),
                                     [&](const ItemTemplate &t) { return LONG(t.id) == id; });
            bound.push_back(item == tmpl->items.end() ? nullptr : &*item);
          }
          if (!bound.front()) continue;  // an item this template does not carry
          const MyTabGeometry g = LayoutMyTabClones(clones, bound, [](const MyTabCloneEntry &) { return true; }, false);
          const LONG origin = right ? 149 : 17, limit = right ? 264 : 132;
          for (size_t i = 0; i < clones.size(); ++i) {
            if (!bound[i]) continue;
            const RECT &r = g.places[i].rect;
            SCOPED_TRACE(std::string(file) + " page " + std::to_string(pageId) + " control " + std::to_string(clones[i].id) +
                         (right ? " right" : " left"));
            EXPECT_GE(r.left, origin);
            EXPECT_LE(r.left + bound[i]->cx, limit);
            EXPECT_EQ(r.right - r.left, bound[i]->cx);
          }
        }
      }
      ++at;
    }
    FreeLibrary(library);
  }
}

}  // namespace mytab_clones_test
