// The device-settings part as printer data: two REG_BINARY values, "Private DevMode01" with bytes 0-1023 and
// "Private DevMode02" with the rest. A chunk is read into the bytes that remain, so a damaged value that is
// longer than its chunk cannot run past the block.
#include <algorithm>
#include <array>
#include <cstring>

#include "devmode.h"
#include "device_options.h"
#include "model_generation.h"
#include "model_text.h"

namespace {

constexpr DWORD kChunkBytes = 1024;
constexpr std::array<const char16_t *, 2> kChunkNames = {u"Private DevMode01", u"Private DevMode02"};
constexpr DWORD kStoredOptionsFailure = 4;

DWORD WriteChunk(HANDLE printer, int chunk, const BYTE *bytes, DWORD size) {
  return SetPrinterDataW(printer, const_cast<LPWSTR>(kChunkNames[chunk]), REG_BINARY, const_cast<BYTE *>(bytes),
                         size);
}

// Reads both chunks into the block; the bytes read in all, or the error of the first failed read.
DWORD ReadChunks(HANDLE printer, BYTE *bytes, DWORD *total) {
  *total = 0;
  for (int chunk = 0; chunk < 2; ++chunk) {
    DWORD room = chunk == 0 ? kChunkBytes : static_cast<DWORD>(kDeviceSettingsSize) - *total;
    DWORD type = 0, needed = 0;
    DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(kChunkNames[chunk]), &type, bytes + *total, room, &needed);
    if (rc != ERROR_SUCCESS) return rc;
    *total += std::min(needed, room);
  }
  return ERROR_SUCCESS;
}

}  // namespace

BOOL WriteDeviceSettingsData(HANDLE printer, const DeviceSettingsBlock *settings) {
  if (!settings) return FALSE;
  const BYTE *bytes = reinterpret_cast<const BYTE *>(settings);
  if (WriteChunk(printer, 0, bytes, kChunkBytes) != ERROR_SUCCESS) return FALSE;
  return WriteChunk(printer, 1, bytes + kChunkBytes, kDeviceSettingsSize - kChunkBytes) == ERROR_SUCCESS;
}

BOOL ReadDeviceSettingsData(HANDLE printer, DeviceSettingsBlock *settings) {
  if (!settings) return FALSE;
  std::memset(settings, 0, sizeof *settings);
  DWORD total = 0;
  DWORD rc = ReadChunks(printer, reinterpret_cast<BYTE *>(settings), &total);
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return FALSE;
  }
  return TRUE;
}

DWORD ReadStoredDeviceOptions(HANDLE printer, DeviceOptionBlock *options) {
  if (!options) return kStoredOptionsFailure;
  if (LibraryGeneration() == ModelGeneration::k2012) {
    // The 2012 generation keeps the block whole as "DevOption"; a shorter value leaves the rest zero.
    BYTE bytes[sizeof(DeviceOptionBlock)] = {};
    DWORD type = 0, needed = 0;
    const DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(u"DevOption"), &type, bytes, sizeof bytes, &needed);
    if (rc == ERROR_SUCCESS) {
      std::memcpy(options, bytes, sizeof bytes);
      return 0;
    }
    if (rc != ERROR_FILE_NOT_FOUND) return kStoredOptionsFailure;
    Prc_ResetDevOption(options);
    return 0;
  }
  DeviceSettingsBlock stored;
  if (ReadDeviceSettingsData(printer, &stored)) {
    *options = stored.Options;
    return 0;
  }
  if (GetLastError() != ERROR_FILE_NOT_FOUND) return kStoredOptionsFailure;
  Prc_ResetDevOption(options);
  return 0;
}

BOOL ReadPrivateDevModePrinterData(HANDLE printer, DeviceSettingsBlock *settings) {
  if (!settings) return FALSE;
  std::memset(settings, 0, sizeof *settings);
  DWORD total = 0;
  if (ReadChunks(printer, reinterpret_cast<BYTE *>(settings), &total) == ERROR_SUCCESS &&
      total == kDeviceSettingsSize)
    return TRUE;
  std::memset(settings, 0, sizeof *settings);
  return FALSE;
}

BOOL SavePrivateDevModePrinterData(HANDLE printer, const DeviceSettingsBlock *settings) {
  return WriteDeviceSettingsData(printer, settings);
}

DWORD ComputeLdColValue(const ModelInfo *model, const DeviceOptionFeature *options, BOOL, const DeviceOptionBlock *block) {
  // Whether option `key`, inside the block's options, has the value `enabled` selected.
  auto selected = [&](const char *key, const char *enabled) {
    if (!options || !block) return false;
    for (const DeviceOptionFeature *f = options; f->szKey[0]; ++f) {
      if (!KeyEquals(f->szKey, key)) continue;
      if (f->nIndex < 0 || static_cast<DWORD>(f->nIndex) >= std::min<DWORD>(block->OptionCount, 64) || !f->pValues)
        return false;
      const DWORD value = block->Option[f->nIndex];
      for (DWORD i = 0; f->pValues[i].head.szKey[0]; ++i)
        if (i == value) return KeyEquals(f->pValues[i].head.szKey, enabled);
      return false;
    }
    return false;
  };
  const bool storage = selected("OpHDD", "EnaOpHDD") || selected("OpMemoryCard1", "EnaOpMemoryCard1COK");
  for (const CollateItem *row = model ? model->pCollate : nullptr; row && row->head.szKey[0]; ++row) {
    if (row->head.nValue != 1) continue;
    if (row->nExtra == -1) return 1;
    return row->nExtra == 1 && storage ? 1 : 0;
  }
  return 0;
}
