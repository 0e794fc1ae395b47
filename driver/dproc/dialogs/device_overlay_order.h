// The order of the device's overlay numbers as the device overlay file list shows and stores it: the stored
// "Order" value read within its bytes, and the list's column sort (stored order, ascending, descending).
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

constexpr int kOverlayNumbers = 100;
constexpr size_t kOverlayOrderBytes = kOverlayNumbers * sizeof(DWORD);
using OverlayOrder = std::array<int, kOverlayNumbers>;  // the number shown in row 0 first

// The stored value as an order; 1 to 100 unless it holds each number from 1 to 100 exactly once (a repeated
// number would leave another without a row and its position unset).
OverlayOrder ParseOverlayOrder(std::span<const BYTE> stored);
std::array<BYTE, kOverlayOrderBytes> OverlayOrderBytes(const OverlayOrder &order);

// A column header click: the same column steps ascending, descending, stored order; another column starts
// ascending.
enum class OverlaySort { kStored, kAscending, kDescending };
struct OverlaySortState {
  int column = 0;
  OverlaySort sort = OverlaySort::kStored;
};
OverlaySortState NextOverlaySort(OverlaySortState now, int clickedColumn);

// A row of the list: its overlay number and the texts of its columns (column 0 the number as shown).
struct OverlayRow {
  int number = 0;
  std::vector<std::u16string> columns;
};
// The rows sorted: in the stored order of the start-up for kStored, else by the column's text in UTF-16 code
// units with ties by column 0 (so by number), reversed for kDescending.
void SortOverlayRows(std::vector<OverlayRow> &rows, const OverlaySortState &state, const OverlayOrder &stored);
