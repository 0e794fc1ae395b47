// What My Tab takes from the other pages and where it puts it: the pages it can host, the groups of controls
// each page offers (an item; its first id is the item key), the sheet's item table, the clone plan a layout
// gives, and the two-column geometry of the clones in dialog units. No windows here, so it is tested and
// fuzzed on its own.
#pragma once

#include <windows.h>

#include <functional>
#include <span>
#include <vector>

#include "qv/dialog_template.h"

constexpr int kMyTabPageId = 800;
constexpr int kMyTabChildId = 802;
constexpr int kMyTabPageSlots = 7;
// Content taller than this (dialog units) scrolls.
constexpr LONG kMyTabViewHeight = 195;
// The scroll bar of content `contentUnits` high (dialog units, the stored height): none up to the view's height;
// above it the view and the range (content + 2 units) in pixels, and a page step of the smaller of the range
// left beyond the view and four fifths of the view. `toPixels` maps vertical dialog units to pixels.
struct MyTabScroll {
  bool shown = false;
  LONG viewHeight = 0, maximum = 0, pageStep = 0;
};
MyTabScroll MyTabScrollFor(LONG contentUnits, const std::function<LONG(LONG units)> &toPixels);
// Column bottoms start here when the introduction box is shown.
constexpr LONG kMyTabIntroBottom = 69;

// The pages My Tab can host, by slot: page id and display-string section key.
struct MyTabPageRow {
  int pageId;
  const char *stringsKey;
};
extern const MyTabPageRow kMyTabPageTable[kMyTabPageSlots];
// The slot of a page id; -1 for another page.
int MyTabPageSlot(int pageId);

// The full group list: per page its id, groups of control ids each ended by -1, -2 after the page, 0 at the end.
std::span<const LONG> MyTabGroupList();

// The sheet's item table in the same form: only groups whose key the model offers, only pages keeping a group.
using MyTabAvailability = std::function<bool(int pageId, LONG controlId)>;
std::vector<LONG> BuildMyTabItemTable(const MyTabAvailability &available);
// Control ids in the table plus two: the layout's capacity.
size_t MyTabLayoutCapacity(const std::vector<LONG> &itemTable);

// The group holding `id`: its page, and its ids from the group's first on. False when no group has it.
struct MyTabGroup {
  int pageId = 0;
  std::vector<LONG> ids;
};
bool FindMyTabGroup(const std::vector<LONG> &itemTable, LONG id, MyTabGroup *group);
// The key of the group holding `id`; 0 when no group has it.
LONG MyTabItemKeyOf(const std::vector<LONG> &itemTable, LONG id);
// Whether `id` is the first id (the key) of a group of the table.
bool IsMyTabItemKey(const std::vector<LONG> &itemTable, LONG id);

// One control to clone, in layout order (left column's items, then the right column's).
struct MyTabCloneEntry {
  LONG id = 0;
  int pageId = 0;
  bool key = false;    // the first control of its item
  bool right = false;  // in the right column
};
struct MyTabPlan {
  std::vector<int> hostedPages;  // page ids in hosting order, at most seven
  std::vector<MyTabCloneEntry> clones;
};
// A layout key that is not a group's first id brings the rest of its group from that id on; keys of no group
// are skipped.
MyTabPlan PrepareMyTabClones(const std::vector<LONG> &itemTable, const std::vector<LONG> &layout);

// The window class a template item's class gives a clone: button 0x80 .. combo box 0x85 (by ordinal or by
// name), up-down 144, trackbar 145, progress bar 146, status bar 147, hot key 148; 0 for any other class.
WORD MyTabCloneClassCode(const qv::user::SzOrOrd &cls);
// The class name a clone is created with; null for codes no clone is made of (status bar, hot key, none).
const WCHAR *MyTabCloneClassName(WORD code);

// Where each clone goes, in dialog units of the child, and the content's height.
struct MyTabClonePlace {
  bool create = false;  // a template item of a class clones are made of
  RECT rect{};
  LONG countedBottom = 0;  // the bottom the column counts (a combo without its list)
  DWORD style = 0, exstyle = 0;
  WORD classCode = 0;
};
struct MyTabGeometry {
  std::vector<MyTabClonePlace> places;  // one per clone entry
  LONG contentHeight = 0;               // the larger column bottom
  RECT separator{};                     // the line between the columns
};
// `items[i]` is the template item bound to clone `i` (null: none, nothing is created); `available` says which
// controls the model offers (the others take no vertical room).
MyTabGeometry LayoutMyTabClones(const std::vector<MyTabCloneEntry> &clones,
                                const std::vector<const qv::user::ItemTemplate *> &items,
                                const std::function<bool(const MyTabCloneEntry &)> &available, bool introBox);
