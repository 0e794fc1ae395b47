// The one check of a settings block that comes from outside the render core (an application's DEVMODE at
// enable or reset, a private escape): the block check for the job's model with its checksum, then the ranges
// of the values the render core indexes or sizes with.
#pragma once

#include <windows.h>

#include <cstddef>
#include <span>

#include "devmode.h"
#include "device_options.h"
#include "model_info.h"
#include "oemdev.h"

namespace qv::render {

inline constexpr size_t kNoFontTable = static_cast<size_t>(-1);

// `SubFontEntryNum` at most 27, an N-up kind 0-9, `nScale` and `nCopies` within the model's ranges and,
// with a device-font table, `nDeviceFontLimit` not above its size.
bool CheckBlockRanges(const OEMDEV &block, const ModelInfo *model, size_t device_fonts = kNoFontTable);
// The whole check of 7400 bytes from outside against the job's own block.
bool CheckOuterBlock(std::span<const BYTE> bytes, const OEMDEV &reference, const ModelInfo *model,
                     size_t device_fonts = kNoFontTable);
// At most 64 options, each chosen index within its option's values in the model's list.
bool CheckDeviceOptionRanges(const DeviceOptionBlock &block, const DeviceOptionFeature *list);

}  // namespace qv::render
