// The option rows the setting dialogs list in their combo boxes: built-in rows with their keys, texts taken
// from the model by key, each combo item carrying the address of its row.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "option_item.h"

struct OptionRowSpec {
  const char *key;
  LONG value;
  const char16_t *text;
};

// `count` rows from the specs and the ending row after them (`rows` holds count + 1).
void BuildOptionRows(OptionItem *rows, const OptionRowSpec *specs, size_t count);
// Each section's texts over the rows of the same key, read from the model beside the library; rows the
// section lacks keep their built-in text.
void LoadOptionRowTexts(std::initializer_list<std::pair<const char *, OptionItem *>> sections);
// The same from the model file at `path`.
void LoadOptionRowTextsFrom(const std::u16string &path,
                            std::initializer_list<std::pair<const char *, OptionItem *>> sections);

// The rows in the model section's item order, those it does not name left out; rows as built when the section
// names none of them. `rows` holds at most `count` rows and the ending one.
void OrderOptionRowsBySection(const char *section, OptionItem *rows, size_t count);
void OrderOptionRowsBySectionFrom(const std::u16string &path, const char *section, OptionItem *rows, size_t count);

// The rows until the ending one (those `keep` refuses left out); items get the address of their row.
void FillOptionCombo(HWND dialog, int comboId, const OptionItem *rows, bool (*keep)(const OptionItem &) = nullptr);
// The first item of that value is selected; none when no row has it.
void SelectOptionValue(HWND dialog, int comboId, LONG value);
// The row of the selected item; null without a selection.
const OptionItem *SelectedOptionRow(HWND dialog, int comboId);
const OptionItem *OptionRowOfItem(HWND combo, LRESULT index);

// An owner-drawn item of such a combo: its background, the row's system icon while the rules mark the row, its
// text, and the focus rectangle. TRUE when the item was one.
BOOL DrawOptionRowItem(const DRAWITEMSTRUCT *item);
