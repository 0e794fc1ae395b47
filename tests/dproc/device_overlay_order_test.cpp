// The device overlay file list's stored order, read within its bytes, and its three-state column sort.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "device_overlay_order.h"

namespace {

// Row i holds 100 - i. No row agrees with the plain order, so a fallback cannot pass for a stored
// order that was read.
OverlayOrder Reversed() {
  OverlayOrder o{};
  for (int i = 0; i < kOverlayNumbers; ++i) o[size_t(i)] = kOverlayNumbers - i;
  return o;
}
// The numbers 1 to 100 in sequence, expected whenever the stored bytes are refused.
OverlayOrder Plain() {
  OverlayOrder o{};
  std::iota(o.begin(), o.end(), 1);
  return o;
}

TEST(DeviceOverlayOrder, OnlyAPermutationOfOneToAHundredIsTaken) {
  const auto reversed = OverlayOrderBytes(Reversed());
  struct Case {
    const char *what;
    std::vector<BYTE> bytes;
    OverlayOrder expected;
  };
  std::vector<Case> cases = {
      {"a stored permutation", {reversed.begin(), reversed.end()}, Reversed()},
      {"nothing stored", {}, Plain()},
      {"cut short", {reversed.begin(), reversed.end() - 1}, Plain()},
      {"longer than the order", {reversed.begin(), reversed.end()}, Reversed()},
  };
  // One byte too many: the order in front of it is still taken.
  cases.back().bytes.push_back(7);
  // Overwrites one row of the reversed order, each row being a 4-byte number.
  auto withNumber = [&](size_t row, DWORD n) {
    std::vector<BYTE> b(reversed.begin(), reversed.end());
    std::memcpy(b.data() + row * 4, &n, 4);
    return b;
  };
  // Row 5 held 95. Writing 100 there repeats row 0's number and leaves 95 without a row.
  cases.push_back({"a number repeated (another left without a row)", withNumber(5, 100), Plain()});
  cases.push_back({"zero", withNumber(0, 0), Plain()});
  cases.push_back({"above a hundred", withNumber(99, 101), Plain()});
  for (const Case &c : cases) EXPECT_EQ(ParseOverlayOrder(c.bytes), c.expected) << c.what;
}

// Numbers are padded to four characters, as in "  12", so that comparing them as text also gives
// number order.
std::vector<OverlayRow> Rows(const std::vector<std::pair<int, std::u16string>> &named) {
  std::vector<OverlayRow> rows;
  for (const auto &[n, name] : named) {
    char number[8];
    std::snprintf(number, sizeof number, "%4d", n);
    rows.push_back({n, {std::u16string(number, number + 4), name}});
  }
  return rows;
}
std::vector<int> Numbers(const std::vector<OverlayRow> &rows) {
  std::vector<int> out;
  for (const OverlayRow &r : rows) out.push_back(r.number);
  return out;
}

// Clicking the name column steps ascending, descending, then the stored order of the start-up (not the order
// last shown); equal names keep number order; another column starts ascending again.
TEST(DeviceOverlayOrder, ColumnClicksStepThroughThreeSorts) {
  OverlayOrder stored = Plain();
  stored[0] = 12, stored[1] = 3, stored[2] = 100;
  // `n` moves on every turn but `i` just when a number is stored, so the three already placed are
  // skipped and the rest follow in order: row 3 gets 1, row 4 gets 2, row 5 gets 4.
  for (int i = 3, n = 1; i < kOverlayNumbers; ++n)
    if (n != 12 && n != 3 && n != 100) stored[size_t(i++)] = n;
  auto rows = Rows({{12, u"Logo"}, {3, u"Form"}, {100, u"Logo"}, {1, u""}});
  struct Step {
    int column;
    OverlaySort sort;
    std::vector<int> numbers;
  };
  // The empty name sorts first. Descending is the exact reverse of ascending, ties included, so
  // the two Logo rows come as 100, 12.
  const Step steps[] = {
      {1, OverlaySort::kAscending, {1, 3, 12, 100}},
      {1, OverlaySort::kDescending, {100, 12, 3, 1}},
      {1, OverlaySort::kStored, {12, 3, 100, 1}},
      {1, OverlaySort::kAscending, {1, 3, 12, 100}},
      {0, OverlaySort::kAscending, {1, 3, 12, 100}},
      {0, OverlaySort::kDescending, {100, 12, 3, 1}},
  };
  OverlaySortState state;
  for (const Step &s : steps) {
    // State and rows carry over from step to step, so the stored order has to be rebuilt from
    // `stored` after two other sorts have moved the rows.
    state = NextOverlaySort(state, s.column);
    EXPECT_EQ(state.column, s.column);
    EXPECT_EQ(state.sort, s.sort);
    SortOverlayRows(rows, state, stored);
    EXPECT_EQ(Numbers(rows), s.numbers) << s.column << " " << int(s.sort);
  }
  // What OK stores reads back as the same order.
  EXPECT_EQ(ParseOverlayOrder(OverlayOrderBytes(stored)), stored);
}

}  // namespace
