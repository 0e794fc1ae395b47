// Header / Footer Detail (template 185): which of the device's own header/footer settings the job uses, what
// that setting prints, and what the driver adds: the share number in the header and/or footer with its start,
// the pages, the text colour and the header and footer positions.
#pragma once

#include <windows.h>

#include <string>

#include "option_item.h"

constexpr int kHeaderFooterTemplate = 185;
constexpr int kDeviceHeaderFooterCount = 20;

// One of the device's header/footer settings as the device lists them (record i is device setting i + 1).
struct DeviceHeaderFooterRecord {
  BYTE inUse;
  WCHAR name[32];
  WORD dateFormat;  // DateFormat value 0 to 4
  WORD timeFormat;  // 0 none, else the TimeFormat value
  WCHAR headerText[128];
  BYTE headerFlags[4];  // user name, date and time, serial number, job number
  WCHAR footerText[128];
  BYTE footerFlags[4];
};

// What the device told of its header/footer settings: nothing until a fetch; a fetch may find none.
struct DeviceHeaderFooterList {
  bool fetched = false;
  bool empty = false;
  DeviceHeaderFooterRecord records[kDeviceHeaderFooterCount] = {};
};
// The process's list (the Watermarks page's fetch fills it); the setting rows take the records' names.
DeviceHeaderFooterList &DeviceHeaderFooters();
void ApplyDeviceHeaderFooterNames();

// The device-setting rows (HFE_DevSetting01 .. 20 = 1 .. 20) with the model's texts or the device's names;
// whether row i's text came from the device.
const OptionItem *HeaderFooterSettingRows();
bool HeaderFooterRowFromDevice(int index);

// The display text of a key of the dialog's display strings; empty for a key it lacks.
std::u16string GetHeaderFooterDetailText(const char *key);

// The date and time text of a device setting's formats; empty when a format has no row.
std::u16string HeaderFooterDateTimeText(WORD dateFormat, WORD timeFormat);

INT_PTR CALLBACK HeaderFooterEditDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
