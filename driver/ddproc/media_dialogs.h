// The Configure page's Media Type Setting dialog, by the model's media-dialog class (templates 155, 165, 166).
#pragma once

#include <windows.h>

namespace ddproc {

// Opens the dialog over `page` (its sheet context in DWLP_USER); after OK the property sheet hears PSM_CHANGED.
void OpenMediaTypeDialog(HWND page);

}  // namespace ddproc
