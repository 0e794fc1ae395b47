// The six option lists that describe the paper loaded in a tray (sizes, orientations, media types, weights,
// colours, pre-punched media), each ending with the model's "unknown" choice when it names one.
#pragma once

#include <windows.h>

#include "model_info.h"
#include "vmd_file.h"

struct MediaTypeLists {
  OptionItem *pSizes;
  OptionItem *pOrientations;
  OptionItem *pMediaTypes;
  OptionItem *pWeights;
  OptionItem *pColors;
  OptionItem *pPrePunched;
};

// nullptr without a model-info record or memory; each list ends with an item whose key is empty.
MediaTypeLists *BuildMediaTypeLists(VmdFile *file, const ModelInfo *info);
void FreeMediaTypeLists(MediaTypeLists *lists);

// 1 and the item's display text (47 characters at most) when the section holds an item with that key and a
// non-empty text; else 0 and the text cleared.
BOOL VmdReadItemText(VmdFile *file, LPCSTR section, LPCSTR key, WCHAR (&text)[48]);
void MakeOptionItem(OptionItem *item, const OptionItemHead &source, const WCHAR *text);
// Up to three items, packed: portrait 1, landscape 2, unknown -1, each only when the model gives its text.
void VmdLoadOrientationItems(VmdFile *file, OptionItem (&items)[4]);
