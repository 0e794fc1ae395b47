// What a sheet keeps of the device's answer for its options.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "ui_plugin.h"

namespace qv::psui {

DeviceRefreshResult RefreshedBy(const DeviceOptionBlock &block) {
  DeviceRefreshResult r;
  r.refreshed = TRUE;
  // The count comes from the device: never more values than the block holds.
  r.option_count = std::min<DWORD>(block.OptionCount, DWORD(std::size(block.Option)));
  std::copy_n(block.Option, r.option_count, r.values);
  std::memcpy(r.head, &block, sizeof r.head);
  r.block = block;
  return r;
}

}  // namespace qv::psui
