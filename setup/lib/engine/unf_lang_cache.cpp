// Ten slots, one per component index; a slot's lists are rebuilt when unused for more than ten seconds.
#include "engine/unf_lang_cache.h"

#include <array>

#include "engine/os_type.h"
#include "setuplib/lt_unf.h"
#include "win/codepage.h"

namespace {

struct Slot {
  bool used = false;
  DWORD last_use = 0;
  UnfRecord *current = nullptr;
  UnfRecord *others = nullptr;
};

std::array<Slot, 10> g_slots;

void Release(Slot &s) {
  LTfreeUnfRecords(s.current);
  LTfreeUnfRecords(s.others);
  s = Slot{};
}

// Tests run in order, so the lower ranges win over the x64 bit: 12 becomes 13, 0x1100 becomes
// 0x900, and 0x600 without the x64 bit stays as it is.
DWORD GroupRepresentative(DWORD a) {
  if (a <= 13) return 13;
  if (a <= 0x500) return 0x500;
  if (a >= 0x900 && a <= 0x4100) return 0x900;
  if (a & kOsFamilyX64) return 0x801100;
  return a;
}

}  // namespace

void InitUnfLangCache() { FreeUnfLangCache(); }

void FreeUnfLangCache() {
  for (auto &s : g_slots) Release(s);
}

DWORD GetInstalledDriverLang(int index, const std::u16string &driver_name, DWORD os_type) {
  if (index < 0 || index >= static_cast<int>(g_slots.size())) return 0;
  const DWORD running = GetOsType();
  // The running system is asked for by its exact code; any other code is first brought to the
  // group value that is compared with the records of the other systems.
  if (os_type != running) os_type = GroupRepresentative(os_type);
  Slot &s = g_slots[index];
  const DWORD now = GetTickCount();
  // The name counts only when the slot is filled; until the slot expires the index alone picks the
  // lists. The unsigned difference stays right when the tick count wraps.
  if (!s.used || now - s.last_use > 10000) {
    Release(s);
    std::string name = qv::utf16_to_ansi(driver_name);
    if (name.size() > 1023) name.resize(1023);
    int has_file = 0, installed = 0;
    LTenumUnfLangs(name.c_str(), &s.current, &s.others, &has_file, &installed);
    s.used = true;
  }
  s.last_use = now;
  if (os_type == running) return s.current ? static_cast<DWORD>(s.current->DriverCode) : 0;
  for (int i = 0; s.others && i < 6 && s.others[i].OSType; ++i)
    if (static_cast<DWORD>(s.others[i].OSType) == os_type) return static_cast<DWORD>(s.others[i].DriverCode);
  return 0;
}
