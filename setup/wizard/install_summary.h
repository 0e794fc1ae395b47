// What an installation holds, as label/content rows: the printers' paths, the driver language and the chosen
// components. The install review step shows it before Install, the finish step's review dialog after it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "windows.h"

struct SummaryRow {
  std::u16string label, content;
  bool operator==(const SummaryRow &) const = default;
};

// Rows labelled from [section] `prefix`IPrtPath, IDrvLang and IComponents. With `drop_unlabelled` a group whose
// label has no text is left out (else it goes in with an empty label).
std::vector<SummaryRow> InstallSummaryRows(std::u16string_view section, std::u16string_view prefix,
                                           bool drop_unlabelled);
// Appends a row to a two-column report list.
void AddSummaryRow(HWND list, const SummaryRow &row);
