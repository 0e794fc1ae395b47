// Section-level reads the model readers share: the name/value pair tables ("FeatureSetting", "DevInfo",
// "PaperSizeFigure") and the bound every option list's length is held to.
#pragma once

#include <windows.h>

#include <functional>

#include "vmd_file.h"

// Most rows one option list of the model may have. Counts come from the file; no real model lists more
// than a few dozen options, and the bound keeps a damaged count from asking for gigabytes.
constexpr DWORD kMaxListItems = 1024;

// Calls `visit` for each {name[32], value[valueBytes]} record of the section's pair table (values of 32 bytes,
// or 256 in the long-text sections), in order, with both texts terminated. FALSE when the section is missing.
BOOL VmdForEachPair(VmdFile *file, LPCSTR section, const std::function<void(const char *, const char *)> &visit,
                    DWORD valueBytes = 32);

// The section's entry offset and its item count, bounded by kMaxListItems and by what the file can hold;
// FALSE when the section is missing.
BOOL VmdSectionCount(VmdFile *file, LPCSTR section, DWORD *entryOffset, DWORD *count);
