// The header control's title layout, shared with the list view that draws the same way.
#pragma once

#include "win/commctrl.h"

namespace qv::comctl {

struct HeaderContent {
  RECT image;  // empty when the item shows no image or bitmap
  RECT text;
};
// Where item `index` of header `h` puts its image and its text, in the header's client coordinates.
HeaderContent header_content(HWND h, int index);

}  // namespace qv::comctl
