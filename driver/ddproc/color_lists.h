// The colour setting dialogs' choice lists: the settings core's colour lists (colour_lists.h), built in from
// process start and refilled once by this library's model loader with the core's loaders. Every list ends with
// an entry whose key is empty; the array behind each holds one row more than the list's capacity.
#pragma once

#include <windows.h>

#include <functional>

#include "colour_lists.h"
#include "option_item.h"
#include "vmd_file.h"

namespace ddproc {

// The dialogs show szText and store head.nValue; head.bConflict is the entry's has-icon flag (always 0).
using ProfileChoiceEntry = OptionItem;
using ColorChoiceLists = ColourLists;

constexpr size_t kObjectCount = kColourObjects;  // text, image, graphics

// One item of a section: its key and display text, each cut to its field.
struct SectionItem {
  char key[32];
  WCHAR text[48];
};
// Calls `each` for the section's items in order; nothing for a missing section.
void ForEachItem(VmdFile *file, const char *section, const std::function<void(const SectionItem &)> &each);

// This library's lists (built-in until its model load ran).
inline ColorChoiceLists &ColorLists() { return GetColourLists(); }

}  // namespace ddproc
