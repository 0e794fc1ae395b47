// The caption of a printer-resident colour profile, as the colour dialogs and the ICC profile page list it.
#pragma once

#include <windows.h>

#include "option_item.h"
#include "oemdev.h"

constexpr size_t kProfileCaptionChars = 260;

// "download (profile) location", or "download location" when the profile has no name; the location is the
// display text of the `locations` entry whose value is the record's dwSrcType (empty when none is). `out`
// holds kProfileCaptionChars characters; the caption is cut to fit. FALSE only without a record or buffer.
BOOL FormatProfileCaption(const OEMDevProfile *record, const LongCommandOptionItem *locations, WCHAR *out);
