/*
 * Keeps one table of header/footer setting rows, built on first use: numbered built-in texts
 * first, then the model file's texts, then a copy of the result. Names from a device are later
 * written over the live rows and flagged; a reset restores the rows from the copy and drops the
 * flags together. The table never moves, so a pointer to the rows stays good while the texts
 * behind it change.
 */
#include "header_footer_rows.h"
#include "model_generation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "sibling_path.h"
#include "table_fillers.h"
#include "vmd_file.h"

namespace {

struct Table {
  // The one extra row is never filled and ends the table for readers.
  OptionItem rows[kHeaderFooterSettingCount + 1]{};
  OptionItem asLoaded[kHeaderFooterSettingCount + 1]{};
  bool fromDevice[kHeaderFooterSettingCount]{};
};

void SetText(OptionItem &row, std::u16string_view text) {
  std::memset(row.szText, 0, sizeof row.szText);
  std::copy_n(text.begin(), std::min(text.size(), std::size(row.szText) - 1), row.szText);
}

Table &Rows() {
  static Table table;
  static std::once_flag once;
  std::call_once(once, [] {
    for (int i = 0; i < kHeaderFooterSettingCount; ++i) {
      OptionItem &r = table.rows[i];
      r.head.dwSize = sizeof(OptionItem);
      std::snprintf(r.head.szKey, sizeof r.head.szKey, "HFE_DevSetting%02d", i + 1);
      r.head.nValue = i + 1;
      r.head.wIconId = kOptionIconId;
      const std::string text = "Setting " + std::to_string(i + 1);
      SetText(r, std::u16string(text.begin(), text.end()));
    }
    const std::u16string path = ModuleSiblingPath(LinkedModule(), LibraryModelFileName());
    if (VmdFile *file = path.empty() ? nullptr : VmdOpenFile(reinterpret_cast<LPCWSTR>(path.c_str()))) {
      VmdFillOptionTable(file, "HFE_SelectDevSetting", RowsOf(table.rows), 1);
      VmdCloseFile(file);
    }
    // The copy must follow the model file, or a reset would bring back the built-in "Setting 1"
    // texts.
    std::memcpy(table.asLoaded, table.rows, sizeof table.rows);
  });
  return table;
}

}  // namespace

const OptionItem *HeaderFooterSettingRows() { return Rows().rows; }

bool HeaderFooterRowFromDevice(int index) {
  return index >= 0 && index < kHeaderFooterSettingCount && Rows().fromDevice[index];
}

int HeaderFooterRowIndex(LONG value) {
  const Table &t = Rows();
  for (int i = 0; i < kHeaderFooterSettingCount; ++i)
    if (t.rows[i].head.nValue == value) return i;
  return -1;
}

void ResetHeaderFooterSettingNames() {
  Table &t = Rows();
  std::memcpy(t.rows, t.asLoaded, sizeof t.rows);
  std::fill(std::begin(t.fromDevice), std::end(t.fromDevice), false);
}

void SetHeaderFooterSettingName(int index, std::u16string_view name) {
  // A name that starts with a terminator counts as empty too, so a blank device field leaves both
  // text and flag alone.
  if (index < 0 || index >= kHeaderFooterSettingCount || name.empty() || !name[0]) return;
  Table &t = Rows();
  SetText(t.rows[index], name);
  t.fromDevice[index] = true;
}
