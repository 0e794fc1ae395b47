// The settings library's colour choice lists: the profile, colour-matching, grey and halftone lists per object
// type, the colour settings and the common profile lists. The model names which options a list holds; the
// values are the system's own (builtin_options.h). Built-in until the model load fills them.
#pragma once

#include <windows.h>

#include "builtin_options.h"
#include "model_info.h"
#include "option_item.h"
#include "vmd_file.h"

constexpr size_t kColourObjects = 3;  // text, image, graphics
constexpr size_t kColourSettingRows = 9;
constexpr size_t kDestinationRows = 2;

// Each list holds one row more than it may fill, so an empty key always ends it.
struct ColourLists {
  OptionItem colorSetting[kColourSettingRows + 1];
  OptionItem rgbProf[3];
  OptionItem destinationProf[2];
  OptionItem simuGray[4];
  OptionItem rgbShort[kColourObjects][kShortProfileRows + 1];
  OptionItem rgbLong[kColourObjects][kLongProfileRows + 1];
  OptionItem colorMatch[kColourObjects][5];
  OptionItem gray[kColourObjects][4];
  OptionItem halftone[kColourObjects][6];  // text and image hold 3, graphics 5
  OptionItem destination[kColourObjects][kDestinationRows + 1];
};

ColourLists &GetColourLists();
// Back to the built-in rows.
void ResetColourLists();

// The load's colour lists, in its order: "ColorSetting", "RGBProf", the per-object profile lists, "DestinationProf"
// and "Simu_CMYKGray". A list whose section exists is cleared and refilled; an absent one stays built-in, except
// the graphics RGB profile lists, cleared in any case.
void VmdLoadColourLists(VmdFile *file);
// The destination profiles of object type 1 (text), 2 (image) or 4 (graphics) from "Text_Destination",
// "Img_Destination" or "Graph_Destination": only items named like a built-in row, at most two. 0 for another
// object type or an absent section, the list unchanged.
BOOL VmdLoadDestinationProfiles(VmdFile *file, int objectType);
// The load's step for models whose colour-setting dialog is the third kind: all three object types.
void VmdLoadModelDestinationProfiles(VmdFile *file, const ModelInfo *info);
