/*
 * Picks the device key for a job value and enciphers the value in place. The choice runs from the
 * device's "OpMachine" option to a machine name, through the model's machine table to a generation
 * name, and on to a row of the active key configuration; when that yields no row, the defaults
 * stand. Those defaults and the password-cipher settings are process-wide objects, so their
 * sections have to be read before the first value is enciphered.
 */
#include "job_encryption.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "key_config.h"
#include "model_text.h"
#include "password_cipher.h"

namespace {

using qv::cipher::GenerationRow;

// A fixed-width model text as a string, without reading past its field.
template <size_t N>
std::string field_text(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Case-blind equality over the shorter of two non-empty names.
bool prefix_match(const std::string &a, const std::string &b) {
  // "ABC" and "ABCDE" match on their first three characters. The length test keeps an empty name
  // from matching everything.
  size_t n = std::min(a.size(), b.size());
  return n > 0 && strncasecmp(a.c_str(), b.c_str(), n) == 0;
}

// The list ends at the first empty key; a null list counts as 0, which makes each choice into it
// out of range.
size_t option_value_count(const OptionItem *values) {
  size_t n = 0;
  while (values && values[n].head.szKey[0]) ++n;
  return n;
}

}  // namespace

std::string ChosenMachineName(const BYTE *block, const DeviceOptionFeature *options) {
  if (!block || !options) return {};
  // The position in the option list is also the position of the option's LONG in the block, so the
  // cap on i also limits how far the block is read.
  for (DWORD i = 0; i < kMaxDeviceOptions && options[i].szKey[0]; ++i) {
    if (!KeyEquals(field_text(options[i].szKey).c_str(), "OpMachine")) continue;
    LONG choice = 0;
    // Copied instead of cast because the block is a plain byte buffer with no promised alignment.
    std::memcpy(&choice, block + kDeviceOptionChoicesAt + i * sizeof(LONG), sizeof choice);
    // The choice comes from the block, so it is checked against the number of values before it is
    // used as an index.
    if (choice < 0 || static_cast<size_t>(choice) >= option_value_count(options[i].pValues)) return {};
    return field_text(options[i].pValues[choice].head.szKey);
  }
  return {};
}

namespace {

// The machine's "EncryptionKey" value in the model's machine table, else the machine name itself.
std::string device_generation(const ModelInfo *model, const std::string &machine) {
  // The first machine that matches decides: if it has no "EncryptionKey" pair, later machines are
  // not tried and the machine name is returned.
  for (LONG m = 0; model && model->pMachineInfo && m < model->nMachineInfoCount; ++m) {
    const MachineInfoEntry &entry = model->pMachineInfo[m];
    if (!prefix_match(field_text(entry.szName), machine)) continue;
    // Thirteen characters are compared, so a longer key that merely begins with "EncryptionKey"
    // matches too.
    for (LONG p = 0; entry.pPairs && p < entry.nPairCount; ++p)
      if (strncasecmp(entry.pPairs[p].szKey, "EncryptionKey", 13) == 0) return field_text(entry.pPairs[p].szValue);
    break;
  }
  return machine;
}

// The member pointer selects the AES or DES generation table, so both ciphers share this one walk.
// Either output pointer may be null.
void choose_key_record(const std::vector<GenerationRow> qv::cipher::KeyConfig::*table, const BYTE *block,
                       const DeviceOptionFeature *options, const ModelInfo *model, LONG *keyId, LONG *modelId) {
  LONG key = PjlEncryptionDefaults().keyId;
  LONG modelNumber = PjlEncryptionDefaults().modelId;
  std::string machine = ChosenMachineName(block, options);
  const qv::cipher::KeyConfig *config = qv::cipher::ActiveKeyConfig();
  // Both numbers are replaced together from one row, so a default key id is not mixed with a row's
  // model id.
  if (!machine.empty() && config) {
    if (const GenerationRow *row = qv::cipher::FindGeneration(config->*table, device_generation(model, machine))) {
      key = row->keyId;
      modelNumber = row->modelId;
    }
  }
  if (keyId) *keyId = key;
  if (modelId) *modelId = modelNumber;
}

// The device's own key, kept enciphered with the password cipher in the device-option block; empty when the
// model or block has none.
std::string device_key(HANDLE printer, const BYTE *block, const ModelInfo *model) {
  // The model is dereferenced without a null test; the caller gets here only from a case that
  // needs a model.
  if (!block || !model->EncryptionKey) return {};
  WORD flag = 0;
  WORD length = 0;
  std::memcpy(&flag, block + kDeviceKeyFlagAt, sizeof flag);
  std::memcpy(&length, block + kDeviceKeyLengthAt, sizeof length);
  if (!flag || length < 1) return {};
  BYTE key[kDeviceKeyBytes + 1] = {};
  // Works on a copy, so the enciphered key in the caller's block stays as it was.
  std::memcpy(key, block + kDeviceKeyAt, kDeviceKeyBytes);
  DWORD n = DecryptPassword(PasswordCipherSettings(), printer, key, length, kDeviceKeyBytes);
  std::string text(reinterpret_cast<char *>(key), strnlen(reinterpret_cast<char *>(key), n));
  std::memset(key, 0, sizeof key);
  return text;
}

}  // namespace

qv::cipher::CipherSettings &PasswordCipherSettings() {
  // Built on first use and shared by all callers, which get a reference they can also write
  // through.
  static qv::cipher::CipherSettings settings;
  return settings;
}

void ReadEncryptionSettings(VmdFile *file) { qv::cipher::LoadUiEncryptionSettings(file, PasswordCipherSettings()); }

PjlKeyChoice &PjlEncryptionDefaults() {
  static PjlKeyChoice defaults;
  return defaults;
}

void ReadPjlEncryptionSettings(const PjlEncryptionItem *items, LONG count) {
  // A null list is skipped, and when a name occurs twice the later item wins.
  for (LONG i = 0; items && i < count; ++i) {
    std::string name = field_text(items[i].szName);
    std::string value = field_text(items[i].szValue);
    if (KeyEquals(name.c_str(), "EncKeyID")) PjlEncryptionDefaults().keyId = qv::cipher::ParseDecimal(value.c_str());
    if (KeyEquals(name.c_str(), "ModelID")) PjlEncryptionDefaults().modelId = qv::cipher::ParseDecimal(value.c_str());
  }
}

void ReadPjlEncryptionSection(VmdFile *commandFile) {
  constexpr DWORD kMaxItems = 1024;
  // A null file gives entry 0 and so takes the same exit as a missing section.
  DWORD entry = commandFile ? VmdFindCommandSection(commandFile, "PJL_Encryption") : 0;
  VmdCommandListHeader list{};
  if (entry == 0 || VmdReadAt(commandFile, &list, sizeof list, entry + sizeof(VmdCommandEntry)) != sizeof list ||
      list.nCount <= 0 || list.dwArray == 0)
    return;
  DWORD itemsAt = 0;
  VmdCommandListHeader items{};
  // The section's array holds offsets, of which the first is followed; it leads to a second header
  // with the item count and the offset of the items themselves.
  if (VmdReadDword(commandFile, list.dwArray, &itemsAt) != 1 || itemsAt == 0 ||
      VmdReadAt(commandFile, &items, sizeof items, itemsAt) != sizeof items || items.nCount <= 0)
    return;
  DWORD count = std::min({static_cast<DWORD>(items.nCount), kMaxItems,
                          VmdWalkLimit(commandFile, sizeof(PjlEncryptionItem))});
  std::vector<PjlEncryptionItem> read;
  for (DWORD i = 0; i < count; ++i) {
    // Computed in 64 bits so the sum cannot wrap: an array at 0xFFFFFFC0 puts item 1 at
    // 0x100000000, which the check below refuses.
    uint64_t at = items.dwArray + static_cast<uint64_t>(i) * sizeof(PjlEncryptionItem);
    PjlEncryptionItem item{};
    // A short read ends the list here, and the items before it are still applied.
    if (at > UINT32_MAX || VmdReadAt(commandFile, &item, sizeof item, static_cast<DWORD>(at)) != sizeof item) break;
    read.push_back(item);
  }
  ReadPjlEncryptionSettings(read.data(), static_cast<LONG>(read.size()));
}

void ChooseAesKeyRecord(const BYTE *deviceOptionBlock, const DeviceOptionFeature *options, const ModelInfo *model,
                        LONG *keyId, LONG *modelId) {
  choose_key_record(&qv::cipher::KeyConfig::aesGenerations, deviceOptionBlock, options, model, keyId, modelId);
}

void ChooseDesKeyRecord(const BYTE *deviceOptionBlock, const DeviceOptionFeature *options, const ModelInfo *model,
                        LONG *keyId, LONG *modelId) {
  choose_key_record(&qv::cipher::KeyConfig::desGenerations, deviceOptionBlock, options, model, keyId, modelId);
}

DWORD EncryptPjlValue(HANDLE printer, BOOL /*cipher*/, const BYTE *deviceOptionBlock, const ModelInfo *model,
                      const DeviceOptionFeature *options, char *value, DWORD room) {
  if (!value || room == 0) return 0;
  auto *bytes = reinterpret_cast<BYTE *>(value);
  LONG keyId = 0;
  LONG modelId = 0;
  DWORD result = 0;
  // A missing model is treated like a model without a device cipher.
  switch (model ? model->byMachineEncryption : 0) {
    case 1: {
      ChooseAesKeyRecord(deviceOptionBlock, options, model, &keyId, &modelId);
      std::string key = device_key(printer, deviceOptionBlock, model);
      // The device's own key takes the place of the table key, which is expressed as key id 0; the
      // model id from the table is still passed on.
      if (!key.empty()) keyId = 0;
      result = AesEncryptString(bytes, room, key.empty() ? nullptr : key.c_str(), keyId, modelId);
      std::fill(key.begin(), key.end(), '\0');
      break;
    }
    case 2:
      ChooseDesKeyRecord(deviceOptionBlock, options, model, &keyId, &modelId);
      result = DesEncryptPadded(bytes, room, keyId, modelId);
      break;
    default:
      // The value stays as it is, and the length is capped at the room in case it has no
      // terminator.
      return static_cast<DWORD>(strnlen(value, room));
  }
  // A result equal to the room leaves no byte for a terminator, so the caller has to go by the
  // returned length.
  if (result > 0 && result < room) value[result] = '\0';
  return result;
}
