// The model defaults of the default device-option block: the locale's paper and the media defaults into
// every tray entry (a zero default changes nothing), then four feature defaults.
#include "default_oemdev.h"
#include "device_options.h"

namespace {

// Overlays the model's defaults on a device-option block the caller has already filled. Paper and
// media values are read once and copied to all tray entries, then the feature defaults are written
// one by one.
constexpr DWORD kValueAt = 12;

// Merges "no default" and "default is 0" into 0, which the tray loop treats as nothing to set.
LONG DefaultOrZero(VmdFile *file, LPCSTR section) {
  LONG v = 0;
  return VmdReadDefaultValue(file, section, kValueAt, &v) ? v : 0;
}

// Unlike the tray values, a default of 0 is written here; only a missing default keeps the old
// value.
void SetFeature(VmdFile *file, LPCSTR section, SHORT &dest) {
  LONG v = 0;
  if (VmdReadDefaultValue(file, section, kValueAt, &v)) dest = static_cast<SHORT>(v);
}

}  // namespace

void LoadDeviceOptionDefaults(VmdFile *file, LPCSTR localePaperKey, DeviceOptionDefaults *defaults) {
  if (!defaults) return;
  PaperDetailRecord paper = {};
  SHORT paperCode = 0;
  // Clears the code on failure so that the loop leaves each tray's paper size alone.
  if (!VmdReadDefaultPaperSize(file, nullptr, localePaperKey, &paperCode, &paper)) paperCode = 0;
  const auto media = static_cast<SHORT>(DefaultOrZero(file, "MediaType"));
  const auto weight = static_cast<SHORT>(DefaultOrZero(file, "MediaWeight"));
  const auto colour = static_cast<SHORT>(DefaultOrZero(file, "MediaColor"));
  const auto punched = static_cast<BYTE>(DefaultOrZero(file, "MediaPrePunched"));
  for (DeviceOptionTrayDefaults &t : defaults->aTray) {
    if (paperCode) t.nPaperSize = paperCode;
    if (media) t.nMediaType = media;
    if (weight) t.nMediaWeight = weight;
    if (colour) t.nMediaColor = colour;
    if (punched) t.bPrePunched = punched;
  }
  SetFeature(file, "AutoAcquisition", defaults->nAutoAcquisition);
  SetFeature(file, "EMFSpool", defaults->nEMFSpool);
  SetFeature(file, "EncryptionKey", defaults->nEncryptionKey);
  SetFeature(file, "ConfirmFaxNumber", defaults->nConfirmFaxNumber);
}
