// The model's installable device options with their possible values and default choices, the tests on the
// current choices, and the administrator's fixed settings kept in printer data.
#pragma once

#include <windows.h>

#include "model_info.h"
#include "vmd_file.h"

constexpr DWORD kMaxDeviceOptions = 64;

// The device-option part of the device-option block: the option count and, per option, the index of its
// current value; and the block's secure-print flag.
struct DeviceOptionSelections {
  LONG nCount;
  LONG anSelection[kMaxDeviceOptions];
  SHORT nSecurePrint;
};

struct DeviceOptionFeature {
  DWORD dwSize;  // 152
  char szKey[32];  // the section that lists the option's values
  LONG nIndex;
  WCHAR szText[48];
  OptionItem *pValues;  // an item's value is its position; ends with an empty key
};

// The default block's device-option selections, and the process-wide option list.
DeviceOptionSelections &DefaultDeviceOptionSelections();
DeviceOptionFeature *&ProcessDeviceOptionList();

// nullptr when "DeviceOption" or one option's value section is missing (or without memory); the default
// selections hold each option's default value, the count at most 64.
DeviceOptionFeature *BuildDeviceOptionList(VmdFile *file, const ModelInfo *info);
OptionItem *VmdLoadDeviceOptionValues(VmdFile *file, const ModelInfo *info, LPCSTR optionKey, LONG *selection);
void FreeDeviceOptionList(DeviceOptionFeature *list);

// True when the option's value at the block's current selection has the value key (keys case-sensitive).
bool IsDeviceOptionValue(const DeviceOptionSelections *block, const DeviceOptionFeature *list, LPCSTR optionKey,
                         LPCSTR valueKey);
bool IsFixSecurePrintEnabled(const void *ignored, const DeviceOptionSelections *block, const void *ignoredList);

// The model's part of the default device-option block: each tray's paper and media, and four feature
// defaults. Fields stay as the caller set them where the model has no default.
struct DeviceOptionTrayDefaults {
  SHORT nPaperSize;
  SHORT nMediaType;
  SHORT nMediaWeight;
  SHORT nMediaColor;
  BYTE bPrePunched;
};
struct DeviceOptionDefaults {
  DeviceOptionTrayDefaults aTray[10];
  SHORT nEncryptionKey;
  SHORT nAutoAcquisition;
  SHORT nEMFSpool;
  SHORT nConfirmFaxNumber;
};
void LoadDeviceOptionDefaults(VmdFile *file, LPCSTR localePaperKey, DeviceOptionDefaults *defaults);

#pragma pack(push, 1)
struct FixSettingData {
  DWORD dwCount;
  char aszName[4][64];
};
#pragma pack(pop)
static_assert(sizeof(FixSettingData) == 260);

// 1 when printer data "DD-FixSetting" holds exactly 260 bytes (copied); else 0 and the count 0.
BOOL ReadFixSettingData(HANDLE printer, FixSettingData *data);
// 1 when one of the first count names (at most four) equals `name`, case-insensitively.
BOOL IsNameInList(const FixSettingData *data, LPCSTR name);
