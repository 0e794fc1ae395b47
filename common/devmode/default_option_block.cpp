// The default device-option block: what a new printer stores before the device was asked.
#include <cstring>

#include "devmode.h"
#include "device_options.h"

DeviceOptionBlock BuildDefaultDeviceOptionBlock(VmdFile *file, LPCSTR localePaperKey,
                                                const DeviceOptionSelections *selections) {
  DeviceOptionBlock o;
  // Fields not set below, such as PaperDir and the reserved bytes, must be zero because the block
  // is stored whole.
  std::memset(&o, 0, sizeof o);
  if (selections) {
    // A negative count becomes zero before the unsigned comparison; cast directly, -1 would turn
    // into a huge count and be capped to the maximum instead.
    DWORD count = selections->nCount > 0 ? static_cast<DWORD>(selections->nCount) : 0;
    o.OptionCount = count < kMaxDeviceOptions ? count : kMaxDeviceOptions;
    for (DWORD i = 0; i < o.OptionCount; ++i) o.Option[i] = static_cast<DWORD>(selections->anSelection[i]);
  }
  DeviceOptionDefaults d{};
  // An empty key is passed as null, so the loader sees a single form of having no locale paper.
  LoadDeviceOptionDefaults(file, localePaperKey && localePaperKey[0] ? localePaperKey : nullptr, &d);
  for (size_t t = 0; t < 10; ++t) {
    o.SourceTray[t].PaperSize = d.aTray[t].nPaperSize;
    o.SourceTray[t].PaperType = d.aTray[t].nMediaType;
    o.SourceTray[t].PaperWeight = d.aTray[t].nMediaWeight;
    o.SourceTray[t].PaperColor = d.aTray[t].nMediaColor;
    o.SourceTray[t].PaperPrePunched = d.aTray[t].bPrePunched;
  }
  o.nEncryptionKey = d.nEncryptionKey;
  o.AutoAcquisition = d.nAutoAcquisition;
  o.EMFSpool = d.nEMFSpool;
  o.nConfirmFaxNumber = d.nConfirmFaxNumber;
  o.DisplayConstMsg = 1;
  return o;
}
