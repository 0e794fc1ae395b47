// The media-type list views of the paper dialogs: the column table and the rule of which media properties a
// model shows.
#pragma once

#include <windows.h>

#include <string_view>

#include "model_info.h"

struct MediaColumn {
  const char16_t *caption;
  const char *key;
};
// Tray, Size, Orientation, Type, Weight, Color, Hole; the row after the last has a null key.
const MediaColumn *MediaColumns();

// Whether a media property (a column key) applies to the paper dialogs of `model`: never size and orientation;
// weight, colour and hole only with their switches; then by the media-dialog type (1 all, 2 all but weight, 3
// only tray and type, any other none).
bool IsMediaPropertyShown(const ModelInfo *model, std::string_view key);
