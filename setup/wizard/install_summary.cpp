/*
 * Collects what the engine holds for an installation into label/content rows and appends such rows
 * to a list view. InstallSummaryRows walks the printers, then the current component set for the
 * driver language, then the selected components of that set and of the tool sets, and the rows
 * come out in that order. It only reads the engine. AddSummaryRow needs a list that already has
 * its two columns.
 */
#include "wizard/install_summary.h"

#include "commctrl.h"
#include "engine/component_set.h"
#include "engine/drv_mang.h"
#include "engine/printer_entry.h"
#include "wizard/lang_key.h"

std::vector<SummaryRow> InstallSummaryRows(std::u16string_view section, std::u16string_view prefix,
                                           bool drop_unlabelled) {
  std::vector<SummaryRow> rows;
  auto label = [&](std::u16string_view key, std::u16string *out) {
    const int found = LangTextOf(section, std::u16string(prefix) + std::u16string(key), out, 500);
    return found || !drop_unlabelled;
  };
  DrvMang &engine = TheDrvMang();
  std::u16string text;
  if (label(u"IPrtPath", &text))
    for (int i = 0; i < engine.printers.count; ++i) {
      const PrinterEntry *e = engine.printers.items[i];
      rows.push_back({i == 0 ? text : std::u16string(), e && e->address ? e->address : u""});
    }
  const ComponentSet &set = engine.GetCurrentComponentSet();
  auto present = [](const ComponentSet &s, int i) {
    const auto &c = s.components[static_cast<size_t>(i)];
    return c && c->valid && IsComponentSelected(s, i);
  };
  // At most one row: the first present component stands for the language. Its driver_code is
  // looked up in driver_codes, which ends at a zero entry or at kMaxDriverCodes; without a match
  // the row still goes in, with empty content.
  if (label(u"IDrvLang", &text))
    for (int i = 0; i < set.component_count; ++i) {
      if (!present(set, i)) continue;
      std::u16string language;
      const DWORD code = set.components[static_cast<size_t>(i)]->driver_code;
      for (int k = 0; k < set.driver_code_count && k < kMaxDriverCodes && set.driver_codes[static_cast<size_t>(k)]; ++k)
        if (set.driver_codes[static_cast<size_t>(k)] == code) {
          language = set.driver_code_names[static_cast<size_t>(k)];
          break;
        }
      rows.push_back({text, language});
      break;
    }
  if (label(u"IComponents", &text)) {
    bool first = true;
    auto add_selected = [&](const ComponentSet &s, bool present_only) {
      for (int i = 0; i < s.component_count; ++i) {
        const auto &c = s.components[static_cast<size_t>(i)];
        if (!c || (present_only && !present(s, i)) || !IsComponentSelected(s, i)) continue;
        rows.push_back({first ? text : std::u16string(), c->name});
        first = false;
      }
    };
    // Components of the current set must also be valid, while a tool only has to be selected.
    // `first` carries on across both, so just the first row of the group bears the label.
    add_selected(set, true);
    for (const ComponentSet *tools = engine.GetToolList(); tools; tools = tools->next) add_selected(*tools, false);
  }
  return rows;
}

void AddSummaryRow(HWND list, const SummaryRow &row) {
  std::u16string first = row.label, second = row.content;
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = first.data();
  const LRESULT at = SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  if (at < 0) return;
  item.iSubItem = 1;
  item.pszText = second.data();
  SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item));
}
