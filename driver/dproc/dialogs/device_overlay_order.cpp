/*
 * Converts the list order between its 400-byte stored form and an array of 100 numbers, and sorts
 * the rows of the list. Parsing accepts only a full set of 1 to 100 and otherwise falls back to
 * ascending order, so its callers can use each number as an index. A header click first gets its
 * new state from NextOverlaySort, which SortOverlayRows then applies.
 */
#include "device_overlay_order.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

OverlayOrder Ascending() {
  OverlayOrder o{};
  std::iota(o.begin(), o.end(), 1);
  return o;
}

// A column the row does not have reads as empty text; the static string keeps the returned
// reference valid.
const std::u16string &Column(const OverlayRow &r, int c) {
  static const std::u16string empty;
  return c >= 0 && size_t(c) < r.columns.size() ? r.columns[size_t(c)] : empty;
}

}  // namespace

OverlayOrder ParseOverlayOrder(std::span<const BYTE> stored) {
  if (stored.size() < kOverlayOrderBytes) return Ascending();
  OverlayOrder order{};
  // One element more than there are numbers, so that n indexes it directly; element 0 stays
  // unused.
  std::array<bool, kOverlayNumbers + 1> seen{};
  for (int i = 0; i < kOverlayNumbers; ++i) {
    DWORD n = 0;
    std::memcpy(&n, stored.data() + size_t(i) * sizeof n, sizeof n);
    // The range tests must come before seen[n], which they keep within the array. A hundred
    // different values from 1 to 100 also prove that none is missing.
    if (n < 1 || n > DWORD(kOverlayNumbers) || seen[n]) return Ascending();
    seen[n] = true;
    order[size_t(i)] = int(n);
  }
  return order;
}

std::array<BYTE, kOverlayOrderBytes> OverlayOrderBytes(const OverlayOrder &order) {
  std::array<BYTE, kOverlayOrderBytes> out{};
  for (size_t i = 0; i < order.size(); ++i) {
    const DWORD n = DWORD(order[i]);
    std::memcpy(out.data() + i * sizeof n, &n, sizeof n);
  }
  return out;
}

OverlaySortState NextOverlaySort(OverlaySortState now, int clickedColumn) {
  if (clickedColumn != now.column) return {clickedColumn, OverlaySort::kAscending};
  switch (now.sort) {
    case OverlaySort::kStored: return {clickedColumn, OverlaySort::kAscending};
    case OverlaySort::kAscending: return {clickedColumn, OverlaySort::kDescending};
    case OverlaySort::kDescending: break;
  }
  return {clickedColumn, OverlaySort::kStored};
}

void SortOverlayRows(std::vector<OverlayRow> &rows, const OverlaySortState &state, const OverlayOrder &stored) {
  if (state.sort == OverlaySort::kStored) {
    // The order turned round, from number to row: a stored order starting 5, 2 gives position[5] =
    // 0 and position[2] = 1.
    std::array<int, kOverlayNumbers + 1> position{};
    for (size_t i = 0; i < stored.size(); ++i)
      if (stored[i] >= 1 && stored[i] <= kOverlayNumbers) position[size_t(stored[i])] = int(i);
    // A number outside 1 to 100 gets position 100 and so sorts behind the stored ones.
    auto at = [&](const OverlayRow &r) { return r.number >= 1 && r.number <= kOverlayNumbers ? position[size_t(r.number)] : kOverlayNumbers; };
    std::stable_sort(rows.begin(), rows.end(), [&](const OverlayRow &a, const OverlayRow &b) { return at(a) < at(b); });
    return;
  }
  const bool descending = state.sort == OverlaySort::kDescending;
  std::stable_sort(rows.begin(), rows.end(), [&](const OverlayRow &a, const OverlayRow &b) {
    int c = Column(a, state.column).compare(Column(b, state.column));
    if (c == 0) c = Column(a, 0).compare(Column(b, 0));
    // Both directions compare strictly, so equal rows give false as std::stable_sort requires.
    // Negating the ascending result would break that rule.
    return descending ? c > 0 : c < 0;
  });
}
