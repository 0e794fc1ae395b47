// The colour setting dialogs' choice lists: built-in contents from process start, refilled once from the
// model file by the model loader. Every list ends with an entry whose key is empty; the array behind each
// holds one row more than the list's capacity, so the ending row always stays.
#pragma once

#include <windows.h>

#include <functional>

#include "builtin_options.h"
#include "option_item.h"
#include "vmd_file.h"

namespace ddproc {

// The dialogs show szText and store head.nValue; head.bConflict is the entry's has-icon flag (always 0).
using ProfileChoiceEntry = OptionItem;

constexpr size_t kObjectCount = 3;  // text, image, graphics

struct ColorChoiceLists {
  ProfileChoiceEntry rgbProf[3];
  ProfileChoiceEntry rgbShort[kObjectCount][kShortProfileRows + 1];
  ProfileChoiceEntry rgbLong[kObjectCount][kLongProfileRows + 1];
  ProfileChoiceEntry colorMatch[kObjectCount][5];
  ProfileChoiceEntry gray[kObjectCount][4];
  ProfileChoiceEntry halftone[kObjectCount][6];  // text and image hold 3, graphics 5
  ProfileChoiceEntry simulation[8];
  ProfileChoiceEntry destinationProf[2];
  ProfileChoiceEntry simuGray[4];
  ProfileChoiceEntry destination[kObjectCount][2];
};

// One item of a section: its key and display text, each cut to its field.
struct SectionItem {
  char key[32];
  WCHAR text[48];
};
// Calls `each` for the section's items in order; nothing for a missing section.
void ForEachItem(VmdFile *file, const char *section, const std::function<void(const SectionItem &)> &each);

// The process's lists (built-in until RefillColorChoiceLists ran).
ColorChoiceLists &ColorLists();
// Puts every list back to its built-in contents.
void ResetColorChoiceLists(ColorChoiceLists &lists);
// The loader's two refill steps: the sixteen choice sections, then the three destination sections.
void RefillColorChoiceLists(VmdFile *file, ColorChoiceLists &lists);
void RefillDestinationLists(VmdFile *file, ColorChoiceLists &lists);

}  // namespace ddproc
