// The colour choice lists: the profile, colour-matching, grey, halftone and destination lists per object type, the
// colour settings and the common profile and simulation lists. The model names which options a list holds; the
// values are the system's own (builtin_options.h). Built-in until a model load fills them; the settings library
// and the device-data library each load their own copy with these loaders.
#pragma once

#include <windows.h>

#include "builtin_options.h"
#include "model_info.h"
#include "option_item.h"
#include "vmd_file.h"

constexpr size_t kColourObjects = 3;  // text, image, graphics
constexpr size_t kColourSettingRows = 9;
constexpr size_t kDestinationRows = 1;  // the automatic destination

// Each list holds one row more than it may fill, so an empty key always ends it.
struct ColourLists {
  OptionItem colorSetting[kColourSettingRows + 1];
  OptionItem rgbProf[3];
  OptionItem destinationProf[2];
  OptionItem simuGray[4];
  OptionItem simulation[8];
  OptionItem rgbShort[kColourObjects][kShortProfileRows + 1];
  OptionItem rgbLong[kColourObjects][kLongProfileRows + 1];
  OptionItem colorMatch[kColourObjects][5];
  OptionItem gray[kColourObjects][4];
  OptionItem halftone[kColourObjects][6];  // text and image hold 3, graphics 5 (the first two follow text, image)
  OptionItem destination[kColourObjects][kDestinationRows + 1];
};

ColourLists &GetColourLists();
// Back to the built-in rows.
void ResetColourLists();

// "ColorSetting": at most nine items, each valued by the colour-settings lookup (0 for a key it lacks).
void VmdLoadColorSettingList(VmdFile *file);
// The profile lists, in the load's order: "RGBProf", per object type its RGB profile (short and long form),
// colour-matching, grey and halftone lists, "SimulationProf", "DestinationProf" and "Simu_CMYKGray". A list whose
// section exists is cleared and refilled; an absent one stays built-in, except the graphics RGB profile lists,
// cleared in any case.
void VmdLoadColourLists(VmdFile *file);
// The destination profiles of object type 1 (text), 2 (image) or 4 (graphics) from "Text_Destination",
// "Img_Destination" or "Graph_Destination": the list is rebuilt, row for item, from the built-in rows the items
// name; the row of an item named otherwise stays empty and ends the list. 0 for another object type or an absent
// section, the list unchanged.
BOOL VmdLoadDestinationProfiles(VmdFile *file, int objectType);
// The load's step for models whose colour-setting dialog is the third kind: all three object types.
void VmdLoadModelDestinationProfiles(VmdFile *file, const ModelInfo *info);
