// The device link's readers over arbitrary bytes: a stored control-information item, the device's
// header/footer list, and personal-info lines.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "control_info.h"
#include "device_refresh.h"
#include "personal_info.h"

using namespace qv::devlink;

// Hands one fuzz input to one of three readers, picked by the first byte modulo 3, and traps when
// a result breaks its bounds. The two readers of fixed-size data get a zeroed buffer of full size
// with the input copied over its start, so a short input is padded and a long one cut. The
// personal-info reader gets the input at its own length, line by line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const uint8_t which = data[0] % 3;
  ++data;
  --size;
  if (which == 0) {
    std::vector<BYTE> item(kControlInfoItemSize);
    std::memcpy(item.data(), data, std::min(size, item.size()));
    qv::linkapi::InterimItemDefinition definition;
    LoadControlInfoItem(nullptr, item.data(), &definition);
    // The last byte of each text must be zero, or reading it as a string could run past the field.
    if (definition.label[sizeof definition.label - 1] || definition.key[sizeof definition.key - 1] ||
        definition.list.count > 20 || definition.table.count > 20)
      __builtin_trap();
  } else if (which == 1) {
    std::vector<BYTE> list(qv::linkapi::kHeaderFooterListSize);
    std::memcpy(list.data(), data, std::min(size, list.size()));
    std::vector<BYTE> ui(sizeof(SheetUiState), 0);
    auto *state = reinterpret_cast<SheetUiState *>(ui.data());
    FillDeviceHeaderFooterRecords(list.data(), state);
    DeviceHeaderFooterRecord records[kDeviceHeaderFooterRecords];
    CopySheetHeaderFooterRecords(state, records);
    for (const DeviceHeaderFooterRecord &r : records) {
      if (r.inUse && (r.name[31] || r.headerText[127] || r.footerText[127] || r.dateFormat > 4 || r.timeFormat > 2))
        __builtin_trap();
    }
  } else {
    // Each byte becomes one UTF-16 unit, so only values 0 to 255 occur.
    std::u16string text(data, data + size);
    PersonalInfoDocument document;
    size_t start = 0;
    for (size_t at = text.find(u"\r\n"); at != std::u16string::npos; at = text.find(u"\r\n", start)) {
      AppendPersonalInfoLine(&document, text.data() + start, at - start);
      start = at + 2;
    }
    // What follows the last line break is a line too, even when it is empty.
    AppendPersonalInfoLine(&document, text.data() + start, text.size() - start);
    WCHAR value[kPersonalInfoTextChars] = {};
    if (GetPersonalInfoUserKey(&document, value, kPersonalInfoTextChars) >= kPersonalInfoTextChars) __builtin_trap();
  }
  return 0;
}
