// The twenty header/footer settings a device keeps (HFE_DevSetting01 .. 20 = 1 .. 20): one table for the
// Watermarks/Forms page's combo and the header/footer detail dialog. The model gives the texts; after a fetch
// the device's own names stand over them, each row knowing whether its text came from the device.
#pragma once

#include <windows.h>

#include <string_view>

#include "option_item.h"

constexpr int kHeaderFooterSettingCount = 20;

// The rows (ending with an empty row).
const OptionItem *HeaderFooterSettingRows();
// Whether row `index`'s text is the device's name; false outside the rows.
bool HeaderFooterRowFromDevice(int index);
// The index of the row of that value; -1 when none has it.
int HeaderFooterRowIndex(LONG value);
// Every row back to the model's text.
void ResetHeaderFooterSettingNames();
// Row `index` takes the device's name (cut to the row's text); an empty name or an index outside the rows
// changes nothing.
void SetHeaderFooterSettingName(int index, std::u16string_view name);
