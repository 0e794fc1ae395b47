/*
 * Turns a section and key name into a row number of LangIniKeys and reads that row's text through
 * PageLangText. An unknown name gives kLangIniNoText, which PageCore::LoadCtrlTexts passes over,
 * so a page table may hold it.
 */
#include "wizard/lang_key.h"

#include <map>
#include <utility>

#include "engine/ini_keys.h"
#include "wizard/page_core.h"

int LangKey(std::u16string_view section, std::u16string_view key) {
  static const std::map<std::pair<std::u16string, std::u16string>, int> rows = [] {
    std::map<std::pair<std::u16string, std::u16string>, int> m;
    int row = 0;
    for (const IniKey &k : LangIniKeys()) {
      if (k.section && k.key) m.emplace(std::make_pair(std::u16string(k.section), std::u16string(k.key)), row);
      // Counted for entries without a section or key too, so the number stays the entry's position
      // in the table. On a duplicate name emplace keeps the first row.
      ++row;
    }
    return m;
  }();
  const auto it = rows.find({std::u16string(section), std::u16string(key)});
  return it == rows.end() ? kLangIniNoText : it->second;
}

int LangTextOf(std::u16string_view section, std::u16string_view key, std::u16string *out, unsigned size) {
  return PageLangText(LangKey(section, key), out, size);
}

std::u16string LangTextOr(std::u16string_view section, std::u16string_view key, std::u16string_view fallback,
                          unsigned size) {
  std::u16string text;
  if (!LangTextOf(section, key, &text, size)) text = fallback;
  return text;
}

CtrlTextRow LangRow(int id, std::u16string_view section, std::u16string_view key, std::u16string_view tip) {
  return {id, key.empty() ? kLangIniNoText : LangKey(section, key), tip.empty() ? kLangIniNoText : LangKey(section, tip),
          0};
}

CtrlTextRow LangRowsEnd() { return {0, kLangIniNoText, kLangIniNoText, -1}; }
