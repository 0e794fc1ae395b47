/*
 * Decides whether settings that arrive as raw bytes may be used by a job. CheckOuterBlock first
 * has CheckOEMDev compare the bytes with the job's own block, and only when that finds no fault
 * copies them and passes the copy to CheckBlockRanges. Device options take a separate path through
 * CheckDeviceOptionRanges. The checks change nothing and answer only true or false.
 */
#include "block_check.h"

#include <cstring>

#include "oemdev_block.h"

namespace qv::render {
namespace {

constexpr WORD kMaxSubFontEntries = 27;
constexpr BYTE kMaxNupKind = 9;

LONG ValueCount(const OptionItem *values) {
  // The list ends at an entry with an empty key; a null list counts as 0.
  LONG n = 0;
  for (const OptionItem *v = values; v != nullptr && v->head.szKey[0] != '\0'; ++v) ++n;
  return n;
}

}  // namespace

bool CheckBlockRanges(const OEMDEV &b, const ModelInfo *model, size_t device_fonts) {
  if (b.SubFontEntryNum > kMaxSubFontEntries || b.nNup > kMaxNupKind) return false;
  if (model != nullptr) {
    // A limit the model leaves at zero or below falls back to a default, so such a model takes
    // scales from 25 to 400.
    LONG scale_min = model->zoom.nMinimum > 0 ? model->zoom.nMinimum : 25;
    LONG scale_max = model->zoom.nMaximum > 0 ? model->zoom.nMaximum : 400;
    if (b.nScale < scale_min || b.nScale > scale_max) return false;
    LONG copies_min = model->nCopiesMin > 0 ? model->nCopiesMin : 1;
    LONG copies_max = model->nCopiesMax > 0 ? model->nCopiesMax : 1;
    if (b.nCopies < copies_min || b.nCopies > copies_max) return false;
  } else if (b.nScale <= 0 || b.nCopies == 0) {
    return false;
  }
  if (device_fonts != kNoFontTable && b.nDeviceFontLimit > device_fonts) return false;
  return true;
}

bool CheckOuterBlock(std::span<const BYTE> bytes, const OEMDEV &reference, const ModelInfo *model,
                     size_t device_fonts) {
  if (CheckOEMDev(bytes, reference) != OEMDevFault::None) return false;
  // Copied rather than cast, since the bytes may not be aligned for the structure.
  OEMDEV block;
  std::memcpy(&block, bytes.data(), sizeof block);
  return CheckBlockRanges(block, model, device_fonts);
}

bool CheckDeviceOptionRanges(const DeviceOptionBlock &block, const DeviceOptionFeature *list) {
  if (block.OptionCount > kMaxDeviceOptions) return false;
  DWORD i = 0;
  for (const DeviceOptionFeature *f = list; f != nullptr && f->szKey[0] != '\0' && i < block.OptionCount; ++f, ++i) {
    LONG count = ValueCount(f->pValues);
    // The signed view turns an index such as 0xFFFFFFFF into -1, which is refused. A feature
    // without values has a count of 0 and refuses each index.
    if (static_cast<LONG>(block.Option[i]) < 0 || static_cast<LONG>(block.Option[i]) >= count) return false;
  }
  return true;
}

}  // namespace qv::render
