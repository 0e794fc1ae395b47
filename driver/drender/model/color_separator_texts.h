// Two small tables a device record takes from the model file at its set-up: the colour-setting command sets
// (one per colour mode, each a list of key/value pairs) and the texts of the separator pages.
#pragma once

#include <windows.h>

#include <array>

#include "color_command_sets.h"
#include "vmd_file.h"

struct SeparatorTextRow {
  WCHAR szText[32];
  char szTextA[32];
  char szFace[32];
  LONG nPointSize;
};

namespace qv::render {

inline constexpr size_t kSeparatorRows = 6;
using SeparatorTextTable = std::array<SeparatorTextRow, kSeparatorRows>;

// The process's table: the built-in rows until a model's "SeparatorPage" replaces them.
SeparatorTextTable &SeparatorTexts();
const SeparatorTextTable &BuiltInSeparatorTexts();

}  // namespace qv::render

// The "ColorSettingCommand" sets, or null when the section is missing or memory is short. Freed with
// FreeColorModeCommands.
ColorModeCommands *VmdLoadColorSettingCommands(VmdFile *file);
void FreeColorModeCommands(ColorModeCommands *list);
// With a "SeparatorPage" section all six rows come from it (also the ones it leaves empty); else nothing
// changes.
void VmdLoadSeparatorTexts(VmdFile *file, qv::render::SeparatorTextTable *table);

// Reads the model file again for a device record: its colour-setting command sets go to `*commands` (which
// the record owns and frees with FreeColorModeCommands) and the separator texts to the process's table.
// Without the file nothing changes.
void LoadColorAndSeparatorTexts(ColorModeCommands **commands);
