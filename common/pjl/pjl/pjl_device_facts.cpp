// The device-option facts of the job header's rules, the same for both generations.
#include <cstring>
#include <initializer_list>

#include "device_options.h"
#include "pjl_header.h"
#include "tray_table.h"

namespace qv::render {
namespace {

constexpr DWORD kSelectionsAt = 692;

const DeviceOptionSelections *Selections(const BYTE *block) {
  return block ? reinterpret_cast<const DeviceOptionSelections *>(block + kSelectionsAt) : nullptr;
}

// The chosen value key of a device option, among the keys the header's rules tell apart.
std::string ChosenValue(const BYTE *block, const DeviceOptionFeature *list, const char *option,
                        std::initializer_list<const char *> candidates) {
  for (const char *value : candidates)
    if (IsDeviceOptionValue(Selections(block), list, option, value)) return value;
  return {};
}

int OptionIndex(const DeviceOptionFeature *list, const char *option) {
  for (const DeviceOptionFeature *f = list; f && f->szKey[0]; ++f)
    if (std::strcmp(f->szKey, option) == 0) return f->nIndex;
  return -1;
}

}  // namespace

void FillPjlDeviceOptionFacts(PjlDeviceFacts &f, const BYTE *block, const void *list_ptr) {
  const auto *list = static_cast<const DeviceOptionFeature *>(list_ptr);
  f.automatic_tray = TrayTable()[0].nValue;
  f.user_authentication = ChosenValue(block, list, "DevUserAuthentication",
                                      {"DevUserAuthentic_Dis", "DevUserAuthentic_InterSV", "DevUserAuthentic_Engin",
                                       "DevUserAuthentic_GeneralSV"});
  f.account_track = ChosenValue(block, list, "DevAccountTrack", {"DevAccountTrack_Dis"});
  f.has_storage = !IsDeviceOptionValue(Selections(block), list, "OpHDD", "DisOpHDD") ||
                  !IsDeviceOptionValue(Selections(block), list, "OpMemoryCard1", "DisOpMemoryCard1");
  f.user_authentication_index = OptionIndex(list, "DevUserAuthentication");
}

}  // namespace qv::render
