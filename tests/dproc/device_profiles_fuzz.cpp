// Random LinkAPI profile records through the conversion and the record builder: nothing read past the record,
// at most 20 entries taken, every text terminated within its field and every list of one colour space.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "device_profiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The record is always 5364 bytes: random bytes fill it from the front, the rest stays zero.
  std::vector<uint8_t> record(5364, 0);
  std::memcpy(record.data(), data, std::min(size, record.size()));
  qv::profiles::DeviceProfileLists *lists = qv::profiles::ConvertLinkApiProfiles(record.data(), record.size());
  if (!lists) __builtin_trap();
  if (lists->lists[0].count + lists->lists[1].count > 20 || lists->lists[1].count != lists->lists[2].count)
    __builtin_trap();
  const std::vector<qv::profiles::ProfileLocation> locations = {{"Prof_HDD", 4, u"Hard Disk"}, {"Prof_Flash", 2, u"Flash"}};
  for (int l = 0; l < 3; ++l) {
    for (int32_t i = 0; i < lists->lists[l].count; ++i) {
      const qv::profiles::DeviceProfileEntry &e = lists->lists[l].entries[i];
      if (e.fileName[127] || e.profileName[127] || e.storage[31]) __builtin_trap();
      if (e.colourSpace != (l == 0 ? 6 : 10)) __builtin_trap();
    }
    for (const auto &r : qv::profiles::DeviceRecordsOf(lists, l, locations)) {
      WCHAR name[41];
      std::memcpy(name, reinterpret_cast<const BYTE *>(&r) + offsetof(qv::stores::ResidentProfileRecord, szDownloadName), sizeof name);
      if (name[40] != 0 || (+r.dwSrcType != 4 && +r.dwSrcType != 2)) __builtin_trap();
    }
  }
  qv::profiles::FreeDeviceProfiles(lists);
  return 0;
}
