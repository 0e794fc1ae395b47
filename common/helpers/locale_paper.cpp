// The locale's default paper: a model paper row may list the countries it is the default for; otherwise the
// "PaperSize" section's own default applies. The user-defined sizes and the units follow the locale too.
#include <algorithm>
#include <cstring>

#include "default_oemdev.h"
#include "layout_geometry.h"
#include "settings_helpers.h"

namespace {

constexpr DWORD kPaperValueAt = 16;  // the paper code inside a "PaperSize" record
// Keeps its earlier value when a later ApplyLocalePaperDefaults finds no row.
SHORT g_remembered_paper = 0;

bool ListsCountry(const PaperSizeItem &row, LONG country) {
  for (LONG code : row.anCountries) {
    // A zero ends the list early; a list that fills the array has no zero and ends with the loop.
    if (code == 0) return false;
    if (code == country) return true;
  }
  return false;
}

// The bound matters for a key that fills its field and so has no terminator.
std::string KeyOf(const PaperSizeItem &row) { return std::string(row.head.szKey, strnlen(row.head.szKey, kOptionKeyChars)); }

const PaperSizeItem *FindPaperByKey(const ModelInfo *model, const std::string &key) {
  if (!model || !model->pPaperSize || key.empty()) return nullptr;
  // The table has no count: a row with an empty key ends it.
  for (const PaperSizeItem *row = model->pPaperSize; row->head.szKey[0]; ++row)
    if (KeyOf(*row) == key) return row;
  return nullptr;
}

}  // namespace

LONG VmdReadLocalePaperSection(VmdFile *file) {
  LONG code = 0;
  if (!VmdReadDefaultValue(file, "PaperSize", kPaperValueAt, &code) || code <= 0) return -1;
  return code;
}

std::string GetLocaleDefaultPaperKey(const ModelInfo *model, VmdFile *file) {
  if (!model || !model->pPaperSize) return {};
  LONG country = UserCountryCode();
  // Country 0 counts as unknown and goes straight to the section's default code. Otherwise the
  // first row listing the country wins, so row order matters.
  if (country != 0)
    for (const PaperSizeItem *row = model->pPaperSize; row->head.szKey[0]; ++row)
      if (ListsCountry(*row, country)) return KeyOf(*row);
  LONG code = VmdReadLocalePaperSection(file);
  if (code <= 0) return {};
  const PaperSizeItem *row = FindPaperEntry(model, code);
  return row ? KeyOf(*row) : std::string();
}

void ApplyLocalePaperDefaults(const ModelInfo *model, VmdFile *file, OEMDEV *block) {
  if (!block) return;
  // The row is found again by its key, so if two rows shared a key the first one's sizes would
  // apply. Without a match the block keeps its paper, size and margins.
  if (const PaperSizeItem *row = FindPaperByKey(model, GetLocaleDefaultPaperKey(model, file))) {
    block->nPaperSize = static_cast<SHORT>(row->head.nValue);
    block->sizPaper = {static_cast<SHORT>(row->nWidth), static_cast<SHORT>(row->nLength)};
    block->rcMargin = {static_cast<SHORT>(row->anMargin[0]), static_cast<SHORT>(row->anMargin[1]),
                       static_cast<SHORT>(row->anMargin[2]), static_cast<SHORT>(row->anMargin[3])};
    g_remembered_paper = block->nPaperSize;
  }
  // From here on the steps run whether or not a paper row was found.
  SetUserDefinedPaperSizes(model, *block);
  BYTE unit = IsUsMeasureLocale() ? 1 : 0;
  block->byUnitInUserDefPaper = block->byUnitOutUserDefPaper = block->byBindingUnit = block->byImageShiftUnit = unit;
}

SHORT GetRememberedDefaultPaperCode() { return g_remembered_paper; }

// The result is the size needed, not the size written: key "A4" returns 3 even when a capacity of
// 2 stores just "A". A null buffer therefore asks for the size, and a missing key returns 1.
DWORD CopyDefaultInPaperKey(const ModelInfo *model, VmdFile *file, char *buffer, DWORD capacity) {
  std::string key = GetLocaleDefaultPaperKey(model, file);
  if (buffer && capacity > 0) {
    size_t n = std::min<size_t>(key.size(), capacity - 1);
    std::memcpy(buffer, key.data(), n);
    buffer[n] = 0;
  }
  return static_cast<DWORD>(key.size() + 1);
}
